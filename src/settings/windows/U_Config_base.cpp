/*
 * Builds the database settings window out of DatabaseEdits and can register itself as the start-up
 * retry. The constructor creates the boxes and keeps their pointers as members. databaseEdits
 * rebuilds the struct from those pointers for load, storable and save. Save checks the values,
 * then writes them and accepts whatever happened while writing; Close rejects.
 */
#include "settings/windows/U_Config_base.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Named.h"
#include "settings/SettingsFile.h"
#include "settings/windows/DatabaseEdits.h"

TFrm_Config_base::TFrm_Config_base(QWidget* parent) : platform::Form(parent) {
    setObjectName(QStringLiteral("Frm_Config_base"));
    setWindowTitle(QStringLiteral("Config"));
    // The struct is a temporary; only the widget pointers outlive it, and databaseEdits puts them
    // together again later.
    const settings::DatabaseEdits edits = settings::DatabaseEdits::create(this);
    Edt_Host = edits.host;
    Edt_User = edits.user;
    Edt_senha = edits.senha;
    Edt_Base = edits.base;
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
    connect(Btn_Sair, &QPushButton::clicked, this, &QDialog::reject);
}

// The hook builds a fresh modal window on each call and reports true only when the user saved. A
// rejected or closed window gives false.
void TFrm_Config_base::installAsStartupRetry() {
    TDm_Dados::setDatabaseSettingsHook([] {
        TFrm_Config_base window;
        return window.exec() == QDialog::Accepted;
    });
}

void TFrm_Config_base::FormShow() {
    const auto file = settings::SettingsFile::open();
    if (!file)
        return;
    // Bad values come back as empty boxes instead of stopping the load.
    databaseEdits().load(*file);
}

void TFrm_Config_base::Btn_SalvarClick() {
    // Nothing is written when any box holds a character that scrambling cannot bring back.
    if (!databaseEdits().storable())
        return;
    platform::guarded([this] {
        // Reopened for writing; a missing file ends the lambda with nothing written, yet the
        // dialog is still accepted.
        auto file = settings::SettingsFile::open();
        if (!file)
            return;
        databaseEdits().save(*file);
    });
    // The caller tries again whatever happened while writing.
    accept();
}
