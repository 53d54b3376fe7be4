#include "platform/Form.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/Application.h"

namespace platform {

Form::Form(QWidget* parent) : QDialog(parent) {}

void Form::done(int result) {
    bool mayClose = true;
    guarded([&] { mayClose = FormCloseQuery(); });
    if (!mayClose)
        return;
    guarded([this] { FormClose(); });
    QDialog::done(result);
}

void Form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        for (QWidget* child : findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    guarded([this] { FormShow(); });
}

bool Form::previewKey(QKeyEvent* event) {
    bool swallow = false;
    guarded([&] {
        swallow = FormKeyDown(event);
        const bool character = !event->text().isEmpty() || event->key() == Qt::Key_Escape;
        if (!swallow && character)
            swallow = FormKeyPress(event);
    });
    return swallow;
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    // A key travels up from the focused control through its parents: preview it there only.
    if (keyPreview_ && event->type() == QEvent::KeyPress &&
        watched == QApplication::focusWidget() && static_cast<QWidget*>(watched)->window() == this)
        return previewKey(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void Form::keyPressEvent(QKeyEvent* event) {
    const bool ownKey = keyPreview_ && (QApplication::focusWidget() == this || !focusWidget());
    if (ownKey && previewKey(event))
        return;
    // Esc and Enter do what the window's own handlers say, never close or press by default.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace platform
