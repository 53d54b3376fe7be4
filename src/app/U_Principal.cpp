/*
 * Builds the main window's menu and two status bars, then runs the login on the first showing and
 * displays the company's name and CNPJ. The first show event only schedules runFirstShowing. That
 * method polls until the window is exposed and then calls FormShow, which fills the build date and
 * version, opens the modal login, applies the user's level and reads the company. The session's
 * level decides which administrator items are visible. Bloquear records a lock and shows the login
 * again, and closing asks for confirmation unless the application is already terminating.
 */
#include "app/U_Principal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/U_Senha.h"
#include "contracts/U_Cad_Tipo_Documento.h"
#include "contracts/U_Contrato.h"
#include "contracts/U_Pesquisa_contratos.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EnterAsTab.h"
#include "platform/Named.h"
#include "platform/RegionalSettings.h"
#include "reports/U_Registro_Operacao.h"
#include "reports/u_Relatorio_Cliente.h"
#include "settings/windows/U_Config_geral_novo.h"
#include "users/U_Cad_Usuario.h"
#include "users/U_Cad_simples.h"

namespace {
// The new action is owned by parent and gets its object name through platform::named, whose result
// is returned as the action.
QAction* namedAction(QObject* parent, const char* name, const QString& caption) {
    return platform::named(new QAction(caption, parent), name);
}

// Opens a window owned by the main window, modally, and destroys it when it closes.
template <typename Window>
void openModal(QWidget* owner) {
    // The window lives on the stack, so it is destroyed as soon as exec returns. The result of
    // exec is not used.
    Window window(owner);
    window.exec();
}
}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
    createMenu();
    createStatusBars();
    FormCreate();
}

void TForm1::createMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Config1 and RegistroOperacoes1 start hidden. ipodeContrato1 starts visible, but applyLevel
    // leaves all three visible only for level 1 after each login.
    Config1 = namedAction(this, "Config1", QStringLiteral("Config"));
    Config1->setVisible(false);
    ipodeContrato1 = namedAction(this, "ipodeContrato1", QStringLiteral("Tipo de Contrato"));
    RegistroOperacoes1 =
        namedAction(this, "RegistroOperacoes1", QStringLiteral("Registro de Operações"));
    RegistroOperacoes1->setVisible(false);
    Cadastro1 = namedAction(this, "Cadastro1", QStringLiteral("Usuário"));
    Cadastro2 = namedAction(this, "Cadastro2", QStringLiteral("Contrato"));
    // Relatório is the only submenu, holding the two report actions.
    Relatrio1 = new QMenu(QStringLiteral("Relatório"), this);
    Relatrio1->setObjectName(QStringLiteral("Relatrio1"));
    PorCliente1 = namedAction(this, "PorCliente1", QStringLiteral("Geral"));
    PorCliente2 = namedAction(this, "PorCliente2", QStringLiteral("Contratos"));
    Relatrio1->addAction(PorCliente1);
    Relatrio1->addAction(PorCliente2);
    Bloquear1 = namedAction(this, "Bloquear1", QStringLiteral("Bloquear"));
    Relatrio2 = namedAction(this, "Relatrio2", QStringLiteral("Sair"));

    MainMenu1->addAction(Config1);
    MainMenu1->addAction(ipodeContrato1);
    MainMenu1->addAction(RegistroOperacoes1);
    MainMenu1->addAction(Cadastro1);
    MainMenu1->addAction(Cadastro2);
    MainMenu1->addMenu(Relatrio1);
    MainMenu1->addAction(Bloquear1);
    MainMenu1->addAction(Relatrio2);

    using platform::connectGuarded;
    connectGuarded(Config1, &QAction::triggered, this, &TForm1::Config1Click);
    connectGuarded(ipodeContrato1, &QAction::triggered, this, &TForm1::ipodeContrato1Click);
    connectGuarded(RegistroOperacoes1, &QAction::triggered, this, &TForm1::RegistroOperacoes1Click);
    connectGuarded(Cadastro1, &QAction::triggered, this, &TForm1::Cadastro1Click);
    connectGuarded(Cadastro2, &QAction::triggered, this, &TForm1::Cadastro2Click);
    connectGuarded(PorCliente1, &QAction::triggered, this, &TForm1::PorCliente1Click);
    connectGuarded(PorCliente2, &QAction::triggered, this, &TForm1::PorCliente2Click);
    connectGuarded(Bloquear1, &QAction::triggered, this, &TForm1::Bloquear1Click);
    connectGuarded(Relatrio2, &QAction::triggered, this, &TForm1::Relatrio2Click);
}

