/*
 * Relays a dataset's state, data and pre-post signals to the controls attached to this source.
 * `setDataset` drops the links to the previous dataset, connects the new one, and emits both
 * change signals, so controls redraw for the new dataset or for none.
 */
#include "platform/DataSource.h"

namespace platform {

DataSource::DataSource(QObject* parent, const QString& name, Dataset* dataset) : QObject(parent) {
    setObjectName(name);
    setDataset(dataset);
}

// The old links are cut first, so a replaced dataset stops reaching these controls. Both signals
// are emitted even when `dataset` is null.
void DataSource::setDataset(Dataset* dataset) {
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    dataset_ = dataset;
    if (dataset) {
        links_ << connect(dataset, &Dataset::stateChanged, this, &DataSource::stateChange);
        links_ << connect(dataset, &Dataset::dataChanged, this, &DataSource::dataChange);
        links_ << connect(dataset, &Dataset::aboutToPost, this, &DataSource::aboutToPost);
    }
    emit stateChange();
    emit dataChange(nullptr);
}

}  // namespace platform
