#include "platform/MaskEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "platform/Application.h"
#include "platform/Dialogs.h"

namespace platform {

const QString MaskEdit::kIncompleteMessage =
    QStringLiteral("Valor incompleto: preencha todos os dígitos ou tecle Esc para desfazer.");

namespace {
const QString kQtMaskSpecials = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;");

class ExitFilter : public QObject {
public:
    ExitFilter(QWidget* widget, std::function<void()> check)
        : QObject(widget), check_(std::move(check)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut &&
            !isWindowFocusChange(static_cast<QFocusEvent*>(event)->reason()))
            guarded(check_);
        return false;
    }

private:
    std::function<void()> check_;
};
}  // namespace

void showAsAsterisks(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(edit->styleSheet() +
                        QStringLiteral(" QLineEdit { lineedit-password-character: 42; }"));
}

bool isWindowFocusChange(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

void onExit(QWidget* widget, const std::function<void()>& check) {
    if (auto* edit = qobject_cast<MaskEdit*>(widget)) {
        QObject::connect(edit, &MaskEdit::exited, edit, [check] { guarded(check); });
        return;
    }
    widget->installEventFilter(new ExitFilter(widget, check));
}

void markAsCancelButton(QWidget* button) {
    button->setProperty("cancelButton", true);
}

bool isCancelButton(const QWidget* widget) {
    return widget && widget->property("cancelButton").toBool();
}

bool hasFocus(const QWidget* widget) {
    return QApplication::focusWidget() == widget;
}

MaskEdit::MaskEdit(QWidget* parent, const QString& name) : QLineEdit(parent) {
    if (!name.isEmpty())
        setObjectName(name);
    connect(this, &QLineEdit::textEdited, this, &MaskEdit::applyUpperCase);
}

QString MaskEdit::toQtInputMask(const QString& mask) {
    if (mask.isEmpty())
        return QString();
    QString qt;
    for (const QChar c : mask) {
        if (c == QLatin1Char('0'))
            qt += QLatin1Char('9');
        else if (c == QLatin1Char('9'))
            qt += QLatin1Char('0');
        else if (kQtMaskSpecials.contains(c))
            qt += QLatin1Char('\\') + c;
        else
            qt += c;
    }
    return qt + QStringLiteral("; ");
}

QString MaskEdit::blankForm(const QString& mask) {
    QString blank;
    for (const QChar c : mask)
        blank += (c == QLatin1Char('0') || c == QLatin1Char('9')) ? QLatin1Char(' ') : c;
    return blank.trimmed();
}

void MaskEdit::setEditMask(const QString& mask) {
    if (mask == mask_)
        return;
    const QString keep = maskedText();
    mask_ = mask;
    setInputMask(toQtInputMask(mask));
    setText(keep);
    rememberText();
}

QString MaskEdit::maskedText() const {
    return mask_.isEmpty() ? text() : displayText();
}

void MaskEdit::setMaskedText(const QString& text) {
    // With a mask, Qt places the characters into the open positions and skips literals.
    setText(text);
    rememberText();
    // A field emptied or refilled by the program takes what is typed next from its first
    // position, not at the end of the mask where the digits would be lost; this holds too when
    // the focus comes back to it as a message box closes.
    selectAll();
}

bool MaskEdit::isBlank() const {
    if (mask_.isEmpty())
        return text().isEmpty();
    return displayText().trimmed() == blankForm(mask_);
}

bool MaskEdit::isPartial() const {
    return !mask_.isEmpty() && !isBlank() && !hasAcceptableInput();
}

void MaskEdit::applyUpperCase(const QString& text) {
    if (!upperCase_)
        return;
    const QString upper = text.toUpper();
    if (upper == text)
        return;
    const int pos = cursorPosition();
    setText(upper);
    setCursorPosition(pos);
}

void MaskEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entered from the keyboard or by the program (after a message): typing replaces the whole
    // text. A click keeps the cursor where the user clicked.
    // Coming back as a message box closes, a masked field whose cursor sits past its last
    // position would swallow every digit typed next: it selects its text too.
    const bool stuckAtEnd =
        !mask_.isEmpty() && !hasSelectedText() && cursorPosition() >= displayText().size();
    if (event->reason() != Qt::MouseFocusReason &&
        (!isWindowFocusChange(event->reason()) || stuckAtEnd))
        selectAll();
    if (refused_) {
        refused_ = false;
        return;
    }
    if (!isWindowFocusChange(event->reason()))
        rememberText();
}

void MaskEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // A click into an empty mask lands wherever the pointer was, often past the last open
    // position where every digit typed would be lost: start at the first one instead.
    if (!mask_.isEmpty() && isBlank() && !hasSelectedText())
        setCursorPosition(0);
}

void MaskEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (isWindowFocusChange(event->reason()))
        return;
    if (isCancelButton(QApplication::focusWidget())) {
        emit exited();
        return;
    }
    if (isPartial()) {
        refuseExit();
        Dialogs::message(kIncompleteMessage);
        return;
    }
    // A value the field cannot take (an impossible date) is reported once and keeps the focus.
    if (!guarded([this] { leaving(); })) {
        refuseExit();
        return;
    }
    emit exited();
}

void MaskEdit::refuseExit() {
    refused_ = true;
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void MaskEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && maskedText() != baseline_) {
        setText(baseline_);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace platform
