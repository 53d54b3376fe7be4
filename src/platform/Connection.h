#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace platform {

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

    void open();
    void close();
    bool isOpen() const;
    QSqlDatabase db() const;

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Qt driver name for a provider name; throws for an unknown provider.
    static QString driverFor(const QString& providerName);

private:
    QString name_;
    bool inTransaction_ = false;
};

// Runs `work` in one transaction: commits when it returns, rolls back when it throws.
template <typename Work>
void inTransaction(Connection& connection, Work&& work) {
    connection.beginTransaction();
    try {
        work();
    } catch (...) {
        connection.rollback();
        throw;
    }
    connection.commit();
}

}  // namespace platform
