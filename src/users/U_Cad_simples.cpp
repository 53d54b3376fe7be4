/*
 * Lets the logged-in user edit their own name, phone and password through the shared
 * Dm_Dados->Qr_Usuario. FormShow reopens that query for the session's user and company; the CPF is
 * shown but cannot be changed. Save hands the record and the typed password to
 * users::saveWithPassword, closes the query, confirms and accepts. Cancel re-runs FormShow, which
 * drops unposted edits, and closing the window cancels and closes the query.
 */
#include "users/U_Cad_simples.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DataSource.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"
#include "users/UserSave.h"

namespace {

platform::Dataset* usuario() {
    return Dm_Dados->Qr_Usuario;
}
}  // namespace

TFrm_Cad_simples::TFrm_Cad_simples(QWidget* owner) : platform::Form(owner) {
    setObjectName(QStringLiteral("Frm_Cad_simples"));
    setWindowTitle(QStringLiteral("Cadastro do Usuário"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    Ds_Usuario = new platform::DataSource(this, QStringLiteral("Ds_Usuario"), usuario());

    Label1 = new QLabel(QStringLiteral("Cadastro de Usuários"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAutoFillBackground(true);
    Label1->setStyleSheet(
        QStringLiteral("background: navy; color: white; font-size: 14pt; padding: 4px;"));

    Db_Ed_Cpf = new platform::DbEdit(this, QStringLiteral("Db_Ed_Cpf"));
    Db_Ed_Cpf->bind(Ds_Usuario, QStringLiteral("LOGIN"));
    // The login cannot be edited here, but its masked text still names the user whose password is
    // set.
    Db_Ed_Cpf->setEnabled(false);
    Db_Ed_nome = new platform::DbEdit(this, QStringLiteral("Db_Ed_nome"));
    Db_Ed_nome->setUpperCase(true);
    Db_Ed_nome->bind(Ds_Usuario, QStringLiteral("NOME"));
    DBEdit1 = new platform::DbEdit(this, QStringLiteral("DBEdit1"));
    DBEdit1->bind(Ds_Usuario, QStringLiteral("TELEFONE"));
    Edt_Senha = new QLineEdit(this);
    Edt_Senha->setObjectName(QStringLiteral("Edt_Senha"));
    // The password edit is unbound and starts empty, so it is saved only when something is typed.
    platform::showAsAsterisks(Edt_Senha);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Cpf do Usuário:"), this), 0, 0);
    fields->addWidget(Db_Ed_Cpf, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Nome:"), this), 0, 2);
    fields->addWidget(Db_Ed_nome, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("Telefone:"), this), 1, 0);
    fields->addWidget(DBEdit1, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Senha:"), this), 1, 2);
    fields->addWidget(Edt_Senha, 1, 3);
    fields->setColumnStretch(3, 1);

    Btn_Salvar = platform::pushButton(this, "Btn_Salvar", QStringLiteral("&Salvar"));
    Btn_Cancelar = platform::pushButton(this, "Btn_Cancelar", QStringLiteral("&Cancelar"));
    platform::markAsCancelButton(Btn_Cancelar);
    Btn_Sair = platform::pushButton(this, "Btn_Sair", QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Btn_Salvar, Btn_Cancelar, Btn_Sair})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    // The tab order runs from name through phone and password to Save; the disabled CPF edit is
    // left out.
    setTabOrder(Db_Ed_nome, DBEdit1);
    setTabOrder(DBEdit1, Edt_Senha);
    setTabOrder(Edt_Senha, Btn_Salvar);
    // The window is fixed at the layout's size hint, but never smaller than 515 × 176.
    setFixedSize(sizeHint().expandedTo(QSize(515, 176)));

    platform::connectGuarded(Btn_Salvar, &QPushButton::clicked, this,
                             &TFrm_Cad_simples::Btn_SalvarClick);
    platform::connectGuarded(Btn_Cancelar, &QPushButton::clicked, this,
                             &TFrm_Cad_simples::FormShow);
    connect(Btn_Sair, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_Cad_simples::FormShow() {
    platform::Dataset* q = usuario();
    // The query is shared with the user administration form, so any pending state there is
    // cancelled before the parameters change.
    q->cancelAndClose();
    q->paramByName(QStringLiteral("cod_usuario")).setAsInteger(Sessao.cod_usuario);
    q->paramByName(QStringLiteral("cod_empresa")).setAsInteger(Sessao.cod_empresa);
    q->open();
}

void TFrm_Cad_simples::Btn_SalvarClick() {
    platform::Dataset* q = usuario();
    // When saveWithPassword throws, the lines below do not run, so the dialog stays open with the
    // values typed.
    users::saveWithPassword(*q, Db_Ed_Cpf->maskedText(), Edt_Senha->text());
    q->close();
    platform::Dialogs::message(QStringLiteral("Dados Atualizados com sucesso!"));
    accept();
}

void TFrm_Cad_simples::FormClose() {
    // Closing the window drops any unsaved edits of the shared query.
    usuario()->cancelAndClose();
}
