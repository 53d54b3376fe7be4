/*
 * Builds a four-box database settings window for host, user, password and database, with Save and
 * Close buttons. On show, the boxes are filled by unscrambling config.ini. Save first checks that
 * every value survives scrambling, then writes all four scrambled and accepts the dialog. Close
 * rejects the dialog and writes nothing.
 */
#include "settings/U_Config_base.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"
#include "settings/SettingsFile.h"
#include "settings/ValueCheck.h"

namespace {}  // namespace

TFrm_Config_base::TFrm_Config_base(QWidget* parent) : platform::Form(parent) {
    setObjectName(QStringLiteral("Frm_Config_base"));
    setWindowTitle(QStringLiteral("Config"));
    Edt_Host = platform::lineEdit(this, "Edt_Host");
    Edt_User = platform::lineEdit(this, "Edt_User");
    Edt_senha = platform::lineEdit(this, "Edt_senha");
    // The password box shows asterisks instead of the typed text.
    platform::showAsAsterisks(Edt_senha);
    Edt_Base = platform::lineEdit(this, "Edt_Base");
    Btn_Salvar = new QPushButton(QStringLiteral("&Salvar"), this);
    Btn_Salvar->setObjectName(QStringLiteral("Btn_Salvar"));
    Btn_Sair = new QPushButton(QStringLiteral("&Close"), this);
    Btn_Sair->setObjectName(QStringLiteral("Btn_Sair"));

    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("background: white;"));
    auto* form = new QFormLayout(panel);
    form->addRow(QStringLiteral("Host:"), Edt_Host);
    form->addRow(QStringLiteral("Usuário:"), Edt_User);
    form->addRow(QStringLiteral("Senha:"), Edt_senha);
    form->addRow(QStringLiteral("Base:"), Edt_Base);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Salvar);
    buttons->addWidget(Btn_Sair);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);

    platform::connectGuarded(Btn_Salvar, &QPushButton::clicked, this,
                             &TFrm_Config_base::Btn_SalvarClick);
    // Closing goes straight to reject, with nothing read back from the boxes.
    connect(Btn_Sair, &QPushButton::clicked, this, &QDialog::reject);
}

// When config.ini is missing, open has already shown the message and requested the end, so the
// boxes stay empty.
void TFrm_Config_base::FormShow() {
    const auto file = settings::SettingsFile::open();
    if (!file)
        return;
    // A value that cannot be unscrambled stops the loading there, as reported.
    Edt_Host->setText(file->readScrambled(settings::Server));
    // A ConvertError from an earlier key leaves out this and later keys, so they keep their
    // previous text.
    Edt_User->setText(file->readScrambled(settings::User));
    Edt_senha->setText(file->readScrambled(settings::Password));
    Edt_Base->setText(file->readScrambled(settings::Base));
}

void TFrm_Config_base::Btn_SalvarClick() {
    // The labels repeat the form's row captions without the colon, so the refusal message names
    // the box the user sees.
    const QList<settings::FieldValue> fields = {
        {QStringLiteral("Host"), Edt_Host->text()},
        {QStringLiteral("Usuário"), Edt_User->text()},
        {QStringLiteral("Senha"), Edt_senha->text()},
        {QStringLiteral("Base"), Edt_Base->text()},
    };
    // If any one value fails, nothing is written, so the file never holds a partly changed set.
    if (!settings::refuseUnscramblable(fields))
        return;
    platform::guarded([this] {
        // Opened again here rather than kept from FormShow, since the file may have gone missing
        // meanwhile.
        auto file = settings::SettingsFile::open();
        if (!file)
            return;
        // Written in this order, and each write stands alone, so a failure partway leaves the
        // earlier keys already written.
        file->writeScrambled(settings::Server, Edt_Host->text());
        file->writeScrambled(settings::User, Edt_User->text());
        file->writeScrambled(settings::Password, Edt_senha->text());
        file->writeScrambled(settings::Base, Edt_Base->text());
    });
    // The caller tries again whatever happened while writing.
    accept();
}
