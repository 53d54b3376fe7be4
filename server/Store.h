#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariantList>
#include <optional>

#include "lgpd/Revocation.h"
#include "platform/Connection.h"

class QSqlQuery;

namespace assinatura {

struct Company {
    int codEmpresa = 0;
    QString nome;
    QString cnpj;
    QString modeloContrato;
    QString assinaturaEmpresa;
};

struct Contract {
    int codContrato = 0;
    int codEmpresa = 0;
    QString protocolo;
    QDate data;
    QTime hora;
    QString nome;
    QString documento;
    QString tipoDocumento;
    QDate nascimento;
    QString cidade;
    QString estado;
    QString telefone;
    QString email;
    QString nomeResponsavel;
    QString cpfResponsavel;
    QString tipoContrato;  // the type's name
    QString numeroDocumento;
    QString assinatura;  // null until signed
    QString localArquivo;
    bool isSigned() const { return !assinatura.isNull(); }
};

struct TokenOwner {
    int codEmpresa = 0;
    int codUsuario = 0;
};

// Everything the service keeps or reads in the database. Tokens and signer sessions are
// stored as SHA-256 digests, so a copy of the tables hands out no working credential.
class Store {
public:
    static constexpr int tokenHours = 12;
    static constexpr int signerSessionMinutes = 60;
    static constexpr int maxFailures = 5;
    static constexpr int lockMinutes = 15;

    explicit Store(platform::Connection& connection) : connection_(connection) {}

    platform::Connection& connection() { return connection_; }
    // Creates the service's own tables when they are missing.
    void createTables();
    // Reopens the connection when the server dropped it.
    void ensureOpen();

    std::optional<TokenOwner> checkLogin(const QString& login, const QString& senha,
                                         int codEmpresa);
    QString issueToken(const TokenOwner& owner);
    std::optional<TokenOwner> tokenOwner(const QString& token);

    std::optional<Company> company(int codEmpresa);
    std::optional<Contract> contractByProtocol(const QString& protocolo);
    // With forUpdate the row stays locked until the surrounding transaction ends.
    std::optional<Contract> contractByCode(int codContrato, bool forUpdate = false);

    // The birth-date gate's lock: when set, no try is even looked at until then.
    std::optional<QDateTime> lockedUntil(const QString& protocolo);
    // Counts a wrong try; true when it locked the number.
    bool recordFailure(const QString& protocolo);
    void clearFailures(const QString& protocolo);

    QString openSignerSession(int codContrato);
    std::optional<int> signerContract(const QString& session);

    void setLocalArquivo(int codContrato, const QString& localArquivo);
    std::optional<lgpd::Revocation> revocation(int codContrato) {
        return lgpd::revocationOf(connection_, codContrato);
    }
    // Writes the signature only if none is there; false when another one came first.
    bool recordSignature(int codContrato, const QString& evidence, const QDateTime& when,
                         const QString& localArquivo);

private:
    QSqlQuery run(const QString& sql, const QVariantList& values = {});
    static QString utcText(const QDateTime& moment);
    static std::optional<Contract> readContract(QSqlQuery& query);

    platform::Connection& connection_;
};

}  // namespace assinatura
