#pragma once

#include <QLineEdit>
#include <functional>

namespace platform {

// An edit with the program's edit masks: "0" a required digit, "9" an optional digit, every
// other character a literal kept in the text, blanks shown as spaces. Its maskedText() is the
// text the program compares: "000.000.000-00" blank reads "   .   .   -  ".
class MaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr, const QString& name = QString());

    void setEditMask(const QString& mask);
    const QString& editMask() const { return mask_; }
    void setUpperCase(bool upper) { upperCase_ = upper; }
    bool upperCase() const { return upperCase_; }

    // The text with the mask's literals and blanks, as the program compares it.
    QString maskedText() const;
    // Sets the text, literals included, and takes it as the text Esc goes back to.
    void setMaskedText(const QString& text);
    // True when nothing has been typed into the mask's open positions.
    bool isBlank() const;
    // True when some, but not every required position is filled.
    bool isPartial() const;

    // The blank form of a mask, trimmed: ".   .   -" for "000.000.000-00".
    static QString blankForm(const QString& mask);
    static QString toQtInputMask(const QString& mask);
    static const QString kIncompleteMessage;

signals:
    // The focus left the edit and its text passed the mask's check.
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Runs after the mask check passes on leaving, before exited().
    virtual void leaving() {}
    void rememberText() { baseline_ = maskedText(); }

private:
    void applyUpperCase(const QString& text);
    void refuseExit();

    QString mask_;
    QString baseline_;
    bool upperCase_ = false;
    bool refused_ = false;  // the focus comes back after a refused exit: Esc still restores
};

// A password box: typed characters shown as "*".
void showAsAsterisks(QLineEdit* edit);

// True for a focus change that only reflects another window becoming active.
bool isWindowFocusChange(Qt::FocusReason reason);

// Runs `check` when the focus leaves `widget` for another control of its window.
void onExit(QWidget* widget, const std::function<void()>& check);

// Marks a window's cancel button: the focus may always go there, so that the user can cancel
// out of a field that does not pass (a half-filled mask included).
void markAsCancelButton(QWidget* button);
bool isCancelButton(const QWidget* widget);

// True when `widget` holds the focus (during a focus change: the one receiving it).
bool hasFocus(const QWidget* widget);

}  // namespace platform
