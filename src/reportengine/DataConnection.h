#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace reportengine {

// A named source of rows that a report project reads.
//
// The engine navigates it like a dataset: first(), then next() until it answers false, reading
// value(field) of the current row. Field names are matched case-insensitively. An adapter over
// an in-memory dataset is a few lines:
//
//     class DatasetConnection : public DataConnection {
//         Dataset& ds;
//         QStringList fieldNames() const override { return ds.fieldNames(); }
//         bool first() override { ds.first(); return !ds.eof(); }
//         bool next() override { ds.next(); return !ds.eof(); }
//         QVariant value(int f) const override { return ds.field(f).value(); }
//     };
//
// Optionally it offers seek(row) (row numbers counted from first(), 0-based) for cheap random
// access; without it the engine walks forward with next() or restarts with first().
class DataConnection {
public:
    virtual ~DataConnection() = default;

    virtual QStringList fieldNames() const = 0;
    // Moves to the first row; false when there is none.
    virtual bool first() = 0;
    // Moves to the next row; false when the rows are exhausted.
    virtual bool next() = 0;
    // The value of a field of the current row (field = index in fieldNames()).
    virtual QVariant value(int field) const = 0;

    // Random access, when supported: moves to row `row`, false when out of range.
    virtual bool canSeek() const { return false; }
    virtual bool seek(int row) {
        Q_UNUSED(row);
        return false;
    }

    // Index of a field by name, case-insensitive; -1 when absent.
    int fieldIndex(const QString& name) const;
};

// Rows held in memory; for tests and small fixed data.
class MemoryConnection : public DataConnection {
public:
    MemoryConnection() = default;
    explicit MemoryConnection(QStringList fields, QList<QVariantList> rows = {});

    void setFields(const QStringList& fields) { fields_ = fields; }
    void addRow(const QVariantList& row) { rows_.append(row); }
    void clear() { rows_.clear(); }
    int rowCount() const { return int(rows_.size()); }

    QStringList fieldNames() const override { return fields_; }
    bool first() override;
    bool next() override;
    QVariant value(int field) const override;
    bool canSeek() const override { return true; }
    bool seek(int row) override;

private:
    QStringList fields_;
    QList<QVariantList> rows_;
    int current_ = -1;
};

// Maps connection names (case-insensitive) to connections. The registry does not own them.
// The program registers its connections in the global registry; a project run finds them there
// unless its RvProject is given another registry.
class ConnectionRegistry {
public:
    static ConnectionRegistry& global();

    void add(const QString& name, DataConnection* connection);
    void remove(const QString& name);
    DataConnection* find(const QString& name) const;
    QStringList names() const;

    // Registers a connection for the lifetime of this object.
    class Scoped {
    public:
        Scoped(const QString& name, DataConnection* connection,
               ConnectionRegistry& registry = ConnectionRegistry::global());
        ~Scoped();
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        QString name_;
        ConnectionRegistry& registry_;
    };

private:
    struct Entry {
        QString name;
        DataConnection* connection;
    };
    QHash<QString, Entry> entries_;  // key: lower-case name
};

}  // namespace reportengine
