/*
 * Keeps its radio buttons in three places: a list, an exclusive QButtonGroup whose ids are the
 * list positions, and a grid. Each addItem lays every button out again so that columns fill top to
 * bottom. The chosen index is the button group's checked id.
 */
#include "reports/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace reports {

RadioGroup::RadioGroup(QWidget* parent, const QString& name, const QString& caption, int columns)
    : QGroupBox(caption, parent),
      columns_(qMax(1, columns)),
      grid_(new QGridLayout(this)),
      group_(new QButtonGroup(this)) {
    setObjectName(name);
    group_->setExclusive(true);
}

void RadioGroup::addItem(const QString& text) {
    auto* button = new QRadioButton(text, this);
    // Names follow position: the third item of RadioGroup1 is named RadioGroup1_Item2.
    button->setObjectName(objectName() + QStringLiteral("_Item%1").arg(buttons_.size()));
    group_->addButton(button, int(buttons_.size()));
    buttons_.append(button);
    relayout();
}

QString RadioGroup::item(int index) const {
    const QRadioButton* b = buttons_.value(index);
    return b ? b->text() : QString();
}

int RadioGroup::itemIndex() const {
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    if (QRadioButton* b = buttons_.value(index)) {
        b->setChecked(true);
        return;
    }
    // No item: clear the choice, which an exclusive group only allows with exclusivity off.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_)
        b->setChecked(false);
    group_->setExclusive(true);
}

void RadioGroup::relayout() {
    for (QRadioButton* b : buttons_)
        grid_->removeWidget(b);
    // The row count is rounded up: 5 items in 2 columns give 3 rows, and the items go to
    // (0,0),(1,0),(2,0),(0,1),(1,1).
    const int rows = (int(buttons_.size()) + columns_ - 1) / columns_;
    for (int i = 0; i < buttons_.size(); ++i)
        grid_->addWidget(buttons_[i], i % rows, i / rows);
}

}  // namespace reports
