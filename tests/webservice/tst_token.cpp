/*
 * Tests the login request: what webservice::requestToken and RestRequest::login send, and how the
 * token is read from the reply. Each test starts its own WebserviceServer on a system-chosen port
 * and then inspects the recorded requests. init() installs a fresh dialog recorder before every
 * test function and cleanup() removes it, so each test can assert that no dialog appeared. Every
 * failure case (HTML page, error status, malformed JSON, unreachable host) is expected to yield an
 * empty token, not a dialog.
 */
#include <QTcpServer>
#include <QTest>
#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "support/TestRegistry.h"
#include "support/WebserviceServer.h"
#include "webservice/Webservice.h"

using vtest::WebserviceServer;

namespace {
// A port on which nothing listens.
quint16 closedPort() {
    // Listening on port 0 makes the system pick a free port; once close() runs, nothing listens
    // there and a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
}  // namespace

class TokenRequestTest : public QObject {
    Q_OBJECT
    platform::Dialogs::Recorder dialogs_;

private slots:
    void init() {
        // The recorder is cleared before each test so that dialogs from an earlier test do not
        // count.
        dialogs_ = {};
        platform::Dialogs::setRecorder(&dialogs_);
    }
    void cleanup() { platform::Dialogs::setRecorder(nullptr); }

