/*
 * Decides, key by key, whether the look-up search field accepts a character, by trying to move the
 * list to a NOME_CONTRATO that starts with the text the key would produce.
 */
#include "contracts/IncrementalSearch.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "platform/Dataset.h"

namespace {
bool typesNothingHere(const QKeyEvent* key) {
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Backspace:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return true;
        default:
            return key->text().isEmpty();
    }
}
}  // namespace

bool searchNamePrefix(platform::Dataset* list, const QLineEdit* field, const QKeyEvent* key) {
    if (typesNothingHere(key))
        return false;
    // Where the caret stands does not matter: the character counts as typed at the end.
    const QString wanted = (field->text() + key->text()).toUpper();
    // On a closed list every typing key is swallowed, so nothing can be typed until the query is
    // open.
    if (!list->isActive())
        return true;
    // The locate result is inverted: a match lets the key through (false) and no match swallows
    // it. For example, with "JO" in the field and no name starting "JOX", the X is refused.
    return !list->locate(QStringLiteral("NOME_CONTRATO"), wanted, true, false);
}
