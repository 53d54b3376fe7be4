#pragma once

#include <QDateTime>
#include <QString>

#include "ContractDocument.h"

// The HTML pages of the service: Portuguese, phone-sized, no outside resources.
namespace assinatura::pages {

QString message(const QString& title, const QString& text);
// Asks for the protocol number and the birth date; shows nothing personal.
QString gate(const QString& numero, const QString& error = QString());
QString term(const Contract& contract, const Term& term, const QString& termSha256,
             const QString& error = QString());
// With `numero`, the page also offers the revocation of the consent.
QString signedDone(const QString& documentAddress, bool justSigned,
                   const QString& numero = QString(), const QString& error = QString());
// A revoked contract; `documentAddress` may be empty (nothing was signed here).
QString revoked(const QString& documentAddress, const QDateTime& when, bool justRevoked);
// Staff login for opening a stored document in the browser.
QString documentLogin(const QString& destino, int codEmpresa, const QString& error = QString());

}  // namespace assinatura::pages
