/*
 * Turns Qt SQL errors into this program's exceptions and manages one named Qt SQL connection built
 * from the public settings fields. `open` registers the driver and opens it at once;
 * `openOnFirstUse` only registers it and marks it lost, so the first `db()` call opens it. `db()`
 * is the gate every statement passes: while `lost_` is set, it reopens through `openDriver`, and a
 * failure there becomes ConnectionLost. `generation_` grows on every open and close, so holders of
 * prepared statements can tell the connection changed. `inTransaction_` is kept by begin, commit,
 * rollback and close, and `run` reads it to decide whether a read may retry.
 */
#include "platform/Connection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace platform {

namespace {
// Prefers the server's own message and falls back to the driver's combined text when the server
// gave none. The text is trimmed so it can follow the colon in `noConnectionText`.
QString serverText(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}
}  // namespace

// An empty reason yields the heading alone; otherwise the result is the heading, then ": ", then
// the reason.
QString noConnectionText(const QString& reason) {
    const QString head = QStringLiteral("Sem conexão com o banco de dados");
    return reason.isEmpty() ? head : head + QStringLiteral(": ") + reason;
}

bool isConnectionLostCode(unsigned code) {
    // Client errors: can't connect (2002, 2003), gone away (2006), lost during query (2013,
    // 2055); server: shutdown in progress (1053), connection killed (1927), idle time-out (4031).
    switch (code) {
        case 2002:
        case 2003:
        case 2006:
        case 2013:
        case 2055:
        case 1053:
        case 1927:
        case 4031:
            return true;
        default:
            return false;
    }
}

// The native code is a string. An empty or non-numeric code is never taken as a lost connection,
// so "2006" gives true while "" gives false.
bool isConnectionLostError(const QSqlError& error) {
    bool isNumber = false;
    const unsigned code = error.nativeErrorCode().toUInt(&isNumber);
    return isNumber && isConnectionLostCode(code);
}

// Exactly one exception leaves either way: ConnectionLost carries the heading before the server
// text, and DbError carries the server text alone.
void throwDbError(unsigned code, const QString& serverText) {
    if (isConnectionLostCode(code))
        throw ConnectionLost(noConnectionText(serverText));
    throw DbError(serverText);
}

// This is the same split as `throwDbError`, made from a QSqlError instead of a bare number.
void throwSqlError(const QSqlError& error) {
    if (isConnectionLostError(error))
        throw ConnectionLost(noConnectionText(serverText(error)));
    throw DbError(serverText(error));
}

Connection::Connection(QObject* parent, const QString& name) : QObject(parent), name_(name) {
    setObjectName(name);
}

// `close` releases its local handle before returning, so no QSqlDatabase copy from this object
// remains when the registration is removed.
Connection::~Connection() {
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

// The comparison ignores case, so "mysql" and "MySQL" both select QMYSQL. Any other provider name
// throws.
QString Connection::driverFor(const QString& providerName) {
    if (providerName.compare(QStringLiteral("MySQL"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("QMYSQL");
    throw DbError(QStringLiteral("Provedor de banco de dados desconhecido: \"%1\" (use \"MySQL\")")
                      .arg(providerName));
}

// `driverFor` runs before the old registration is removed, so an unknown provider throws while the
// previous setup still stands. Re-adding under the same name makes a changed provider take effect.
void Connection::open() {
    close();
    const QString driver = driverFor(providerName);
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
    QSqlDatabase::addDatabase(driver, name_);
    openDriver();
}

// The settings fields are copied to the driver on every open, so changes to host, port,
// credentials or time-outs apply from the next open. For example, a `connectTimeout` of 10 becomes
// MYSQL_OPT_CONNECT_TIMEOUT=10.
void Connection::openDriver() {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    db.setHostName(server);
    db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(userName);
    db.setPassword(password);
    // Found rows, not changed rows: an update that matches its row counts as done.
    db.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=%1;"
                                        "MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3")
                             .arg(connectTimeout)
                             .arg(readTimeout)
                             .arg(writeTimeout));
    // The failure surfaces as a plain DbError here; `db()` rewraps it as ConnectionLost when it is
    // reopening a lost connection.
    if (!db.open())
        throw DbError(serverText(db.lastError()));
    QSqlQuery names(db);
    if (!names.exec(QStringLiteral("SET NAMES utf8mb4")))
        throw DbError(serverText(names.lastError()));
    // `lost_` is cleared only after both the open and SET NAMES succeed, so a failure leaves the
    // connection lost and the next `db()` tries again.
    lost_ = false;
    ++generation_;
}

// Nothing is registered yet, so there is nothing to close.
void Connection::close() {
    if (!QSqlDatabase::contains(name_))
        return;
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen())
        db.close();
    // Closing ends any transaction, and the generation bump makes earlier prepared statements
    // prepare again.
    inTransaction_ = false;
    ++generation_;
}

bool Connection::isOpen() const {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void Connection::openOnFirstUse() {
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
    QSqlDatabase::addDatabase(driverFor(providerName), name_);
    // Setting `lost_` here is what makes the first `db()` call perform the open.
    lost_ = true;
}

void Connection::markLost() {
    close();
    lost_ = true;
}

// `markLost` forces `db()` to open a fresh connection. Any std::exception becomes false, which
// keeps the `noexcept` promise.
bool Connection::reconnect() noexcept {
    try {
        markLost();
        db();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QSqlDatabase Connection::db() {
    // This is reached when neither `open` nor `openOnFirstUse` has registered the name.
    if (!QSqlDatabase::contains(name_))
        throw DbError(QStringLiteral("Conexão não configurada"));
    if (lost_) {
        close();
        try {
            openDriver();
        } catch (const DbError& e) {
            // The handle is closed again so a half-open handle is not reused. `lost_` stays true,
            // so the next call retries the open.
            close();
            throw ConnectionLost(noConnectionText(e.text()));
        }
    }
    return QSqlDatabase::database(name_, false);
}

void Connection::beginTransaction() {
    // Nothing is in the transaction yet: a connection found broken here is simply reopened.
    run(Kind::Read, [](QSqlDatabase d) {
        if (!d.transaction())
            throwSqlError(d.lastError());
    });
    // The flag is set only after BEGIN succeeded, so a failed begin leaves `run` free to retry
    // reads.
    inTransaction_ = true;
}

void Connection::commit() {
    QSqlDatabase d = db();
    // The flag is cleared before the attempt, so it is already false whether the commit succeeds
    // or throws.
    inTransaction_ = false;
    if (d.commit())
        return;
    const QSqlError error = d.lastError();
    // A lost connection at commit time becomes CommitUnknown. Because that is a ConnectionLost
    // subtype, `inTransaction` catches it first and rethrows it unchanged, without the "nothing
    // was stored" note.
    if (isConnectionLostError(error)) {
        markLost();
        throw CommitUnknown(noConnectionText(serverText(error)));
    }
    throwSqlError(error);
}

void Connection::rollback() {
    inTransaction_ = false;
    // A lost or closed connection has nothing to send a rollback on, so only the flag is reset.
    if (lost_ || !isOpen())
        return;
    db().rollback();
}

}  // namespace platform
