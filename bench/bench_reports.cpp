// Report kind 0 ("Detalhado por Data") over one year of company 1, through the real criteria
// window and runner, beside its floor: the header and detail statements prepared once through
// the MariaDB C client, their rows read forward-only into plain values (for the PDF also a plain
// QPdfWriter drawing the same texts on as many pages, whose cost alone is shown). Peak memory is
// measured in child processes (this program started again with --memory).
//
//   bench_reports [server and size options] [--runs N] [--year Y]
//
// The server defaults to VELUNOR_TEST_DB_*; the database velunor_bench is generated when missing.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>
#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "BenchData.h"
#include "data/ReportStatements.h"
#include "data/U_Dm_Dados.h"
#include "platform/Dataset.h"
#include "platform/DatePicker.h"
#include "platform/Dialogs.h"
#include "reportengine/PreviewDialog.h"
#include "reportengine/ReportSystem.h"
#include "reports/u_Relatorio_Cliente.h"

namespace {

// Criteria for the whole calendar year of company 1: for example, 2021 gives 2021-01-01 to
// 2021-12-31 at report kind 0.
reports::ReportCriteria criteriaFor(int year) {
    reports::ReportCriteria c;
    c.kind = 0;
    c.codEmpresa = 1;
    c.nivel = 1;
    c.codUsuario = 1;
    c.dataInicial = QDate(year, 1, 1);
    c.dataFinal = QDate(year, 12, 31);
    return c;
}

// Turns the named values into a positional list in the order in which markers occur in the SQL,
// matching names without regard to case. A repeated marker gets its value again: ":a … :b … :a"
// with a=1 and b=2 gives [1, 2, 1]. A marker with no matching name contributes nothing.
QVariantList valuesOf(const reports::ReportStatement& s) {
    QVariantList values;
    const QStringList markers = platform::parseNamedSql(s.sql).occurrences;
    for (const QString& m : markers)
        for (const auto& [name, value] : s.values)
            if (name.compare(m, Qt::CaseInsensitive) == 0) {
                values << value;
                break;
            }
    return values;
}

// The columns the project prints of each detail row.
const QStringList kPrinted = {QStringLiteral("PROTOCOLO"),       QStringLiteral("HORA"),
                              QStringLiteral("NOME_CONTRATO"),   QStringLiteral("CPF"),
                              QStringLiteral("DATA_NASCIMENTO"), QStringLiteral("CIDADE"),
                              QStringLiteral("ESTADO")};

// The floor's statements and what it does with the rows.
class Floor {
public:
    // Members are initialised in declaration order, so headerSql_ and detailSql_ exist before
    // header_ and detail_ are prepared from their text; reordering the declarations below would
    // break this.
    Floor(bench::BareConnection& db, const reports::ReportCriteria& c)
        : headerSql_(reports::headerStatement(c)),
          detailSql_(*reports::detailStatement(c)),
          header_(db, headerSql_.sql),
          detail_(db, detailSql_.sql) {}

    // Results of the last queries call; pdf reserves detailRows entries, and measure sizes the
    // writer-alone rows by it.
    int headerRows = 0, detailRows = 0;
    std::uint64_t bytes = 0;

