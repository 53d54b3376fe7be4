/*
 * Converts values between their database form, their display text and their field types, and keeps
 * an in-memory dataset of rows read by one select. `table_` holds the rows as read. `order_` lists
 * the visible rows: a value of zero or more points into `table_`, and a negative value is the
 * bitwise complement of an index into `local_`, which holds rows stored by post. Fields reach
 * their columns through `columnOf_`. Edits go to `buffer_` while in Edit or Insert state; `post`
 * runs the matching save statement and then stores the buffer. Quiet scopes defer signals,
 * ParamList binds named parameters, and Command runs one write statement.
 */
#include "platform/Dataset.h"

#include <utility>

#include "platform/Characters.h"
#include "platform/Connection.h"
#include "platform/Errors.h"

namespace platform {

namespace {

// `formatValue` and `parseValue` share these formats, so a value shown to the user parses back to
// the same value.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
const QString kDateTimeFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// Int and UInt map to Integer, 64-bit integers map to LargeInt, Double maps to Float, and dates
// and date-times keep their own types. Every other meta type becomes Text.
FieldType typeOfColumn(int metaType) {
    switch (metaType) {
        case QMetaType::Int:
        case QMetaType::UInt:
            return FieldType::Integer;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return FieldType::LargeInt;
        case QMetaType::Double:
            return FieldType::Float;
        case QMetaType::QDate:
            return FieldType::Date;
        case QMetaType::QDateTime:
            return FieldType::DateTime;
        default:
            return FieldType::Text;
    }
}

// SQL NULL always stays a null QVariant. A Date accepts a QDateTime, whose time is dropped, or an
// ISO date string. A Time string is read as HH:mm:ss.
QVariant valueFromDatabase(FieldType type, const QVariant& raw) {
    if (raw.isNull())
        return QVariant();
    switch (type) {
        case FieldType::Integer:
            return raw.toInt();
        case FieldType::LargeInt:
            return raw.toLongLong();
        case FieldType::Float:
            return raw.toDouble();
        case FieldType::Date:
            if (raw.metaType().id() == QMetaType::QDateTime)
                return raw.toDateTime().date();
            if (raw.metaType().id() == QMetaType::QString)
                return QDate::fromString(raw.toString(), Qt::ISODate);
            return raw.toDate();
        case FieldType::Time:
            if (raw.metaType().id() == QMetaType::QString)
                return QTime::fromString(raw.toString(), kTimeFormat);
            return raw.toTime();
        case FieldType::DateTime:
            return raw.toDateTime();
        default:
            return raw.toString();
    }
}

}  // namespace

// A null value gives an empty string. Dates and times use the display formats above, and every
// other type uses QVariant's own text.
QString formatValue(FieldType type, const QVariant& value) {
    if (value.isNull())
        return QString();
    switch (type) {
        case FieldType::Date:
            return value.toDate().toString(kDateFormat);
        case FieldType::Time:
            return value.toTime().toString(kTimeFormat);
        case FieldType::DateTime:
            return value.toDateTime().toString(kDateTimeFormat);
        default:
            return value.toString();
    }
}

QVariant parseValue(FieldType type, const QString& text) {
    // Trimming lets " 12 " parse as 12. The Text case below uses the untrimmed text instead.
    const QString trimmed = text.trimmed();
    switch (type) {
        case FieldType::Integer:
        case FieldType::LargeInt: {
            if (trimmed.isEmpty())
                return QVariant();
            bool ok = false;
            const qlonglong number = trimmed.toLongLong(&ok);
            if (!ok)
                throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
            return type == FieldType::Integer ? QVariant(static_cast<int>(number))
                                              : QVariant(number);
        }
        case FieldType::Float: {
            if (trimmed.isEmpty())
                return QVariant();
            bool ok = false;
            // A comma is accepted as the decimal separator, so "3,5" becomes 3.5.
            const double number =
                QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok)
                throw ConvertError(
                    QStringLiteral("'%1' is not a valid floating point value").arg(text));
            return number;
        }
        case FieldType::Date: {
            // "/  /" is the literal text an empty date edit mask leaves behind, so it counts as no
            // date, just like an empty string.
            if (trimmed.isEmpty() || trimmed == QStringLiteral("/  /"))
                return QVariant();
            const QDate date = QDate::fromString(trimmed, kDateFormat);
            if (!date.isValid())
                throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
            return date;
        }
        case FieldType::Time: {
            if (trimmed.isEmpty() || trimmed == QStringLiteral("::"))
                return QVariant();
            const QTime time = QTime::fromString(trimmed, kTimeFormat);
            if (!time.isValid())
                throw ConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
            return time;
        }
        case FieldType::DateTime: {
            if (trimmed.isEmpty())
                return QVariant();
            QDateTime moment = QDateTime::fromString(trimmed, kDateTimeFormat);
            // When the full date-and-time format fails, a date written alone is accepted at
            // 00:00:00.
            if (!moment.isValid())
                moment = QDateTime(QDate::fromString(trimmed, kDateFormat), QTime(0, 0));
            if (!moment.isValid())
                throw ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
            return moment;
        }
        default:
            // Only an empty string becomes null, so text made of spaces is kept as written.
            return text.isEmpty() ? QVariant() : QVariant(text);
    }
}

