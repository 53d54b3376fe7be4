/*
 * User administration window built on platform::RecordForm. It pairs a grid of the session
 * company's users (Qr_lista_usuario) with an entry panel bound through Ds_Usuario to Qr_Usuario.
 * RecordForm supplies the grid, the buttons and the edit flow, and calls back postRecord,
 * removeRecord and recordClosed. State changes of Qr_Usuario decide which controls are enabled,
 * and whole-record notices reload the list. The CPF is checked when focus leaves its edit. The
 * password, kept outside the dataset, is saved with the record by users::saveWithPassword.
 */
#include "users/U_Cad_Usuario.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/U_Classe_Cadastro.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DataSource.h"
#include "platform/DbControls.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"
#include "users/UserSave.h"

namespace {

// Both datasets live in the shared Dm_Dados module, so other forms that use them see the same
// state.
platform::Dataset* usuario() {
    return Dm_Dados->Qr_Usuario;
}
platform::Dataset* listaUsuarios() {
    return Dm_Dados->Qr_lista_usuario;
}
}  // namespace

TFrm_Cad_Usuario::TFrm_Cad_Usuario(QWidget* owner) : platform::RecordForm(owner) {
    setObjectName(QStringLiteral("Frm_Cad_Usuario"));
    setWindowTitle(QStringLiteral("Cadastro de Usuários"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    // Must exist before buildEntryPanel, because each entry control binds to it.
    Ds_Usuario = new platform::DataSource(this, QStringLiteral("Ds_Usuario"), usuario());

    createRecordControls();
    QWidget* panel = buildEntryPanel();
    buildPages(QStringLiteral("Cadastro de Usuários"), panel,
               {usuario(),
                listaUsuarios(),
                {{QStringLiteral("COD_USUARIO"), QStringLiteral("cod_usuario")},
                 {QStringLiteral("COD_EMPRESA"), QStringLiteral("cod_empresa")}},
                {{QStringLiteral("LOGIN"), QStringLiteral("CPF"), 106},
                 {QStringLiteral("NOME"), QStringLiteral("Usuário"), 250},
                 {QStringLiteral("status"), QStringLiteral("Nível"), 95}},
                Db_Cb_Situacao});
    setEntryTabOrder(
        {Db_Ed_Cpf, Db_Cb_Situacao, Db_Ed_nome, Db_Cb_Nivel, Edt_Senha, Db_Ed_Telefone});
    resize(498, 235);

    platform::connectGuarded(Btn_Novo, &QPushButton::clicked, this,
                             &TFrm_Cad_Usuario::Btn_NovoClick);
    platform::connectGuarded(Ds_Usuario, &platform::DataSource::stateChange, this,
                             &TFrm_Cad_Usuario::Ds_UsuarioStateChange);
    // The changed field is passed on to the handler; a null field stands for a whole-record
    // notice.
    connect(Ds_Usuario, &platform::DataSource::dataChange, this, [this](platform::Field* field) {
        platform::guarded([&] { Ds_UsuarioDataChange(field); });
    });
    // The CPF is validated each time focus leaves its edit.
    platform::onExit(Db_Ed_Cpf, [this] { Db_Ed_CpfExit(); });
    // Sets the enabled state once before any notice arrives.
    Ds_UsuarioStateChange();
}

QWidget* TFrm_Cad_Usuario::buildEntryPanel() {
    auto* panel = platform::named(new QWidget, "Panel1");
    Db_Ed_Cpf = new platform::DbEdit(panel, QStringLiteral("Db_Ed_Cpf"));
    Db_Ed_Cpf->bind(Ds_Usuario, QStringLiteral("LOGIN"));
    Db_Cb_Situacao = new platform::DbComboBox(panel, QStringLiteral("Db_Cb_Situacao"));
    // Each shown item pairs with the stored value at the same position: ATIVO stores "1" and
    // INATIVO stores "0".
    Db_Cb_Situacao->setItems({QStringLiteral("ATIVO"), QStringLiteral("INATIVO")},
                             {QStringLiteral("1"), QStringLiteral("0")});
    Db_Cb_Situacao->bind(Ds_Usuario, QStringLiteral("SITUACAO"));
    Db_Ed_nome = new platform::DbEdit(panel, QStringLiteral("Db_Ed_nome"));
    Db_Ed_nome->setUpperCase(true);
    Db_Ed_nome->bind(Ds_Usuario, QStringLiteral("NOME"));
    Db_Cb_Nivel = new platform::DbComboBox(panel, QStringLiteral("Db_Cb_Nivel"));
    Db_Cb_Nivel->setItems({QStringLiteral("ADMINISTRADOR"), QStringLiteral("USUÁRIO")},
                          {QStringLiteral("1"), QStringLiteral("0")});
    Db_Cb_Nivel->bind(Ds_Usuario, QStringLiteral("NIVEL"));
    // The password edit is not bound to the dataset, so it is never loaded from the record. Its
    // text reaches the database only through postRecord.
    Edt_Senha = new QLineEdit(panel);
    Edt_Senha->setObjectName(QStringLiteral("Edt_Senha"));
    platform::showAsAsterisks(Edt_Senha);
    Db_Ed_Telefone = new platform::DbEdit(panel, QStringLiteral("Db_Ed_Telefone"));
    Db_Ed_Telefone->bind(Ds_Usuario, QStringLiteral("TELEFONE"));

    auto* fields = new QGridLayout(panel);
    fields->addWidget(new QLabel(QStringLiteral("Cpf do Usuário:"), panel), 0, 0);
    fields->addWidget(Db_Ed_Cpf, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Situação:"), panel), 0, 2);
    fields->addWidget(Db_Cb_Situacao, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Nome:"), panel), 1, 0);
    fields->addWidget(Db_Ed_nome, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Nível:"), panel), 1, 2);
    fields->addWidget(Db_Cb_Nivel, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("Senha:"), panel), 2, 0);
    fields->addWidget(Edt_Senha, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("Telefone:"), panel), 2, 2);
    fields->addWidget(Db_Ed_Telefone, 2, 3);
    fields->setColumnStretch(1, 1);

    return panel;
}

void TFrm_Cad_Usuario::FormShow() {
    platform::Dataset* list = listaUsuarios();
    list->close();
    // The list shows only the users of the session's company.
    list->paramByName(QStringLiteral("empresa")).setAsInteger(Sessao.cod_empresa);
    list->open();
    Ds_UsuarioStateChange();
}

void TFrm_Cad_Usuario::Ds_UsuarioDataChange(platform::Field* field) {
    // Typing into a field changes nothing stored; whole-record notices (open, insert, post,
    // delete, cancel, close) are the ones that can follow a change of the table.
    if (field == nullptr)
        FormShow();
}

void TFrm_Cad_Usuario::Ds_UsuarioStateChange() {
    // Editing covers both insert and edit. Delete is offered only for an existing record (Edit),
    // and the CPF, which is the login, can be typed only for a new one (Insert).
    const bool isEditing = editing();
    const platform::Dataset::State state = usuario()->state();
    DBGrid1->setEnabled(!isEditing);
    Btn_Novo->setEnabled(!isEditing);
    Btn_Sair->setEnabled(!isEditing);
    Btn_Salvar->setEnabled(isEditing);
    Btn_Cancelar->setEnabled(isEditing);
    Btn_Excluir->setEnabled(state == platform::Dataset::State::Edit);
    Db_Ed_Cpf->setEnabled(state == platform::Dataset::State::Insert);
    for (QWidget* w : std::initializer_list<QWidget*>{Db_Ed_nome, Db_Cb_Nivel, Db_Cb_Situacao,
                                                      Edt_Senha, Db_Ed_Telefone})
        w->setEnabled(isEditing);
}

void TFrm_Cad_Usuario::Btn_NovoClick() {
    platform::Dataset* q = usuario();
    // The dataset must be open before a record can be appended.
    q->open();
    q->append();
    q->fieldByName(QStringLiteral("COD_EMPRESA")).setAsInteger(Sessao.cod_empresa);
    // A new user starts active (SITUACAO 1) and, by the Nível combo's mapping, as ADMINISTRADOR
    // (NIVEL 1).
    q->fieldByName(QStringLiteral("SITUACAO")).setAsInteger(1);
    q->fieldByName(QStringLiteral("NIVEL")).setAsInteger(1);
    Db_Ed_Cpf->setFocus();
}

void TFrm_Cad_Usuario::rejectCpf(const QString& message) {
    platform::Dialogs::message(message);
    if (usuario()->isEditing())
        usuario()->fieldByName(QStringLiteral("LOGIN")).clear();
    // Empties the visible edit as well as the field, so the rejected text is not shown again.
    Db_Ed_Cpf->setMaskedText(QString());
    // The focus is still moving to the next control: take it back once that has finished.
    QTimer::singleShot(0, Db_Ed_Cpf, [this] { Db_Ed_Cpf->setFocus(Qt::OtherFocusReason); });
}

void TFrm_Cad_Usuario::Db_Ed_CpfExit() {
    // Leaving toward Cancel skips the check, so that an invalid CPF does not trap the focus when
    // the user abandons the entry.
    if (platform::hasFocus(Btn_Cancelar))
        return;
    const QString cpf = Db_Ed_Cpf->maskedText();
    // A CPF is checked for duplicates only after it is found valid; each failure shows its own
    // message.
    if (!Cadastro::valida_cpf(cpf))
        rejectCpf(QStringLiteral("CPF Inválido!"));
    else if (Cadastro::existe_login(cpf))
        rejectCpf(QStringLiteral("CPF já Cadastrado!"));
}

void TFrm_Cad_Usuario::postRecord(platform::Dataset& record) {
    // The login is the CPF's masked text, the same form that existe_login checked.
    users::saveWithPassword(record, Db_Ed_Cpf->maskedText(), Edt_Senha->text());
}

void TFrm_Cad_Usuario::removeRecord(platform::Dataset& record) {
    // The log entry names the removed user by the LOGIN read from the record.
    oplog::removeRecorded(record, lgpd::op::UsuarioExcluido,
                          record.fieldByName(QStringLiteral("LOGIN")).asString(), {},
                          {QStringLiteral("SENHA")});
}

void TFrm_Cad_Usuario::recordClosed() {
    Edt_Senha->clear();
}

void TFrm_Cad_Usuario::FormClose() {
    listaUsuarios()->close();
}
