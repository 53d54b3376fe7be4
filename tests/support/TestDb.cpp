/*
 * Test fixtures for a MariaDB-backed program. TestDb reads the server from the environment, opens
 * a named Qt SQL connection, creates a per-process database from the program's schema and drops it
 * when destroyed. Its helpers run SQL through one function that throws std::runtime_error carrying
 * the server's message and the statement. WorkDir makes a temporary directory current and writes
 * config.ini pointing at that database, and DataModuleFixture builds the program's data module on
 * top of both, in that order.
 */
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <stdexcept>

#include "common/U_Classe_Cadastro.h"
#include "data/Schema.h"
#include "data/U_Dm_Dados.h"
#include "lgpd/Schema.h"

namespace vtest {

namespace {
void check(bool ok, const QSqlQuery& q, const QString& sql) {
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("%1\n%2").arg(q.lastError().text(), sql).toStdString());
}

// Prepares and binds only when values are given; with none the text runs directly, so it must then
// hold no placeholders.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    if (values.isEmpty()) {
        check(q.exec(sql), q, sql);
        return q;
    }
    check(q.prepare(sql), q, sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    check(q.exec(), q, sql);
    return q;
}
}  // namespace

DbServer DbServer::fromEnvironment() {
    DbServer s;
    s.host = qEnvironmentVariable("VELUNOR_TEST_DB_HOST");
    bool portOk = false;
    s.port = qEnvironmentVariable("VELUNOR_TEST_DB_PORT").toInt(&portOk);
    s.user = qEnvironmentVariable("VELUNOR_TEST_DB_USER");
    s.password = qEnvironmentVariable("VELUNOR_TEST_DB_PASSWORD");
    QStringList unset;
    if (s.host.isEmpty())
        unset << QStringLiteral("VELUNOR_TEST_DB_HOST");
    // A port that is not a number or not above zero counts as unset; the password may stay empty.
    if (!portOk || s.port <= 0)
        unset << QStringLiteral("VELUNOR_TEST_DB_PORT");
    if (s.user.isEmpty())
        unset << QStringLiteral("VELUNOR_TEST_DB_USER");
    if (!unset.isEmpty())
        s.missing = unset.join(QStringLiteral(", ")) +
                    QStringLiteral(
                        " not set: these tests need a MariaDB server; run them through "
                        "scripts/test.sh, which starts one, or set VELUNOR_TEST_DB_HOST, "
                        "VELUNOR_TEST_DB_PORT, VELUNOR_TEST_DB_USER (and "
                        "VELUNOR_TEST_DB_PASSWORD) to a server of your own");
    return s;
}

TestDb::TestDb(const QString& suite) : server_(DbServer::fromEnvironment()) {
    // Suite "Login" in process 4242 gives velunor_login_4242, so concurrent runs each get their
    // own database, and connection_ names the Qt connection after it.
    name_ = QStringLiteral("velunor_%1_%2")
                .arg(suite.toLower())
                .arg(QCoreApplication::applicationPid());
    connection_ = QStringLiteral("testdb_") + name_;
    // A missing server is not thrown: error_ holds the reason, and the names the destructor uses
    // are already set.
    if (!server_.missing.isEmpty()) {
        error_ = server_.missing;
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection_);
    db.setHostName(server_.host);
    db.setPort(server_.port);
    db.setUserName(server_.user);
    db.setPassword(server_.password);
    if (!db.open()) {
        error_ = QStringLiteral("no test database server at %1@%2:%3 (from VELUNOR_TEST_DB_*): %4")
                     .arg(server_.user, server_.host)
                     .arg(server_.port)
                     .arg(db.lastError().text());
        return;
    }
    try {
        // A database left under the same name is dropped first; USE then points the schema
        // statements at the new one.
        run(db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name_), {});
        run(db,
            QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
                .arg(name_),
            {});
        run(db, QStringLiteral("USE `%1`").arg(name_), {});
        for (const QString& statement : data::schemaStatements())
            run(db, statement, {});
    } catch (const std::exception& e) {
        error_ = QStringLiteral("creating the test database %1: %2")
                     .arg(name_, QString::fromUtf8(e.what()));
    }
}

