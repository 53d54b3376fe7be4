/*
 * Tests the staff upload of a signed PDF at /contrato/pdf and the access rules for stored
 * documents at /documentos/. Uploads go through webservice::uploadContract with files written to a
 * private temporary folder, or through form posts for the refusal cases. Results are checked in
 * the contract's LOCAL_ARQUIVO and in the list of files under the documents folder. init calls
 * suite.addContracts before each test. Two tests write raw HTTP to a QTcpSocket to reach how the
 * server handles the request line and Content-Length. documentAccess plants symbolic links and
 * traversal paths to check that only files inside the documents folder are served.
 */
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include "ServiceFixture.h"
#include "support/TestRegistry.h"
#include "webservice/Base64.h"
#include "webservice/Webservice.h"

using vtest::HttpAnswer;
using vtest::httpCall;

namespace {
// A NULL LOCAL_ARQUIVO comes back as an empty string, which the refusal tests compare with
// QString().
QString localArquivo(const vtest::TestDb& db, int cod) {
    return db
        .scalar(QStringLiteral("SELECT LOCAL_ARQUIVO FROM contrato WHERE COD_CONTRATO=?"), {cod})
        .toString();
}

// Lists the full paths of all files, in any subfolder. Lists taken before and after a request must
// be equal to show that nothing was written.
QStringList storedFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Returns the reply's "mensagem", or an empty string when the body is not a JSON object.
QString mensagemOf(const HttpAnswer& answer) {
    return QJsonDocument::fromJson(answer.body)
        .object()
        .value(QLatin1String("mensagem"))
        .toString();
}
}  // namespace

// The signed document the staff uploads, and who may fetch stored documents.
class UploadAndAccessTest : public QObject {
    Q_OBJECT
    vtest::ServiceSuite suite{QStringLiteral("server_upload")};
    // Holds the files to upload and the secret file that the links outside the documents folder
    // point to.
    QTemporaryDir files;

    // uploadContract reads from disk, so the bytes are written to a file and its full path is
    // returned.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // The form sends "arquivo" as given, so callers pass text that is already Base64 or
    // deliberately broken.
    HttpAnswer upload(const QString& token, const QString& numero, const QString& arquivo) {
        return httpCall(
            "POST", suite.base() + QStringLiteral("/contrato/pdf"),
            vtest::form({{"token", token}, {"arquivo", arquivo}, {"numero_contrato", numero}}));
    }

private slots:
    void initTestCase() { suite.start(); }
    void init() { suite.addContracts(); }
    void cleanupTestCase() { suite.stop(); }

