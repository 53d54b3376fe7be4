#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "platform/DbGrid.h"

namespace records {

// Shows a window non-modally and waits until it has the focus, as a user would see it.
inline bool showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// Presses a key where the focus is, so the window's key preview sees it first.
inline void pressKey(Qt::Key key) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : QApplication::activeWindow(), key);
}

// Types into an edit from its first position, replacing what it showed.
inline void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    if (!edit->inputMask().isEmpty())
        edit->setCursorPosition(0);
    QTest::keyClicks(edit, text);
}

inline QString cell(const platform::DbGrid* grid, int row, int column) {
    const auto* model = grid->model();
    return model->data(model->index(row, column)).toString();
}

// A valid CPF in its masked form, different for each seed.
inline QString validCpf(int seed) {
    QString digits = QStringLiteral("%1").arg(100000000 + seed * 7919, 9, 10, QLatin1Char('0'));
    for (int round = 0; round < 2; ++round) {
        int sum = 0;
        const int weight = digits.size() + 1;
        for (int i = 0; i < digits.size(); ++i)
            sum += digits.at(i).digitValue() * (weight - i);
        const int rest = (sum * 10) % 11;
        digits += QString::number(rest == 10 ? 0 : rest);
    }
    return QStringLiteral("%1.%2.%3-%4")
        .arg(digits.mid(0, 3), digits.mid(3, 3), digits.mid(6, 3), digits.mid(9, 2));
}

}  // namespace records
