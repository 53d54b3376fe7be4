/*
 * A record-editing window for contract types, built on platform::RecordForm and working on two
 * queries owned by the data module. Qr_Tipo_Contrato holds the record being edited, and
 * Qr_Lista_tipo_contrato fills the grid. The constructor binds the entry controls to the edited
 * record and passes buildPages both datasets, a key pair, the grid columns and the situation
 * combo. Each state change of the record re-enables controls through Ds_UsuarioStateChange, and
 * whole-record data notices reload the list through FormShow. Saves and deletions go through
 * postRecord and removeRecord, which write operation-log entries.
 */
#include "contracts/U_Cad_Tipo_Documento.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DataSource.h"
#include "platform/DbControls.h"
#include "platform/DbGrid.h"
#include "platform/Named.h"

namespace {

// Both helpers read the data module's queries at call time, so Dm_Dados must exist whenever the
// window's code runs.
platform::Dataset* tipoContrato() {
    return Dm_Dados->Qr_Tipo_Contrato;
}
platform::Dataset* listaTipos() {
    return Dm_Dados->Qr_Lista_tipo_contrato;
}
}  // namespace

TFrm_Cad_Tipo_Documento::TFrm_Cad_Tipo_Documento(QWidget* owner) : platform::RecordForm(owner) {
    setObjectName(QStringLiteral("Frm_Cad_Tipo_Documento"));
    setWindowTitle(QStringLiteral("Opções de Contratos"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    Ds_Tipo_contrato =
        new platform::DataSource(this, QStringLiteral("Ds_Tipo_contrato"), tipoContrato());
    Ds_lista_Usuarios =
        new platform::DataSource(this, QStringLiteral("Ds_lista_Usuarios"), listaTipos());

    createRecordControls();
    QWidget* panel = buildEntryPanel();
    // The key pair matches the list's COD_TIPO_CONTRATO with cod_tipo_contrato on the record side.
    // The last entry, Db_Cb_Situacao, is the control handed to the record pages.
    buildPages(QStringLiteral("Cadastro de Opções de Contratos"), panel,
               {tipoContrato(),
                listaTipos(),
                {{QStringLiteral("COD_TIPO_CONTRATO"), QStringLiteral("cod_tipo_contrato")}},
                {{QStringLiteral("COD_TIPO_CONTRATO"), QStringLiteral("CÓDIGO"), 80},
                 {QStringLiteral("NOME"), QStringLiteral("NOME"), 280},
                 {QStringLiteral("status"), QStringLiteral("STATUS"), 90}},
                Db_Cb_Situacao});
    setEntryTabOrder({Db_Ed_Cpf, Db_Cb_Situacao, Db_Ed_nome});
    resize(498, 235);

    platform::connectGuarded(Btn_Novo, &QPushButton::clicked, this,
                             &TFrm_Cad_Tipo_Documento::Btn_NovoClick);
    platform::connectGuarded(Ds_Tipo_contrato, &platform::DataSource::stateChange, this,
                             &TFrm_Cad_Tipo_Documento::Ds_UsuarioStateChange);
    // The signal carries the changed field, or null for a whole-record notice. The handler still
    // runs inside platform::guarded, as the connectGuarded slots do.
    connect(Ds_Tipo_contrato, &platform::DataSource::dataChange, this,
            [this](platform::Field* field) {
                platform::guarded([&] { Ds_UsuarioDataChange(field); });
            });
    // Runs once now so buttons and controls match the record query's current state before any
    // notice arrives.
    Ds_UsuarioStateChange();
}

QWidget* TFrm_Cad_Tipo_Documento::buildEntryPanel() {
    auto* panel = platform::named(new QWidget, "Panel1");
    panel->setAutoFillBackground(true);
    // The id selector matches only the object named Panel1, so the white background does not
    // spread to the edits and combo inside it.
    panel->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    Db_Ed_Cpf = new platform::DbEdit(panel, QStringLiteral("Db_Ed_Cpf"));
    Db_Ed_Cpf->bind(Ds_Tipo_contrato, QStringLiteral("COD_TIPO_CONTRATO"));
    // The code is only shown, never typed. Ds_UsuarioStateChange disables it again on every state
    // change.
    Db_Ed_Cpf->setEnabled(false);
    Db_Cb_Situacao = new platform::DbComboBox(panel, QStringLiteral("Db_Cb_Situacao"));
    // The shown texts map to stored values: ATIVO is saved in SITUACAO as 1 and INATIVO as 0. The
    // default of 1 set by Btn_NovoClick therefore appears as ATIVO.
    Db_Cb_Situacao->setItems({QStringLiteral("ATIVO"), QStringLiteral("INATIVO")},
                             {QStringLiteral("1"), QStringLiteral("0")});
    Db_Cb_Situacao->bind(Ds_Tipo_contrato, QStringLiteral("SITUACAO"));
    Db_Ed_nome = new platform::DbEdit(panel, QStringLiteral("Db_Ed_nome"));
    Db_Ed_nome->setUpperCase(true);
    Db_Ed_nome->bind(Ds_Tipo_contrato, QStringLiteral("NOME"));

    auto* fields = new QGridLayout(panel);
    fields->addWidget(new QLabel(QStringLiteral("Código:"), panel), 0, 0);
    fields->addWidget(Db_Ed_Cpf, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Situação:"), panel), 0, 2);
    fields->addWidget(Db_Cb_Situacao, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Nome:"), panel), 1, 0);
    fields->addWidget(Db_Ed_nome, 1, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    return panel;
}

void TFrm_Cad_Tipo_Documento::FormShow() {
    platform::Dataset* list = listaTipos();
    // The list is cancelled and closed before reopening so the query runs again and shows rows
    // saved since it was last opened.
    list->cancelAndClose();
    list->open();
    Ds_UsuarioStateChange();
}

void TFrm_Cad_Tipo_Documento::Ds_UsuarioStateChange() {
    // editing() comes from RecordForm. While it is true, the grid, New and Close are locked, so
    // the record must be saved or cancelled first.
    const bool isEditing = editing();
    DBGrid1->setEnabled(!isEditing);
    Btn_Novo->setEnabled(!isEditing);
    Btn_Sair->setEnabled(!isEditing);
    Btn_Salvar->setEnabled(isEditing);
    Btn_Cancelar->setEnabled(isEditing);
    Db_Ed_nome->setEnabled(isEditing);
    Db_Cb_Situacao->setEnabled(isEditing);
    // Delete needs an existing record in Edit state. A record still being inserted has no stored
    // row to delete.
    Btn_Excluir->setEnabled(tipoContrato()->state() == platform::Dataset::State::Edit);
    Db_Ed_Cpf->setEnabled(false);
}

void TFrm_Cad_Tipo_Documento::Ds_UsuarioDataChange(platform::Field* field) {
    // A single field's change leaves the stored types as they were: only a whole-record
    // notice (open, insert, post, delete, cancel, close) can follow a change in the table.
    if (field == nullptr)
        FormShow();
}

void TFrm_Cad_Tipo_Documento::Btn_NovoClick() {
    platform::Dataset* tipo = tipoContrato();
    // The record query is opened before insert because FormClose, or a cancel, may have left it
    // closed.
    tipo->open();
    tipo->insert();
    // A new type starts active: 1, shown as ATIVO.
    tipo->fieldByName(QStringLiteral("SITUACAO")).setAsInteger(1);
    Db_Cb_Situacao->setFocus();
}

void TFrm_Cad_Tipo_Documento::FormClose() {
    // Both queries belong to the data module and outlive the window. Closing them here makes the
    // next showing start from a freshly opened list.
    tipoContrato()->close();
    listaTipos()->close();
}

void TFrm_Cad_Tipo_Documento::postRecord(platform::Dataset& record) {
    // oplog::postRecorded receives a builder that turns the row's before and after images into the
    // logged operation. saveOperation is given the codes for an included, changed or deactivated
    // type, NOME names the subject, and lgpd::changes lists the changed fields.
    oplog::postRecorded(record, {}, [](const QJsonObject& before, const QJsonObject& after) {
        return lgpd::Operation{
            oplog::saveOperation(before, after, lgpd::op::TipoIncluido, lgpd::op::TipoAlterado,
                                 lgpd::op::TipoDesativado),
            after.value(QStringLiteral("NOME")).toString(),
            {},
            lgpd::changes(before, after)};
    });
}

void TFrm_Cad_Tipo_Documento::removeRecord(platform::Dataset& record) {
    // The name is read as an argument before the removal runs, so the log can still name the
    // deleted type.
    oplog::removeRecorded(record, lgpd::op::TipoExcluido,
                          record.fieldByName(QStringLiteral("NOME")).asString());
}
