#pragma once

#include <QLatin1StringView>
#include <QString>

// The settings-scrambling routines of Cadastro. They live here, beside TVarenEncryption, so the
// settings layer scrambles without reaching up to the utility class; Cadastro inherits them
// under the same names.
class CadastroCriptografia {
public:
    // The key of every scrambled settings value. Changing it makes existing files unreadable.
    static constexpr QLatin1StringView ChaveConfiguracao{"Brindlequark"};

    // Settings scrambling, with the fixed key or a caller's key.
    static QString criptografa_dados(const QString& valor);
    static QString descriptografa_dados(const QString& valor);
    static QString criptografa_dados_chave(const QString& valor, const QString& chave);
    static QString descriptografa_dados_chave(const QString& valor, const QString& chave);
    // True when every character survives scrambling and unscrambling (codes 1 to 254).
    static bool scramblesLosslessly(const QString& valor);
};
