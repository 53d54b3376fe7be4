#pragma once

#include <QString>

namespace platform {
class Dataset;
}

namespace users {

// Saves the edited user of `usuario` (if it is being edited) and, when `senha` is not blank,
// sets the password of `login` to it as typed, blanks included. Both are stored or neither:
// on failure the record is put back into the state it had, with the values typed, and the
// error goes on to the caller.
void saveWithPassword(platform::Dataset& usuario, const QString& login, const QString& senha);

}  // namespace users
