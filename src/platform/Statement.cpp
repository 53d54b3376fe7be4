/*
 * Runs SQL with :name parameters through the MySQL C client's prepared statements and keeps result
 * sets in a compact column store. parseNamedSql rewrites the markers to ? and lists each name in
 * order; Statement prepares the rewritten text once per client handle and connection generation,
 * binds the values passed to execute, and either records affected rows and the insert id or reads
 * every row into a ResultTable. ResultTable holds one byte buffer per column with cumulative end
 * offsets and null flags, and value() turns the bytes back into QVariants of the driver's types.
 */
#include "platform/Statement.h"

#include <mysql.h>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTime>
#include <cstring>

#include "platform/Connection.h"
#include "platform/Errors.h"

namespace platform {

namespace {

bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Dates and times as kept in a result: the parts of MYSQL_TIME, 12 bytes.
struct PackedTime {
    // Fixed-width copy of a MYSQL_TIME that is appended to a column's bytes and read back with
    // readPod; hour is the hour within the day, hours the whole count.
    std::int16_t year;
    std::uint8_t month, day, hour, minute, second, negative;
    std::uint32_t microsecond;
    std::uint32_t hours;  // a TIME may pass 24 hours
};

PackedTime pack(const MYSQL_TIME& t) {
    PackedTime p{};
    p.year = static_cast<std::int16_t>(t.year);
    p.month = static_cast<std::uint8_t>(t.month);
    p.day = static_cast<std::uint8_t>(t.day);
    p.hour = static_cast<std::uint8_t>(t.hour % 24);
    // A TIME of day 1, hour 3 gives hours 27 while hour keeps 3; timeText shows hours, timeOf uses
    // hour.
    p.hours = t.day * 24 + t.hour;
    p.minute = static_cast<std::uint8_t>(t.minute);
    p.second = static_cast<std::uint8_t>(t.second);
    p.negative = t.neg ? 1 : 0;
    p.microsecond = static_cast<std::uint32_t>(t.second_part);
    return p;
}

template <typename T>
T readPod(QByteArrayView bytes) {
    // A slice of the wrong size yields a zero-initialized value instead of reading past the slice.
    T value{};
    if (bytes.size() == static_cast<qsizetype>(sizeof(T)))
        std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

MYSQL* mysqlOf(QSqlDatabase db) {
    // A connection closed on purpose stays closed: only a lost one is opened again.
    if (!db.isOpen())
        throw DbError(noConnectionText(QString()));
    // A driver without a handle gives an invalid QVariant, which then fails the type check below.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver's handle is a MYSQL*, named after the struct behind the typedef.
    const char* type = handle.isValid() ? handle.typeName() : "";
    if (qstrcmp(type, "MYSQL*") != 0 && qstrcmp(type, "st_mysql*") != 0)
        throw DbError(QStringLiteral("The database connection is not a MySQL connection (%1)")
                          .arg(QString::fromLatin1(handle.typeName())));
    // The variant holds the pointer itself, so constData points at a MYSQL*; a null one is treated
    // as a lost connection.
    MYSQL* mysql = *static_cast<MYSQL* const*>(handle.constData());
    if (!mysql)
        throw ConnectionLost(noConnectionText(QString()));
    return mysql;
}

// kind chooses how a value is bound and stored; metaType is the Qt type reported for the column.
struct ColumnType {
    ColumnKind kind;
    int metaType;
};

// The types the Qt driver reports, so fields made from a result keep their former types.
ColumnType typeOf(const MYSQL_FIELD& field) {
    // The unsigned flag picks the unsigned variant, so an UNSIGNED INT reports UInt and is read
    // back unsigned.
    const bool isUnsigned = field.flags & UNSIGNED_FLAG;
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR:
            return {isUnsigned ? ColumnKind::Unsigned : ColumnKind::Integer,
                    isUnsigned ? QMetaType::UInt : QMetaType::Int};
        case MYSQL_TYPE_LONGLONG:
            return {isUnsigned ? ColumnKind::Unsigned : ColumnKind::Integer,
                    isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong};
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return {ColumnKind::Double, QMetaType::Double};
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            // DECIMAL values are stored and returned as the server's text, while the column still
            // reports Double.
            return {ColumnKind::Text, QMetaType::Double};
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return {ColumnKind::Date, QMetaType::QDate};
        case MYSQL_TYPE_TIME:
            // A TIME may lie outside a day, so the driver gives it as text.
            return {ColumnKind::Time, QMetaType::QString};
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
            return {ColumnKind::DateTime, QMetaType::QDateTime};
        case MYSQL_TYPE_BIT:
            return {ColumnKind::Bytes, QMetaType::QByteArray};
        default:
            // Strings, blobs and any type not listed become Text, except that a charsetnr of 63
            // makes them Bytes, returned as a QByteArray.
            return field.charsetnr == 63 ? ColumnType{ColumnKind::Bytes, QMetaType::QByteArray}
                                         : ColumnType{ColumnKind::Text, QMetaType::QString};
    }
}

QString timeText(const PackedTime& t) {
    // Hours are padded to at least two digits and may run longer: hours 27, minute 5, second 7
    // with negative set gives "-27:05:07".
    return QStringLiteral("%1%2:%3:%4")
        .arg(t.negative ? QStringLiteral("-") : QString())
        .arg(t.hours, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'));
}

QTime timeOf(const PackedTime& t) {
    // Microseconds are cut to milliseconds: 123456 gives 123.
    return QTime(t.hour, t.minute, t.second, static_cast<int>(t.microsecond / 1000));
}

bool isNullParam(const QVariant& value) {
    // Besides a null variant, a null (not merely empty) string or byte array and an invalid date,
    // time or date-time are sent as SQL NULL; an empty non-null string is sent as an empty string.
    if (value.isNull())
        return true;
    switch (value.metaType().id()) {
        case QMetaType::QString:
            return static_cast<const QString*>(value.constData())->isNull();
        case QMetaType::QByteArray:
            return static_cast<const QByteArray*>(value.constData())->isNull();
        case QMetaType::QDate:
            return !value.toDate().isValid();
        case QMetaType::QTime:
            return !value.toTime().isValid();
        case QMetaType::QDateTime:
            return !value.toDateTime().isValid();
        default:
            return false;
    }
}

MYSQL_TIME mysqlTime(const QDate& date, const QTime& time, enum_mysql_timestamp_type type) {
    MYSQL_TIME t;
    // Zeroed first, so the parts not given (the time of a date, the date of a time) stay 0.
    std::memset(&t, 0, sizeof t);
    if (date.isValid()) {
        t.year = static_cast<unsigned>(date.year());
        t.month = static_cast<unsigned>(date.month());
        t.day = static_cast<unsigned>(date.day());
    }
    if (time.isValid()) {
        t.hour = static_cast<unsigned>(time.hour());
        t.minute = static_cast<unsigned>(time.minute());
        t.second = static_cast<unsigned>(time.second());
        // MYSQL_TIME counts fractions in microseconds: 250 ms becomes 250000.
        t.second_part = static_cast<unsigned long>(time.msec()) * 1000;
    }
    t.time_type = type;
    return t;
}

}  // namespace

NamedSql parseNamedSql(const QString& sql) {
    NamedSql parsed;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside a quote every character is copied unchanged until the same quote character comes
        // again, so ':x' in a literal is no marker.
        if (!quote.isNull()) {
            parsed.positional += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            parsed.positional += c;
            continue;
        }
        // A marker is ':' followed by a letter or '_', not preceded by an identifier character or
        // another ':'; in "a::b" and "x:y" nothing is replaced.
        const bool marker =
            c == QLatin1Char(':') && i + 1 < sql.size() && isIdentifierStart(sql.at(i + 1)) &&
            (i == 0 || (!isIdentifierChar(sql.at(i - 1)) && sql.at(i - 1) != QLatin1Char(':')));
        if (!marker) {
            parsed.positional += c;
            continue;
        }
        int end = i + 1;
        while (end < sql.size() && isIdentifierChar(sql.at(end)))
            ++end;
        // Names are kept in order with repeats: "a = :id OR b = :id" gives "a = ? OR b = ?" and
        // occurrences id, id.
        parsed.occurrences << sql.mid(i + 1, end - i - 1);
        parsed.positional += QLatin1Char('?');
        // Set to the last name character because the loop's ++i steps past it.
        i = end - 1;
    }
    return parsed;
}

// ---------------------------------------------------------------- ResultTable

int ResultTable::indexOf(const QString& name) const {
    // The first column whose name matches ignoring case; -1 when none does.
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    return -1;
}

bool ResultTable::isNull(int row, int column) const {
    return columns_.at(static_cast<size_t>(column)).nulls.at(static_cast<size_t>(row));
}

QByteArrayView ResultTable::bytes(int row, int column) const {
    const Column& c = columns_.at(static_cast<size_t>(column));
    const std::uint32_t end = c.ends.at(static_cast<size_t>(row));
    // ends holds cumulative offsets: with ends 8, 8, 16 the second row (a null) is the empty slice
    // 8..8 and the third is 8..16.
    const std::uint32_t begin = row == 0 ? 0 : c.ends[static_cast<size_t>(row) - 1];
    return QByteArrayView(c.data.constData() + begin, end - begin);
}

QVariant ResultTable::value(int row, int column) const {
    // Out-of-range positions and nulls both give an invalid QVariant.
    if (row < 0 || row >= rows_ || column < 0 || column >= columnCount() || isNull(row, column))
        return QVariant();
    const Column& c = columns_[static_cast<size_t>(column)];
    const QByteArrayView raw = bytes(row, column);
    switch (c.kind) {
        case ColumnKind::Integer: {
            // Every integer is stored as 8 bytes and narrowed to int only for columns reporting
            // Int.
            const auto number = readPod<qint64>(raw);
            return c.metaType == QMetaType::Int ? QVariant(static_cast<int>(number))
                                                : QVariant(static_cast<qlonglong>(number));
        }
        case ColumnKind::Unsigned: {
            const auto number = readPod<quint64>(raw);
            return c.metaType == QMetaType::UInt ? QVariant(static_cast<uint>(number))
                                                 : QVariant(static_cast<qulonglong>(number));
        }
        case ColumnKind::Double:
            return readPod<double>(raw);
        case ColumnKind::Date: {
            const auto t = readPod<PackedTime>(raw);
            return QDate(t.year, t.month, t.day);
        }
        case ColumnKind::Time:
            return timeText(readPod<PackedTime>(raw));
        case ColumnKind::DateTime: {
            const auto t = readPod<PackedTime>(raw);
            return QDateTime(QDate(t.year, t.month, t.day), timeOf(t));
        }
        case ColumnKind::Text:
            return QString::fromUtf8(raw);
        case ColumnKind::Bytes:
            return raw.toByteArray();
    }
    return QVariant();
}

std::size_t ResultTable::byteSize() const {
    // Counts reserved capacity rather than used size, one byte per eight null flags, as an
    // estimate of the table's memory.
    std::size_t total = 0;
    for (const Column& c : columns_)
        total += static_cast<std::size_t>(c.data.capacity()) +
                 c.ends.capacity() * sizeof(std::uint32_t) + c.nulls.capacity() / 8;
    return total;
}

void ResultTable::clear() {
    // With rows_ at 0, value() answers invalid for every position until the next read.
    columns_.clear();
    rows_ = 0;
}

// ---------------------------------------------------------------- Statement

struct Statement::Handle {
    // Owns the prepared statement and its result metadata, freeing the metadata before closing the
    // statement; mysql and generation identify the connection it was prepared on.
    MYSQL_STMT* stmt = nullptr;
    MYSQL* mysql = nullptr;
    quint64 generation = 0;
    MYSQL_RES* meta = nullptr;
    // Parameter buffers, kept so the binds stay valid until the execution.
    std::vector<MYSQL_BIND> params;
    // Parameter i uses slot i of the vector matching its type; the same slot in the other vectors
    // stays empty.
    std::vector<QByteArray> texts;
    std::vector<qint64> integers;
    std::vector<double> doubles;
    std::vector<MYSQL_TIME> times;

