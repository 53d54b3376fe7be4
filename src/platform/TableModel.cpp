/*
 * Adapts a Dataset to a Qt table: the columns come from setColumns, the row count is the dataset's
 * record count cached in shownRows_, and each cell is read from the dataset by row through the
 * field named by its column. A stateChanged signal always resets the whole model. A dataChanged
 * signal resets it only when the row count moved; otherwise it repaints every cell or does
 * nothing.
 */
#include "platform/TableModel.h"

#include <QFont>

namespace platform {

DatasetTableModel::DatasetTableModel(Dataset* dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset) {
    connect(dataset, &Dataset::stateChanged, this, &DatasetTableModel::reload);
    connect(dataset, &Dataset::dataChanged, this, &DatasetTableModel::onDataChanged);
    reload();
}

void DatasetTableModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    columns_ = columns;
    endResetModel();
}

void DatasetTableModel::reload() {
    beginResetModel();
    // shownRows_ changes only between beginResetModel and endResetModel, so views never see a
    // count they were not told about. An inactive dataset, or a null QPointer, shows zero rows.
    shownRows_ = dataset_ && dataset_->isActive() ? dataset_->recordCount() : 0;
    endResetModel();
}

void DatasetTableModel::onDataChanged(Field* field) {
    if (!dataset_)
        return;
    const int rows = dataset_->isActive() ? dataset_->recordCount() : 0;
    // Example: with 10 rows shown, a post that makes 11 resets the model; with still 10 rows and a
    // null field, one dataChanged covers every cell. A non-null field with an unchanged count
    // emits nothing.
    if (rows != shownRows_ || field == nullptr) {
        // Row set changed (open, refresh, post, delete) or the record moved.
        if (rows != shownRows_) {
            reload();
            return;
        }
        // With no rows the range would end at row -1, so no signal is sent.
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    }
}

const Field* DatasetTableModel::fieldOf(int column) const {
    if (!dataset_ || column < 0 || column >= columns_.size())
        return nullptr;
    // The column is looked up by field name on every call. data() treats a null result as an empty
    // cell.
    return dataset_->findField(columns_.at(column).field);
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    const Field* f = fieldOf(index.column());
    if (!f)
        return QVariant();
    // f->index() is the field's position in the dataset, not the grid column, so grid columns can
    // be reordered or skip fields.
    if (role == Qt::DisplayRole)
        return formatValue(f->type(), dataset_->valueAt(index.row(), f->index()));
    if (role == Qt::TextAlignmentRole) {
        const bool numeric = f->type() == FieldType::Integer || f->type() == FieldType::LargeInt ||
                             f->type() == FieldType::Float;
        // Integer, LargeInt and Float values are right-aligned; every other type is left-aligned.
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    return QVariant();
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn& c = columns_.at(section);
    // An empty title falls back to the field name; vertical and out-of-range headers go to the
    // base class.
    if (role == Qt::DisplayRole)
        return c.title.isEmpty() ? c.field : c.title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return QVariant();
}

}  // namespace platform
