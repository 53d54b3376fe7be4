#pragma once

#include <QString>

class QWidget;

// Hands a stored document's path or address to the desktop and tells the user, in the shell's
// own English words, why it could not be opened. Codes above 32 are success; codes the shell
// documents no text for stay silent.
void abre_documento(QWidget* owner, const QString& target);

// The message shown for a shell result code; empty when nothing is shown.
QString shellFailureMessage(int code);
