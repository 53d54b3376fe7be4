/*
 * Checks that the signing service writes an operation record for each of its actions and refuses
 * the action when the record cannot be written. The record rows are read back in key order into
 * Registro values and compared against the order of calls the test made. A MySQL trigger that
 * signals on every insert simulates an unavailable record. Triggers are dropped in both init and
 * cleanup, so the refusal never outlives its test.
 */
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "ServiceFixture.h"
#include "lgpd/OperationRecord.h"
#include "support/TestRegistry.h"

using vtest::HttpAnswer;
using vtest::httpCall;

namespace {
// kDrawing is one stroke on a canvas; kPdf is the upload body, posted base64-encoded.
const QString kDrawing = QStringLiteral(R"({"w":300,"h":150,"s":[[10,10,50,60,100,40]]})");
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4 assinado a punho");

// Counts regular files in every subfolder, so a test can tell whether an upload left a file
// behind.
int filesUnder(const QString& root) {
    int count = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}
}  // namespace

// The service writes the same record as the program: tokens, the signing pages, signatures and
// uploads; and what it cannot record it does not do.
class ServiceRecordTest : public QObject {
    Q_OBJECT
    vtest::ServiceSuite suite{QStringLiteral("server_record")};

    // One row of registro_operacao; codUsuario stays a QVariant so a NULL user is told apart from
    // an id.
    struct Registro {
        int codEmpresa;
        QString origem;
        QVariant codUsuario;
        QString usuario;
        QString maquina;
        QString operacao;
        QString objeto;
        QString cpf;
        QJsonObject detalhes;
    };
    // Rows come in COD_REGISTRO order, matching the order of the test's calls. A failed query is
    // only warned about and yields an empty list, which the later comparisons then reject.
    // DETALHES that is not a JSON object becomes an empty object.
    QList<Registro> registros() const {
        QList<Registro> list;
        QSqlQuery q(suite.db.db());
        if (!q.exec(QStringLiteral("SELECT COD_EMPRESA, ORIGEM, COD_USUARIO, USUARIO, MAQUINA, "
                                   "OPERACAO, OBJETO, CPF, DETALHES FROM registro_operacao ORDER "
                                   "BY COD_REGISTRO")))
            qWarning() << q.lastError().text();
        while (q.next())
            list << Registro{q.value(0).toInt(),
                             q.value(1).toString(),
                             q.value(2),
                             q.value(3).toString(),
                             q.value(4).toString(),
                             q.value(5).toString(),
                             q.value(6).toString(),
                             q.value(7).toString(),
                             QJsonDocument::fromJson(q.value(8).toString().toUtf8()).object()};
        return list;
    }
    // Uploads kPdf for the adult's contract with the given staff token.
    HttpAnswer upload(const QString& token) {
        return httpCall("POST", suite.base() + QStringLiteral("/contrato/pdf"),
                        vtest::form({{"token", token},
                                     {"arquivo", QString::fromLatin1(kPdf.toBase64())},
                                     {"numero_contrato", QStringLiteral("202600000010")}}));
    }
    // Posts a complete signature for the adult's contract with the given cookie and term hash.
    HttpAnswer sign(const QByteArray& cookie, const QString& termSha) {
        return httpCall("POST", suite.base() + QStringLiteral("/assinar"),
                        vtest::form({{"numero_contrato", QStringLiteral("202600000010")},
                                     {"termo_sha256", termSha},
                                     {"assinatura", kDrawing},
                                     {"consentimento", QStringLiteral("sim")}}),
                        cookie);
    }
    // The column name is spliced into the SQL text with arg; callers pass only literal column
    // names.
    QVariant adultColumn(const char* column) const {
        return suite.db.scalar(
            QStringLiteral("SELECT %1 FROM contrato WHERE COD_CONTRATO=?").arg(column),
            {suite.adulto});
    }

private slots:
    void initTestCase() { suite.start(); }
    // Clears the record and signing attempts so the row order and counts start from the first call
    // of each test.
    void init() {
        suite.addContracts();
        suite.db.dropTriggers();
        suite.db.exec(QStringLiteral("TRUNCATE TABLE registro_operacao"));
        suite.db.exec(QStringLiteral("DELETE FROM assinatura_tentativa"));
    }
    void cleanup() { suite.db.dropTriggers(); }
    void cleanupTestCase() { suite.stop(); }