    ~Handle() {
        if (meta)
            mysql_free_result(meta);
        if (stmt)
            mysql_stmt_close(stmt);
    }
};

Statement::Statement(Connection* connection) : connection_(connection) {}

Statement::~Statement() = default;

void Statement::setSql(const QString& sql) {
    // The same text is not parsed again while a parse is held; an empty positional_ always
    // reparses, and any other text drops the prepared statement for the next execute to prepare
    // anew.
    if (sql == sql_ && !positional_.isEmpty())
        return;
    release();
    sql_ = sql;
    NamedSql parsed = parseNamedSql(sql);
    positional_ = parsed.positional.toUtf8();
    occurrences_ = std::move(parsed.occurrences);
}

void Statement::release() {
    handle_.reset();
}

void Statement::fail() {
    // The code and text are read first; the handle is kept for any error but a lost connection, so
    // the next execute reuses it.
    MYSQL_STMT* stmt = handle_ ? handle_->stmt : nullptr;
    const unsigned code = stmt ? mysql_stmt_errno(stmt) : 0;
    const QString text =
        QString::fromUtf8(stmt ? mysql_stmt_error(stmt) : "The statement could not run").trimmed();
    if (stmt)
        mysql_stmt_free_result(stmt);
    // A statement of a lost connection is of no use on the next one.
    if (isConnectionLostCode(code))
        release();
    throwDbError(code, text);
}

void Statement::prepare() {
    MYSQL* mysql = mysqlOf(connection_->db());
    // Reused only on the same client handle and generation; a changed generation forces a fresh
    // prepare even when the MYSQL pointer is the same.
    if (handle_ && handle_->mysql == mysql && handle_->generation == connection_->generation())
        return;
    release();
    auto handle = std::make_unique<Handle>();
    handle->mysql = mysql;
    handle->generation = connection_->generation();
    handle->stmt = mysql_stmt_init(mysql);
    if (!handle->stmt)
        throw DbError(QStringLiteral("Out of memory preparing a statement"));
    // Stored before preparing so that release() below also closes a statement whose prepare
    // failed.
    handle_ = std::move(handle);
    if (mysql_stmt_prepare(handle_->stmt, positional_.constData(),
                           static_cast<unsigned long>(positional_.size())) != 0) {
        const unsigned code = mysql_stmt_errno(handle_->stmt);
        const QString text = QString::fromUtf8(mysql_stmt_error(handle_->stmt)).trimmed();
        release();
        throwDbError(code, text);
    }
    // Null for a statement that returns no rows, such as INSERT or UPDATE; execute uses that to
    // choose between reading rows and counting affected ones.
    handle_->meta = mysql_stmt_result_metadata(handle_->stmt);
}

void Statement::bindParams(const QVariantList& values) {
    Handle& h = *handle_;
    const size_t count = static_cast<size_t>(values.size());
    // Every vector is reassigned to the value count, dropping the previous execution's bindings.
    h.params.assign(count, MYSQL_BIND{});
    h.texts.assign(count, QByteArray());
    h.integers.assign(count, 0);
    h.doubles.assign(count, 0);
    h.times.assign(count, MYSQL_TIME{});
    for (size_t i = 0; i < count; ++i) {
        const QVariant& value = values[static_cast<qsizetype>(i)];
        MYSQL_BIND& bind = h.params[i];
        if (isNullParam(value)) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        switch (value.metaType().id()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::Long:
            case QMetaType::LongLong:
                // Bool and the signed types go as a 64-bit integer; true is sent as 1.
                h.integers[i] = value.toLongLong();
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &h.integers[i];
                break;
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::UChar:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                // Unsigned values keep their bit pattern in the signed slot and is_unsigned marks
                // them, so 2^64-1 is not sent as -1.
                h.integers[i] = static_cast<qint64>(value.toULongLong());
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &h.integers[i];
                bind.is_unsigned = 1;
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                h.doubles[i] = value.toDouble();
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                bind.buffer = &h.doubles[i];
                break;
            case QMetaType::QDate:
                h.times[i] = mysqlTime(value.toDate(), QTime(), MYSQL_TIMESTAMP_DATE);
                bind.buffer_type = MYSQL_TYPE_DATE;
                bind.buffer = &h.times[i];
                break;
            case QMetaType::QTime:
                h.times[i] = mysqlTime(QDate(), value.toTime(), MYSQL_TIMESTAMP_TIME);
                bind.buffer_type = MYSQL_TYPE_TIME;
                bind.buffer = &h.times[i];
                break;
            case QMetaType::QDateTime: {
                const QDateTime moment = value.toDateTime();
                h.times[i] = mysqlTime(moment.date(), moment.time(), MYSQL_TIMESTAMP_DATETIME);
                bind.buffer_type = MYSQL_TYPE_DATETIME;
                bind.buffer = &h.times[i];
                break;
            }
            case QMetaType::QByteArray:
                h.texts[i] = value.toByteArray();
                bind.buffer_type = MYSQL_TYPE_BLOB;
                bind.buffer = h.texts[i].data();
                bind.buffer_length = static_cast<unsigned long>(h.texts[i].size());
                break;
            default:
                // Any other type goes as its toString() text in UTF-8.
                h.texts[i] = value.toString().toUtf8();
                bind.buffer_type = MYSQL_TYPE_STRING;
                bind.buffer = h.texts[i].data();
                bind.buffer_length = static_cast<unsigned long>(h.texts[i].size());
                break;
        }
    }
    // A statement without parameters binds nothing.
    if (count > 0 && mysql_stmt_bind_param(h.stmt, h.params.data()) != 0)
        fail();
}

void Statement::execute(const QVariantList& values, ResultTable* result) {
    prepare();
    // Checked before binding: SQL with two markers given three values throws "The statement takes
    // 2 values, not 3".
    if (mysql_stmt_param_count(handle_->stmt) != static_cast<unsigned long>(values.size()))
        throw DbError(QStringLiteral("The statement takes %1 values, not %2")
                          .arg(mysql_stmt_param_count(handle_->stmt))
                          .arg(values.size()));
    bindParams(values);
    if (mysql_stmt_execute(handle_->stmt) != 0)
        fail();
    // A statement with a result set reports no affected rows or insert id; without a ResultTable
    // its rows are freed unread.
    if (handle_->meta) {
        affectedRows_ = 0;
        insertId_ = QVariant();
        if (result)
            readResult(*result);
        else
            mysql_stmt_free_result(handle_->stmt);
        return;
    }
    affectedRows_ = static_cast<qint64>(mysql_stmt_affected_rows(handle_->stmt));
    const my_ulonglong id = mysql_stmt_insert_id(handle_->stmt);
    // An insert id of 0, when no AUTO_INCREMENT value was made, is kept as an invalid QVariant.
    insertId_ = id ? QVariant(static_cast<qulonglong>(id)) : QVariant();
}

void Statement::readResult(ResultTable& result) {
    MYSQL_STMT* stmt = handle_->stmt;
    const unsigned count = mysql_num_fields(handle_->meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(handle_->meta);
    // Earlier content is dropped and one column is made per result field before any row is read.
    result.clear();
    result.columns_.resize(count);

    std::vector<MYSQL_BIND> binds(count);
    std::vector<QByteArray> buffers(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count);
    std::vector<my_bool> errors(count);
    std::vector<qint64> integers(count);
    std::vector<double> doubles(count);
    std::vector<MYSQL_TIME> times(count);
    for (unsigned c = 0; c < count; ++c) {
        ResultTable::Column& column = result.columns_[c];
        const ColumnType type = typeOf(fields[c]);
        column.name = QString::fromUtf8(fields[c].name);
        column.kind = type.kind;
        column.metaType = type.metaType;
        // Display length from the metadata, capped so it fits an int.
        column.length = static_cast<int>(qMin<unsigned long>(fields[c].length, INT_MAX));
        MYSQL_BIND& bind = binds[c];
        bind.length = &lengths[c];
        bind.is_null = &nulls[c];
        bind.error = &errors[c];
        switch (type.kind) {
            case ColumnKind::Integer:
            case ColumnKind::Unsigned:
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &integers[c];
                bind.is_unsigned = type.kind == ColumnKind::Unsigned;
                break;
            case ColumnKind::Double:
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                bind.buffer = &doubles[c];
                break;
            case ColumnKind::Date:
            case ColumnKind::Time:
            case ColumnKind::DateTime:
                // Bound with the field's own type, so DATE, TIME and DATETIME values arrive in a
                // MYSQL_TIME.
                bind.buffer_type = fields[c].type;
                bind.buffer = &times[c];
                bind.buffer_length = sizeof(MYSQL_TIME);
                break;
            case ColumnKind::Text:
            case ColumnKind::Bytes:
                // The per-row buffer is the field length held between 16 and 1024 bytes: length 5
                // gets 16, length 65535 gets 1024.
                buffers[c].resize(
                    static_cast<qsizetype>(qBound<unsigned long>(16, fields[c].length, 1024)));
                bind.buffer_type = MYSQL_TYPE_STRING;
                bind.buffer = buffers[c].data();
                bind.buffer_length = static_cast<unsigned long>(buffers[c].size());
                break;
        }
    }
    if (count > 0 && mysql_stmt_bind_result(stmt, binds.data()) != 0)
        fail();

    int rows = 0;
    for (;;) {
        // Return 1 is an error; MYSQL_DATA_TRUNCATED is neither 1 nor MYSQL_NO_DATA, so the row is
        // kept and the length check below reads any cut-off value again.
        const int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            fail();  // a fetch that fails half-way must not pass for a shorter result
        for (unsigned c = 0; c < count; ++c) {
            ResultTable::Column& column = result.columns_[c];
            column.nulls.push_back(nulls[c]);
            if (!nulls[c]) {
                switch (column.kind) {
                    case ColumnKind::Integer:
                    case ColumnKind::Unsigned:
                        column.data.append(reinterpret_cast<const char*>(&integers[c]),
                                           sizeof(qint64));
                        break;
                    case ColumnKind::Double:
                        column.data.append(reinterpret_cast<const char*>(&doubles[c]),
                                           sizeof(double));
                        break;
                    case ColumnKind::Date:
                    case ColumnKind::Time:
                    case ColumnKind::DateTime: {
                        const PackedTime packed = pack(times[c]);
                        column.data.append(reinterpret_cast<const char*>(&packed), sizeof packed);
                        break;
                    }
                    case ColumnKind::Text:
                    case ColumnKind::Bytes:
                        // A 3000-byte value in a 1024-byte buffer reports length 3000, so it is
                        // fetched again into a buffer of exactly that size from offset 0.
                        if (lengths[c] > binds[c].buffer_length) {
                            // Longer than the buffer: read this value whole, then go on.
                            QByteArray whole(static_cast<qsizetype>(lengths[c]), Qt::Uninitialized);
                            MYSQL_BIND single = binds[c];
                            single.buffer = whole.data();
                            single.buffer_length = lengths[c];
                            if (mysql_stmt_fetch_column(stmt, &single, c, 0) != 0)
                                fail();
                            column.data.append(whole);
                        } else {
                            column.data.append(buffers[c].constData(),
                                               static_cast<qsizetype>(lengths[c]));
                        }
                        break;
                }
            }
            // Pushed for null rows too, so ends and nulls each hold one entry per row and a null's
            // slice is empty.
            column.ends.push_back(static_cast<std::uint32_t>(column.data.size()));
        }
        ++rows;
    }
    // Releases the rows held on the client before the column buffers are trimmed to their used
    // size.
    mysql_stmt_free_result(stmt);
    for (ResultTable::Column& column : result.columns_) {
        column.data.squeeze();
        column.ends.shrink_to_fit();
        column.nulls.shrink_to_fit();
    }
    // Set only after every row has been appended.
    result.rows_ = rows;
}

}  // namespace platform