// ---------------------------------------------------------------- Field

Field::Field(Dataset* dataset, int index, FieldDef def)
    : dataset_(dataset), index_(index), def_(std::move(def)) {}

void Field::setEditMask(const QString& mask) {
    // Setting the same mask again does not notify the controls.
    if (def_.editMask == mask)
        return;
    def_.editMask = mask;
    dataset_->fieldChanged(this);
}

bool Field::isText() const {
    return def_.type == FieldType::Text || def_.type == FieldType::FixedText ||
           def_.type == FieldType::Memo;
}

QVariant Field::value() const {
    // Reading goes through the dataset, so while a record is being edited this returns the buffer
    // rather than the stored row.
    return dataset_->currentValue(index_);
}
bool Field::isNull() const {
    return value().isNull();
}
QString Field::asString() const {
    return formatValue(def_.type, value());
}

// A null value gives 0. A text field is parsed, so "42" gives 42, while text that is not a number
// throws ConvertError.
int Field::asInteger() const {
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (isText())
        return parseValue(FieldType::Integer, v.toString()).toInt();
    return v.toInt();
}

qint64 Field::asLargeInt() const {
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (isText())
        return parseValue(FieldType::LargeInt, v.toString()).toLongLong();
    return v.toLongLong();
}

QDate Field::asDate() const {
    const QVariant v = value();
    if (v.isNull())
        return QDate();
    // A text field must hold dd/MM/yyyy; any other text throws ConvertError.
    if (isText())
        return parseValue(FieldType::Date, v.toString()).toDate();
    if (def_.type == FieldType::DateTime)
        return v.toDateTime().date();
    return v.toDate();
}

QTime Field::asTime() const {
    const QVariant v = value();
    if (v.isNull())
        return QTime();
    if (def_.type == FieldType::DateTime)
        return v.toDateTime().time();
    return v.toTime();
}

