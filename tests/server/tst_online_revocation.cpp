/*
 * Drives the online revocation flow through the running service. A client passes the gate with
 * contract number and birth date, signs through the signing pages, then posts to the revocation
 * endpoint. Each test starts from fresh contracts, with the revocation, operation-record and
 * signing-attempt tables emptied and the clock fixed, so timestamps in pages, rows and the
 * generated PDF compare as exact strings. signAdult and revoke wrap the two POSTs. The tests then
 * check the database rows and what every other route answers once a revocation exists: the gate,
 * signing page, signing POST, document generation and PDF upload.
 */
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include "ServiceFixture.h"
#include "platform/Clock.h"
#include "support/TestRegistry.h"

using vtest::HttpAnswer;
using vtest::httpCall;

namespace {
// kAdulto is both the contract number posted in every form and the OBJETO expected in the
// operation record; with kNascimento it is the pair the gate accepts for that contract.
const QString kAdulto = QStringLiteral("202600000010");
const QString kNascimento = QStringLiteral("05/03/1990");
// Fixed in init for every test; pages and the 409 messages print it to the minute, while the
// evidence PDF prints the seconds too, so the expected strings differ in precision.
const QDateTime kAgora(QDate(2026, 12, 12), QTime(15, 4, 9));
}  // namespace

// The client's revocation on the signing pages, and what the service does with a revoked
// contract: no signing, and the revocation on the document's evidence page.
class OnlineRevocationTest : public QObject {
    Q_OBJECT
    vtest::ServiceSuite suite{QStringLiteral("server_revocation")};

    // Returns the first column of a one-value query as an int; used for COUNT(*) checks, where a
    // NULL or non-numeric result reads as 0 through QVariant::toInt.
    int count(const QString& sql, const QVariantList& values = {}) {
        return suite.db.scalar(sql, values).toInt();
    }

    // Signs the adult's contract through the pages; the signer's cookie.
    QByteArray signAdult() {
        // passGate fills page with the signing page so its hidden termo_sha256 can be posted back
        // unchanged, as the page's own form would.
        HttpAnswer page;
        const QByteArray cookie = suite.passGate(kAdulto, kNascimento, &page);
        // Drawing payload: canvas width and height, and "s" holding one stroke as a flat list of
        // coordinates.
        const QJsonObject drawing{
            {"w", 300}, {"h", 150}, {"s", QJsonArray{QJsonArray{10, 10, 80, 60}}}};
        const HttpAnswer done = httpCall(
            "POST", suite.base() + QStringLiteral("/assinar"),
            vtest::form({{"numero_contrato", kAdulto},
                         {"termo_sha256", vtest::hiddenValue(page.text(), "termo_sha256")},
                         {"assinatura", QString::fromUtf8(QJsonDocument(drawing).toJson())},
                         {"consentimento", "sim"}}),
            cookie);
        // Failure is signalled by an empty cookie, which is why every caller checks isEmpty before
        // going on.
        return done.status == 200 ? cookie : QByteArray();
    }

    // Defaults post a ticked confirmation for the adult's own contract; tests override one
    // argument at a time to reach each refusal or the wrong-contract case.
    HttpAnswer revoke(const QByteArray& cookie, const QString& motivo,
                      const QString& confirmacao = QStringLiteral("sim"),
                      const QString& numero = kAdulto) {
        return httpCall(
            "POST", suite.base() + QStringLiteral("/revogar"),
            vtest::form(
                {{"numero_contrato", numero}, {"motivo", motivo}, {"confirmacao", confirmacao}}),
            cookie);
    }

private slots:
    void initTestCase() { suite.start(); }
    // Per-test reset. Contracts are added again, and the three tables are cleared so counts and
    // the single-row checks see only this test's writes. The clock is fixed last, before any
    // request is made.
    void init() {
        suite.addContracts();
        suite.db.exec(QStringLiteral("TRUNCATE TABLE revogacao"));
        suite.db.exec(QStringLiteral("TRUNCATE TABLE registro_operacao"));
        suite.db.exec(QStringLiteral("DELETE FROM assinatura_tentativa"));
        platform::Clock::setFixed(kAgora);
    }
    // Releases the fixed clock after each test; init fixes it again for the next one.
    void cleanup() { platform::Clock::reset(); }
    void cleanupTestCase() { suite.stop(); }

