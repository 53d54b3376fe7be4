#pragma once

#include <QPointer>

#include "platform/Dataset.h"
#include "reportengine/DataConnection.h"

namespace reportengine {

// The rows of a dataset, as a report project reads them. The dataset already holds its rows in
// memory, so this reads them in place by row number; a closed dataset offers no rows.
class DatasetConnection : public DataConnection {
public:
    explicit DatasetConnection(platform::Dataset* dataset) : dataset_(dataset) {}

    platform::Dataset* dataset() const { return dataset_; }

    QStringList fieldNames() const override;
    bool first() override { return seek(0); }
    bool next() override { return seek(row_ + 1); }
    QVariant value(int field) const override;
    bool canSeek() const override { return true; }
    bool seek(int row) override;

private:
    int rowCount() const;

    QPointer<platform::Dataset> dataset_;
    int row_ = -1;
};

// Registers a connection under a name in the global registry for as long as it lives, and takes
// the name back only while it still names this connection.
class RegisteredConnection {
public:
    RegisteredConnection(const QString& name, platform::Dataset* dataset);
    ~RegisteredConnection();
    RegisteredConnection(const RegisteredConnection&) = delete;
    RegisteredConnection& operator=(const RegisteredConnection&) = delete;

    DatasetConnection& connection() { return connection_; }

private:
    QString name_;
    DatasetConnection connection_;
};

}  // namespace reportengine