    void sendsTheLoginFormWithTheFixedHeaders() {
        WebserviceServer server(0);
        QVERIFY(server.listen());
        webservice::RestServer rest(server.baseUrl());

        // The password holds an accent, '+', '/', '=', '&' and a blank, and each must come back
        // unchanged through the form decoder. Because the check below forbids any '+' in the body,
        // the blank must travel as %20 and the plus as %2B.
        const QString token = webservice::requestToken(rest, QStringLiteral("123.456.789-09"),
                                                       QStringLiteral("sé nha+/=&x"), 1);

        QCOMPARE(token, QStringLiteral("abc"));
        QCOMPARE(server.requests().size(), 1);
        const vtest::RecordedRequest& request = server.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/LGPD/login"));
        // The header values are compared byte for byte, trailing comma included.
        QCOMPARE(request.header("Accept"),
                 QByteArray("application/json, text/plain; q=0.9, text/html;q=0.8,"));
        QCOMPARE(request.header("Accept-Charset"), QByteArray("utf-8, *;q=0.8"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The Content-Type headers are counted so that a default type sent next to the form type
        // would also fail the test.
        const auto contentTypes =
            std::count_if(request.headers.cbegin(), request.headers.cend(), [](const auto& h) {
                return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        QCOMPARE(contentTypes, 1);
        const QList<QPair<QString, QString>> expected{
            {"login", "123.456.789-09"}, {"senha", "sé nha+/=&x"}, {"cod_empresa", "1"}};
        // Comparing the lists checks the order as well: login, senha, cod_empresa.
        QCOMPARE(request.formFields(), expected);
        QVERIFY(!request.body.contains('+'));
        QVERIFY(dialogs_.shown.isEmpty());
    }

    void companyCodeIsPlainDecimal_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("sent");
        // A code of 0 must still be sent as "0", not left out or empty.
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("two digits") << 12 << "12";
    }
    void companyCodeIsPlainDecimal() {
        QFETCH(int, code);
        QFETCH(QString, sent);
        WebserviceServer server(0);
        QVERIFY(server.listen());
        webservice::requestToken(webservice::RestServer(server.baseUrl()), "l", "s", code);
        QCOMPARE(server.lastRequest().formValue("cod_empresa"), sent);
    }

    // The parameters keep their fixed order whatever order they are set in.
    void parametersGoOutInTheirFixedOrder() {
        WebserviceServer server(0);
        QVERIFY(server.listen());
        webservice::RestServer rest(server.baseUrl());
        webservice::RestRequest login = webservice::RestRequest::login(rest);
        // The parameters are set in reverse order, yet the body must come out as login, senha,
        // cod_empresa.
        login.setParam("cod_empresa", "3");
        login.setParam("senha", "x");
        login.setParam("login", "y");
        QVERIFY(login.execute().ok);
        QCOMPARE(server.lastRequest().body, QByteArray("login=y&senha=x&cod_empresa=3"));
        bool refused = false;
        try {
            // A name that the login request does not define ("token") must be refused with a
            // platform::Error.
            login.setParam("token", "t");
        } catch (const platform::Error&) {
            refused = true;
        }
        QVERIFY(refused);
    }

    void tokenFromReply_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token");
        const QByteArray json = "application/json";
        // The escaped quote inside the JSON string must come back unescaped, as a"b c.
        QTest::newRow("string member")
            << 200 << json << QByteArray("{\"token\":\"a\\\"b c\"}") << "a\"b c";
        QTest::newRow("other members too")
            << 200 << json << QByteArray(R"({"ok":true,"token":"xyz","n":1})") << "xyz";
        // A numeric token member is returned as its decimal text.
        QTest::newRow("number member")
            << 200 << json << QByteArray(R"({"token":12345})") << "12345";
        // The rows from here on all expect an empty token: no token member, an HTML page, a JSON
        // array or string, an empty body, and a 401 even when its body carries a token.
        QTest::newRow("no token member") << 200 << json << QByteArray(R"({"erro":"senha"})") << "";
        QTest::newRow("html page")
            << 200 << QByteArray("text/html") << WebserviceServer::htmlErrorPage() << "";
        QTest::newRow("json array") << 200 << json << QByteArray(R"(["token","abc"])") << "";
        QTest::newRow("json string") << 200 << json << QByteArray(R"("abc")") << "";
        QTest::newRow("empty body") << 200 << json << QByteArray() << "";
        QTest::newRow("error status with token")
            << 401 << json << QByteArray(R"({"token":"abc"})") << "";
    }
    void tokenFromReply() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        WebserviceServer server(0);
        QVERIFY(server.listen());
        server.setReply("/LGPD/login", {status, contentType, body});
        const QString got = webservice::requestToken(webservice::RestServer(server.baseUrl()),
                                                     "123.456.789-09", "senha", 1);
        QCOMPARE(got, token);
        // Exactly one request is made, so a failure must not lead to a retry.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(dialogs_.shown.isEmpty());
    }

    void htmlErrorPageGivesEmptyToken() {
        WebserviceServer server(0);
        QVERIFY(server.listen());
        // HtmlError mode sends the 500 page for every path, including the configured login reply.
        server.setMode(WebserviceServer::Mode::HtmlError);
        QCOMPARE(webservice::requestToken(webservice::RestServer(server.baseUrl()), "l", "s", 1),
                 QString());
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(dialogs_.shown.isEmpty());
    }

    void unreachableHostGivesEmptyToken() {
        // No server listens on this port, so the connection is refused; the token must still be
        // empty, with no dialog.
        const webservice::RestServer rest(
            QStringLiteral("http://127.0.0.1:%1/LGPD").arg(closedPort()));
        QVERIFY(webservice::requestToken(rest, "l", "s", 1).isEmpty());
        QVERIFY(dialogs_.shown.isEmpty());
    }

    // Before any settings the client has its default; afterwards the address is built from the
    // database host: port 81, path /LGPD.
    void baseAddressFromServerName() {
        // The default address is spelled "lgpd" in lower case, while webserviceBaseUrl builds
        // "/LGPD", and QCOMPARE checks the case exactly.
        QCOMPARE(webservice::RestServer().baseUrl(), QStringLiteral("http://localhost:81/lgpd"));
        QCOMPARE(webservice::webserviceBaseUrl("127.0.0.1"),
                 QStringLiteral("http://127.0.0.1:81/LGPD"));
        QCOMPARE(webservice::webserviceBaseUrl("db.example"),
                 QStringLiteral("http://db.example:81/LGPD"));
    }
};
// A static initializer adds the class to the list that vtest::runAll executes.
VELUNOR_TEST(TokenRequestTest)
#include "tst_token.moc"
