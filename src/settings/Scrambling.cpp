/*
 * Wraps TVarenEncryption in one call per direction, either with the fixed settings key or with a
 * key the caller gives. It also checks ahead of time whether a text will come back unchanged after
 * scrambling and unscrambling.
 */
#include "settings/Scrambling.h"

#include <algorithm>
#include <memory>

#include "settings/Encryp.h"

namespace {

// Each call builds its own component, so no input, output or key carries over between calls. Empty
// input gives empty output. In the decrypt direction, a text that is not a scrambled value throws
// platform::ConvertError out of here, and the unique_ptr still frees the component.
QString convert(const QString& valor, const QString& chave, TVarenEncryption::TActionType action) {
    auto component = std::make_unique<TVarenEncryption>();
    component->setInput(valor);
    component->setKey(chave);
    component->setAction(action);
    component->Convert();
    return component->Output();
}

}  // namespace

QString CadastroCriptografia::criptografa_dados(const QString& valor) {
    return criptografa_dados_chave(valor, ChaveConfiguracao);
}

QString CadastroCriptografia::descriptografa_dados(const QString& valor) {
    return descriptografa_dados_chave(valor, ChaveConfiguracao);
}

QString CadastroCriptografia::criptografa_dados_chave(const QString& valor, const QString& chave) {
    return convert(valor, chave, TVarenEncryption::atEncryption);
}

QString CadastroCriptografia::descriptografa_dados_chave(const QString& valor,
                                                         const QString& chave) {
    return convert(valor, chave, TVarenEncryption::atDecryption);
}

// An empty text passes, since all_of holds on no elements. Example: "é" (233) passes, while "€"
// (8364) fails.
bool CadastroCriptografia::scramblesLosslessly(const QString& valor) {
    return std::all_of(valor.begin(), valor.end(),
                       [](QChar c) { return c.unicode() >= 1 && c.unicode() <= 254; });
}
