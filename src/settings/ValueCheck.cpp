/*
 * Checks, before anything is written, that every field's value survives scrambling, and names the
 * first one that does not.
 */
#include "settings/ValueCheck.h"

#include "platform/Dialogs.h"
#include "settings/Scrambling.h"

namespace settings {

bool refuseUnscramblable(const QList<FieldValue>& fields) {
    // Stops at the first offending field, so the message names one field even when several would
    // fail.
    for (const FieldValue& f : fields) {
        if (CadastroCriptografia::scramblesLosslessly(f.value))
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