    // The desktop program's upload: stored byte for byte, LOCAL_ARQUIVO set, and a second
    // upload keeps the first document beside the new one.
    void uploadThroughTheProgramsRequest() {
        const QString token = suite.token();
        // A generated contract serves as a real PDF to upload.
        const QByteArray pdf = suite.generate(token, QStringLiteral("202600000010")).body;
        QVERIFY(pdf.startsWith("%PDF-"));
        const webservice::RestServer rest(suite.base());
        QCOMPARE(webservice::uploadContract(rest, token, writeFile("a.pdf", pdf), "202600000010"),
                 QStringLiteral("Contrato enviado com sucesso!"));
        const QString first = localArquivo(suite.db, suite.adulto);
        // The document is stored under "<company code>/<contract number>/" inside the documents
        // folder.
        QVERIFY(first.startsWith(QStringLiteral("%1/202600000010/").arg(suite.empresa)));
        QFile stored(QDir(suite.documents.path()).filePath(first));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), pdf);

        QTest::qWait(5);
        // A second upload with different bytes goes to a new path, and the first file stays on
        // disk.
        const QByteArray second = pdf + "\n% outra versão\n";
        QCOMPARE(
            webservice::uploadContract(rest, token, writeFile("b.pdf", second), "202600000010"),
            QStringLiteral("Contrato enviado com sucesso!"));
        const QString latest = localArquivo(suite.db, suite.adulto);
        QVERIFY(latest != first);
        QVERIFY(QFile::exists(QDir(suite.documents.path()).filePath(first)));
        // Uploading a PDF does not sign the contract, so ASSINATURA stays NULL.
        QVERIFY(suite.db
                    .scalar(QStringLiteral(
                                "SELECT ASSINATURA IS NULL FROM contrato WHERE COD_CONTRATO=?"),
                            {suite.adulto})
                    .toBool());
    }

    void uploadRefused_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mensagem");
        // A minimal PDF, Base64-encoded, so that rows with a bad token or contract fail on those
        // alone.
        const QString pdf = webservice::codifica_base64(QByteArray("%PDF-1.4\n%%EOF\n"));
        // A marker for rows that need a real token; uploadRefused swaps in suite.token() when it
        // meets it.
        const QString valid = QStringLiteral("<valid>");
        QTest::newRow("bad token") << "x"
                                   << "202600000010" << pdf << 401
                                   << "Token inválido ou expirado. Entre novamente no Velunor.";
        QTest::newRow("empty token") << ""
                                     << "202600000010" << pdf << 401
                                     << "Token inválido ou expirado. Entre novamente no Velunor.";
        QTest::newRow("unknown contract") << valid << "202699999990" << pdf << 404
                                          << "Contrato 202699999990 não encontrado nesta empresa.";
        QTest::newRow("contract of another company")
            << valid << "202600000036" << pdf << 404
            << "Contrato 202600000036 não encontrado nesta empresa.";
        // The content is HTML even though it contains ".pdf", so it is refused as not a PDF.
        QTest::newRow("not a pdf, whatever its name")
            << valid << "202600000010"
            << webservice::codifica_base64(QByteArray("<html>contrato.pdf</html>")) << 415
            << "O arquivo enviado não é um PDF.";
        // '*' lies outside the Base64 alphabet, so decoding fails.
        QTest::newRow("base64 that does not decode")
            << valid << "202600000010"
            << "JVBERi0x*NAo=" << 400 << "O arquivo enviado não está em Base64 válido.";
        QTest::newRow("no file") << valid << "202600000010"
                                 << "" << 400 << "Nenhum arquivo foi enviado.";
    }
    void uploadRefused() {
        QFETCH(QString, token);
        QFETCH(QString, numero);
        QFETCH(QString, arquivo);
        QFETCH(int, status);
        QFETCH(QString, mensagem);
        // A fresh token is fetched here rather than in the data function.
        if (token == QLatin1String("<valid>"))
            token = suite.token();
        const QStringList before = storedFiles(suite.documents.path());
        const HttpAnswer answer = upload(token, numero, arquivo);
        QCOMPARE(answer.status, status);
        QCOMPARE(mensagemOf(answer), mensagem);
        // No refusal may set LOCAL_ARQUIVO on either company's contract or add any file.
        QCOMPARE(localArquivo(suite.db, suite.adulto), QString());
        QCOMPARE(localArquivo(suite.db, suite.deOutra), QString());
        QCOMPARE(storedFiles(suite.documents.path()), before);
    }

    // A PDF over 20 MB that still fits the body limit is refused after decoding.
    void pdfOverTwentyMegabytes() {
        // The payload is 20 MiB plus one byte, beginning with a PDF header so only its size is at
        // fault. In Base64 it grows to 4 × 6,990,507 = 27,962,028 characters, still small enough
        // for the body to be read.
        QByteArray big(20 * 1024 * 1024 + 1, 'x');
        big.replace(0, 9, "%PDF-1.4\n");
        const HttpAnswer answer =
            upload(suite.token(), QStringLiteral("202600000010"), webservice::codifica_base64(big));
        QCOMPARE(answer.status, 413);
        QCOMPARE(mensagemOf(answer), QStringLiteral("O arquivo passa do limite de 20 MB."));
        QCOMPARE(localArquivo(suite.db, suite.adulto), QString());
    }

    // A body announced over the limit is answered at once, before it is sent.
    void oversizedBodyRefusedBeforeItIsRead_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<QByteArray>("expected");
        // Each row gives a route, the Content-Length to announce, and a fragment of the expected
        // answer. The announced sizes are 100 MiB for upload, 1 MiB for login and 10 MiB for
        // signing.
        QTest::newRow("upload") << QByteArray("/LGPD/contrato/pdf") << QByteArray("104857600")
                                << QByteArray(
                                       "\"mensagem\":\"O corpo da requisição é grande demais.\"");
        QTest::newRow("login") << QByteArray("/LGPD/login") << QByteArray("1048576")
                               << QByteArray("\"mensagem\"");
        QTest::newRow("signing") << QByteArray("/LGPD/assinar") << QByteArray("10485760")
                                 << QByteArray("grande demais");
    }
    void oversizedBodyRefusedBeforeItIsRead() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, length);
        QFETCH(QByteArray, expected);
        // Only the headers and six body bytes are sent, so the 413 must come without the server
        // waiting for the announced body.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, suite.service->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST " + path +
                     " HTTP/1.1\r\nHost: x\r\nContent-Type: "
                     "application/x-www-form-urlencoded\r\nContent-Length: " +
                     length + "\r\n\r\ntoken=");
        QByteArray reply;
        // readAll results are added up until the fragment appears or 5 seconds pass.
        QTRY_VERIFY_WITH_TIMEOUT((reply += socket.readAll()).contains(expected), 5000);
        QVERIFY2(reply.startsWith("HTTP/1.1 413 "), reply.constData());
    }

    void malformedRequestLine() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, suite.service->port());
        QVERIFY(socket.waitForConnected(5000));
        // A request line with no method, path or version must be answered with 400.
        socket.write("GARBAGE\r\n\r\n");
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += socket.readAll()).startsWith("HTTP/1.1 400 "), 5000);
    }

    // Stored documents go to a valid token of their company or to their signer, and only
    // from inside the documents folder.
    void documentAccess() {
        const QString token = suite.token();
        // A token of a user in the other company, used to show that company tokens do not cross.
        const QString otherToken =
            suite.token(QStringLiteral("390.533.447-05"), suite.outraEmpresa);
        const webservice::RestServer rest(suite.base());
        QCOMPARE(webservice::uploadContract(rest, token, writeFile("c.pdf", "%PDF-1.4\nx\n"),
                                            "202600000010"),
                 QStringLiteral("Contrato enviado com sucesso!"));
        const QString relative = localArquivo(suite.db, suite.adulto);
        const QString address = suite.base() + QStringLiteral("/documentos/") + relative;

        // A token in the query returns the exact uploaded bytes.
        HttpAnswer answer = httpCall("GET", address + QStringLiteral("?token=") + token);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("%PDF-1.4\nx\n"));
        // With no credentials the answer is 401, and the page carries a login form with a password
        // field.
        QCOMPARE(httpCall("GET", address).status, 401);
        QVERIFY(httpCall("GET", address).text().contains(QStringLiteral("name=\"senha\"")));
        QCOMPARE(httpCall("GET", address + QStringLiteral("?token=") + otherToken).status, 401);
        // The browser that opened the contract document keeps the token as a cookie.
        const QByteArray cookie = suite.generate(token, QStringLiteral("202600000010")).cookie();
        QCOMPARE(httpCall("GET", address, {}, cookie).status, 200);
        // So does the staff's login form of the refusal page.
        answer =
            httpCall("POST", suite.base() + QStringLiteral("/entrar"),
                     vtest::form({{"login", suite.login},
                                  {"senha", suite.senha},
                                  {"cod_empresa", QString::number(suite.empresa)},
                                  {"destino", QStringLiteral("/LGPD/documentos/") + relative}}));
        // Logging in through that form redirects with 303 to the destino it was given and sets a
        // cookie that opens the document.
        QCOMPARE(answer.status, 303);
        QCOMPARE(answer.header("Location"),
                 (QStringLiteral("/LGPD/documentos/") + relative).toLatin1());
        QCOMPARE(httpCall("GET", address, {}, answer.cookie()).status, 200);
        // The signer of another contract does not see this one.
        const QByteArray signer =
            suite.passGate(QStringLiteral("202600000028"), QStringLiteral("20/07/2015"));
        QVERIFY(!signer.isEmpty());
        QCOMPARE(httpCall("GET", address, {}, signer).status, 401);
        // The signer of this very contract may fetch it.
        const QByteArray ownSigner =
            suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"));
        QCOMPARE(httpCall("GET", address, {}, ownSigner).status, 200);

        // A link inside the folder that leads out of it.
        QFile secret(files.filePath(QStringLiteral("segredo.pdf")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("%PDF-segredo");
        secret.close();
        // The folder of the stored document, where a link leading outside is planted.
        const QString folder =
            QFileInfo(QDir(suite.documents.path()).filePath(relative)).absolutePath();
        // atalho.pdf inside the folder points to the secret file. The link "<company>/fora" points
        // to the whole temporary folder.
        QVERIFY(QFile::link(secret.fileName(), folder + QStringLiteral("/atalho.pdf")));
        QVERIFY(QFile::link(
            files.path(),
            QDir(suite.documents.path()).filePath(QStringLiteral("%1/fora").arg(suite.empresa))));

        const QString prefix = suite.base() + QStringLiteral("/documentos/");
        const QString own = QStringLiteral("?token=") + token;
        // Each path tries a different way out of the folder or a missing file. There are plain
        // "..", encoded dots, encoded slashes, an absolute path, backslashes, a linked file, a
        // linked folder and a file that does not exist. Every one must give 404, and none may
        // return the secret bytes.
        for (const QString& path :
             {QStringLiteral("../segredo.pdf"),
              QStringLiteral("%1/../../segredo.pdf").arg(suite.empresa),
              QStringLiteral("%1/%2E%2E/%2E%2E/segredo.pdf").arg(suite.empresa),
              QStringLiteral("%1%2F..%2F..%2Fsegredo.pdf").arg(suite.empresa),
              QStringLiteral("%2Fetc%2Fpasswd"),
              QStringLiteral("%1/202600000010/..%5C..%5Csegredo.pdf").arg(suite.empresa),
              QStringLiteral("%1/202600000010/atalho.pdf").arg(suite.empresa),
              QStringLiteral("%1/fora/segredo.pdf").arg(suite.empresa),
              QStringLiteral("%1/202600000010/inexistente.pdf").arg(suite.empresa)}) {
            answer = httpCall("GET", prefix + path + own);
            QVERIFY2(answer.status == 404,
                     qPrintable(path + QStringLiteral(" -> ") + QString::number(answer.status)));
            QVERIFY(!answer.body.contains("segredo"));
        }
    }
};
VELUNOR_TEST(UploadAndAccessTest)

#include "tst_upload_access.moc"
