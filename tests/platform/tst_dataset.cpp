/*
 * Exercises platform::Dataset and platform::Command against a MySQL test database, through reads,
 * saves, searches, value types, statement reuse and notification. One connection is opened in
 * initTestCase and shared by every test. init empties the tables before each test, so generated
 * codes, row counts and searches start from nothing. Most tests take their dataset from typeQuery,
 * which reads one tipo_contrato row by its code and carries generated save statements. open, edit
 * or insert, field writes and post must come in that order for a save to reach the table.
 */
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <limits>

#include "data/U_Dm_Dados.h"
#include "platform/Connection.h"
#include "platform/Dataset.h"
#include "platform/Errors.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"

using platform::Dataset;

class DatasetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    std::unique_ptr<platform::Connection> conn;

    // Declares the three columns by hand and attaches insert, update and delete statements keyed
    // on COD_TIPO_CONTRATO, because post and remove need them. Callers set the code parameter
    // before open. The insert test relies on the auto-increment field holding the server's code
    // after post.
    std::unique_ptr<Dataset> typeQuery() {
        auto q = std::make_unique<Dataset>(conn.get(), nullptr, QStringLiteral("Qr_Tipo"));
        q->setSql(QStringLiteral(
            "select * from tipo_contrato where cod_tipo_contrato=:cod_tipo_contrato"));
        platform::FieldDef code;
        code.name = QStringLiteral("COD_TIPO_CONTRATO");
        code.type = platform::FieldType::Integer;
        code.autoIncrement = true;
        platform::FieldDef name;
        name.name = QStringLiteral("NOME");
        name.size = 50;
        platform::FieldDef situation;
        situation.name = QStringLiteral("SITUACAO");
        situation.type = platform::FieldType::Integer;
        q->addFields({code, name, situation});
        q->setSaveStatements(saveStatementsFor(QStringLiteral("tipo_contrato"),
                                               {QStringLiteral("COD_TIPO_CONTRATO"),
                                                QStringLiteral("NOME"), QStringLiteral("SITUACAO")},
                                               {QStringLiteral("COD_TIPO_CONTRATO")}));
        return q;
    }

