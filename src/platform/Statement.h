#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Connection;

// A statement's text with its :name markers replaced by "?", and the names in order.
struct NamedSql {
    QString positional;
    QStringList occurrences;
};
// Finds :name markers outside quotes and backquotes; '::' and '10:30' are left alone.
NamedSql parseNamedSql(const QString& sql);

// How a result column is kept: the client library's binary form, converted only when read.
enum class ColumnKind : std::uint8_t {
    Integer,
    Unsigned,
    Double,
    Date,
    Time,
    DateTime,
    Text,
    Bytes
};

// A result read in full and kept compactly: per column one byte buffer and the end offset of
// each value, so a million values cost their bytes and four more, not a QVariant and a string.
class ResultTable {
public:
    struct Column {
        QString name;
        ColumnKind kind = ColumnKind::Text;
        // What the driver would call this column's type: QVariant metatype id.
        int metaType = QMetaType::QString;
        int length = 0;  // the server's declared length, in bytes
        QByteArray data;
        std::vector<std::uint32_t> ends;
        std::vector<bool> nulls;
    };

    int rowCount() const { return rows_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const Column& column(int index) const { return columns_.at(static_cast<size_t>(index)); }
    int indexOf(const QString& name) const;

    bool isNull(int row, int column) const;
    // The value as the database driver gives it (QDate, qint64, QString…).
    QVariant value(int row, int column) const;
    // The value's bytes: UTF-8 text, or the binary form of numbers and dates.
    QByteArrayView bytes(int row, int column) const;
    // Memory held by the values, for the benchmarks.
    std::size_t byteSize() const;

    void clear();

private:
    friend class Statement;
    std::vector<Column> columns_;
    int rows_ = 0;
};

// One SQL statement with :name markers, prepared on the server once and executed as often as
// needed. It prepares again when its text changes or the connection was opened anew.
class Statement {
public:
    explicit Statement(Connection* connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }
    // The parameter names in the order the markers occur (a name may repeat).
    const QStringList& occurrences() const { return occurrences_; }

    // Runs it with one value per occurrence. A result is read in full into `result`.
    void execute(const QVariantList& values, ResultTable* result = nullptr);
    qint64 affectedRows() const { return affectedRows_; }
    QVariant insertId() const { return insertId_; }

private:
    struct Handle;
    void prepare();
    void bindParams(const QVariantList& values);
    void readResult(ResultTable& result);
    [[noreturn]] void fail();
    void release();

    Connection* connection_;
    QString sql_;
    QByteArray positional_;
    QStringList occurrences_;
    std::unique_ptr<Handle> handle_;
    qint64 affectedRows_ = 0;
    QVariant insertId_;
};

}  // namespace platform
