/*
 * Keeps the signature service's database state: login tokens and signer sessions stored only as
 * SHA-256 digests with an expiry, a failure count per protocol number that turns into a timed
 * lock, and the contract rows that are read and then marked signed. Every query goes through run,
 * which prepares the SQL, binds positional values and throws platform::DbError on any failure, so
 * a caller gets either a result or an exception. Moments are stored as UTC text and compared in
 * SQL against the current UTC time. createTables builds the service's three tables before the lgpd
 * ones.
 */
#include "Store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "Forms.h"
#include "lgpd/Schema.h"
#include "platform/Clock.h"
#include "platform/Errors.h"

namespace assinatura {

namespace {
// The three tables the service owns; IF NOT EXISTS lets createTables run on every start without
// touching rows already there.
const char* const tableStatements[] = {
    "CREATE TABLE IF NOT EXISTS `assinatura_token` ("
    " `TOKEN_SHA256` char(64) NOT NULL, `COD_EMPRESA` int(11) NOT NULL,"
    " `COD_USUARIO` int(11) NOT NULL, `EMITIDO` datetime NOT NULL, `EXPIRA` datetime NOT NULL,"
    " PRIMARY KEY (`TOKEN_SHA256`), KEY `assinatura_token_expira` (`EXPIRA`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    "CREATE TABLE IF NOT EXISTS `assinatura_tentativa` ("
    " `PROTOCOLO` varchar(15) NOT NULL, `FALHAS` int(11) NOT NULL DEFAULT 0,"
    " `BLOQUEADO_ATE` datetime DEFAULT NULL, PRIMARY KEY (`PROTOCOLO`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
    "CREATE TABLE IF NOT EXISTS `assinatura_sessao` ("
    " `SESSAO_SHA256` char(64) NOT NULL, `COD_CONTRATO` int(11) NOT NULL,"
    " `EXPIRA` datetime NOT NULL, PRIMARY KEY (`SESSAO_SHA256`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
};

// Only this digest of a token or session reaches the database, and lookups hash the presented
// value the same way, so the stored rows do not hold the usable secret.
QString digest(const QString& secret) {
    return sha256Hex(secret.toUtf8());
}

QDateTime nowUtc() {
    return platform::Clock::now().toUTC();
}
}  // namespace

// One fixed layout, always converted to UTC first, so stored values compare in time order; for
// example 21:00 local at UTC-3 is written as 00:00:00 of the next day.
QString Store::utcText(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Values bind to the ? marks in the order given. A failed prepare or exec throws instead of
// handing back a failed query.
QSqlQuery Store::run(const QString& sql, const QVariantList& values) {
    QSqlQuery query(connection_.db());
    if (!query.prepare(sql))
        throw platform::DbError(query.lastError().text());
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw platform::DbError(query.lastError().text());
    return query;
}

// A connection that reports open may have been dropped by the server; the SELECT 1 probe catches
// that, and only then is open called again.
void Store::ensureOpen() {
    if (connection_.isOpen()) {
        QSqlQuery ping(connection_.db());
        if (ping.exec(QStringLiteral("SELECT 1")))
            return;
    }
    connection_.open();
}

void Store::createTables() {
    for (const char* statement : tableStatements)
        run(QString::fromLatin1(statement));
    lgpd::createTables(connection_);
}

std::optional<TokenOwner> Store::checkLogin(const QString& login, const QString& senha,
                                            int codEmpresa) {
    // The program's own login rule, narrowed to the company the token is for.
    QSqlQuery q = run(QStringLiteral("select u.COD_USUARIO from usuario u where u.login=? and "
                                     "u.senha=password(?) and u.situacao=1 and u.cod_empresa=?"),
                      {login, senha, codEmpresa});
    // No row covers a wrong login or password, an inactive user and a user of another company
    // alike; the caller cannot tell these apart.
    if (!q.next())
        return std::nullopt;
    return TokenOwner{codEmpresa, q.value(0).toInt()};
}

// Expired tokens are swept on every issue. The plain token is returned once and only its digest is
// kept, so it cannot be read back later; it lives tokenHours * 3600 seconds from now.
QString Store::issueToken(const TokenOwner& owner) {
    const QDateTime now = nowUtc();
    run(QStringLiteral("delete from assinatura_token where EXPIRA<?"), {utcText(now)});
    const QString token = randomToken();
    run(QStringLiteral("insert into assinatura_token (TOKEN_SHA256, COD_EMPRESA, COD_USUARIO, "
                       "EMITIDO, EXPIRA) values (?, ?, ?, ?, ?)"),
        {digest(token), owner.codEmpresa, owner.codUsuario, utcText(now),
         utcText(now.addSecs(tokenHours * 3600))});
    return token;
}

std::optional<TokenOwner> Store::tokenOwner(const QString& token) {
    // Only 43-character values are looked up; anything else is refused without a query.
    if (token.size() != 43)
        return std::nullopt;
    QSqlQuery q = run(QStringLiteral("select COD_EMPRESA, COD_USUARIO from assinatura_token "
                                     "where TOKEN_SHA256=? and EXPIRA>?"),
                      {digest(token), utcText(nowUtc())});
    if (!q.next())
        return std::nullopt;
    return TokenOwner{q.value(0).toInt(), q.value(1).toInt()};
}

std::optional<Company> Store::company(int codEmpresa) {
    QSqlQuery q = run(QStringLiteral("select COD_EMPRESA, NOME, CNPJ, MODELO_CONTRATO, "
                                     "ASSINATURA_EMPRESA from empresa where COD_EMPRESA=?"),
                      {codEmpresa});
    if (!q.next())
        return std::nullopt;
    return Company{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                   q.value(3).toString(), q.value(4).toString()};
}

namespace {
const QString contractSelect = QStringLiteral(
    "select c.COD_CONTRATO, c.COD_EMPRESA, c.PROTOCOLO, c.DATA, c.HORA, c.NOME_CONTRATO, c.CPF, "
    "c.TIPO_DOCUMENTO, c.DATA_NASCIMENTO, c.CIDADE, c.ESTADO, c.TELEFONE, c.EMAIL, "
    "c.NOME_RESPONSAVEL, c.CPF_RESPONSAVEL, t.NOME as TIPO_NOME, c.NUMERO_GERENCIAMENTO, "
    "c.ASSINATURA, c.LOCAL_ARQUIVO from contrato c "
    "left join tipo_contrato t on t.COD_TIPO_CONTRATO=c.TIPO_CONTRATO ");
}

// Columns are read by position, so their order must match contractSelect exactly. No row gives
// nullopt; text fields are trimmed of padding.
std::optional<Contract> Store::readContract(QSqlQuery& q) {
    if (!q.next())
        return std::nullopt;
    Contract c;
    c.codContrato = q.value(0).toInt();
    c.codEmpresa = q.value(1).toInt();
    c.protocolo = q.value(2).toString().trimmed();
    c.data = q.value(3).toDate();
    c.hora = q.value(4).toTime();
    c.nome = q.value(5).toString().trimmed();
    c.documento = q.value(6).toString().trimmed();
    c.tipoDocumento = q.value(7).toString();
    c.nascimento = q.value(8).toDate();
    c.cidade = q.value(9).toString().trimmed();
    c.estado = q.value(10).toString().trimmed();
    c.telefone = q.value(11).toString().trimmed();
    c.email = q.value(12).toString().trimmed();
    c.nomeResponsavel = q.value(13).toString().trimmed();
    c.cpfResponsavel = q.value(14).toString().trimmed();
    c.tipoContrato = q.value(15).toString();
    c.numeroDocumento = q.value(16).toString().trimmed();
    c.assinatura = q.value(17).isNull() ? QString() : q.value(17).toString();
    // Any value, an empty one too, means signed: keep it apart from NULL.
    if (!q.value(17).isNull() && c.assinatura.isNull())
        c.assinatura = QStringLiteral("");
    c.localArquivo = q.value(18).toString();
    return c;
}

std::optional<Contract> Store::contractByProtocol(const QString& protocolo) {
    // Codes are unique across companies, so a protocol number names one contract.
    QSqlQuery q = run(contractSelect + QStringLiteral("where c.PROTOCOLO=? order by "
                                                      "c.COD_CONTRATO limit 1"),
                      {protocolo});
    return readContract(q);
}

// With forUpdate the row is read with FOR UPDATE, which holds a lock on it only inside an open
// transaction.
std::optional<Contract> Store::contractByCode(int codContrato, bool forUpdate) {
    QSqlQuery q = run(contractSelect + QStringLiteral("where c.COD_CONTRATO=?") +
                          (forUpdate ? QStringLiteral(" for update") : QString()),
                      {codContrato});
    return readContract(q);
}

// Gives the lock's end only while it is still ahead of now. The DATETIME comes back without a
// zone, so it is marked UTC to match how utcText wrote it.
std::optional<QDateTime> Store::lockedUntil(const QString& protocolo) {
    QSqlQuery q = run(QStringLiteral("select BLOQUEADO_ATE from assinatura_tentativa where "
                                     "PROTOCOLO=? and BLOQUEADO_ATE>?"),
                      {protocolo, utcText(nowUtc())});
    if (!q.next())
        return std::nullopt;
    QDateTime until = q.value(0).toDateTime();
    until.setTimeSpec(Qt::UTC);
    return until;
}

// Adds one failure for the protocol number, creating the row on first use. When the count reaches
// maxFailures, the count goes back to 0, the lock is set lockMinutes ahead, and true tells the
// caller that this failure caused the lock.
bool Store::recordFailure(const QString& protocolo) {
    const QDateTime now = nowUtc();
    // An expired lock starts a fresh count.
    run(QStringLiteral("insert into assinatura_tentativa (PROTOCOLO, FALHAS, BLOQUEADO_ATE) "
                       "values (?, 1, null) on duplicate key update "
                       "FALHAS=if(BLOQUEADO_ATE is not null and BLOQUEADO_ATE<=?, 1, FALHAS+1), "
                       "BLOQUEADO_ATE=null"),
        {protocolo, utcText(now)});
    QSqlQuery q = run(QStringLiteral("select FALHAS from assinatura_tentativa where PROTOCOLO=?"),
                      {protocolo});
    // A missing row or a count still below maxFailures leaves the number unlocked.
    if (!q.next() || q.value(0).toInt() < maxFailures)
        return false;
    run(QStringLiteral("update assinatura_tentativa set FALHAS=0, BLOQUEADO_ATE=? where "
                       "PROTOCOLO=?"),
        {utcText(now.addSecs(lockMinutes * 60)), protocolo});
    return true;
}

// Drops both the count and any lock for the number.
void Store::clearFailures(const QString& protocolo) {
    run(QStringLiteral("delete from assinatura_tentativa where PROTOCOLO=?"), {protocolo});
}

// Same scheme as issueToken: sweep expired rows, store the digest, return the plain value once. It
// lives signerSessionMinutes * 60 seconds.
QString Store::openSignerSession(int codContrato) {
    const QDateTime now = nowUtc();
    run(QStringLiteral("delete from assinatura_sessao where EXPIRA<?"), {utcText(now)});
    const QString session = randomToken();
    run(QStringLiteral("insert into assinatura_sessao (SESSAO_SHA256, COD_CONTRATO, EXPIRA) "
                       "values (?, ?, ?)"),
        {digest(session), codContrato, utcText(now.addSecs(signerSessionMinutes * 60))});
    return session;
}

// The same 43-character gate as tokenOwner, then a lookup by digest of a session that has not yet
// expired.
std::optional<int> Store::signerContract(const QString& session) {
    if (session.size() != 43)
        return std::nullopt;
    QSqlQuery q = run(QStringLiteral("select COD_CONTRATO from assinatura_sessao where "
                                     "SESSAO_SHA256=? and EXPIRA>?"),
                      {digest(session), utcText(nowUtc())});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

void Store::setLocalArquivo(int codContrato, const QString& localArquivo) {
    run(QStringLiteral("update contrato set LOCAL_ARQUIVO=? where COD_CONTRATO=?"),
        {localArquivo, codContrato});
}

// The ASSINATURA is null condition makes signing happen once: a repeat or concurrent attempt
// updates no row and returns false, and the first evidence stays in place. The moment is formatted
// as passed, without the UTC conversion that utcText applies.
bool Store::recordSignature(int codContrato, const QString& evidence, const QDateTime& when,
                            const QString& localArquivo) {
    QSqlQuery q = run(QStringLiteral("update contrato set ASSINATURA=?, DATA_HORA_ASSINATURA=?, "
                                     "LOCAL_ARQUIVO=? where COD_CONTRATO=? and ASSINATURA is null"),
                      {evidence, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), localArquivo,
                       codContrato});
    return q.numRowsAffected() == 1;
}

}  // namespace assinatura
