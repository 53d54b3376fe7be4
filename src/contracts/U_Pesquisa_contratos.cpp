/*
 * Lists one client's contracts in a date range and opens a chosen contract's stored document. A
 * document number, typed or picked in the client look-up (F2 or the "..." button), loads the
 * shared client query QrContrato_Cliente. Each data change of that query and each user change of
 * either date reopens Qr_Mostra_Contrato with company, document and dates. Opening a document
 * first records the operation and then opens the web service host followed by the stored location.
 * The dossier button needs a loaded client and a request date no later than today.
 */
#include "contracts/U_Pesquisa_contratos.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "contracts/AbreDocumento.h"
#include "contracts/Dossier.h"
#include "contracts/U_Pesquisa_Cliente_Contrato.h"
#include "data/ContractStatements.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/DataSource.h"
#include "platform/DatePicker.h"
#include "platform/DbControls.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/Named.h"
#include "platform/StatusBar.h"

// Message texts for the checks below; kStatusText is the only panel of the status bar.
const QString TFrm_Contrato_Cliente::kCpfNaoCadastrado = QStringLiteral("CPF não Cadastrado!");
const QString TFrm_Contrato_Cliente::kInformeDocumento =
    QStringLiteral("Informe o Documento do Cliente!");
const QString TFrm_Contrato_Cliente::kSolicitacaoFutura =
    QStringLiteral("A Data da Solicitação não pode ser posterior a hoje!");
const QString TFrm_Contrato_Cliente::kStatusText = QStringLiteral(
    "Para abrir o Contrato somente pressionar o Enter ou dar um Duplo Clique na Linha do Contrato");

