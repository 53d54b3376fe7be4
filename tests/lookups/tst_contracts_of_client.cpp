/*
 * Tests the client contracts window TFrm_Contrato_Cliente: its default date range, the look-up of
 * a client by document number, the list of that client's contracts in the date range, the client
 * search dialog, and opening a row's stored document through the shell, plus the messages
 * abre_documento gives for shell result codes. initTestCase seeds eight contracts, seven in
 * company 1 and one in company 2, and builds a single data-module fixture with kHost as document
 * host for the whole suite. init fixes the clock at 15 March 2024, 14:00, and installs fresh
 * dialog and shell recorders; one test removes the shell recorder to use the real shell. cleanup
 * removes both recorders and resets the clock.
 */
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "LookupFixtures.h"
#include "contracts/AbreDocumento.h"
#include "contracts/U_Pesquisa_Cliente_Contrato.h"
#include "contracts/U_Pesquisa_contratos.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/DbControls.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/StatusBar.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"

namespace {
// Document with five company-1 contracts and one in company 2. kJoao has the only contract with a
// stored file.
const QString kMaria = QStringLiteral("111.111.111-11");
const QString kJoao = QStringLiteral("222.222.222-22");
const QString kHost = QStringLiteral("http://docs.local/");

// The dataset gives the rows in no set order, so the protocols are sorted before they are
// compared.
QStringList sortedProtocols(platform::Dataset* ds) {
    QStringList values;
    const int index = ds->fieldByName(QStringLiteral("PROTOCOLO")).index();
    for (int row = 0; row < ds->recordCount(); ++row)
        values << ds->valueAt(row, index).toString();
    values.sort();  // the list has no order of its own
    return values;
}

void enterDocument(TFrm_Contrato_Cliente& w, const QString& text) {
    w.Me_Cpf->setFocus();
    QTest::keyClicks(w.Me_Cpf, text);
    // Tab leaves the field, and leaving it runs the look-up.
    QTest::keyClick(w.Me_Cpf, Qt::Key_Tab);
}
}  // namespace

class ContractsOfClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    std::unique_ptr<vtest::DataModuleFixture> dm;
    platform::Dialogs::Recorder recorder;
    platform::Shell::Recorder shell;