// Casts an assigned value to this field's type. Strings go through `parseValue`, so "1,5" assigned
// to a Float gives 1.5. For text fields, the value is cut to `size` characters with
// `leftCharacters`: with a size of 3, "abcd" becomes "abc". An empty result is stored as null.
QVariant Field::convert(const QVariant& value) const {
    if (value.isNull())
        return QVariant();
    const bool fromText = value.metaType().id() == QMetaType::QString;
    switch (def_.type) {
        case FieldType::Integer:
            return fromText ? parseValue(def_.type, value.toString()) : QVariant(value.toInt());
        case FieldType::LargeInt:
            return fromText ? parseValue(def_.type, value.toString())
                            : QVariant(value.toLongLong());
        case FieldType::Float:
            return fromText ? parseValue(def_.type, value.toString()) : QVariant(value.toDouble());
        case FieldType::Date:
            if (fromText)
                return parseValue(def_.type, value.toString());
            if (value.metaType().id() == QMetaType::QDateTime)
                return value.toDateTime().date();
            return value.toDate();
        case FieldType::Time:
            if (fromText)
                return parseValue(def_.type, value.toString());
            if (value.metaType().id() == QMetaType::QDateTime)
                return value.toDateTime().time();
            return value.toTime();
        case FieldType::DateTime:
            if (fromText)
                return parseValue(def_.type, value.toString());
            if (value.metaType().id() == QMetaType::QDate)
                return QDateTime(value.toDate(), QTime(0, 0));
            return value.toDateTime();
        default: {
            QString text = formatValue(FieldType::Text, value);
            if (def_.size > 0)
                text = leftCharacters(text, def_.size);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
    }
}

// Editing mode is checked before read-only, so assigning outside edit mode fails even for a
// writable field.
void Field::setValue(const QVariant& value) {
    dataset_->requireEditing();
    if (def_.readOnly)
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(def_.name));
    const QVariant converted = convert(value);
    const QVariant before = dataset_->currentValue(index_);
    // The comparison is made after conversion, so assigning "7" to an Integer field holding 7
    // changes nothing and emits nothing. Null-ness is compared separately, so null and a non-null
    // value never count as the same.
    if (before.isNull() == converted.isNull() && before == converted)
        return;
    dataset_->setCurrentValue(index_, converted);
    dataset_->fieldChanged(this);
}

// ---------------------------------------------------------------- ParamList

void ParamList::setSql(const QString& sql) {
    // Parameters are rebuilt in order of first occurrence, and each keeps the value of the
    // same-named parameter it replaces, matched without regard to case. `bindOrder_` then maps
    // every occurrence to a parameter, so ":a, :b, :a" gives parameters a and b with bind order 0,
    // 1, 0.
    sql_ = sql;
    std::vector<std::unique_ptr<Param>> renewed;
    for (const QString& name : namesIn(sql)) {
        auto param = std::make_unique<Param>(name);
        if (Param* old = find(name))
            param->setValue(old->value());
        renewed.push_back(std::move(param));
    }
    params_ = std::move(renewed);
    bindOrder_.clear();
    for (const QString& name : parseNamedSql(sql).occurrences)
        for (size_t i = 0; i < params_.size(); ++i)
            if (params_[i]->name().compare(name, Qt::CaseInsensitive) == 0) {
                bindOrder_.push_back(static_cast<int>(i));
                break;
            }
}

// The result has one value per occurrence, so a name used twice is bound twice.
QVariantList ParamList::values() const {
    QVariantList values;
    values.reserve(static_cast<qsizetype>(bindOrder_.size()));
    for (int index : bindOrder_)
        values.append(params_[static_cast<size_t>(index)]->value());
    return values;
}

// Duplicate names are dropped without regard to case, and the spelling of the first occurrence is
// the one kept.
QStringList ParamList::namesIn(const QString& sql) {
    QStringList names;
    for (const QString& name : parseNamedSql(sql).occurrences) {
        bool known = false;
        for (const QString& n : names)
            known = known || n.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            names << name;
    }
    return names;
}

