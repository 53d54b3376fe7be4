// Scrambling round trip: every storable value (no character of code 0, 255 or above, which the
// settings windows refuse) unscrambles to itself; any text given to the unscrambler fails with
// the program's own error or gives a text, never anything worse.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "platform/Errors.h"
#include "settings/Scrambling.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        CadastroCriptografia::descriptografa_dados(text);
    } catch (const platform::Error&) {
    }
    for (const QChar c : text)
        if (c.unicode() == 0 || c.unicode() >= 255)
            return 0;
    const QString scrambled = CadastroCriptografia::criptografa_dados(text);
    if (CadastroCriptografia::descriptografa_dados(scrambled) != text)
        std::abort();
    return 0;
}
