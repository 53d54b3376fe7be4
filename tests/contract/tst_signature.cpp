/*
 * Drives the contract window through the life of a contract's signature and checks what it shows
 * and sends at each stage. Each test opens the window from the shared ContractSuite with the poll
 * timer held. It saves a contract through issue() to get a protocol number, then advances the poll
 * one tick at a time with poll() while changing rows in the suite's database. The shell calls and
 * dialogs the window produces are recorded on the suite, and uploads go to local HTTP servers, so
 * assertions compare recorded targets, texts and requests. init() resets the fixture with kHost
 * before every test, and cleanup() runs after it.
 */
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "ContractFixture.h"
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"
#include "platform/DbGrid.h"
#include "platform/StatusBar.h"
#include "support/Modal.h"
#include "support/SlowHttpServer.h"
#include "support/TestRegistry.h"
#include "support/Timers.h"
#include "support/WebserviceServer.h"
#include "webservice/Base64.h"

using platform::Dataset;
using platform::Dialogs;

namespace {
// The document test expects the stored file path to be appended to this prefix exactly as it is,
// with no separator added, so the trailing slash is what separates host and path.
const QString kHost = QStringLiteral("http://docs.example/arquivos/");

// Keeps only error-kind dialogs, in the order shown, so tests can count reported failures while
// ignoring informational texts such as the upload reply.
QStringList errorsIn(const Dialogs::Recorder& recorder) {
    QStringList errors;
    for (const Dialogs::Shown& s : recorder.shown)
        if (s.kind == Dialogs::Kind::Error)
            errors << s.text;
    return errors;
}
}  // namespace

// Following the signature of an issued or loaded contract, and its documents.
class SignatureTest : public QObject {
    Q_OBJECT
    vtest::ContractSuite suite{QStringLiteral("contract_signature")};

    // The poll writes its state into panel 0 of the signature status bar, so this is the text
    // every status assertion reads.
    QString status(TFrm_Contrato* w) const { return w->St_Assinatura->panelText(0); }

    // The window, with its poll ticking only when the test says so.
    TFrm_Contrato* open() {
        // suite.open() may give null. The timer is held only on a real window, and each caller
        // rejects the null case with QVERIFY.
        TFrm_Contrato* w = suite.open();
        if (w)
            vtest::holdTimer(w->Tm_Assinatura);
        return w;
    }
    // One tick of the signature poll; false when the poll is not running.
    static bool poll(TFrm_Contrato* w) { return vtest::tick(w->Tm_Assinatura); }

    // A contract saved through the window; its protocol number.
    QString issue(TFrm_Contrato* w) {
        // Novo, valid data, then Salvar is the normal way a contract gets saved and its protocol
        // number assigned.
        QTest::mouseClick(w->Btn_Novo, Qt::LeftButton);
        suite.fillValid();
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        // Clearing here drops whatever the save displayed, so later texts() comparisons and
        // errorsIn counts see only what happens after issuing.
        suite.dialogs.clear();
        return w->Edt_Contrato->maskedText();
    }

private slots:
    void initTestCase() { suite.start(); }
    // Runs before each test with kHost as the document host, so the expected document address
    // below can be built from the same constant.
    void init() { suite.init(kHost); }
    void cleanup() { suite.cleanup(); }

