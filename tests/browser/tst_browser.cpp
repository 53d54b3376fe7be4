/*
 * Follows one contract from start to end against a service that ServiceSuite starts. The real
 * contract window issues and saves the contract, and the test fetches the download button's
 * address itself and reads the QR codes on it. A Node browser script then signs and revokes the
 * contract on the signing page, and the window's poll must show both changes. initTestCase starts
 * the suite, builds the data module against it and sends dialogs and shell opens to recorders, so
 * the single test reads what would have been shown or opened. When the screenshot directory
 * variable is set, window grabs and PDF page images are written there as well.
 */
#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "common/U_Classe_Cadastro.h"
#include "contracts/U_Contrato.h"
#include "data/U_Dm_Dados.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/StatusBar.h"
#include "server/ServiceFixture.h"
#include "support/TestRegistry.h"

using vtest::HttpAnswer;
using vtest::httpCall;

// The whole road of one contract on one machine: issued in the desktop program, signed by its
// client in a real browser on a phone-sized page and then revoked there, followed by the
// program's poll, opened.
class BrowserRoadTest : public QObject {
    Q_OBJECT
    vtest::ServiceSuite suite{QStringLiteral("browser_road")};
    // Built in initTestCase only after the suite has started, because it needs the suite's
    // database, company and base address; it is reset before the suite stops.
    std::unique_ptr<vtest::DataModuleFixture> dm;
    platform::Dialogs::Recorder dialogs;
    platform::Shell::Recorder shell;
    // Empty when the variable is unset, and then every screenshot step is skipped; the value is
    // also passed to the browser script as its last argument.
    QString shots = qEnvironmentVariable("VELUNOR_SCREENSHOT_DIR");

    void field(const char* name, const QVariant& value) {
        Dm_Dados->Qr_Contrato->fieldByName(QString::fromLatin1(name)).setValue(value);
    }

