#include "contracts/U_Cad_Tipo_Documento.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DataSource.h"
#include "platform/DbControls.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"

namespace {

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

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = buildEntryPage();
    TabSheet2 = buildListPage();
    PageControl1->addTab(TabSheet1, QStringLiteral("Cadastro (F2)"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Pesquisa (F3)"));
    setPages(PageControl1, TabSheet1, TabSheet2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);
    resize(498, 235);

    platform::connectGuarded(Btn_Novo, &QPushButton::clicked, this,
                             &TFrm_Cad_Tipo_Documento::Btn_NovoClick);
    platform::connectGuarded(Btn_Salvar, &QPushButton::clicked, this,
                             &TFrm_Cad_Tipo_Documento::Btn_SalvarClick);
    platform::connectGuarded(Btn_Cancelar, &QPushButton::clicked, this,
                             &TFrm_Cad_Tipo_Documento::Btn_CancelarClick);
    platform::connectGuarded(Btn_Excluir, &QPushButton::clicked, this,
                             &TFrm_Cad_Tipo_Documento::Btn_ExcluirClick);
    platform::connectGuarded(Btn_Sair, &QPushButton::clicked, this,
                             &TFrm_Cad_Tipo_Documento::Btn_SairClick);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::dblClick, this,
                             &TFrm_Cad_Tipo_Documento::DBGrid1DblClick);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::enterPressed, this,
                             &TFrm_Cad_Tipo_Documento::DBGrid1KeyPress);
    platform::connectGuarded(Ds_Tipo_contrato, &platform::DataSource::stateChange, this,
                             &TFrm_Cad_Tipo_Documento::Ds_UsuarioStateChange);
    connect(Ds_Tipo_contrato, &platform::DataSource::dataChange, this,
            [this](platform::Field* field) {
                platform::guarded([&] { Ds_UsuarioDataChange(field); });
            });
    Ds_UsuarioStateChange();
}

QWidget* TFrm_Cad_Tipo_Documento::buildEntryPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    Label1 = new QLabel(QStringLiteral("Cadastro de Opções de Contratos"), page);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAutoFillBackground(true);
    Label1->setStyleSheet(
        QStringLiteral("background: navy; color: white; font-size: 14pt; padding: 4px;"));

    auto* panel = new QWidget(page);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    Db_Ed_Cpf = new platform::DbEdit(panel, QStringLiteral("Db_Ed_Cpf"));
    Db_Ed_Cpf->bind(Ds_Tipo_contrato, QStringLiteral("COD_TIPO_CONTRATO"));
    Db_Ed_Cpf->setEnabled(false);
    Db_Cb_Situacao = new platform::DbComboBox(panel, QStringLiteral("Db_Cb_Situacao"));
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

    Btn_Novo = platform::pushButton(page, "Btn_Novo", QStringLiteral("&Novo"));
    Btn_Salvar = platform::pushButton(page, "Btn_Salvar", QStringLiteral("&Salvar"));
    Btn_Cancelar = platform::pushButton(page, "Btn_Cancelar", QStringLiteral("&Cancelar"));
    platform::markAsCancelButton(Btn_Cancelar);
    Btn_Excluir = platform::pushButton(page, "Btn_Excluir", QStringLiteral("&Excluir"));
    Btn_Sair = platform::pushButton(page, "Btn_Sair", QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Btn_Novo, Btn_Salvar, Btn_Cancelar, Btn_Excluir, Btn_Sair})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Label1);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    setTabOrder(Db_Ed_Cpf, Db_Cb_Situacao);
    setTabOrder(Db_Cb_Situacao, Db_Ed_nome);
    setTabOrder(Db_Ed_nome, Btn_Novo);
    return page;
}

QWidget* TFrm_Cad_Tipo_Documento::buildListPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    DBGrid1 = new platform::DbGrid(page, QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(listaTipos(),
                        {{QStringLiteral("COD_TIPO_CONTRATO"), QStringLiteral("CÓDIGO"), 80},
                         {QStringLiteral("NOME"), QStringLiteral("NOME"), 280},
                         {QStringLiteral("status"), QStringLiteral("STATUS"), 90}});
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    return page;
}

bool TFrm_Cad_Tipo_Documento::editing() const {
    return tipoContrato()->isEditing();
}

void TFrm_Cad_Tipo_Documento::FormShow() {
    platform::Dataset* list = listaTipos();
    list->cancel();
    list->close();
    list->open();
    Ds_UsuarioStateChange();
}

void TFrm_Cad_Tipo_Documento::Ds_UsuarioStateChange() {
    const bool isEditing = editing();
    DBGrid1->setEnabled(!isEditing);
    Btn_Novo->setEnabled(!isEditing);
    Btn_Sair->setEnabled(!isEditing);
    Btn_Salvar->setEnabled(isEditing);
    Btn_Cancelar->setEnabled(isEditing);
    Db_Ed_nome->setEnabled(isEditing);
    Db_Cb_Situacao->setEnabled(isEditing);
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
    tipo->open();
    tipo->insert();
    tipo->fieldByName(QStringLiteral("SITUACAO")).setAsInteger(1);
    Db_Cb_Situacao->setFocus();
}

void TFrm_Cad_Tipo_Documento::Btn_SalvarClick() {
    platform::Dataset* tipo = tipoContrato();
    if (!tipo->isEditing())
        return;
    tipo->post();
    tipo->close();
    Btn_Novo->setFocus();
}

void TFrm_Cad_Tipo_Documento::Btn_CancelarClick() {
    Btn_Cancelar->setFocus();
    platform::Dataset* tipo = tipoContrato();
    tipo->cancel();
    tipo->close();
    Btn_Novo->setFocus();
}

void TFrm_Cad_Tipo_Documento::Btn_ExcluirClick() {
    platform::Dataset* tipo = tipoContrato();
    if (!platform::deleteConfirmed(*tipo))
        return;
    tipo->cancel();
    tipo->close();
    Btn_Novo->setFocus();
}

void TFrm_Cad_Tipo_Documento::Btn_SairClick() {
    reject();
}

void TFrm_Cad_Tipo_Documento::DBGrid1DblClick() {
    // Read the row first: closing the edited record reads the list again.
    platform::Dataset* list = listaTipos();
    const int code = list->isActive() && !list->isEmpty()
                         ? list->fieldByName(QStringLiteral("COD_TIPO_CONTRATO")).asInteger()
                         : 0;
    platform::Dataset* tipo = tipoContrato();
    tipo->cancel();
    tipo->close();
    tipo->paramByName(QStringLiteral("cod_tipo_contrato")).setAsInteger(code);
    tipo->open();
    if (tipo->isEmpty())
        return;
    tipo->edit();
    PageControl1->setCurrentWidget(TabSheet1);
    Db_Cb_Situacao->setFocus();
}

void TFrm_Cad_Tipo_Documento::DBGrid1KeyPress() {
    DBGrid1DblClick();
}

void TFrm_Cad_Tipo_Documento::formClose() {
    tipoContrato()->close();
    listaTipos()->close();
}