    // Signed, the page offers the revocation; a reason and the tick are required; the row and
    // its record are written with the channel "Online" and no user; a second try, the gate and
    // signing again all answer with the revocation; the document lists it on its evidence page.
    void clientRevokesTheirSignedContract() {
        // The contract must be signed first, since an unsigned one answers 409 to revocation, as
        // unsignedContract shows.
        const QByteArray cookie = signAdult();
        QVERIFY(!cookie.isEmpty());
        // LOCAL_ARQUIVO is relative to the suite's documents folder. The signed bytes are read now
        // so the end of the test can prove neither revocation nor upload altered them.
        const QString storedPath =
            suite.db
                .scalar(QStringLiteral("SELECT LOCAL_ARQUIVO FROM contrato WHERE COD_CONTRATO=?"),
                        {suite.adulto})
                .toString();
        QFile stored(QDir(suite.documents.path()).filePath(storedPath));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray signedPdf = stored.readAll();
        stored.close();
        // Once signed, the signing page carries the revocation form, and its action is the same
        // /revogar route revoke() posts to under the /LGPD prefix.
        HttpAnswer page =
            httpCall("GET", suite.base() + QStringLiteral("/assinar?numero_contrato=") + kAdulto,
                     {}, cookie);
        QVERIFY(page.text().contains(QStringLiteral("id=\"form-revogar\"")));
        QVERIFY(page.text().contains(QStringLiteral("action=\"/LGPD/revogar\"")));

        // One rejected attempt each. A whitespace-only reason counts as empty. A missing tick
        // gives its own message. A 2001-character reason is one past the 2000 limit. No cookie is
        // 401, not 400.
        struct Refusal {
            QByteArray cookie;
            QString motivo;
            QString confirmacao;
            int status;
            QString says;
        };
        for (const Refusal& r :
             {Refusal{cookie, QStringLiteral("  "), QStringLiteral("sim"), 400,
                      QStringLiteral("Informe o motivo da revogação.")},
              Refusal{cookie, QStringLiteral("não quero mais"), QString(), 400,
                      QStringLiteral("Marque a caixa para confirmar a revogação.")},
              Refusal{cookie, QString(2001, u'x'), QStringLiteral("sim"), 400,
                      QStringLiteral("O motivo passa de 2000 caracteres")},
              Refusal{QByteArray(), QStringLiteral("não quero mais"), QStringLiteral("sim"), 401,
                      QStringLiteral("Sua sessão expirou")}}) {
            const HttpAnswer answer = revoke(r.cookie, r.motivo, r.confirmacao);
            QCOMPARE(answer.status, r.status);
            QVERIFY2(answer.text().contains(r.says), qPrintable(answer.text()));
        }
        // None of the four refusals may have written a row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM revogacao")), 0);

        // The accepted revocation confirms with the fixed clock to the minute and links to the
        // stored signed document.
        HttpAnswer done = revoke(cookie, QStringLiteral("Não quero mais receber contato"));
        QCOMPARE(done.status, 200);
        QVERIFY2(done.text().contains(QStringLiteral("Sua revogação foi registrada em 12/12/2026 "
                                                     "15:04.")),
                 qPrintable(done.text()));
        QVERIFY(done.text().contains(QStringLiteral("href=\"/LGPD/documentos/") + storedPath));

        // Exactly one row is expected: contract and company ids, the exact fixed instant, a NULL
        // user because the client is no staff user, channel Online and the reason verbatim.
        QSqlQuery row =
            suite.db.db().exec(QStringLiteral("SELECT COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                                              "COD_USUARIO, CANAL, MOTIVO FROM revogacao"));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), suite.adulto);
        QCOMPARE(row.value(1).toInt(), suite.empresa);
        QCOMPARE(row.value(2).toDateTime(), kAgora);
        QVERIFY(row.value(3).isNull());
        QCOMPARE(row.value(4).toString(), QStringLiteral("Online"));
        QCOMPARE(row.value(5).toString(), QStringLiteral("Não quero mais receber contato"));
        QVERIFY(!row.next());
        // The matching operation record: origin Assinatura, no user, the loopback machine, the
        // contract number as object, and the client's CPF.
        QSqlQuery rec = suite.db.db().exec(QStringLiteral(
            "SELECT ORIGEM, COD_USUARIO, MAQUINA, OBJETO, CPF, COD_EMPRESA FROM registro_operacao "
            "WHERE OPERACAO='Consentimento revogado'"));
        QVERIFY(rec.next());
        QCOMPARE(rec.value(0).toString(), QStringLiteral("Assinatura"));
        QVERIFY(rec.value(1).isNull());
        QCOMPARE(rec.value(2).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(rec.value(3).toString(), kAdulto);
        QCOMPARE(rec.value(4).toString(), QStringLiteral("123.456.789-09"));
        QCOMPARE(rec.value(5).toInt(), suite.empresa);
        QVERIFY(!rec.next());

        // From here on every route answers with this phrase. A second revocation is a 409 and
        // still leaves one row.
        const QString already = QStringLiteral("foi revogado em 12/12/2026 15:04");
        done = revoke(cookie, QStringLiteral("de novo"));
        QCOMPARE(done.status, 409);
        QVERIFY(done.text().contains(already));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM revogacao")), 1);
        // The signing page now reports the revocation and no longer offers the form.
        page = httpCall("GET", suite.base() + QStringLiteral("/assinar?numero_contrato=") + kAdulto,
                        {}, cookie);
        QVERIFY(page.text().contains(already));
        QVERIFY(!page.text().contains(QStringLiteral("form-revogar")));
        // The gate still issues a cookie, so the client can log in and see the revocation on the
        // page it returns.
        HttpAnswer gate;
        QVERIFY(!suite.passGate(kAdulto, kNascimento, &gate).isEmpty());
        QVERIFY(gate.text().contains(already));
        // A bare signing POST, without term hash or drawing, is refused with 409 and the
        // revocation message.
        const HttpAnswer signAgain =
            httpCall("POST", suite.base() + QStringLiteral("/assinar"),
                     vtest::form({{"numero_contrato", kAdulto}, {"consentimento", "sim"}}), cookie);
        QCOMPARE(signAgain.status, 409);
        QVERIFY(signAgain.text().contains(already));

        // The document now carries the revocation; the file signed stays as it was.
        const HttpAnswer document = suite.generate(suite.token(), kAdulto);
        QCOMPARE(document.status, 200);
        const QString text = vtest::pdfText(document.body);
        for (const QString& expected :
             {QStringLiteral("REGISTRO DE EVIDÊNCIAS DA ASSINATURA ELETRÔNICA"),
              QStringLiteral("REVOGAÇÃO DO CONSENTIMENTO"), QStringLiteral("12/12/2026 15:04:09"),
              QStringLiteral("Online"), QStringLiteral("Não quero mais receber contato"),
              QStringLiteral("o próprio titular, na página de assinatura"),
              QStringLiteral("Esta via foi emitida depois da revogação")})
            QVERIFY2(text.contains(expected), qPrintable(expected));
        // The SHA-256 of the file as signed must appear in the PDF. Spaces are stripped from the
        // extracted text first, so a hash broken across words still matches.
        const QString signedSha = QString::fromLatin1(
            QCryptographicHash::hash(signedPdf, QCryptographicHash::Sha256).toHex());
        QVERIFY(QString(text).remove(u' ').contains(signedSha));
        // Reopens the stored file and compares byte for byte with what was read right after
        // signing.
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), signedPdf);

        // Nor does an upload replace it.
        const HttpAnswer upload = httpCall(
            "POST", suite.base() + QStringLiteral("/contrato/pdf"),
            vtest::form({{"token", suite.token()},
                         {"arquivo", QString::fromLatin1(QByteArray("%PDF-1.4 outro").toBase64())},
                         {"numero_contrato", kAdulto}}));
        // The upload is refused with the revocation message, and LOCAL_ARQUIVO still points to the
        // originally signed file.
        QCOMPARE(upload.status, 409);
        QVERIFY2(upload.text().contains(QStringLiteral("foi revogado em 12/12/2026 15:04")),
                 qPrintable(upload.text()));
        QCOMPARE(suite.db
                     .scalar(QStringLiteral("SELECT LOCAL_ARQUIVO FROM contrato WHERE "
                                            "COD_CONTRATO=?"),
                             {suite.adulto})
                     .toString(),
                 storedPath);
    }

    // A revocation registered at the desk names its user on the evidence page.
    void documentNamesTheUserWhoRegisteredIt() {
        // A desk revocation is written straight into the table with a staff user id and channel
        // Carta; the PDF must then show that channel, the reason and the ATENDENTE label.
        QVERIFY(!signAdult().isEmpty());
        // Looks up the id of the fixture's staff login so the inserted row references a real user.
        const int user =
            suite.db
                .scalar(QStringLiteral("SELECT COD_USUARIO FROM usuario WHERE LOGIN=?"),
                        {vtest::ServiceSuite::login})
                .toInt();
        suite.db.exec(QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                                     "COD_USUARIO, CANAL, MOTIVO) VALUES (?, ?, "
                                     "'2026-12-12 16:00:00', ?, 'Carta', 'carta registrada')"),
                      {suite.adulto, suite.empresa, user});
        const QString text = vtest::pdfText(suite.generate(suite.token(), kAdulto).body);
        for (const QString& expected :
             {QStringLiteral("REVOGAÇÃO DO CONSENTIMENTO"), QStringLiteral("Carta"),
              QStringLiteral("ATENDENTE"), QStringLiteral("carta registrada")})
            QVERIFY2(text.contains(expected), qPrintable(expected));
    }

