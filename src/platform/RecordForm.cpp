#include "platform/RecordForm.h"

#include <QKeyEvent>
#include <QTabWidget>

#include "platform/Dataset.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"

namespace platform {

bool deleteConfirmed(Dataset& dataset, const std::function<void()>& afterDelete) {
    if (!Dialogs::confirm(QStringLiteral("Desejas excluir este cadastro ?")))
        return false;
    try {
        dataset.remove();
        if (afterDelete)
            afterDelete();
    } catch (const Error& e) {
        Dialogs::message(QStringLiteral("Erro ao Excluir o Cadastro: ") + e.text());
        return false;
    } catch (const std::exception& e) {
        Dialogs::message(QStringLiteral("Erro ao Excluir o Cadastro: ") +
                         QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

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
