/*
 * Registers, reads and polls the revocation of a contract's consent. revoke first checks the
 * reason. Then, inside one inTransaction call, it locks the contract row, looks for an earlier
 * revocation, inserts into revogacao and writes the ConsentimentoRevogado record on the same
 * connection. Afterwards it reads the stored row back with revocationOf. RevocationPoll keeps one
 * prepared statement and one result table for repeated lookups by protocol and company.
 */
#include "lgpd/Revocation.h"

#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

#include "platform/Clock.h"
#include "platform/Connection.h"

namespace lgpd {

namespace {

// Filtering by company makes another company's contract NotFound. The third column is a boolean
// for whether the contract has a signature. "for update" holds the row until the transaction ends,
// so two revokes of one contract run one after the other.
const QString kContratoBloqueado = QStringLiteral(
    "select PROTOCOLO, CPF, ASSINATURA is not null from contrato where COD_CONTRATO=? and "
    "COD_EMPRESA=? for update");
// A locking read: it sees a revocation another machine committed while we waited for the row.
const QString kRevogacaoBloqueada =
    QStringLiteral("select COD_CONTRATO from revogacao where COD_CONTRATO=? lock in share mode");
const QString kInsere = QStringLiteral(
    "insert into revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, COD_USUARIO, CANAL, MOTIVO) "
    "values (?, ?, ?, ?, ?, ?)");
// The left join keeps a revocation that has no registering user, such as one from the signing
// pages, and gives it an empty name.
const QString kRevogacao = QStringLiteral(
    "select r.COD_CONTRATO, r.DATA_HORA, r.COD_USUARIO, u.NOME, r.CANAL, r.MOTIVO from revogacao r "
    "left join usuario u on u.COD_USUARIO=r.COD_USUARIO and u.COD_EMPRESA=r.COD_EMPRESA "
    "where r.COD_CONTRATO=?");
const QString kRevogadoEm = QStringLiteral(
    "select r.DATA_HORA from contrato c join revogacao r on r.COD_CONTRATO=c.COD_CONTRATO "
    "where c.PROTOCOLO=:protocolo and c.COD_EMPRESA=:cod_empresa");

// Runs one statement and hands the query to `read` while it is positioned before its rows.
template <typename Read>
void query(platform::Connection& connection, platform::Connection::Kind kind, const QString& sql,
           const QVariantList& values, Read&& read) {
    // Prepare and exec failures are thrown through throwSqlError. read is called only after a
    // successful exec and must call next() itself to reach the first row.
    connection.run(kind, [&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (!q.prepare(sql))
            platform::throwSqlError(q.lastError());
        for (const QVariant& value : values)
            q.addBindValue(value);
        if (!q.exec())
            platform::throwSqlError(q.lastError());
        read(q);
    });
}

// Drops the milliseconds, so 10:15:30.750 becomes 10:15:30 and the stored text agrees with the
// time to the second.
QDateTime wholeSeconds(QDateTime moment) {
    const QTime t = moment.time();
    moment.setTime(QTime(t.hour(), t.minute(), t.second()));
    return moment;
}

}  // namespace

QStringList staffChannels() {
    return {CanalPresencial, CanalTelefone, CanalEmail, CanalCarta};
}

RevokeResult revoke(platform::Connection& connection, int codContrato, const QString& canal,
                    const QString& motivo, const Actor& actor) {
    // The reason is checked before any database access, so an empty or over-long reason never
    // opens a transaction. Length is counted after trimming, so 2000 characters with spaces around
    // them still pass.
    const QString reason = motivo.trimmed();
    if (reason.isEmpty())
        return {RevokeOutcome::NoReason, std::nullopt};
    if (reason.size() > maxMotivoLength)
        return {RevokeOutcome::ReasonTooLong, std::nullopt};
    using Kind = platform::Connection::Kind;
    RevokeResult result;
    try {
        platform::inTransaction(connection, [&] {
            QString protocolo;
            QString cpf;
            bool found = false;
            bool assinado = false;
            query(connection, Kind::Read, kContratoBloqueado, {codContrato, actor.codEmpresa},
                  [&](QSqlQuery& q) {
                      found = q.next();
                      if (!found)
                          return;
                      protocolo = q.value(0).toString().trimmed();
                      cpf = q.value(1).toString().trimmed();
                      assinado = q.value(2).toBool();
                  });
            bool revoked = false;
            if (found)
                query(connection, Kind::Read, kRevogacaoBloqueada, {codContrato},
                      [&](QSqlQuery& q) { revoked = q.next(); });
            // The cases are checked in this order: a missing contract wins over an existing
            // revocation, which wins over an unsigned contract.
            if (!found || revoked || !assinado) {
                result.outcome = !found    ? RevokeOutcome::NotFound
                                 : revoked ? RevokeOutcome::AlreadyRevoked
                                           : RevokeOutcome::NotSigned;
                return;
            }
            const QDateTime now = wholeSeconds(platform::Clock::now());
            // The time is bound as formatted text. An actor without a user stores a null
            // COD_USUARIO.
            query(
                connection, Kind::Write, kInsere,
                {codContrato, actor.codEmpresa, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 actor.codUsuario ? QVariant(*actor.codUsuario)
                                  : QVariant(QMetaType::fromType<int>()),
                 canal, reason},
                [](QSqlQuery&) {});
            // Written inside the same transaction callback as the insert, so the revocation and
            // its record share one transaction, and a failure here throws out of inTransaction.
            record(connection, actor,
                   {op::ConsentimentoRevogado, protocolo, cpf,
                    QJsonObject{{QStringLiteral("canal"), canal},
                                {QStringLiteral("motivo"), reason}}});
            result.outcome = RevokeOutcome::Revoked;
        });
    } catch (const platform::ConnectionLost&) {
        // A lost connection is rethrown unchanged, before the DbError handler could take it for a
        // duplicate.
        throw;
    } catch (const platform::DbError&) {
        // The unique key: a revocation that did not wait for the contract's row came first.
        if (!revocationOf(connection, codContrato))
            throw;
        result.outcome = RevokeOutcome::AlreadyRevoked;
    }
    // The row is read again after the transaction, so the result carries the stored row and the
    // user's name, both for a new revocation and for the one that came first.
    if (result.outcome == RevokeOutcome::Revoked || result.outcome == RevokeOutcome::AlreadyRevoked)
        result.revocation = revocationOf(connection, codContrato);
    return result;
}

// Only the first row is read. A null COD_USUARIO leaves codUsuario empty.
std::optional<Revocation> revocationOf(platform::Connection& connection, int codContrato) {
    std::optional<Revocation> found;
    query(connection, platform::Connection::Kind::Read, kRevogacao, {codContrato},
          [&](QSqlQuery& q) {
              if (!q.next())
                  return;
              Revocation r;
              r.codContrato = q.value(0).toInt();
              r.dataHora = q.value(1).toDateTime();
              if (!q.value(2).isNull())
                  r.codUsuario = q.value(2).toInt();
              r.nomeUsuario = q.value(3).toString();
              r.canal = q.value(4).toString();
              r.motivo = q.value(5).toString();
              found = r;
          });
    return found;
}

// The statement is attached to the connection once, here; each revokedAt call only executes it.
RevocationPoll::RevocationPoll(platform::Connection& connection)
    : connection_(connection), statement_(&connection) {
    statement_.setSql(kRevogadoEm);
}

std::optional<QDateTime> RevocationPoll::revokedAt(const QString& protocolo, int codEmpresa) {
    connection_.run(platform::Connection::Kind::Read, [&](const QSqlDatabase&) {
        statement_.execute({protocolo, codEmpresa}, &result_);
    });
    // No row and a null date both mean not revoked. result_ is overwritten by every call.
    if (result_.rowCount() == 0 || result_.isNull(0, 0))
        return std::nullopt;
    return result_.value(0, 0).toDateTime();
}

// Shows minutes only; the seconds of the stored time are left out.
QString revokedText(const QDateTime& when) {
    return QStringLiteral("Consentimento Revogado em ") +
           when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

}  // namespace lgpd
