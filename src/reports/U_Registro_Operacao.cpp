/*
 * Lists the operation records of the session's company in a grid and prints them. The filter
 * widgets feed filter(), which both the search and the print read at click time.
 * Btn_PesquisarClick rebuilds Qr_Registro from oplog::sql::listStatement. Btn_ImprimirClick
 * records the print, fills the report parameters and shows kProjeto, which reads Qr_Registro
 * through Rv_Registro. On show, the user list is filled and a first search runs with the default
 * period.
 */
#include "reports/U_Registro_Operacao.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/U_Classe_Cadastro.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "lgpd/OperationRecord.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dataset.h"
#include "platform/DatePicker.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/Named.h"
#include "platform/RegionalSettings.h"
#include "reportengine/DatasetConnection.h"
#include "reportengine/RvProject.h"

const QString TFrm_Registro_Operacao::kProjeto = QStringLiteral("registro_operacoes");

namespace {
// Index 0 of each combo is this "all" entry and carries no code. filter() skips any criterion
// whose combo is at index 0.
const QString kTodos = QStringLiteral("(Todos)");
const QString kTodas = QStringLiteral("(Todas)");
// The last 30 days: what an administrator usually checks first.
constexpr int kDefaultDays = 30;
}  // namespace

TFrm_Registro_Operacao::TFrm_Registro_Operacao(QWidget* owner) : platform::Form(owner) {
    setObjectName(QStringLiteral("Frm_Registro_Operacao"));
    setWindowTitle(QStringLiteral("Registro de Operações"));
    setKeyPreview(true);
    // Both datasets use Dm_Dados->Conexao. They are created before buildLayout because the grid is
    // bound to Qr_Registro there.
    Qr_Registro = new platform::Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_Registro"));
    Qr_Usuarios = new platform::Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_Usuarios"));
    Qr_Usuarios->setSql(oplog::sql::Qr_Usuarios_Registro);
    // The report reaches Qr_Registro through this connection named Rv_Registro; holding it in the
    // form ties it to the form's lifetime.
    Rv_Registro = std::make_unique<reportengine::RegisteredConnection>(
        QStringLiteral("Rv_Registro"), Qr_Registro);
    buildLayout();
    // Signals are wired only after buildLayout has created the buttons.
    platform::connectGuarded(Btn_Pesquisar, &QPushButton::clicked, this,
                             &TFrm_Registro_Operacao::Btn_PesquisarClick);
    platform::connectGuarded(Btn_Imprimir, &QPushButton::clicked, this,
                             &TFrm_Registro_Operacao::Btn_ImprimirClick);
    connect(Btn_Sair, &QPushButton::clicked, this, &QDialog::reject);
    resize(1180, 560);
}

TFrm_Registro_Operacao::~TFrm_Registro_Operacao() = default;

