/*
 * Lets the user choose criteria for the client contract reports: a period, a client by CPF and a
 * report kind, plus users and further kinds when the session level is 1. Leaving the CPF field
 * runs the client look-up in Dm_Dados->QrContrato_Cliente. While that query is open it feeds the
 * bound name and birth-date fields and the report's cliente parameter. Generating builds
 * ReportCriteria, records the run and sets the report parameters. It then opens the header
 * statement and, when the kind has one, the detail statement, loads the revocation counts and
 * shows the kind's report project. Cancel and Esc restore the default criteria; Esc at the
 * defaults closes the window.
 */
#include "reports/u_Relatorio_Cliente.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLocale>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/U_Classe_Cadastro.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"
#include "platform/RegionalSettings.h"

#include "contracts/U_Pesquisa_Cliente_Contrato.h"

namespace {

// Edit mask of the CPF field; cpfIsBlank compares the field's text with this mask's blank form.
const QString kCpfMask = QStringLiteral("000.000.000-00");

QLabel* caption(const QString& text, QWidget* parent) {
    return new QLabel(text, parent);
}

// One month before the clock's today. Both the reset and the Esc check use it, so they agree on
// the default.
QDate defaultStartDate() {
    return platform::Clock::today().addMonths(-1);
}

}  // namespace

TFrm_Relatorio_Cliente::TFrm_Relatorio_Cliente(QWidget* parent) : platform::Form(parent) {
    setObjectName(QStringLiteral("Frm_Relatorio_Cliente"));
    setWindowTitle(QStringLiteral("Relatório de Clientes"));
    setKeyPreview(true);

    Qr_Cabecalho = new platform::Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_Cabecalho"));
    Qr_Detalhe = new platform::Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_Detalhe"));
    Rv_Cabecalho = std::make_unique<reportengine::RegisteredConnection>(
        QStringLiteral("Rv_Cabecalho"), Qr_Cabecalho);
    Dv_Detalhe = std::make_unique<reportengine::RegisteredConnection>(QStringLiteral("Dv_Detalhe"),
                                                                      Qr_Detalhe);
    // Wraps the two connections just created, so it must be built after them. The revocation
    // columns are registered beside those rows under the same names.
    Revogacoes = std::make_unique<reports::ReportRevocations>(Rv_Cabecalho->connection(),
                                                              Dv_Detalhe->connection());
    // Ds_Cliente feeds the bound name and birth-date fields from the shared client look-up query.
    Ds_Cliente =
        new platform::DataSource(this, QStringLiteral("Ds_Cliente"), Dm_Dados->QrContrato_Cliente);

    buildLayout();

    platform::connectGuarded(Btn_Salvar, &QPushButton::clicked, this,
                             &TFrm_Relatorio_Cliente::Btn_SalvarClick);
    platform::connectGuarded(Btn_Cancelar, &QPushButton::clicked, this,
                             &TFrm_Relatorio_Cliente::Btn_CancelarClick);
    platform::connectGuarded(SB_Pesquisar, &QToolButton::clicked, this,
                             &TFrm_Relatorio_Cliente::SB_PesquisarClick);
    connect(Btn_Sair, &QPushButton::clicked, this, &QDialog::reject);
    // Leaving the CPF field runs the client look-up (see Me_CpfExit).
    platform::onExit(Me_Cpf, [this] { Me_CpfExit(); });
}

TFrm_Relatorio_Cliente::~TFrm_Relatorio_Cliente() = default;

