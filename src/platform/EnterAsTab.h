#pragma once

#include <QObject>

class QWidget;

namespace platform {

// Makes Enter move to the next control in every window, as Tab does, except in multi-line
// text, on push buttons, in data grids and inside message boxes, where Enter keeps its meaning.
class EnterAsTab : public QObject {
    Q_OBJECT
public:
    explicit EnterAsTab(QObject* parent = nullptr) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    static bool actsAsTab(const QWidget* focused);
    static void moveToNext(QWidget* focused);
};

}  // namespace platform
