#include "platform/Dataset.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/Characters.h"
#include "platform/Connection.h"
#include "platform/Errors.h"

namespace platform {

namespace {

const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
const QString kDateTimeFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

struct ParsedSql {
    QString positional;
    QStringList occurrences;
};

// Finds :name markers outside quotes and backquotes; '::' and '10:30' are left alone.
ParsedSql parseSql(const QString& sql) {
    ParsedSql parsed;
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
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
        parsed.occurrences << sql.mid(i + 1, end - i - 1);
        parsed.positional += QLatin1Char('?');
        i = end - 1;
    }
    return parsed;
}

FieldType typeOfColumn(const QSqlField& column) {
    switch (column.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar:
            return FieldType::Integer;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return FieldType::LargeInt;
        case QMetaType::Double:
        case QMetaType::Float:
            return FieldType::Float;
        case QMetaType::QDate:
            return FieldType::Date;
        case QMetaType::QTime:
            return FieldType::Time;
        case QMetaType::QDateTime:
            return FieldType::DateTime;
        default:
            return FieldType::Text;
    }
}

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
            const double number =
                QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok)
                throw ConvertError(
                    QStringLiteral("'%1' is not a valid floating point value").arg(text));
            return number;
        }
        case FieldType::Date: {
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
            if (!moment.isValid())
                moment = QDateTime(QDate::fromString(trimmed, kDateFormat), QTime(0, 0));
            if (!moment.isValid())
                throw ConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
            return moment;
        }
        default:
            return text.isEmpty() ? QVariant() : QVariant(text);
    }
}

// ---------------------------------------------------------------- Field

Field::Field(Dataset* dataset, int index, FieldDef def)
    : dataset_(dataset), index_(index), def_(std::move(def)) {}

void Field::setEditMask(const QString& mask) {
    if (def_.editMask == mask)
        return;
    def_.editMask = mask;
    emit dataset_->dataChanged(this);
}

bool Field::isText() const {
    return def_.type == FieldType::Text || def_.type == FieldType::FixedText ||
           def_.type == FieldType::Memo;
}

QVariant Field::value() const {
    return dataset_->currentValue(index_);
}
bool Field::isNull() const {
    return value().isNull();
}
QString Field::asString() const {
    return formatValue(def_.type, value());
}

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

void Field::setValue(const QVariant& value) {
    dataset_->requireEditing();
    if (def_.readOnly)
        throw Error(QStringLiteral("Field '%1' cannot be modified").arg(def_.name));
    const QVariant converted = convert(value);
    const QVariant before = dataset_->currentValue(index_);
    if (before.isNull() == converted.isNull() && before == converted)
        return;
    dataset_->setCurrentValue(index_, converted);
    emit dataset_->dataChanged(this);
}

// ---------------------------------------------------------------- ParamList

void ParamList::setSql(const QString& sql) {
    sql_ = sql;
    std::vector<std::unique_ptr<Param>> renewed;
    for (const QString& name : namesIn(sql)) {
        auto param = std::make_unique<Param>(name);
        if (Param* old = find(name))
            param->setValue(old->value());
        renewed.push_back(std::move(param));
    }
    params_ = std::move(renewed);
}

