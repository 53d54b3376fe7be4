#pragma once

#include <QList>
#include <QString>

namespace settings {

struct FieldValue {
    QString label;  // as the window labels the field
    QString value;
};

// Scrambling cannot bring back a character of code 0, 255 or above: such a value would be
// stored as another one. Tells the user which field holds one and returns false.
bool refuseUnscramblable(const QList<FieldValue>& fields);

}  // namespace settings