// A fixed-size dialog. The client name and birth date are disabled and only display the bound
// client query's fields.
TFrm_Contrato_Cliente::TFrm_Contrato_Cliente(QWidget* owner) : platform::Form(owner) {
    setObjectName(QStringLiteral("Frm_Contrato_Cliente"));
    setWindowTitle(QStringLiteral("Contratos de Clientes"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    Pn_relatorio = new QFrame(this);
    Pn_relatorio->setObjectName(QStringLiteral("Pn_relatorio"));
    Label1 = platform::label(Pn_relatorio, "Label1", QStringLiteral("Data Inicial:"));
    Dt_Inicial = new platform::DatePicker(Pn_relatorio, QStringLiteral("Dt_Inicial"));
    Label2 = platform::label(Pn_relatorio, "Label2", QStringLiteral("Data Final:"));
    Dt_Final = new platform::DatePicker(Pn_relatorio, QStringLiteral("Dt_Final"));
    Label3 = platform::label(Pn_relatorio, "Label3", QStringLiteral("Doc do Cliente:"));
    Me_Cpf = new QLineEdit(Pn_relatorio);
    Me_Cpf->setObjectName(QStringLiteral("Me_Cpf"));
    SB_Pesquisar = new QToolButton(Pn_relatorio);
    SB_Pesquisar->setObjectName(QStringLiteral("SB_Pesquisar"));
    SB_Pesquisar->setFocusPolicy(Qt::NoFocus);  // a speed button: Enter and Tab pass it by
    SB_Pesquisar->setText(QStringLiteral("..."));
    Label4 = platform::label(Pn_relatorio, "Label4", QStringLiteral("Nome do Cliente:"));
    DbE_Cliente = new platform::DbEdit(Pn_relatorio, QStringLiteral("DbE_Cliente"));
    DbE_Cliente->setUpperCase(true);
    DbE_Cliente->setEnabled(false);
    Label5 = platform::label(Pn_relatorio, "Label5", QStringLiteral("Data de Nascimento:"));
    DbE_Data_Nascimento = new platform::DbEdit(Pn_relatorio, QStringLiteral("DbE_Data_Nascimento"));
    DbE_Data_Nascimento->setEnabled(false);

    // Bound to the data module's shared QrContrato_Cliente, so these controls show whatever row
    // that query holds, including one another window left open.
    Ds_Cliente =
        new platform::DataSource(this, QStringLiteral("Ds_Cliente"), Dm_Dados->QrContrato_Cliente);
    DbE_Cliente->bind(Ds_Cliente, QStringLiteral("NOME_CONTRATO"));
    DbE_Data_Nascimento->bind(Ds_Cliente, QStringLiteral("DATA_NASCIMENTO"));

    auto* panel = new QGridLayout(Pn_relatorio);
    panel->addWidget(Label1, 0, 0);
    panel->addWidget(Dt_Inicial, 1, 0);
    panel->addWidget(Label2, 0, 1);
    panel->addWidget(Dt_Final, 1, 1);
    panel->addWidget(Label3, 0, 2);
    auto* document = new QHBoxLayout;
    document->addWidget(Me_Cpf, 1);
    document->addWidget(SB_Pesquisar);
    panel->addLayout(document, 1, 2);
    panel->addWidget(Label4, 2, 0, 1, 2);
    panel->addWidget(DbE_Cliente, 3, 0, 1, 2);
    panel->addWidget(Label5, 2, 2);
    panel->addWidget(DbE_Data_Nascimento, 3, 2);
    Label6 = platform::label(Pn_relatorio, "Label6", QStringLiteral("Data da Solicitação:"));
    Dt_Solicitacao = new platform::DatePicker(Pn_relatorio, QStringLiteral("Dt_Solicitacao"));
    Btn_Dossie =
        platform::pushButton(Pn_relatorio, "Btn_Dossie", QStringLiteral("Dossiê do Titular"));
    panel->addWidget(Label6, 4, 0);
    panel->addWidget(Dt_Solicitacao, 5, 0);
    panel->addWidget(Btn_Dossie, 5, 2);

    // The list has its own query. Its positional parameters are set in the order company,
    // document, initial date, final date, matching the statement's :COD_EMPRESA, :CPF,
    // :DATA_INICIAL, :DATA_FINAL.
    Qr_Mostra_Contrato =
        new platform::Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_Mostra_Contrato"));
    Qr_Mostra_Contrato->setSql(contracts::sql::ContratoCliente_Qr_Mostra_Contrato);
    Ds_Mostra = new platform::DataSource(this, QStringLiteral("Ds_Mostra"), Qr_Mostra_Contrato);
    DBGrid1 = new platform::DbGrid(this, QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(Qr_Mostra_Contrato,
                        {{QStringLiteral("NOME_CONTRATO"), QStringLiteral("Cliente"), 229},
                         {QStringLiteral("DATA"), QStringLiteral("Data"), 79},
                         {QStringLiteral("HORA"), QStringLiteral("Hora"), 86},
                         {QStringLiteral("PROTOCOLO"), QStringLiteral("Contrato"), 106}});
    StatusBar1 =
        new platform::StatusBar(this, QStringLiteral("StatusBar1"), {{kStatusText, 500, false}});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pn_relatorio);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(StatusBar1);
    // Tab runs from the dates to the document and then to the grid; SB_Pesquisar takes no focus,
    // so it is skipped.
    setTabOrder(Dt_Inicial, Dt_Final);
    setTabOrder(Dt_Final, Me_Cpf);
    setTabOrder(Me_Cpf, DBGrid1);
    resize(540, 420);

    // The filter lets F2 on the document field open the look-up before the line edit handles the
    // key. Leaving the field runs the client check.
    Me_Cpf->installEventFilter(this);
    platform::onExit(Me_Cpf, [this] { Me_CpfExit(); });
    platform::connectGuarded(Dt_Inicial, &platform::DatePicker::userChanged, this,
                             &TFrm_Contrato_Cliente::Dt_InicialChange);
    // A new final date counts at once, as a new initial date does.
    platform::connectGuarded(Dt_Final, &platform::DatePicker::userChanged, this,
                             &TFrm_Contrato_Cliente::Dt_InicialChange);
    // Every data change of the client row reloads the contract list through Ds_ClienteDataChange.
    connect(Ds_Cliente, &platform::DataSource::dataChange, this, [this](platform::Field* field) {
        platform::guarded([&] { Ds_ClienteDataChange(field); });
    });
    platform::connectGuarded(SB_Pesquisar, &QToolButton::clicked, this,
                             &TFrm_Contrato_Cliente::SB_PesquisarClick);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::dblClick, this,
                             &TFrm_Contrato_Cliente::DBGrid1DblClick);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::enterPressed, this,
                             &TFrm_Contrato_Cliente::DBGrid1KeyPress);
    platform::connectGuarded(Btn_Dossie, &QPushButton::clicked, this,
                             &TFrm_Contrato_Cliente::Btn_DossieClick);
}

void TFrm_Contrato_Cliente::FormShow() {
    // Defaults to a one-month range ending today: shown on 15 March, the range is 15 February to
    // 15 March. On 31 March, addMonths clamps to the last day of February. The request date starts
    // at today.
    const QDateTime now = platform::Clock::now();
    Dt_Inicial->setDate(now.date().addMonths(-1));
    Dt_Final->setDate(now.date());
    Dt_Solicitacao->setDate(now.date());
    // A client left open by another window would otherwise show beside the empty field.
    Dm_Dados->QrContrato_Cliente->cancelAndClose();
    // An empty field means no client is chosen; focus starts on the first date.
    Me_Cpf->clear();
    Dt_Inicial->setFocus();
}

void TFrm_Contrato_Cliente::Dt_InicialChange() {
    // Reopens with the current values. The document is used as typed and compared for equality,
    // unlike the LIKE in the client check.
    Qr_Mostra_Contrato->cancelAndClose();
    Qr_Mostra_Contrato->param(0).setAsInteger(Sessao.cod_empresa);
    Qr_Mostra_Contrato->param(1).setAsString(Me_Cpf->text());
    Qr_Mostra_Contrato->param(2).setAsDate(Dt_Inicial->date());
    Qr_Mostra_Contrato->param(3).setAsDate(Dt_Final->date());
    Qr_Mostra_Contrato->open();
}