TestDb::~TestDb() {
    {
        // The handle lives in its own block so that it is gone before removeDatabase(), which
        // expects the connection to be out of use; false keeps a closed connection from being
        // opened just to drop it.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name_));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase TestDb::db() const {
    // Every helper goes through here, so each throws the stored reason when the database could not
    // be made.
    if (!ok())
        throw std::runtime_error(error_.toStdString());
    return QSqlDatabase::database(connection_, false);
}

void TestDb::exec(const QString& sql, const QVariantList& values) const {
    run(db(), sql, values);
}

QVariant TestDb::scalar(const QString& sql, const QVariantList& values) const {
    QSqlQuery q = run(db(), sql, values);
    // No row gives an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}

void TestDb::clearTables() const {
    for (const char* table : {"contrato", "usuario", "tipo_contrato", "empresa"})
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    // Their triggers refuse DELETE; TRUNCATE does not fire them.
    for (const char* table : {"registro_operacao", "revogacao"})
        exec(QStringLiteral("TRUNCATE TABLE %1").arg(QLatin1String(table)));
}

void TestDb::dropTriggers() const {
    QStringList triggers;
    QSqlQuery q =
        run(db(),
            QStringLiteral(
                "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = ?"),
            {name_});
    while (q.next())
        triggers << q.value(0).toString();
    for (const QString& trigger : triggers)
        exec(QStringLiteral("DROP TRIGGER `%1`").arg(trigger));
    // The record tables' own triggers are part of the schema, not a test's: they come back.
    for (const QString& statement : lgpd::schemaStatements())
        exec(statement);
}

int TestDb::addCompany(const QString& nome, const QString& cnpj) const {
    QSqlQuery q =
        run(db(), QStringLiteral("INSERT INTO empresa (NOME, CNPJ) VALUES (?, ?)"), {nome, cnpj});
    return q.lastInsertId().toInt();
}

int TestDb::addUser(int codEmpresa, const QString& login, const QString& senha, const QString& nome,
                    int nivel, int situacao) const {
    // PASSWORD() hashes the password on the server; values bind in column order, so situacao comes
    // before nivel.
    QSqlQuery q =
        run(db(),
            QStringLiteral("INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, NIVEL) "
                           "VALUES (?, ?, PASSWORD(?), ?, ?, ?)"),
            {codEmpresa, login, senha, nome, situacao, nivel});
    return q.lastInsertId().toInt();
}

int TestDb::addContractType(const QString& nome, int situacao) const {
    QSqlQuery q =
        run(db(), QStringLiteral("INSERT INTO tipo_contrato (NOME, SITUACAO) VALUES (?, ?)"),
            {nome, situacao});
    return q.lastInsertId().toInt();
}

int TestDb::addContract(const QVariantMap& columns) const {
    QStringList names, marks;
    QVariantList values;
    // QVariantMap iterates keys in sorted order and names and values are filled together, so they
    // stay aligned: {NOME: "x", COD_EMPRESA: 1} gives INSERT INTO contrato (COD_EMPRESA, NOME)
    // VALUES (?, ?).
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    QSqlQuery q = run(db(),
                      QStringLiteral("INSERT INTO contrato (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                      values);
    return q.lastInsertId().toInt();
}

// previous_ is taken before switching so the destructor can restore it; a temporary directory that
// could not be made throws.
WorkDir::WorkDir() : previous_(QDir::currentPath()) {
    if (!dir_.isValid())
        throw std::runtime_error("no temporary directory");
    QDir::setCurrent(dir_.path());
}

WorkDir::~WorkDir() {
    QDir::setCurrent(previous_);
}

QString WorkDir::configPath() const {
    return dir_.filePath(QStringLiteral("config.ini"));
}

void WorkDir::writeConfig(const TestDb& db, int codigoEmpresa, const QString& hostWebservice,
                          const QString& extraLines) const {
    QFile file(configPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("config.ini");
    QTextStream out(&file);
    // Host, user, password and database name go through Cadastro::criptografa_dados; the port and
    // the other values are written plain. extraLines lands at the end of [configuracao], so it
    // should end with a newline.
    out << "[configuracao]\n"
        << "Driver=MySQL\n"
        << "server=" << Cadastro::criptografa_dados(db.server().host) << "\n"
        << "user=" << Cadastro::criptografa_dados(db.server().user) << "\n"
        << "password=" << Cadastro::criptografa_dados(db.server().password) << "\n"
        << "base=" << Cadastro::criptografa_dados(db.name()) << "\n"
        << "port=" << db.server().port << "\n"
        << extraLines << "[empresa]\n"
        << "codigo=" << codigoEmpresa << "\n"
        << "[webservice]\n"
        << "host=" << hostWebservice << "\n";
}

DataModuleFixture::DataModuleFixture(const TestDb& db, int codigoEmpresa,
                                     const QString& hostWebservice)
    : workDir(std::make_unique<WorkDir>()) {
    // The config is written into the new current directory before the data module is made and
    // DataModuleCreate() runs.
    workDir->writeConfig(db, codigoEmpresa, hostWebservice);
    dm = std::make_unique<TDm_Dados>();
    dm->DataModuleCreate();
}

DataModuleFixture::~DataModuleFixture() {
    // The data module goes before the working directory, so it is gone before the previous
    // directory is restored and the temporary one removed.
    dm.reset();
    workDir.reset();
}

}  // namespace vtest
