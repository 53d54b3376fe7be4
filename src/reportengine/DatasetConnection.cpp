/*
 * Reads a dataset's rows in place by position, and registers such a connection in the global
 * registry under a name. first() and next() both go through seek(), which keeps row_ within the
 * dataset's current row count.
 */
#include "reportengine/DatasetConnection.h"

namespace reportengine {

int DatasetConnection::rowCount() const {
    return dataset_ && dataset_->isActive() ? dataset_->recordCount() : 0;
}

QStringList DatasetConnection::fieldNames() const {
    QStringList names;
    if (!dataset_)
        return names;
    names.reserve(dataset_->fieldCount());
    for (int i = 0; i < dataset_->fieldCount(); ++i)
        names << dataset_->field(i).name();
    return names;
}

bool DatasetConnection::seek(int row) {
    if (row < 0 || row >= rowCount()) {
        // An out-of-range row parks the cursor at rowCount. A next() after that tries rowCount+1,
        // fails again and parks again.
        row_ = rowCount();
        return false;
    }
    row_ = row;
    return true;
}

QVariant DatasetConnection::value(int field) const {
    return dataset_ ? dataset_->valueAt(row_, field) : QVariant();
}

RegisteredConnection::RegisteredConnection(const QString& name, platform::Dataset* dataset)
    : name_(name), connection_(dataset) {
    ConnectionRegistry::global().add(name_, &connection_);
}

RegisteredConnection::~RegisteredConnection() {
    auto& registry = ConnectionRegistry::global();
    // The entry is removed only while it still points at this connection, so a later registration
    // under the same name survives this destructor.
    if (registry.find(name_) == &connection_)
        registry.remove(name_);
}

}  // namespace reportengine