void TForm1::createStatusBars() {
    // Label panels alternate with value panels. setPanelText therefore writes to the odd indexes:
    // 1 gets the user name, 3 the version and 5 the build date.
    StatusBar2 = new platform::StatusBar(this, QStringLiteral("StatusBar2"),
                                         {{QStringLiteral("USUÁRIO:"), 60, true},
                                          {QString(), 300, false},
                                          {QStringLiteral("VERSÃO:"), 50, true},
                                          {QString(), 100, false},
                                          {QStringLiteral("ATUALIZADO EM:"), 120, true},
                                          {QString(), 50, false}});
    // readCompany fills panel 1 with the company name and panel 3 with the CNPJ.
    StatusBar5 = new platform::StatusBar(this, QStringLiteral("StatusBar5"),
                                         {{QStringLiteral("ENTIDADE:"), 70, false},
                                          {QString(), 450, false},
                                          {QStringLiteral("CNPJ:"), 60, true},
                                          {QString(), 50, false}});
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The stretch pushes both status bars to the bottom of the otherwise empty central widget.
    layout->addStretch(1);
    layout->addWidget(StatusBar2);
    layout->addWidget(StatusBar5);
    setCentralWidget(central);
}

void TForm1::FormCreate() {
    // One keyboard rule for every window of the program.
    qApp->installEventFilter(new platform::EnterAsTab(this));
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show starts the login; later shows, such as after a restore, do nothing here.
    if (shown_)
        return;
    shown_ = true;
    // The show event comes before the window is on the screen: the first showing (and with it
    // the login) waits until the window is, so the login sits over it.
    QTimer::singleShot(0, this, [this] { runFirstShowing(kFirstShowingTries); });
}

void TForm1::runFirstShowing(int triesLeft) {
    const QWindow* window = windowHandle();
    // Retries every 10 ms while the window is not exposed. After kFirstShowingTries (200) tries,
    // FormShow runs even if the window never appeared.
    if (triesLeft > 0 && !(window && window->isExposed())) {
        QTimer::singleShot(10, this, [this, triesLeft] { runFirstShowing(triesLeft - 1); });
        return;
    }
    platform::guarded([this] { FormShow(); });
}

