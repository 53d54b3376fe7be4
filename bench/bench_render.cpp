// The report engine alone, without a database: the project "relatorio_data_detalhado" over rows
// held in memory (by default 365 days of 183 contracts, 66,795 rows, about a year of one
// company), laid out and sent to the preview, PDF, TXT and RTF through the report system.
//
//   build/bench/bench_render [days] [contracts per day] [runs] [steps]
//
// steps: a comma-separated choice of preview, pdf, txt, rtf, floor (all by default). "floor"
// is QPdfWriter alone drawing the same pages, laid out beforehand, with the fewest calls: each
// font made once, every text drawn at its box's corner unmeasured; what no renderer can beat.
// Prints the median of the runs for each step and the peak RSS after each.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchData.h"
#include "reportengine/ReportEngine.h"

using namespace reportengine;

namespace {

long peakMb() {
    return bench::vmHwmKb() / 1024;
}

// One contract in twenty revoked, as in the generated database; the day's count of revoked
// contracts is null when there is none, as the report's statement gives it.
void fill(MemoryConnection& header, MemoryConnection& detail, int days, int perDay) {
    header.setFields({"DATA", "total", "REVOGADOS"});
    detail.setFields({"COD_CONTRATO", "DATA", "HORA", "NOME_CONTRATO", "CPF", "DATA_NASCIMENTO",
                      "CIDADE", "ESTADO", "PROTOCOLO", "REVOGADO"});
    int n = 0;
    for (int d = 0; d < days; ++d) {
        const QDate day = QDate(2021, 1, 1).addDays(d);
        int revoked = 0;
        for (int i = 0; i < perDay; ++i, ++n) {
            const int k = n * 7919 % 300000;
            const bool revokedContract = (n + 1) % 20 == 1;
            revoked += revokedContract ? 1 : 0;
            detail.addRow(
                {n + 1, day, QTime(8, 0).addSecs(n % 36000),
                 QStringLiteral("CLIENTE %1").arg(k, 6, 10, QLatin1Char('0')),
                 QStringLiteral("%1.%2.%3-%4")
                     .arg(k / 1000000, 3, 10, QLatin1Char('0'))
                     .arg(k / 1000 % 1000, 3, 10, QLatin1Char('0'))
                     .arg(k % 1000, 3, 10, QLatin1Char('0'))
                     .arg(k % 97, 2, 10, QLatin1Char('0')),
                 QDate(1950, 1, 1).addDays(k % 25000), QStringLiteral("CAMPINAS"),
                 QStringLiteral("SP"),
                 QStringLiteral("2021%1%2").arg(n + 1, 7, 10, QLatin1Char('0')).arg(n % 10),
                 revokedContract ? QVariant(QStringLiteral("revogado")) : QVariant()});
        }
        header.addRow({day, perDay, revoked ? QVariant(revoked) : QVariant()});
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int days = argc > 1 ? QString(argv[1]).toInt() : 365;
    const int perDay = argc > 2 ? QString(argv[2]).toInt() : 183;
    const int runs = argc > 3 ? QString(argv[3]).toInt() : 3;
    const QStringList steps = QString(argc > 4 ? argv[4] : "preview,pdf,txt,rtf,floor").split(',');
    const long idleMb = peakMb();

    MemoryConnection empresa(
        {"COD_EMPRESA", "NOME", "CNPJ"},
        {{1, QStringLiteral("EMPRESA DE TESTE 1 LTDA"), QStringLiteral("12.345.678/0001-91")}});
    MemoryConnection header, detail;
    fill(header, detail, days, perDay);
    ConnectionRegistry::Scoped e("Dv_Empresa", &empresa);
    ConnectionRegistry::Scoped h("Rv_Cabecalho", &header);
    ConnectionRegistry::Scoped dt("Dv_Detalhe", &detail);
    const long dataMb = peakMb();
    const QString project = QCoreApplication::applicationDirPath() +
                            QStringLiteral("/relatorios/relatorio_data_detalhado.rav");

    QTemporaryDir work;
    ReportSystem system;
    system.showStatus = qEnvironmentVariableIntValue("BENCH_STATUS") != 0;
    const auto run = [&] {
        RvProject p;
        p.setParam("data_inicial", "01/01/2021");
        p.setParam("data_final", "31/12/2021");
        p.setEngine(&system);
        p.setProjectFile(project);
        p.open();
        p.execute();
        p.close();
    };

    std::printf("%d master rows, %d detail rows; idle %ld MB, with the rows %ld MB\n", days,
                days * perDay, idleMb, dataMb);
    std::printf(
        "| step | median s | pages | output MB | peak RSS MB |\n|---|---:|---:|---:|---:|\n");

    // Preview: from the start of the run to the first page on screen.
    if (steps.contains("preview")) {
        std::vector<double> times;
        int pages = 0;
        QElapsedTimer t;
        QObject::connect(&system, &ReportSystem::previewOpened, &system,
                         [&](PreviewDialog* preview) {
                             QTimer::singleShot(0, preview, [&, preview] {
                                 times.push_back(t.nsecsElapsed() / 1e9);
                                 pages = preview->pageCount();
                                 preview->close();
                             });
                         });
        system.destination = ReportSystem::Destination::Preview;
        for (int i = 0; i < runs; ++i) {
            t.restart();
            run();
        }
        std::printf("| first preview page | %.3f | %d | | %ld |\n", bench::median(times), pages,
                    peakMb());
    }
    for (const char* ext : {"pdf", "txt", "rtf"}) {
        if (!steps.contains(ext))
            continue;
        system.destination = ReportSystem::Destination::File;
        system.outputFileName = work.filePath(QStringLiteral("r.") + ext);
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            run();
            times.push_back(t.nsecsElapsed() / 1e9);
        }
        std::printf("| whole %s | %.3f | %d | %.1f | %ld |\n", ext, bench::median(times),
                    system.lastPageCount(), QFileInfo(system.outputFileName).size() / 1048576.0,
                    peakMb());
    }
    if (steps.contains("floor")) {
        RvProject p;
        p.setParam("data_inicial", "01/01/2021");
        p.setParam("data_final", "31/12/2021");
        p.setProjectFile(project);
        const PageSet pages = p.generate();
        std::vector<double> times;
        const QString path = work.filePath("floor.pdf");
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            QPdfWriter writer(path);
            writer.setResolution(600);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            const double mm = writer.resolution() / 25.4;
            QList<QFont> fonts;
            for (const FontSpec& f : pages.fonts) {
                QFont font(f.family);
                font.setPointSizeF(f.size * 600.0 / writer.logicalDpiY());
                font.setBold(f.bold);
                font.setItalic(f.italic);
                fonts.append(font);
            }
            for (int n = 0; n < pages.pageCount(); ++n) {
                if (n > 0)
                    writer.newPage();
                for (const DrawCommand& c : pages.pages[n].commands) {
                    if (c.type == DrawCommand::Type::Text) {
                        painter.setFont(fonts[c.font]);
                        painter.drawText(QPointF(c.x * mm, (c.y + c.h * 0.75) * mm), c.text);
                    } else if (c.type == DrawCommand::Type::Line) {
                        painter.drawLine(QPointF(c.x * mm, c.y * mm),
                                         QPointF((c.x + c.w) * mm, (c.y + c.h) * mm));
                    } else {
                        painter.drawRect(QRectF(c.x * mm, c.y * mm, c.w * mm, c.h * mm));
                    }
                }
            }
            painter.end();
            times.push_back(t.nsecsElapsed() / 1e9);
        }
        std::printf("| floor: QPdfWriter alone | %.3f | %d | %.1f | %ld |\n", bench::median(times),
                    pages.pageCount(), QFileInfo(path).size() / 1048576.0, peakMb());
    }
    return 0;
}
