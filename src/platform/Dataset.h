#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Statement.h"

namespace platform {

class Connection;
class Dataset;

enum class FieldType { Integer, LargeInt, Float, Text, FixedText, Date, Time, DateTime, Memo };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;  // characters, for text fields; 0 = unlimited
    QString editMask;
    bool required = false;
    bool readOnly = false;
    bool autoIncrement = false;
};

// A field of a name, a type and, for text, a size; the flags as given.
inline FieldDef fieldDef(const QString& name, FieldType type, int size = 0) {
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    return d;
}

// Display form of a value: dates as dd/MM/yyyy, times as HH:mm:ss, null as empty text.
QString formatValue(FieldType type, const QVariant& value);
// Parses a display form back; throws ConvertError when it does not fit the type.
QVariant parseValue(FieldType type, const QString& text);

// One column of the current record.
class Field {
public:
    Field(Dataset* dataset, int index, FieldDef def);

    const QString& name() const { return def_.name; }
    FieldType type() const { return def_.type; }
    int size() const { return def_.size; }
    const QString& editMask() const { return def_.editMask; }
    void setEditMask(const QString& mask);
    bool isRequired() const { return def_.required; }
    bool isReadOnly() const { return def_.readOnly; }
    bool isAutoIncrement() const { return def_.autoIncrement; }
    bool isText() const;
    int index() const { return index_; }
    Dataset* dataset() const { return dataset_; }

    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    QDate asDate() const;
    QTime asTime() const;

    void setValue(const QVariant& value);
    void setAsString(const QString& text) { setValue(text); }
    void setAsInteger(int value) { setValue(value); }
    void clear() { setValue(QVariant()); }

    // Converts a value to this field's type (text trimmed to size, empty text is null).
    QVariant convert(const QVariant& value) const;

private:
    Dataset* dataset_;
    int index_;
    FieldDef def_;
};

// A named statement parameter.
class Param {
public:
    explicit Param(const QString& name) : name_(name) {}
    const QString& name() const { return name_; }
    const QVariant& value() const { return value_; }
    bool isNull() const { return value_.isNull(); }
    QString asString() const { return value_.toString(); }
    void setValue(const QVariant& value) { value_ = value; }
    void setAsString(const QString& value) { value_ = value; }
    void setAsInteger(int value) { value_ = value; }
    void setAsDate(const QDate& value) { value_ = value; }
    void clear() { value_ = QVariant(); }

private:
    QString name_;
    QVariant value_;
};

// The parameters of a statement, named with a colon in its text and matched without case.
class ParamList {
public:
    void setSql(const QString& sql);  // keeps the values of parameters whose name stays
    const QString& sql() const { return sql_; }
    Param& byName(const QString& name);
    Param* find(const QString& name);
    Param& at(int index);
    int count() const { return static_cast<int>(params_.size()); }
    // The value of each marker, in the order the markers occur.
    QVariantList values() const;
    // Names in order of first occurrence.
    static QStringList namesIn(const QString& sql);

private:
    QString sql_;
    std::vector<std::unique_ptr<Param>> params_;
    std::vector<int> bindOrder_;  // the parameter of each marker, found once per text
};

struct SaveStatements {
    QString insertSql;
    QString updateSql;
    QString deleteSql;
    // Kept as data: the program never locks rows, re-reads a saved row or counts records.
    QString lockSql;
    QString refreshSql;
    QString recordCountSql;
};