void TFrm_Relatorio_Cliente::buildLayout() {
    Panel1 = platform::named(new QLabel(QStringLiteral("Relatório de Contratos por Cliente"), this),
                             "Panel1");
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet(
        QStringLiteral("background: navy; color: white; font-weight: bold; padding: 6px;"));

    Pn_relatorio = platform::named(new QWidget(this), "Pn_relatorio");
    Dt_Inicial = new platform::DatePicker(Pn_relatorio, QStringLiteral("Dt_Inicial"), true);
    Dt_Final = new platform::DatePicker(Pn_relatorio, QStringLiteral("Dt_Final"), true);
    Me_Cpf = new platform::MaskEdit(Pn_relatorio, QStringLiteral("Me_Cpf"));
    Me_Cpf->setEditMask(kCpfMask);
    SB_Pesquisar = platform::named(new QToolButton(Pn_relatorio), "SB_Pesquisar");
    SB_Pesquisar->setText(QStringLiteral("..."));
    SB_Pesquisar->setFocusPolicy(Qt::NoFocus);  // a speed button: Enter and Tab pass it by
    SB_Pesquisar->setToolTip(QStringLiteral("Pesquisar cliente"));
    // Read only: the client look-up fills it, and setReportParams uses its text as the report's
    // cliente parameter.
    DbE_Cliente = new platform::DbEdit(Pn_relatorio, QStringLiteral("DbE_Cliente"));
    DbE_Cliente->setUpperCase(true);
    DbE_Cliente->bind(Ds_Cliente, QStringLiteral("NOME_CONTRATO"));
    DbE_Cliente->setEnabled(false);
    DbE_Data_Nascimento = new platform::DbEdit(Pn_relatorio, QStringLiteral("DbE_Data_Nascimento"));
    DbE_Data_Nascimento->bind(Ds_Cliente, QStringLiteral("DATA_NASCIMENTO"));
    DbE_Data_Nascimento->setEnabled(false);

    auto* criteriaGrid = new QGridLayout(Pn_relatorio);
    criteriaGrid->addWidget(caption(QStringLiteral("Data Inicial:"), Pn_relatorio), 0, 0);
    criteriaGrid->addWidget(Dt_Inicial, 0, 1);
    criteriaGrid->addWidget(caption(QStringLiteral("Data Final:"), Pn_relatorio), 0, 2);
    criteriaGrid->addWidget(Dt_Final, 0, 3);
    criteriaGrid->addWidget(caption(QStringLiteral("Cpf do Cliente:"), Pn_relatorio), 1, 0);
    auto* cpfRow = new QHBoxLayout;
    cpfRow->addWidget(Me_Cpf, 1);
    cpfRow->addWidget(SB_Pesquisar);
    criteriaGrid->addLayout(cpfRow, 1, 1);
    criteriaGrid->addWidget(caption(QStringLiteral("Nome do Cliente:"), Pn_relatorio), 2, 0);
    criteriaGrid->addWidget(DbE_Cliente, 2, 1, 1, 3);
    criteriaGrid->addWidget(caption(QStringLiteral("Data de Nascimento:"), Pn_relatorio), 3, 0);
    criteriaGrid->addWidget(DbE_Data_Nascimento, 3, 1);

    Pn_usuario = platform::named(new QWidget(this), "Pn_usuario");
    List_Usuario = platform::named(new QListWidget(Pn_usuario), "List_Usuario");
    // Several users can be chosen; criteria() collects every selected line.
    List_Usuario->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* usersLayout = new QVBoxLayout(Pn_usuario);
    usersLayout->addWidget(caption(QStringLiteral("Usuários"), Pn_usuario));
    usersLayout->addWidget(List_Usuario);
    // Stays hidden until FormShow finds session level 1.
    Pn_usuario->hide();

    RadioGroup1 = new reports::RadioGroup(this, QStringLiteral("RadioGroup1"),
                                          QStringLiteral("   Tipo de Relatório    "), 2);
    // The first four kinds are offered to every user; FormShow adds the rest for level 1.
    for (int kind = 0; kind < 4; ++kind)
        RadioGroup1->addItem(reports::kindCaption(kind));

    Panel2 = platform::named(new QWidget(this), "Panel2");
    Btn_Salvar = platform::named(new QPushButton(QStringLiteral("&Gerar"), Panel2), "Btn_Salvar");
    Btn_Cancelar =
        platform::named(new QPushButton(QStringLiteral("&Cancelar"), Panel2), "Btn_Cancelar");
    platform::markAsCancelButton(Btn_Cancelar);
    Btn_Sair = platform::named(new QPushButton(QStringLiteral("&Close"), Panel2), "Btn_Sair");
    auto* buttons = new QHBoxLayout(Panel2);
    buttons->addStretch();
    buttons->addWidget(Btn_Salvar);
    buttons->addWidget(Btn_Cancelar);
    buttons->addWidget(Btn_Sair);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(Pn_relatorio);
    layout->addWidget(Pn_usuario, 1);
    layout->addWidget(RadioGroup1);
    layout->addWidget(Panel2);
    resize(560, kHeight);
}

void TFrm_Relatorio_Cliente::FormShow() {
    // The window returns to the base height on each show; a level 1 session makes it taller again
    // below.
    resize(width(), kHeight);
    // Each show starts from the default criteria.
    Btn_CancelarClick();
    if (Sessao.nivel != 1)
        return;
    fillUserList();
    Pn_usuario->show();
    // Shown again in the same use, the window already has the administrator's kinds.
    for (int kind = RadioGroup1->count(); kind < reports::kReportKindCount; ++kind) {
        RadioGroup1->addItem(reports::kindCaption(kind));
        // Added after the window first showed: let Esc reach the window from them too.
        RadioGroup1->button(kind)->installEventFilter(this);
    }
    RadioGroup1->setFixedHeight(120);
    resize(width(), kHeightWithUsers);
}

