/*
 * Tests the HTTP helpers and Shell::open. formBody must percent-encode every reserved byte of keys
 * and values. postForm runs against a local WebserviceServer in silent and error modes, and the
 * reply must report time-outs and error statuses with their detail. Shell::open must return
 * Windows error codes for targets that do not exist.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Http.h"
#include "platform/Shell.h"
#include "support/TestRegistry.h"
#include "support/WebserviceServer.h"

class HttpTest : public QObject {
    Q_OBJECT
private slots:
    void formBodyEncodesEveryReservedCharacter() {
        // Text is encoded as UTF-8, so é becomes %C3%A9. A space becomes %20, not +, and an empty
        // value keeps its = sign.
        const QByteArray body =
            platform::formBody({{"a b", "x+y/z=\r\n&é"}, {"vazio", ""}, {"n", "1"}});
        QCOMPARE(body, QByteArray("a%20b=x%2By%2Fz%3D%0D%0A%26%C3%A9&vazio=&n=1"));
    }

    // A host that accepts but never answers cannot hold the caller past the time-out.
    void silentServerTimesOut() {
        // Port 0 lets the system choose a free port, which baseUrl then carries.
        vtest::WebserviceServer server(0);
        QVERIFY(server.listen());
        server.setMode(vtest::WebserviceServer::Mode::Silent);
        const platform::HttpReply reply =
            platform::postForm(QUrl(server.baseUrl() + "/login"), {}, {{"a", "1"}}, 300);
        QVERIFY(!reply.ok);
        QCOMPARE(reply.status, 0);
        QVERIFY2(reply.error.contains("parou de responder"), qPrintable(reply.error));
        QVERIFY(reply.timedOut);
        QVERIFY(reply.requestSentWhole);
        QCOMPARE(server.requests().size(), 1);
    }

    void errorStatusKeepsTheBody() {
        vtest::WebserviceServer server(0);
        QVERIFY(server.listen());
        server.setMode(vtest::WebserviceServer::Mode::HtmlError);
        const platform::HttpReply reply =
            platform::postForm(QUrl(server.baseUrl() + "/login"), {}, {});
        QVERIFY(!reply.ok);
        QCOMPARE(reply.status, 500);
        // On a 500 the body is still kept whole, and the error text names the status.
        QCOMPARE(reply.body, vtest::WebserviceServer::htmlErrorPage());
        QVERIFY(reply.error.contains("500"));
    }
};
VELUNOR_TEST(HttpTest)

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void missingTargetsMapToWindowsCodes_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        const QString tmp = QDir::tempPath();
        // 2 and 3 are the Windows codes for a missing file and a missing path. An empty target
        // counts as a missing file, and a drive path absent here counts as a missing folder.
        QTest::newRow("missing file") << tmp + "/velunor-nao-existe.pdf" << 2;
        QTest::newRow("missing file url") << "file://" + tmp + "/velunor-nao-existe.pdf" << 2;
        QTest::newRow("missing folder") << tmp + "/velunor-nao-existe/x.pdf" << 3;
        QTest::newRow("windows drive path") << "C:\\contratos\\x.pdf" << 3;
        QTest::newRow("empty") << "" << 2;
    }
    void missingTargetsMapToWindowsCodes() {
        QFETCH(QString, target);
        QFETCH(int, code);
        QCOMPARE(platform::Shell::open(target), code);
    }
};
VELUNOR_TEST(ShellTest)
#include "tst_http_shell.moc"
