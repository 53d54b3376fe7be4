#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include "platform/Errors.h"

class QSqlError;

namespace platform {

// The connection broke (server gone or restarted, idle time-out, no answer within the time-out).
// The next use of the connection opens it again.
class ConnectionLost : public DbError {
public:
    using DbError::DbError;
};

// The answer to COMMIT never arrived: the server may or may not have stored the transaction.
class CommitUnknown : public ConnectionLost {
public:
    using ConnectionLost::ConnectionLost;
};

// "Sem conexão com o banco de dados", with the server's reason after it.
QString noConnectionText(const QString& reason);

// Throws ConnectionLost for the client's lost-connection errors, DbError for every other.
[[noreturn]] void throwSqlError(const QSqlError& error);
bool isConnectionLostError(const QSqlError& error);
// The same for a client library error number.
bool isConnectionLostCode(unsigned code);
// ConnectionLost (with "Sem conexão…") for a lost-connection number, DbError otherwise.
[[noreturn]] void throwDbError(unsigned code, const QString& serverText);

// The one database connection of the program, configured from the settings.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr, const QString& name = QStringLiteral("Conexao"));
    ~Connection() override;

    QString providerName;
    QString server;
    int port = 3366;
    QString database;
    QString userName;
    QString password;
    // Seconds; a silent server holds the program no longer than these.
    int connectTimeout = 10;
    int readTimeout = 30;
    int writeTimeout = 30;

    void open();
    void close();
    bool isOpen() const;
    // The driver's connection; one that was lost is opened again first (ConnectionLost when the
    // server is still away).
    QSqlDatabase db();
    // Opens on the first use instead of now.
    void openOnFirstUse();
    // Closes a connection that broke, so the next use opens it again.
    void markLost();
    // Opens the connection again now; false when the server is still away.
    bool reconnect() noexcept;

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }
    // Changes whenever the driver's connection is opened or closed: statements prepared on an
    // earlier one prepare again.
    quint64 generation() const { return generation_; }

    enum class Kind { Read, Write };
    // Runs one statement. A read outside a transaction whose connection was lost runs once more
    // over a fresh connection; a write never does, since it may have been done.
    template <typename Run>
    void run(Kind kind, Run&& statement) {
        try {
            statement(db());
        } catch (const ConnectionLost&) {
            markLost();
            if (kind != Kind::Read || inTransaction_)
                throw;
            statement(db());
        }
    }

    // Qt driver name for a provider name; throws for an unknown provider.
    static QString driverFor(const QString& providerName);

private:
    void openDriver();

    QString name_;
    bool inTransaction_ = false;
    bool lost_ = false;
    quint64 generation_ = 0;
};

// Runs `work` in one transaction: commits when it returns, rolls back when it throws. When the
// connection broke on the way, nothing was stored: the connection is opened again and the error
// says so, so the caller can offer the same action again.
template <typename Work>
void inTransaction(Connection& connection, Work&& work) {
    connection.beginTransaction();
    try {
        work();
    } catch (const CommitUnknown&) {
        connection.rollback();
        throw;
    } catch (const ConnectionLost& lost) {
        connection.rollback();
        const QString outcome =
            connection.reconnect()
                ? QStringLiteral("A conexão foi restabelecida e nada foi gravado: tente de novo.")
                : QStringLiteral("Nada foi gravado.");
        throw ConnectionLost(lost.text() + QLatin1Char('\n') + outcome);
    } catch (...) {
        connection.rollback();
        throw;
    }
    connection.commit();
}

}  // namespace platform