    // The status passes through three stages: waiting after save, signed once ASSINATURA changes,
    // and document stored once LOCAL_ARQUIVO is set. Each stage is reached by one poll tick after
    // a database change.
    void pollFollowsSignatureAndStoredDocument() {
        TFrm_Contrato* w = open();
        QVERIFY(w);
        const QString protocolo = issue(w);
        QVERIFY(!protocolo.isEmpty());
        // Before any tick the bar still holds the text set when the contract was saved. The first
        // tick replaces it with the poll's shorter waiting text.
        QCOMPARE(status(w), QStringLiteral("Aguardando Assinatura do Contrato"));
        QVERIFY(poll(w));
        QCOMPARE(status(w), QStringLiteral("Aguardando Assinatura"));
        QVERIFY(w->Pn_Contrato_assina->isVisible());
        QVERIFY(!w->btn_contrato->isVisible());
        QVERIFY(w->Btn_Excluir->isEnabled());

        // The UPDATE has no WHERE clause, so it marks every contrato row as signed, the one just
        // issued included.
        suite.db.exec("UPDATE contrato SET ASSINATURA = 'assinado', DATA_HORA_ASSINATURA = NOW()");
        QVERIFY(poll(w));
        QCOMPARE(status(w), QStringLiteral("Contrato Assinado"));
        QVERIFY(w->Pn_Contrato_assina->isVisible());

        // A signed contract keeps the signing panel. Only when a file location is stored does the
        // window swap the panel for the document button and disable Excluir, while the timer keeps
        // running.
        suite.db.exec("UPDATE contrato SET LOCAL_ARQUIVO = 'c/202600000010.pdf'");
        QVERIFY(poll(w));
        QVERIFY(w->btn_contrato->isVisible());
        QVERIFY(!w->Pn_Contrato_assina->isVisible());
        QVERIFY(!w->Btn_Excluir->isEnabled());
        QVERIFY(w->Tm_Assinatura->isActive());

        // The stored document opens at the configured host, the two texts joined as they are.
        QTest::mouseClick(w->btn_contrato, Qt::LeftButton);
        // One click gives exactly one shell call. Its target is kHost followed directly by the
        // stored path, and its verb is empty.
        QCOMPARE(suite.shell.calls.size(), 1);
        QCOMPARE(suite.shell.calls.first().target, kHost + QStringLiteral("c/202600000010.pdf"));
        QCOMPARE(suite.shell.calls.first().verb, QString());
        QCOMPARE(suite.dialogs.texts(), QStringList());
        // With the shell reporting FileNotFound, the window turns that result into a dialog with
        // this exact text.
        suite.shell.result = platform::Shell::FileNotFound;
        QTest::mouseClick(w->btn_contrato, Qt::LeftButton);
        QCOMPARE(suite.dialogs.texts(), QStringList{"The specified file was not found."});
        // Restored so the fixture's shell is not left failing.
        suite.shell.result = platform::Shell::Success;
    }

    // A row of another company that is signed and has a file would switch the window to the
    // stored-document state if the poll matched it. Typing its number instead leaves the status
    // empty, with panel, button and Excluir as for an unsigned contract.
    void numberOfAnotherCompanyGivesEmptyStatus() {
        suite.db.addContract({{"COD_EMPRESA", suite.outraEmpresa},
                              {"COD_USUARIO", 1},
                              {"PROTOCOLO", "202299999990"},
                              {"ASSINATURA", "x"},
                              {"LOCAL_ARQUIVO", "outra.pdf"}});
        TFrm_Contrato* w = open();
        QVERIFY(w);
        issue(w);
        QVERIFY(poll(w));
        QCOMPARE(status(w), QStringLiteral("Aguardando Assinatura"));
        // Typing the other company's number replaces the issued protocol that the poll was
        // following.
        vtest::typeInto(w->Edt_Contrato, QStringLiteral("202299999990"));
        QVERIFY(poll(w));
        QCOMPARE(status(w), QString());
        QVERIFY(w->Pn_Contrato_assina->isVisible());
        QVERIFY(!w->btn_contrato->isVisible());
        QVERIFY(w->Btn_Excluir->isEnabled());
    }

    // The download button hands the shell an address, not a file. The expected address is the REST
    // base URL, the generation path, then token and numero_contrato as query parameters with the
    // protocol last, opened with the verb "open".
    void downloadAddressGoesToTheShell() {
        TFrm_Contrato* w = open();
        QVERIFY(w);
        const QString protocolo = issue(w);
        QVERIFY(poll(w));
        QVERIFY(w->btn_download_contrato->isVisible());
        QTest::mouseClick(w->btn_download_contrato, Qt::LeftButton);
        QCOMPARE(suite.shell.calls.size(), 1);
        QCOMPARE(suite.shell.calls.first().target,
                 Dm_Dados->Rest_Server.baseUrl() +
                     QStringLiteral("/contrato/gerar?token=tok123&numero_contrato=") + protocolo);
        QCOMPARE(suite.shell.calls.first().verb, QStringLiteral("open"));
    }

