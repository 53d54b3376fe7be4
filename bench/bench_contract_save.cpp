// Saves contracts through the real contract window against the server in VELUNOR_TEST_DB_*
// and compares the median time of one save with a bare INSERT + UPDATE on the same server.
//   bench_contract_save [count]   (default 1000)

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "contracts/QrCode.h"
#include "contracts/U_Contrato.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"
#include "support/TestDb.h"

namespace {

double medianMs(std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    return ns.empty() ? 0.0 : ns.at(ns.size() / 2) / 1e6;
}

void fill(int tipo, int i) {
    platform::Dataset* q = Dm_Dados->Qr_Contrato;
    q->fieldByName(QStringLiteral("CPF")).setValue(QStringLiteral("123.456.789-09"));
    q->fieldByName(QStringLiteral("DATA_NASCIMENTO")).setValue(QDate(1990, 1, 1));
    q->fieldByName(QStringLiteral("NOME_CONTRATO")).setValue(QStringLiteral("CLIENTE %1").arg(i));
    q->fieldByName(QStringLiteral("CIDADE")).setValue(QStringLiteral("CAMPINAS"));
    q->fieldByName(QStringLiteral("ESTADO")).setValue(QStringLiteral("SP"));
    q->fieldByName(QStringLiteral("TELEFONE")).setValue(QStringLiteral("(19)9 1234-5678"));
    q->fieldByName(QStringLiteral("TIPO_CONTRATO")).setValue(tipo);
}

std::vector<qint64> windowSaves(const vtest::TestDb& db, int empresa, int tipo, int count) {
    vtest::DataModuleFixture fixture(db, empresa);
    Sessao.cod_usuario = 1;
    platform::Dialogs::Recorder recorder;
    platform::Dialogs::setRecorder(&recorder);
    std::vector<qint64> times;
    {
        TFrm_Contrato window(nullptr);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
        QElapsedTimer clock;
        for (int i = 0; i < count; ++i) {
            window.Btn_NovoClick();
            fill(tipo, i);
            recorder.clear();
            clock.start();
            window.Btn_SalvarClick();
            times.push_back(clock.nsecsElapsed());
            if (recorder.shown.size() != 1 || window.Edt_Contrato->maskedText().isEmpty()) {
                std::fprintf(stderr, "save %d failed: %s\n", i, qPrintable(recorder.last()));
                std::exit(1);
            }
        }
        window.Tm_Assinatura->stop();
    }
    platform::Dialogs::setRecorder(nullptr);
    return times;
}

std::vector<qint64> bareSaves(const vtest::TestDb& db, int empresa, int tipo, int count) {
    QSqlDatabase conn = db.db();
    QSqlQuery insert(conn);
    QSqlQuery update(conn);
    insert.prepare(QStringLiteral(
        "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
        "TIPO_DOCUMENTO, DATA_NASCIMENTO, CIDADE, TELEFONE, ESTADO, TIPO_CONTRATO) "
        "VALUES (?, 1, ?, ?, ?, '123.456.789-09', 'CPF', ?, 'CAMPINAS', '(19)9 1234-5678', "
        "'SP', ?)"));
    update.prepare(QStringLiteral("UPDATE contrato SET PROTOCOLO = ? WHERE COD_CONTRATO = ?"));
    std::vector<qint64> times;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        conn.transaction();
        insert.addBindValue(empresa);
        insert.addBindValue(QDate::currentDate());
        insert.addBindValue(QTime::currentTime());
        insert.addBindValue(QStringLiteral("CLIENTE %1").arg(i));
        insert.addBindValue(QDate(1990, 1, 1));
        insert.addBindValue(tipo);
        if (!insert.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(insert.lastError().text()));
            std::exit(1);
        }
        const int code = insert.lastInsertId().toInt();
        update.addBindValue(TFrm_Contrato::numeroProtocolo(2026, code));
        update.addBindValue(code);
        if (!update.exec() || !conn.commit()) {
            std::fprintf(stderr, "%s\n", qPrintable(update.lastError().text()));
            std::exit(1);
        }
        times.push_back(clock.nsecsElapsed());
    }
    return times;
}

// The QR drawing alone, as the window does it after each save.
std::vector<qint64> qrDrawings(int count) {
    std::vector<qint64> times;
    QPixmap canvas(176, 130);
    canvas.fill(Qt::white);
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        QPainter painter(&canvas);
        gera_qrcode(canvas.width(), canvas.height(), &painter,
                    TFrm_Contrato::numeroProtocolo(2026, i));
        painter.end();
        times.push_back(clock.nsecsElapsed());
    }
    return times;
}

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    platform::Application app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    vtest::TestDb db(QStringLiteral("bench_contract_save"));
    const int empresa = db.addCompany(QStringLiteral("BENCH"));
    const int tipo = db.addContractType(QStringLiteral("ATENDIMENTO"));

    const long rssBefore = maxRssKb();
    const std::vector<qint64> window = windowSaves(db, empresa, tipo, count);
    const long rssWindow = maxRssKb();
    const std::vector<qint64> bare = bareSaves(db, empresa, tipo, count);

    const std::vector<qint64> qr = qrDrawings(count);
    const double windowMs = medianMs(window);
    const double bareMs = medianMs(bare);
    std::printf("contracts saved:               %d + %d\n", count, count);
    std::printf("window save, median:           %.3f ms\n", windowMs);
    std::printf("bare INSERT+UPDATE, median:    %.3f ms\n", bareMs);
    std::printf("of which QR drawing, median:   %.3f ms\n", medianMs(qr));
    std::printf("ratio window / bare:           %.2f\n", bareMs > 0 ? windowMs / bareMs : 0.0);
    std::printf("max RSS before / after saves:  %ld KB / %ld KB\n", rssBefore, rssWindow);
    return 0;
}
