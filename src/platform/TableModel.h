/*
 * Declares the column description a grid is set up with and the model that shows a dataset through
 * those columns. The model holds the dataset in a QPointer, so it reads null after the dataset is
 * destroyed. It caches the row count it last announced to the views.
 */
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "platform/Dataset.h"

namespace platform {

struct GridColumn {
    QString field;
    QString title;  // empty: the field's name
    int width = 0;
};

// Shows the rows a dataset has read; every grid of the program uses it.
class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetTableModel(Dataset* dataset, QObject* parent);
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    Dataset* dataset() const { return dataset_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void reload();
    void onDataChanged(platform::Field* field);
    const Field* fieldOf(int column) const;

    QPointer<Dataset> dataset_;
    QList<GridColumn> columns_;
    // Changes only inside reload()'s model reset, which keeps rowCount() in step with the views.
    int shownRows_ = 0;
};

}  // namespace platform
