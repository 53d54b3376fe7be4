/*
 * Checks the SQL text and bound values that reports::headerStatement and detailStatement build for
 * each report kind and set of criteria. It then runs both statements on the ReportSeed data and
 * compares row counts and summed totals. The constants are the fragments the expected SQL is built
 * from, and QCOMPARE checks their spacing character for character. It also checks that a project
 * with a non-finite height is refused on load, and how kinds map to project names and captions.
 * initTestCase seeds the database before any row runs, since user and company codes are read from
 * the seed.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ReportSeed.h"
#include "data/ReportStatements.h"
#include "data/U_Dm_Dados.h"
#include "platform/Dataset.h"
#include "reportengine/Project.h"
#include "reportengine/ReportError.h"
#include "support/TestRegistry.h"

using reports::ReportCriteria;
using reports::ReportStatement;

namespace {

const QString H = QStringLiteral(
    "SELECT *, COUNT(COD_CONTRATO)as total FROM contrato c WHERE COD_EMPRESA=:COD_EMPRESA");
const QString HU = QStringLiteral(
    "SELECT u.NOME as NOME_USUARIO,c.*, COUNT(COD_CONTRATO)as total FROM contrato c, usuario u "
    "WHERE c.COD_USUARIO=u.COD_USUARIO and c.COD_EMPRESA=:COD_EMPRESA");
// The trailing space here, together with the leading space of each piece appended after it, gives
// the double spaces that the generated SQL contains.
const QString D = QStringLiteral("SELECT * FROM contrato c WHERE COD_EMPRESA=:COD_EMPRESA ");
const QString D5 = QStringLiteral(
    "SELECT data,COD_USUARIO,count(COD_EMPRESA)as total FROM contrato c WHERE "
    "COD_EMPRESA=:COD_EMPRESA ");
const QString D6 = QStringLiteral(
    "SELECT NOME_CONTRATO,COD_USUARIO,count(COD_EMPRESA)as total FROM contrato c WHERE "
    "COD_EMPRESA=:COD_EMPRESA ");
const QString P = QStringLiteral(" and DATA>=:data_inicial and DATA<=:data_final");
// The same period with the c. prefix, used where contrato is joined with usuario.
const QString PP = QStringLiteral(" and c.DATA>=:data_inicial and c.DATA<=:data_final");
const QString byDay = QStringLiteral(" GROUP by DATA ORDER by DATA");
const QString byClient = QStringLiteral(" GROUP by CPF ORDER by NOME_CONTRATO");
const QString byUser = QStringLiteral(" GROUP by u.COD_USUARIO ORDER by DATA");
const QStringList period = {"data_inicial=2022-05-01", "data_final=2022-05-31"};

}  // namespace

// The statements of every report kind, as assembled from the criteria, and what they find on
// a seeded database.
class ReportStatementsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vtest::TestDb> db_;
    std::unique_ptr<vtest::DataModuleFixture> fixture_;
    ReportSeed seed_;

    int codeOf(const QString& user) const {
        if (user == "ana")
            return seed_.ana;
        if (user == "bruno")
            return seed_.bruno;
        if (user == "carla")
            return seed_.carla;
        // Any other name gets -1; no data row uses one.
        return -1;
    }

    // "name=value" per bound value, in binding order; dates as yyyy-MM-dd.
    static QStringList describe(const ReportStatement& s) {
        QStringList out;
        for (const auto& [name, value] : s.values) {
            // A bound QDate prints as ISO text, e.g. "2022-05-01", whatever the locale; any other
            // value uses QVariant::toString.
            const QString text = value.typeId() == QMetaType::QDate
                                     ? value.toDate().toString(Qt::ISODate)
                                     : value.toString();
            out << name + "=" + text;
        }
        return out;
    }

    // {emp}, {ana}, {bruno}, {carla} stand for the seeded codes.
    QStringList expand(QStringList values) const {
        for (QString& v : values) {
            // If bruno's code were 2, "COD_USUARIO={bruno}" would become "COD_USUARIO=2".
            v.replace("{emp}", QString::number(seed_.empresa))
                .replace("{ana}", QString::number(seed_.ana))
                .replace("{bruno}", QString::number(seed_.bruno))
                .replace("{carla}", QString::number(seed_.carla));
        }
        return values;
    }

    // Opens a statement as the window does; returns rows and the sum of `total` (if any).
    QPair<int, qint64> run(const ReportStatement& s) {
        // Values are bound by name after setSql, so each placeholder needs an entry in values.
        platform::Dataset q(Dm_Dados->Conexao, nullptr, "Qr_Teste");
        q.setSql(s.sql);
        for (const auto& [name, value] : s.values)
            q.paramByName(name).setValue(value);
        q.open();
        qint64 sum = 0;
        // Statements with no total column, such as D, sum to 0.
        if (q.findField("total")) {
            for (q.first(); !q.eof(); q.next())
                sum += q.fieldByName("total").asLargeInt();
        }
        return {q.recordCount(), sum};
    }

private slots:
    // A project whose size reads "nan" or "inf" is refused when it is read, not laid out.
    void projectRefusesNonFiniteSizes_data() {
        QTest::addColumn<QString>("size");
        QTest::newRow("nan") << "nan";
        QTest::newRow("inf") << "inf";
        QTest::newRow("-inf") << "-inf";
    }
    void projectRefusesNonFiniteSizes() {
        QFETCH(QString, size);
        QFile source(
            QStringLiteral(VELUNOR_SOURCE_DIR "/relatorios/relatorio_cliente_detalhado.rav"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(source.readAll());
        // The pattern matches only digits and dots, so each plain height is rewritten, e.g.
        // height="12.5" becomes height="nan".
        text.replace(QRegularExpression(QStringLiteral("height=\"[0-9.]+\"")),
                     QStringLiteral("height=\"%1\"").arg(size));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("projeto.rav"));
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(text.toUtf8());
        copy.close();
        // The altered copy lives in a temporary dir, so the source project is left untouched.
        QVERIFY_THROWS_EXCEPTION(reportengine::ReportError, reportengine::loadProject(path));
    }

    void initTestCase() {
        db_ = std::make_unique<vtest::TestDb>("report_statements");
        VTEST_REQUIRE_DB(*db_);
        seed_.seed(*db_);
        fixture_ = std::make_unique<vtest::DataModuleFixture>(*db_, seed_.empresa);
    }
    void cleanupTestCase() {
        fixture_.reset();
        db_.reset();
    }

    void statements_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("nivel");
        QTest::addColumn<QString>("session");  // the logged-in user
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QDate>("from");  // null: unticked
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("detail");  // empty: the kind reads no detail
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("headerRows");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("detailRows");

        const QDate may1(2022, 5, 1), may31(2022, 5, 31);
        // Values bind the dates first, then the CPF, company and user codes, an order that differs
        // from the placeholders in the SQL.
        const QStringList all = period + QStringList{"COD_EMPRESA={emp}"};
        const QStringList none;
        // May has contracts on four days, 7 in all, and the detailed kind lists each one.
        QTest::newRow("0 by day, detailed")
            << 0 << 1 << "ana" << none << may1 << may31 << "" << H + P + byDay
            << D + P + "  ORDER by DATA" << all << 4 << 7 << 7;
        QTest::newRow("1 by day") << 1 << 1 << "ana" << none << may1 << may31 << "" << H + P + byDay
                                  << "" << all << 4 << 7 << 0;
        // Grouping by CPF gives four clients, since Maria's three May contracts share one CPF.
        QTest::newRow("2 by client, detailed")
            << 2 << 1 << "ana" << none << may1 << may31 << "" << H + P + byClient
            << D + P + " ORDER by NOME_CONTRATO" << all << 4 << 7 << 7;
        QTest::newRow("3 by client") << 3 << 1 << "ana" << none << may1 << may31 << ""
                                     << H + P + byClient << "" << all << 4 << 7 << 0;
        // Per user in May: ana 2, bruno 3, carla 2, so three rows totalling 7.
        QTest::newRow("4 by user") << 4 << 1 << "ana" << none << may1 << may31 << ""
                                   << HU + PP + byUser << "" << all << 3 << 7 << 0;
        // Day-and-user groups: 2 May ana and bruno (his two contracts merge), 10 May carla and
        // bruno, 20 May ana, 31 May carla, 6 in all.
        QTest::newRow("5 by user and day")
            << 5 << 1 << "ana" << none << may1 << may31 << "" << HU + PP + byUser
            << D5 + P + " group by data,COD_USUARIO ORDER by DATA" << all << 3 << 7 << 6;
        // Client-and-user groups: Maria with ana and with carla (her two merge), João with bruno
        // and ana, Ana Beatriz and Pedro with bruno, 6 in all.
        QTest::newRow("6 by user and client")
            << 6 << 1 << "ana" << none << may1 << may31 << "" << HU + PP + byUser
            << D6 + P + " group by NOME_CONTRATO,COD_USUARIO ORDER by DATA" << all << 3 << 7 << 6;
        QTest::newRow("7 by user, detailed")
            << 7 << 1 << "ana" << none << may1 << may31 << "" << HU + PP + byUser
            << D + P + " ORDER by nome_contrato,DATA" << all << 3 << 7 << 7;

        // An ordinary user sees only the contracts he registered.
        const QString own = " and COD_USUARIO in(:COD_USUARIO)";
        // Bruno's May contracts fall on 2 May (two) and 10 May (one): 2 rows, total 3. His 30
        // April contract stays outside the period.
        QTest::newRow("0 ordinary user") << 0 << 0 << "bruno" << none << may1 << may31 << ""
                                         << H + own + P + byDay << D + own + P + "  ORDER by DATA"
                                         << all + QStringList{"COD_USUARIO={bruno}"} << 2 << 3 << 3;
        // Carla's contracts are both Maria's, so with no dates one row totals 2 and no date value
        // is bound.
        QTest::newRow("3 ordinary user, one client, all dates")
            << 3 << 0 << "carla" << none << QDate() << QDate() << ReportSeed::kMaria
            << H + own + " and CPF=:CPF" + byClient << ""
            << QStringList{"CPF=123.456.789-09", "COD_EMPRESA={emp}", "COD_USUARIO={carla}"} << 1
            << 2 << 0;

        // Selected users: one bound parameter per code, in list order.
        QTest::newRow("4 three users")
            << 4 << 1 << "ana" << QStringList{"ana", "bruno", "carla"} << may1 << may31 << ""
            << HU + " and c.COD_USUARIO in(:COD_USUARIO0, :COD_USUARIO1, :COD_USUARIO2)" + PP +
                   byUser
            << ""
            << all +
                   QStringList{"COD_USUARIO0={ana}", "COD_USUARIO1={bruno}", "COD_USUARIO2={carla}"}
            << 3 << 7 << 0;
        // Bruno 3 plus carla 2 gives a total of 5. Their detail groups are 2 May bruno, 10 May
        // carla and bruno, and 31 May carla: 4 rows.
        QTest::newRow("5 two users")
            << 5 << 1 << "ana" << QStringList{"bruno", "carla"} << may1 << may31 << ""
            << HU + " and c.COD_USUARIO in(:COD_USUARIO0, :COD_USUARIO1)" + PP + byUser
            << D5 + " and COD_USUARIO in(:COD_USUARIO0, :COD_USUARIO1)" + P +
                   " group by data,COD_USUARIO ORDER by DATA"
            << all + QStringList{"COD_USUARIO0={bruno}", "COD_USUARIO1={carla}"} << 2 << 5 << 4;

        // The CPF compares exactly; no date piece spans every date.
        QTest::newRow("2 one client, all dates")
            << 2 << 1 << "ana" << none << QDate() << QDate() << ReportSeed::kMaria
            << H + " and CPF=:CPF" + byClient << D + " and CPF=:CPF ORDER by NOME_CONTRATO"
            << QStringList{"CPF=123.456.789-09", "COD_EMPRESA={emp}"} << 1 << 4 << 4;
        // In May Maria was served by ana once and by carla twice: 2 rows, total 3.
        QTest::newRow("6 one client in the period")
            << 6 << 1 << "ana" << none << may1 << may31 << ReportSeed::kMaria
            << HU + PP + " and c.CPF=:CPF" + byUser
            << D6 + P + " and CPF=:CPF group by NOME_CONTRATO,COD_USUARIO ORDER by DATA"
            << period + QStringList{"CPF=123.456.789-09", "COD_EMPRESA={emp}"} << 2 << 3 << 2;
        // With no start, the 30 April contract is let in: five days and 8 contracts.
        QTest::newRow("1 final date only")
            << 1 << 1 << "ana" << none << QDate() << may31 << ""
            << H + " and DATA<=:data_final" + byDay << ""
            << QStringList{"data_final=2022-05-31", "COD_EMPRESA={emp}"} << 5 << 8 << 0;
        // The dates are bound as given, not swapped, so no row can match.
        QTest::newRow("0 start after final")
            << 0 << 1 << "ana" << none << may31 << may1 << "" << H + P + byDay
            << D + P + "  ORDER by DATA"
            << QStringList{"data_inicial=2022-05-31", "data_final=2022-05-01", "COD_EMPRESA={emp}"}
            << 0 << 0 << 0;
    }

    void statements() {
        QFETCH(int, kind);
        QFETCH(int, nivel);
        QFETCH(QString, session);
        QFETCH(QStringList, selected);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, cpf);
        QFETCH(QString, header);
        QFETCH(QString, detail);
        QFETCH(QStringList, values);
        QFETCH(int, headerRows);
        QFETCH(int, total);
        QFETCH(int, detailRows);

        ReportCriteria c;
        c.kind = kind;
        c.nivel = nivel;
        c.codEmpresa = seed_.empresa;
        c.codUsuario = codeOf(session);
        for (const QString& u : selected)
            c.usuarios << codeOf(u);
        // An invalid date in the data row stands for an unticked box, so the criterion is left
        // unset.
        if (from.isValid())
            c.dataInicial = from;
        if (to.isValid())
            c.dataFinal = to;
        c.cpf = cpf;

        const ReportStatement h = reports::headerStatement(c);
        QCOMPARE(h.sql, header);
        QCOMPARE(describe(h), expand(values));
        const auto [rows, sum] = run(h);
        QCOMPARE(rows, headerRows);
        QCOMPARE(sum, qint64(total));

        const auto d = reports::detailStatement(c);
        // Kinds whose data row has an empty detail (1, 3, 4) must yield no detail statement.
        QCOMPARE(d.has_value(), !detail.isEmpty());
        if (!d)
            return;
        QCOMPARE(d->sql, detail);
        // The detail statement binds the same values, in the same order, as the header.
        QCOMPARE(describe(*d), expand(values));
        QCOMPARE(run(*d).first, detailRows);
    }

    void projectsAndCaptions() {
        const QStringList projects = {"relatorio_data_detalhado",    "relatorio_data_resumido",
                                      "relatorio_cliente_detalhado", "relatorio_cliente_resumido",
                                      "relatorio_usuario_resumido",  "relatorio_usuario_data",
                                      "relatorio_usuario_cliente",   "relatorio_usuario_detalhe"};
        // Each kind's number is its index in projects.
        for (int kind = 0; kind < reports::kReportKindCount; ++kind)
            QCOMPARE(reports::projectName(kind), projects.at(kind));
        // The caption is compared exactly, including its two spaces.
        QCOMPARE(reports::kindCaption(7), QStringLiteral("Detalhado  por Usuário/Data"));
    }
};

VELUNOR_TEST(ReportStatementsTest)
#include "tst_report_statements.moc"
