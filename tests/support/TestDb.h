#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class TDm_Dados;

namespace vtest {

// The throwaway server that scripts/test.sh starts, from VELUNOR_TEST_DB_*. There is no default:
// a bare run must not quietly use whatever server listens on the usual port.
struct DbServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    // Empty when host, port and user are all given; otherwise what is missing and what to do.
    QString missing;
    static DbServer fromEnvironment();
};

// A database of its own for one test suite, created from the program's schema, dropped at the end.
// When the server is not there it does not throw: ok() is false and error() says why, so that the
// suite can fail its initTestCase with the reason (VTEST_REQUIRE_DB).
class TestDb {
public:
    explicit TestDb(const QString& suite);
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    const QString& name() const { return name_; }
    const DbServer& server() const { return server_; }
    QSqlDatabase db() const;

    void exec(const QString& sql, const QVariantList& values = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;
    void clearTables() const;
    // Drops every trigger a test made in this database (the schema's own stay).
    void dropTriggers() const;

    int addCompany(const QString& nome, const QString& cnpj = QString()) const;
    int addUser(int codEmpresa, const QString& login, const QString& senha, const QString& nome,
                int nivel = 1, int situacao = 1) const;
    int addContractType(const QString& nome, int situacao = 1) const;
    // Inserts a contract from column values; returns its code.
    int addContract(const QVariantMap& columns) const;

private:
    DbServer server_;
    QString name_;
    QString connection_;
    QString error_;
};

// Fails the current test (a suite's initTestCase) with the reason when its database is missing.
#define VTEST_REQUIRE_DB(testDb) QVERIFY2((testDb).ok(), qPrintable((testDb).error()))

// A temporary working directory, made current while it lives (config.ini is sought there).
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return dir_.path(); }
    QString configPath() const;
    // Writes config.ini for `db`, scrambled as the program stores it.
    void writeConfig(const TestDb& db, int codigoEmpresa, const QString& hostWebservice = QString(),
                     const QString& extraLines = QString()) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A data module created for real against `db` (config.ini written into a new WorkDir).
struct DataModuleFixture {
    std::unique_ptr<WorkDir> workDir;
    std::unique_ptr<TDm_Dados> dm;
    DataModuleFixture(const TestDb& db, int codigoEmpresa,
                      const QString& hostWebservice = QString());
    ~DataModuleFixture();
};

}  // namespace vtest
