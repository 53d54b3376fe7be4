#include "platform/Connection.h"

#include <QSqlError>
#include <QSqlQuery>

#include "platform/Errors.h"

namespace platform {

namespace {
QString serverText(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}
}  // namespace

Connection::Connection(QObject* parent, const QString& name) : QObject(parent), name_(name) {
    setObjectName(name);
}

Connection::~Connection() {
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

QString Connection::driverFor(const QString& providerName) {
    if (providerName.compare(QStringLiteral("MySQL"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QMYSQL");
    throw DbError(QStringLiteral("Provedor de banco de dados desconhecido: \"%1\" (use \"MySQL\")")
                      .arg(providerName));
}

void Connection::open() {
    close();
    const QString driver = driverFor(providerName);
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name_);
    db.setHostName(server);
    db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(userName);
    db.setPassword(password);
    // Found rows, not changed rows: an update that matches its row counts as done.
    db.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=10"));
    if (!db.open())
        throw DbError(serverText(db.lastError()));
    QSqlQuery names(db);
    if (!names.exec(QStringLiteral("SET NAMES utf8mb4")))
        throw DbError(serverText(names.lastError()));
}

void Connection::close() {
    if (!QSqlDatabase::contains(name_))
        return;
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen())
        db.close();
    inTransaction_ = false;
}

bool Connection::isOpen() const {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase Connection::db() const {
    if (!QSqlDatabase::contains(name_))
        throw DbError(QStringLiteral("Conexão não configurada"));
    return QSqlDatabase::database(name_, false);
}

void Connection::beginTransaction() {
    QSqlDatabase d = db();
    if (!d.transaction())
        throw DbError(serverText(d.lastError()));
    inTransaction_ = true;
}

void Connection::commit() {
    QSqlDatabase d = db();
    inTransaction_ = false;
    if (!d.commit())
        throw DbError(serverText(d.lastError()));
}

void Connection::rollback() {
    inTransaction_ = false;
    if (!isOpen())
        return;
    db().rollback();
}

}  // namespace platform
