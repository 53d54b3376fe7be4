#pragma once

#include <QString>

#include "ContractDocument.h"

// The HTML pages of the service: Portuguese, phone-sized, no outside resources.
namespace assinatura::pages {

QString message(const QString& title, const QString& text);
// Asks for the protocol number and the birth date; shows nothing personal.
QString gate(const QString& numero, const QString& error = QString());
QString term(const Contract& contract, const Term& term, const QString& termSha256,
             const QString& error = QString());
QString signedDone(const QString& documentAddress, bool justSigned);
// Staff login for opening a stored document in the browser.
QString documentLogin(const QString& destino, int codEmpresa, const QString& error = QString());

}  // namespace assinatura::pages
