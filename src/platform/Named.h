#pragma once

#include <QLineEdit>
#include <QPushButton>

namespace platform {

// Components carry their name as objectName, so tests and the code find them alike.
template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

inline QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption) {
    return named(new QPushButton(caption, parent), name);
}

inline QLineEdit* lineEdit(QWidget* parent, const char* name) {
    return named(new QLineEdit(parent), name);
}

}  // namespace platform
