/*
 * Builds the SQL text and the ordered parameter list of each client report from ReportCriteria.
 * Every public function first checks the kind through infoOf, which throws platform::Error outside
 * 0..7. It then hands a base statement and a tail to assemble, which inserts the user, date and
 * CPF conditions between them and collects the matching values. Header statements pick their
 * grouping by kind, and only some kinds have a detail statement. The revoked statement reuses the
 * same filters over the contract–revocation join.
 */
#include "data/ReportStatements.h"

#include <QStringList>
#include <array>

#include "platform/Errors.h"

namespace reports {
namespace {

struct KindInfo {
    const char* caption;
    const char* project;
};

// Indexed by the ReportKind value, so the entries must follow the enum's order.
constexpr std::array<KindInfo, kReportKindCount> kKinds = {{
    {"Detalhado por Data", "relatorio_data_detalhado"},
    {"Resumido por Data", "relatorio_data_resumido"},
    {"Detalhado por Cliente", "relatorio_cliente_detalhado"},
    {"Resumido por Cliente", "relatorio_cliente_resumido"},
    {"Resumido por Usuário", "relatorio_usuario_resumido"},
    {"Resumido por Usuário/Data", "relatorio_usuario_data"},
    {"Resumido por Usuário/Cliente", "relatorio_usuario_cliente"},
    {"Detalhado  por Usuário/Data", "relatorio_usuario_detalhe"},
}};

// Throws for any kind outside the table. Callers use it both as a check and as the way into the
// table.
const KindInfo& infoOf(int kind) {
    if (kind < 0 || kind >= kReportKindCount)
        throw platform::Error(QStringLiteral("Tipo de relatório inválido: %1").arg(kind));
    return kKinds[size_t(kind)];
}

const QString kHeaderBase = QStringLiteral(
    "SELECT *, COUNT(COD_CONTRATO)as total FROM contrato c WHERE COD_EMPRESA=:COD_EMPRESA");
const QString kHeaderUserBase = QStringLiteral(
    "SELECT u.NOME as NOME_USUARIO,c.*, COUNT(COD_CONTRATO)as total FROM contrato c, usuario u "
    "WHERE c.COD_USUARIO=u.COD_USUARIO and c.COD_EMPRESA=:COD_EMPRESA");
const QString kDetailBase =
    QStringLiteral("SELECT * FROM contrato c WHERE COD_EMPRESA=:COD_EMPRESA ");

// The revoked contracts among those a report covers, with the columns its groups are keyed by.
const QString kRevokedBase = QStringLiteral(
    "SELECT c.COD_CONTRATO, c.DATA, c.CPF, c.NOME_CONTRATO, c.COD_USUARIO FROM contrato c, "
    "revogacao r WHERE r.COD_CONTRATO=c.COD_CONTRATO and c.COD_EMPRESA=:COD_EMPRESA");

// Kinds 0–1 group by date. Kinds 2–3 group by client document ordered by name. Kinds 4–7, the user
// kinds, group by u.COD_USUARIO, which only the joined kHeaderUserBase provides.
QString headerTail(int kind) {
    if (kind <= 1)
        return QStringLiteral(" GROUP by DATA ORDER by DATA");
    if (kind <= 3)
        return QStringLiteral(" GROUP by CPF ORDER by NOME_CONTRATO");
    return QStringLiteral(" GROUP by u.COD_USUARIO ORDER by DATA");
}

// The user codes the statement is limited to: the session's own for an ordinary user, the
// selected ones for an administrator, none (every user) when nothing is selected.
enum class UserFilter { None, Own, Selected };

// Any nivel other than 1 is limited to its own code, whatever usuarios holds. A level-1 user with
// an empty list gets no user condition at all.
UserFilter userFilterOf(const ReportCriteria& c) {
    if (c.nivel != 1)
        return UserFilter::Own;
    return c.usuarios.isEmpty() ? UserFilter::None : UserFilter::Selected;
}

// One marker per selected code, numbered by its position in the list: three selections give
// COD_USUARIO0, COD_USUARIO1 and COD_USUARIO2.
QString selectedCodeName(int index) {
    return QStringLiteral("COD_USUARIO%1").arg(index);
}

// Base text, the filter pieces that apply (prefixed with "c." where the statement joins users),
// tail; values in binding order: dates, CPF, company, users.
ReportStatement assemble(const ReportCriteria& c, const QString& base, const QString& tail,
                         bool prefixed) {
    // The prefix qualifies the filter columns in the statements that join a second table, so each
    // condition names the contract table.
    const QString p = prefixed ? QStringLiteral("c.") : QString();
    ReportStatement s;
    s.sql = base;
    const UserFilter users = userFilterOf(c);
    if (users == UserFilter::Own) {
        s.sql += QStringLiteral(" and %1COD_USUARIO in(:COD_USUARIO)").arg(p);
    } else if (users == UserFilter::Selected) {
        QStringList markers;
        for (int i = 0; i < c.usuarios.size(); ++i)
            markers << QLatin1Char(':') + selectedCodeName(i);
        s.sql +=
            QStringLiteral(" and %1COD_USUARIO in(%2)").arg(p, markers.join(QStringLiteral(", ")));
    }
    if (c.dataInicial)
        s.sql += QStringLiteral(" and %1DATA>=:data_inicial").arg(p);
    if (c.dataFinal)
        s.sql += QStringLiteral(" and %1DATA<=:data_final").arg(p);
    if (!c.cpf.isEmpty())
        s.sql += QStringLiteral(" and %1CPF=:CPF").arg(p);
    // The tail goes after every condition, since GROUP BY and ORDER BY must follow the WHERE
    // clause.
    s.sql += tail;

    // Each value is appended under the same test as its marker, so every marker in the text has
    // one value. COD_EMPRESA is always added because every base text contains :COD_EMPRESA.
    if (c.dataInicial)
        s.values.append({QStringLiteral("data_inicial"), *c.dataInicial});
    if (c.dataFinal)
        s.values.append({QStringLiteral("data_final"), *c.dataFinal});
    if (!c.cpf.isEmpty())
        s.values.append({QStringLiteral("CPF"), c.cpf});
    s.values.append({QStringLiteral("COD_EMPRESA"), c.codEmpresa});
    if (users == UserFilter::Own) {
        s.values.append({QStringLiteral("COD_USUARIO"), c.codUsuario});
    } else if (users == UserFilter::Selected) {
        for (int i = 0; i < c.usuarios.size(); ++i)
            s.values.append({selectedCodeName(i), c.usuarios.at(i)});
    }
    return s;
}

}  // namespace

ReportStatement headerStatement(const ReportCriteria& criteria) {
    // Called only for its range check; the result is not used.
    infoOf(criteria.kind);
    // User kinds (4 and up) take the base joined with usuario, which also supplies NOME_USUARIO,
    // and get c.-prefixed filters.
    const bool byUser = isUserKind(criteria.kind);
    return assemble(criteria, byUser ? kHeaderUserBase : kHeaderBase, headerTail(criteria.kind),
                    byUser);
}

std::optional<ReportStatement> detailStatement(const ReportCriteria& criteria) {
    infoOf(criteria.kind);
    // Kinds 1, 3 and 4 reach the default and have no detail statement. Out-of-range kinds have
    // already thrown in infoOf.
    switch (static_cast<ReportKind>(criteria.kind)) {
        case ReportKind::DetalhadoPorData:
            return assemble(criteria, kDetailBase, QStringLiteral("  ORDER by DATA"), false);
        case ReportKind::DetalhadoPorCliente:
            return assemble(criteria, kDetailBase, QStringLiteral(" ORDER by NOME_CONTRATO"),
                            false);
        case ReportKind::ResumidoPorUsuarioData:
            return assemble(
                criteria,
                QStringLiteral("SELECT data,COD_USUARIO,count(COD_EMPRESA)as total FROM "
                               "contrato c WHERE COD_EMPRESA=:COD_EMPRESA "),
                QStringLiteral(" group by data,COD_USUARIO ORDER by DATA"), false);
        case ReportKind::ResumidoPorUsuarioCliente:
            return assemble(criteria,
                            QStringLiteral("SELECT NOME_CONTRATO,COD_USUARIO,count(COD_EMPRESA)as "
                                           "total FROM contrato c WHERE COD_EMPRESA=:COD_EMPRESA "),
                            QStringLiteral(" group by NOME_CONTRATO,COD_USUARIO ORDER by DATA"),
                            false);
        // Same rows as kind 0, ordered by client name and then date.
        case ReportKind::DetalhadoPorUsuarioData:
            return assemble(criteria, kDetailBase, QStringLiteral(" ORDER by nome_contrato,DATA"),
                            false);
        default:
            return std::nullopt;
    }
}

ReportStatement revokedStatement(const ReportCriteria& criteria) {
    infoOf(criteria.kind);
    // An empty tail gives one row per revoked contract with no grouping. It is prefixed because
    // the base joins revogacao.
    return assemble(criteria, kRevokedBase, QString(), true);
}

// Both lookups throw through infoOf for an unknown kind.
QString projectName(int kind) {
    return QString::fromLatin1(infoOf(kind).project);
}

QString kindCaption(int kind) {
    return QString::fromUtf8(infoOf(kind).caption);
}

}  // namespace reports
