#pragma once

#include "platform/Form.h"

class QTabWidget;

namespace platform {

// A record window with an entry page and a list page: F2 and F3 switch pages from any
// control; Esc cancels a pending change, else goes back to the entry page, else closes; the
// window does not close while a record is being entered.
class RecordForm : public Form {
    Q_OBJECT
public:
    explicit RecordForm(QWidget* parent = nullptr);

protected:
    void setPages(QTabWidget* pages, QWidget* entryPage, QWidget* listPage);
    virtual bool editing() const = 0;
    virtual void cancelEditing() = 0;

    bool formKeyDown(QKeyEvent* event) override;
    bool formKeyPress(QKeyEvent* event) override;
    bool formCloseQuery() override;

private:
    QTabWidget* pages_ = nullptr;
    QWidget* entryPage_ = nullptr;
    QWidget* listPage_ = nullptr;
};

}  // namespace platform
