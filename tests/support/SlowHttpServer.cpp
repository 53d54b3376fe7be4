/*
 * Serves one HTTP exchange at a time on a loopback port from a thread of its own: it reads the
 * request body at a throttled rate, waits, then sends the configured reply and disconnects.
 * received_, complete_ and stopping_ are atomics shared with the test's thread, which reads the
 * progress while the server thread writes it. The destructor sets stopping_, which the server's
 * loops check between their waits, and then joins the thread.
 */
#include "support/SlowHttpServer.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>

#include <sys/socket.h>

namespace vtest {

SlowHttpServer::SlowHttpServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    std::promise<quint16> listening;
    std::future<quint16> port = listening.get_future();
    // The lambda holds a reference to the local promise; it stays valid because port.get() below
    // waits for set_value().
    thread_.reset(QThread::create([this, &listening] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        // A receive window of a real uplink's size, set before any connection arrives (the
        // accepted sockets inherit it): otherwise loopback buffers take megabytes at once and the
        // client's progress says nothing of what the server really read.
        const int window = 32 * 1024;
        ::setsockopt(static_cast<int>(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &window,
                     sizeof window);
        listening.set_value(server.serverPort());
        serve(server);
    }));
    thread_->start();
    port_ = port.get();
}

SlowHttpServer::~SlowHttpServer() {
    stopping_ = true;
    thread_->wait();
}

QString SlowHttpServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/LGPD").arg(port_);
}

void SlowHttpServer::serve(QTcpServer& server) {
    while (!stopping_) {
        if (!server.waitForNewConnection(100))
            continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        socket->setReadBufferSize(16 * 1024);
        QByteArray head;
        while (!head.contains("\r\n\r\n") && !stopping_) {
            // One byte at a time, so that reading stops exactly at the blank line and no body byte
            // lands in head.
            if (socket->bytesAvailable())
                head += socket->read(1);
            else if (!socket->waitForReadyRead(100) &&
                     socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        qint64 length = 0;
        // mid(15) skips the 15 characters of "content-length:", so "Content-Length: 1000\r" gives
        // 1000; without that header the body length stays 0.
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        received_ = 0;
        complete_ = false;
        QElapsedTimer clock;
        clock.start();
        while (received_ < length && !stopping_ &&
               socket->state() == QAbstractSocket::ConnectedState) {
            qint64 allowed = length - received_;
            // The budget grows with time: at 32768 bytes per second, 500 ms in allows 16384 bytes
            // in all, so with 10000 received 6384 more may be read.
            if (behaviour_.readBytesPerSecond > 0)
                allowed = qMin(allowed, behaviour_.readBytesPerSecond * clock.elapsed() / 1000 -
                                            received_.load());
            if (allowed <= 0 || !socket->bytesAvailable()) {
                socket->waitForReadyRead(20);
                if (allowed <= 0)
                    QThread::msleep(20);
                continue;
            }
            received_ += socket->read(qMin<qint64>(allowed, 16 * 1024)).size();
        }
        // A client that left, or a stop, before the whole body arrived skips the reply; complete_
        // stays false.
        if (received_ < length)
            continue;
        complete_ = true;
        QElapsedTimer silence;
        silence.start();
        while (silence.elapsed() < behaviour_.silenceMs && !stopping_)
            QThread::msleep(20);
        QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           QByteArray::number(behaviour_.replyBody.size()) +
                           "\r\nConnection: close\r\n\r\n" + behaviour_.replyBody;
        socket->write(reply);
        while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(1000) && !stopping_) {
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(1000);
    }
}

}  // namespace vtest