private slots:
    void initTestCase() {
        db = std::make_unique<vtest::TestDb>(QStringLiteral("dataset"));
        VTEST_REQUIRE_DB(*db);
        // Every setting is copied from the test server before the single open, and the connection
        // stays open for all tests in this class.
        conn = std::make_unique<platform::Connection>(nullptr, QStringLiteral("dataset_test"));
        conn->providerName = QStringLiteral("MySQL");
        conn->server = db->server().host;
        conn->port = db->server().port;
        conn->userName = db->server().user;
        conn->password = db->server().password;
        conn->database = db->name();
        conn->open();
    }
    void init() { db->clearTables(); }
    void cleanupTestCase() {
        // The connection is released before the test database object that supplied its settings.
        conn.reset();
        db.reset();
    }

    // Update, delete and lock find the row through the Old_ parameter, the key as it was read.
    // Refresh uses the current key, so it can re-read a row whose key was just changed.
    void generatedStatementsMatchTheSavedForms() {
        const platform::SaveStatements s =
            saveStatementsFor(QStringLiteral("tipo_contrato"),
                              {QStringLiteral("COD_TIPO_CONTRATO"), QStringLiteral("NOME"),
                               QStringLiteral("SITUACAO")},
                              {QStringLiteral("COD_TIPO_CONTRATO")});
        QCOMPARE(s.insertSql,
                 QStringLiteral("INSERT INTO tipo_contrato\n  (COD_TIPO_CONTRATO, NOME, "
                                "SITUACAO)\nVALUES\n  (:COD_TIPO_CONTRATO, :NOME, :SITUACAO)"));
        QCOMPARE(s.updateSql,
                 QStringLiteral("UPDATE tipo_contrato\nSET\n  COD_TIPO_CONTRATO = "
                                ":COD_TIPO_CONTRATO, NOME = :NOME, SITUACAO = :SITUACAO\nWHERE\n  "
                                "COD_TIPO_CONTRATO = :Old_COD_TIPO_CONTRATO"));
        QCOMPARE(
            s.deleteSql,
            QStringLiteral(
                "DELETE FROM tipo_contrato\nWHERE\n  COD_TIPO_CONTRATO = :Old_COD_TIPO_CONTRATO"));
        QCOMPARE(s.lockSql,
                 QStringLiteral("SELECT * FROM tipo_contrato\nWHERE\n  COD_TIPO_CONTRATO = "
                                ":Old_COD_TIPO_CONTRATO\nFOR UPDATE"));
        QCOMPARE(s.refreshSql,
                 QStringLiteral("SELECT COD_TIPO_CONTRATO, NOME, SITUACAO FROM "
                                "tipo_contrato\nWHERE\n  COD_TIPO_CONTRATO = :COD_TIPO_CONTRATO"));
        QCOMPARE(s.recordCountSql, QStringLiteral("SELECT COUNT(*) FROM tipo_contrato"));
    }

    void insertReadsBackTheCodeAndUpdateAndDeleteUseTheOldKey() {
        auto q = typeQuery();
        // Generated codes are positive, so -1 matches no row and the open leaves an empty dataset
        // ready for insert.
        q->paramByName(QStringLiteral("COD_TIPO_CONTRATO")).setAsInteger(-1);  // case-insensitive
        q->open();
        QVERIFY(q->isEmpty());
        // The spy starts after open, so exactly two changes are expected: Browse to Insert, then
        // back to Browse on post.
        QSignalSpy states(q.get(), &Dataset::stateChanged);
        q->insert();
        QCOMPARE(q->state(), Dataset::State::Insert);
        q->fieldByName(QStringLiteral("nome")).setAsString(QStringLiteral("ADESÃO"));
        q->fieldByName(QStringLiteral("SITUACAO")).setAsInteger(1);
        q->post();
        QCOMPARE(q->state(), Dataset::State::Browse);
        QCOMPARE(states.count(), 2);
        // The test never writes the code. Its value here shows that post read back the key the
        // server generated.
        const int code = q->fieldByName(QStringLiteral("COD_TIPO_CONTRATO")).asInteger();
        QVERIFY(code > 0);
        QCOMPARE(
            db->scalar(QStringLiteral("select NOME from tipo_contrato where COD_TIPO_CONTRATO=?"),
                       {code})
                .toString(),
            QStringLiteral("ADESÃO"));

        // Changing the key itself: the update must find the row by the key it had when read.
        q->edit();
        // Example: if the insert got code 7, the key becomes 107. The update's WHERE still holds 7
        // in Old_COD_TIPO_CONTRATO, so the same row changes and the count stays 1 instead of a
        // second row appearing.
        q->fieldByName(QStringLiteral("COD_TIPO_CONTRATO")).setAsInteger(code + 100);
        q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("RENOVAÇÃO"));
        q->post();
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from tipo_contrato")).toInt(), 1);
        QCOMPARE(
            db->scalar(QStringLiteral("select NOME from tipo_contrato where COD_TIPO_CONTRATO=?"),
                       {code + 100})
                .toString(),
            QStringLiteral("RENOVAÇÃO"));

        // The delete uses the key after the last post (107 in the example). Removing the only row
        // leaves the dataset empty.
        q->remove();
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from tipo_contrato")).toInt(), 0);
        QVERIFY(q->isEmpty());
    }

    void cancelRestoresAndRequiredFieldsAreChecked() {
        const int code = db->addContractType(QStringLiteral("A"));
        auto q = typeQuery();
        q->paramByName(QStringLiteral("cod_tipo_contrato")).setAsInteger(code);
        q->open();
        q->edit();
        q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("B"));
        // cancel drops the pending B and puts back the value as read. Writing a field again
        // without a new edit then throws platform::Error.
        q->cancel();
        QCOMPARE(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(
            platform::Error,
            q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("x")));
    }

    void updateOfARowRemovedMeanwhileFailsLoudly() {
        const int code = db->addContractType(QStringLiteral("A"));
        auto q = typeQuery();
        q->paramByName(QStringLiteral("cod_tipo_contrato")).setAsInteger(code);
        q->open();
        // The row disappears behind the dataset's back, so the update's WHERE on the old key
        // matches nothing.
        db->exec(QStringLiteral("delete from tipo_contrato"));
        q->edit();
        q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("B"));
        // The failed post keeps the dataset in Edit, so the pending change stays there to retry or
        // cancel.
        QVERIFY_THROWS_EXCEPTION(platform::DbError, q->post());
        QCOMPARE(q->state(), Dataset::State::Edit);
    }

    void unchangedUpdateStillCountsAsDone() {
        const int code = db->addContractType(QStringLiteral("A"));
        auto q = typeQuery();
        q->paramByName(QStringLiteral("cod_tipo_contrato")).setAsInteger(code);
        q->open();
        q->edit();
        // This must not be mistaken for the vanished row of the previous test: an update that
        // changes no value still counts as a found row.
        q->post();  // same values: the row matches although nothing changes
        QCOMPARE(q->state(), Dataset::State::Browse);
    }

    void parametersSkipQuotesAndRepeat() {
        // Text inside single quotes or backticks yields no names, so ':x', a:b and the time
        // literal are skipped. Names differing only in case are one parameter, listed once under
        // their first spelling: Um, then dois.
        QCOMPARE(platform::ParamList::namesIn(QStringLiteral(
                     "select ':x', `a:b`, '10:30:00' from t where a=:Um and b=:dois or c=:UM")),
                 (QStringList{QStringLiteral("Um"), QStringLiteral("dois")}));
        // The quote and semicolon are stored as ordinary characters in a row.
        const QString hostile = QStringLiteral("x'; drop table t; --");
        db->addContractType(hostile);
        Dataset q(conn.get(), nullptr, QStringLiteral("q"));
        q.setSql(QStringLiteral(
            "select '10:30:00' as h, NOME from tipo_contrato where NOME=:v and nome=:V"));
        // Setting v also fills :V, since they are one parameter. The text is bound as a value, so
        // it matches that single row and comes back unchanged.
        q.paramByName(QStringLiteral("v")).setAsString(hostile);
        q.open();
        QCOMPARE(q.recordCount(), 1);
        // The time literal in the select list survives as text rather than being read as
        // parameters :30 and :00.
        QCOMPARE(q.fieldByName(QStringLiteral("h")).asString(), QStringLiteral("10:30:00"));
        QCOMPARE(q.fieldByName(QStringLiteral("nome")).asString(), hostile);
    }

    void severalStatementsInOneTextAreRefused() {
        platform::Command c(conn.get(), nullptr, QStringLiteral("c"));
        // Two statements in one text. execute must throw DbError, and the count check below proves
        // the delete never ran.
        c.setSql(QStringLiteral("select 1; delete from tipo_contrato"));
        db->addContractType(QStringLiteral("A"));
        QVERIFY_THROWS_EXCEPTION(platform::DbError, c.execute());
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from tipo_contrato")).toInt(), 1);
    }

    void locateFindsFullAndPrefixKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<bool>("found");
        // at is the name expected under the cursor after a successful locate. The three rows sort
        // by name, so a prefix finds the first match in that order.
        QTest::addColumn<QString>("at");
        QTest::newRow("full") << "MARIA" << false << true << "MARIA";
        QTest::newRow("full needs all") << "MAR" << false << false << "";
        QTest::newRow("prefix") << "MAR" << true << true << "MARCOS";
        QTest::newRow("prefix is case-sensitive") << "mar" << true << false << "";
        QTest::newRow("no match") << "Z" << true << false << "";
    }
    void locateFindsFullAndPrefixKeys() {
        QFETCH(QString, key);
        QFETCH(bool, partial);
        QFETCH(bool, found);
        QFETCH(QString, at);
        for (const char* n : {"ANA", "MARCOS", "MARIA"})
            db->addContractType(QString::fromLatin1(n));
        Dataset q(conn.get(), nullptr, QStringLiteral("q"));
        q.setSql(QStringLiteral("select * from tipo_contrato order by nome"));
        q.open();
        QCOMPARE(q.locate(QStringLiteral("NOME"), key, partial), found);
        // A failed locate leaves the cursor on the first row of the ordered result, so it is not
        // moved by a miss.
        QCOMPARE(q.fieldByName(QStringLiteral("NOME")).asString(),
                 found ? at : QStringLiteral("ANA"));
    }

    // The search compares stored text in its bytes: accents, empty and NULL values and rows
    // added since the read must all be found as their text says.
    void locateSeesAccentsNullsAndNewRows() {
        // The empty string and the NULL inserted next are separate rows that the search must tell
        // apart.
        for (const char* n : {"ÁGATA", "", "JOÃO"})
            db->addContractType(QString::fromUtf8(n));
        db->exec(QStringLiteral("insert into tipo_contrato (NOME, SITUACAO) values (null, 1)"));
        auto q = typeQuery();
        // Only the SQL is replaced. The declared fields and save statements of typeQuery remain,
        // which the append and post below need.
        q->setSql(QStringLiteral("select * from tipo_contrato order by cod_tipo_contrato"));
        q->open();
        const auto at = [&] { return q->fieldByName(QStringLiteral("NOME")).value(); };
        QVERIFY(q->locate(QStringLiteral("NOME"), QStringLiteral("JOÃ"), true));
        QCOMPARE(at().toString(), QStringLiteral("JOÃO"));
        QVERIFY(q->locate(QStringLiteral("NOME"), QStringLiteral("ÁGATA")));
        // recNo counts from zero: the accented name was added first, so it has the lowest code.
        QCOMPARE(q->recNo(), 0);
        // Without the partial flag a prefix does not match, even one that differs only by its last
        // letter.
        QVERIFY(!q->locate(QStringLiteral("NOME"), QStringLiteral("ÁGAT")));
        // An invalid QVariant searches for NULL and must stop on the NULL row, not on the empty
        // string.
        QVERIFY(q->locate(QStringLiteral("NOME"), QVariant()));
        QVERIFY(at().isNull());
        q->append();
        q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("ZÉLIA"));
        q->fieldByName(QStringLiteral("SITUACAO")).setAsInteger(1);
        q->post();
        // The cursor goes back to the top, so the next search has to reach the row appended after
        // the read.
        q->first();
        QVERIFY(q->locate(QStringLiteral("NOME"), QStringLiteral("ZÉ"), true));
        QCOMPARE(at().toString(), QStringLiteral("ZÉLIA"));
    }

    void datesAndCountsKeepTheirTypes() {
        Dataset q(conn.get(), nullptr, QStringLiteral("q"));
        q.setSql(
            QStringLiteral("select date('2022-06-09') as d, time('10:30:05') as t, count(*) as "
                           "total from empresa"));
        q.open();
        // A date's text form is day/month/year, and a time keeps seconds.
        QCOMPARE(q.fieldByName(QStringLiteral("d")).asString(), QStringLiteral("09/06/2022"));
        QCOMPARE(q.fieldByName(QStringLiteral("t")).asString(), QStringLiteral("10:30:05"));
        // COUNT(*) arrives as a 64-bit LargeInt, not a plain integer.
        QCOMPARE(q.fieldByName(QStringLiteral("total")).type(), platform::FieldType::LargeInt);
    }

    // Every kind of column comes back as the driver gave it before, NULL stays NULL, and a text
    // longer than the fetch buffer arrives whole.
    void valuesOfEveryKindSurviveTheCompactResult() {
        // 3000 copies of ç plus fim make 3003 characters, compared whole at the txt check.
        const QString longText = QString(3000, QChar(0x00E7)) + QStringLiteral("fim");
        Dataset q(conn.get(), nullptr, QStringLiteral("q"));
        q.setSql(QStringLiteral(
            "select cast(-7 as signed) as i, cast(4294967295 as unsigned) as u, "
            "cast(12.50 as decimal(6,2)) as dec_, 0.25e0 as dbl, date('2024-02-29') as d, "
            "cast('2024-02-29 23:59:58' as datetime) as dt, time('37:05:09') as t, "
            ":texto as txt, cast('ab' as binary) as bin, null as nada union all "
            "select null, null, null, null, null, null, null, null, null, null"));
        q.paramByName(QStringLiteral("texto")).setAsString(longText);
        q.open();
        QCOMPARE(q.recordCount(), 2);
        auto f = [&](const char* name) { return q.fieldByName(QString::fromLatin1(name)); };
        QCOMPARE(f("i").value(), QVariant(qlonglong(-7)));
        // 4294967295 is the largest unsigned 32-bit value, above the signed int range. Reading it
        // as long long shows it was not wrapped to a negative.
        QCOMPARE(f("u").value().toLongLong(), 4294967295LL);
        QCOMPARE(f("dec_").value().toDouble(), 12.5);
        QCOMPARE(f("dbl").value().toDouble(), 0.25);
        QCOMPARE(f("d").asDate(), QDate(2024, 2, 29));
        QCOMPARE(f("dt").value().toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)));
        // A MySQL TIME may pass 24 hours, so 37:05:09 cannot be a QTime. Its text must come
        // through unchanged.
        QCOMPARE(f("t").asString(), QStringLiteral("37:05:09"));
        QCOMPARE(f("txt").asString(), longText);
        // The binary cast comes back as bytes, and asString turns them into the two letters.
        QCOMPARE(f("bin").asString(), QStringLiteral("ab"));
        QVERIFY(f("nada").isNull());
        q.next();
        for (int i = 0; i < q.fieldCount(); ++i)
            QVERIFY2(q.field(i).isNull(), qPrintable(q.field(i).name()));
    }

    // A statement is prepared once for as long as its connection lives, and again on a new one.
    void statementsArePreparedOnceAndAgainAfterAReconnect() {
        db->addContractType(QStringLiteral("A"));
        auto q = typeQuery();
        q->paramByName(QStringLiteral("cod_tipo_contrato")).setAsInteger(0);
        // Reads the server's per-session Com_stmt_prepare counter. Column 1 of the SHOW STATUS row
        // is the value. Because the counter is per session, a new connection starts it again.
        const auto prepares = [&] {
            QSqlQuery status(conn->db());
            status.exec(QStringLiteral("show session status like 'Com_stmt_prepare'"));
            status.next();
            return status.value(1).toInt();
        };
        q->open();
        // The baseline is taken after the first open, so that open's prepare is excluded. Five
        // reopen cycles must add none.
        const int before = prepares();
        for (int i = 0; i < 5; ++i) {
            q->close();
            q->open();
        }
        QCOMPARE(prepares(), before);

        // The server drops the connection: the next read opens a new one and prepares again,
        // once.
        const qlonglong id = [&] {
            QSqlQuery idQuery(conn->db());
            idQuery.exec(QStringLiteral("select connection_id()"));
            idQuery.next();
            return idQuery.value(0).toLongLong();
        }();
        db->exec(QStringLiteral("kill connection %1").arg(id));
        q->close();
        // Binding the existing row's code lets the read after reconnecting prove itself by
        // returning A.
        q->paramByName(QStringLiteral("cod_tipo_contrato"))
            .setValue(db->scalar(QStringLiteral("select cod_tipo_contrato from tipo_contrato")));
        q->open();
        QCOMPARE(q->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("A"));
        // The new session's counter already includes the one prepare made on reconnecting. Three
        // more cycles must leave it unchanged.
        const int afterReconnect = prepares();
        for (int i = 0; i < 3; ++i) {
            q->close();
            q->open();
        }
        QCOMPARE(prepares(), afterReconnect);
    }

    // A save of several steps inside Quiet tells the bound controls once, at its end.
    void quietSaveNotifiesOnce() {
        auto q = typeQuery();
        q->open();
        QSignalSpy states(q.get(), &Dataset::stateChanged);
        QSignalSpy data(q.get(), &Dataset::dataChanged);
        {
            // While this guard lives, stateChanged and dataChanged are held back. Its destruction
            // at the closing brace emits one of each, however many steps ran.
            const Dataset::Quiet quiet(*q);
            q->insert();
            q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("B"));
            q->fieldByName(QStringLiteral("SITUACAO")).setAsInteger(1);
            q->post();
            q->edit();
            q->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("C"));
            q->post();
            QCOMPARE(states.count(), 0);
            QCOMPARE(data.count(), 0);
        }
        QCOMPARE(states.count(), 1);
        QCOMPARE(data.count(), 1);
        QCOMPARE(q->state(), Dataset::State::Browse);
        QCOMPARE(db->scalar(QStringLiteral("select nome from tipo_contrato")).toString(),
                 QStringLiteral("C"));
    }
};
VELUNOR_TEST(DatasetTest)
#include "tst_dataset.moc"
