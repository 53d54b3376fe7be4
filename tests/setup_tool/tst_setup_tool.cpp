/*
 * End-to-end tests that start the built setup tool as a child process in a temporary working
 * directory. Each test checks the tool's exit code and output, the config.ini it writes, and the
 * database it creates. initTestCase reads the server's host, port and user from environment
 * variables, and each test gets a new database name, which cleanup drops before deleting the
 * settings file. Every check goes through one named Qt SQL connection that database() reopens
 * against the schema it is given; cleanupTestCase removes it. The init tests cover creating a
 * setup, refusing to overwrite it, CPF checking and the default document address; the config tests
 * cover show and set.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "settings/SettingsFile.h"
#include "support/TestRegistry.h"

namespace {

// An exitCode of -1 marks a process that did not end normally.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// Runs the built tool as an administrator would, against the test database server.
class SetupToolTest : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString host, user;
    int port = 0;
    QString databaseName;
    // A single fixed name, so every call to database() reuses the same connection instead of
    // adding a new one.
    const QString connection = QStringLiteral("setup-tool-test");

    QString configPath() const { return work.filePath(QStringLiteral("config.ini")); }

    // The tool is started from the test binary's directory, with the work directory as its current
    // directory, so it reads and writes config.ini there. If the process did not exit normally,
    // its exit code is replaced by -1 so that an exit-code check of 0 cannot pass.
    Run runTool(const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velunor-setup"),
                      arguments);
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // The password is passed as an empty string. The company name, admin name and admin password
    // hold non-ASCII characters, which checks encoding from end to end. The web service flag and
    // its value come last, so a test can drop both with two removeLast calls.
    QStringList initArguments(const QString& cpf) const {
        return {QStringLiteral("init"),
                QStringLiteral("--server"),
                host,
                QStringLiteral("--port"),
                QString::number(port),
                QStringLiteral("--user"),
                user,
                QStringLiteral("--password"),
                QString(),
                QStringLiteral("--base"),
                databaseName,
                QStringLiteral("--company-name"),
                QStringLiteral(u"Clínica São Lucas"),
                QStringLiteral("--company-cnpj"),
                QStringLiteral("12345678000195"),
                QStringLiteral("--admin-cpf"),
                cpf,
                QStringLiteral("--admin-name"),
                QStringLiteral(u"José da Silva"),
                QStringLiteral("--admin-password"),
                QStringLiteral(u"s3nhá forte"),
                QStringLiteral("--webservice-host"),
                QStringLiteral("http://docs.example/")};
    }

    // The connection is closed before its settings change, because the new host and schema take
    // effect only on open. An empty name connects without choosing a schema, which works even when
    // the test database does not exist. A failed open is only logged, so the queries that follow
    // fail and report it.
    QSqlDatabase database(const QString& name = QString()) {
        QSqlDatabase db = QSqlDatabase::contains(connection)
                              ? QSqlDatabase::database(connection, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
        db.close();
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(user);
        db.setDatabaseName(name);
        if (!db.open())
            qWarning() << db.lastError().text();
        return db;
    }

    // -1 (with the server's reason in the log) when the query could not run.
    qint64 count(const QString& sql, const QVariantMap& values = {}, bool inTheDatabase = true) {
        // Passing false for inTheDatabase connects without a schema, so the question can be asked
        // even when the test database does not exist.
        QSqlQuery query(database(inTheDatabase ? databaseName : QString()));
        query.prepare(sql);
        for (auto it = values.begin(); it != values.end(); ++it)
            query.bindValue(it.key(), *it);
        // A query that fails and a query that returns no row both give -1.
        if (!query.exec() || !query.next()) {
            qWarning() << query.lastError().text();
            return -1;
        }
        return query.value(0).toLongLong();
    }

    // 1 or 0 from the server itself; -1 when it could not be asked, which no check accepts.
    qint64 databasesNamedLikeTheTest() {
        return count(
            QStringLiteral(
                "select count(*) from information_schema.SCHEMATA where SCHEMA_NAME = :name"),
            {{QStringLiteral(":name"), databaseName}}, false);
    }

private slots:
    // A QFAIL here stops the whole class before any test runs. A missing or non-numeric port reads
    // as 0.
    void initTestCase() {
        host = qEnvironmentVariable("VELUNOR_TEST_DB_HOST");
        port = qEnvironmentVariableIntValue("VELUNOR_TEST_DB_PORT");
        user = qEnvironmentVariable("VELUNOR_TEST_DB_USER");
        if (host.isEmpty() || port == 0)
            QFAIL("VELUNOR_TEST_DB_HOST/PORT/USER are not set; run through scripts/test.sh");
        QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + "/velunor-setup"));
    }

    // The name is built from the process id and a random number below 1000000, so each test works
    // in a database of its own.
    void init() {
        databaseName = QStringLiteral("velunor_setup_%1_%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QRandomGenerator::global()->bounded(1000000));
    }

    // The drop runs without a schema and with "if exists", so it also works after a test in which
    // the tool refused to create the database.
    void cleanup() {
        QSqlQuery(database())
            .exec(QStringLiteral("drop database if exists `%1`").arg(databaseName));
        QFile::remove(configPath());
    }

    void cleanupTestCase() { QSqlDatabase::removeDatabase(connection); }

    // The CNPJ is passed as plain digits and expected back with dots, a slash and a dash. The
    // admin name is expected in upper case, and SITUACAO and NIVEL are expected to be 1. Exactly
    // one row is expected in each table.
    void initCreatesDatabaseCompanyAdministratorAndSettings() {
        const Run run = runTool(initArguments(QStringLiteral("123.456.789-09")));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        QCOMPARE(count(QStringLiteral("select count(*) from information_schema.TABLES where "
                                      "TABLE_SCHEMA = :db and TABLE_NAME in "
                                      "('empresa','usuario','contrato','tipo_contrato')"),
                       {{":db", databaseName}}),
                 4);

        QSqlQuery company(database(databaseName));
        QVERIFY(company.exec(QStringLiteral("select COD_EMPRESA, NOME, CNPJ from empresa")));
        QVERIFY(company.next());
        const int code = company.value(0).toInt();
        QCOMPARE(company.value(1).toString(), QStringLiteral(u"Clínica São Lucas"));
        QCOMPARE(company.value(2).toString(), QStringLiteral("12.345.678/0001-95"));
        QVERIFY(!company.next());

        QSqlQuery admin(database(databaseName));
        QVERIFY(admin.exec(
            QStringLiteral("select COD_EMPRESA, LOGIN, NOME, SITUACAO, NIVEL from usuario")));
        QVERIFY(admin.next());
        QCOMPARE(admin.value(0).toInt(), code);
        QCOMPARE(admin.value(1).toString(), QStringLiteral("123.456.789-09"));
        QCOMPARE(admin.value(2).toString(), QStringLiteral(u"JOSÉ DA SILVA"));
        QCOMPARE(admin.value(3).toInt(), 1);
        QCOMPARE(admin.value(4).toInt(), 1);
        QVERIFY(!admin.next());

        // The login query's own comparison finds the administrator, and only with the password.
        const QString login = QStringLiteral(
            "select count(*) from usuario u where u.login=:login and u.senha=password(:senha) "
            "and u.situacao=1");
        // The same login fails when the password differs only by one accent.
        QCOMPARE(count(login,
                       {{":login", "123.456.789-09"}, {":senha", QStringLiteral(u"s3nhá forte")}}),
                 1);
        QCOMPARE(count(login, {{":login", "123.456.789-09"}, {":senha", "s3nha forte"}}), 0);

        // The raw bytes must not hold the host or the database name, because those keys are stored
        // scrambled; reading through SettingsFile then gives them back in clear.
        const QByteArray raw = readBytes(configPath());
        QVERIFY(!raw.contains(host.toUtf8()));
        QVERIFY(!raw.contains(databaseName.toUtf8()));
        settings::SettingsFile file(configPath());
        QCOMPARE(file.read(settings::Driver), QStringLiteral("MySQL"));
        QCOMPARE(file.read(settings::Server), host);
        QCOMPARE(file.read(settings::User), user);
        QCOMPARE(file.read(settings::Password), QString());
        QCOMPARE(file.read(settings::Base), databaseName);
        QCOMPARE(file.readInteger(settings::Port, 0), port);
        QCOMPARE(file.readInteger(settings::Codigo, -1), code);
        QCOMPARE(file.read(settings::WebserviceHost), QStringLiteral("http://docs.example/"));
    }

    // The order matters: a second init without --force fails, names --force in its error, and
    // leaves the file and the single company as they were. Reusing the first CPF with --force also
    // fails without any change. A new CPF with --force adds a second company, and codigo then
    // points to the highest COD_EMPRESA.
    void initKeepsExistingSettingsUnlessForced() {
        QVERIFY(runTool(initArguments(QStringLiteral("12345678909"))).exitCode == 0);
        const QByteArray first = readBytes(configPath());

        Run again = runTool(initArguments(QStringLiteral("529.982.247-25")));
        QVERIFY(again.exitCode != 0);
        QVERIFY2(again.err.contains(QStringLiteral("--force")), qPrintable(again.err));
        QCOMPARE(readBytes(configPath()), first);
        QCOMPARE(count(QStringLiteral("select count(*) from empresa")), 1);

        // The same CPF twice would make two users answer one login.
        again =
            runTool(initArguments(QStringLiteral("123.456.789-09")) << QStringLiteral("--force"));
        QVERIFY(again.exitCode != 0);
        QCOMPARE(readBytes(configPath()), first);
        QCOMPARE(count(QStringLiteral("select count(*) from empresa")), 1);

        again =
            runTool(initArguments(QStringLiteral("529.982.247-25")) << QStringLiteral("--force"));
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(count(QStringLiteral("select count(*) from empresa")), 2);
        const int second =
            static_cast<int>(count(QStringLiteral("select max(COD_EMPRESA) from empresa")));
        QCOMPARE(settings::SettingsFile(configPath()).readInteger(settings::Codigo, -1), second);
    }

    // Without --webservice-host, stored documents open at the signature service on the
    // database host.
    void initPointsDocumentsAtTheSignatureService() {
        // The two removeLast calls drop --webservice-host and its value, so the tool falls back to
        // an address built from the database host on port 81.
        QStringList arguments = initArguments(QStringLiteral("12345678909"));
        arguments.removeLast();
        arguments.removeLast();
        const Run run = runTool(arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(settings::SettingsFile(configPath()).readText(settings::WebserviceHost),
                 QStringLiteral("http://%1:81/LGPD/documentos/").arg(host));
    }

    // The check digits of this CPF are wrong. The tool must stop before it writes the settings
    // file or creates the database; the count is 0 only if the server was asked and found no such
    // database.
    void initRefusesInvalidCpfBeforeTouchingAnything() {
        const Run run = runTool(initArguments(QStringLiteral("123.456.789-00")));
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(QStringLiteral("CPF")), qPrintable(run.err));
        QVERIFY(!QFile::exists(configPath()));
        QCOMPARE(databasesNamedLikeTheTest(), 0);
    }

    // show prints section/key=value lines in file order, leaves out comment lines and prints
    // scrambled values in clear. The password is shown only with --show-password. A file path may
    // be given as an argument, and without the flag the password prints as eight asterisks.
    void configShowPrintsValuesInClear() {
        writeBytes(configPath(),
                   "; hand-written\n[configuracao]\nDriver=MySQL\nserver=103EDF2AE536F2070B0A\n"
                   "password=103A\nport=3306\n[empresa]\ncodigo=2\n");
        Run run = runTool(
            {QStringLiteral("config"), QStringLiteral("show"), QStringLiteral("--show-password")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out,
                 QStringLiteral("configuracao/Driver=MySQL\nconfiguracao/server=localhost\n"
                                "configuracao/password=h\nconfiguracao/port=3306\n"
                                "empresa/codigo=2\n"));
        run = runTool({QStringLiteral("config"), QStringLiteral("show"), configPath()});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QStringLiteral("configuracao/password=********\n")));
        QVERIFY(!run.out.contains(QStringLiteral("password=h")));
    }

    // A value that cannot be unscrambled gives a nonzero exit, but the other keys are still
    // printed. The error names the key and carries the conversion message.
    void configShowReportsValueThatCannotBeUnscrambled() {
        writeBytes(configPath(), "[configuracao]\nserver=103EDF2AE536F2070B0A\nuser=lgpd\n");
        const Run run = runTool({QStringLiteral("config"), QStringLiteral("show")});
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.out.contains(QStringLiteral("configuracao/server=localhost")));
        QVERIFY2(run.err.contains(QStringLiteral("configuracao/user")) &&
                     run.err.contains(QStringLiteral("'$lg' is not a valid integer value")),
                 qPrintable(run.err));
    }

    // The key is given as section/key without regard to case. The file keeps its CRLF endings and
    // comment line, and the new key is appended after the last line of its section. Reading the
    // file back gives the value in clear.
    void configSetWritesOneKeyInPlace() {
        writeBytes(configPath(),
                   "; keep me\r\n[configuracao]\r\nserver=103EDF2AE536F2070B0A\r\n"
                   "extra=1\r\n");
        const Run run = runTool({QStringLiteral("config"), QStringLiteral("set"),
                                 QStringLiteral("CONFIGURACAO/User"), QStringLiteral(u"usuário")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QByteArray after = readBytes(configPath());
        QVERIFY(
            after.startsWith("; keep me\r\n[configuracao]\r\nserver=103EDF2AE536F2070B0A\r\n"
                             "extra=1\r\nuser="));
        QVERIFY(after.endsWith("\r\n"));
        QCOMPARE(settings::SettingsFile(configPath()).read(settings::User),
                 QStringLiteral(u"usuário"));
    }

    // Each row is refused and leaves the file byte for byte unchanged: characters outside codes 1
    // to 254 for a scrambled key, text that is not a number for an integer key, a trailing blank
    // that reading would trim, and a key name that is not in the table.
    void configSetRefusesValuesThatWouldNotComeBack_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("euro sign, scrambled") << "configuracao/password" << QStringLiteral(u"€");
        QTest::newRow("code 255, scrambled") << "configuracao/server" << QStringLiteral(u"\u00ff");
        QTest::newRow("not a number") << "configuracao/port"
                                      << "abc";
        QTest::newRow("trailing blank") << "webservice/host"
                                        << "http://h/ ";
        QTest::newRow("unknown key") << "configuracao/sever"
                                     << "x";
    }
    void configSetRefusesValuesThatWouldNotComeBack() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[configuracao]\nserver=103EDF2AE536F2070B0A\n");
        writeBytes(configPath(), before);
        const Run run =
            runTool({QStringLiteral("config"), QStringLiteral("set"), configPath(), key, value});
        QVERIFY(run.exitCode != 0);
        QVERIFY(!run.err.isEmpty());
        QCOMPARE(readBytes(configPath()), before);
    }
};
VELUNOR_TEST(SetupToolTest)
#include "tst_setup_tool.moc"