QString TForm1::buildDateText(const QString& programFile) {
    QDateTime moment;
    const QFileInfo info(programFile);
    // A missing file leaves moment invalid, so the clock's current time is used instead.
    if (info.exists())
        moment = info.lastModified().toLocalTime();
    if (moment.isValid()) {
        // The file system keeps write times to two seconds.
        const QTime t = moment.time();
        // Odd seconds are rounded down, for example 14:37:25 becomes 14:37:24, while 14:37:24
        // stays.
        moment.setTime(QTime(t.hour(), t.minute(), t.second() - t.second() % 2));
    } else {
        moment = platform::Clock::now();
    }
    const QString date = QLocale().toString(moment.date(), platform::shortDateFormat());
    // Exactly 00:00:00 prints the date alone, without a time.
    if (moment.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + QLocale().toString(moment.time(), platform::longTimeFormat());
}

void TForm1::FormShow() {
    // The version shown is the fixed text "1.0".
    StatusBar2->setPanelText(5, buildDateText(QCoreApplication::applicationFilePath()));
    StatusBar2->setPanelText(3, QStringLiteral("1.0"));
    showLogin();
    // Runs after the login dialog returns and uses whatever Sessao.cod_empresa holds at that
    // point.
    readCompany();
}

void TForm1::showLogin(bool atLock) {
    // -2 is the no-login marker. If it is still -2 after the dialog closes, no login row was read,
    // and the program ends.
    Sessao.cod_usuario = -2;
    // The main window is shown first so the modal login sits over a visible owner, also when
    // coming from a lock.
    setVisible(true);
    {
        TFrmSenha login(this);
        login.lockLogin = atLock;
        login.exec();
    }
    // applyLevel runs even when nobody logged in, so the level-1 items follow whatever
    // Sessao.nivel holds.
    applyLevel();
    if (Sessao.cod_usuario == -2) {
        // Nobody logged in: the program ends without showing the main window on its own.
        hide();
        platform::Application::terminate();
    }
}

void TForm1::applyLevel() {
    Config1->setVisible(Sessao.nivel == 1);
    ipodeContrato1->setVisible(Sessao.nivel == 1);
    RegistroOperacoes1->setVisible(Sessao.nivel == 1);
}

void TForm1::readCompany() {
    platform::Dataset* empresa = Dm_Dados->Qr_Empresa;
    // The query is closed before the parameter is set, so open reads the company chosen by the new
    // value.
    empresa->cancelAndClose();
    empresa->paramByName(QStringLiteral("cod_empresa")).setAsInteger(Sessao.cod_empresa);
    empresa->open();
    StatusBar5->setPanelText(1, empresa->fieldByName(QStringLiteral("NOME")).asString());
    StatusBar5->setPanelText(3, empresa->fieldByName(QStringLiteral("CNPJ")).asString());
    // The query is closed once both panels are filled; it is not kept open.
    empresa->close();
}

void TForm1::Config1Click() {
    openModal<TFrm_Config_geral_novo>(this);
}

void TForm1::ipodeContrato1Click() {
    openModal<TFrm_Cad_Tipo_Documento>(this);
}

void TForm1::RegistroOperacoes1Click() {
    openModal<TFrm_Registro_Operacao>(this);
}

void TForm1::Cadastro1Click() {
    // Level 1 gets the full user registration; every other level gets the simple one.
    if (Sessao.nivel == 1)
        openModal<TFrm_Cad_Usuario>(this);
    else
        openModal<TFrm_Cad_simples>(this);
}

void TForm1::Cadastro2Click() {
    openModal<TFrm_Contrato>(this);
}

void TForm1::PorCliente1Click() {
    openModal<TFrm_Relatorio_Cliente>(this);
}

void TForm1::PorCliente2Click() {
    openModal<TFrm_Contrato_Cliente>(this);
}

void TForm1::Bloquear1Click() {
    // The lock is logged under the current login before the dialog opens. With lockLogin set, the
    // next successful login is logged as the unlock.
    oplog::record({lgpd::op::Bloqueio, Sessao.login, {}, {}});
    showLogin(true);
}

void TForm1::Relatrio2Click() {
    // close() goes through closeEvent, so the exit confirmation still applies.
    close();
}

bool TForm1::FormCloseQuery() {
    return platform::Dialogs::confirm(QStringLiteral("Tem Certeza que Deseja Sair?"),
                                      QStringLiteral("Confirmação"));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Ending because nobody logged in, or at start-up, asks nothing.
    if (platform::Application::terminated()) {
        event->accept();
        return;
    }
    bool close = false;
    // close defaults to false, so the close is ignored unless FormCloseQuery returns true.
    platform::guarded([&] { close = FormCloseQuery(); });
    if (!close) {
        event->ignore();
        return;
    }
    event->accept();
    // main turns off quitting on the last closed window, so the end must be requested here
    // explicitly.
    platform::Application::terminate();
}
