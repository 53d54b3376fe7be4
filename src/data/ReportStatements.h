#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

// Every statement of the client reports: the header and detail statements assembled from the
// criteria of the report window.
namespace reports {

enum class ReportKind {
    DetalhadoPorData = 0,
    ResumidoPorData = 1,
    DetalhadoPorCliente = 2,
    ResumidoPorCliente = 3,
    ResumidoPorUsuario = 4,
    ResumidoPorUsuarioData = 5,
    ResumidoPorUsuarioCliente = 6,
    DetalhadoPorUsuarioData = 7,
};
constexpr int kReportKindCount = 8;

struct ReportCriteria {
    int kind = 0;
    int codEmpresa = 0;
    int nivel = 0;        // the session's level: 1 chooses users, any other sees only its own
    int codUsuario = 0;   // the session's user
    QList<int> usuarios;  // the codes selected in the user list, in list order
    std::optional<QDate> dataInicial;
    std::optional<QDate> dataFinal;
    QString cpf;  // masked text; empty when the field is blank
};

struct ReportStatement {
    QString sql;
    // Parameter names and values, in the order they are bound.
    QList<QPair<QString, QVariant>> values;
};

// The header statement: one row per group of the kind.
ReportStatement headerStatement(const ReportCriteria& criteria);
// The detail statement, for the kinds whose project reads one (0, 2, 5, 6 and 7).
std::optional<ReportStatement> detailStatement(const ReportCriteria& criteria);
// The revoked contracts among those the criteria cover (kept apart from the report's own
// statements): COD_CONTRATO, DATA, CPF, NOME_CONTRATO, COD_USUARIO.
ReportStatement revokedStatement(const ReportCriteria& criteria);
// The project file (without folder and extension) a kind runs.
QString projectName(int kind);
// The radio item of a kind.
QString kindCaption(int kind);
// True for the kinds only a level-1 user is offered.
inline bool isUserKind(int kind) {
    return kind >= 4;
}

}  // namespace reports
