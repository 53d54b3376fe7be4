/*
 * Relays local TCP connections to a target address through a worker object that lives on a thread
 * of its own. The constructor moves the worker to that thread, starts it and waits for listen() to
 * run there, keeping its error text. Each accepted connection gets an outgoing socket, and bytes
 * are copied both ways between the two. The atomic cut, set from the test's thread and read on the
 * worker's, makes the next client write that holds a COMMIT end both sockets.
 */
#include "support/PortForwarder.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>

namespace vtest {

namespace {
// A COMMIT as the client sends it: a query command (3) whose text is COMMIT.
bool isCommit(const QByteArray& data) {
    const QByteArray upper = data.toUpper();
    return upper.contains(QByteArray("\x03", 1) + "COMMIT");
}
}  // namespace

class ForwardWorker : public QObject {
public:
    std::atomic<int> cut{0};  // 0 no cut, 1 after forwarding COMMIT, 2 instead of forwarding it

    ForwardWorker(QString targetHost, quint16 targetPort)
        : targetHost_(std::move(targetHost)), targetPort_(targetPort) {}

    QString listen(quint16 port) {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, &ForwardWorker::accept);
        if (!server_->listen(QHostAddress::LocalHost, port))
            return QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                .arg(port)
                .arg(server_->errorString());
        return QString();
    }

private:
    void accept() {
        while (QTcpSocket* in = server_->nextPendingConnection()) {
            // The incoming socket owns the outgoing one, so deleting it frees the pair.
            in->setParent(this);
            auto* out = new QTcpSocket(in);
            // The server speaks first, so nothing of the client's waits for the connection.
            connect(in, &QTcpSocket::readyRead, out, [this, in, out] {
                const QByteArray data = in->readAll();
                const int mode = cut.load();
                if (mode == 0 || !isCommit(data)) {
                    out->write(data);
                    return;
                }
                // Reset before cutting, so only one connection is cut per arming; cutPending()
                // turns false here.
                cut.store(0);
                if (mode == 1) {
                    // Mode 1 waits up to a second for the COMMIT to leave before both sockets are
                    // dropped.
                    out->write(data);
                    out->flush();
                    out->waitForBytesWritten(1000);
                }
                // Both ways at once: the client must never see the server's answer.
                in->abort();
                out->abort();
                in->deleteLater();
            });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(in, &QTcpSocket::disconnected, out, [in, out] {
                out->disconnectFromHost();
                in->deleteLater();
            });
            connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            out->connectToHost(targetHost_, targetPort_);
        }
    }

    QString targetHost_;
    quint16 targetPort_;
    QTcpServer* server_ = nullptr;
};

PortForwarder::PortForwarder(quint16 port, const QString& targetHost, quint16 targetPort)
    : worker_(new ForwardWorker(targetHost, targetPort)) {
    worker_->moveToThread(&thread_);
    // The worker is released through deleteLater when the thread finishes.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    // Blocks until listen() has run on the worker's thread; the text it returns lands in error_,
    // empty on success.
    QMetaObject::invokeMethod(
        worker_, [this, port] { return worker_->listen(port); }, Qt::BlockingQueuedConnection,
        &error_);
}

void PortForwarder::cutAtNextCommit(bool forwardIt) {
    worker_->cut.store(forwardIt ? 1 : 2);
}

bool PortForwarder::cutPending() const {
    return worker_->cut.load() != 0;
}

PortForwarder::~PortForwarder() {
    thread_.quit();
    thread_.wait();
}

}  // namespace vtest
