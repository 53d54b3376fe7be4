#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>

#include "platform/DataSource.h"
#include "platform/MaskEdit.h"

namespace platform {

class CharacterLimit;

// The tie between one control and one field of a data source.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QWidget* control);
    void bind(DataSource* source, const QString& fieldName);
    DataSource* source() const { return source_; }
    const QString& fieldName() const { return fieldName_; }
    Dataset* dataset() const { return source_ ? source_->dataset() : nullptr; }
    Field* field() const;
    // True when the field can take a value now, starting an edit of a browsing record.
    bool beginEdit();
    bool canEdit() const;
    void write(const QVariant& value);

signals:
    void refreshNeeded();
    void writeNeeded();

private:
    void onDataChange(platform::Field* field);
    QPointer<DataSource> source_;
    QString fieldName_;
    QList<QMetaObject::Connection> links_;
};

// A (masked) edit bound to a field: the field's mask and size apply; typing starts an edit.
class DbEdit : public MaskEdit {
    Q_OBJECT
public:
    DbEdit(QWidget* parent, const QString& name);
    void bind(DataSource* source, const QString& fieldName);
    FieldLink* link() const { return link_; }
    Field* field() const { return link_->field(); }
    // Writes what the user typed into the field.
    void updateRecord();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void leaving() override { updateRecord(); }

private:
    void refresh();
    // 0: no limit of its own (a mask sets the length).
    void limitCharacters(int size);
    FieldLink* link_;
    CharacterLimit* limit_ = nullptr;
    bool dirty_ = false;
};

// A multi-line text bound to a field.
class DbMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    DbMemo(QWidget* parent, const QString& name);
    void bind(DataSource* source, const QString& fieldName);
    void updateRecord();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();
    // 0: no limit of its own (a mask sets the length).
    void limitCharacters(int size);
    FieldLink* link_;
    CharacterLimit* limit_ = nullptr;
    bool dirty_ = false;
};

// A drop-down list bound to a field. Pick list: the item text is stored. With values: the
// value beside the chosen item is stored. Look-up: a key of another dataset is stored and
// its name shown.
class DbComboBox : public QComboBox {
    Q_OBJECT
public:
    DbComboBox(QWidget* parent, const QString& name);
    void bind(DataSource* source, const QString& fieldName);
    void setItems(const QStringList& items, const QStringList& values = QStringList());
    void setLookup(Dataset* list, const QString& keyField, const QString& listField);
    // The text shown, empty when nothing is chosen.
    QString shownText() const { return currentIndex() < 0 ? QString() : currentText(); }

signals:
    // The user chose an item.
    void userChanged();

private:
    void refresh();
    void reloadLookup();
    void choose(int index);
    QVariant valueAt(int index) const;

    FieldLink* link_;
    QStringList values_;
    QPointer<Dataset> lookup_;
    QString keyField_;
    QString listField_;
    bool refreshing_ = false;
};

}  // namespace platform
