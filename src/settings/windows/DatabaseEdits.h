#pragma once

class QLineEdit;
class QWidget;

namespace settings {

class SettingsFile;

// The four database boxes (host, user, password, database) that both settings windows edit.
struct DatabaseEdits {
    QLineEdit* host;
    QLineEdit* user;
    QLineEdit* senha;
    QLineEdit* base;

    // Edt_Host, Edt_User, Edt_senha (shown as "*") and Edt_Base.
    static DatabaseEdits create(QWidget* parent);
    // Unscrambled from config.ini; a value that cannot be unscrambled stops the loading there.
    void load(const SettingsFile& file) const;
    void save(SettingsFile& file) const;
    // False, after telling the user, when a value cannot be stored as typed.
    bool storable() const;
};

}  // namespace settings
