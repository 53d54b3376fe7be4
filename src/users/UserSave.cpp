/*
 * Saves a user record and its password as one logged operation. When the dataset is being edited,
 * postRecorded posts it, describeUser builds the log entry and setItsPassword runs the password
 * command. Otherwise only a non-blank password is set, and it is logged as a change. The password
 * text never enters the log: only the word "alterada" marks that it changed.
 */
#include "users/UserSave.h"

#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Connection.h"
#include "platform/Dataset.h"

namespace users {
namespace {

void setPassword(const QString& login, const QString& senha) {
    // The command sets the password of the given login within the session's company.
    platform::Command* cmd = Dm_Dados->Cmd_Aualiza_Senha;
    cmd->paramByName(QStringLiteral("SENHA")).setAsString(senha);
    cmd->paramByName(QStringLiteral("COD_EMPRESA")).setAsInteger(Sessao.cod_empresa);
    cmd->paramByName(QStringLiteral("LOGIN")).setAsString(login);
    cmd->execute();
}

lgpd::Operation describeUser(const QJsonObject& before, const QJsonObject& after,
                             const QString& login, bool passwordChanged) {
    // With no after values, as in a change of the password alone, the entry is always
    // UsuarioAlterado. Otherwise saveOperation picks between included, altered and deactivated.
    const QString operacao =
        after.isEmpty()
            ? lgpd::op::UsuarioAlterado
            : oplog::saveOperation(before, after, lgpd::op::UsuarioIncluido,
                                   lgpd::op::UsuarioAlterado, lgpd::op::UsuarioDesativado);
    QJsonObject detalhes = lgpd::changes(before, after);
    // That it changed, never what it is.
    if (passwordChanged)
        detalhes.insert(QStringLiteral("SENHA"), QStringLiteral("alterada"));
    return {operacao, login, {}, detalhes};
}

}  // namespace

void saveWithPassword(platform::Dataset& usuario, const QString& login, const QString& senha) {
    // A password of spaces only, e.g. "   ", leaves the stored password untouched.
    const bool changesPassword = !senha.trimmed().isEmpty();
    // One lambda serves both paths: as postRecorded's step after the post, or inside recorded.
    const auto setItsPassword = [&] {
        if (changesPassword)
            setPassword(login, senha);
    };
    if (usuario.isEditing()) {
        oplog::postRecorded(
            usuario, {QStringLiteral("SENHA")},
            [&](const QJsonObject& before, const QJsonObject& after) {
                return describeUser(before, after, login, changesPassword);
            },
            setItsPassword);
        return;
    }
    // With no record being edited and no password typed, nothing is stored or logged.
    if (changesPassword)
        oplog::recorded(describeUser({}, {}, login, true), setItsPassword);
}

}  // namespace users