    void queries() {
        headerRows = header_.run(valuesOf(headerSql_));
        detailRows = detail_.run(valuesOf(detailSql_));
        // The size of the values of both results together; measure reports it as result values.
        bytes = header_.lastResultBytes() + detail_.lastResultBytes();
    }
    // The rows as text lines in a file.
    void text(const QString& path) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the text file");
        // The header is executed for its cost only; its rows are not written.
        header_.run(valuesOf(headerSql_));
        QString line;
        // A line is built for each detail row: every cell as text followed by a space, then a
        // newline, written at once as UTF-8.
        detail_.run(valuesOf(detailSql_), [&](const std::vector<bench::Cell>& row) {
            line.clear();
            for (const bench::Cell& cell : row)
                line += bench::toText(cell) + QLatin1Char(' ');
            line += QLatin1Char('\n');
            out.write(line.toUtf8());
        });
    }
    // The printed columns' texts drawn with one font at fixed places, on `pages` pages.
    void pdf(const QString& path, int pages) {
        header_.run(valuesOf(headerSql_));
        std::vector<std::array<QString, 7>> rows;
        rows.reserve(size_t(detailRows));
        std::vector<int> printed;
        detail_.run(valuesOf(detailSql_), [&](const std::vector<bench::Cell>& row) {
            // Column positions of the printed names are looked up once, on the first row; a name
            // missing from the result makes row.at throw.
            if (printed.empty())
                for (const QString& name : kPrinted)
                    printed.push_back(int(detail_.columnNames().indexOf(name)));
            std::array<QString, 7> texts;
            for (size_t i = 0; i < texts.size(); ++i)
                texts[i] = bench::toText(row.at(size_t(printed[i])));
            rows.push_back(std::move(texts));
        });
        writePdf(path, pages, rows);
    }
    // Rows go evenly onto at most `pages` pages: perPage is the ceiling of rows over pages, so
    // 66,795 rows on 1,000 pages give 67 per page. A page count of zero or less gives one row per
    // page.
    static void writePdf(const QString& path, int pages,
                         const std::vector<std::array<QString, 7>>& rows) {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPainter painter(&writer);
        // One font for every text, with no per-text measuring.
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
        const int perPage = pages > 0 ? int((rows.size() + size_t(pages) - 1) / size_t(pages)) : 1;
        const int lineHeight = 50;
        int line = 0;
        for (const auto& texts : rows) {
            if (line == perPage) {
                writer.newPage();
                line = 0;
            }
            int x = 100;
            for (const QString& t : texts) {
                painter.drawText(x, 200 + line * lineHeight, t);
                x += 300;
            }
            ++line;
        }
    }

private:
    reports::ReportStatement headerSql_, detailSql_;
    bench::BareStatement header_, detail_;
};

// Adds the report window and the data module's report system to the benchmark program; the engine
// pointer is borrowed from dm and not owned.
struct Program : bench::Program {
    std::unique_ptr<TFrm_Relatorio_Cliente> window;
    reportengine::ReportSystem* engine = nullptr;
    int previewPages = 0;

    Program(const bench::Options& o, const reports::ReportCriteria& c)
        : bench::Program(o, c.codEmpresa) {
        window = std::make_unique<TFrm_Relatorio_Cliente>();
        window->show();
        // The window's dates carry the criteria into each run started by Btn_Salvar.
        window->Dt_Inicial->setDate(*c.dataInicial);
        window->Dt_Final->setDate(*c.dataFinal);
        engine = dm->RvSystemMostraRelatorio;
        // The preview closes as soon as it shows its first page.
        QObject::connect(engine, &reportengine::ReportSystem::previewOpened, window.get(),
                         [this](reportengine::PreviewDialog* preview) {
                             // Deferred by a zero timer so that the close comes from the event
                             // loop once the dialog is up; the page count is kept for the table.
                             QTimer::singleShot(0, preview, [this, preview] {
                                 previewPages = preview->pageCount();
                                 preview->close();
                             });
                         });
    }
    void preview() {
        engine->destination = reportengine::ReportSystem::Destination::Preview;
        window->Btn_Salvar->click();
    }
    void file(const QString& ext) {
        engine->destination = reportengine::ReportSystem::Destination::File;
        // Each run overwrites the same file in the work directory, named after the extension.
        engine->outputFileName = work.filePath(QStringLiteral("relatorio.") + ext);
        window->Btn_Salvar->click();
    }
};

// The child of one memory case: "bare" keeps both results in the C client, while "preview" or an
// extension runs the window once to that destination.
int memoryCase(const bench::Options& o, const reports::ReportCriteria& c, const QString& which) {
    if (which == QLatin1String("bare")) {
        bench::BareConnection db(o, bench::kDatabase);
        const reports::ReportStatement h = reports::headerStatement(c);
        const reports::ReportStatement d = *reports::detailStatement(c);
        bench::BareStatement header(db, h.sql), detail(db, d.sql);
        // Read after preparing, so the growth counts only the stored rows of both statements.
        const long before = bench::vmHwmKb();
        header.runAndStore(valuesOf(h));
        const int rows = detail.runAndStore(valuesOf(d));
        std::printf("before_kb %ld\npeak_kb %ld\nrows %d\n", before, bench::vmHwmKb(), rows);
        return 0;
    }
    Program p(o, c);
    // Events are processed so that the drawn window is part of the idle figure.
    QCoreApplication::processEvents();
    const long idle = bench::vmHwmKb();
    if (which == QLatin1String("preview"))
        p.preview();
    else
        p.file(which);
    std::printf("idle_kb %ld\npeak_kb %ld\n", idle, bench::vmHwmKb());
    return 0;
}

