/*
 * Shows the database connection, webservice host and company code from the settings file, and
 * writes them back with an operation-log entry of what changed. The constructor builds three
 * titled sections and creates the Save and Close buttons, but it does not place them: addButtons
 * must be called after any extra sections, as TFrm_Config_geral_novo does. loadSettingsKeys fills
 * the edits and keeps a snapshot in shownValues_. recordSettingsChange compares that snapshot with
 * the current text, so loading must happen before saving for the log to show the real differences.
 */
#include "settings/windows/U_Config_geral.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/OperationLog.h"
#include "platform/Application.h"
#include "platform/Named.h"
#include "settings/SettingsFile.h"
#include "settings/windows/DatabaseEdits.h"

QWidget* TFrm_Config_geral::sectionBand(const QString& title) {
    auto* band = new QLabel(title, this);
    band->setAutoFillBackground(true);
    band->setStyleSheet(
        QStringLiteral("background: navy; color: white; font-size: 16pt; padding: 4px;"));
    return band;
}

TFrm_Config_geral::TFrm_Config_geral(QWidget* parent) : platform::Form(parent) {
    setObjectName(QStringLiteral("Frm_Config_geral"));
    setWindowTitle(QStringLiteral("Config"));
    const settings::DatabaseEdits edits = settings::DatabaseEdits::create(this);
    Edt_Host = edits.host;
    Edt_User = edits.user;
    Edt_senha = edits.senha;
    Edt_Base = edits.base;
    Edt_Host_Web_Service = platform::lineEdit(this, "Edt_Host_Web_Service");
    Edt_Empresa = platform::lineEdit(this, "Edt_Empresa");
    // The company code can only be filled from the file and written back unchanged. The grey
    // background marks it as read-only.
    Edt_Empresa->setEnabled(false);
    Edt_Empresa->setStyleSheet(QStringLiteral("background: #e0e0e0;"));

    // Kept as a member so that addButtons and subclasses can append rows below these sections.
    layout_ = new QVBoxLayout(this);
    layout_->addWidget(sectionBand(QStringLiteral("Banco de Dados")));
    auto* database = new QGridLayout;
    database->addWidget(new QLabel(QStringLiteral("Host:"), this), 0, 0);
    database->addWidget(Edt_Host, 0, 1);
    database->addWidget(new QLabel(QStringLiteral("Usuário:"), this), 0, 2);
    database->addWidget(Edt_User, 0, 3);
    database->addWidget(new QLabel(QStringLiteral("Senha:"), this), 1, 0);
    database->addWidget(Edt_senha, 1, 1);
    database->addWidget(new QLabel(QStringLiteral("Base:"), this), 1, 2);
    database->addWidget(Edt_Base, 1, 3);
    layout_->addLayout(database);
    layout_->addWidget(sectionBand(QStringLiteral("WebService")));
    auto* web = new QHBoxLayout;
    web->addWidget(new QLabel(QStringLiteral("Host:"), this));
    web->addWidget(Edt_Host_Web_Service, 1);
    layout_->addLayout(web);
    layout_->addWidget(sectionBand(QStringLiteral("Empresa")));
    auto* company = new QHBoxLayout;
    company->addWidget(new QLabel(QStringLiteral("Código:"), this));
    company->addWidget(Edt_Empresa, 1);
    layout_->addLayout(company);

    // Created here but placed only by addButtons. The base constructor never calls it, so a form
    // that doesn't call it shows no buttons.
    Btn_Salvar = new QPushButton(QStringLiteral("&Salvar"), this);
    Btn_Salvar->setObjectName(QStringLiteral("Btn_Salvar"));
    Btn_Sair = new QPushButton(QStringLiteral("&Close"), this);
    Btn_Sair->setObjectName(QStringLiteral("Btn_Sair"));
    platform::connectGuarded(Btn_Salvar, &QPushButton::clicked, this,
                             &TFrm_Config_geral::Btn_SalvarClick);
    // Close rejects the dialog without writing anything.
    connect(Btn_Sair, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_Config_geral::addButtons() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Btn_Salvar);
    buttons->addWidget(Btn_Sair);
    layout_->addLayout(buttons);
}

// Returns false and leaves the edits untouched when the settings file cannot be opened.
bool TFrm_Config_geral::loadSettingsKeys() {
    const auto file = settings::SettingsFile::open();
    if (!file)
        return false;
    // A value that cannot be unscrambled stops the loading there: the error is reported.
    databaseEdits().load(*file);
    Edt_Host_Web_Service->setText(file->readText(settings::WebserviceHost));
    // A company code absent from the file is shown as "0".
    Edt_Empresa->setText(file->readText(settings::Codigo, QStringLiteral("0")));
    // The snapshot is taken after filling, so later changes are measured against what was loaded
    // rather than against empty edits.
    shownValues_ = settingsValues();
    return true;
}

// The keys are the log's names, not the file's. The password is included, but recordSettingsChange
// removes it before comparing.
QJsonObject TFrm_Config_geral::settingsValues() const {
    return {{QStringLiteral("servidor"), Edt_Host->text()},
            {QStringLiteral("usuario"), Edt_User->text()},
            {QStringLiteral("senha"), Edt_senha->text()},
            {QStringLiteral("base"), Edt_Base->text()},
            {QStringLiteral("webservice"), Edt_Host_Web_Service->text()},
            {QStringLiteral("empresa"), Edt_Empresa->text()}};
}

void TFrm_Config_geral::recordSettingsChange() const {
    QJsonObject before = shownValues_;
    QJsonObject after = settingsValues();
    const QString senha = QStringLiteral("senha");
    // take removes "senha" from both copies, so lgpd::changes never sees the password text; only
    // the comparison survives. Example: "abc" before and "abd" after make passwordChanged true,
    // and detalhes gets senha = "alterada".
    const bool passwordChanged = before.take(senha) != after.take(senha);
    QJsonObject detalhes = lgpd::changes(before, after);
    // That it changed, never what it is.
    if (passwordChanged)
        detalhes.insert(senha, QStringLiteral("alterada"));
    // The entry names "config.ini" as the object changed.
    oplog::record({lgpd::op::ConfiguracoesAlteradas, QStringLiteral("config.ini"), {}, detalhes});
}

bool TFrm_Config_geral::saveSettingsKeys() {
    auto file = settings::SettingsFile::open();
    if (!file)
        return false;
    // Not saved when it cannot be recorded.
    recordSettingsChange();
    databaseEdits().save(*file);
    file->writeText(settings::WebserviceHost, Edt_Host_Web_Service->text());
    file->writeText(settings::Codigo, Edt_Empresa->text());
    return true;
}

void TFrm_Config_geral::FormShow() {
    // The result is ignored: when the file cannot be opened, the edits keep whatever they held.
    loadSettingsKeys();
}

bool TFrm_Config_geral::databaseValuesStorable() const {
    return databaseEdits().storable();
}

void TFrm_Config_geral::Btn_SalvarClick() {
    // Nothing is written or logged when a database value cannot be stored as typed; the dialog
    // stays open.
    if (!databaseValuesStorable())
        return;
    platform::guarded([this] { saveSettingsKeys(); });
    accept();
}
