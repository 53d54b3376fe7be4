/*
 * Ties editing widgets to one field of a data source through FieldLink, which relays the source's
 * data, state and pre-post signals as refresh and write requests to its control. The edit and memo
 * keep a dirty flag for text the user typed. Any key that would change the text first starts an
 * edit through beginEdit. The typed value reaches the field on leaving, on focus loss or at
 * aboutToPost. The combo box writes on each user choice and maps its items to stored values from a
 * plain list, a value list or a look-up dataset.
 */
#include "platform/DbControls.h"

#include <QKeyEvent>

#include "platform/Application.h"
#include "platform/Characters.h"

namespace platform {

namespace {

// Typing into a bound control of a browsing record starts an edit. False when the record cannot
// be edited: the control turns read-only and the key goes nowhere.
template <typename Control>
bool mayType(FieldLink& link, Control* control) {
    bool editable = false;
    // editable starts false, so a beginEdit that does not return leaves the control read-only.
    guarded([&] { editable = link.beginEdit(); });
    control->setReadOnly(!editable);
    return editable;
}

}  // namespace

// ---------------------------------------------------------------- FieldLink

FieldLink::FieldLink(QWidget* control) : QObject(control) {}

void FieldLink::bind(DataSource* source, const QString& fieldName) {
    // Dropping the old connections first keeps a rebound link from answering the previous source's
    // signals.
    for (const auto& c : links_)
        disconnect(c);
    links_.clear();
    source_ = source;
    fieldName_ = fieldName;
    if (source) {
        links_ << connect(source, &DataSource::dataChange, this, &FieldLink::onDataChange);
        links_ << connect(source, &DataSource::stateChange, this, &FieldLink::refreshNeeded);
        links_ << connect(source, &DataSource::aboutToPost, this, &FieldLink::writeNeeded);
    }
    // Emitted even without a source, so the control clears itself for the new binding at once.
    emit refreshNeeded();
}

void FieldLink::onDataChange(Field* changed) {
    // A nullptr field means the whole record changed, which every bound control must show; the
    // field name is compared without case.
    if (changed == nullptr || changed->name().compare(fieldName_, Qt::CaseInsensitive) == 0)
        emit refreshNeeded();
}

Field* FieldLink::field() const {
    Dataset* ds = dataset();
    return ds ? ds->findField(fieldName_) : nullptr;
}

bool FieldLink::canEdit() const {
    Dataset* ds = dataset();
    Field* f = field();
    if (!ds || !f || f->isReadOnly() || !ds->isActive())
        return false;
    // A record already in insert or edit state can always take a value; a browsing one only when
    // the dataset has an insert or update statement.
    return ds->isEditing() || ds->canModify();
}

bool FieldLink::beginEdit() {
    if (!canEdit())
        return false;
    Dataset* ds = dataset();
    if (!ds->isEditing())
        ds->edit();
    // The state is checked again after edit() instead of assuming edit() succeeded.
    return ds->isEditing();
}

void FieldLink::write(const QVariant& value) {
    if (!beginEdit())
        return;
    field()->setValue(value);
}

// ---------------------------------------------------------------- DbEdit

DbEdit::DbEdit(QWidget* parent, const QString& name)
    : MaskEdit(parent, name), link_(new FieldLink(this)) {
    connect(link_, &FieldLink::refreshNeeded, this, &DbEdit::refresh);
    connect(link_, &FieldLink::writeNeeded, this, &DbEdit::updateRecord);
    connect(this, &QLineEdit::textEdited, this, [this] { dirty_ = true; });
}

void DbEdit::bind(DataSource* source, const QString& fieldName) {
    link_->bind(source, fieldName);
}

void DbEdit::limitCharacters(int size) {
    if (size <= 0) {
        // Only the validator this edit installed is removed; one set from outside stays.
        if (validator() == limit_)
            setValidator(nullptr);
        return;
    }
    // The edit's own limit counts UTF-16 units: room for every character to be a pair, and the
    // validator counts characters as the column does.
    if (maxLength() > 2 * size)
        setMaxLength(2 * size);
    if (!limit_)
        limit_ = new CharacterLimit(size, this);
    // The validator is made once and reused. For example, a 10-character column gets maxLength 20
    // and a validator allowing 10 characters.
    limit_->setLimit(size);
    if (validator() != limit_)
        setValidator(limit_);
}

void DbEdit::refresh() {
    Field* f = link_->field();
    Dataset* ds = link_->dataset();
    if (f) {
        setEditMask(f->editMask());
        // A masked text field and every non-text field get size 0, which means no character limit
        // of the edit's own.
        limitCharacters(f->isText() && f->editMask().isEmpty() ? f->size() : 0);
    }
    const bool active = ds && ds->isActive();
    const QString shown = (active && f) ? f->asString() : QString();
    // Keep what the user is typing unless the record itself changed underneath.
    if (dirty_ && hasFocus() && ds && ds->isEditing())
        return;
    // From here on, the shown text follows the field, so any pending typing is dropped.
    dirty_ = false;
    // Setting the same text again would lose the caret and selection of a user starting to type.
    if (shown != maskedText() && !(shown.isEmpty() && isBlank()))
        setMaskedText(shown);
    else
        rememberText();
    // Read-only follows canEdit on every refresh, so a browsing record of a dataset without insert
    // or update statements stays read-only.
    setReadOnly(!link_->canEdit());
}

void DbEdit::updateRecord() {
    // Nothing typed since the last refresh or write: the field keeps its value, and merely leaving
    // starts no edit.
    if (!dirty_)
        return;
    Field* f = link_->field();
    if (!f || !link_->beginEdit())
        return;
    // Still pending until the field took it: a refused value is written again at the post.
    f->setValue(isBlank() ? QVariant() : QVariant(maskedText()));
    dirty_ = false;
}

void DbEdit::keyPressEvent(QKeyEvent* event) {
    // Keys that change text are printable ones, Backspace, Delete, paste and cut. Escape, Return,
    // Enter and Tab pass through without starting an edit.
    const bool edits = !event->text().isEmpty() || event->key() == Qt::Key_Backspace ||
                       event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                       event->matches(QKeySequence::Cut);
    const bool control = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
                         event->key() == Qt::Key_Enter || event->key() == Qt::Key_Tab;
    if (edits && !control && !mayType(*link_, this)) {
        // An ignored key event propagates to the parent widget.
        event->ignore();
        return;
    }
    MaskEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- DbMemo

DbMemo::DbMemo(QWidget* parent, const QString& name)
    : QPlainTextEdit(parent), link_(new FieldLink(this)) {
    setObjectName(name);
    connect(link_, &FieldLink::refreshNeeded, this, &DbMemo::refresh);
    connect(link_, &FieldLink::writeNeeded, this, &DbMemo::updateRecord);
    // Text that refresh sets while the memo lacks focus does not mark it dirty.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (hasFocus())
            dirty_ = true;
    });
}

