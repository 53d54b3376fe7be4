#pragma once

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace platform {

// A date picker (dd/MM/yyyy, calendar drop-down), optionally with a check box that switches
// its value on and off.
class DatePicker : public QWidget {
    Q_OBJECT
public:
    DatePicker(QWidget* parent, const QString& name, bool showCheckbox = false);
    QDate date() const;
    void setDate(const QDate& date);
    bool isChecked() const;
    void setChecked(bool checked);
    QDateEdit* dateEdit() const { return edit_; }
    QCheckBox* checkBox() const { return check_; }

signals:
    // The user changed the date or the tick.
    void userChanged();

private:
    QCheckBox* check_ = nullptr;
    QDateEdit* edit_;
    bool setting_ = false;
};

}  // namespace platform