void measure(const bench::Options& o, const reports::ReportCriteria& c) {
    Program p(o, c);
    // No message box may block a timing; any shown box makes the measurement throw below.
    platform::Dialogs::Recorder recorder;  // no message box may block a timing
    platform::Dialogs::setRecorder(&recorder);
    bench::BareConnection db(o, bench::kDatabase);
    Floor floor(db, c);
    bench::Table times(QStringLiteral("Report kind 0 over %1, company 1 (median of %2 alternating "
                                      "runs)")
                           .arg(c.dataInicial->year())
                           .arg(o.runs),
                       QStringLiteral("ms"));

    {  // the detail statement into a dataset, as the window opens Qr_Detalhe
        const reports::ReportStatement d = *reports::detailStatement(c);
        // A dataset of its own on the data module's connection, filled with the same named values
        // as the window's Qr_Detalhe.
        platform::Dataset detail(p.dm->Conexao, nullptr, QStringLiteral("Qr_Detalhe"));
        detail.setSql(d.sql);
        for (const auto& [name, value] : d.values)
            detail.paramByName(name).setValue(value);
        bench::BareStatement bare(db, d.sql);
        const QVariantList values = valuesOf(d);
        const auto r = bench::interleaved(
            o.runs,
            [&] {
                detail.close();
                detail.open();
            },
            [&] { bare.run(values); });
        times.add(QStringLiteral("Detail statement into the dataset"), r.velunor, r.floor,
                  QStringLiteral("%1 rows").arg(detail.recordCount()));
    }
    // The floor's queries also set headerRows, detailRows and bytes, which later rows of the table
    // use.
    const auto preview = bench::interleaved(
        o.runs, [&] { p.preview(); }, [&] { floor.queries(); });
    times.add(QStringLiteral("First preview page (floor: the two statements)"), preview.velunor,
              preview.floor,
              QStringLiteral("%1 header rows, %2 detail rows, %3 pages in the preview")
                  .arg(floor.headerRows)
                  .arg(floor.detailRows)
                  .arg(p.previewPages));
    const QString floorText = p.work.filePath(QStringLiteral("floor.txt"));
    const auto txt = bench::interleaved(
        o.runs, [&] { p.file(QStringLiteral("txt")); }, [&] { floor.text(floorText); });
    // The TXT run's page count is what the PDF floor spreads its rows over.
    const int pages = p.engine->lastPageCount();
    times.add(QStringLiteral("Whole TXT (floor: the statements, rows written as lines)"),
              txt.velunor, txt.floor,
              QStringLiteral("%1 pages, %2 MB")
                  .arg(pages)
                  .arg(QFileInfo(p.engine->outputFileName).size() / 1048576.0, 0, 'f', 1));
    const QString floorPdf = p.work.filePath(QStringLiteral("floor.pdf"));
    const auto pdf = bench::interleaved(
        o.runs, [&] { p.file(QStringLiteral("pdf")); }, [&] { floor.pdf(floorPdf, pages); });
    times.add(QStringLiteral("Whole PDF (floor: the statements, QPdfWriter drawing the texts)"),
              pdf.velunor, pdf.floor,
              QStringLiteral("%1 pages, %2 MB")
                  .arg(p.engine->lastPageCount())
                  .arg(QFileInfo(p.engine->outputFileName).size() / 1048576.0, 0, 'f', 1));
    // Puts the program's PDF time beside the statements alone, reusing the preview's floor figure.
    times.add(QStringLiteral("Whole PDF against the two statements alone"), pdf.velunor,
              preview.floor, QStringLiteral("floor of the preview's runs"));
    {  // the PDF writer alone, on texts already in memory
        // As many rows as the detail result, all with the same fixed texts, so only the writer's
        // cost is timed.
        std::vector<std::array<QString, 7>> rows(size_t(floor.detailRows));
        for (auto& r : rows)
            r = {QStringLiteral("202100000001"),
                 QStringLiteral("10:00:00"),
                 QStringLiteral("GABRIELA NUNES 123456"),
                 QStringLiteral("000.000.123-45"),
                 QStringLiteral("01/01/1980"),
                 QStringLiteral("CAMPINAS"),
                 QStringLiteral("SP")};
        std::vector<double> ms;
        // Half the runs, with at least one: 5 runs give 2.
        for (int i = 0; i < std::max(1, o.runs / 2); ++i) {
            QElapsedTimer t;
            t.start();
            Floor::writePdf(floorPdf, pages, rows);
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        // A program figure of -1 marks that the row has only a floor.
        times.add(QStringLiteral("of which the PDF writer alone (same pages and texts)"), -1,
                  bench::median(ms),
                  QStringLiteral("%1 MB").arg(QFileInfo(floorPdf).size() / 1048576.0, 0, 'f', 1));
    }
    // Checked only now, after all timings, so one shown message fails the whole measurement with
    // its text.
    if (!recorder.shown.isEmpty())
        throw std::runtime_error("a run showed: " + recorder.last().toStdString());
    platform::Dialogs::setRecorder(nullptr);
    // Kept before the resets, because floor's results are not read again.
    const std::uint64_t resultBytes = floor.bytes;
    // The window goes first: it is the context of the previewOpened connection on the data
    // module's report system, so destroying it removes that connection before the system itself
    // goes.
    p.window.reset();
    p.dm.reset();

    // The children get the same year, so their criteria match this run's.
    const QStringList args =
        bench::childArguments(o) +
        QStringList{QStringLiteral("--year"), QString::number(c.dataInicial->year())};
    const auto bare =
        bench::runChild(args + QStringList{QStringLiteral("--memory"), QStringLiteral("bare")});
    const double clientMb =
        (bare.at(QStringLiteral("peak_kb")) - bare.at(QStringLiteral("before_kb"))) / 1024.0;
    bench::Table memory(
        QStringLiteral("Report kind 0, peak memory over the idle program (window open, data "
                       "module connected); floor: the C client holding the same rows"),
        QStringLiteral("MB"));
    for (const QString& which :
         {QStringLiteral("preview"), QStringLiteral("txt"), QStringLiteral("pdf")}) {
        auto m = bench::runChild(args + QStringList{QStringLiteral("--memory"), which});
        // For example, idle 300 MB and peak 420 MB give a growth of 120 MB, printed as peak 420.0
        // MB over an idle 300.0 MB.
        const double idleMb = m[QStringLiteral("idle_kb")] / 1024.0;
        const double grownMb =
            (m[QStringLiteral("peak_kb")] - m[QStringLiteral("idle_kb")]) / 1024.0;
        memory.add(which, grownMb, clientMb,
                   QStringLiteral("peak %1 MB over an idle %2 MB (idle + C client's rows: %3 MB)")
                       .arg(idleMb + grownMb, 0, 'f', 1)
                       .arg(idleMb, 0, 'f', 1)
                       .arg(idleMb + clientMb, 0, 'f', 1));
    }

    std::printf("Database `%s`: %d contracts; result values %.1f MB.\n",
                qPrintable(bench::kDatabase), o.contracts, double(resultBytes) / 1048576.0);
    times.print();
    memory.print();
}

}  // namespace

// Runs default to 5 and the year to 2021; with --memory set, the process only runs one memory case
// and prints its figures.
int main(int argc, char** argv) {
    const QCommandLineOption memory = bench::memoryOption();
    const QCommandLineOption year(QStringLiteral("year"),
                                  QStringLiteral("The report's year, 2020 to 2024 (2021)."),
                                  QStringLiteral("y"), QStringLiteral("2021"));
    return bench::runMain(
        argc, argv, "bench_reports",
        QStringLiteral("Report kind 0 over one year beside its floor."), 5, {memory, year},
        [&](const bench::Options& o, const QCommandLineParser& parser) {
            const reports::ReportCriteria c = criteriaFor(parser.value(year).toInt());
            if (parser.isSet(memory))
                return memoryCase(o, c, parser.value(memory));
            measure(o, c);
            return 0;
        });
}