void TFrm_Registro_Operacao::buildLayout() {
    Label1 = platform::label(this, "Label1", QStringLiteral("Registro de Operações"));
    Label1->setStyleSheet(
        QStringLiteral("background: navy; color: white; font-size: 14pt; padding: 4px;"));
    Dt_Inicial = new platform::DatePicker(this, QStringLiteral("Dt_Inicial"));
    Dt_Final = new platform::DatePicker(this, QStringLiteral("Dt_Final"));
    const QDate today = platform::Clock::today();
    // The period opens kDefaultDays before the clock's today and ends today.
    Dt_Inicial->setDate(today.addDays(-kDefaultDays));
    Dt_Final->setDate(today);
    Cb_Usuario = platform::named(new QComboBox(this), "Cb_Usuario");
    Cb_Operacao = platform::named(new QComboBox(this), "Cb_Operacao");
    Cb_Operacao->addItem(kTodas);
    Cb_Operacao->addItems(lgpd::operationNames());
    Edt_Chave = platform::lineEdit(this, "Edt_Chave");
    Edt_Chave->setMaxLength(100);
    Btn_Pesquisar = platform::pushButton(this, "Btn_Pesquisar", QStringLiteral("&Pesquisar"));
    Btn_Imprimir = platform::pushButton(this, "Btn_Imprimir", QStringLiteral("&Imprimir"));
    Btn_Sair = platform::pushButton(this, "Btn_Sair", QStringLiteral("&Close"));
    DBGrid1 = new platform::DbGrid(this, QStringLiteral("DBGrid1"));
    // Each entry is a field name, its column caption and the column width.
    DBGrid1->setDataset(Qr_Registro,
                        {{QStringLiteral("DATA_HORA"), QStringLiteral("Data/Hora"), 150},
                         {QStringLiteral("USUARIO"), QStringLiteral("Usuário"), 110},
                         {QStringLiteral("MAQUINA"), QStringLiteral("Máquina"), 90},
                         {QStringLiteral("ORIGEM"), QStringLiteral("Origem"), 70},
                         {QStringLiteral("OPERACAO"), QStringLiteral("Operação"), 170},
                         {QStringLiteral("OBJETO"), QStringLiteral("Objeto"), 110},
                         {QStringLiteral("CPF"), QStringLiteral("CPF"), 110},
                         {QStringLiteral("DETALHES"), QStringLiteral("Detalhes"), 420}});

    auto* filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("Data Inicial:"), this), 0, 0);
    filters->addWidget(Dt_Inicial, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("Data Final:"), this), 0, 2);
    filters->addWidget(Dt_Final, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("Usuário:"), this), 1, 0);
    filters->addWidget(Cb_Usuario, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("Operação:"), this), 1, 2);
    filters->addWidget(Cb_Operacao, 1, 3);
    filters->addWidget(new QLabel(QStringLiteral("Protocolo ou CPF:"), this), 2, 0);
    filters->addWidget(Edt_Chave, 2, 1, 1, 3);
    filters->setColumnStretch(1, 1);
    filters->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {Btn_Pesquisar, Btn_Imprimir, Btn_Sair})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(filters);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    // StrongFocus lets each filter and button take focus by Tab and by click, so the tab order
    // below applies to all of them.
    for (QWidget* w :
         std::initializer_list<QWidget*>{Dt_Inicial, Dt_Final, Cb_Usuario, Cb_Operacao, Edt_Chave,
                                         Btn_Pesquisar, Btn_Imprimir, Btn_Sair})
        w->setFocusPolicy(Qt::StrongFocus);
    // Tab runs through the filters, then Pesquisar, then the grid of results, then Imprimir and
    // Close.
    setTabOrder(Dt_Inicial, Dt_Final);
    setTabOrder(Dt_Final, Cb_Usuario);
    setTabOrder(Cb_Usuario, Cb_Operacao);
    setTabOrder(Cb_Operacao, Edt_Chave);
    setTabOrder(Edt_Chave, Btn_Pesquisar);
    setTabOrder(Btn_Pesquisar, DBGrid1);
    setTabOrder(DBGrid1, Btn_Imprimir);
    setTabOrder(Btn_Imprimir, Btn_Sair);
}

// Returns true when the key is handled, so Esc goes no further. Any other key returns false and
// gets normal processing.
bool TFrm_Registro_Operacao::FormKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    reject();
    return true;
}

void TFrm_Registro_Operacao::FormShow() {
    fillUserList();
    Btn_PesquisarClick();
    Dt_Inicial->setFocus();
}

void TFrm_Registro_Operacao::fillUserList() {
    Cb_Usuario->clear();
    Cb_Usuario->addItem(kTodos);
    // Any earlier state of the query is cancelled and closed before the company parameter is set
    // and the query is reopened.
    Qr_Usuarios->cancelAndClose();
    Qr_Usuarios->paramByName(QStringLiteral("COD_EMPRESA")).setAsInteger(Sessao.cod_empresa);
    Qr_Usuarios->open();
    for (Qr_Usuarios->first(); !Qr_Usuarios->eof(); Qr_Usuarios->next())
        Cb_Usuario->addItem(Qr_Usuarios->fieldByName(QStringLiteral("NOME")).asString(),
                            Qr_Usuarios->fieldByName(QStringLiteral("COD_USUARIO")).asInteger());
    Qr_Usuarios->close();
}