void TFrm_Relatorio_Cliente::fillUserList() {
    List_Usuario->clear();
    platform::Dataset* users = Dm_Dados->Qr_lista_usuario;
    users->cancelAndClose();
    users->paramByName(QStringLiteral("empresa")).setAsInteger(Sessao.cod_empresa);
    users->open();
    for (users->first(); !users->eof(); users->next()) {
        // Each line is the user code, a hyphen and the name, such as 12-<name>; criteria() reads
        // the code back from before the first hyphen.
        List_Usuario->addItem(users->fieldByName(QStringLiteral("COD_USUARIO")).asString() +
                              QLatin1Char('-') +
                              users->fieldByName(QStringLiteral("NOME")).asString());
    }
    users->cancelAndClose();
}

void TFrm_Relatorio_Cliente::Btn_CancelarClick() {
    // Refilling also drops any user selection.
    fillUserList();
    // Kind 0 is chosen again, so after a reset the kind is never -1.
    RadioGroup1->setItemIndex(0);
    // Leaving the CPF for this button runs no client look-up.
    Btn_Cancelar->setFocus(Qt::OtherFocusReason);
    const QDate today = platform::Clock::today();
    Dt_Inicial->setDate(defaultStartDate());
    Dt_Final->setDate(today);
    clearCpf();
    Dt_Inicial->setFocus(Qt::OtherFocusReason);
    // The look-up is closed after the CPF field is cleared; a new client needs a new look-up.
    Dm_Dados->QrContrato_Cliente->cancelAndClose();
}

void TFrm_Relatorio_Cliente::FormClose() {
    Dm_Dados->QrContrato_Cliente->cancelAndClose();
}

bool TFrm_Relatorio_Cliente::FormKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    // First Esc on changed criteria resets them; Esc on default dates with a blank CPF closes.
    // Kind and user selection are not compared.
    if (criteriaAtDefaults())
        reject();
    else
        Btn_CancelarClick();
    return true;
}

bool TFrm_Relatorio_Cliente::criteriaAtDefaults() const {
    return Dt_Inicial->date() == defaultStartDate() &&
           Dt_Final->date() == platform::Clock::today() && cpfIsBlank();
}

bool TFrm_Relatorio_Cliente::cpfIsBlank() const {
    // Blank means the masked text, trimmed, equals the mask's blank form.
    return Me_Cpf->maskedText().trimmed() == platform::MaskEdit::blankForm(kCpfMask);
}

void TFrm_Relatorio_Cliente::clearCpf() {
    Me_Cpf->setMaskedText(QString());
}

void TFrm_Relatorio_Cliente::Me_CpfExit() {
    // Btn_CancelarClick moves focus here first, so a reset never runs a look-up or shows the
    // not-found message.
    if (platform::hasFocus(Btn_Cancelar))
        return;
    platform::Dataset* client = Dm_Dados->QrContrato_Cliente;
    // Closed first, so a blank or unknown CPF leaves no earlier client open.
    client->cancelAndClose();
    if (cpfIsBlank())
        return;
    // The look-up compares with LIKE: the typed text must match itself only.
    client->paramByName(QStringLiteral("cod")).setAsString(likeLiteral(Me_Cpf->maskedText()));
    client->open();
    // When found, the query stays open so Ds_Cliente shows the client and DbE_Cliente holds the
    // name for setReportParams.
    if (!client->isEmpty())
        return;
    platform::Dialogs::message(QStringLiteral("CPF não Cadastrado!"));
    clearCpf();
    // Focus goes back through the event loop, once the current focus change has finished.
    QTimer::singleShot(0, Me_Cpf, [this] { Me_Cpf->setFocus(Qt::OtherFocusReason); });
    client->cancelAndClose();
}

void TFrm_Relatorio_Cliente::SB_PesquisarClick() {
    const std::optional<QString> cpf = pesquisaCliente();
    if (!cpf)
        return;
    // SB_Pesquisar never takes focus, so the CPF field isn't left; the look-up is run by hand.
    Me_Cpf->setMaskedText(*cpf);
    Me_CpfExit();
}

std::optional<QString> TFrm_Relatorio_Cliente::pesquisaCliente() {
    auto search = std::make_unique<TFrm_Pesquisa_Cliente_Contrato>(this);
    // A cancelled search leaves the CPF field as it was.
    if (search->exec() != QDialog::Accepted)
        return std::nullopt;
    // The CPF is read before the unique_ptr deletes the search window on return.
    return search->Qr_pesquisaCPF();
}