// A query with typed fields, states and the statements that save its rows.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    // Holds back stateChanged and dataChanged while it lives and sends each once at its end, if
    // due: the controls of a save made of several steps follow its outcome, not every step.
    class Quiet {
    public:
        explicit Quiet(Dataset& dataset);
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        Dataset& dataset_;
    };

    Dataset(Connection* connection, QObject* parent, const QString& name);
    ~Dataset() override;

    Connection* connection() const { return connection_; }
    void setSql(const QString& sql);
    void setSql(const QStringList& lines) { setSql(lines.join(QLatin1Char('\n'))); }
    const QString& sql() const { return params_.sql(); }
    Param& paramByName(const QString& name) { return params_.byName(name); }
    Param& param(int index) { return params_.at(index); }

    void addField(const FieldDef& def);
    void addFields(std::initializer_list<FieldDef> defs);
    Field& fieldByName(const QString& name) const;
    Field* findField(const QString& name) const;
    Field& field(int index) const { return *fields_.at(static_cast<size_t>(index)); }
    int fieldCount() const { return static_cast<int>(fields_.size()); }

    void setSaveStatements(const SaveStatements& statements) { save_ = statements; }
    bool canModify() const { return !save_.updateSql.isEmpty() || !save_.insertSql.isEmpty(); }
    // Kept as data: every open reads all rows, whatever the fetch-block size says.
    void setFetchRows(int rows) { fetchRows_ = rows; }

    State state() const { return state_; }
    bool isActive() const { return state_ != State::Inactive; }
    bool isEditing() const { return state_ == State::Insert || state_ == State::Edit; }

    void open();
    void close();
    void refresh();
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    // What a window does when it is done with a query: drop any pending change and close.
    void cancelAndClose();

    void first();
    void next();
    bool eof() const { return eof_; }
    bool isEmpty() const { return order_.empty(); }
    int recordCount() const { return static_cast<int>(order_.size()); }
    int recNo() const { return current_; }  // 0-based; -1 when empty
    void setRecNo(int row);

    // Moves to the first row whose field equals `value` (or begins with it, for a partial key).
    bool locate(const QString& fieldName, const QVariant& value, bool partialKey = false,
                bool caseInsensitive = false);

    // Values of any stored row, for grids.
    QVariant valueAt(int row, int column) const;
    // The current record's values (the edit buffer while editing).
    QList<QVariant> currentValues() const;
    // Puts back a record that a failed save took out: insert state with these values.
    void restoreInsert(const QList<QVariant>& values);
    // Drops the current row from the rows read, leaving the database alone.
    void forgetCurrentRow();

signals:
    // Bound controls write what the user typed before a post.
    void aboutToPost();
    void stateChanged();
    // A field's value changed (field given) or the whole record did (nullptr).
    void dataChanged(platform::Field* field);

private:
    friend class Field;
    QVariant currentValue(int index) const;
    QVariant oldValueOf(int index) const;
    void setCurrentValue(int index, const QVariant& value);
    void requireActive() const;
    void requireEditing() const;
    void setState(State state);
    void recordChanged();
    void fieldChanged(Field* field);
    void checkBrowseMode();
    void checkRequired() const;
    // Runs the query (again after a lost connection) and reads all its rows.
    void fetchRows();
    void mapFields();
    void clearRows();
    // A stored row's value, converted to its field's type as it is read.
    QVariant storedValue(int row, int index) const;
    QList<QVariant> storedRow(int row) const;
    // Whether a row as read holds `wanted` (or begins with it), compared in UTF-8.
    bool textMatchesAsRead(int row, int index, const QByteArray& wanted, bool partialKey,
                           bool wantedIsNull) const;
    void setStoredRow(int row, const QList<QVariant>& values);
    void insertStoredRow(int row, const QList<QVariant>& values);
    Statement& saveStatement(std::unique_ptr<Statement>& statement, const QString& sql,
                             const QString& what);
    void runSaveStatement(std::unique_ptr<Statement>& statement, const QString& sql,
                          const QString& what);
    QVariant saveParamValue(const QString& name) const;
    void moveTo(int row);

    Connection* connection_;
    ParamList params_;
    std::vector<std::unique_ptr<Field>> fields_;
    bool persistentFields_ = false;
    SaveStatements save_;
    int fetchRows_ = 0;

    Statement select_;
    std::unique_ptr<Statement> insert_, update_, delete_;

    State state_ = State::Inactive;
    int quiet_ = 0;
    bool stateChangePending_ = false;
    bool dataChangePending_ = false;
    // The rows read, kept compactly; a row saved or added here lives in local_ instead. Each
    // entry of order_ is a row of table_, or ~n for local_[n].
    ResultTable table_;
    std::vector<int> columnOf_;  // the result column of each field, -1 for none
    std::vector<int> order_;
    std::vector<QList<QVariant>> local_;
    QList<QVariant> buffer_;
    int current_ = -1;
    int insertAt_ = 0;
    bool eof_ = true;
};

// A statement with parameters, executed once.
class Command : public QObject {
    Q_OBJECT
public:
    Command(Connection* connection, QObject* parent, const QString& name);
    void setSql(const QString& sql) { params_.setSql(sql); }
    void setSql(const QStringList& lines) { setSql(lines.join(QLatin1Char('\n'))); }
    const QString& sql() const { return params_.sql(); }
    Param& paramByName(const QString& name) { return params_.byName(name); }
    Param& param(int index) { return params_.at(index); }
    void execute();

private:
    Connection* connection_;
    ParamList params_;
    Statement statement_;
};

}  // namespace platform
