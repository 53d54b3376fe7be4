#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class TDm_Dados;

namespace vtest {

// The throwaway server that scripts/test.sh starts, from VELUNOR_TEST_DB_*.
struct DbServer {
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user = QStringLiteral("root");
    QString password;
    static DbServer fromEnvironment();
};

// A database of its own for one test suite, created from the program's schema, dropped at the end.
class TestDb {
public:
    explicit TestDb(const QString& suite);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    const QString& name() const { return name_; }
    const DbServer& server() const { return server_; }
    QSqlDatabase db() const;

    void exec(const QString& sql, const QVariantList& values = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;
    void clearTables() const;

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
};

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
    DataModuleFixture(const TestDb& db, int codigoEmpresa, const QString& hostWebservice = QString());
    ~DataModuleFixture();
};

}  // namespace vtest
