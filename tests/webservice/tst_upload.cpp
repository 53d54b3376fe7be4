/*
 * Tests sending a contract: uploadContract posts the token, the file as Base64 text and the
 * contract number as a form. It returns the server's "mensagem", and on failure throws a
 * platform::Error whose text starts with "O contrato não foi enviado: ". WebserviceServer is used
 * to check what was sent; SlowHttpServer covers throttled reads, silence, oversized replies,
 * progress reports and cancelling. The sample files go into one QTemporaryDir owned by the test
 * object and shared by all its test functions. The helpers codifica_base64, arquivo_base64 and
 * contractDocumentAddress are also checked directly.
 */
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Errors.h"
#include "support/SlowHttpServer.h"
#include "support/TestRegistry.h"
#include "support/WebserviceServer.h"
#include "webservice/Base64.h"
#include "webservice/Webservice.h"

using vtest::WebserviceServer;

namespace {

// Bytes that give "+" and "/" in Base64, so the form encoding of both is exercised.
QByteArray sampleBytes(int size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>(0xFB + i * 7));
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // Any open or short-write failure gives an empty path instead of a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

}  // namespace

class UploadTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void base64LinesOfFiles_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("lineLengths");  // the last entry is a line without CR LF
        QTest::addColumn<bool>("endsWithBreak");
        // Worked sizes: 57 bytes are exactly 76 characters, one full line ending in CR LF. 58
        // bytes add a 4-character group with "==" padding. 120 bytes fill two lines and leave 6
        // bytes, which give 8 characters with no break. An empty file gives no text at all.
        QTest::newRow("empty") << 0 << QList<int>{} << false;
        QTest::newRow("one byte") << 1 << QList<int>{4} << false;
        QTest::newRow("57 bytes") << 57 << QList<int>{76} << true;
        QTest::newRow("58 bytes") << 58 << QList<int>{76, 4} << false;
        QTest::newRow("114 bytes") << 114 << QList<int>{76, 76} << true;
        QTest::newRow("120 bytes") << 120 << QList<int>{76, 76, 8} << false;
    }
    // The file travels as MIME-line Base64 and the form decoder gets it back byte for byte.
    void base64LinesOfFiles() {
        QFETCH(int, size);
        QFETCH(QList<int>, lineLengths);
        QFETCH(bool, endsWithBreak);
        const QByteArray bytes = sampleBytes(size);
        const QString path = writeFile(dir_, QStringLiteral("c%1.pdf").arg(size), bytes);
        QVERIFY(!path.isEmpty());
        WebserviceServer server(0);
        QVERIFY(server.listen());

        const QString message = webservice::uploadContract(webservice::RestServer(server.baseUrl()),
                                                           "tok", path, "202200000010");

        QCOMPARE(message, QStringLiteral("Contrato recebido com sucesso"));
        QCOMPARE(server.requests().size(), 1);
        const QString arquivo = server.lastRequest().formValue("arquivo");
        QCOMPARE(arquivo.endsWith("\r\n"), endsWithBreak);
        // A text ending in CR LF leaves an empty last piece, which is removed; for the empty file
        // the only piece is empty too, so no lines are left, matching the empty list.
        QStringList lines = arquivo.split("\r\n");
        if (lines.last().isEmpty())
            lines.removeLast();
        QList<int> lengths;
        for (const QString& line : lines)
            lengths << int(line.size());
        QCOMPARE(lengths, lineLengths);
        // The breaks are stripped before decoding, and AbortOnBase64DecodingErrors makes any stray
        // character spoil the result rather than be skipped.
        QCOMPARE(QByteArray::fromBase64(arquivo.toLatin1().replace("\r\n", ""),
                                        QByteArray::AbortOnBase64DecodingErrors),
                 bytes);
        // The single leftover byte of 58 becomes two characters plus two padding signs.
        if (size == 58)
            QVERIFY(arquivo.endsWith("=="));
    }

    void formOrderAndEmptyToken() {
        const QString path = writeFile(dir_, "order.pdf", sampleBytes(3));
        WebserviceServer server(0);
        QVERIFY(server.listen());
        // A null token must still be sent as the leading empty field "token=".
        webservice::uploadContract(webservice::RestServer(server.baseUrl()), QString(), path,
                                   "202200000010");
        const vtest::RecordedRequest& request = server.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/LGPD/contrato/pdf"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.formNames(), (QStringList{"token", "arquivo", "numero_contrato"}));
        QVERIFY(request.body.startsWith("token=&arquivo="));
        // Base64 '+' and '/' must be percent-encoded, because a bare '+' would decode as a blank.
        QVERIFY(!request.body.contains('+'));
        // Three bytes make one 4-character group with no line break, so the field equals the plain
        // codifica_base64 output.
        QCOMPARE(request.formValue("arquivo"), webservice::codifica_base64(sampleBytes(3)));
        QCOMPARE(request.formValue("numero_contrato"), QStringLiteral("202200000010"));
    }

    // A refusal the webservice explains in "mensagem" is shown, whatever the status.
    void messageUnderErrorStatusIsReturned() {
        const QString path = writeFile(dir_, "refused.pdf", sampleBytes(10));
        WebserviceServer server(0);
        QVERIFY(server.listen());
        // A 401 that carries a "mensagem" is returned as text, not thrown.
        server.setReply("/LGPD/contrato/pdf",
                        {401, "application/json", R"({"mensagem":"Token inválido"})"});
        QCOMPARE(
            webservice::uploadContract(webservice::RestServer(server.baseUrl()), "", path, "1"),
            QStringLiteral("Token inválido"));
    }

    void failedUploadThrows_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        // Each row names a failure to set up and a piece of text the error message must contain.
        QTest::newRow("closed port") << "closed"
                                     << "recusada";
        QTest::newRow("html error page") << "html"
                                         << "HTTP 500";
        QTest::newRow("no mensagem") << "nomessage"
                                     << "\"mensagem\"";
        QTest::newRow("not an object") << "array"
                                       << "objeto JSON";
        QTest::newRow("missing file") << "nofile"
                                      << "não foi possível ler";
        QTest::newRow("folder as file") << "folder"
                                        << "não foi possível ler";
    }
    void failedUploadThrows() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        WebserviceServer server(0);
        QVERIFY(server.listen());
        QString base = server.baseUrl();
        QString path = writeFile(dir_, "ok.pdf", sampleBytes(5));
        if (failure == "closed") {
            // A free port is learned and closed again, so the upload's connection is refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1/LGPD").arg(probe.serverPort());
            probe.close();
        } else if (failure == "html") {
            server.setMode(WebserviceServer::Mode::HtmlError);
        } else if (failure == "nomessage") {
            server.setReply("/LGPD/contrato/pdf", {200, "application/json", R"({"ok":1})"});
        } else if (failure == "array") {
            server.setReply("/LGPD/contrato/pdf", {200, "application/json", R"(["mensagem"])"});
        } else if (failure == "nofile") {
            // In the file failures, a file that does not exist and a folder given as the file, the
            // read fails before any request; the check after the try confirms that.
            path = dir_.filePath("nao-existe.pdf");
        } else if (failure == "folder") {
            path = dir_.path();
        }

        try {
            webservice::uploadContract(webservice::RestServer(base), "tok", path, "1");
            QFAIL("the upload did not fail");
        } catch (const platform::Error& error) {
            QVERIFY2(error.text().startsWith(QStringLiteral("O contrato não foi enviado: ")),
                     qPrintable(error.text()));
            QVERIFY2(error.text().contains(reason), qPrintable(error.text()));
        }
        if (failure == "nofile" || failure == "folder")
            QVERIFY(server.requests().isEmpty());
    }

    // Against a server that reads slowly, stalls or answers too much: the time-out counts
    // silence, not the length of the exchange.
    void slowAndSilentServers_data() {
        QTest::addColumn<qint64>("fileBytes");
        QTest::addColumn<qint64>("readRate");
        QTest::addColumn<int>("silenceMs");
        QTest::addColumn<int>("replyBytes");
        QTest::addColumn<QString>("outcome");
        // 3.75 MB of file is 5 MB of Base64 in the form; 200 KB/s takes about 25 s for it.
        QTest::newRow("5 MB at 200 KB/s completes")
            << qint64(3750000) << qint64(200 * 1024) << 0 << 0 << "Contrato recebido";
        QTest::newRow("silent for 16 s after the whole file")
            << qint64(1000) << qint64(0) << 16000 << 0
            << "O webservice parou de responder depois de receber o arquivo inteiro";
        QTest::newRow("a 2 MB reply is refused")
            << qint64(1000) << qint64(0) << 0 << 2 * 1024 * 1024 << "passa de 1 MB";
    }
    void slowAndSilentServers() {
        QFETCH(qint64, fileBytes);
        QFETCH(qint64, readRate);
        QFETCH(int, silenceMs);
        QFETCH(int, replyBytes);
        QFETCH(QString, outcome);
        vtest::SlowHttpServer::Behaviour behaviour;
        behaviour.readBytesPerSecond = readRate;
        behaviour.silenceMs = silenceMs;
        if (replyBytes > 0)
            behaviour.replyBody = "{\"mensagem\":\"" + QByteArray(replyBytes, 'x') + "\"}";
        vtest::SlowHttpServer server(behaviour);
        const QString path = writeFile(dir_, "grande.pdf", sampleBytes(int(fileBytes)));
        int lastPercent = -1;
        bool rising = true;
        const auto progress = [&](qint64 sent, qint64 total) {
            // The percentage is computed with integer division, so 1,999,999 of 2,000,000 gives
            // 99; the flag records whether it ever went down, and returning true lets the upload
            // go on.
            const int percent = int(sent * 100 / total);
            rising = rising && percent >= lastPercent;
            lastPercent = percent;
            return true;
        };
        const webservice::RestServer rest(server.baseUrl());
        webservice::RestRequest request = webservice::RestRequest::upload(rest);
        QString result;
        try {
            result = webservice::uploadContract(request, "tok", path, "1", progress);
        } catch (const platform::Error& error) {
            result = error.text();
        }
        QVERIFY2(result.contains(outcome), qPrintable(result.left(300)));
        QVERIFY(rising);
        // Every row, including the failing ones, must have reported 100% before its outcome.
        QCOMPARE(lastPercent, 100);
        QVERIFY(server.requestComplete());
    }

    void cancelStopsTheUpload() {
        vtest::SlowHttpServer server({50 * 1024, 0, {}});
        const QString path = writeFile(dir_, "grande.pdf", sampleBytes(2000000));
        const webservice::RestServer rest(server.baseUrl());
        webservice::RestRequest request = webservice::RestRequest::upload(rest);
        try {
            webservice::uploadContract(request, "tok", path, "1",
                                       [](qint64 sent, qint64) { return sent < 200000; });
            QFAIL("a cancelled upload reported success");
        } catch (const platform::Error& error) {
            QCOMPARE(error.text(),
                     QStringLiteral("O contrato não foi enviado: o envio foi cancelado."));
        }
        QVERIFY(!server.requestComplete());
    }

    void base64OfMemoryAndFiles() {
        // A null pointer with length 0 gives an empty string.
        QCOMPARE(webservice::codifica_base64(nullptr, 0), QString());
        QCOMPARE(webservice::codifica_base64("Ma", 2), QStringLiteral("TWE="));
        // The bits of 0xFB 0xFF 0xBF split into the 6-bit values 62, 63, 62, 63, which are "+/+/"
        // with no padding.
        QCOMPARE(webservice::codifica_base64(QByteArray("\xfb\xff\xbf", 3)),
                 QStringLiteral("+/+/"));
        const QString path = dir_.filePath("nada.pdf");
        try {
            // For a missing file a platform::FileError is expected, and its text must name the
            // path.
            webservice::arquivo_base64(path);
            QFAIL("no error for a missing file");
        } catch (const platform::FileError& error) {
            QVERIFY(error.text().contains(path));
        }
    }

    void documentAddressJoinsTextsUnencoded_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("address");
        QTest::newRow("token") << "abc"
                               << "202200000010"
                               << "http://db:81/LGPD/contrato/gerar?token=abc&numero_contrato="
                                  "202200000010";
        QTest::newRow("empty token")
            << ""
            << "202200000010"
            << "http://db:81/LGPD/contrato/gerar?token=&numero_contrato=202200000010";
        // The token and number are joined without encoding, so '+', '/', '=', the blank and '&'
        // appear as given.
        QTest::newRow("reserved characters")
            << "a+b/c="
            << "12 34&"
            << "http://db:81/LGPD/contrato/gerar?token=a+b/c=&numero_contrato=12 34&";
    }
    void documentAddressJoinsTextsUnencoded() {
        QFETCH(QString, token);
        QFETCH(QString, numero);
        QFETCH(QString, address);
        QCOMPARE(
            webservice::contractDocumentAddress(webservice::webserviceBaseUrl("db"), token, numero),
            address);
    }
};
// A static initializer adds the class to the list that vtest::runAll executes.
VELUNOR_TEST(UploadTest)
#include "tst_upload.moc"
