#pragma once

#include <QString>

#include "settings/Scrambling.h"

// Routines shared by several windows. It keeps no state: call them through an instance made
// for one use or as static functions. The settings scrambling comes from CadastroCriptografia.
class Cadastro : public CadastroCriptografia {
public:
    // The ASCII digits of S, in order.
    static QString GetStrNumber(const QString& S);
    static bool valida_cpf(const QString& CPF);
    static bool ValidarEmail(const QString& email);
    // Matr followed by its mod-11 check digit; a non-digit throws platform::ConvertError.
    static QString DV11(const QString& Matr);
    // National health-service card number: 15 digits. A definitive number (first digit 1 or 2)
    // is its PIS with the check digits built from it; a provisional one (7, 8 or 9) has a
    // weighted sum that is a multiple of 11.
    static bool valida_cns(const QString& cns);

    // True when a user of the session's company has this login (the masked CPF text).
    static bool existe_login(const QString& cpf);
    // The webservice token for a login; empty text on any failure, silently.
    static QString cria_token_usuario(const QString& login, const QString& senha);

    // Makes sure RvProjeto exists, so report parameters can be set before a run.
    static void cria_relatorio();
    // Runs relatorios/<RELATORIO>.rav beside the program on the data module's report engine,
    // with the company's record open for it; returns when the preview is closed. RvProjeto is
    // released after a completed run; a failure leaves it, and Qr_Empresa open, for the next run.
    static void mostra_relatorio(const QString& RELATORIO);
    // Where mostra_relatorio looks for a project.
    static QString caminho_relatorio(const QString& RELATORIO);
};
