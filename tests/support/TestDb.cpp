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

namespace vtest {

namespace {
void check(bool ok, const QSqlQuery& q, const QString& sql) {
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("%1\n%2").arg(q.lastError().text(), sql).toStdString());
}

QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    if (values.isEmpty()) {
        check(q.exec(sql), q, sql);
        return q;
    }
    check(q.prepare(sql), q, sql);
    for (const QVariant& v : values) q.addBindValue(v);
    check(q.exec(), q, sql);
    return q;
}
}  // namespace

DbServer DbServer::fromEnvironment() {
    DbServer s;
    if (qEnvironmentVariableIsSet("VELUNOR_TEST_DB_HOST")) s.host = qEnvironmentVariable("VELUNOR_TEST_DB_HOST");
    if (qEnvironmentVariableIsSet("VELUNOR_TEST_DB_PORT")) s.port = qEnvironmentVariableIntValue("VELUNOR_TEST_DB_PORT");
    if (qEnvironmentVariableIsSet("VELUNOR_TEST_DB_USER")) s.user = qEnvironmentVariable("VELUNOR_TEST_DB_USER");
    s.password = qEnvironmentVariable("VELUNOR_TEST_DB_PASSWORD");
    return s;
}

TestDb::TestDb(const QString& suite) : server_(DbServer::fromEnvironment()) {
    name_ = QStringLiteral("velunor_%1_%2").arg(suite.toLower()).arg(QCoreApplication::applicationPid());
    connection_ = QStringLiteral("testdb_") + name_;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection_);
    db.setHostName(server_.host);
    db.setPort(server_.port);
    db.setUserName(server_.user);
    db.setPassword(server_.password);
    if (!db.open())
        throw std::runtime_error(("test database server: " + db.lastError().text()).toStdString());
    run(db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name_), {});
    run(db, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci").arg(name_), {});
    run(db, QStringLiteral("USE `%1`").arg(name_), {});
    for (const QString& statement : data::schemaStatements()) run(db, statement, {});
}

TestDb::~TestDb() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name_));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase TestDb::db() const { return QSqlDatabase::database(connection_, false); }

void TestDb::exec(const QString& sql, const QVariantList& values) const { run(db(), sql, values); }

QVariant TestDb::scalar(const QString& sql, const QVariantList& values) const {
    QSqlQuery q = run(db(), sql, values);
    return q.next() ? q.value(0) : QVariant();
}

void TestDb::clearTables() const {
    for (const char* table : {"contrato", "usuario", "tipo_contrato", "empresa"})
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

int TestDb::addCompany(const QString& nome, const QString& cnpj) const {
    QSqlQuery q = run(db(), QStringLiteral("INSERT INTO empresa (NOME, CNPJ) VALUES (?, ?)"), {nome, cnpj});
    return q.lastInsertId().toInt();
}

int TestDb::addUser(int codEmpresa, const QString& login, const QString& senha, const QString& nome,
                    int nivel, int situacao) const {
    QSqlQuery q = run(db(),
                      QStringLiteral("INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, NIVEL) "
                                     "VALUES (?, ?, PASSWORD(?), ?, ?, ?)"),
                      {codEmpresa, login, senha, nome, situacao, nivel});
    return q.lastInsertId().toInt();
}

int TestDb::addContractType(const QString& nome, int situacao) const {
    QSqlQuery q = run(db(), QStringLiteral("INSERT INTO tipo_contrato (NOME, SITUACAO) VALUES (?, ?)"),
                      {nome, situacao});
    return q.lastInsertId().toInt();
}

int TestDb::addContract(const QVariantMap& columns) const {
    QStringList names, marks;
    QVariantList values;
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

WorkDir::WorkDir() : previous_(QDir::currentPath()) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary directory");
    QDir::setCurrent(dir_.path());
}

WorkDir::~WorkDir() { QDir::setCurrent(previous_); }

QString WorkDir::configPath() const { return dir_.filePath(QStringLiteral("config.ini")); }

void WorkDir::writeConfig(const TestDb& db, int codigoEmpresa, const QString& hostWebservice,
                          const QString& extraLines) const {
    QFile file(configPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("config.ini");
    QTextStream out(&file);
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

DataModuleFixture::DataModuleFixture(const TestDb& db, int codigoEmpresa, const QString& hostWebservice)
    : workDir(std::make_unique<WorkDir>()) {
    workDir->writeConfig(db, codigoEmpresa, hostWebservice);
    dm = std::make_unique<TDm_Dados>();
    dm->DataModuleCreate();
}

DataModuleFixture::~DataModuleFixture() {
    dm.reset();
    workDir.reset();
}

}  // namespace vtest