    // Runs the browser script while this thread keeps serving the pages.
    QByteArray signInBrowser(const QString& address, QString* error) {
        const QString script = QStringLiteral(VELUNOR_SOURCE_DIR "/tests/browser/signing.mjs");
        QProcess node;
        node.setProgram(QStringLiteral("node"));
        // The script gets the signing address, two dates, the client's name and the screenshot
        // directory. Only the second date equals the birth date saved below, 1 February 1985.
        node.setArguments({script, address, QStringLiteral("02/02/1985"),
                           QStringLiteral("01/02/1985"), QStringLiteral("ANA PEREIRA"), shots});
        node.start();
        // A missing node executable fails the test here within 10 seconds and gives a reason the
        // test can print.
        if (!node.waitForStarted(10000)) {
            *error = QStringLiteral("node did not start");
            return QByteArray();
        }
        QDeadlineTimer deadline(120000);
        // Polling with qWait keeps the event loop turning. A blocking waitForFinished would stop
        // the in-process service from answering the script's requests.
        while (node.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        if (node.state() != QProcess::NotRunning) {
            node.kill();
            // After kill, waiting lets the process end before the QProcess object goes away.
            node.waitForFinished();
            *error = QStringLiteral("the browser script took over two minutes");
            return QByteArray();
        }
        *error = QString::fromUtf8(node.readAllStandardError());
        return node.exitCode() == 0 ? node.readAllStandardOutput() : QByteArray();
    }

private slots:
    void initTestCase() {
        if (!QFile::exists(QStringLiteral(
                VELUNOR_SOURCE_DIR "/tests/browser/node_modules/playwright-core/package.json")))
            QFAIL("playwright-core is missing: run scripts/install-deps.sh");
        suite.start();
        dm = std::make_unique<vtest::DataModuleFixture>(
            suite.db, suite.empresa, suite.base() + QStringLiteral("/documentos/"));
        // The program expects the service on port 81 of the database host; here it runs on a
        // free port.
        Dm_Dados->Rest_Server.setBaseUrl(suite.base());
        // From here on, message boxes and shell opens are recorded rather than shown, and the test
        // reads them from these recorders.
        platform::Dialogs::setRecorder(&dialogs);
        platform::Shell::setRecorder(&shell);
    }
    void cleanupTestCase() {
        platform::Dialogs::setRecorder(nullptr);
        platform::Shell::setRecorder(nullptr);
        // The data module goes first because it was built on the suite's database.
        dm.reset();
        suite.stop();
    }

    void contractIssuedSignedAndOpened() {
        Sessao.cod_usuario = 1;
        // A real token is requested from the running service for the suite's user, and its length
        // is checked before any window opens.
        Sessao.token = Cadastro::cria_token_usuario(suite.login, suite.senha);
        QCOMPARE(Sessao.token.size(), 43);

        TFrm_Contrato window(nullptr);
        window.resize(900, 640);
        window.show();
        // The mouse clicks and focus checks below need the window to be active.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(window.Btn_Novo, Qt::LeftButton);
        field("CPF", QStringLiteral("529.982.247-25"));
        field("DATA_NASCIMENTO", QDate(1985, 2, 1));
        field("NOME_CONTRATO", QStringLiteral("ANA PEREIRA"));
        field("CIDADE", QStringLiteral("CAMPINAS"));
        field("ESTADO", QStringLiteral("SP"));
        field("TELEFONE", QStringLiteral("(19)9 8765-4321"));
        field("EMAIL", QStringLiteral("ANA@EXEMPLO.COM"));
        field("TIPO_CONTRATO", suite.tipo);
        QTest::mouseClick(window.Btn_Salvar, Qt::LeftButton);
        const QString protocolo = window.Edt_Contrato->maskedText();
        // Twelve characters are four of the year, seven of the code and one check digit, as the
        // protocol rows of the window test show. If the save failed, the recorded dialog texts
        // explain why.
        QVERIFY2(protocolo.size() == 12, qPrintable(dialogs.texts().join(u'|')));
        QTRY_COMPARE_WITH_TIMEOUT(window.St_Assinatura->panelText(0),
                                  QStringLiteral("Aguardando Assinatura"), 5000);
        if (!shots.isEmpty())
            window.grab().save(shots + QStringLiteral("/road-issued.png"));

        // "Baixar o Contrato": the browser gets the document, whose second QR code is the
        // signing page's address.
        QTest::mouseClick(window.btn_download_contrato, Qt::LeftButton);
        // The shell recorder holds each address the program asked to open; the test fetches that
        // address itself instead of opening a browser.
        QCOMPARE(shell.calls.size(), 1);
        const HttpAnswer document = httpCall("GET", shell.calls.first().target);
        QCOMPARE(document.status, 200);
        const QStringList codes = vtest::qrCodesOnFirstPage(document.body);
        const QString address =
            suite.base() + QStringLiteral("/assinar?numero_contrato=") + protocolo;
        // The order matters: the protocol number is the first code and the signing address is the
        // second.
        QCOMPARE(codes, (QStringList{protocolo, address}));

        QString error;
        // Blocks for up to two minutes while events keep being processed, so the service keeps
        // serving the browser.
        const QByteArray seen = signInBrowser(address, &error);
        QVERIFY2(!seen.isEmpty(), qPrintable(error));
        // The script prints a JSON object on standard output, and its signed and revoked flags
        // must both be true.
        QVERIFY(QJsonDocument::fromJson(seen).object().value(QLatin1String("signed")).toBool());
        QVERIFY(QJsonDocument::fromJson(seen).object().value(QLatin1String("revoked")).toBool());

        // The program's poll follows it, then opens the stored document.
        QTRY_COMPARE_WITH_TIMEOUT(window.St_Assinatura->panelText(0),
                                  QStringLiteral("Contrato Assinado"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window.btn_contrato->isVisible(), 5000);
        QCOMPARE(window.btn_contrato->text(), QStringLiteral("Abrir o Contrato"));
        QTRY_VERIFY_WITH_TIMEOUT(window.Lb_Revogado->isVisible(), 5000);
        QVERIFY(
            window.Lb_Revogado->text().startsWith(QStringLiteral("Consentimento Revogado em ")));
        // Once the consent is revoked, the revoke button stays disabled.
        QVERIFY(!window.Btn_Revogar->isEnabled());
        if (!shots.isEmpty())
            window.grab().save(shots + QStringLiteral("/road-signed.png"));
        QTest::mouseClick(window.btn_contrato, Qt::LeftButton);
        QCOMPARE(shell.calls.size(), 2);
        // The second shell call comes from btn_contrato and must point at the stored document
        // under /documentos/.
        const QString opened = shell.calls.last().target;
        QVERIFY2(opened.startsWith(suite.base() + QStringLiteral("/documentos/")),
                 qPrintable(opened));
        // The staff's browser holds the token from "Baixar o Contrato".
        const HttpAnswer stored = httpCall("GET", opened, {}, document.cookie());
        QCOMPARE(stored.status, 200);
        // The evidence JSON is read straight from the ASSINATURA column of the saved contract row.
        const QJsonObject evidence =
            QJsonDocument::fromJson(suite.db
                                        .scalar(QStringLiteral("SELECT ASSINATURA FROM contrato "
                                                               "WHERE PROTOCOLO=?"),
                                                {protocolo})
                                        .toString()
                                        .toUtf8())
                .object();
        // The SHA-256 of the bytes served now must equal the hash recorded at signing, which ties
        // the stored file to the signature evidence.
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(stored.body, QCryptographicHash::Sha256).toHex()),
                 evidence.value(QLatin1String("documento_sha256")).toString());
        // The browser text recorded in the evidence must carry the marker that the test's browser
        // sends.
        QVERIFY(evidence.value(QLatin1String("navegador"))
                    .toString()
                    .contains(QStringLiteral("VelunorBrowserTest")));
        QVERIFY(vtest::pdfText(stored.body).contains(QStringLiteral("REGISTRO DE EVIDÊNCIAS")));
        // Downloaded again, the document's evidence page lists the revocation.
        const HttpAnswer revoked = httpCall("GET", shell.calls.first().target);
        QCOMPARE(revoked.status, 200);
        const QString revokedText = vtest::pdfText(revoked.body);
        QVERIFY(revokedText.contains(QStringLiteral("REVOGAÇÃO DO CONSENTIMENTO")));
        QVERIFY(revokedText.contains(QStringLiteral("Não quero mais receber contato")));
        if (!shots.isEmpty()) {
            // The temporary directory and both PDF files written into it are removed when this
            // block ends.
            QTemporaryDir dir;
            QFile pdf(dir.filePath(QStringLiteral("assinado.pdf")));
            QVERIFY(pdf.open(QIODevice::WriteOnly));
            pdf.write(stored.body);
            pdf.close();
            // pdftoppm renders each page at 60 dpi to a PNG named from the given prefix.
            vtest::runTool(QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                            pdf.fileName(), shots + QStringLiteral("/road-signed-pdf")});
            // Only the first page of the unsigned document is saved as an image.
            vtest::firstPage(document.body, 60).save(shots + QStringLiteral("/road-document.png"));
            QFile revokedPdf(dir.filePath(QStringLiteral("revogado.pdf")));
            QVERIFY(revokedPdf.open(QIODevice::WriteOnly));
            revokedPdf.write(revoked.body);
            revokedPdf.close();
            vtest::runTool(QStringLiteral("pdftoppm"),
                           {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                            revokedPdf.fileName(), shots + QStringLiteral("/road-revoked-pdf")});
        }
        window.close();
    }
};
VELUNOR_TEST(BrowserRoadTest)

#include "tst_browser.moc"