    // The upload reads the chosen file, sends it as form fields to the REST server and shows the
    // reply's mensagem. A cancelled choice sends nothing, and a failed exchange leaves the window
    // untouched.
    void uploadSendsTheFileAndShowsTheReply() {
        vtest::WebserviceServer server(0);
        QVERIFY(server.listen());
        // Points the data module's REST client at the local server, so every request of this test
        // can be inspected there.
        Dm_Dados->Rest_Server.setBaseUrl(server.baseUrl());
        server.setReply("/LGPD/contrato/pdf",
                        {200, "application/json", R"({"mensagem":"Contrato recebido"})"});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("Contrato.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 assinado");
        file.close();

        TFrm_Contrato* w = open();
        QVERIFY(w);
        // The open dialog is expected to offer only PDF files, under this single filter entry.
        QCOMPARE(w->OpenDialog1->nameFilters(), QStringList{"Contrato.pdf (*.pdf)"});
        const QString protocolo = issue(w);
        QVERIFY(poll(w));
        QVERIFY(w->btn_upload_contrato->isVisible());

        // Cancelling the file choice sends nothing.
        w->escolheArquivo = [] { return QString(); };
        QTest::mouseClick(w->btn_upload_contrato, Qt::LeftButton);
        QCOMPARE(server.requests().size(), 0);

        w->escolheArquivo = [pdf] { return pdf; };
        QTest::mouseClick(w->btn_upload_contrato, Qt::LeftButton);
        // The reply's mensagem value becomes the dialog text as it stands.
        QCOMPARE(suite.dialogs.texts(), QStringList{"Contrato recebido"});
        QCOMPARE(server.requests().size(), 1);
        const vtest::RecordedRequest& sent = server.lastRequest();
        QCOMPARE(sent.path, QByteArray("/LGPD/contrato/pdf"));
        // Exactly three form fields, in this order.
        QCOMPARE(sent.formNames(), (QStringList{"token", "arquivo", "numero_contrato"}));
        QCOMPARE(sent.formValue("token"), QStringLiteral("tok123"));
        QCOMPARE(sent.formValue("numero_contrato"), protocolo);
        // The file travels base64-encoded through codifica_base64, not as raw bytes, so the
        // expected value encodes the same content written above.
        QCOMPARE(sent.formValue("arquivo"),
                 webservice::codifica_base64(QByteArray("%PDF-1.4 assinado")));

        // A failed exchange is reported as an error; the window stays as it was.
        server.setMode(vtest::WebserviceServer::Mode::HtmlError);
        // Clearing first makes the count below refer to this attempt alone.
        suite.dialogs.clear();
        QTest::mouseClick(w->btn_upload_contrato, Qt::LeftButton);
        QCOMPARE(errorsIn(suite.dialogs).size(), 1);
        QVERIFY2(errorsIn(suite.dialogs).first().contains("O contrato não foi enviado"),
                 qPrintable(errorsIn(suite.dialogs).first()));
        QCOMPARE(w->Edt_Contrato->maskedText(), protocolo);
        QVERIFY(w->Pn_Contrato_assina->isVisible());
        QVERIFY(w->Tm_Assinatura->isActive());
    }

