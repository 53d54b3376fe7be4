#pragma once

#include <QObject>
#include <QPointer>

#include "platform/Dataset.h"

namespace platform {

// Links a dataset to the controls of a window and reports its state and data changes.
class DataSource : public QObject {
    Q_OBJECT
public:
    DataSource(QObject* parent, const QString& name, Dataset* dataset = nullptr);
    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return dataset_; }
    Dataset::State state() const { return dataset_ ? dataset_->state() : Dataset::State::Inactive; }

signals:
    void stateChange();
    void dataChange(platform::Field* field);
    void aboutToPost();

private:
    QPointer<Dataset> dataset_;
    QList<QMetaObject::Connection> links_;
};

}  // namespace platform
