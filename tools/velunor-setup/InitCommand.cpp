/*
 * Runs the init command: it reads and checks the command-line options, connects to a MySQL server,
 * creates the database if it is missing and then its tables, adds the first company and its
 * administrator in one transaction, and writes config.ini. Every failure is thrown as a SetupError
 * that carries the message to print, and runInit catches it once, prints it and returns Failed.
 * runInit owns the named connection: it adds it, lends the handle to createDatabase and
 * insertCompanyAndAdministrator, and removes it after the handle's scope ends. config.ini is
 * written only after the commit, so a failed run leaves an existing file as it was.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <optional>

#include "SetupCommands.h"
#include "common/U_Classe_Cadastro.h"
#include "data/Schema.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "settings/SettingsFile.h"

namespace setup {

namespace {

// runInit removes the connection under this name at its end, so a later run can add it again.
const QString connectionName = QStringLiteral("velunor-setup");

struct InitOptions {
    QString server;
    int port = settings::DefaultPort;
    QString user;
    QString password;
    QString base;
    QString companyName;
    QString companyCnpj;  // masked
    QString adminLogin;   // the CPF, masked
    QString adminName;
    QString adminPassword;
    QString webserviceHost;
    bool force = false;
};

// A failure that ends the command with its message.
struct SetupError {
    QString text;
};

// Each '0' in the pattern takes the next digit, and any other character is copied as it is. For
// example, digits "12345678901" with "000.000.000-00" give "123.456.789-01".
QString mask(const QString& digits, const QString& pattern) {
    QString masked;
    qsizetype next = 0;
    for (const QChar c : pattern)
        masked += c == u'0' ? digits.at(next++) : c;
    return masked;
}

// Surrounding spaces are dropped, so a value made only of spaces counts as missing.
QString required(const QCommandLineParser& parser, const QString& name) {
    const QString value = parser.value(name).trimmed();
    if (value.isEmpty())
        throw SetupError{QStringLiteral("--%1 is required").arg(name)};
    return value;
}

// Used for the four values that writeConfig stores scrambled, so that a value that would not read
// back unchanged is refused before the database is touched.
void requireStorable(const QString& option, const QString& value) {
    if (!Cadastro::scramblesLosslessly(value))
        throw SetupError{QStringLiteral("--%1 holds a character that config.ini cannot store "
                                        "scrambled (only codes 1 to 254 come back unchanged)")
                             .arg(option)};
}

// All checks run before any connection, so bad input never leaves a half-built installation. The
// password is neither required nor trimmed, so it may be empty.
InitOptions readOptions(const QCommandLineParser& parser) {
    InitOptions o;
    o.server = required(parser, QStringLiteral("server"));
    o.user = required(parser, QStringLiteral("user"));
    o.password = parser.value(QStringLiteral("password"));
    o.base = required(parser, QStringLiteral("base"));
    o.companyName = required(parser, QStringLiteral("company-name"));
    // The administrator's name is stored in upper case.
    o.adminName = required(parser, QStringLiteral("admin-name")).toUpper();
    o.adminPassword = required(parser, QStringLiteral("admin-password"));
    // By default the signature service on the database host serves the stored documents.
    o.webserviceHost = parser.isSet(QStringLiteral("webservice-host"))
                           ? parser.value(QStringLiteral("webservice-host"))
                           : QStringLiteral("http://%1:81/LGPD/documentos/").arg(o.server);
    // --port is optional; when it is absent the default from settings::DefaultPort is kept. A
    // value of "70000" or "abc" is refused.
    o.force = parser.isSet(QStringLiteral("force"));

    if (parser.isSet(QStringLiteral("port"))) {
        const auto port = platform::IniFile::parseInteger(parser.value(QStringLiteral("port")));
        if (!port || *port < 1 || *port > 65535)
            throw SetupError{QStringLiteral("--port must be a number from 1 to 65535")};
        o.port = *port;
    }

    const QString cpf = required(parser, QStringLiteral("admin-cpf"));
    if (!Cadastro::valida_cpf(cpf))
        throw SetupError{QStringLiteral("--admin-cpf: %1 is not a valid CPF").arg(cpf)};
    // The login is always the masked form, so "12345678901" and "123.456.789-01" become the same
    // login.
    o.adminLogin = mask(Cadastro::GetStrNumber(cpf), QStringLiteral("000.000.000-00"));

    // Only the value from GetStrNumber is counted, so punctuation in the input does not count
    // toward the 14.
    const QString cnpj = Cadastro::GetStrNumber(required(parser, QStringLiteral("company-cnpj")));
    if (cnpj.size() != 14)
        throw SetupError{QStringLiteral("--company-cnpj must have 14 digits")};
    o.companyCnpj = mask(cnpj, QStringLiteral("00.000.000/0000-00"));

    requireStorable(QStringLiteral("server"), o.server);
    requireStorable(QStringLiteral("user"), o.user);
    requireStorable(QStringLiteral("password"), o.password);
    requireStorable(QStringLiteral("base"), o.base);
    // The host is written unscrambled on one line of the ini file, so a line break would split the
    // entry and spaces at either end would be lost on reading.
    if (o.webserviceHost.contains(u'\n') || o.webserviceHost.contains(u'\r') ||
        o.webserviceHost != o.webserviceHost.trimmed())
        throw SetupError{QStringLiteral("--webservice-host cannot be stored unchanged")};
    // The columns' sizes; the server would refuse or cut longer values.
    if (o.companyName.size() > 100 || o.adminName.size() > 50)
        throw SetupError{
            QStringLiteral("--company-name takes at most 100 characters and "
                           "--admin-name at most 50")};
    return o;
}

// Identifiers cannot be bound like values, so the name goes into the SQL text. Each backtick is
// doubled, for example my`db becomes `my``db`.
QString quotedIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(u'`', QStringLiteral("``"));
    return u'`' + escaped + u'`';
}

// Runs a query that was already prepared and bound, and turns a failure into a SetupError that
// names the step.
void exec(QSqlQuery& query, const QString& what) {
    if (!query.exec())
        throw SetupError{QStringLiteral("%1 failed: %2").arg(what, query.lastError().text())};
}

// Same as exec, for fixed SQL text without bound values.
void execStatement(QSqlDatabase& db, const QString& sql, const QString& what) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw SetupError{QStringLiteral("%1 failed: %2").arg(what, query.lastError().text())};
}

void createDatabase(QSqlDatabase& db, const InitOptions& o) {
    db.setHostName(o.server);
    db.setPort(o.port);
    db.setUserName(o.user);
    db.setPassword(o.password);
    if (!db.open())
        throw SetupError{QStringLiteral("Cannot connect to %1:%2: %3")
                             .arg(o.server)
                             .arg(o.port)
                             .arg(db.lastError().text())};
    // An account without CREATE rights may still own an existing database.
    QSqlQuery exists(db);
    // Asking information_schema needs no CREATE right.
    exists.prepare(QStringLiteral(
        "select count(*) from information_schema.SCHEMATA where SCHEMA_NAME = :name"));
    exists.bindValue(QStringLiteral(":name"), o.base);
    exec(exists, QStringLiteral("Looking up the database"));
    if (!exists.next() || exists.value(0).toLongLong() == 0)
        execStatement(db,
                      QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 "
                                     "COLLATE utf8mb4_unicode_ci")
                          .arg(quotedIdentifier(o.base)),
                      QStringLiteral("Creating the database"));
    // The first connection has no default database. Reopening it with the database name makes the
    // schema statements and the later inserts act inside that database.
    db.close();
    db.setDatabaseName(o.base);
    if (!db.open())
        throw SetupError{
            QStringLiteral("Cannot open database %1: %2").arg(o.base, db.lastError().text())};
    // The statements run in the order schemaStatements returns them, and the first failure stops
    // the command.
    for (const QString& statement : data::schemaStatements())
        execStatement(db, statement, QStringLiteral("Creating the tables"));
}

// Returns the company's generated code, which writeConfig stores under empresa/codigo.
int insertCompanyAndAdministrator(QSqlDatabase& db, const InitOptions& o) {
    QSqlQuery existing(db);
    existing.prepare(QStringLiteral("select count(*) from usuario where login=:login"));
    existing.bindValue(QStringLiteral(":login"), o.adminLogin);
    exec(existing, QStringLiteral("Looking up the login"));
    // Logins are not filtered by company, so the same CPF twice would be ambiguous.
    if (existing.next() && existing.value(0).toLongLong() > 0)
        throw SetupError{QStringLiteral("A user with login %1 already exists in this database")
                             .arg(o.adminLogin)};

    // The company and the administrator are added together or not at all. The login check above
    // runs before the transaction.
    if (!db.transaction())
        throw SetupError{
            QStringLiteral("Cannot start a transaction: %1").arg(db.lastError().text())};
    try {
        QSqlQuery company(db);
        company.prepare(QStringLiteral("insert into empresa (NOME, CNPJ) values (:nome, :cnpj)"));
        company.bindValue(QStringLiteral(":nome"), o.companyName);
        company.bindValue(QStringLiteral(":cnpj"), o.companyCnpj);
        exec(company, QStringLiteral("Adding the company"));
        // The generated key of the company row becomes the administrator's COD_EMPRESA.
        const int code = company.lastInsertId().toInt();

        QSqlQuery admin(db);
        admin.prepare(QStringLiteral(
            "insert into usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, TELEFONE, NIVEL) "
            "values (:empresa, :login, password(:senha), :nome, 1, '', 1)"));
        admin.bindValue(QStringLiteral(":empresa"), code);
        admin.bindValue(QStringLiteral(":login"), o.adminLogin);
        admin.bindValue(QStringLiteral(":senha"), o.adminPassword);
        admin.bindValue(QStringLiteral(":nome"), o.adminName);
        exec(admin, QStringLiteral("Adding the administrator"));

        if (!db.commit())
            throw SetupError{QStringLiteral("Commit failed: %1").arg(db.lastError().text())};
        return code;
    } catch (...) {
        db.rollback();
        throw;
    }
}

// The whole file is built in memory, with the driver, the four connection values, the port, the
// company code and the webservice host. Only the four connection values are scrambled.
void writeConfig(const QString& path, const InitOptions& o, int companyCode) {
    using settings::SettingsKey;
    const auto line = [](const SettingsKey& key, const QString& value) {
        return QString(key.name) + u'=' + value + u'\n';
    };
    QString text;
    text += u'[' + QString(settings::SectionConfiguracao) + QStringLiteral("]\n");
    text += line(settings::Driver, QStringLiteral("MySQL"));
    text += line(settings::Server, Cadastro::criptografa_dados(o.server));
    text += line(settings::User, Cadastro::criptografa_dados(o.user));
    text += line(settings::Password, Cadastro::criptografa_dados(o.password));
    text += line(settings::Base, Cadastro::criptografa_dados(o.base));
    text += line(settings::Port, QString::number(o.port));
    text += QStringLiteral("\n[") + QString(settings::SectionEmpresa) + QStringLiteral("]\n");
    text += line(settings::Codigo, QString::number(companyCode));
    text += QStringLiteral("\n[") + QString(settings::SectionWebservice) + QStringLiteral("]\n");
    text += line(settings::WebserviceHost, o.webserviceHost);

    // QSaveFile replaces config.ini only on commit, so a failed or short write leaves the old file
    // in place.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw SetupError{QStringLiteral("Unable to write to %1").arg(path)};
}

}  // namespace

// Every option except --force and --show-password takes a value. --show-password is read by config
// show but added here, because one parser reads the whole command line.
void addOptions(QCommandLineParser& parser) {
    const auto value = [&](const char* name, const char* description) {
        parser.addOption(QCommandLineOption(
            QString::fromLatin1(name), QString::fromLatin1(description), QStringLiteral("value")));
    };
    value("server", "database server host");
    value("port", "database server port (3366)");
    value("user", "database user");
    value("password", "database password");
    value("base", "database name");
    value("company-name", "company name");
    value("company-cnpj", "company CNPJ");
    value("admin-cpf", "administrator's CPF (the login)");
    value("admin-name", "administrator's name");
    value("admin-password", "administrator's password");
    value("webservice-host",
          "prefix of stored contract documents (http://SERVER:81/LGPD/documentos/)");
    parser.addOption(QCommandLineOption(QStringLiteral("force"),
                                        QStringLiteral("replace an existing config.ini")));
    parser.addOption(QCommandLineOption(QStringLiteral("show-password"),
                                        QStringLiteral("show the password in clear")));
}

int runInit(const QCommandLineParser& parser, Streams io) {
    // config.ini is always placed in the current directory.
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("config.ini"));
    int status = Ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
        try {
            const InitOptions o = readOptions(parser);
            // This check runs before the database is touched, so without --force an existing
            // installation is not changed at all.
            if (QFileInfo::exists(path) && !o.force)
                throw SetupError{
                    QStringLiteral("%1 already exists; use --force to replace it").arg(path)};
            createDatabase(db, o);
            const int code = insertCompanyAndAdministrator(db, o);
            writeConfig(path, o, code);
            io.out
                << QStringLiteral("Database %1 ready on %2:%3\n").arg(o.base, o.server).arg(o.port)
                << QStringLiteral("Company %1: %2\n").arg(code).arg(o.companyName)
                << QStringLiteral("Administrator login: %1\n").arg(o.adminLogin)
                << QStringLiteral("Wrote %1\n").arg(path);
        } catch (const SetupError& e) {
            io.err << e.text << "\n";
            status = Failed;
        } catch (const platform::Error& e) {
            io.err << e.text() << "\n";
            status = Failed;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return status;
}

}  // namespace setup