reports::ReportCriteria TFrm_Relatorio_Cliente::criteria() const {
    reports::ReportCriteria c;
    // Index of the chosen kind, or -1 if none is chosen.
    c.kind = RadioGroup1->itemIndex();
    c.codEmpresa = Sessao.cod_empresa;
    c.codUsuario = Sessao.cod_usuario;
    c.nivel = Sessao.nivel;
    for (int i = 0; i < List_Usuario->count(); ++i) {
        const QListWidgetItem* item = List_Usuario->item(i);
        if (!item->isSelected())
            continue;
        // The code is the text before the first hyphen: '12-<name>' gives 12.
        const QString code = item->text().section(QLatin1Char('-'), 0, 0);
        bool ok = false;
        const int value = code.toInt(&ok);
        // A line whose code is not an integer throws ConvertError, so Btn_SalvarClick stops before
        // recording or running anything.
        if (!ok)
            throw platform::ConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(code));
        c.usuarios << value;
    }
    // An unchecked date leaves that optional empty; setReportParams and recordRun then omit it.
    if (Dt_Inicial->isChecked())
        c.dataInicial = Dt_Inicial->date();
    if (Dt_Final->isChecked())
        c.dataFinal = Dt_Final->date();
    // The CPF is kept in its masked form, as typed.
    if (!cpfIsBlank())
        c.cpf = Me_Cpf->maskedText();
    return c;
}

void TFrm_Relatorio_Cliente::openStatement(platform::Dataset* query,
                                           const reports::ReportStatement& statement) {
    // Same order as the operation list: close, set the SQL, bind values by name, open.
    query->cancelAndClose();
    query->setSql(statement.sql);
    for (const auto& [name, value] : statement.values)
        query->paramByName(name).setValue(value);
    query->open();
}

void TFrm_Relatorio_Cliente::setReportParams(const reports::ReportCriteria& c) {
    // A run sets only the parameters of its own criteria: drop what an earlier run that found
    // nothing left, so no report shows another search's client or period.
    RvProjeto->clearParams();
    const QString dateFormat = platform::shortDateFormat();
    if (c.dataInicial)
        RvProjeto->setParam(QStringLiteral("data_inicial"),
                            QLocale().toString(*c.dataInicial, dateFormat));
    if (c.dataFinal)
        RvProjeto->setParam(QStringLiteral("data_final"),
                            QLocale().toString(*c.dataFinal, dateFormat));
    if (!c.cpf.isEmpty())
        RvProjeto->setParam(QStringLiteral("cliente"), DbE_Cliente->text());
}

void TFrm_Relatorio_Cliente::recordRun(const reports::ReportCriteria& c) {
    // Written before anything is read: a report that cannot be recorded is not run.
    const QString dateFormat = platform::shortDateFormat();
    // Only criteria that are set go into the record; tipo is always there.
    QJsonObject criterios{{QStringLiteral("tipo"), reports::kindCaption(c.kind)}};
    if (c.dataInicial)
        criterios.insert(QStringLiteral("data_inicial"), c.dataInicial->toString(dateFormat));
    if (c.dataFinal)
        criterios.insert(QStringLiteral("data_final"), c.dataFinal->toString(dateFormat));
    if (!c.cpf.isEmpty())
        criterios.insert(QStringLiteral("cpf"), c.cpf);
    QJsonArray usuarios;
    for (int codigo : c.usuarios)
        usuarios.append(codigo);
    // The usuarios key appears only when users were selected.
    if (!usuarios.isEmpty())
        criterios.insert(QStringLiteral("usuarios"), usuarios);
    // The CPF also goes in its own field, empty when none was given.
    oplog::record({lgpd::op::RelatorioEmitido, reports::kindCaption(c.kind), c.cpf, criterios});
}

void TFrm_Relatorio_Cliente::Btn_SalvarClick() {
    // Order: criteria (which may throw), record, report setup, parameters, header, detail,
    // revocations, report.
    const reports::ReportCriteria c = criteria();
    recordRun(c);
    Cadastro cadastro;
    cadastro.cria_relatorio();
    setReportParams(c);
    openStatement(Qr_Cabecalho, reports::headerStatement(c));
    // With no header rows the user gets a message and a reset, and no report runs; the run has
    // already been recorded.
    if (Qr_Cabecalho->isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Nenhum Registro encontrado!"));
        Btn_CancelarClick();
        return;
    }
    // Only kinds with a detail statement open Qr_Detalhe; ReportRevocations::load makes the same
    // test for the detail counts.
    if (const auto detail = reports::detailStatement(c))
        openStatement(Qr_Detalhe, *detail);
    // Counts load after both statements are open, over the same criteria.
    Revogacoes->load(*Dm_Dados->Conexao, c);
    // Each kind has its own report project.
    cadastro.mostra_relatorio(reports::projectName(c.kind));
}
