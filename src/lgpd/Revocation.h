#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "lgpd/OperationRecord.h"
#include "platform/Statement.h"

namespace platform {
class Connection;
}

namespace lgpd {

// How the data subject asked for the revocation. The signing pages use the last one.
inline const QString CanalPresencial = QStringLiteral("Presencial");
inline const QString CanalTelefone = QStringLiteral("Telefone");
inline const QString CanalEmail = QStringLiteral("E-mail");
inline const QString CanalCarta = QStringLiteral("Carta");
inline const QString CanalOnline = QStringLiteral("Online");
// The channels a staff member may register, in the order the window offers them.
QStringList staffChannels();

constexpr int maxMotivoLength = 2000;

// One row of `revogacao`, with the registering user's name when there was one.
struct Revocation {
    int codContrato = 0;
    QDateTime dataHora;
    std::optional<int> codUsuario;
    QString nomeUsuario;
    QString canal;
    QString motivo;
};

enum class RevokeOutcome { Revoked, NoReason, ReasonTooLong, NotFound, NotSigned, AlreadyRevoked };

struct RevokeResult {
    RevokeOutcome outcome = RevokeOutcome::NotFound;
    // The new revocation, or for AlreadyRevoked the one that came first.
    std::optional<Revocation> revocation;
};

// Revokes the consent of a signed contract of the actor's company: the revocation and its
// record in one transaction, or neither. The contract row is locked first, so two machines
// revoking at once get one revocation and one AlreadyRevoked. Throws when the database fails.
RevokeResult revoke(platform::Connection& connection, int codContrato, const QString& canal,
                    const QString& motivo, const Actor& actor);

std::optional<Revocation> revocationOf(platform::Connection& connection, int codContrato);
// When the contract of a protocol and company was revoked: what the signature poll reads every
// second, so its statement is prepared once for as long as the connection lives.
class RevocationPoll {
public:
    explicit RevocationPoll(platform::Connection& connection);
    std::optional<QDateTime> revokedAt(const QString& protocolo, int codEmpresa);

private:
    platform::Connection& connection_;
    platform::Statement statement_;
    platform::ResultTable result_;
};

// "Consentimento Revogado em dd/mm/aaaa hh:nn".
QString revokedText(const QDateTime& when);

}  // namespace lgpd
