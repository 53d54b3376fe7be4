#pragma once

#include <QTableView>

#include "platform/TableModel.h"

namespace platform {

// A read-only grid over a dataset: whole rows, the dataset's current row is the grid's.
// Enter reaches it as Enter (it is exempt from Enter-as-Tab).
class DbGrid : public QTableView {
    Q_OBJECT
public:
    DbGrid(QWidget* parent, const QString& name);
    void setDataset(Dataset* dataset, const QList<GridColumn>& columns);

signals:
    void enterPressed();
    void dblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void followDataset();
    void followSelection(const QModelIndex& current);
    DatasetTableModel* model_ = nullptr;
    bool syncing_ = false;
};

}  // namespace platform