    // An upload shows its progress; Cancel in that window stops it, and the user is told so.
    void uploadProgressCanBeCancelled() {
        // The slow server keeps the large upload in progress long enough for the watcher to find
        // the progress dialog midway.
        vtest::SlowHttpServer server({200 * 1024, 0, {}});
        Dm_Dados->Rest_Server.setBaseUrl(server.baseUrl());
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("Contrato.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Large enough to outlast what the loopback's socket buffers take at once.
        file.write(QByteArray(10000000, 'P'));
        file.close();
        TFrm_Contrato* w = open();
        QVERIFY(w);
        issue(w);
        w->escolheArquivo = [pdf] { return pdf; };

        QString label;
        int percent = -1;
        // Checks every 50 ms for the progress dialog named Progresso_Envio. It records the first
        // real reading, then presses Cancel once, stopping itself first so it does not click
        // again.
        QTimer watcher;
        watcher.setInterval(50);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* progress = w->findChild<QProgressDialog*>(QStringLiteral("Progresso_Envio"));
            // Waits until the dialog exists, is visible and shows more than zero. Otherwise a
            // reading of 0 would not prove the upload had started.
            if (!progress || !progress->isVisible() || progress->value() <= 0)
                return;
            label = progress->labelText();
            percent = progress->value();
            watcher.stop();
            // The first push button child of the progress dialog is taken to be its Cancel button.
            auto* cancel = progress->findChild<QPushButton*>();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        watcher.start();
        // The assertions below need the watcher to have fired while this click was still being
        // handled, that is, during the send.
        QTest::mouseClick(w->btn_upload_contrato, Qt::LeftButton);
        QCOMPARE(label, QStringLiteral("Enviando contrato…"));
        // A percentage strictly between 0 and 100 shows that the cancel landed mid-transfer rather
        // than before or after it.
        QVERIFY(percent > 0 && percent < 100);
        QCOMPARE(errorsIn(suite.dialogs),
                 QStringList{"O contrato não foi enviado: o envio foi cancelado."});
        // The server must never have received a whole request once the transfer was cancelled.
        QVERIFY(!server.requestComplete());
    }

    // A lost database is reported once per outage; the poll goes on and recovers by itself.
    void pollFailureIsReportedOnce() {
        // The window remembers whether the current outage was already reported. Repeated failing
        // ticks add no dialog, a good tick clears the memory, and the next failure is reported
        // anew.
        TFrm_Contrato* w = open();
        QVERIFY(w);
        issue(w);
        QVERIFY(poll(w));
        QCOMPARE(status(w), QStringLiteral("Aguardando Assinatura"));

        // Closing Conexao_Status makes the poll's database read fail without stopping the timer.
        Dm_Dados->Conexao_Status->close();
        for (int tick = 0; tick < 3; ++tick)
            QVERIFY(poll(w));
        QCOMPARE(status(w), QStringLiteral("Sem conexão com o banco de dados"));
        // Three failing ticks, one error dialog.
        QCOMPARE(errorsIn(suite.dialogs).size(), 1);
        QVERIFY(w->Tm_Assinatura->isActive());

        Dm_Dados->Conexao_Status->open();
        // One good tick restores the waiting text without any new dialog.
        QVERIFY(poll(w));
        QCOMPARE(status(w), QStringLiteral("Aguardando Assinatura"));
        QCOMPARE(errorsIn(suite.dialogs).size(), 1);

        // After recovery, a new outage counts as new and is reported again on its first tick.
        Dm_Dados->Conexao_Status->close();
        QVERIFY(poll(w));
        QCOMPARE(errorsIn(suite.dialogs).size(), 2);
        // Reopened so the connection is not left closed for later tests.
        Dm_Dados->Conexao_Status->open();
    }

    // Novo stops the poll and forgets an outage already reported, so that the next contract's
    // outage is reported again.
    void novoStopsThePollAndForgetsTheOutage() {
        // Same outage setup as above, but the memory of the reported outage must be cleared by
        // Novo rather than by a good tick.
        TFrm_Contrato* w = open();
        QVERIFY(w);
        issue(w);
        QVERIFY(poll(w));
        Dm_Dados->Conexao_Status->close();
        QVERIFY(poll(w));
        QCOMPARE(errorsIn(suite.dialogs).size(), 1);
        Dm_Dados->Conexao_Status->open();

        QTest::mouseClick(w->Btn_Novo, Qt::LeftButton);
        // Novo stops the timer, so poll() reports false, and it hides the status bar until the
        // next save.
        QVERIFY(!w->Tm_Assinatura->isActive());
        QVERIFY(!poll(w));
        QVERIFY(!w->St_Assinatura->isVisible());
        suite.fillValid();
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        QVERIFY(w->Tm_Assinatura->isActive());
        // No good tick in between: only Novo can have forgotten the first outage.
        Dm_Dados->Conexao_Status->close();
        QVERIFY(poll(w));
        QCOMPARE(errorsIn(suite.dialogs).size(), 2);
        Dm_Dados->Conexao_Status->open();
    }

    void searchLoadsAContractForViewing() {
        // The clock is fixed to the same date as the contract's DATA, so the search runs on that
        // day.
        platform::Clock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        suite.db.addContract({{"COD_EMPRESA", suite.empresa},
                              {"COD_USUARIO", suite.usuario},
                              {"DATA", QDate(2026, 3, 2)},
                              {"CPF", "123.456.789-09"},
                              {"NOME_CONTRATO", "CLIENTE ACHADO"},
                              {"DATA_NASCIMENTO", QDate(1990, 1, 1)},
                              {"PROTOCOLO", "202600000017"},
                              {"ASSINATURA", "x"},
                              {"LOCAL_ARQUIVO", "achado.pdf"}});
        TFrm_Contrato* w = open();
        QVERIFY(w);

        // A search closed without a choice changes nothing.
        auto closed = vtest::onModal<TFrm_Pesquisa_Contrato>(
            [](TFrm_Pesquisa_Contrato* search) { search->reject(); });
        QTest::mouseClick(w->SB_Pesquisar, Qt::LeftButton);
        QVERIFY(closed.finish());
        QVERIFY(!Dm_Dados->Qr_Contrato->isActive());
        QCOMPARE(w->Edt_Contrato->maskedText(), QString());

        // Return in the focused grid picks its current row, the only contract added here.
        auto picked = vtest::onModal<TFrm_Pesquisa_Contrato>([](TFrm_Pesquisa_Contrato* search) {
            search->DBGrid1->setFocus();
            QTest::keyClick(search->DBGrid1, Qt::Key_Return);
        });
        QTest::mouseClick(w->SB_Pesquisar, Qt::LeftButton);
        QVERIFY(picked.finish());
        QCOMPARE(w->Edt_Contrato->maskedText(), QStringLiteral("202600000017"));
        // A picked contract is opened for viewing: the dataset is in Browse, and the client field
        // is filled but disabled.
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), Dataset::State::Browse);
        QCOMPARE(w->DbE_Cliente->maskedText(), QStringLiteral("CLIENTE ACHADO"));
        QVERIFY(!w->DbE_Cliente->isEnabled());
        QCOMPARE(status(w), QStringLiteral("Contrato Assinado"));
        QVERIFY(w->St_Assinatura->isVisible());
        QVERIFY(w->btn_contrato->isVisible());
        QVERIFY(w->Image1->isVisible());
        // The QR image decodes back to the protocol number itself.
        QCOMPARE(vtest::decodeQr(w->Image1->pixmap().toImage()), QStringLiteral("202600000017"));
        QVERIFY(w->Tm_Assinatura->isActive());
        QVERIFY(w->Btn_Cancelar->isEnabled());
        QVERIFY(w->Btn_Novo->isEnabled());
        QVERIFY(poll(w));
        // After a tick the signed contract with a stored file hides the signing panel and blocks
        // deletion, as in the issue path.
        QVERIFY(!w->Pn_Contrato_assina->isVisible() && !w->Btn_Excluir->isEnabled());

        // Cancel closes the dataset, stops the poll and hides the QR image, status bar and
        // document button without any dialog.
        QTest::mouseClick(w->Btn_Cancelar, Qt::LeftButton);
        QVERIFY(!Dm_Dados->Qr_Contrato->isActive());
        QVERIFY(!w->Tm_Assinatura->isActive());
        for (QWidget* hidden :
             {static_cast<QWidget*>(w->Image1), static_cast<QWidget*>(w->St_Assinatura),
              static_cast<QWidget*>(w->btn_contrato)})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        QCOMPARE(suite.dialogs.texts(), QStringList());
    }
};

VELUNOR_TEST(SignatureTest)
#include "tst_signature.moc"
