#pragma once

#include <QDialog>

class QKeyEvent;

namespace platform {

// Base of every window but the main one: shown modally, closed through its close query,
// and, with key preview on, seeing the keys of its controls before they do.
class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    void setKeyPreview(bool on) { keyPreview_ = on; }
    void done(int result) override;

protected:
    // The window's handlers, under their own names. The key handlers see a key before the
    // focused control when key preview is on; true swallows it.
    virtual bool FormKeyDown(QKeyEvent*) { return false; }
    virtual bool FormKeyPress(QKeyEvent*) { return false; }
    virtual bool FormCloseQuery() { return true; }
    virtual void FormShow() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool previewKey(QKeyEvent* event);
    bool keyPreview_ = false;
    bool shown_ = false;
};

}  // namespace platform