Param* ParamList::find(const QString& name) {
    for (auto& p : params_)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

Param& ParamList::byName(const QString& name) {
    if (Param* p = find(name))
        return *p;
    throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
}

Param& ParamList::at(int index) {
    if (index < 0 || index >= count())
        throw Error(QStringLiteral("Parameter index %1 out of bounds").arg(index));
    return *params_.at(static_cast<size_t>(index));
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(Connection* connection, QObject* parent, const QString& name)
    : QObject(parent), connection_(connection), select_(connection) {
    setObjectName(name);
}

Dataset::~Dataset() = default;

void Dataset::setSql(const QString& sql) {
    // Rows and fields belong to the old statement, so the dataset closes before its SQL changes.
    if (isActive())
        close();
    params_.setSql(sql);
    select_.setSql(sql);
}

void Dataset::addField(const FieldDef& def) {
    // The first declared field discards the fields made from columns. From then on `mapFields`
    // keeps the declared list, and each field's index is its position in that list.
    if (!persistentFields_)
        fields_.clear();
    persistentFields_ = true;
    fields_.push_back(std::make_unique<Field>(this, fieldCount(), def));
}

void Dataset::addFields(std::initializer_list<FieldDef> defs) {
    for (const FieldDef& d : defs)
        addField(d);
}

Field* Dataset::findField(const QString& name) const {
    for (const auto& f : fields_)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(const QString& name) const {
    if (Field* f = findField(name))
        return *f;
    throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
}

// A negative reference is read from `local_` through its complement: -1 reads `local_[0]` and -3
// reads `local_[2]`. A field with no matching column reads as null. Values read from the table are
// converted on every call.
QVariant Dataset::storedValue(int row, int index) const {
    if (row < 0 || row >= recordCount() || index < 0 || index >= fieldCount())
        return QVariant();
    const int ref = order_[static_cast<size_t>(row)];
    if (ref < 0)
        return local_[static_cast<size_t>(~ref)].value(index);
    const int column = columnOf_[static_cast<size_t>(index)];
    if (column < 0)
        return QVariant();
    return valueFromDatabase(fields_[static_cast<size_t>(index)]->type(),
                             table_.value(ref, column));
}

QList<QVariant> Dataset::storedRow(int row) const {
    QList<QVariant> values;
    values.reserve(fieldCount());
    for (int index = 0; index < fieldCount(); ++index)
        values.append(storedValue(row, index));
    return values;
}

// The row is replaced by appending a copy to `local_` and repointing `order_` at it; the row in
// `table_` is never touched.
void Dataset::setStoredRow(int row, const QList<QVariant>& values) {
    local_.push_back(values);
    order_[static_cast<size_t>(row)] = ~static_cast<int>(local_.size() - 1);
}

void Dataset::insertStoredRow(int row, const QList<QVariant>& values) {
    local_.push_back(values);
    // Rows from the insertion point onward move down by one position.
    order_.insert(order_.begin() + row, ~static_cast<int>(local_.size() - 1));
}

void Dataset::clearRows() {
    table_.clear();
    order_.clear();
    local_.clear();
}

QVariant Dataset::currentValue(int index) const {
    if (isEditing())
        return buffer_.value(index);
    return storedValue(current_, index);
}

// A record being inserted has no old value. Otherwise this reads the stored row, which buffered
// edits never change; `saveParamValue` uses it for Old_ parameters.
QVariant Dataset::oldValueOf(int index) const {
    if (state_ == State::Insert)
        return QVariant();
    return storedValue(current_, index);
}

void Dataset::setCurrentValue(int index, const QVariant& value) {
    buffer_[index] = value;
}

void Dataset::requireActive() const {
    if (!isActive())
        throw Error(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                        .arg(objectName()));
}

void Dataset::requireEditing() const {
    if (!isEditing())
        throw Error(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
}

void Dataset::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    if (quiet_ > 0)
        stateChangePending_ = true;
    else
        emit stateChanged();
}

void Dataset::recordChanged() {
    if (quiet_ > 0)
        dataChangePending_ = true;
    else
        emit dataChanged(nullptr);
}

void Dataset::fieldChanged(Field* field) {
    if (quiet_ > 0)
        dataChangePending_ = true;
    else
        emit dataChanged(field);
}

// Quiet scopes nest. While any scope is open, state and data changes are only recorded as pending.
Dataset::Quiet::Quiet(Dataset& dataset) : dataset_(dataset) {
    ++dataset_.quiet_;
}

Dataset::Quiet::~Quiet() {
    // Only the outermost scope emits. The state signal comes before the data signal, and however
    // many changes happened, they produce a single dataChanged(nullptr).
    if (--dataset_.quiet_ > 0)
        return;
    const bool state = std::exchange(dataset_.stateChangePending_, false);
    const bool data = std::exchange(dataset_.dataChangePending_, false);
    if (state)
        emit dataset_.stateChanged();
    if (data)
        emit dataset_.dataChanged(nullptr);
}

void Dataset::checkBrowseMode() {
    // Any pending edit is posted before the caller moves or reloads. If that post throws, the
    // caller's operation stops there.
    if (isEditing())
        post();
}

void Dataset::mapFields() {
    // Without declared fields, each column gets a field of its own. A Text column's length becomes
    // the field size only when it is between 1 and 65534.
    if (!persistentFields_) {
        fields_.clear();
        for (int c = 0; c < table_.columnCount(); ++c) {
            const ResultTable::Column& column = table_.column(c);
            FieldDef def;
            def.name = column.name;
            def.type = typeOfColumn(column.metaType);
            if (def.type == FieldType::Text && column.length > 0 && column.length < 65535)
                def.size = column.length;
            fields_.push_back(std::make_unique<Field>(this, c, def));
        }
    }
    // Columns are matched to fields by name. A field whose name has no column gets -1 and reads as
    // null.
    columnOf_.assign(fields_.size(), -1);
    for (const auto& f : fields_)
        columnOf_[static_cast<size_t>(f->index())] = table_.indexOf(f->name());
}

void Dataset::fetchRows() {
    clearRows();
    // The fetch runs as a read, so outside a transaction a lost connection is retried once over a
    // fresh connection.
    connection_->run(Connection::Kind::Read,
                     [this](const QSqlDatabase&) { select_.execute(params_.values(), &table_); });
    mapFields();
    // Freshly read rows map one-to-one onto the table, with no stored rows yet.
    order_.resize(static_cast<size_t>(table_.rowCount()));
    for (int row = 0; row < table_.rowCount(); ++row)
        order_[static_cast<size_t>(row)] = row;
}

void Dataset::open() {
    if (isActive())
        return;
    fetchRows();
    // The current row is the first one, or -1 when the result is empty.
    current_ = order_.empty() ? -1 : 0;
    eof_ = order_.empty();
    setState(State::Browse);
    recordChanged();
}

void Dataset::close() {
    if (!isActive())
        return;
    clearRows();
    buffer_.clear();
    current_ = -1;
    eof_ = true;
    setState(State::Inactive);
    recordChanged();
}

void Dataset::refresh() {
    requireActive();
    checkBrowseMode();
    const int keep = current_;
    fetchRows();
    // The earlier position is kept within range: with the current row at 7 and only 5 rows
    // returned, it becomes 4.
    current_ = order_.empty() ? -1 : qBound(0, keep, recordCount() - 1);
    eof_ = order_.empty();
    recordChanged();
}

void Dataset::insert() {
    requireActive();
    checkBrowseMode();
    buffer_ = QList<QVariant>(fieldCount());
    // `insert` places the new row at the current row, or at 0 when there are no rows; `append`
    // places it after the last row.
    insertAt_ = current_ < 0 ? 0 : current_;
    setState(State::Insert);
    recordChanged();
}

void Dataset::append() {
    requireActive();
    checkBrowseMode();
    buffer_ = QList<QVariant>(fieldCount());
    insertAt_ = recordCount();
    setState(State::Insert);
    recordChanged();
}

void Dataset::edit() {
    requireActive();
    if (isEditing())
        return;
    // On an empty dataset, editing starts an insert instead.
    if (order_.empty()) {
        insert();
        return;
    }
    if (save_.updateSql.isEmpty())
        throw Error(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    // The buffer starts as a copy of the stored row, so cancelling discards the edits while the
    // row stays unchanged.
    buffer_ = storedRow(current_);
    setState(State::Edit);
}

void Dataset::checkRequired() const {
    for (const auto& f : fields_) {
        // Auto-increment fields may stay null because the database fills them in.
        if (!f->isRequired() || f->isAutoIncrement())
            continue;
        if (buffer_.value(f->index()).isNull())
            throw Error(QStringLiteral("Field '%1' must have a value").arg(f->name()));
    }
}

QVariant Dataset::saveParamValue(const QString& name) const {
    static const QString oldPrefix = QStringLiteral("Old_");
    // A name such as Old_X binds field X's value as read, not as edited. Any other name binds the
    // field's current value. An unknown field throws.
    if (name.startsWith(oldPrefix, Qt::CaseInsensitive)) {
        const Field& f = fieldByName(name.mid(oldPrefix.size()));
        return oldValueOf(f.index());
    }
    return currentValue(fieldByName(name).index());
}

Statement& Dataset::saveStatement(std::unique_ptr<Statement>& statement, const QString& sql,
                                  const QString& what) {
    if (sql.isEmpty())
        throw Error(QStringLiteral("%1: no %2 statement").arg(objectName(), what));
    // The statement object is created on first use and reused, with its SQL set again on each
    // call.
    if (!statement)
        statement = std::make_unique<Statement>(connection_);
    statement->setSql(sql);
    return *statement;
}

void Dataset::runSaveStatement(std::unique_ptr<Statement>& statement, const QString& sql,
                               const QString& what) {
    Statement& save = saveStatement(statement, sql, what);
    QVariantList values;
    // Values are gathered in occurrence order to match the bind order.
    for (const QString& name : save.occurrences())
        values.append(saveParamValue(name));
    // The save runs as a write, so it is never retried after a lost connection.
    connection_->run(Connection::Kind::Write, [&](const QSqlDatabase&) { save.execute(values); });
    if (what == QLatin1String("insert")) {
        const QVariant insertId = save.insertId();
        for (const auto& f : fields_) {
            // After an insert, only auto-increment fields still null in the buffer receive the new
            // id, converted to their type.
            if (f->isAutoIncrement() && buffer_.value(f->index()).isNull() && insertId.isValid())
                buffer_[f->index()] = f->convert(insertId);
        }
    } else if (save.affectedRows() == 0) {
        // Someone else changed or removed the row since it was read: never report success.
        throw DbError(QStringLiteral("%1: the record was changed or deleted by another user")
                          .arg(objectName()));
    }
}

void Dataset::post() {
    requireEditing();
    // `aboutToPost` is emitted first so controls can write pending edits into the buffer before
    // the required-field check. The save statement runs before the buffer is stored, so a failure
    // leaves the buffer and state intact for another try.
    emit aboutToPost();
    checkRequired();
    if (state_ == State::Insert) {
        runSaveStatement(insert_, save_.insertSql, QStringLiteral("insert"));
        insertStoredRow(insertAt_, buffer_);
        current_ = insertAt_;
    } else {
        runSaveStatement(update_, save_.updateSql, QStringLiteral("update"));
        setStoredRow(current_, buffer_);
    }
    buffer_.clear();
    eof_ = false;
    setState(State::Browse);
    recordChanged();
}

void Dataset::cancel() {
    // Outside edit mode there is nothing to cancel.
    if (!isEditing())
        return;
    buffer_.clear();
    setState(State::Browse);
    recordChanged();
}

void Dataset::cancelAndClose() {
    cancel();
    close();
}

void Dataset::remove() {
    requireActive();
    // A record that is still being inserted was never saved, so removing it only drops the buffer.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (order_.empty())
        throw Error(QStringLiteral("%1: Cannot perform this operation on an empty dataset")
                        .arg(objectName()));
    runSaveStatement(delete_, save_.deleteSql, QStringLiteral("delete"));
    order_.erase(order_.begin() + current_);
    buffer_.clear();
    // The current position stays in range: removing the last of 3 rows moves it from 2 to 1.
    if (current_ >= recordCount())
        current_ = recordCount() - 1;
    eof_ = order_.empty();
    setState(State::Browse);
    recordChanged();
}

void Dataset::moveTo(int row) {
    requireActive();
    checkBrowseMode();
    if (order_.empty()) {
        eof_ = true;
        return;
    }
    // A request past the end sets eof: with 5 rows, asking for row 5 stays on row 4 and sets eof.
    // Moving to the row already current emits nothing.
    const int target = qBound(0, row, recordCount() - 1);
    eof_ = row >= recordCount();
    if (target == current_)
        return;
    current_ = target;
    recordChanged();
}

void Dataset::first() {
    moveTo(0);
    // eof is cleared here unless the dataset is empty.
    eof_ = order_.empty();
}

void Dataset::next() {
    moveTo(current_ + 1);
}

void Dataset::setRecNo(int row) {
    moveTo(row);
}

// A null cell matches a partial search only for empty wanted text, and an exact search only when
// the wanted value is null as well.
bool Dataset::textMatchesAsRead(int row, int index, const QByteArray& wanted, bool partialKey,
                                bool wantedIsNull) const {
    const int ref = order_[static_cast<size_t>(row)];
    const int column = columnOf_[static_cast<size_t>(index)];
    if (table_.isNull(ref, column))
        return partialKey ? wanted.isEmpty() : (wanted.isEmpty() && wantedIsNull);
    const QByteArrayView text = table_.bytes(ref, column);
    // UTF-8 keeps the order of characters: a prefix of the text is a prefix of its bytes.
    return partialKey ? text.startsWith(wanted) : (text == wanted && !wantedIsNull);
}

bool Dataset::locate(const QString& fieldName, const QVariant& value, bool partialKey,
                     bool caseInsensitive) {
    requireActive();
    checkBrowseMode();
    const Field& f = fieldByName(fieldName);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = value.toString();
    // A text read as text is compared in its stored bytes: a search as the user types scans
    // every row and should not build a string for each.
    const int column = columnOf_.empty() ? -1 : columnOf_[static_cast<size_t>(f.index())];
    // Only case-sensitive searches on text fields whose column was read as text compare bytes.
    // Rows stored in `local_` always take the formatted path below.
    const bool bytewise = !caseInsensitive && f.isText() && column >= 0 &&
                          table_.column(column).kind == ColumnKind::Text;
    const QByteArray wantedBytes = bytewise ? wanted.toUtf8() : QByteArray();
    // The scan runs from the first row, so the first matching row wins even when the current row
    // also matches.
    for (int row = 0; row < recordCount(); ++row) {
        bool match = false;
        if (bytewise && order_[static_cast<size_t>(row)] >= 0) {
            match = textMatchesAsRead(row, f.index(), wantedBytes, partialKey, value.isNull());
        } else {
            const QVariant v = storedValue(row, f.index());
            const QString text = formatValue(f.type(), v);
            match = partialKey ? text.startsWith(wanted, cs)
                               : (text.compare(wanted, cs) == 0 && v.isNull() == value.isNull());
        }
        if (!match)
            continue;
        eof_ = false;
        if (row != current_) {
            current_ = row;
            recordChanged();
        }
        return true;
    }
    return false;
}

QVariant Dataset::valueAt(int row, int column) const {
    return storedValue(row, column);
}

QList<QVariant> Dataset::currentValues() const {
    if (isEditing())
        return buffer_;
    if (current_ < 0 || current_ >= recordCount())
        return {};
    return storedRow(current_);
}

void Dataset::restoreInsert(const QList<QVariant>& values) {
    // The values are padded with nulls, or cut, to the field count, and the insert point is chosen
    // as in `insert`.
    requireActive();
    buffer_ = values;
    buffer_.resize(fieldCount());
    insertAt_ = current_ < 0 ? 0 : current_;
    setState(State::Insert);
    recordChanged();
}

// The current row leaves only the visible list; no statement is sent to the database.
void Dataset::forgetCurrentRow() {
    requireActive();
    if (isEditing()) {
        buffer_.clear();
        setState(State::Browse);
    }
    if (current_ >= 0 && current_ < recordCount())
        order_.erase(order_.begin() + current_);
    if (current_ >= recordCount())
        current_ = recordCount() - 1;
    recordChanged();
}

// ---------------------------------------------------------------- Command

Command::Command(Connection* connection, QObject* parent, const QString& name)
    : QObject(parent), connection_(connection), statement_(connection) {
    setObjectName(name);
}

void Command::execute() {
    // The SQL is refreshed from the parameter list on every call, and the statement runs as a
    // write, so it is never retried.
    statement_.setSql(params_.sql());
    const QVariantList values = params_.values();
    connection_->run(Connection::Kind::Write,
                     [&](const QSqlDatabase&) { statement_.execute(values); });
}

}  // namespace platform
