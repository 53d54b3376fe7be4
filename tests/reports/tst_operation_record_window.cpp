/*
 * Records operation-log entries at fixed moments, then opens the "Registro de Operações" window
 * and drives its filters with keystrokes and clicks. It compares the listed rows, newest first,
 * and the printed PDF against what was seeded. initTestCase must run first: it seeds the entries,
 * fixes the clock at 3 March 2026 12:00, logs ana in through the Sessao globals and installs the
 * dialog recorder that the print test reads. Each listed row is reduced to "operation@dd/MM/yyyy",
 * so an expected list can be written straight from the seeded entries.
 */
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "data/U_Dm_Dados.h"
#include "lgpd/OperationRecord.h"
#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportSystem.h"
#include "reports/ReportSeed.h"
#include "reports/U_Registro_Operacao.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"

namespace {
const QString kAna = QStringLiteral("111.111.111-11");
const QString kBruno = QStringLiteral("222.222.222-22");
const QString kCpf = QStringLiteral("123.456.789-09");
const QString kProtocolo = QStringLiteral("202600000017");
}  // namespace

// "Registro de Operações": what it lists for each filter, newest first, and its print.
class OperationRecordWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db_;
    std::unique_ptr<vtest::DataModuleFixture> fixture_;
    // Captures dialog texts while installed; the print test expects it to stay empty.
    platform::Dialogs::Recorder recorder_;
    QTemporaryDir out_;
    int empresa_ = 0;
    int ana_ = 0;
    int bruno_ = 0;

    void add(const QDateTime& when, int empresa, int user, const QString& login,
             const QString& operacao, const QString& objeto = {}, const QString& cpf = {},
             const QJsonObject& detalhes = {}) {
        // The clock is fixed before each record, so the entries carry the given moments that the
        // expected dates and the newest-first order rely on.
        platform::Clock::setFixed(when);
        // The workstation "BALCAO-1" is what the printed row shows after the login.
        lgpd::Actor actor{empresa, user, login, QStringLiteral("BALCAO-1"), lgpd::OrigemVelunor};
        lgpd::record(*Dm_Dados->Conexao, actor, {operacao, objeto, cpf, detalhes});
    }

    static void typeDate(platform::DatePicker* picker, const QString& text) {
        QDateEdit* edit = picker->dateEdit();
        edit->setFocus();
        // Starting at the day section makes typed digits fill day, month and year in turn, so
        // "02032026" becomes 02/03/2026.
        edit->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(edit, text);
    }
    // Chooses an item as the keyboard does: the combo's own search by the first letters.
    static void choose(QComboBox* combo, const QString& text) {
        combo->setFocus();
        // Home moves to the first item before the search, so an empty text leaves the combo on its
        // first item.
        QTest::keyClick(combo, Qt::Key_Home);
        if (!text.isEmpty())
            QTest::keyClicks(combo, text);
    }
    static bool showWindow(QWidget& w) {
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        // Under Xvfb without a window manager a window is shown but never made active.
        return QTest::qWaitForWindowExposed(&w);
    }
    static QStringList listed(TFrm_Registro_Operacao& w) {
        QStringList rows;
        const QAbstractItemModel* m = w.DBGrid1->model();
        // Column 4 holds the operation, and the first ten characters of column 0 hold the date
        // without its time, e.g. "Contrato emitido@02/03/2026".
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 4).data().toString() + QLatin1Char('@') +
                        m->index(r, 0).data().toString().left(10);
        return rows;
    }

    // For the documentation (scripts/screenshots.sh): the window as the test left it and the
    // print's first page.
    static void savePictures(TFrm_Registro_Operacao& w, const QString& pdf) {
        const QString dir = qEnvironmentVariable("VELUNOR_SCREENSHOT_DIR");
        // Pictures are taken only when VELUNOR_SCREENSHOT_DIR is set.
        if (dir.isEmpty())
            return;
        QVERIFY(w.grab().save(dir + QStringLiteral("/operation-record-window.png")));
        // -singlefile renders only the first page, at 70 dpi, as operation-record-print.png.
        QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-png"), QStringLiteral("-r"),
                                    QStringLiteral("70"), QStringLiteral("-singlefile"), pdf,
                                    dir + QStringLiteral("/operation-record-print")}),
                 0);
    }

