#include "support/PortForwarder.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vtest {

class ForwardWorker : public QObject {
public:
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
            in->setParent(this);
            auto* out = new QTcpSocket(in);
            // The server speaks first, so nothing of the client's waits for the connection.
            connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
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
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(
        worker_, [this, port] { return worker_->listen(port); }, Qt::BlockingQueuedConnection,
        &error_);
}

PortForwarder::~PortForwarder() {
    thread_.quit();
    thread_.wait();
}

}  // namespace vtest
