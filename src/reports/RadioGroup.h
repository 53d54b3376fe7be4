#pragma once

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace reports {

// A captioned group of radio items laid out in columns, filled column by column, with the
// chosen item's index.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(QWidget* parent, const QString& name, const QString& caption, int columns = 1);

    void addItem(const QString& text);
    int count() const { return int(buttons_.size()); }
    QString item(int index) const;
    QRadioButton* button(int index) const { return buttons_.value(index); }
    // -1 when nothing is chosen.
    int itemIndex() const;
    void setItemIndex(int index);

private:
    void relayout();

    int columns_;
    QGridLayout* grid_;
    QButtonGroup* group_;
    QList<QRadioButton*> buttons_;
};

}  // namespace reports