oplog::sql::Filter TFrm_Registro_Operacao::filter() const {
    oplog::sql::Filter f;
    f.codEmpresa = Sessao.cod_empresa;
    f.dataInicial = Dt_Inicial->date();
    f.dataFinal = Dt_Final->date();
    if (Cb_Usuario->currentIndex() > 0)
        f.codUsuario = Cb_Usuario->currentData().toInt();
    // The operation is filtered by its displayed name from lgpd::operationNames(), not by its
    // position.
    if (Cb_Operacao->currentIndex() > 0)
        f.operacao = Cb_Operacao->currentText();
    // Surrounding spaces are dropped; an empty key stays empty.
    f.chave = Edt_Chave->text().trimmed();
    return f;
}

void TFrm_Registro_Operacao::Btn_PesquisarClick() {
    const oplog::sql::Statement statement = oplog::sql::listStatement(filter());
    // The dataset is closed before its SQL changes. Values are then bound by name for the
    // statement just set.
    Qr_Registro->cancelAndClose();
    Qr_Registro->setSql(statement.sql);
    for (const auto& [name, value] : statement.values)
        Qr_Registro->paramByName(name).setValue(value);
    Qr_Registro->open();
}

void TFrm_Registro_Operacao::Btn_ImprimirClick() {
    // There is nothing to print when no search has run or the search found no rows; the message
    // shows instead of the report.
    if (!Qr_Registro->isActive() || Qr_Registro->isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Nenhum Registro encontrado!"));
        return;
    }
    const oplog::sql::Filter f = filter();
    // The print is recorded before the report is built or shown.
    recordPrint(f);
    Cadastro cadastro;
    cadastro.cria_relatorio();
    // Parameters from an earlier print are dropped, so a blank key doesn't carry over a previous
    // one.
    RvProjeto->clearParams();
    const QString dateFormat = platform::shortDateFormat();
    // Dates are written in the regional short format through the current locale.
    RvProjeto->setParam(QStringLiteral("data_inicial"),
                        QLocale().toString(f.dataInicial, dateFormat));
    RvProjeto->setParam(QStringLiteral("data_final"), QLocale().toString(f.dataFinal, dateFormat));
    RvProjeto->setParam(QStringLiteral("usuario"), Cb_Usuario->currentText());
    RvProjeto->setParam(QStringLiteral("operacao"), Cb_Operacao->currentText());
    // chave is set only when a key was typed. After clearParams, an empty key leaves it absent.
    if (!f.chave.isEmpty())
        RvProjeto->setParam(QStringLiteral("chave"), f.chave);
    cadastro.mostra_relatorio(kProjeto);
    // The report reads Qr_Registro through Rv_Registro; first() puts its cursor back on the first
    // row once the report closes.
    Qr_Registro->first();
}

void TFrm_Registro_Operacao::recordPrint(const oplog::sql::Filter& f) {
    const QString dateFormat = platform::shortDateFormat();
    // The recorded criteria hold both dates in the short date format, the two combo texts and,
    // when given, the key.
    QJsonObject criterios{{QStringLiteral("data_inicial"), f.dataInicial.toString(dateFormat)},
                          {QStringLiteral("data_final"), f.dataFinal.toString(dateFormat)},
                          {QStringLiteral("usuario"), Cb_Usuario->currentText()},
                          {QStringLiteral("operacao"), Cb_Operacao->currentText()}};
    if (!f.chave.isEmpty())
        criterios.insert(QStringLiteral("chave"), f.chave);
    // Recorded as a report issued, named by the window title. The third field is left empty; the
    // client report passes the CPF there.
    oplog::record({lgpd::op::RelatorioEmitido, windowTitle(), {}, criterios});
}

void TFrm_Registro_Operacao::FormClose() {
    // Closing the window closes the list query; fillUserList has already closed Qr_Usuarios.
    Qr_Registro->cancelAndClose();
}