    // A staff token, a refused login, the client's wrong and right birth dates, the signature
    // and an upload: each in the record, with who and from where.
    void theServiceRecordsItsOperations() {
        // Six operations in a fixed order: a staff token, a token refused for an unknown CPF, a
        // wrong birth date, the right one opening the page, the signature and the upload.
        const QString token = suite.token();
        QVERIFY(!token.isEmpty());
        QVERIFY(suite.token(QStringLiteral("987.654.321-00")).isEmpty());
        QVERIFY(
            suite.passGate(QStringLiteral("202600000010"), QStringLiteral("06/03/1990")).isEmpty());
        HttpAnswer page;
        const QByteArray cookie =
            suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"), &page);
        QVERIFY(!cookie.isEmpty());
        QCOMPARE(
            sign(cookie, vtest::hiddenValue(page.text(), QStringLiteral("termo_sha256"))).status,
            200);
        QCOMPARE(upload(token).status, 200);

        const QList<Registro> r = registros();
        QStringList names;
        for (const Registro& each : r)
            names << each.operacao;
        // Compared as one joined string, so a mismatch shows the whole sequence at once.
        QCOMPARE(names.join(u'|'),
                 (QStringList{lgpd::op::TokenEmitido, lgpd::op::LoginRecusado,
                              lgpd::op::NascimentoIncorreto, lgpd::op::PaginaAberta,
                              lgpd::op::ContratoAssinado, lgpd::op::DocumentoEnviado})
                     .join(u'|'));
        // Every record carries the signing origin, the loopback machine and the fixture's company.
        for (const Registro& each : r) {
            QCOMPARE(each.origem, lgpd::OrigemAssinatura);
            QCOMPARE(each.maquina, QStringLiteral("127.0.0.1"));
            QCOMPARE(each.codEmpresa, suite.empresa);
        }
        // The token record names the staff login and id; the refused login keeps the CPF typed as
        // usuario, with no user id.
        QCOMPARE(r[0].usuario, vtest::ServiceSuite::login);
        QVERIFY(r[0].codUsuario.toInt() > 0);
        QCOMPARE(r[1].usuario, QStringLiteral("987.654.321-00"));
        QVERIFY(r[1].codUsuario.isNull());
        // The client is nobody's user.
        for (int i = 2; i <= 4; ++i) {
            QVERIFY(r[i].codUsuario.isNull());
            QCOMPARE(r[i].objeto, QStringLiteral("202600000010"));
            QCOMPARE(r[i].cpf, QStringLiteral("123.456.789-09"));
        }
        // The signature record's details name the same document and SHA-256 as the evidence JSON
        // stored in ASSINATURA.
        const QJsonObject evidence =
            QJsonDocument::fromJson(adultColumn("ASSINATURA").toString().toUtf8()).object();
        QCOMPARE(r[4].detalhes.value("documento").toString(),
                 evidence.value("documento").toString());
        QCOMPARE(r[4].detalhes.value("documento_sha256").toString(),
                 evidence.value("documento_sha256").toString());
        // The upload is recorded under the same staff user that got the token, with the new
        // LOCAL_ARQUIVO as its document.
        QCOMPARE(r[5].usuario, vtest::ServiceSuite::login);
        QCOMPARE(r[5].codUsuario, r[0].codUsuario);
        QCOMPARE(r[5].detalhes.value("documento").toString(),
                 adultColumn("LOCAL_ARQUIVO").toString());
    }

    // With the record refusing every insert the service hands out no token, signs nothing,
    // stores no document and shows no term.
    void withoutItsRecordNothingHappens() {
        // Cookie, term hash, token, file count and token count are all taken before the trigger
        // exists, since those steps write records too.
        HttpAnswer page;
        const QByteArray cookie =
            suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"), &page);
        const QString termSha = vtest::hiddenValue(page.text(), QStringLiteral("termo_sha256"));
        const QString token = suite.token();
        const int files = filesUnder(suite.documents.path());
        const int tokens =
            suite.db.scalar(QStringLiteral("SELECT COUNT(*) FROM assinatura_token")).toInt();
        // Fails every insert into the record with SQLSTATE 45000, so each action that writes a
        // record sees an error.
        suite.db.exec(QStringLiteral(
            "CREATE TRIGGER registro_recusado BEFORE INSERT ON registro_operacao FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'registro indisponivel'"));

        // No token is issued, and the token table keeps its count.
        QVERIFY(suite.token().isEmpty());
        QCOMPARE(suite.db.scalar(QStringLiteral("SELECT COUNT(*) FROM assinatura_token")).toInt(),
                 tokens);
        // Signing answers 500 and stores no evidence.
        QCOMPARE(sign(cookie, termSha).status, 500);
        QVERIFY(adultColumn("ASSINATURA").isNull());
        // The upload answers 500 and leaves neither a path nor a new file.
        QCOMPARE(upload(token).status, 500);
        QVERIFY(adultColumn("LOCAL_ARQUIVO").toString().isEmpty());
        QCOMPARE(filesUnder(suite.documents.path()), files);
        // The gate issues no cookie, and its page does not show the client's name.
        page = {};
        QVERIFY(suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"), &page)
                    .isEmpty());
        QVERIFY(!page.text().contains(QStringLiteral("MARIA DA SILVA")));
    }
};

VELUNOR_TEST(ServiceRecordTest)
#include "tst_service_record.moc"
