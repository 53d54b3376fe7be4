#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace platform {
class Connection;
}

namespace lgpd {

// Who did it: a user of the program, the signature service on a user's token, or the client on
// the signing pages (no user).
struct Actor {
    int codEmpresa = 0;
    std::optional<int> codUsuario;
    QString usuario;  // the login, or what was typed at a failed login
    QString maquina;  // the machine's name, or the client's address for the service
    QString origem;   // OrigemVelunor or OrigemAssinatura
};
inline const QString OrigemVelunor = QStringLiteral("Velunor");
inline const QString OrigemAssinatura = QStringLiteral("Assinatura");

struct Operation {
    QString operacao;  // one of the names below
    QString objeto;    // protocol, user login, type name, company, report kind
    QString cpf;       // the data subject's document, when the operation concerns one
    // For a change, {"campo": {"de": old, "para": new}}; otherwise what the operation needs
    // to be understood later (criteria, a deleted row). Never a password.
    QJsonObject detalhes;
};

// The operations, as the record and its window name them.
namespace op {
inline const QString Login = QStringLiteral("Login");
inline const QString LoginRecusado = QStringLiteral("Login recusado");
inline const QString Bloqueio = QStringLiteral("Bloqueio");
inline const QString Desbloqueio = QStringLiteral("Desbloqueio");
inline const QString ContratoEmitido = QStringLiteral("Contrato emitido");
inline const QString ContratoAlterado = QStringLiteral("Contrato alterado");
inline const QString ContratoConsultado = QStringLiteral("Contrato consultado");
inline const QString ContratoExcluido = QStringLiteral("Contrato excluído");
inline const QString DocumentoBaixado = QStringLiteral("Documento baixado");
inline const QString DocumentoEnviado = QStringLiteral("Documento enviado");
inline const QString DocumentoAberto = QStringLiteral("Documento aberto");
inline const QString ConsentimentoRevogado = QStringLiteral("Consentimento revogado");
inline const QString UsuarioIncluido = QStringLiteral("Usuário incluído");
inline const QString UsuarioAlterado = QStringLiteral("Usuário alterado");
inline const QString UsuarioDesativado = QStringLiteral("Usuário desativado");
inline const QString UsuarioExcluido = QStringLiteral("Usuário excluído");
inline const QString TipoIncluido = QStringLiteral("Tipo de contrato incluído");
inline const QString TipoAlterado = QStringLiteral("Tipo de contrato alterado");
inline const QString TipoDesativado = QStringLiteral("Tipo de contrato desativado");
inline const QString TipoExcluido = QStringLiteral("Tipo de contrato excluído");
inline const QString ConfiguracoesAlteradas = QStringLiteral("Configurações alteradas");
inline const QString EmpresaAlterada = QStringLiteral("Empresa alterada");
inline const QString RelatorioEmitido = QStringLiteral("Relatório emitido");
inline const QString DossieEmitido = QStringLiteral("Dossiê emitido");
// The signature service's own.
inline const QString TokenEmitido = QStringLiteral("Token emitido");
inline const QString PaginaAberta = QStringLiteral("Página de assinatura aberta");
inline const QString NascimentoIncorreto = QStringLiteral("Data de nascimento incorreta");
inline const QString ContratoAssinado = QStringLiteral("Contrato assinado");
}  // namespace op

// Every name above, in the order the record window offers them.
QStringList operationNames();

// Writes one record on `connection`, inside the caller's transaction when one is open: the
// operation and its record are stored together or not at all. Throws when the insert fails.
void record(platform::Connection& connection, const Actor& actor, const Operation& operation);

// {"de": old, "para": new} for each of `fields` whose value differs; empty when nothing changed.
QJsonObject changes(const QJsonObject& before, const QJsonObject& after);

}  // namespace lgpd
