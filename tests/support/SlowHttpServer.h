#pragma once

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <memory>

class QTcpServer;

namespace vtest {

// A local HTTP server that reads the request at a given rate, stays silent for a while and then
// sends a given reply: a slow uplink, a stalled webservice, a hostile reply. One exchange per
// connection; it runs in a thread of its own because the client under test waits in its own
// event loop.
class SlowHttpServer {
public:
    struct Behaviour {
        qint64 readBytesPerSecond = 0;  // 0: as fast as it comes
        int silenceMs = 0;              // after the whole request, before the reply
        QByteArray replyBody = "{\"mensagem\":\"Contrato recebido\"}";
    };

    explicit SlowHttpServer(Behaviour behaviour);
    ~SlowHttpServer();
    SlowHttpServer(const SlowHttpServer&) = delete;
    SlowHttpServer& operator=(const SlowHttpServer&) = delete;

    quint16 port() const { return port_; }
    QString baseUrl() const;
    // Bytes of request body received so far.
    qint64 bodyReceived() const { return received_.load(); }
    bool requestComplete() const { return complete_.load(); }

private:
    void serve(QTcpServer& server);

    Behaviour behaviour_;
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
    std::atomic<qint64> received_{0};
    std::atomic<bool> complete_{false};
    std::atomic<bool> stopping_{false};
};

}  // namespace vtest
