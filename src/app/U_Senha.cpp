/*
 * Builds the fixed-size login dialog and checks the typed CPF and password with the Qr_login
 * query. With no matching row, OK logs a refused login, warns and clears both fields. With a
 * matching row, it first logs a login or unlock, then fills Sessao, the main window's user panel
 * and the web service token. It accepts only when the user code is positive. Cancelar only clears
 * the fields, while Close rejects the dialog.
 */
#include "app/U_Senha.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/U_Principal.h"
#include "common/U_Classe_Cadastro.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"

namespace {
QLabel* captionLabel(QWidget* parent, const char* name, const QString& text) {
    QLabel* label = platform::label(parent, name, text);
    QFont font(QStringLiteral("Times New Roman"));
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    return label;
}

}  // namespace

TFrmSenha::TFrmSenha(QWidget* owner) : platform::Form(owner), owner_(owner) {
    setObjectName(QStringLiteral("FrmSenha"));
    setWindowTitle(QStringLiteral("Sistema Restrito"));
    // A fixed frame with a title and a close box only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = captionLabel(this, "Label1", QStringLiteral("Usuário"));
    Edt_login = new platform::MaskEdit(this, QStringLiteral("Edt_login"));
    // The CPF mask's maskedText is what the query, the log and the token request receive.
    Edt_login->setEditMask(QStringLiteral("000.000.000-00"));
    Label2 = captionLabel(this, "Label2", QStringLiteral("Senha"));
    Edt_Senha = new QLineEdit(this);
    Edt_Senha->setObjectName(QStringLiteral("Edt_Senha"));
    // Passwords longer than 20 characters cannot be typed.
    Edt_Senha->setMaxLength(20);
    platform::showAsAsterisks(Edt_Senha);
    BitBtn1 = platform::pushButton(this, "BitBtn1", QStringLiteral("OK"));
    BitBtn2 = platform::pushButton(this, "BitBtn2", QStringLiteral("Cancelar"));
    platform::markAsCancelButton(BitBtn2);
    BitBtn3 = platform::pushButton(this, "BitBtn3", QStringLiteral("&Close"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edt_login, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edt_Senha, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setTabOrder(Edt_login, Edt_Senha);
    setTabOrder(Edt_Senha, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    resize(280, 137);
    // The size is the layout's hint, but never smaller than 280 by 137.
    setFixedSize(sizeHint().expandedTo(QSize(280, 137)));
    centreOnScreen();

    platform::connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFrmSenha::BitBtn1Click);
    platform::connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFrmSenha::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    Edt_login->setFocus();
}

void TFrmSenha::centreOnScreen() {
    // On the screen, not over the owner: at the first start the main window may not be laid
    // out yet.
    const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    // Without any screen, the dialog stays where Qt placed it.
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TFrmSenha::clearAndRefocus() {
    Edt_Senha->clear();
    Edt_login->setMaskedText(QString());
    Edt_login->setFocus();
}

void TFrmSenha::BitBtn1Click() {
    platform::Dataset* login = Dm_Dados->Qr_login;
    login->close();
    login->paramByName(QStringLiteral("login")).setAsString(Edt_login->maskedText());
    login->paramByName(QStringLiteral("senha")).setAsString(Edt_Senha->text());
    login->open();
    if (login->isEmpty()) {
        login->close();
        // The refused try is logged with the typed CPF as actor before the message box appears.
        oplog::record(oplog::typedLoginActor(Edt_login->maskedText()),
                      {lgpd::op::LoginRecusado, Edt_login->maskedText(), {}, {}});
        platform::Dialogs::message(QStringLiteral("Login e/ou senha inválido!"));
        clearAndRefocus();
        return;
    }
    recordLogin(*login);
    Sessao.cod_usuario = login->fieldByName(QStringLiteral("COD_USUARIO")).asInteger();
    Sessao.login = login->fieldByName(QStringLiteral("LOGIN")).asString();
    Sessao.nivel = login->fieldByName(QStringLiteral("NIVEL")).asInteger();
    // Only a TForm1 owner gets the user's name in StatusBar2 panel 1; any other owner is skipped.
    if (auto* main = qobject_cast<TForm1*>(owner_))
        main->StatusBar2->setPanelText(1, login->fieldByName(QStringLiteral("NOME")).asString());
    // The token is requested with the typed CPF and password, not with the values read from the
    // row.
    Sessao.token = Cadastro::cria_token_usuario(Edt_login->maskedText(), Edt_Senha->text());
    login->close();
    // A code of zero or less leaves the dialog open, even though Sessao has already been filled
    // from the row.
    if (Sessao.cod_usuario > 0)
        accept();
}

void TFrmSenha::recordLogin(const platform::Dataset& login) {
    // Written before the session changes: a login that cannot be recorded does not happen.
    lgpd::Actor actor =
        oplog::typedLoginActor(login.fieldByName(QStringLiteral("LOGIN")).asString());
    // The actor takes the user code from the matched row, not from the typed text.
    actor.codUsuario = login.fieldByName(QStringLiteral("COD_USUARIO")).asInteger();
    oplog::record(actor,
                  {lockLogin ? lgpd::op::Desbloqueio : lgpd::op::Login, actor.usuario, {}, {}});
}

void TFrmSenha::BitBtn2Click() {
    // Cancelar does not close the dialog; only Close or the title bar's close box rejects it.
    clearAndRefocus();
}
