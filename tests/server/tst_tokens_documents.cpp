/*
 * Tests the staff side of the service: tokens issued at /login, the contract PDF generated from a
 * token and a contract number, and the status codes and messages of refusals. It also covers
 * unknown paths and methods, and the access log. Contracts are added once before the service
 * starts, and every test shares one ServiceSuite, so tokens and rows carry over from test to test.
 * Token requests go through webservice::requestToken, the same client call the desktop program
 * makes. Other calls go through httpCall or suite.generate. The PDF checks read text and QR codes
 * back out of the generated document.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "ServiceFixture.h"
#include "support/TestRegistry.h"
#include "webservice/Webservice.h"

using vtest::HttpAnswer;
using vtest::httpCall;

// Tokens at login and the contract document the desktop program's "Baixar o Contrato" opens.
class TokenAndDocumentTest : public QObject {
    Q_OBJECT
    vtest::ServiceSuite suite{QStringLiteral("server_tokens")};

private slots:
    // There is no init, so addContracts runs once before start and all tests see the same rows.
    void initTestCase() {
        suite.addContracts();
        suite.start();
    }
    void cleanupTestCase() { suite.stop(); }

    // The desktop program's own token request gets a fresh 256-bit token that survives a
    // restart of the service; only its digest is stored.
    void tokenIssuedThroughTheProgramsRequest() {
        // The same client code the desktop program uses is pointed at the test service.
        const webservice::RestServer rest(suite.base());
        const QString token =
            webservice::requestToken(rest, suite.login, suite.senha, suite.empresa);
        // 43 characters from the URL-safe base64 alphabet, without padding, encode 32 bytes, which
        // is 256 bits (43 × 6 = 258 bits, the last 2 unused).
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(token).hasMatch());
        // Two requests with the same credentials get two different tokens.
        QVERIFY(webservice::requestToken(rest, suite.login, suite.senha, suite.empresa) != token);
        // No stored TOKEN_SHA256 contains the plain token anywhere in it.
        QCOMPARE(suite.db
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM assinatura_token WHERE "
                                            "TOKEN_SHA256 LIKE ?"),
                             {QStringLiteral("%") + token + QStringLiteral("%")})
                     .toInt(),
                 0);

        // After a stop and start of the service, the token issued before still generates a
        // document.
        suite.stop();
        suite.start();
        QCOMPARE(suite.generate(token, QStringLiteral("202600000010")).status, 200);
    }

    void tokenRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mensagem");
        // Builds a urlencoded login form with the company code as a decimal string.
        const auto login = [](const QString& who, const QString& senha, int empresa) {
            return vtest::form(
                {{"login", who}, {"senha", senha}, {"cod_empresa", QString::number(empresa)}});
        };
        // Wrong password, inactive user, user of another company and unmasked login all get this
        // one message, so the reply does not say which part was wrong.
        const QString refused = QStringLiteral("Login, senha ou empresa inválidos.");
        // Company codes are those of a fresh suite database: 1 and 2.
        QTest::newRow("wrong password") << login("111.444.777-35", "errada", 1) << 401 << refused;
        QTest::newRow("inactive user")
            << login("529.982.247-25", vtest::ServiceSuite::senha, 1) << 401 << refused;
        QTest::newRow("user of another company")
            << login("390.533.447-05", vtest::ServiceSuite::senha, 1) << 401 << refused;
        // The CPF without its dots and dash is refused, so logins match only in the masked form.
        QTest::newRow("login without the mask")
            << login("11144477735", vtest::ServiceSuite::senha, 1) << 401 << refused;
        // A company code that is not a number is a malformed request, 400, not a failed login.
        QTest::newRow("company code not a number")
            << QByteArray("login=111.444.777-35&senha=x&cod_empresa=um") << 400
            << QStringLiteral("Informe login, senha e o código da empresa.");
        // "%ZZ" is not a valid percent escape, so the whole form is rejected as malformed.
        QTest::newRow("bad percent escape") << QByteArray("login=%ZZ&senha=x&cod_empresa=1") << 400
                                            << QStringLiteral("Formulário malformado.");
    }
    void tokenRefused() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, mensagem);
        const HttpAnswer answer = httpCall("POST", suite.base() + QStringLiteral("/login"), body);
        QCOMPARE(answer.status, status);
        // Every refusal is JSON with a "mensagem" and never a "token" key.
        const QJsonObject reply = QJsonDocument::fromJson(answer.body).object();
        QCOMPARE(reply.value(QLatin1String("mensagem")).toString(), mensagem);
        QVERIFY(!reply.contains(QLatin1String("token")));
    }

    // Every placeholder filled, the parties named, the consent clause apart, the guardian's
    // block only for the minor, and both QR codes readable.
    void documentOfAContract_data() {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<bool>("minor");
        QTest::newRow("adult") << "202600000010" << false;
        QTest::newRow("minor") << "202600000028" << true;
    }
    void documentOfAContract() {
        QFETCH(QString, numero);
        QFETCH(bool, minor);
        const HttpAnswer answer = suite.generate(suite.token(), numero);
        QCOMPARE(answer.status, 200);
        // The PDF opens inline, with the contract number as its file name.
        QCOMPARE(answer.header("Content-Type"), QByteArray("application/pdf"));
        QCOMPARE(answer.header("Content-Disposition"),
                 QByteArray("inline; filename=\"") + numero.toLatin1() + ".pdf\"");
        QVERIFY(answer.body.startsWith("%PDF-"));

        const QString text = vtest::pdfText(answer.body);
        // No "{{" may remain in the text, which shows every placeholder was filled.
        QVERIFY2(!text.contains(QStringLiteral("{{")), qPrintable(text));
        const QString client =
            minor ? QStringLiteral("PEDRO MENOR") : QStringLiteral("MARIA DA SILVA");
        // In the fixture both contracts share the CPF, city and contact details and differ in name
        // and birth date. Only the minor adds the guardian after "Responsável:".
        const QString nascimento =
            minor ? QStringLiteral("20/07/2015") : QStringLiteral("05/03/1990");
        // Each expected string is NFKC-normalized and whitespace-simplified before the search, to
        // match the form pdfText gives.
        for (const QString& expected :
             {QStringLiteral("Contrato de TRATAMENTO DE DADOS DE SAÚDE nº DOC-77 entre CLÍNICA "
                             "TESTE LTDA, CNPJ 12.345.678/0001-95, e ") +
                  client + QStringLiteral(", CPF 123.456.789-09, nascido(a) em ") + nascimento +
                  QStringLiteral(", morador(a) de CAMPINAS/SP, telefone (19)9 1234-5678, e-mail "
                                 "MARIA@EXEMPLO.COM. Responsável: ") +
                  (minor ? QStringLiteral("JOANA RESPONSAVEL 390.533.447-05") : QStringLiteral("")),
              QStringLiteral("Protocolo ") + numero + QStringLiteral(" de 12/12/2026 às 10:30:00."),
              QStringLiteral("Foro da comarca de CAMPINAS."),
              // The parties block, whatever the template says.
              QStringLiteral("IDENTIFICAÇÃO DAS PARTES Controladora: CLÍNICA TESTE LTDA, CNPJ "
                             "12.345.678/0001-95 Titular dos dados: ") +
                  client + QStringLiteral(", CPF 123.456.789-09, nascido(a) em ") + nascimento,
              QStringLiteral("Protocolo nº ") + numero +
                  QStringLiteral(", emitido em 12/12/2026 às 10:30:00"),
              QStringLiteral("CLÁUSULA DE CONSENTIMENTO (LGPD, art. 8º, § 1º) Autorizo o "
                             "tratamento dos meus dados <b>de saúde</b> & contato."),
              QStringLiteral("Dra. Ana Souza — Encarregada de dados")})
            QVERIFY2(text.contains(expected.normalized(QString::NormalizationForm_KC).simplified()),
                     qPrintable(expected + QStringLiteral("\n---\n") + text));
        // The guardian's consent block and guardian line appear for the minor and are absent for
        // the adult.
        QCOMPARE(text.contains(QStringLiteral("CONSENTIMENTO DO RESPONSÁVEL LEGAL")), minor);
        QCOMPARE(text.contains(QStringLiteral("Responsável legal: JOANA RESPONSAVEL, CPF "
                                              "390.533.447-05")),
                 minor);
        // A freshly generated, unsigned document has no evidence section.
        QVERIFY(!text.contains(QStringLiteral("REGISTRO DE EVIDÊNCIAS")));

        // The first page carries two QR codes: the contract number, and the link to the signing
        // gate for that number.
        const QStringList codes = vtest::qrCodesOnFirstPage(answer.body);
        QCOMPARE(codes,
                 (QStringList{
                     numero, suite.base() + QStringLiteral("/assinar?numero_contrato=") + numero}));
    }

    void documentRefused_data() {
        QTest::addColumn<bool>("validToken");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("bad token")
            << false << "202600000010" << 401 << "token de acesso é inválido";
        // 202600000036 belongs to another company, so a valid token still gets 404.
        QTest::newRow("other company") << true << "202600000036" << 404 << "não pertence à empresa";
        QTest::newRow("unknown number")
            << true << "202699999990" << 404 << "Nenhum contrato tem o número";
        // A number like "<script>" gets 404, and it is echoed only in escaped form.
        QTest::newRow("not a number") << true << "<script>" << 404 << "&lt;script&gt;";
    }
    void documentRefused() {
        QFETCH(bool, validToken);
        QFETCH(QString, numero);
        QFETCH(int, status);
        QFETCH(QString, says);
        // The bad token has the same 43-character length as a real one, so only its value is
        // wrong.
        const QString token = validToken ? suite.token() : QStringLiteral("x").repeated(43);
        const HttpAnswer answer =
            suite.generate(token, QString::fromLatin1(QUrl::toPercentEncoding(numero)));
        QCOMPARE(answer.status, status);
        // Refusals of the document route are HTML pages, not JSON.
        QVERIFY(answer.header("Content-Type").startsWith("text/html"));
        QVERIFY2(answer.text().contains(says), qPrintable(answer.text()));
        QVERIFY(!answer.text().contains(QStringLiteral("<script>")));
    }

    void unknownPathsAndMethods() {
        // An unknown path gets 404. A known path with the wrong method gets 405, still with a JSON
        // "mensagem".
        QCOMPARE(httpCall("GET", suite.base() + QStringLiteral("/nada")).status, 404);
        QCOMPARE(httpCall("GET", suite.base() + QStringLiteral("/login")).status, 405);
        QVERIFY(httpCall("GET", suite.base() + QStringLiteral("/login"))
                    .text()
                    .contains(QStringLiteral("mensagem")));
    }

    // One line per request with time, address, method, path, status, bytes and milliseconds;
    // never a token, a password or a birth date.
    void accessLogKeepsNoSecret() {
        // One generate and one gate entry make sure both kinds of request are in the log.
        const QString token = suite.token();
        suite.generate(token, QStringLiteral("202600000010"));
        suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"));
        QFile file(suite.logPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
        // Each line holds a UTC time with milliseconds, the loopback address, GET or POST, a path
        // under /LGPD/, a three-digit status, a byte count and a duration in ms.
        const QRegularExpression line(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z 127\\.0\\.0\\.1 (GET|POST) "
            "/LGPD/\\S* \\d{3} \\d+ \\d+ms$"));
        for (const QString& l : lines)
            QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
        QVERIFY(log.contains(QStringLiteral("GET /LGPD/contrato/gerar 200")));
        QVERIFY(log.contains(QStringLiteral("POST /LGPD/assinar/verificar 200")));
        // The log must contain none of these: the token, the password, the birth year, or the
        // percent-encoded day and month of the birth date.
        for (const QString& secret : {token, suite.senha, QStringLiteral("s3nh"),
                                      QStringLiteral("1990"), QStringLiteral("05%2F03")})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }
};
VELUNOR_TEST(TokenAndDocumentTest)

#include "tst_tokens_documents.moc"
