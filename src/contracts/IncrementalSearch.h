#pragma once

class QKeyEvent;
class QLineEdit;

namespace platform {
class Dataset;
}

// The name search of the look-up windows: a typed character moves the list to the first name
// that begins with the field's text plus that character (upper case, case-sensitive prefix);
// a character that continues no name is refused. Returns true when the key is to be swallowed.
// Enter, Backspace, Esc and keys that type nothing are left alone here.
bool searchNamePrefix(platform::Dataset* list, const QLineEdit* field, const QKeyEvent* key);
