/*
 * Shows a dataset in a read-only, single-selection row grid and keeps the grid's current row and
 * the dataset's record number in step both ways. followDataset moves the selection when the
 * dataset changes record or the model resets. followSelection moves the dataset when the user
 * picks a row. The shared syncing_ flag stops each direction from setting off the other.
 */
#include "platform/DbGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "platform/Application.h"

namespace platform {

DbGrid::DbGrid(QWidget* parent, const QString& name) : QTableView(parent) {
    setObjectName(name);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid instead of moving between cells.
    setTabKeyNavigation(false);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setHighlightSections(false);
}

void DbGrid::setDataset(Dataset* dataset, const QList<GridColumn>& columns) {
    model_ = new DatasetTableModel(dataset, this);
    model_->setColumns(columns);
    setModel(model_);
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).width > 0)
            setColumnWidth(c, columns.at(c).width);
    // Only whole-record changes move the selection; editing one field does not.
    connect(dataset, &Dataset::dataChanged, this, [this](Field* f) {
        if (!f)
            followDataset();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, &DbGrid::followDataset);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { guarded([&] { followSelection(current); }); });
    followDataset();
}

void DbGrid::followDataset() {
    Dataset* ds = model_ ? model_->dataset() : nullptr;
    if (!ds || syncing_)
        return;
    syncing_ = true;
    const int row = ds->isActive() ? ds->recNo() : -1;
    if (row >= 0 && row < model_->rowCount()) {
        // Keeps the user's column where there is one, otherwise column 0.
        const QModelIndex target = model_->index(row, qMax(currentIndex().column(), 0));
        if (currentIndex().row() != row)
            setCurrentIndex(target);
        selectRow(row);
    }
    syncing_ = false;
}

void DbGrid::followSelection(const QModelIndex& current) {
    Dataset* ds = model_ ? model_->dataset() : nullptr;
    if (!ds || syncing_ || !current.isValid() || !ds->isActive())
        return;
    syncing_ = true;
    // setRecNo is called only when the row really differs, so reselecting the same row does not
    // move the dataset.
    if (ds->recNo() != current.row())
        ds->setRecNo(current.row());
    syncing_ = false;
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are taken for enterPressed and never reach the view.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // Emitted after the view handles the click, so the clicked row is already current and, through
    // followSelection, so is the dataset's record.
    emit dblClick();
}

}  // namespace platform
