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
    // Return true to swallow the key.
    virtual bool formKeyDown(QKeyEvent*) { return false; }
    virtual bool formKeyPress(QKeyEvent*) { return false; }
    virtual bool formCloseQuery() { return true; }
    virtual void formShow() {}
    virtual void formClose() {}

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool previewKey(QKeyEvent* event);
    bool keyPreview_ = false;
    bool shown_ = false;
};

}  // namespace platform
