/*
 * Creates and fills the four database boxes and saves them, for the windows that share them.
 * Loading unscrambles each key on its own. Saving writes each one scrambled. storable is the check
 * to run before save, because save writes whatever the boxes hold.
 */
#include "settings/windows/DatabaseEdits.h"

#include <QLineEdit>

#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"
#include "settings/SettingsFile.h"
#include "settings/ValueCheck.h"

namespace settings {

DatabaseEdits DatabaseEdits::create(QWidget* parent) {
    // The boxes are listed in the struct's field order: host, user, senha, base.
    DatabaseEdits edits{
        platform::lineEdit(parent, "Edt_Host"), platform::lineEdit(parent, "Edt_User"),
        platform::lineEdit(parent, "Edt_senha"), platform::lineEdit(parent, "Edt_Base")};
    platform::showAsAsterisks(edits.senha);
    return edits;
}

namespace {
// A value that cannot be unscrambled was reported when the program read it; here the edit
// simply starts empty, for the user to type the value again.
QString scrambledOrEmpty(const SettingsFile& file, const SettingsKey& key) {
    // Here the ConvertError is swallowed, so loading goes on to the other keys and only this box
    // starts empty.
    try {
        return file.readScrambled(key);
    } catch (const platform::ConvertError&) {
        return QString();
    }
}
}  // namespace

void DatabaseEdits::load(const SettingsFile& file) const {
    host->setText(scrambledOrEmpty(file, Server));
    user->setText(scrambledOrEmpty(file, User));
    senha->setText(scrambledOrEmpty(file, Password));
    base->setText(scrambledOrEmpty(file, Base));
}

// Writes without any check; a caller that skips storable can store a value that reads back
// changed.
void DatabaseEdits::save(SettingsFile& file) const {
    file.writeScrambled(Server, host->text());
    file.writeScrambled(User, user->text());
    file.writeScrambled(Password, senha->text());
    file.writeScrambled(Base, base->text());
}

// The labels match the window captions without the colon, for refuseUnscramblable's message.
bool DatabaseEdits::storable() const {
    return refuseUnscramblable({{QStringLiteral("Host"), host->text()},
                                {QStringLiteral("Usuário"), user->text()},
                                {QStringLiteral("Senha"), senha->text()},
                                {QStringLiteral("Base"), base->text()}});
}

}  // namespace settings
