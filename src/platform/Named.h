#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace platform {

// Components carry their name as objectName, so tests and the code find them alike.
template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Enter on a push button presses it (the window itself never turns Enter into a default press).
inline QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption) {
    QPushButton* button = named(new QPushButton(caption, parent), name);
    button->setAutoDefault(true);
    return button;
}

inline QLabel* label(QWidget* parent, const char* name, const QString& text) {
    return named(new QLabel(text, parent), name);
}

inline QLineEdit* lineEdit(QWidget* parent, const char* name) {
    return named(new QLineEdit(parent), name);
}

}  // namespace platform
