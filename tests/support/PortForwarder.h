#pragma once

#include <QString>
#include <QThread>

namespace vtest {

class ForwardWorker;

// Listens on 127.0.0.1:<port> and passes every connection on to another address, so that the
// program can be started "on" a port number that the test server does not use. It runs in a
// thread of its own because the database client blocks the test's thread while it talks.
class PortForwarder {
public:
    PortForwarder(quint16 port, const QString& targetHost, quint16 targetPort);
    ~PortForwarder();
    PortForwarder(const PortForwarder&) = delete;
    PortForwarder& operator=(const PortForwarder&) = delete;

    // Cuts the next connection that sends COMMIT, both ways, right after passing the COMMIT on
    // (forwardIt) or instead of passing it on: the client never gets the answer.
    void cutAtNextCommit(bool forwardIt);
    // True until the armed cut has happened.
    bool cutPending() const;

    bool listening() const { return error_.isEmpty(); }
    // Why it could not listen.
    const QString& error() const { return error_; }

private:
    QThread thread_;
    ForwardWorker* worker_;
    QString error_;
};

}  // namespace vtest
