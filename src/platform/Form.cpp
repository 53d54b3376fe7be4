#include "platform/Form.h"

#include <QApplication>
#include <QKeyEvent>

#include "platform/Application.h"
#include "platform/MaskEdit.h"

namespace platform {

namespace {

// Esc in a masked field that holds a half-filled value only restores the field: the window's
// own Esc (cancel the record, reset the criteria) waits until the field is whole or restored.
bool restoresHalfFilledField(QObject* watched, const QKeyEvent* key) {
    const auto* edit = qobject_cast<const MaskEdit*>(watched);
    return key->key() == Qt::Key_Escape && edit && edit->isPartial();
}

}  // namespace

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
    // A restore from the window system is a spontaneous show: the window was shown already, and
    // its show handler would throw away what the user had typed.
    if (!event->spontaneous())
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
        watched == QApplication::focusWidget() &&
        static_cast<QWidget*>(watched)->window() == this &&
        !restoresHalfFilledField(watched, static_cast<QKeyEvent*>(event)))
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