private slots:
    void initTestCase() {
        db = std::make_unique<vtest::TestDb>(QStringLiteral("lookups_client"));
        VTEST_REQUIRE_DB(*db);
        using lookups::addContract;
        addContract(*db, 1, kMaria, QStringLiteral("MARIA SILVA"), QDate(2024, 2, 14),
                    QStringLiteral("P-0214"));
        addContract(*db, 1, kMaria, QStringLiteral("MARIA SILVA"), QDate(2024, 2, 15),
                    QStringLiteral("P-0215"));
        addContract(*db, 1, kMaria, QStringLiteral("MARIA SILVA"), QDate(2024, 3, 1),
                    QStringLiteral("P-0301"));
        addContract(*db, 1, kMaria, QStringLiteral("MARIA SILVA"), QDate(2024, 3, 15),
                    QStringLiteral("P-0315"));
        addContract(*db, 1, kMaria, QStringLiteral("MARIA SILVA"), QDate(2024, 3, 16),
                    QStringLiteral("P-0316"));
        // Differs from kMaria only in its last digit, so it shows whether the look-up matches the
        // document exactly.
        addContract(*db, 1, QStringLiteral("111.111.111-12"), QStringLiteral("OUTRO"),
                    QDate(2024, 3, 1), QStringLiteral("P-OUTRO"));
        addContract(*db, 1, kJoao, QStringLiteral("JOAO SOUZA"), QDate(2024, 3, 10),
                    QStringLiteral("P-JOAO"), QStringLiteral("docs/joao.pdf"));
        // The newest contract of the document is in another company: the look-up finds it, the
        // list does not show it.
        addContract(*db, 2, kMaria, QStringLiteral("MARIA S. CASADA"), QDate(2024, 3, 2),
                    QStringLiteral("P-EMP2"), QString(), QDate(1981, 6, 2));
        // kHost is the prefix that opened documents get, as traced in the opening test's rows.
        dm = std::make_unique<vtest::DataModuleFixture>(*db, 1, kHost);
    }
    void init() {
        platform::Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(14, 0)));
        recorder = {};
        shell = {};
        platform::Dialogs::setRecorder(&recorder);
        platform::Shell::setRecorder(&shell);
    }
    void cleanup() {
        platform::Dialogs::setRecorder(nullptr);
        platform::Shell::setRecorder(nullptr);
        platform::Clock::reset();
    }
    void cleanupTestCase() {
        dm.reset();
        db.reset();
    }

    void showingStartsOneCalendarMonthBack_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("inicial");
        QTest::newRow("same day number") << QDate(2024, 3, 15) << QDate(2024, 2, 15);
        // A day that the earlier month lacks moves to that month's last day: 31 March 2024 gives
        // 29 February in a leap year, and 31 March 2023 gives 28 February.
        QTest::newRow("leap February") << QDate(2024, 3, 31) << QDate(2024, 2, 29);
        QTest::newRow("plain February") << QDate(2023, 3, 31) << QDate(2023, 2, 28);
        QTest::newRow("into the year before") << QDate(2024, 1, 10) << QDate(2023, 12, 10);
        QTest::newRow("short month before a long one") << QDate(2024, 5, 31) << QDate(2024, 4, 30);
    }
    void showingStartsOneCalendarMonthBack() {
        QFETCH(QDate, today);
        QFETCH(QDate, inicial);
        platform::Clock::setFixed(QDateTime(today, QTime(8, 0)));
        // A client left open elsewhere does not show up in the new window.
        Dm_Dados->QrContrato_Cliente->paramByName(QStringLiteral("cod")).setAsString(kJoao);
        Dm_Dados->QrContrato_Cliente->open();
        TFrm_Contrato_Cliente w(nullptr);
        QVERIFY(lookups::showActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Contratos de Clientes"));
        QCOMPARE(w.Dt_Inicial->date(), inicial);
        QCOMPARE(w.Dt_Final->date(), today);
        QCOMPARE(w.Me_Cpf->text(), QString());
        QCOMPARE(w.DbE_Cliente->text(), QString());
        // QTRY_VERIFY waits for event processing, because focus arrives after the window is shown.
        QTRY_VERIFY(w.Dt_Inicial->dateEdit()->hasFocus());
        QVERIFY(!w.Qr_Mostra_Contrato->isActive());
        QCOMPARE(w.StatusBar1->panelText(0), TFrm_Contrato_Cliente::kStatusText);
        QVERIFY(!w.DbE_Cliente->isEnabled() && !w.DbE_Data_Nascimento->isEnabled());
    }

    void listsTheClientsContractsInTheInclusiveRange() {
        TFrm_Contrato_Cliente w(nullptr);
        QVERIFY(lookups::showActive(&w));
        enterDocument(w, kMaria);
        QVERIFY(recorder.shown.isEmpty());
        // The newest contract of the document, in any company, names the client.
        QCOMPARE(w.DbE_Cliente->text(), QStringLiteral("MARIA S. CASADA"));
        QCOMPARE(w.DbE_Data_Nascimento->text(), QStringLiteral("02/06/1981"));
        // Range 15 Feb to 15 Mar: P-0215 and P-0315 on the bounds are included, P-0214 and P-0316
        // fall outside, P-EMP2 is another company and P-OUTRO another document.
        QCOMPARE(sortedProtocols(w.Qr_Mostra_Contrato),
                 (QStringList{QStringLiteral("P-0215"), QStringLiteral("P-0301"),
                              QStringLiteral("P-0315")}));
        // Either bound, when the user changes it, refreshes the list at once.
        w.Dt_Final->dateEdit()->setDate(QDate(2024, 3, 16));
        QCOMPARE(sortedProtocols(w.Qr_Mostra_Contrato),
                 (QStringList{QStringLiteral("P-0215"), QStringLiteral("P-0301"),
                              QStringLiteral("P-0315"), QStringLiteral("P-0316")}));
        // Moving the start to 2 March drops P-0215 and P-0301 and keeps P-0315 and P-0316.
        w.Dt_Inicial->dateEdit()->setDate(QDate(2024, 3, 2));
        QCOMPARE(sortedProtocols(w.Qr_Mostra_Contrato),
                 (QStringList{QStringLiteral("P-0315"), QStringLiteral("P-0316")}));
        QCOMPARE(w.DBGrid1->model()->rowCount(), 2);
        QCOMPARE(w.DBGrid1->model()->headerData(3, Qt::Horizontal).toString(),
                 QStringLiteral("Contrato"));
    }

    void unknownDocumentIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("no contract") << QStringLiteral("999.999.999-99");
        // A typed % or _ must match only itself; as a pattern, "111.111.111-1_" would otherwise
        // match kMaria and the -12 document.
        QTest::newRow("percent is no wildcard") << QStringLiteral("%");
        QTest::newRow("underscore is no wildcard") << QStringLiteral("111.111.111-1_");
        QTest::newRow("trailing percent") << QStringLiteral("111.111%");
    }
    void unknownDocumentIsRefused() {
        QFETCH(QString, typed);
        TFrm_Contrato_Cliente w(nullptr);
        QVERIFY(lookups::showActive(&w));
        enterDocument(w, typed);
        // One message; the field is cleared and gets focus back, and no client query stays open.
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("CPF não Cadastrado!")});
        QCOMPARE(w.Me_Cpf->text(), QString());
        QTRY_VERIFY(w.Me_Cpf->hasFocus());
        QVERIFY(!Dm_Dados->QrContrato_Cliente->isActive());
        QCOMPARE(w.DbE_Cliente->text(), QString());
        QVERIFY(w.Qr_Mostra_Contrato->isEmpty());
    }

    void leavingABlankDocumentDoesNothing() {
        TFrm_Contrato_Cliente w(nullptr);
        QVERIFY(lookups::showActive(&w));
        // A document made only of blanks runs no query and shows no message.
        enterDocument(w, QStringLiteral("   "));
        QVERIFY(recorder.shown.isEmpty());
        QVERIFY(!Dm_Dados->QrContrato_Cliente->isActive());
        QVERIFY(!w.Qr_Mostra_Contrato->isActive());
    }

    void clientSearchFillsTheDocument_data() {
        QTest::addColumn<bool>("byF2");
        QTest::addColumn<bool>("pick");
        QTest::newRow("button, picked") << false << true;
        QTest::newRow("F2, picked") << true << true;
        QTest::newRow("F2, closed") << true << false;
    }
    void clientSearchFillsTheDocument() {
        QFETCH(bool, byF2);
        QFETCH(bool, pick);
        TFrm_Contrato_Cliente w(nullptr);
        QVERIFY(lookups::showActive(&w));
        QWidget* searchOwner = nullptr;
        auto search =
            vtest::onModal<TFrm_Pesquisa_Cliente_Contrato>([&](TFrm_Pesquisa_Cliente_Contrato* s) {
                searchOwner = s->parentWidget();
                if (!pick) {
                    s->close();
                    return;
                }
                s->Edt_Pesquisa->setFocus();
                QTest::keyClicks(s->Edt_Pesquisa, QStringLiteral("JO"));
                s->DBGrid1->setFocus();
                QTest::keyClick(s->DBGrid1, Qt::Key_Return);
            });
        if (byF2) {
            w.Me_Cpf->setFocus();
            QTest::keyClick(w.Me_Cpf, Qt::Key_F2);
        } else {
            QTest::mouseClick(w.SB_Pesquisar, Qt::LeftButton);
        }
        QVERIFY(search.finish());
        // The search dialog is a child of the window, and no instance is left after it closes.
        QCOMPARE(searchOwner, &w);
        QVERIFY(w.findChildren<TFrm_Pesquisa_Cliente_Contrato*>().isEmpty());  // released after use
        if (!pick) {
            QCOMPARE(w.Me_Cpf->text(), QString());
            QVERIFY(!w.Qr_Mostra_Contrato->isActive());
            return;
        }
        QCOMPARE(w.Me_Cpf->text(), kJoao);
        QCOMPARE(w.DbE_Cliente->text(), QStringLiteral("JOAO SOUZA"));
        QCOMPARE(sortedProtocols(w.Qr_Mostra_Contrato), QStringList{QStringLiteral("P-JOAO")});
    }

    void openingARowHandsTheStoredDocumentToTheShell_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("byDoubleClick");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("messages");
        // The target is kHost followed by the contract's LOCAL_ARQUIVO. kMaria's contracts store
        // none, so their target is kHost alone.
        const QString joao = kHost + QStringLiteral("docs/joao.pdf");
        QTest::newRow("Enter, opened") << kJoao << false << 42 << joao << QStringList();
        QTest::newRow("double click, file missing")
            << kJoao << true << 2 << joao
            << QStringList{QStringLiteral("The specified file was not found.")};
        QTest::newRow("Enter, no application")
            << kJoao << false << 31 << joao
            << QStringList{QStringLiteral(
                   "There is no application associated with the given filename extension.")};
        QTest::newRow("no stored document: the host alone")
            << kMaria << false << 42 << kHost << QStringList();
    }
    void openingARowHandsTheStoredDocumentToTheShell() {
        QFETCH(QString, document);
        QFETCH(bool, byDoubleClick);
        QFETCH(int, code);
        QFETCH(QString, target);
        QFETCH(QStringList, messages);
        // The recorder returns this code for the shell call, and the code decides the message, as
        // in the table below.
        shell.result = code;
        TFrm_Contrato_Cliente w(nullptr);
        QVERIFY(lookups::showActive(&w));
        enterDocument(w, document);
        QVERIFY(!w.Qr_Mostra_Contrato->isEmpty());
        if (byDoubleClick) {
            QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {},
                               lookups::rowCentre(w.DBGrid1, 0));
        } else {
            w.DBGrid1->setFocus();
            QTest::keyClick(w.DBGrid1, Qt::Key_Return);
        }
        // Exactly one shell call, with the default verb, and the window stays open whatever the
        // result.
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.first().target, target);
        QCOMPARE(shell.calls.first().verb, QString());
        QCOMPARE(recorder.texts(), messages);
        QVERIFY(w.isVisible());
    }

    void anEmptyListOpensNothing() {
        TFrm_Contrato_Cliente w(nullptr);
        QVERIFY(lookups::showActive(&w));
        w.DBGrid1->setFocus();
        // Enter before any list is open, then a double click on an open but empty list; neither
        // reaches the shell.
        QTest::keyClick(w.DBGrid1, Qt::Key_Return);
        w.Dt_Inicial->dateEdit()->setDate(QDate(2020, 1, 1));  // an empty list, now open
        QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(shell.calls.isEmpty());
        QVERIFY(recorder.shown.isEmpty());
    }

    void shellCodesGiveTheirMessages_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("2") << 2 << QStringLiteral("The specified file was not found.");
        QTest::newRow("3") << 3 << QStringLiteral("The specified path was not found.");
        QTest::newRow("5")
            << 5
            << QStringLiteral(
                   "Windows 95 only: The operating system denied access to the specified file.");
        QTest::newRow("8")
            << 8
            << QStringLiteral(
                   "Windows 95 only: There was not enough memory to complete the operation.");
        QTest::newRow("11")
            << 11
            << QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image).");
        QTest::newRow("26") << 26 << QStringLiteral("A sharing violation occurred.");
        QTest::newRow("27") << 27
                            << QStringLiteral("The filename association is incomplete or invalid.");
        QTest::newRow("28")
            << 28
            << QStringLiteral(
                   "The DDE transaction could not be completed because the request timed out.");
        QTest::newRow("29") << 29 << QStringLiteral("The DDE transaction failed.");
        QTest::newRow("30") << 30
                            << QStringLiteral(
                                   "The DDE transaction could not be completed because other DDE "
                                   "transactions were being processed.");
        QTest::newRow("31")
            << 31
            << QStringLiteral(
                   "There is no application associated with the given filename extension.");
        QTest::newRow("32")
            << 32
            << QStringLiteral("Windows 95 only: The specified dynamic-link library was not found.");
        // These codes, including a negative one, must produce no message.
        for (int silent : {0, 1, 4, 6, 7, 9, 10, 12, 25, 33, 42, -1})
            QTest::newRow(qPrintable(QStringLiteral("silent %1").arg(silent)))
                << silent << QString();
    }
    void shellCodesGiveTheirMessages() {
        QFETCH(int, code);
        QFETCH(QString, message);
        shell.result = code;
        // No widget is given, and the target is passed on unchanged.
        abre_documento(nullptr, QStringLiteral("C:/contratos/x.pdf"));
        QCOMPARE(shell.calls.size(), 1);
        QCOMPARE(shell.calls.first().target, QStringLiteral("C:/contratos/x.pdf"));
        QCOMPARE(recorder.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void aMissingLocalFileIsReportedByTheRealShell() {
        // Without the recorder the real shell runs, and a missing directory gives the path
        // message.
        platform::Shell::setRecorder(nullptr);
        abre_documento(nullptr, QStringLiteral("/nonexistent-velunor-dir/contrato.pdf"));
        QCOMPARE(recorder.last(), QStringLiteral("The specified path was not found."));
    }

    void runsModallyOverAMainWindow() {
        QWidget main;
        QVERIFY(lookups::showActive(&main));
        // Created on the heap with the main window as parent, and deleted right after exec
        // returns.
        auto* w = new TFrm_Contrato_Cliente(&main);
        auto modal = vtest::onModal<TFrm_Contrato_Cliente>([](TFrm_Contrato_Cliente* shown) {
            enterDocument(*shown, kJoao);
            QCOMPARE(shown->Qr_Mostra_Contrato->recordCount(), 1);
            shown->close();
        });
        // The modal callback looks up kJoao, expects one contract, and closes the window, which
        // gives Rejected.
        const int result = w->exec();
        delete w;
        QVERIFY(modal.finish());
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(recorder.shown.isEmpty());
    }
};

VELUNOR_TEST(ContractsOfClientTest)
#include "tst_contracts_of_client.moc"