    // An unsigned contract has nothing to revoke; one that holds a revocation all the same
    // (written by some other way) is never signed.
    void unsignedContract() {
        // Gate passed without signing; no page is needed here.
        const QByteArray cookie = suite.passGate(kAdulto, kNascimento);
        QVERIFY(!cookie.isEmpty());
        // Revoking an unsigned contract is a 409 and writes no row.
        HttpAnswer answer = revoke(cookie, QStringLiteral("motivo"));
        QCOMPARE(answer.status, 409);
        QVERIFY(answer.text().contains(QStringLiteral("ainda não foi assinado")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM revogacao")), 0);

        // A revocation inserted directly on the still-unsigned contract, with a NULL user and its
        // own timestamp, unlike the fixed clock.
        suite.db.exec(QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                                     "COD_USUARIO, CANAL, MOTIVO) VALUES (?, ?, "
                                     "'2026-12-01 10:00:00', NULL, 'Presencial', 'x')"),
                      {suite.adulto, suite.empresa});
        // The gate page reports that row's time and omits the term element, so nothing can be
        // signed from it.
        HttpAnswer page;
        suite.passGate(kAdulto, kNascimento, &page);
        QVERIFY(page.text().contains(QStringLiteral("foi revogado em 01/12/2026 10:00")));
        QVERIFY(!page.text().contains(QStringLiteral("id=\"termo\"")));
        // A signing POST is still refused with 409, and ASSINATURA stays NULL.
        answer = httpCall("POST", suite.base() + QStringLiteral("/assinar"),
                          vtest::form({{"numero_contrato", kAdulto},
                                       {"assinatura", "{\"w\":10,\"h\":10,\"s\":[[1,1,2,2]]}"},
                                       {"consentimento", "sim"}}),
                          cookie);
        QCOMPARE(answer.status, 409);
        QVERIFY(answer.text().contains(QStringLiteral("foi revogado em")));
        QVERIFY(suite.db
                    .scalar(QStringLiteral("SELECT ASSINATURA FROM contrato WHERE COD_CONTRATO=?"),
                            {suite.adulto})
                    .isNull());
    }

    // The session of one contract revokes no other.
    void sessionIsForOneContract() {
        // The cookie belongs to the adult's contract; revoking another contract number with it is
        // 401 and writes nothing.
        const QByteArray cookie = signAdult();
        QVERIFY(!cookie.isEmpty());
        const HttpAnswer answer = revoke(cookie, QStringLiteral("motivo"), QStringLiteral("sim"),
                                         QStringLiteral("202600000028"));
        QCOMPARE(answer.status, 401);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM revogacao")), 0);
    }
};
VELUNOR_TEST(OnlineRevocationTest)

#include "tst_online_revocation.moc"