QStringList ParamList::namesIn(const QString& sql) {
    QStringList names;
    for (const QString& name : parseSql(sql).occurrences) {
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

void ParamList::bind(QSqlQuery& query, const QString& sql,
                     const std::function<QVariant(const QString&)>& valueOf) {
    const ParsedSql parsed = parseSql(sql);
    // Always a server-side prepared statement: it holds exactly one statement.
    if (!query.prepare(parsed.positional))
        throwSqlError(query.lastError());
    for (const QString& name : parsed.occurrences)
        query.addBindValue(valueOf(name));
}

void execStatement(QSqlQuery& query, const QString& sql, const ParamList& params) {
    auto& list = const_cast<ParamList&>(params);
    ParamList::bind(query, sql, [&list](const QString& name) { return list.byName(name).value(); });
    if (!query.exec())
        throwSqlError(query.lastError());
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(Connection* connection, QObject* parent, const QString& name)
    : QObject(parent), connection_(connection) {
    setObjectName(name);
}

Dataset::~Dataset() = default;

void Dataset::setSql(const QString& sql) {
    if (isActive())
        close();
    params_.setSql(sql);
}

void Dataset::addField(const FieldDef& def) {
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

QVariant Dataset::currentValue(int index) const {
    if (isEditing())
        return buffer_.value(index);
    if (current_ < 0 || current_ >= rows_.size())
        return QVariant();
    return rows_.at(current_).value(index);
}

QVariant Dataset::oldValueOf(int index) const {
    if (state_ == State::Insert || current_ < 0 || current_ >= rows_.size())
        return QVariant();
    return rows_.at(current_).value(index);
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
    emit stateChanged();
}

void Dataset::recordChanged() {
    emit dataChanged(nullptr);
}

void Dataset::checkBrowseMode() {
    if (isEditing())
        post();
}

void Dataset::mapFields(QSqlQuery& query, std::vector<int>& columnOf) {
    const QSqlRecord record = query.record();
    if (!persistentFields_) {
        fields_.clear();
        for (int c = 0; c < record.count(); ++c) {
            const QSqlField column = record.field(c);
            FieldDef def;
            def.name = column.name();
            def.type = typeOfColumn(column);
            if (def.type == FieldType::Text && column.length() > 0 && column.length() < 65535)
                def.size = column.length();
            fields_.push_back(std::make_unique<Field>(this, c, def));
        }
    }
    columnOf.assign(fields_.size(), -1);
    for (const auto& f : fields_)
        columnOf[static_cast<size_t>(f->index())] = record.indexOf(f->name());
}

void Dataset::readRows(QSqlQuery& query) {
    std::vector<int> columnOf;
    mapFields(query, columnOf);
    rows_.clear();
    if (query.size() > 0)
        rows_.reserve(query.size());
    while (query.next()) {
        QList<QVariant> row;
        row.reserve(fieldCount());
        for (const auto& f : fields_) {
            const int column = columnOf[static_cast<size_t>(f->index())];
            row.append(column < 0 ? QVariant() : valueFromDatabase(f->type(), query.value(column)));
        }
        rows_.append(std::move(row));
    }
    // A fetch that fails half-way must not pass for a shorter result.
    if (query.lastError().isValid())
        throwSqlError(query.lastError());
}

void Dataset::fetchRows() {
    connection_->run(Connection::Kind::Read, [this](const QSqlDatabase& db) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        execStatement(query, params_.sql(), params_);
        readRows(query);
    });
}

void Dataset::open() {
    if (isActive())
        return;
    fetchRows();
    current_ = rows_.isEmpty() ? -1 : 0;
    eof_ = rows_.isEmpty();
    setState(State::Browse);
    recordChanged();
}

void Dataset::close() {
    if (!isActive())
        return;
    rows_.clear();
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
    current_ = rows_.isEmpty() ? -1 : qBound(0, keep, static_cast<int>(rows_.size()) - 1);
    eof_ = rows_.isEmpty();
    recordChanged();
}

void Dataset::insert() {
    requireActive();
    checkBrowseMode();
    buffer_ = QList<QVariant>(fieldCount());
    insertAt_ = current_ < 0 ? 0 : current_;
    setState(State::Insert);
    recordChanged();
}

void Dataset::append() {
    requireActive();
    checkBrowseMode();
    buffer_ = QList<QVariant>(fieldCount());
    insertAt_ = static_cast<int>(rows_.size());
    setState(State::Insert);
    recordChanged();
}

void Dataset::edit() {
    requireActive();
    if (isEditing())
        return;
    if (rows_.isEmpty()) {
        insert();
        return;
    }
    if (save_.updateSql.isEmpty())
        throw Error(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    buffer_ = rows_.at(current_);
    setState(State::Edit);
}

void Dataset::checkRequired() const {
    for (const auto& f : fields_) {
        if (!f->isRequired() || f->isAutoIncrement())
            continue;
        if (buffer_.value(f->index()).isNull())
            throw Error(QStringLiteral("Field '%1' must have a value").arg(f->name()));
    }
}

QVariant Dataset::saveParamValue(const QString& name) const {
    static const QString oldPrefix = QStringLiteral("Old_");
    if (name.startsWith(oldPrefix, Qt::CaseInsensitive)) {
        const Field& f = fieldByName(name.mid(oldPrefix.size()));
        return oldValueOf(f.index());
    }
    return currentValue(fieldByName(name).index());
}

void Dataset::runSaveStatement(const QString& sql, const QString& what) {
    if (sql.isEmpty())
        throw Error(QStringLiteral("%1: no %2 statement").arg(objectName(), what));
    QVariant insertId;
    int rowsAffected = 0;
    connection_->run(Connection::Kind::Write, [&](const QSqlDatabase& db) {
        QSqlQuery query(db);
        ParamList::bind(query, sql, [this](const QString& name) { return saveParamValue(name); });
        if (!query.exec())
            throwSqlError(query.lastError());
        insertId = query.lastInsertId();
        rowsAffected = query.numRowsAffected();
    });
    if (what == QLatin1String("insert")) {
        for (const auto& f : fields_) {
            if (f->isAutoIncrement() && buffer_.value(f->index()).isNull() && insertId.isValid())
                buffer_[f->index()] = f->convert(insertId);
        }
    } else if (rowsAffected == 0) {
        // Someone else changed or removed the row since it was read: never report success.
        throw DbError(QStringLiteral("%1: the record was changed or deleted by another user")
                          .arg(objectName()));
    }
}

void Dataset::post() {
    requireEditing();
    emit aboutToPost();
    checkRequired();
    if (state_ == State::Insert) {
        runSaveStatement(save_.insertSql, QStringLiteral("insert"));
        rows_.insert(insertAt_, buffer_);
        current_ = insertAt_;
    } else {
        runSaveStatement(save_.updateSql, QStringLiteral("update"));
        rows_[current_] = buffer_;
    }
    buffer_.clear();
    eof_ = false;
    setState(State::Browse);
    recordChanged();
}

void Dataset::cancel() {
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
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (rows_.isEmpty())
        throw Error(QStringLiteral("%1: Cannot perform this operation on an empty dataset")
                        .arg(objectName()));
    runSaveStatement(save_.deleteSql, QStringLiteral("delete"));
    rows_.removeAt(current_);
    buffer_.clear();
    if (current_ >= rows_.size())
        current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.isEmpty();
    setState(State::Browse);
    recordChanged();
}

void Dataset::moveTo(int row) {
    requireActive();
    checkBrowseMode();
    if (rows_.isEmpty()) {
        eof_ = true;
        return;
    }
    const int target = qBound(0, row, static_cast<int>(rows_.size()) - 1);
    eof_ = row >= rows_.size();
    if (target == current_)
        return;
    current_ = target;
    recordChanged();
}

void Dataset::first() {
    moveTo(0);
    eof_ = rows_.isEmpty();
}

void Dataset::next() {
    moveTo(current_ + 1);
}

void Dataset::setRecNo(int row) {
    moveTo(row);
}

bool Dataset::locate(const QString& fieldName, const QVariant& value, bool partialKey,
                     bool caseInsensitive) {
    requireActive();
    checkBrowseMode();
    const Field& f = fieldByName(fieldName);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString wanted = value.toString();
    for (int row = 0; row < rows_.size(); ++row) {
        const QVariant& v = rows_.at(row).at(f.index());
        const QString text = formatValue(f.type(), v);
        const bool match = partialKey
                               ? text.startsWith(wanted, cs)
                               : (text.compare(wanted, cs) == 0 && v.isNull() == value.isNull());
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
    if (row < 0 || row >= rows_.size())
        return QVariant();
    return rows_.at(row).value(column);
}

QList<QVariant> Dataset::currentValues() const {
    if (isEditing())
        return buffer_;
    if (current_ < 0 || current_ >= rows_.size())
        return {};
    return rows_.at(current_);
}

void Dataset::restoreInsert(const QList<QVariant>& values) {
    requireActive();
    buffer_ = values;
    buffer_.resize(fieldCount());
    insertAt_ = current_ < 0 ? 0 : current_;
    setState(State::Insert);
    recordChanged();
}

void Dataset::forgetCurrentRow() {
    requireActive();
    if (isEditing()) {
        buffer_.clear();
        setState(State::Browse);
    }
    if (current_ >= 0 && current_ < rows_.size())
        rows_.removeAt(current_);
    if (current_ >= rows_.size())
        current_ = static_cast<int>(rows_.size()) - 1;
    recordChanged();
}

// ---------------------------------------------------------------- Command

Command::Command(Connection* connection, QObject* parent, const QString& name)
    : QObject(parent), connection_(connection) {
    setObjectName(name);
}

void Command::execute() {
    connection_->run(Connection::Kind::Write, [this](const QSqlDatabase& db) {
        QSqlQuery query(db);
        execStatement(query, params_.sql(), params_);
    });
}

}  // namespace platform
