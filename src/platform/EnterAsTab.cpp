/*
 * Turns Return and keypad Enter into a move to the next focusable control, as an event filter that
 * consumes the key. The filter acts only when the receiver is the focused widget. actsAsTab
 * decides whether the key keeps its usual meaning, and moveToNext walks the focus chain inside the
 * focused widget's own window.
 */
#include "platform/EnterAsTab.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QTextEdit>

namespace platform {

namespace {

// The toolkit's own dialogs keep their Enter: it opens, saves or prints.
bool isToolkitDialog(const QWidget* window) {
    return qobject_cast<const QFileDialog*>(window) || qobject_cast<const QPrintDialog*>(window) ||
           qobject_cast<const QPageSetupDialog*>(window) ||
           qobject_cast<const QColorDialog*>(window) || qobject_cast<const QFontDialog*>(window);
}

}  // namespace

bool EnterAsTab::actsAsTab(const QWidget* focused) {
    if (!focused)
        return false;
    // Multi-line editors need Enter for new lines.
    if (qobject_cast<const QPlainTextEdit*>(focused) || qobject_cast<const QTextEdit*>(focused))
        return false;
    const QWidget* window = focused->window();
    // The class-name test matches only a plain QMessageBox window; popup windows, such as an open
    // drop-down list, also keep Enter.
    if (window && (qstrcmp(window->metaObject()->className(), "QMessageBox") == 0 ||
                   window->windowType() == Qt::Popup || isToolkitDialog(window)))
        return false;
    // Exact class names: a derived button or grid keeps Enter-as-Tab.
    const char* cls = focused->metaObject()->className();
    return qstrcmp(cls, "QPushButton") != 0 && qstrcmp(cls, "platform::DbGrid") != 0;
}

void EnterAsTab::moveToNext(QWidget* focused) {
    QWidget* window = focused->window();
    // The chain is walked once around and stops on coming back to the start; when no control
    // qualifies, the focus stays where it is.
    for (QWidget* w = focused->nextInFocusChain(); w && w != focused; w = w->nextInFocusChain()) {
        if (w->window() != window || !w->isEnabled() || !w->isVisibleTo(window))
            continue;
        // A widget with a focus proxy passes focus on to its proxy, so it is not taken as a target
        // itself.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

bool EnterAsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget* focused = QApplication::focusWidget();
    // The filter also sees the key for other receivers; acting only when the receiver is the focus
    // widget handles each press once.
    if (watched != focused)
        return false;
    try {
        if (!actsAsTab(focused))
            return false;
        moveToNext(focused);
        return true;
    } catch (...) {
        return false;  // the keyboard rule never gets in the user's way
    }
}

}  // namespace platform
