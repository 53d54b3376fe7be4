#pragma once

#include <QDir>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "Forms.h"
#include "HttpServer.h"
#include "ServiceRecord.h"
#include "Store.h"

class QFile;

namespace assinatura {

struct ServiceOptions {
    QString driver = QStringLiteral("MySQL");
    QString dbServer;
    int dbPort = 3366;
    QString dbUser;
    QString dbPassword;
    QString dbName;

    QHostAddress listenAddress = QHostAddress::Any;
    quint16 listenPort = 81;
    QString tlsCert;
    QString tlsKey;
    quint16 tlsPort = 8443;
    QString documentsDir;
    QString publicUrl;  // e.g. https://assina.example.com/LGPD; else taken from the request
    QString logFile;    // empty: standard output
};

// Reads config.ini (when there is one at --config or in the current directory) and then the
// command line, which wins. Nothing and the reason when the arguments do not make sense.
std::optional<ServiceOptions> parseOptions(const QStringList& arguments, QString* error);

// The signature service: tokens, contract documents, uploads, the signing pages.
class SignatureService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxPdfBytes = 20 * 1024 * 1024;
    static constexpr qint64 maxUploadBodyBytes = 48 * 1024 * 1024;
    static constexpr qint64 maxSigningBodyBytes = 2 * 1024 * 1024;
    static constexpr qint64 maxOtherBodyBytes = 64 * 1024;
    static constexpr int maxEvidenceBytes = 60000;  // the column holds 65,535

    explicit SignatureService(ServiceOptions options, QObject* parent = nullptr);
    ~SignatureService() override;

    // Connects, creates the service's tables and listens. Throws platform::Error with a
    // one-line reason for the operator.
    void start();
    quint16 port() const { return http_->port(); }
    quint16 tlsPort() const { return http_->tlsPort(); }
    const QString& documentsDir() const { return documentsDir_; }

    HttpResponse handle(const HttpRequest& request);

private:
    HttpResponse login(const HttpRequest& request);
    HttpResponse generate(const HttpRequest& request);
    HttpResponse upload(const HttpRequest& request);
    HttpResponse signingGate(const HttpRequest& request);
    HttpResponse verify(const HttpRequest& request);
    HttpResponse sign(const HttpRequest& request);
    HttpResponse document(const HttpRequest& request);
    HttpResponse staffLogin(const HttpRequest& request);
    HttpResponse revokeConsent(const HttpRequest& request);
    // A form posted by a signer who passed the gate: the form and the contract, or the answer
    // that refuses it (malformed, or no signer session for that number).
    struct SignerPost {
        std::optional<Form> form;
        std::optional<Contract> contract;
        std::optional<HttpResponse> refusal;
    };
    SignerPost signerPost(const HttpRequest& request);

    HttpResponse termPage(const Contract& contract, int status, const QString& error);
    HttpResponse signedPage(const Contract& contract, bool justSigned, int status,
                            const QString& error = QString());
    // What a signer who passed the gate sees: the revocation, the signed page or the term.
    HttpResponse signerPage(const Contract& contract, int status);
    HttpResponse revokedPage(const Contract& contract, const lgpd::Revocation& revocation,
                             bool justRevoked, int status);
    // The signed document again, its evidence page now listing the revocation.
    QByteArray revokedDocument(const Contract& contract, const lgpd::Revocation& revocation,
                               const HttpRequest& request);
    QString signingAddress(const HttpRequest& request, const QString& protocolo) const;
    QString signedDocumentOf(const Contract& contract) const;
    QString writeDocument(const Contract& contract, const QString& name, const QByteArray& bytes);
    void log(const QString& line);
    // The record of the signing page shown to the client, written before it is shown.
    void recordPageOpened(const HttpRequest& request, const Contract& contract);

    ServiceOptions options_;
    QString documentsDir_;
    std::unique_ptr<platform::Connection> connection_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<ServiceRecord> record_;
    HttpServer* http_ = nullptr;
    std::unique_ptr<QFile> logFile_;
};

}  // namespace assinatura
