#include "settings/ValueCheck.h"

#include "common/U_Classe_Cadastro.h"
#include "platform/Dialogs.h"

namespace settings {

bool refuseUnscramblable(const QList<FieldValue>& fields) {
    for (const FieldValue& f : fields) {
        if (Cadastro::scramblesLosslessly(f.value))
            continue;
        platform::Dialogs::message(
            QStringLiteral("O campo \"%1\" contém um caractere que não pode ser gravado nas "
                           "configurações (por exemplo \"€\").\nCorrija o valor; nada foi gravado.")
                .arg(f.label));
        return false;
    }
    return true;
}

}  // namespace settings
