/*
 * Tests the client's signing flow over HTTP, from the birth-date gate and its lockout to the term
 * page and the signing POST. The POST stores the drawn signature as JSON evidence in the contrato
 * row and writes a signed PDF. Each test passes the gate through the shared ServiceSuite to get a
 * session cookie, calls sign(), and then checks the answer, the row read back through suite.db,
 * and the files under the documents folder. Before each test, init calls suite.addContracts() and
 * empties assinatura_tentativa. After each test, cleanup resets platform::Clock, so lockouts,
 * fixed times and signatures do not carry into the next test.
 */
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "ServiceFixture.h"
#include "platform/Clock.h"
#include "support/TestRegistry.h"

using vtest::HttpAnswer;
using vtest::httpCall;

namespace {
// Returns the lowercase hex SHA-256 that toHex gives. The tests compare it with hashes the service
// reports, so both sides must hash the same bytes, for example the UTF-8 of the shown term.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Builds the signature payload the signing form takes, with one flat x,y,x,y array per stroke.
// QJsonObject sorts its keys, so {{10,10,20,20}} gives {"h":150,"s":[[10,10,20,20]],"w":300}. An
// empty list gives "s":[], which the service treats as an empty signature box.
QString strokes(const QList<QList<int>>& lines, int w = 300, int h = 150) {
    QJsonArray s;
    for (const QList<int>& line : lines) {
        QJsonArray flat;
        for (int v : line)
            flat << v;
        s << flat;
    }
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"w", w}, {"h", h}, {"s", s}}).toJson(QJsonDocument::Compact));
}

