/*
 * Shared behaviour of the record windows: helpers that confirm a deletion or refuse a close, and a
 * Form subclass that builds an entry page and a list page around a subclass's entry panel. A
 * subclass calls createRecordControls, then buildPages with its record and list Datasets and key
 * mapping, then setEntryTabOrder. Opening a listed row copies its key fields into the record's
 * parameters and reopens the record. Saving, cancelling and a confirmed deletion end in
 * closeRecord. Virtual steps let each window change how a record is posted, removed or cleaned up.
 */
#include "platform/RecordForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/Dataset.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"

namespace platform {

bool deleteConfirmed(Dataset& dataset, const std::function<void()>& afterDelete) {
    return deleteConfirmed([&dataset] { dataset.remove(); }, afterDelete);
}

bool deleteConfirmed(const std::function<void()>& removal,
                     const std::function<void()>& afterDelete) {
    if (!Dialogs::confirm(QStringLiteral("Desejas excluir este cadastro ?")))
        return false;
    // Both the removal and afterDelete run inside the try, so an exception from either shows the
    // message and answers false; a failing removal skips afterDelete.
    try {
        removal();
        if (afterDelete)
            afterDelete();
    } catch (const std::exception& e) {
        Dialogs::message(QStringLiteral("Erro ao Excluir o Cadastro: ") +
                         Application::errorText(e));
        return false;
    }
    return true;
}

bool mayCloseWhileEntering(bool entering) {
    if (!entering)
        return true;
    Dialogs::message(QStringLiteral("Antes de Sair deve cancelar ou Salvar a operação!"));
    return false;
}

RecordForm::RecordForm(QWidget* parent) : Form(parent) {
    setKeyPreview(true);
}

void RecordForm::createRecordControls() {
    Btn_Novo = pushButton(this, "Btn_Novo", QStringLiteral("&Novo"));
    Btn_Salvar = pushButton(this, "Btn_Salvar", QStringLiteral("&Salvar"));
    Btn_Cancelar = pushButton(this, "Btn_Cancelar", QStringLiteral("&Cancelar"));
    // With this mark, a MaskEdit losing the focus to this button emits exited() without checking
    // its text, so a half-filled field can be abandoned.
    markAsCancelButton(Btn_Cancelar);
    Btn_Excluir = pushButton(this, "Btn_Excluir", QStringLiteral("&Excluir"));
    Btn_Sair = pushButton(this, "Btn_Sair", QStringLiteral("&Close"));
    DBGrid1 = new DbGrid(this, QStringLiteral("DBGrid1"));
}

// Must follow createRecordControls: the button row, the grid and the connections below use the
// pointers it fills.
void RecordForm::buildPages(const QString& title, QWidget* entryPanel, RecordParts parts) {
    parts_ = std::move(parts);

    // Both pages are created without a parent; addTab below reparents them into PageControl1.
    TabSheet1 = named(new QWidget, "TabSheet1");
    Label1 = named(new QLabel(title, TabSheet1), "Label1");
    Label1->setAutoFillBackground(true);
    Label1->setStyleSheet(
        QStringLiteral("background: navy; color: white; font-size: 14pt; padding: 4px;"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_Novo, Btn_Salvar, Btn_Cancelar, Btn_Excluir, Btn_Sair})
        buttons->addWidget(b);
    auto* entry = new QVBoxLayout(TabSheet1);
    entry->addWidget(Label1);
    entry->addWidget(entryPanel, 1);
    entry->addLayout(buttons);

    TabSheet2 = named(new QWidget, "TabSheet2");
    DBGrid1->setDataset(parts_.list, parts_.columns);
    auto* list = new QVBoxLayout(TabSheet2);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(DBGrid1);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Cadastro (F2)"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Pesquisa (F3)"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    connectGuarded(Btn_Salvar, &QPushButton::clicked, this, &RecordForm::Btn_SalvarClick);
    connectGuarded(Btn_Cancelar, &QPushButton::clicked, this, &RecordForm::Btn_CancelarClick);
    connectGuarded(Btn_Excluir, &QPushButton::clicked, this, &RecordForm::Btn_ExcluirClick);
    connectGuarded(Btn_Sair, &QPushButton::clicked, this, &RecordForm::Btn_SairClick);
    connectGuarded(DBGrid1, &DbGrid::dblClick, this, &RecordForm::DBGrid1DblClick);
    connectGuarded(DBGrid1, &DbGrid::enterPressed, this, &RecordForm::DBGrid1KeyPress);
}

// Each neighbouring pair is chained: for fields A and B the order runs A, B, Btn_Novo, Btn_Salvar,
// Btn_Cancelar, Btn_Excluir, Btn_Sair; an empty list starts the chain at Btn_Novo.
void RecordForm::setEntryTabOrder(const QList<QWidget*>& fields) {
    QList<QWidget*> chain = fields;
    chain << Btn_Novo << Btn_Salvar << Btn_Cancelar << Btn_Excluir << Btn_Sair;
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

bool RecordForm::editing() const {
    // False before buildPages sets a record Dataset, so the key handlers and the close query also
    // work on a window without one.
    return parts_.record && parts_.record->isEditing();
}

void RecordForm::postRecord(Dataset& record) {
    record.post();
}

void RecordForm::removeRecord(Dataset& record) {
    record.remove();
}

void RecordForm::closeRecord() {
    // The subclass hook runs after the record is closed, and the focus goes to Btn_Novo last,
    // whatever recordClosed did with it.
    parts_.record->cancelAndClose();
    recordClosed();
    Btn_Novo->setFocus();
}

void RecordForm::Btn_SalvarClick() {
    if (!editing())
        return;
    // If postRecord throws, closeRecord is skipped and the record stays in edit with the typed
    // values.
    postRecord(*parts_.record);
    closeRecord();
}

void RecordForm::Btn_CancelarClick() {
    Btn_Cancelar->setFocus();
    closeRecord();
}

void RecordForm::Btn_ExcluirClick() {
    // The removal overload is used so that a subclass's removeRecord override does the deleting;
    // the record is closed only after a confirmed, successful delete.
    if (deleteConfirmed([this] { removeRecord(*parts_.record); }))
        closeRecord();
}

void RecordForm::Btn_SairClick() {
    reject();
}

void RecordForm::DBGrid1DblClick() {
    // Read the row first: closing the edited record reads the list again.
    Dataset* list = parts_.list;
    if (!list->isActive() || list->isEmpty())
        return;
    QList<int> keys;
    for (const auto& key : parts_.keys)
        keys << list->fieldByName(key.first).asInteger();
    Dataset* record = parts_.record;
    // Parameters are set between closing and opening, so the reopened query selects by the new
    // keys; key i of parts_.keys supplies parameter i.
    record->cancelAndClose();
    for (qsizetype i = 0; i < keys.size(); ++i)
        record->paramByName(parts_.keys.at(i).second).setAsInteger(keys.at(i));
    record->open();
    // No matching row: the record stays open but not in edit, and the page does not change.
    if (record->isEmpty())
        return;
    record->edit();
    PageControl1->setCurrentWidget(TabSheet1);
    parts_.firstField->setFocus();
}

void RecordForm::DBGrid1KeyPress() {
    DBGrid1DblClick();
}

bool RecordForm::FormKeyDown(QKeyEvent* event) {
    if (!PageControl1)
        return false;
    if (event->key() == Qt::Key_F2) {
        PageControl1->setCurrentWidget(TabSheet1);
        return true;
    }
    if (event->key() == Qt::Key_F3) {
        PageControl1->setCurrentWidget(TabSheet2);
        return true;
    }
    return false;
}

bool RecordForm::FormKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    if (editing())
        Btn_CancelarClick();
    else if (PageControl1 && PageControl1->currentWidget() == TabSheet2)
        PageControl1->setCurrentWidget(TabSheet1);
    else
        reject();
    return true;
}

bool RecordForm::FormCloseQuery() {
    return mayCloseWhileEntering(editing());
}

}  // namespace platform