void DbMemo::bind(DataSource* source, const QString& fieldName) {
    link_->bind(source, fieldName);
}

void DbMemo::refresh() {
    // A focused memo with unsaved typing ignores refreshes, even for a new record, until focus
    // leaves.
    if (dirty_ && hasFocus())
        return;
    Dataset* ds = link_->dataset();
    Field* f = link_->field();
    dirty_ = false;
    const QString shown = (ds && ds->isActive() && f) ? f->asString() : QString();
    if (shown != toPlainText())
        setPlainText(shown);
    setReadOnly(!link_->canEdit());
}

void DbMemo::updateRecord() {
    if (!dirty_)
        return;
    // Cleared before writing, so a value the field refuses is not written again at the next post.
    dirty_ = false;
    if (link_->field())
        link_->write(toPlainText());
}

void DbMemo::keyPressEvent(QKeyEvent* event) {
    const bool edits = !event->text().isEmpty() || event->key() == Qt::Key_Backspace ||
                       event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste);
    // Return and Enter count as edits here, since they add a line to the memo.
    const bool control = event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab;
    if (edits && !control && !mayType(*link_, this)) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DbMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Focus loss is when the memo's typing reaches the field, as leaving() does for DbEdit.
    guarded([this] { updateRecord(); });
}

// ---------------------------------------------------------------- DbComboBox

DbComboBox::DbComboBox(QWidget* parent, const QString& name)
    : QComboBox(parent), link_(new FieldLink(this)) {
    setObjectName(name);
    setEditable(false);
    connect(link_, &FieldLink::refreshNeeded, this, &DbComboBox::refresh);
    connect(this, &QComboBox::activated, this,
            [this](int index) { guarded([&] { choose(index); }); });
}

void DbComboBox::bind(DataSource* source, const QString& fieldName) {
    link_->bind(source, fieldName);
}

void DbComboBox::setItems(const QStringList& items, const QStringList& values) {
    // refreshing_ keeps choose and refresh from reacting to clear and addItems. The single refresh
    // at the end then selects the item that matches the field.
    refreshing_ = true;
    clear();
    addItems(items);
    values_ = values;
    refreshing_ = false;
    refresh();
}

void DbComboBox::setLookup(Dataset* list, const QString& keyField, const QString& listField) {
    lookup_ = list;
    keyField_ = keyField;
    listField_ = listField;
    connect(list, &Dataset::stateChanged, this, &DbComboBox::reloadLookup);
    // Field-level changes of the list are ignored; only whole-record and state changes rebuild the
    // items.
    connect(list, &Dataset::dataChanged, this, [this](Field* f) {
        if (!f)
            reloadLookup();
    });
    reloadLookup();
}

void DbComboBox::reloadLookup() {
    if (!lookup_)
        return;
    refreshing_ = true;
    clear();
    values_.clear();
    if (lookup_->isActive()) {
        const Field& key = lookup_->fieldByName(keyField_);
        const Field& name = lookup_->fieldByName(listField_);
        for (int row = 0; row < lookup_->recordCount(); ++row) {
            // Items and values are built in step: item i shows row i's name, and values_ holds
            // that row's key in its display form.
            addItem(formatValue(name.type(), lookup_->valueAt(row, name.index())));
            values_ << formatValue(key.type(), lookup_->valueAt(row, key.index()));
        }
    }
    refreshing_ = false;
    refresh();
}

QVariant DbComboBox::valueAt(int index) const {
    if (index < 0)
        return QVariant();
    // An empty values_ means a plain pick list, where the item text itself is stored. An index
    // past values_ gives a null value.
    if (!values_.isEmpty())
        return values_.value(index);
    return itemText(index);
}

void DbComboBox::refresh() {
    if (refreshing_)
        return;
    refreshing_ = true;
    Dataset* ds = link_->dataset();
    Field* f = link_->field();
    int index = -1;
    if (ds && ds->isActive() && f && !f->isNull()) {
        const QString stored = f->asString();
        // The field's text is matched against stored values, or against item text for a pick list;
        // no match selects nothing (-1).
        index = values_.isEmpty() ? findText(stored) : static_cast<int>(values_.indexOf(stored));
    }
    setCurrentIndex(index);
    refreshing_ = false;
}

void DbComboBox::choose(int index) {
    if (refreshing_)
        return;
    if (link_->field()) {
        if (!link_->beginEdit()) {
            // A record that cannot be edited snaps the combo back to the field's value.
            refresh();
            return;
        }
        link_->write(valueAt(index));
    }
    // Sent even when no field is bound, so an unbound combo still reports choices.
    emit userChanged();
}

}  // namespace platform