private slots:
    void initTestCase() {
        QVERIFY(out_.isValid());
        db_ = std::make_unique<vtest::TestDb>(QStringLiteral("oprecord_window"));
        VTEST_REQUIRE_DB(*db_);
        empresa_ = db_->addCompany(QStringLiteral("CLÍNICA AURORA"), "12.345.678/0001-95");
        const int outra = db_->addCompany(QStringLiteral("OUTRA"));
        ana_ = db_->addUser(empresa_, kAna, "a", QStringLiteral("ANA ADMIN"), 1);
        bruno_ = db_->addUser(empresa_, kBruno, "b", QStringLiteral("BRUNO OPERADOR"), 0);
        fixture_ = std::make_unique<vtest::DataModuleFixture>(*db_, empresa_);
        const auto at = [](int month, int day, int hour, int minute = 0) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute));
        };
        // This login lies before the window's default start of 1 February, so no filter row lists
        // it.
        add(at(1, 20, 9), empresa_, ana_, kAna, lgpd::op::Login);
        add(at(3, 1, 9), empresa_, ana_, kAna, lgpd::op::Login);
        add(at(3, 2, 10), empresa_, ana_, kAna, lgpd::op::ContratoEmitido, kProtocolo, kCpf);
        add(at(3, 2, 10, 30), empresa_, ana_, kAna, lgpd::op::ContratoAlterado, kProtocolo, kCpf,
            {{"CIDADE", QJsonObject{{"de", "CAMPINAS"}, {"para", "SANTOS"}}}});
        add(at(3, 2, 11), empresa_, bruno_, kBruno, lgpd::op::ContratoConsultado, kProtocolo, kCpf);
        add(at(3, 3, 8), empresa_, bruno_, kBruno, lgpd::op::RelatorioEmitido,
            QStringLiteral("Geral"), kCpf, {{"tipo", "Geral"}, {"cpf", kCpf}});
        add(at(3, 3, 9), empresa_, ana_, kAna, lgpd::op::UsuarioAlterado, kBruno, {},
            {{"NIVEL", QJsonObject{{"de", "0"}, {"para", "1"}}}});
        // Belongs to the other company, at a moment inside every period tested, so its absence
        // shows the list keeps to the session's company.
        add(at(3, 2, 12), outra, 99, QStringLiteral("999.999.999-99"), lgpd::op::Login);
        // The window's expected defaults are this day and thirty days before it: 3 March back past
        // the 28 days of February 2026 lands on 1 February.
        platform::Clock::setFixed(at(3, 3, 12));
        // ana, level 1, is the session user, so the print is recorded under her login.
        Sessao.cod_empresa = empresa_;
        Sessao.cod_usuario = ana_;
        Sessao.nivel = 1;
        Sessao.login = kAna;
        platform::Dialogs::setRecorder(&recorder_);
    }
    void cleanupTestCase() {
        platform::Clock::reset();
        platform::Dialogs::setRecorder(nullptr);
        fixture_.reset();
        db_.reset();
    }

    void filtersNarrowTheListNewestFirst_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("expected");
        const QString alterado = lgpd::op::UsuarioAlterado + "@03/03/2026";
        const QString relatorio = lgpd::op::RelatorioEmitido + "@03/03/2026";
        const QString consultado = lgpd::op::ContratoConsultado + "@02/03/2026";
        const QString emitido = lgpd::op::ContratoEmitido + "@02/03/2026";
        const QString contratoAlterado = lgpd::op::ContratoAlterado + "@02/03/2026";
        const QString login = lgpd::op::Login + "@01/03/2026";
        // All six entries of the period, newest first: 3 March 9:00 and 8:00, then 2 March 11:00,
        // 10:30 and 10:00, then the 1 March login.
        QTest::newRow("the last 30 days")
            << ""
            << ""
            << ""
            << "" << QStringList{alterado, relatorio, consultado, contratoAlterado, emitido, login};
        // Typing 02032026 moves the start to 2 March, which drops only the 1 March login.
        QTest::newRow("from a day on")
            << "02032026"
            << ""
            << ""
            << "" << QStringList{alterado, relatorio, consultado, contratoAlterado, emitido};
        QTest::newRow("one user") << ""
                                  << "BRUNO"
                                  << ""
                                  << "" << QStringList{relatorio, consultado};
        QTest::newRow("one operation") << ""
                                       << ""
                                       << "Contrato emitido"
                                       << "" << QStringList{emitido};
        QTest::newRow("a protocol")
            << ""
            << ""
            << "" << kProtocolo << QStringList{consultado, contratoAlterado, emitido};
        // The key matches the entry whose object is Bruno's CPF. The entries Bruno made himself,
        // logged under that CPF, are not listed.
        QTest::newRow("a CPF, as subject or as user") << ""
                                                      << ""
                                                      << "" << kBruno << QStringList{alterado};
        // Filters combine: of the entries carrying kCpf, only Bruno's two remain.
        QTest::newRow("a CPF and a user") << ""
                                          << "BRUNO"
                                          << "" << kCpf << QStringList{relatorio, consultado};
        // The only report entry is Bruno's, so ANA with "Relat" finds nothing.
        QTest::newRow("nothing matches") << ""
                                         << "ANA"
                                         << "Relat"
                                         << "" << QStringList{};
    }
    void filtersNarrowTheListNewestFirst() {
        QFETCH(QString, from);
        QFETCH(QString, user);
        QFETCH(QString, operation);
        QFETCH(QString, key);
        QFETCH(QStringList, expected);
        TFrm_Registro_Operacao w;
        QVERIFY(showWindow(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Registro de Operações"));
        // These match the clock fixed in initTestCase.
        QCOMPARE(w.Dt_Inicial->date(), QDate(2026, 2, 1));
        QCOMPARE(w.Dt_Final->date(), QDate(2026, 3, 3));
        if (!from.isEmpty())
            typeDate(w.Dt_Inicial, from);
        choose(w.Cb_Usuario, user);
        choose(w.Cb_Operacao, operation);
        w.Edt_Chave->setFocus();
        QTest::keyClicks(w.Edt_Chave, key);
        QTest::mouseClick(w.Btn_Pesquisar, Qt::LeftButton);
        QCOMPARE(listed(w), expected);
        // Esc from wherever the focus is closes it, as it closes the report criteria window.
        w.Edt_Chave->setFocus();
        // The key goes to whichever widget has focus, so the window must handle Esc from any of
        // its children.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // "Imprimir" sends what the list shows through the report engine, and that is recorded too.
    void printsTheListAndRecordsThePrint() {
        TFrm_Registro_Operacao w;
        QVERIFY(showWindow(w));
        w.Edt_Chave->setFocus();
        QTest::keyClicks(w.Edt_Chave, kProtocolo);
        QTest::mouseClick(w.Btn_Pesquisar, Qt::LeftButton);
        auto* engine = Dm_Dados->RvSystemMostraRelatorio;
        // Output goes to a file in the temporary dir so the PDF can be read back. Preview is
        // restored right after the click, before any check can end the test early and leave the
        // engine writing files.
        engine->destination = reportengine::ReportSystem::Destination::File;
        engine->outputFileName = out_.filePath(QStringLiteral("registro.pdf"));
        QTest::mouseClick(w.Btn_Imprimir, Qt::LeftButton);
        engine->destination = reportengine::ReportSystem::Destination::Preview;
        // No dialog text may appear while printing.
        QCOMPARE(recorder_.texts(), QStringList());

        const QString text = squeezed(pdfText(engine->outputFileName));
        // Squeezing puts the date, time, login and workstation of Bruno's consultation on one
        // single-spaced line.
        for (const QString& fact :
             {QStringLiteral("Registro de Operações"), QStringLiteral("CLÍNICA AURORA"),
              QStringLiteral("de 01/02/2026 a 03/03/2026"),
              QStringLiteral("Protocolo/CPF: ") + kProtocolo,
              QStringLiteral("02/03/2026 11:00:00 ") + kBruno + QStringLiteral(" BALCAO-1"),
              lgpd::op::ContratoConsultado, lgpd::op::ContratoEmitido, lgpd::op::ContratoAlterado,
              QStringLiteral("3 operação(ões)")})
            QVERIFY2(text.contains(fact), qPrintable("missing: " + fact + "\n" + text));
        // The user change does not match the protocol key, so it must not reach the print.
        QVERIFY2(!text.contains(lgpd::op::UsuarioAlterado), qPrintable(text));
        savePictures(w, engine->outputFileName);

        QSqlQuery q(db_->db());
        // The newest record, by highest COD_REGISTRO, must be the print itself: a report entry
        // named after the window and made under the session login.
        QVERIFY(q.exec(QStringLiteral(
            "SELECT OPERACAO, OBJETO, USUARIO FROM registro_operacao ORDER BY COD_REGISTRO DESC "
            "LIMIT 1")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), lgpd::op::RelatorioEmitido);
        QCOMPARE(q.value(1).toString(), QStringLiteral("Registro de Operações"));
        QCOMPARE(q.value(2).toString(), kAna);
    }
};

VELUNOR_TEST(OperationRecordWindowTest)
#include "tst_operation_record_window.moc"
