#include "platform/RecordForm.h"

#include <QKeyEvent>
#include <QTabWidget>

#include "platform/Dialogs.h"

namespace platform {

RecordForm::RecordForm(QWidget* parent) : Form(parent) {
    setKeyPreview(true);
}

void RecordForm::setPages(QTabWidget* pages, QWidget* entryPage, QWidget* listPage) {
    pages_ = pages;
    entryPage_ = entryPage;
    listPage_ = listPage;
}

bool RecordForm::formKeyDown(QKeyEvent* event) {
    if (!pages_)
        return false;
    if (event->key() == Qt::Key_F2) {
        pages_->setCurrentWidget(entryPage_);
        return true;
    }
    if (event->key() == Qt::Key_F3) {
        pages_->setCurrentWidget(listPage_);
        return true;
    }
    return false;
}

bool RecordForm::formKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    if (editing())
        cancelEditing();
    else if (pages_ && pages_->currentWidget() == listPage_)
        pages_->setCurrentWidget(entryPage_);
    else
        reject();
    return true;
}

bool RecordForm::formCloseQuery() {
    if (!editing())
        return true;
    Dialogs::message(QStringLiteral("Antes de Sair deve cancelar ou Salvar a operação!"));
    return false;
}

}  // namespace platform