// The field argument is ignored: any change reloads the whole list.
void TFrm_Contrato_Cliente::Ds_ClienteDataChange(platform::Field*) {
    // Closing the client query is no change of client.
    if (Dm_Dados->QrContrato_Cliente->isActive())
        Dt_InicialChange();
}

// Closes the client query first, so a blank or unknown document leaves no client shown; a blank
// field stops there without a message.
void TFrm_Contrato_Cliente::Me_CpfExit() {
    platform::Dataset* cliente = Dm_Dados->QrContrato_Cliente;
    cliente->cancelAndClose();
    if (Me_Cpf->text().trimmed().isEmpty())
        return;
    // The document is compared literally: a typed "%" or "_" is no wildcard.
    cliente->paramByName(QStringLiteral("cod")).setAsString(likeLiteral(Me_Cpf->text()));
    cliente->open();
    // A found row stays open: it is the client whose name, birth date and dossier the window uses.
    if (!cliente->isEmpty())
        return;
    platform::Dialogs::message(kCpfNaoCadastrado);
    Me_Cpf->clear();
    // Put the focus back once the focus change that ran this check has finished.
    QTimer::singleShot(0, Me_Cpf, [this] { Me_Cpf->setFocus(Qt::OtherFocusReason); });
    // Closed again after the message, so the empty result is not left open.
    cliente->cancelAndClose();
}

// Only F2 is consumed. Other keys return false, so the line edit handles them normally.
bool TFrm_Contrato_Cliente::Me_CpfKeyDown(QKeyEvent* key) {
    if (key->key() != Qt::Key_F2)
        return false;
    SB_PesquisarClick();
    return true;
}

void TFrm_Contrato_Cliente::SB_PesquisarClick() {
    // A cancelled look-up leaves the typed document as it was and runs no check. The look-up
    // window is destroyed before the check runs.
    auto search = std::make_unique<TFrm_Pesquisa_Cliente_Contrato>(this);
    if (search->exec() != QDialog::Accepted)
        return;
    // The picked document replaces the typed one, and the same exit check loads the client as if
    // the user had left the field.
    Me_Cpf->setText(search->Qr_pesquisaCPF());
    search.reset();
    Me_CpfExit();
}

// Shared by the double click and the Enter key on the grid.
void TFrm_Contrato_Cliente::openCurrentDocument() {
    // Without a contract row there is no document to open.
    if (!Qr_Mostra_Contrato->isActive() || Qr_Mostra_Contrato->isEmpty())
        return;
    const QString local =
        Qr_Mostra_Contrato->fieldByName(QStringLiteral("LOCAL_ARQUIVO")).asString();
    // record throws when the log entry cannot be written, so the document is opened only after its
    // opening is logged.
    oplog::record({lgpd::op::DocumentoAberto,
                   Qr_Mostra_Contrato->fieldByName(QStringLiteral("PROTOCOLO")).asString(),
                   Qr_Mostra_Contrato->fieldByName(QStringLiteral("CPF")).asString().trimmed(),
                   {{QStringLiteral("endereco"), local}}});
    // The host and LOCAL_ARQUIVO are joined as they stand, with no separator added.
    abre_documento(this, Sessao.host_webservice + local);
}

void TFrm_Contrato_Cliente::DBGrid1DblClick() {
    openCurrentDocument();
}

void TFrm_Contrato_Cliente::DBGrid1KeyPress() {
    openCurrentDocument();
}

// Other watched objects and event types fall through to the base form's filter.
bool TFrm_Contrato_Cliente::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Me_Cpf && event->type() == QEvent::KeyPress) {
        bool handled = false;
        platform::guarded([&] { handled = Me_CpfKeyDown(static_cast<QKeyEvent*>(event)); });
        if (handled)
            return true;
    }
    return platform::Form::eventFilter(watched, event);
}

void TFrm_Contrato_Cliente::Btn_DossieClick() {
    // The dossier is of the client the window shows, by the document as stored.
    if (!Dm_Dados->QrContrato_Cliente->isActive() || Dm_Dados->QrContrato_Cliente->isEmpty()) {
        platform::Dialogs::message(kInformeDocumento);
        Me_Cpf->setFocus();
        return;
    }
    // The request is what the legal time runs from: it cannot lie ahead.
    if (Dt_Solicitacao->date() > platform::Clock::today()) {
        // Today itself is accepted. Focus returns to the date so it can be corrected.
        platform::Dialogs::message(kSolicitacaoFutura);
        Dt_Solicitacao->setFocus();
        return;
    }
    contracts::emiteDossie(Me_Cpf->text(), Dt_Solicitacao->date());
}
