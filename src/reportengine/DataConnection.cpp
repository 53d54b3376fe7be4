/*
 * Implements the in-memory row source and the table of named connections. MemoryConnection moves a
 * cursor, current_, over its rows. current_ starts at -1, so value() returns an invalid QVariant
 * until first() or a successful seek(). The registry keys entries by the lower-cased name but
 * keeps the name as given for names().
 */
#include "reportengine/DataConnection.h"

namespace reportengine {

int DataConnection::fieldIndex(const QString& name) const {
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

MemoryConnection::MemoryConnection(QStringList fields, QList<QVariantList> rows)
    : fields_(std::move(fields)), rows_(std::move(rows)) {}

bool MemoryConnection::first() {
    current_ = 0;
    return current_ < rows_.size();
}

bool MemoryConnection::next() {
    // The cursor stops at rows_.size() and stays there, so further calls keep answering false and
    // value() stays invalid.
    if (current_ < rows_.size())
        ++current_;
    return current_ < rows_.size();
}

QVariant MemoryConnection::value(int field) const {
    if (current_ < 0 || current_ >= rows_.size())
        return {};
    const QVariantList& row = rows_.at(current_);
    return field >= 0 && field < row.size() ? row.at(field) : QVariant();
}

bool MemoryConnection::seek(int row) {
    if (row < 0 || row >= rows_.size())
        return false;
    current_ = row;
    return true;
}

ConnectionRegistry& ConnectionRegistry::global() {
    static ConnectionRegistry registry;
    return registry;
}

void ConnectionRegistry::add(const QString& name, DataConnection* connection) {
    // A name that differs only in case replaces the earlier entry: "Orders" then "ORDERS" leave
    // one entry, listed as "ORDERS".
    entries_.insert(name.toLower(), Entry{name, connection});
}

void ConnectionRegistry::remove(const QString& name) {
    entries_.remove(name.toLower());
}

DataConnection* ConnectionRegistry::find(const QString& name) const {
    auto it = entries_.constFind(name.toLower());
    return it == entries_.constEnd() ? nullptr : it->connection;
}

QStringList ConnectionRegistry::names() const {
    QStringList list;
    for (const Entry& e : entries_)
        list.append(e.name);
    // QHash iteration order is unspecified, so the list is sorted to give a stable order.
    list.sort(Qt::CaseInsensitive);
    return list;
}

ConnectionRegistry::Scoped::Scoped(const QString& name, DataConnection* connection,
                                   ConnectionRegistry& registry)
    : name_(name), registry_(registry) {
    registry_.add(name, connection);
}

ConnectionRegistry::Scoped::~Scoped() {
    // Removes whatever is registered under the name now, even if another connection replaced this
    // one in the meantime.
    registry_.remove(name_);
}

}  // namespace reportengine
