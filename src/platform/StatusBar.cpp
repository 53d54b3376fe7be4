/*
 * Builds a white-backed row of labels, one per Panel, each sunken unless the panel is flat, and
 * keeps them in labels_ in panel order. panelText and setPanelText reach the labels by that index;
 * an index out of range reads as empty text and a write to it is ignored.
 */
#include "platform/StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace platform {

StatusBar::StatusBar(QWidget* parent, const QString& name, const QList<Panel>& panels)
    : QFrame(parent) {
    setObjectName(name);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(2);
    for (int i = 0; i < panels.size(); ++i) {
        auto* label = new QLabel(panels.at(i).text, this);
        // Each label is named after the bar, e.g. bar "Main" gives "Main_Panel0", "Main_Panel1",
        // so a label can be found by its object name.
        label->setObjectName(QStringLiteral("%1_Panel%2").arg(name).arg(i));
        label->setFrameShape(panels.at(i).flat ? QFrame::NoFrame : QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        const bool last = i == panels.size() - 1;
        // Only the last label gets stretch 1 and a minimum instead of a fixed width, so it takes
        // all spare width up to the right edge.
        if (last)
            label->setMinimumWidth(panels.at(i).width);
        else
            label->setFixedWidth(panels.at(i).width);
        layout->addWidget(label, last ? 1 : 0);
        labels_ << label;
    }
}

QString StatusBar::panelText(int index) const {
    const QLabel* label = labels_.value(index);
    return label ? label->text() : QString();
}

void StatusBar::setPanelText(int index, const QString& text) {
    if (QLabel* label = labels_.value(index))
        label->setText(text);
}

}  // namespace platform
