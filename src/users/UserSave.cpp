#include "users/UserSave.h"

#include "data/U_Dm_Dados.h"
#include "platform/Connection.h"
#include "platform/Dataset.h"

namespace users {
namespace {

void setPassword(const QString& login, const QString& senha) {
    platform::Command* cmd = Dm_Dados->Cmd_Aualiza_Senha;
    cmd->paramByName(QStringLiteral("SENHA")).setAsString(senha);
    cmd->paramByName(QStringLiteral("COD_EMPRESA")).setAsInteger(Sessao.cod_empresa);
    cmd->paramByName(QStringLiteral("LOGIN")).setAsString(login);
    cmd->execute();
}

// The row was posted but the transaction rolled back: the database no longer holds what the
// dataset shows, so go back to editing the typed values.
void reopenAfterRollback(platform::Dataset& usuario, bool wasInserting) {
    if (!wasInserting) {
        usuario.edit();
        return;
    }
    QList<QVariant> values = usuario.currentValues();
    for (int i = 0; i < usuario.fieldCount() && i < values.size(); ++i)
        if (usuario.field(i).isAutoIncrement())
            values[i] = QVariant();
    usuario.forgetCurrentRow();
    usuario.restoreInsert(values);
}

}  // namespace

void saveWithPassword(platform::Dataset& usuario, const QString& login, const QString& senha) {
    const bool posting = usuario.isEditing();
    const bool inserting = usuario.state() == platform::Dataset::State::Insert;
    bool posted = false;
    try {
        platform::inTransaction(*Dm_Dados->Conexao, [&] {
            if (posting) {
                usuario.post();
                posted = true;
            }
            if (!senha.trimmed().isEmpty())
                setPassword(login, senha);
        });
    } catch (...) {
        if (posted && usuario.isActive() && !usuario.isEditing())
            reopenAfterRollback(usuario, inserting);
        throw;
    }
}

}  // namespace users
