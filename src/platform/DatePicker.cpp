/*
 * Builds a date field with an optional leading check box and reports only what the user changes.
 * setDate and setChecked raise setting_ around their writes, so the handlers wired in the
 * constructor stay silent for them, while edits made by the user emit userChanged.
 */
#include "platform/DatePicker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

namespace platform {

DatePicker::DatePicker(QWidget* parent, const QString& name, bool showCheckbox) : QWidget(parent) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (showCheckbox) {
        check_ = new QCheckBox(this);
        check_->setObjectName(name + QStringLiteral("_Check"));
        check_->setChecked(true);
        layout->addWidget(check_);
        // Unticking only disables the date edit and keeps its date, so date() still returns it;
        // callers must read isChecked first.
        connect(check_, &QCheckBox::toggled, this, [this](bool on) {
            edit_->setEnabled(on);
            if (!setting_)
                emit userChanged();
        });
    }
    edit_ = new QDateEdit(this);
    edit_->setObjectName(name + QStringLiteral("_Edit"));
    edit_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit_->setCalendarPopup(true);
    edit_->setDate(QDate::currentDate());
    layout->addWidget(edit_, 1);
    setFocusProxy(edit_);
    connect(edit_, &QDateEdit::dateChanged, this, [this] {
        if (!setting_)
            emit userChanged();
    });
}

QDate DatePicker::date() const {
    return edit_->date();
}

void DatePicker::setDate(const QDate& date) {
    setting_ = true;
    edit_->setDate(date);
    setting_ = false;
}

// Without a check box, the value always counts as switched on.
bool DatePicker::isChecked() const {
    return check_ == nullptr || check_->isChecked();
}

void DatePicker::setChecked(bool checked) {
    if (!check_)
        return;
    setting_ = true;
    check_->setChecked(checked);
    setting_ = false;
}

}  // namespace platform