// Counts the files under root, in any subfolder, whose names start with "assinado-". Tests take
// this count before and after a submit to show that a refused or repeated submit wrote no new
// signed document.
int signedFiles(const QString& root) {
    int count = 0;
    QDirIterator it(root, {QStringLiteral("assinado-*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}
}  // namespace

// The client's road: the birth-date gate, the term, the drawn signature and its evidence.
class SigningTest : public QObject {
    Q_OBJECT
    vtest::ServiceSuite suite{QStringLiteral("server_signing")};

    // Parses the contract's ASSINATURA column as JSON. A NULL column becomes an empty string and
    // then an empty object, so missing evidence shows up as failed field comparisons rather than a
    // crash.
    QJsonObject evidenceOf(int cod) {
        return QJsonDocument::fromJson(
                   suite.db
                       .scalar(
                           QStringLiteral("SELECT ASSINATURA FROM contrato WHERE COD_CONTRATO=?"),
                           {cod})
                       .toString()
                       .toUtf8())
            .object();
    }
    // A contract counts as signed exactly when ASSINATURA is not NULL. Every refused submit must
    // leave it NULL.
    bool isSigned(int cod) {
        return !suite.db
                    .scalar(QStringLiteral("SELECT ASSINATURA FROM contrato WHERE COD_CONTRATO=?"),
                            {cod})
                    .isNull();
    }
    // With the default empty number, "?=''" is true for every row, so all tries are counted.
    // Otherwise only the rows of that PROTOCOLO count. The same value is bound twice, once for
    // each placeholder.
    int failures(const QString& numero = QString()) {
        return suite.db
            .scalar(QStringLiteral(
                        "SELECT COUNT(*) FROM assinatura_tentativa WHERE ?='' OR PROTOCOLO=?"),
                    {numero, numero})
            .toInt();
    }
    // Consent defaults to "sim", the ticked box, so each refusal case can change one field at a
    // time. An empty cookie sends the request with no session.
    HttpAnswer sign(const QByteArray& cookie, const QString& numero, const QString& termSha,
                    const QString& drawing, const QString& consent = QStringLiteral("sim")) {
        return httpCall("POST", suite.base() + QStringLiteral("/assinar"),
                        vtest::form({{"numero_contrato", numero},
                                     {"termo_sha256", termSha},
                                     {"assinatura", drawing},
                                     {"consentimento", consent}}),
                        cookie);
    }

private slots:
    // The service is started once for the whole class and stopped in cleanupTestCase.
    void initTestCase() { suite.start(); }
    // Each test starts from fresh contract rows and an empty try log, so a lockout or a signature
    // from one test cannot affect the next.
    void init() {
        suite.addContracts();
        suite.db.exec(QStringLiteral("DELETE FROM assinatura_tentativa"));
    }
    // Tests that fix the clock ahead would otherwise leave every later test running in the future.
    void cleanup() { platform::Clock::reset(); }
    void cleanupTestCase() { suite.stop(); }

    // The gate page that a QR link opens must echo back only the number it was given.
    void gateShowsNothingPersonal() {
        const HttpAnswer page =
            httpCall("GET", suite.base() + QStringLiteral("/assinar?numero_contrato=202600000010"));
        QCOMPARE(page.status, 200);
        // The number field keeps its numeric input mode and 15-character limit, and it carries the
        // given number back as its value.
        QVERIFY(page.text().contains(
            QStringLiteral("name=\"numero_contrato\" inputmode=\"numeric\" "
                           "autocomplete=\"off\" maxlength=\"15\" value=\"202600000010\"")));
        QVERIFY(page.text().contains(QStringLiteral("name=\"viewport\"")));
        // Not to be framed by another site, where a click could be stolen.
        QVERIFY(page.header("Content-Security-Policy").contains("frame-ancestors 'none'"));
        // Parts of the adult contract's name, birth year, city and document number must not appear
        // before the birth date has been checked.
        for (const char* personal : {"MARIA", "1990", "CAMPINAS", "123.456"})
            QVERIFY(!page.text().contains(QLatin1String(personal)));
        // A quote followed by an angle-bracket tag, percent-encoded, must be echoed escaped so no
        // live <script> reaches the page.
        const HttpAnswer odd = httpCall(
            "GET", suite.base() + QStringLiteral("/assinar?numero_contrato=%22%3E%3Cscript%3E"));
        QVERIFY(!odd.text().contains(QStringLiteral("<script>")));
    }

    // Each row is a birth date that is either not exactly dd/mm/aaaa or not a real day. For
    // example, 31/02/1990 has the right form but no such day exists.
    void birthDateInAWrongForm_data() {
        QTest::addColumn<QString>("nascimento");
        QTest::newRow("iso") << "1990-03-05";
        QTest::newRow("no zeros") << "5/3/1990";
        QTest::newRow("two-digit year") << "05/03/90";
        QTest::newRow("impossible day") << "31/02/1990";
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "ab/cd/efgh";
    }
    void birthDateInAWrongForm() {
        QFETCH(QString, nascimento);
        HttpAnswer page;
        // An empty cookie from passGate means the gate refused entry. The answer is written into
        // page for the checks that follow.
        QVERIFY(suite.passGate(QStringLiteral("202600000010"), nascimento, &page).isEmpty());
        // A malformed date gets 400, which differs from the 401 of a well-formed wrong date, and
        // it is not counted as a try.
        QCOMPARE(page.status, 400);
        QVERIFY(page.text().contains(
            QStringLiteral("Data de nascimento inválida: use o formato dd/mm/aaaa")));
        QVERIFY(!page.text().contains(QStringLiteral("MARIA")));
        QCOMPARE(failures(), 0);  // not a guess, so no try counted
    }

    // Five wrong tries lock the number for 15 minutes, even against the right date; an
    // unknown number gets the same answer as a wrong date.
    void wrongTriesLockTheNumber() {
        // This number has no contract, yet the answer is the same 401 text a wrong date gets, so
        // the reply does not reveal which numbers exist.
        HttpAnswer page;
        QVERIFY(suite.passGate(QStringLiteral("202699999990"), QStringLiteral("05/03/1990"), &page)
                    .isEmpty());
        QCOMPARE(page.status, 401);
        const QString refused =
            QStringLiteral("O número do protocolo ou a data de nascimento não confere.");
        QVERIFY(page.text().contains(refused));
        // Five wrong dates for the same number. Tries 1 to 4 answer 401 and try 5 answers 423, so
        // for attempt 5 the expression picks 423.
        for (int attempt = 1; attempt <= 5; ++attempt) {
            QVERIFY(
                suite.passGate(QStringLiteral("202600000010"), QStringLiteral("06/03/1990"), &page)
                    .isEmpty());
            QCOMPARE(page.status, attempt < 5 ? 401 : 423);
            QVERIFY(!page.text().contains(QStringLiteral("MARIA")));
        }
        QVERIFY(page.text().contains(QStringLiteral("Aguarde 15 minutos")));
        // While the lock is on, even the right date gets 423.
        QVERIFY(suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"), &page)
                    .isEmpty());
        QCOMPARE(page.status, 423);
        // Another number is not affected.
        QVERIFY(!suite.passGate(QStringLiteral("202600000028"), QStringLiteral("20/07/2015"))
                     .isEmpty());

        // Fixing platform::Clock 14 minutes ahead still falls inside the 15-minute lock, so the
        // right date is still refused.
        platform::Clock::setFixed(QDateTime::currentDateTime().addSecs(14 * 60));
        QVERIFY(
            suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990")).isEmpty());
        // At 16 minutes the lock has run out, and the right date opens the term page.
        platform::Clock::setFixed(QDateTime::currentDateTime().addSecs(16 * 60));
        QVERIFY(!suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"), &page)
                     .isEmpty());
        QCOMPARE(page.status, 200);
        QVERIFY(page.text().contains(QStringLiteral("MARIA DA SILVA")));
        // After the successful entry no tries remain recorded for this number.
        QCOMPARE(failures(QStringLiteral("202600000010")), 0);
    }

    // One transaction writes the evidence, the time and the stored document; the hashes match
    // the term the page showed and the PDF kept. A second submit signs nothing.
    void signingWritesTheEvidence() {
        // The adult contract 202600000010 is used, with its correct birth date.
        HttpAnswer page;
        const QByteArray cookie =
            suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"), &page);
        QVERIFY(!cookie.isEmpty());
        // The hidden termo_sha256 field must equal SHA-256 of the UTF-8 bytes of the term text
        // exactly as vtest::termShown returns it.
        const QString shown = vtest::termShown(page.text());
        QVERIFY(shown.contains(
            QStringLiteral("Autorizo o tratamento dos meus dados <b>de saúde</b> & contato.")));
        QCOMPARE(vtest::hiddenValue(page.text(), QStringLiteral("termo_sha256")),
                 sha256(shown.toUtf8()));
        QVERIFY(page.text().contains(QStringLiteral("<b id=\"assinante\">MARIA DA SILVA</b>")));

        // The drawing has two strokes, a three-point line and a single point at (120,80), all
        // inside the 300 by 150 box.
        const QString drawing = strokes({{10, 10, 50, 60, 100, 40}, {120, 80}});
        HttpAnswer done =
            sign(cookie, QStringLiteral("202600000010"), sha256(shown.toUtf8()), drawing);
        QCOMPARE(done.status, 200);
        QVERIFY(done.text().contains(QStringLiteral("Sua assinatura foi registrada.")));

        // suite.adulto is the contract code behind number 202600000010.
        const QJsonObject e = evidenceOf(suite.adulto);
        QCOMPARE(e.value("termo_sha256").toString(), sha256(shown.toUtf8()));
        QCOMPARE(e.value("assinante").toObject().value("nome").toString(),
                 QStringLiteral("MARIA DA SILVA"));
        QCOMPARE(e.value("assinante").toObject().value("documento").toString(),
                 QStringLiteral("123.456.789-09"));
        // The evidence records the loopback address and the user agent that the test client sends.
        QCOMPARE(e.value("ip").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(e.value("navegador").toString(), QStringLiteral("VelunorTest/1.0"));
        // The stored time parses as ISO in UTC and must lie within 120 seconds of now, which
        // allows for a slow run.
        const QDateTime when =
            QDateTime::fromString(e.value("data_hora_utc").toString(), Qt::ISODate);
        QCOMPARE(when.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTimeUtc())) < 120);
        // A drawing this small is kept as strokes ("tracos"), the very arrays sent under "s".
        const QJsonObject picture = e.value("assinatura").toObject();
        QCOMPARE(picture.value("tipo").toString(), QStringLiteral("tracos"));
        QCOMPARE(picture.value("tracos").toArray(),
                 QJsonDocument::fromJson(drawing.toUtf8()).object().value("s").toArray());

        // LOCAL_ARQUIVO is relative to the documents folder. The evidence's "documento" must name
        // that same file, and DATA_HORA_ASSINATURA must be set as well.
        const QString local =
            suite.db
                .scalar(QStringLiteral("SELECT LOCAL_ARQUIVO FROM contrato WHERE COD_CONTRATO=?"),
                        {suite.adulto})
                .toString();
        QCOMPARE(e.value("documento").toString(), local);
        QVERIFY(!suite.db
                     .scalar(QStringLiteral(
                                 "SELECT DATA_HORA_ASSINATURA FROM contrato WHERE COD_CONTRATO=?"),
                             {suite.adulto})
                     .isNull());
        // The evidence's documento_sha256 must equal the hash of the bytes on disk, which ties the
        // record to the exact stored PDF.
        QFile stored(QDir(suite.documents.path()).filePath(local));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray pdf = stored.readAll();
        QCOMPARE(e.value("documento_sha256").toString(), sha256(pdf));
        // The signed PDF carries the parties section, the evidence section and the signer's user
        // agent.
        const QString text = vtest::pdfText(pdf);
        for (const QString& expected :
             {QStringLiteral("IDENTIFICAÇÃO DAS PARTES"),
              QStringLiteral("REGISTRO DE EVIDÊNCIAS DA ASSINATURA ELETRÔNICA"),
              QStringLiteral("VelunorTest/1.0")})
            QVERIFY2(text.contains(expected), qPrintable(expected));
        // A long hash may wrap inside its table cell.
        QVERIFY(QString(text).remove(u' ').contains(sha256(shown.toUtf8())));

        // The signer's link and the staff's document address give the very file kept.
        QVERIFY(done.text().contains(QStringLiteral("href=\"/LGPD/documentos/") + local + u'"'));
        // The signer's cookie on /documentos returns the same bytes, and generate with a staff
        // token then returns this signed PDF.
        QCOMPARE(
            httpCall("GET", suite.base() + QStringLiteral("/documentos/") + local, {}, cookie).body,
            pdf);
        QCOMPARE(suite.generate(suite.token(), QStringLiteral("202600000010")).body, pdf);

        // A second submit with another drawing gets 409. The evidence still names the first
        // document, and only one signed file exists.
        const QString record = e.value("documento").toString();
        done = sign(cookie, QStringLiteral("202600000010"), sha256(shown.toUtf8()),
                    strokes({{1, 1, 2, 2}}));
        QCOMPARE(done.status, 409);
        QVERIFY(done.text().contains(QStringLiteral("já foi assinado")));
        QCOMPARE(evidenceOf(suite.adulto).value("documento").toString(), record);
        QCOMPARE(signedFiles(suite.documents.path()), 1);
        // The gate page opened with the same cookie now reports the contract as signed.
        page =
            httpCall("GET", suite.base() + QStringLiteral("/assinar?numero_contrato=202600000010"),
                     {}, cookie);
        QVERIFY(page.text().contains(QStringLiteral("Este contrato já foi assinado")));
    }

    // A minor's guardian signs; a long scribble still fits the column, as an image beside
    // the document.
    void guardianSignsWithALongScribble() {
        // For the minor's contract the gate names the guardian as the signer, not the minor.
        HttpAnswer page;
        const QByteArray cookie =
            suite.passGate(QStringLiteral("202600000028"), QStringLiteral("20/07/2015"), &page);
        QVERIFY(page.text().contains(QStringLiteral("<b id=\"assinante\">JOANA RESPONSAVEL</b>")));
        QList<int> scribble;
        // The scribble has 40,000 points, or 80,000 numbers in one stroke. The modulo keeps every
        // point inside 300 by 150; for example, i=50 gives (350%300, 650%150) = (50, 50).
        for (int i = 0; i < 40000; ++i)
            scribble << (i * 7) % 300 << (i * 13) % 150;
        // The hash is taken from the page's hidden field as it stands, as a browser would send it.
        const QString shownSha = vtest::hiddenValue(page.text(), QStringLiteral("termo_sha256"));
        const HttpAnswer done =
            sign(cookie, QStringLiteral("202600000028"), shownSha, strokes({scribble}));
        QCOMPARE(done.status, 200);

        const QString record =
            suite.db
                .scalar(QStringLiteral("SELECT ASSINATURA FROM contrato WHERE COD_CONTRATO=?"),
                        {suite.menor})
                .toString();
        // The stored evidence must stay under 65535 bytes, so a drawing this large ends up stored
        // as an image file rather than as strokes.
        QVERIFY(record.toUtf8().size() < 65535);
        const QJsonObject e = QJsonDocument::fromJson(record.toUtf8()).object();
        QCOMPARE(e.value("assinante").toObject().value("nome").toString(),
                 QStringLiteral("JOANA RESPONSAVEL"));
        QCOMPARE(e.value("assinante").toObject().value("documento").toString(),
                 QStringLiteral("390.533.447-05"));
        QCOMPARE(e.value("assinante").toObject().value("qualidade").toString(),
                 QStringLiteral("responsável legal"));
        const QJsonObject picture = e.value("assinatura").toObject();
        QCOMPARE(picture.value("tipo").toString(), QStringLiteral("imagem"));
        // The image lies in the same folder as the stored document, under the name given in
        // "arquivo".
        const QString folder =
            QFileInfo(QDir(suite.documents.path()).filePath(e.value("documento").toString()))
                .absolutePath();
        QFile image(folder + u'/' + picture.value("arquivo").toString());
        QVERIFY(image.open(QIODevice::ReadOnly));
        const QByteArray png = image.readAll();
        // The file must start with the PNG signature, and its hash must match the one recorded in
        // the evidence.
        QVERIFY(png.startsWith("\x89PNG"));
        QCOMPARE(picture.value("sha256").toString(), sha256(png));
    }

    // Each row gives a drawing, the consent value, whether to send the session, whether the term
    // changes after it was shown, and the expected status and message fragment.
    void signingRefused_data() {
        QTest::addColumn<QString>("drawing");
        QTest::addColumn<QString>("consent");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<bool>("termChanges");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const QString line = strokes({{10, 10, 20, 20}});
        QTest::newRow("no consent tick")
            << line << "" << true << false << 400 << "Marque a caixa de consentimento";
        QTest::newRow("signature box left empty")
            << strokes({}) << "sim" << true << false << 400 << "Desenhe sua assinatura";
        // "{x" is not JSON. In the next row, x=900 lies beyond the width of 300.
        QTest::newRow("drawing not json") << "{x"
                                          << "sim" << true << false << 400 << "não chegou inteira";
        QTest::newRow("point outside the box") << strokes({{10, 10, 900, 20}}) << "sim" << true
                                               << false << 400 << "não chegou inteira";
        QTest::newRow("no session")
            << line << "sim" << false << false << 401 << "Sua sessão expirou";
        // Changing the contract after the page was shown makes the service's term differ from the
        // hash the page gave.
        QTest::newRow("term changed after it was shown")
            << line << "sim" << true << true << 409 << "O termo mudou";
    }
    void signingRefused() {
        QFETCH(QString, drawing);
        QFETCH(QString, consent);
        QFETCH(bool, withSession);
        QFETCH(bool, termChanges);
        QFETCH(int, status);
        QFETCH(QString, says);
        HttpAnswer page;
        // Every row passes the gate first, so the only difference between rows is the field under
        // test.
        const QByteArray cookie =
            suite.passGate(QStringLiteral("202600000010"), QStringLiteral("05/03/1990"), &page);
        const QString shownSha = vtest::hiddenValue(page.text(), QStringLiteral("termo_sha256"));
        // The contract's CIDADE is changed after shownSha was read.
        if (termChanges)
            suite.db.exec(
                QStringLiteral("UPDATE contrato SET CIDADE='SANTOS' WHERE COD_CONTRATO=?"),
                {suite.adulto});
        // A refusal must leave ASSINATURA NULL and add no signed file.
        const int before = signedFiles(suite.documents.path());
        const HttpAnswer answer = sign(withSession ? cookie : QByteArray(),
                                       QStringLiteral("202600000010"), shownSha, drawing, consent);
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.text().contains(says), qPrintable(answer.text()));
        QVERIFY(!isSigned(suite.adulto));
        QCOMPARE(signedFiles(suite.documents.path()), before);
    }

    // The session of one contract does not sign another.
    void sessionIsForOneContract() {
        // A cookie from the minor's contract is used against the adult's number. The answer is
        // 401, and neither contract becomes signed.
        const QByteArray cookie =
            suite.passGate(QStringLiteral("202600000028"), QStringLiteral("20/07/2015"));
        const HttpAnswer answer =
            sign(cookie, QStringLiteral("202600000010"), QString(), strokes({{1, 1}}));
        QCOMPARE(answer.status, 401);
        QVERIFY(!isSigned(suite.adulto));
        QVERIFY(!isSigned(suite.menor));
    }
};
VELUNOR_TEST(SigningTest)

#include "tst_signing.moc"
