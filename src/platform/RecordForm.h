#pragma once

#include <QList>
#include <functional>
#include <utility>

#include "platform/Form.h"
#include "platform/TableModel.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace platform {

class Dataset;
class DbGrid;

// Deletes the current record after "Desejas excluir este cadastro ?"; a failure of the delete
// or of `afterDelete` shows "Erro ao Excluir o Cadastro: " and the error. True when deleted.
bool deleteConfirmed(Dataset& dataset, const std::function<void()>& afterDelete = {});
// The same, for a deletion that does more than remove the row (`removal` does it all).
bool deleteConfirmed(const std::function<void()>& removal,
                     const std::function<void()>& afterDelete = {});

// A window's close query while a record may be being entered: refused, with "Antes de Sair deve
// cancelar ou Salvar a operação!", when it is.
bool mayCloseWhileEntering(bool entering);

// A record window with an entry page and a list page. It owns what the record windows share:
// the two pages, the title, the button row and the list's grid, and their handlers. F2 and F3
// switch pages from any control; Esc cancels a pending change, else goes back to the entry
// page, else closes; the window does not close while a record is being entered.
class RecordForm : public Form {
    Q_OBJECT
public:
    explicit RecordForm(QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Btn_Novo = nullptr;
    QPushButton* Btn_Salvar = nullptr;
    QPushButton* Btn_Cancelar = nullptr;
    QPushButton* Btn_Excluir = nullptr;
    QPushButton* Btn_Sair = nullptr;
    DbGrid* DBGrid1 = nullptr;

public slots:
    // Only while editing: saves, closes the record, focus on "&Novo".
    void Btn_SalvarClick();
    // Focus on "&Cancelar" first (so the field being left checks nothing), then abandons.
    void Btn_CancelarClick();
    void Btn_ExcluirClick();
    void Btn_SairClick();
    // Opens the list's current row for editing on the entry page; an empty list opens nothing.
    void DBGrid1DblClick();
    void DBGrid1KeyPress();

protected:
    struct RecordParts {
        Dataset* record = nullptr;
        Dataset* list = nullptr;
        // Each list field whose value selects the record, with the record's parameter.
        QList<std::pair<QString, QString>> keys;
        QList<GridColumn> columns;
        // Where the focus goes when a listed record opens for editing.
        QWidget* firstField = nullptr;
    };
    // Creates the buttons and the grid; call before building the entry panel's tab order.
    void createRecordControls();
    // Lays out both pages around the window's entry panel and connects the shared handlers.
    void buildPages(const QString& title, QWidget* entryPanel, RecordParts parts);

    // Tab (and Enter) goes through these fields, then along the button row.
    void setEntryTabOrder(const QList<QWidget*>& fields);

    Dataset* record() const { return parts_.record; }
    bool editing() const;
    // The steps that differ between record windows.
    virtual void postRecord(Dataset& record);
    virtual void removeRecord(Dataset& record);
    virtual void recordClosed() {}

    bool FormKeyDown(QKeyEvent* event) override;
    bool FormKeyPress(QKeyEvent* event) override;
    bool FormCloseQuery() override;

private:
    void closeRecord();
    RecordParts parts_;
};

}  // namespace platform
