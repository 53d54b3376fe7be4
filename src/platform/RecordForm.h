#pragma once

#include "platform/Form.h"

#include <functional>

class QTabWidget;

namespace platform {

class Dataset;

// Deletes the current record after "Desejas excluir este cadastro ?"; a failure of the delete
// or of `afterDelete` shows "Erro ao Excluir o Cadastro: " and the error. True when deleted.
bool deleteConfirmed(Dataset& dataset, const std::function<void()>& afterDelete = {});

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
