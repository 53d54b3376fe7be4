/*
 * Extends the general settings dialog with the company's record (CNPJ, name, contract model,
 * signature), bound through DataSource1 to Dm_Dados->Qr_Empresa. These controls start disabled and
 * greyed, and F12 unlocks them. On show, the settings load first and the company query is then
 * reopened for the code in Edt_Empresa. On save, the settings file is written before any pending
 * edit of the company record is posted with a log entry.
 */
#include "settings/windows/U_Config_geral_novo.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DbControls.h"

TFrm_Config_geral_novo::TFrm_Config_geral_novo(QWidget* parent) : TFrm_Config_geral(parent) {
    setObjectName(QStringLiteral("Frm_Config_geral_novo"));
    setWindowTitle(QStringLiteral("Configurações Gerais"));
    setKeyPreview(true);
    DataSource1 =
        new platform::DataSource(this, QStringLiteral("DataSource1"), Dm_Dados->Qr_Empresa);
    Edt_Cnpj = new platform::DbEdit(this, QStringLiteral("Edt_Cnpj"));
    Edt_Cnpj->bind(DataSource1, QStringLiteral("CNPJ"));
    Edt_nome = new platform::DbEdit(this, QStringLiteral("Edt_nome"));
    Edt_nome->bind(DataSource1, QStringLiteral("NOME"));
    DBMemo1 = new platform::DbMemo(this, QStringLiteral("DBMemo1"));
    DBMemo1->bind(DataSource1, QStringLiteral("MODELO_CONTRATO"));
    DBMemo2 = new platform::DbMemo(this, QStringLiteral("DBMemo2"));
    DBMemo2->bind(DataSource1, QStringLiteral("ASSINATURA_EMPRESA"));
    for (platform::DbMemo* memo : {DBMemo1, DBMemo2}) {
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // With no wrapping and both scroll bars always on, long lines of the contract and
        // signature text stay exactly as typed.
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    auto* company = new QFormLayout;
    company->addRow(QStringLiteral("CNPJ:"), Edt_Cnpj);
    company->addRow(QStringLiteral("Empresa:"), Edt_nome);
    company->addRow(QStringLiteral("Contrato:"), DBMemo1);
    company->addRow(QStringLiteral("Assinatura"), DBMemo2);
    layout_->addLayout(company);
    // Called after the company section so that the buttons sit at the bottom of the window.
    addButtons();
    setCompanyFieldsLocked(true);
    resize(620, 640);
}

void TFrm_Config_geral_novo::setCompanyFieldsLocked(bool locked) {
    // An empty style sheet removes the grey background that was set while locked.
    const QString background = locked ? QStringLiteral("background: #e0e0e0;") : QString();
    for (QWidget* w : std::initializer_list<QWidget*>{Edt_Cnpj, Edt_nome, DBMemo1, DBMemo2}) {
        w->setEnabled(!locked);
        w->setStyleSheet(background);
    }
}

void TFrm_Config_geral_novo::FormShow() {
    // When the settings file cannot be opened, the company query is left as it was.
    if (!loadSettingsKeys())
        return;
    platform::Dataset* empresa = Dm_Dados->Qr_Empresa;
    // Discards any unposted edit of the previously shown company before the parameter changes.
    empresa->cancelAndClose();
    // The code is passed as text, e.g. "0" when the file had none.
    empresa->paramByName(QStringLiteral("cod_empresa")).setValue(Edt_Empresa->text());
    empresa->open();
}

bool TFrm_Config_geral_novo::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_F12)
        setCompanyFieldsLocked(false);
    return false;
}

void TFrm_Config_geral_novo::Btn_SalvarClick() {
    if (!databaseValuesStorable())
        return;
    platform::guarded([this] {
        // A settings file gone meanwhile stops the whole save: the company record waits too.
        if (!saveSettingsKeys())
            return;
        platform::Dataset* empresa = Dm_Dados->Qr_Empresa;
        // Only a record in edit state is posted. The log entry names the company by its NOME after
        // the change and lists the changed fields.
        if (empresa->isEditing())
            oplog::postRecorded(
                *empresa, {}, [](const QJsonObject& before, const QJsonObject& after) {
                    return lgpd::Operation{lgpd::op::EmpresaAlterada,
                                           after.value(QStringLiteral("NOME")).toString(),
                                           {},
                                           lgpd::changes(before, after)};
                });
    });
    accept();
}
