#include "settings/windows/DatabaseEdits.h"

#include <QLineEdit>

#include "platform/MaskEdit.h"
#include "platform/Named.h"
#include "settings/SettingsFile.h"
#include "settings/ValueCheck.h"

namespace settings {

DatabaseEdits DatabaseEdits::create(QWidget* parent) {
    DatabaseEdits edits{
        platform::lineEdit(parent, "Edt_Host"), platform::lineEdit(parent, "Edt_User"),
        platform::lineEdit(parent, "Edt_senha"), platform::lineEdit(parent, "Edt_Base")};
    platform::showAsAsterisks(edits.senha);
    return edits;
}

void DatabaseEdits::load(const SettingsFile& file) const {
    host->setText(file.readScrambled(Server));
    user->setText(file.readScrambled(User));
    senha->setText(file.readScrambled(Password));
    base->setText(file.readScrambled(Base));
}

void DatabaseEdits::save(SettingsFile& file) const {
    file.writeScrambled(Server, host->text());
    file.writeScrambled(User, user->text());
    file.writeScrambled(Password, senha->text());
    file.writeScrambled(Base, base->text());
}

bool DatabaseEdits::storable() const {
    return refuseUnscramblable({{QStringLiteral("Host"), host->text()},
                                {QStringLiteral("Usuário"), user->text()},
                                {QStringLiteral("Senha"), senha->text()},
                                {QStringLiteral("Base"), base->text()}});
}

}  // namespace settings
