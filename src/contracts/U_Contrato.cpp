/*
 * The contract window of the LGPD consent flow. It enters a client's contract into the data
 * module's shared Qr_Contrato query, saves it to obtain a protocol number, shows that number as a
 * QR code, and then polls the signature status every second. The constructor builds the controls,
 * lays them out, wires the handlers, and binds each entry control to a column of Qr_Contrato in
 * FormCreate. Ds_ContratoStateChange and updateRevocation derive which controls are enabled or
 * shown from the query's state. Field exit checks and the save path share the same validations.
 * Existing contracts are reopened through the search dialog, a signed one can have its consent
 * revoked, and lookups, document actions and deletions are written to the operation log.
 */
#include "contracts/U_Contrato.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/U_Classe_Cadastro.h"
#include "contracts/AbreDocumento.h"
#include "contracts/ContractSave.h"
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"
#include "contracts/QrCode.h"
#include "contracts/U_Revogacao.h"
#include "data/ContractStatements.h"
#include "data/OperationLog.h"
#include "data/U_Dm_Dados.h"
#include "lgpd/Revocation.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/DataSource.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"
#include "platform/RecordForm.h"
#include "platform/Shell.h"
#include "platform/StatusBar.h"
#include "webservice/Webservice.h"

using platform::Dataset;
using platform::Dialogs;

// These are the items shown in the document-type combo. They are the same texts as kTipoCpf to
// kTipoCertidao below, which the handlers compare against, so the two must change together.
const QStringList TFrm_Contrato::kTiposDocumento = {
    QStringLiteral("CPF"), QStringLiteral("REGISTRO GERAL"),
    QStringLiteral("CARTÃO NACIONAL DO SUS"), QStringLiteral("CERTIDÃO DE NASCIMENTO")};

// The 27 Brazilian federative units (26 states and the Federal District) offered in Dcb_Estado as
// two-letter codes.
const QStringList TFrm_Contrato::kEstados = {
    QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"),
    QStringLiteral("BA"), QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"),
    QStringLiteral("GO"), QStringLiteral("MA"), QStringLiteral("MT"), QStringLiteral("MS"),
    QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"), QStringLiteral("PR"),
    QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("RJ"), QStringLiteral("RN"),
    QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"),
    QStringLiteral("SP"), QStringLiteral("SE"), QStringLiteral("TO")};

namespace {

const QString kTipoCpf = QStringLiteral("CPF");
const QString kTipoRg = QStringLiteral("REGISTRO GERAL");
const QString kTipoCns = QStringLiteral("CARTÃO NACIONAL DO SUS");
const QString kTipoCertidao = QStringLiteral("CERTIDÃO DE NASCIMENTO");

// DBComboBox1Exit sets these edit masks on the CPF field for CPF and CNS. An RG or birth
// certificate gets no mask and a length limit instead.
const QString kMaskCpf = QStringLiteral("000.000.000-00");
const QString kMaskCns = QStringLiteral("000 0000 0000 0000");
const QString kLabelCpf = QStringLiteral("Cpf do Cliente:");
const QString kStatusInicial = QStringLiteral("Aguardando Assinatura do Contrato");
const QString kSemConexao = QStringLiteral("Sem conexão com o banco de dados");

// Length limits for unmasked document numbers. kRgMaxLength is also DbE_Cpf's starting limit.
constexpr int kRgMaxLength = 14;
constexpr int kCertidaoMaxLength = 20;
// Fixed size of the QR label. drawQrCode paints into a pixmap of exactly this size.
constexpr int kImageWidth = 176;
constexpr int kImageHeight = 130;

platform::DbEdit* dbEdit(QWidget* parent, const char* name, bool upperCase = false) {
    auto* e = new platform::DbEdit(parent, QString::fromLatin1(name));
    e->setUpperCase(upperCase);
    return e;
}

// Hidden widgets keep their space in the layout, so showing or hiding the signature area does not
// shift the rest of the window.
void keepPlaceWhenHidden(QWidget* w) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
}

// A date typed as dd/MM/yyyy; an empty or impossible date is a conversion error.
QDate dateFromText(const QString& text) {
    const QVariant value = platform::parseValue(platform::FieldType::Date, text);
    if (value.isNull())
        throw platform::ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return value.toDate();
}

// Compares with visibility relative to the parent, which reflects the widget's own hidden flag
// even while the window is not shown, so a call that changes nothing is skipped.
void setShown(QWidget* w, bool shown) {
    if (w->isVisibleTo(w->parentWidget()) != shown)
        w->setVisible(shown);
}

}  // namespace

// ---------------------------------------------------------------- rules without a window

int TFrm_Contrato::idade(const QDate& birth, const QDateTime& now) {
    return contracts::idade(birth, now);
}

QString TFrm_Contrato::numeroProtocolo(int year, int codContrato) {
    return contracts::numeroProtocolo(year, codContrato);
}

// ---------------------------------------------------------------- creation

TFrm_Contrato::TFrm_Contrato(QWidget* owner) : platform::Form(owner) {
    setObjectName(QStringLiteral("Frm_Contrato"));
    setWindowTitle(QStringLiteral("Contrato LGPD"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Key preview lets the form's own key handling, FormKeyPress, see keys typed in any control.
    setKeyPreview(true);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    buildControls();
    buildLayout();
    connectHandlers();
    resize(555, 539);
    // FormCreate runs last, after every control exists and is laid out, because it sizes the
    // upload buttons and binds controls to the query.
    platform::guarded([this] { FormCreate(); });
}

TFrm_Contrato::~TFrm_Contrato() {
    // The contract query outlives the window: never leave a half-entered record behind.
    platform::guarded([this] { closeAll(); });
}

void TFrm_Contrato::buildControls() {
    Lb_Titulo = platform::label(this, "Lb_Titulo", QStringLiteral("Cadastro de Contratos"));
    Lb_Titulo->setAutoFillBackground(true);
    QPalette navy = Lb_Titulo->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    navy.setColor(QPalette::WindowText, Qt::white);
    Lb_Titulo->setPalette(navy);
    QFont heading(QStringLiteral("Tahoma"), 16);
    heading.setBold(true);
    Lb_Titulo->setFont(heading);
    Lb_Titulo->setContentsMargins(10, 4, 10, 4);

    Lb_Contrato = platform::label(this, "Lb_Contrato", QStringLiteral("Número do Contrato:"));
    Edt_Contrato = new platform::MaskEdit(this, QStringLiteral("Edt_Contrato"));
    Edt_Contrato->setUpperCase(true);
    SB_Pesquisar = new QToolButton(this);
    SB_Pesquisar->setObjectName(QStringLiteral("SB_Pesquisar"));
    SB_Pesquisar->setText(QStringLiteral("..."));
    SB_Pesquisar->setToolTip(QStringLiteral("Pesquisar"));
    SB_Pesquisar->setFocusPolicy(Qt::StrongFocus);
    Lb_Data = platform::label(this, "Lb_Data", QStringLiteral("Data:"));
    DbE_Data = dbEdit(this, "DbE_Data");
    Lb_Hora = platform::label(this, "Lb_Hora", QStringLiteral("Hora:"));
    DbE_Hora = dbEdit(this, "DbE_Hora");
    Lb_Tipo_Documento =
        platform::label(this, "Lb_Tipo_Documento", QStringLiteral("Tipo de Documento:"));
    DBComboBox1 = new platform::DbComboBox(this, QStringLiteral("DBComboBox1"));
    LB_Documento = platform::label(this, "LB_Documento", kLabelCpf);
    DbE_Cpf = dbEdit(this, "DbE_Cpf");
    // DbE_Cpf starts with the RG length limit; DBComboBox1Exit changes it for each document type.
    DbE_Cpf->setMaxLength(kRgMaxLength);
    Lb_Data_Nascimento =
        platform::label(this, "Lb_Data_Nascimento", QStringLiteral("Data de Nascimento:"));
    DbE_Data_Nascimento = dbEdit(this, "DbE_Data_Nascimento");
    Lb_Cliente = platform::label(this, "Lb_Cliente", QStringLiteral("Nome do Cliente:"));
    DbE_Cliente = dbEdit(this, "DbE_Cliente", true);

    Gb_Responsavel = platform::named(new QGroupBox(QStringLiteral("Dados do Responsável"), this),
                                     "Gb_Responsavel");
    CheckBox1 = new QCheckBox(QStringLiteral("Habilitar Cadastro de Responsável"), Gb_Responsavel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Lb_Cpf_Responsavel =
        platform::label(Gb_Responsavel, "Lb_Cpf_Responsavel", QStringLiteral("Cpf:"));
    DbE_Cpf_Responsavel = dbEdit(Gb_Responsavel, "DbE_Cpf_Responsavel");
    Lb_NomeResponsavel =
        platform::label(Gb_Responsavel, "Lb_NomeResponsavel", QStringLiteral("Nome:"));
    DbE_NomeResponsavel = dbEdit(Gb_Responsavel, "DbE_NomeResponsavel", true);

    Gb_Residencia = platform::named(new QGroupBox(QStringLiteral("Dados da Residência"), this),
                                    "Gb_Residencia");
    Lb_Cidade = platform::label(Gb_Residencia, "Lb_Cidade", QStringLiteral("Cidade:"));
    Dbe_Cidade = dbEdit(Gb_Residencia, "Dbe_Cidade", true);
    Lb_Estado = platform::label(Gb_Residencia, "Lb_Estado", QStringLiteral("Estado:"));
    Dcb_Estado = new platform::DbComboBox(Gb_Residencia, QStringLiteral("Dcb_Estado"));

    Gb_Contato = platform::named(new QGroupBox(QStringLiteral("Contato:"), this), "Gb_Contato");
    Lb_Telefone = platform::label(Gb_Contato, "Lb_Telefone", QStringLiteral("Telefone"));
    DbE_Telefone = dbEdit(Gb_Contato, "DbE_Telefone");
    Lb_Email = platform::label(Gb_Contato, "Lb_Email", QStringLiteral("E-mail:"));
    DbE_Email = dbEdit(Gb_Contato, "DbE_Email", true);

    Gb_Dados_Contrato = platform::named(new QGroupBox(QStringLiteral("Dados do contrato"), this),
                                        "Gb_Dados_Contrato");
    Lb_Numero_Atendimento = platform::label(Gb_Dados_Contrato, "Lb_Numero_Atendimento",
                                            QStringLiteral("Nº do Documento:"));
    Edt_Numero_Atendimento = dbEdit(Gb_Dados_Contrato, "Edt_Numero_Atendimento");
    Lb_Opcao = platform::label(Gb_Dados_Contrato, "Lb_Opcao", QStringLiteral("Opção:"));
    DbCbTipoAtende = new platform::DbComboBox(Gb_Dados_Contrato, QStringLiteral("DbCbTipoAtende"));

    Image1 = platform::label(this, "Image1", QString());
    Image1->setFixedSize(kImageWidth, kImageHeight);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    St_Assinatura = new platform::StatusBar(this, QStringLiteral("St_Assinatura"),
                                            {{kStatusInicial, 200, false}});
    St_Assinatura->panel(0)->setAlignment(Qt::AlignCenter);
    St_Assinatura->panel(0)->setFrameShadow(QFrame::Raised);
    Pn_Contrato_assina = new QFrame(this);
    Pn_Contrato_assina->setObjectName(QStringLiteral("Pn_Contrato_assina"));
    Pn_Contrato_assina->setFixedHeight(30);
    btn_download_contrato = platform::pushButton(Pn_Contrato_assina, "btn_download_contrato",
                                                 QStringLiteral("Baixar o Contrato"));
    btn_upload_contrato = platform::pushButton(Pn_Contrato_assina, "btn_upload_contrato",
                                               QStringLiteral("Upload do Contrato"));
    btn_contrato = platform::pushButton(this, "btn_contrato", QStringLiteral("Abrir o Contrato"));
    // These start hidden and keep their space. The signature area appears only after a save or a
    // load.
    for (QWidget* w :
         {static_cast<QWidget*>(Image1), static_cast<QWidget*>(St_Assinatura),
          static_cast<QWidget*>(Pn_Contrato_assina), static_cast<QWidget*>(btn_contrato)}) {
        keepPlaceWhenHidden(w);
        w->hide();
    }

    Btn_Novo = platform::pushButton(this, "Btn_Novo", QStringLiteral("&Novo"));
    Btn_Salvar = platform::pushButton(this, "Btn_Salvar", QStringLiteral("&Salvar"));
    Btn_Cancelar = platform::pushButton(this, "Btn_Cancelar", QStringLiteral("&Cancelar"));
    platform::markAsCancelButton(Btn_Cancelar);
    Btn_Excluir = platform::pushButton(this, "Btn_Excluir", QStringLiteral("&Excluir"));
    Btn_Sair = platform::pushButton(this, "Btn_Sair", QStringLiteral("&Close"));

    Ds_Contrato = new platform::DataSource(this, QStringLiteral("Ds_Contrato"));
    // The window keeps its own list of contract types on the data-module connection. It feeds the
    // lookup of the type combo.
    Qr_Lista_tipo_contrato =
        new Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_Lista_tipo_contrato"));
    Qr_Lista_tipo_contrato->setSql(contracts::sql::Qr_Lista_tipo_contrato);
    const auto fieldDef = [](const char* name, platform::FieldType type, int size = 0) {
        return platform::fieldDef(QString::fromLatin1(name), type, size);
    };
    platform::FieldDef code = fieldDef("COD_TIPO_CONTRATO", platform::FieldType::Integer);
    code.autoIncrement = true;
    platform::FieldDef status = fieldDef("status", platform::FieldType::Text, 7);
    status.readOnly = true;
    Qr_Lista_tipo_contrato->addFields({code, fieldDef("NOME", platform::FieldType::Text, 50),
                                       fieldDef("SITUACAO", platform::FieldType::Integer), status});
    Qr_Lista_tipo_contrato->setFetchRows(10000);

    Tm_Assinatura = new QTimer(this);
    Tm_Assinatura->setObjectName(QStringLiteral("Tm_Assinatura"));
    // One tick per second drives the signature-status poll in Tm_AssinaturaTimer. The timer is
    // started after a save or load and stopped by New, Cancel and closing.
    Tm_Assinatura->setInterval(1000);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilter(QStringLiteral("Contrato.pdf (*.pdf)"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // btn_upload_contratoClick calls escolheArquivo rather than the dialog directly. An empty
    // result means no file was chosen.
    escolheArquivo = [this]() -> QString {
        if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
            return QString();
        return OpenDialog1->selectedFiles().first();
    };

    DBComboBox1->setItems(kTiposDocumento);
    Dcb_Estado->setItems(kEstados);
    // The combo shows NOME from the type list but stores COD_TIPO_CONTRATO in the contract's
    // TIPO_CONTRATO.
    DbCbTipoAtende->setLookup(Qr_Lista_tipo_contrato, QStringLiteral("COD_TIPO_CONTRATO"),
                              QStringLiteral("NOME"));
    // The revocation controls are created here because buildLayout, which runs next, places
    // Lb_Revogado and Btn_Revogar.
    buildRevocationControls();
}

void TFrm_Contrato::buildLayout() {
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 8);
    main->setSpacing(4);
    main->addWidget(Lb_Titulo);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    main->addLayout(body);

    body->setSpacing(2);
    auto* client = new QGridLayout;
    client->setVerticalSpacing(1);
    auto* number = new QHBoxLayout;
    number->setSpacing(2);
    number->addWidget(Edt_Contrato, 1);
    number->addWidget(SB_Pesquisar);
    client->addWidget(Lb_Contrato, 0, 0);
    client->addLayout(number, 1, 0);
    client->addWidget(Lb_Data, 0, 1);
    client->addWidget(DbE_Data, 1, 1);
    client->addWidget(Lb_Hora, 0, 2);
    client->addWidget(DbE_Hora, 1, 2);
    client->addWidget(Lb_Tipo_Documento, 2, 0);
    client->addWidget(DBComboBox1, 3, 0);
    client->addWidget(LB_Documento, 2, 1);
    client->addWidget(DbE_Cpf, 3, 1);
    client->addWidget(Lb_Data_Nascimento, 2, 2);
    client->addWidget(DbE_Data_Nascimento, 3, 2);
    client->addWidget(Lb_Cliente, 4, 0, 1, 3);
    client->addWidget(DbE_Cliente, 5, 0, 1, 3);
    body->addLayout(client);

    auto* guardian = new QGridLayout(Gb_Responsavel);
    guardian->addWidget(Lb_Cpf_Responsavel, 0, 1);
    guardian->addWidget(DbE_Cpf_Responsavel, 1, 1);
    guardian->addWidget(Lb_NomeResponsavel, 0, 2);
    guardian->addWidget(DbE_NomeResponsavel, 1, 2);
    guardian->addWidget(CheckBox1, 1, 0);
    guardian->setColumnStretch(2, 1);
    body->addWidget(Gb_Responsavel);

    auto* residence = new QGridLayout(Gb_Residencia);
    residence->addWidget(Lb_Cidade, 0, 0);
    residence->addWidget(Dbe_Cidade, 1, 0);
    residence->addWidget(Lb_Estado, 0, 1);
    residence->addWidget(Dcb_Estado, 1, 1);
    residence->setColumnStretch(0, 1);
    auto* contact = new QGridLayout(Gb_Contato);
    contact->addWidget(Lb_Telefone, 0, 0);
    contact->addWidget(DbE_Telefone, 1, 0);
    contact->addWidget(Lb_Email, 0, 1);
    contact->addWidget(DbE_Email, 1, 1);
    contact->setColumnStretch(1, 1);
    auto* residenceAndContact = new QHBoxLayout;
    residenceAndContact->addWidget(Gb_Residencia, 1);
    residenceAndContact->addWidget(Gb_Contato, 1);
    body->addLayout(residenceAndContact);

    auto* contract = new QGridLayout(Gb_Dados_Contrato);
    contract->addWidget(Lb_Numero_Atendimento, 0, 0);
    contract->addWidget(Edt_Numero_Atendimento, 1, 0);
    contract->addWidget(Lb_Opcao, 0, 1);
    contract->addWidget(DbCbTipoAtende, 1, 1);
    contract->setColumnStretch(1, 1);
    body->addWidget(Gb_Dados_Contrato);

    auto* signature = new QHBoxLayout;
    signature->addWidget(Image1);
    auto* signatureRight = new QVBoxLayout;
    signatureRight->addWidget(St_Assinatura);
    signatureRight->addWidget(Lb_Revogado);
    signatureRight->addWidget(Pn_Contrato_assina);
    signatureRight->addWidget(btn_contrato);
    signatureRight->addWidget(Btn_Revogar);
    signatureRight->addStretch(1);
    signature->addLayout(signatureRight, 1);
    body->addLayout(signature);
    body->addStretch(1);

    // Each group box received a QGridLayout above, which is what makes this cast valid.
    for (QGroupBox* g : {Gb_Responsavel, Gb_Residencia, Gb_Contato, Gb_Dados_Contrato}) {
        g->layout()->setContentsMargins(6, 2, 6, 4);
        static_cast<QGridLayout*>(g->layout())->setVerticalSpacing(1);
    }

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 0, 8, 0);
    for (QPushButton* b : {Btn_Novo, Btn_Salvar, Btn_Cancelar, Btn_Excluir})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(Btn_Sair);
    main->addLayout(bar);

    // Tab order follows the window's reading order, top to bottom and left to right within a row.
    const QList<QWidget*> order = {Edt_Contrato,
                                   SB_Pesquisar,
                                   DbE_Data,
                                   DbE_Hora,
                                   DBComboBox1,
                                   DbE_Cpf,
                                   DbE_Data_Nascimento,
                                   DbE_Cliente,
                                   CheckBox1,
                                   DbE_Cpf_Responsavel,
                                   DbE_NomeResponsavel,
                                   Dbe_Cidade,
                                   Dcb_Estado,
                                   DbE_Telefone,
                                   DbE_Email,
                                   Edt_Numero_Atendimento,
                                   DbCbTipoAtende,
                                   btn_download_contrato,
                                   btn_upload_contrato,
                                   btn_contrato,
                                   Btn_Revogar,
                                   Btn_Novo,
                                   Btn_Salvar,
                                   Btn_Cancelar,
                                   Btn_Excluir,
                                   Btn_Sair};
    // Starts at 1 so each widget is chained after the one before it.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void TFrm_Contrato::connectHandlers() {
    using platform::connectGuarded;
    using platform::onExit;
    // Any state change of the contract's data source recomputes the enabled controls.
    connectGuarded(Ds_Contrato, &platform::DataSource::stateChange, this,
                   &TFrm_Contrato::Ds_ContratoStateChange);
    // The type list's own state changes run the same method, so the controls are recomputed when
    // the list opens or closes.
    connectGuarded(Qr_Lista_tipo_contrato, &Dataset::stateChanged, this,
                   &TFrm_Contrato::Ds_ContratoStateChange);
    connectGuarded(Btn_Novo, &QPushButton::clicked, this, &TFrm_Contrato::Btn_NovoClick);
    connectGuarded(Btn_Salvar, &QPushButton::clicked, this, &TFrm_Contrato::Btn_SalvarClick);
    connectGuarded(Btn_Cancelar, &QPushButton::clicked, this, &TFrm_Contrato::Btn_CancelarClick);
    connectGuarded(Btn_Excluir, &QPushButton::clicked, this, &TFrm_Contrato::Btn_ExcluirClick);
    connect(Btn_Sair, &QPushButton::clicked, this, &QWidget::close);
    connectGuarded(DBComboBox1, &platform::DbComboBox::userChanged, this,
                   &TFrm_Contrato::DBComboBox1Change);
    connectGuarded(CheckBox1, &QCheckBox::toggled, this, &TFrm_Contrato::CheckBox1Click);
    connectGuarded(SB_Pesquisar, &QToolButton::clicked, this, &TFrm_Contrato::SB_PesquisarClick);
    connectGuarded(btn_contrato, &QPushButton::clicked, this, &TFrm_Contrato::btn_contratoClick);
    connectGuarded(Tm_Assinatura, &QTimer::timeout, this, &TFrm_Contrato::Tm_AssinaturaTimer);
    connectGuarded(btn_download_contrato, &QPushButton::clicked, this,
                   &TFrm_Contrato::btn_download_contratoClick);
    connectGuarded(btn_upload_contrato, &QPushButton::clicked, this,
                   &TFrm_Contrato::btn_upload_contratoClick);
    connectGuarded(Btn_Revogar, &QPushButton::clicked, this, &TFrm_Contrato::Btn_RevogarClick);
    // onExit handlers run when focus leaves the control. Most of these checks are repeated by
    // exitChecksPass when saving.
    onExit(DBComboBox1, [this] { DBComboBox1Exit(); });
    onExit(DbE_Cpf, [this] { DbE_CpfExit(); });
    onExit(DbE_Data_Nascimento, [this] { DbE_Data_NascimentoExit(); });
    onExit(DbE_Cpf_Responsavel, [this] { DbE_Cpf_ResponsavelExit(); });
    onExit(DbE_Email, [this] { DbE_EmailExit(); });
    // Watching the panel's own resize lets FormResize split it once the layout has given it its
    // final width.
    Pn_Contrato_assina->installEventFilter(this);
}

void TFrm_Contrato::FormCreate() {
    FormResize();
    Ds_Contrato->setDataset(contrato());
    for (platform::DbEdit* e :
         {DbE_Data, DbE_Hora, DbE_Cpf, DbE_Data_Nascimento, DbE_Cliente, DbE_Cpf_Responsavel,
          DbE_NomeResponsavel, Dbe_Cidade, DbE_Telefone, DbE_Email, Edt_Numero_Atendimento}) {
        // Columns are looked up by object name, so renaming one of these edits needs the same
        // change here. An unknown name gets an empty column name from QHash::value.
        static const QHash<QString, QString> columnOf = {
            {QStringLiteral("DbE_Data"), QStringLiteral("DATA")},
            {QStringLiteral("DbE_Hora"), QStringLiteral("HORA")},
            {QStringLiteral("DbE_Cpf"), QStringLiteral("CPF")},
            {QStringLiteral("DbE_Data_Nascimento"), QStringLiteral("DATA_NASCIMENTO")},
            {QStringLiteral("DbE_Cliente"), QStringLiteral("NOME_CONTRATO")},
            {QStringLiteral("DbE_Cpf_Responsavel"), QStringLiteral("CPF_RESPONSAVEL")},
            {QStringLiteral("DbE_NomeResponsavel"), QStringLiteral("NOME_RESPONSAVEL")},
            {QStringLiteral("Dbe_Cidade"), QStringLiteral("CIDADE")},
            {QStringLiteral("DbE_Telefone"), QStringLiteral("TELEFONE")},
            {QStringLiteral("DbE_Email"), QStringLiteral("EMAIL")},
            {QStringLiteral("Edt_Numero_Atendimento"), QStringLiteral("NUMERO_GERENCIAMENTO")}};
        e->bind(Ds_Contrato, columnOf.value(e->objectName()));
    }
    DBComboBox1->bind(Ds_Contrato, QStringLiteral("TIPO_DOCUMENTO"));
    Dcb_Estado->bind(Ds_Contrato, QStringLiteral("ESTADO"));
    DbCbTipoAtende->bind(Ds_Contrato, QStringLiteral("TIPO_CONTRATO"));
    // Runs once so the enabled states match the still-closed query before the first notice
    // arrives.
    Ds_ContratoStateChange();
}

void TFrm_Contrato::FormResize() {
    // The panel is split in two halves, download on the left and upload on the right. For example,
    // a 301-pixel panel gives each button 150 pixels and leaves the last pixel empty.
    const int half = Pn_Contrato_assina->width() / 2;
    const int height = Pn_Contrato_assina->height();
    btn_download_contrato->setGeometry(0, 0, half, height);
    btn_upload_contrato->setGeometry(half, 0, half, height);
}

void TFrm_Contrato::resizeEvent(QResizeEvent* event) {
    platform::Form::resizeEvent(event);
    platform::guarded([this] { FormResize(); });
}

bool TFrm_Contrato::eventFilter(QObject* watched, QEvent* event) {
    // The panel gets its final width from the layout after the window's own resize.
    if (watched == Pn_Contrato_assina && event->type() == QEvent::Resize)
        FormResize();
    return platform::Form::eventFilter(watched, event);
}

void TFrm_Contrato::FormShow() {
    // The list is reopened on every showing so types added elsewhere appear. The locate then moves
    // the list to a type whose SITUACAO is 1.
    Qr_Lista_tipo_contrato->cancelAndClose();
    Qr_Lista_tipo_contrato->open();
    Qr_Lista_tipo_contrato->locate(QStringLiteral("SITUACAO"), 1);
    Btn_Novo->setFocus();
}

bool TFrm_Contrato::FormKeyPress(QKeyEvent* event) {
    // Only Esc is handled here; returning false lets every other key continue to its control.
    if (event->key() != Qt::Key_Escape)
        return false;
    // Esc while a record is being entered works like Cancel and keeps the window open. Otherwise
    // it closes the window.
    if (entering())
        Btn_CancelarClick();
    else
        close();
    return true;
}

bool TFrm_Contrato::FormCloseQuery() {
    return platform::mayCloseWhileEntering(entering());
}

void TFrm_Contrato::FormClose() {
    closeAll();
}

void TFrm_Contrato::closeAll() {
    // The timer belongs to the window, so it is stopped before the data module is checked.
    Tm_Assinatura->stop();
    // When Dm_Dados is null the data module is gone, and its queries are left alone.
    if (!Dm_Dados)
        return;
    // cancelAndClose drops any unsaved insert or edit before closing, so the shared queries are
    // left closed for the next user.
    for (Dataset* q : {contrato(), Dm_Dados->Qr_Contrato_status, Qr_Lista_tipo_contrato}) {
        q->cancelAndClose();
    }
}

// ---------------------------------------------------------------- state

Dataset* TFrm_Contrato::contrato() const {
    return Dm_Dados->Qr_Contrato;
}

bool TFrm_Contrato::entering() const {
    return contrato()->isEditing();
}

bool TFrm_Contrato::awaitingSignature() const {
    // A contract counts as awaiting signature while its ASSINATURA column is blank. Whitespace
    // alone also counts as blank.
    return contrato()->fieldByName(QStringLiteral("ASSINATURA")).asString().trimmed().isEmpty();
}

QString TFrm_Contrato::tipoDocumento() const {
    return DBComboBox1->shownText();
}

void TFrm_Contrato::Ds_ContratoStateChange() {
    const Dataset::State state = contrato()->state();
    const bool inserting = state == Dataset::State::Insert;
    const bool editing = entering();
    // open is true only while entering a contract that still awaits its signature. A signed
    // contract's client data stays locked even in Edit.
    const bool open = editing && awaitingSignature();
    // Date, hour and document number can be typed only for a new contract, never changed on an
    // existing one.
    for (QWidget* w : {static_cast<QWidget*>(DbE_Data), static_cast<QWidget*>(DbE_Hora),
                       static_cast<QWidget*>(DbE_Cpf)})
        w->setEnabled(inserting);
    for (QWidget* w :
         {static_cast<QWidget*>(DbE_Data_Nascimento), static_cast<QWidget*>(DbE_Cliente),
          static_cast<QWidget*>(Edt_Numero_Atendimento), static_cast<QWidget*>(DbCbTipoAtende),
          static_cast<QWidget*>(DBComboBox1), static_cast<QWidget*>(Dbe_Cidade),
          static_cast<QWidget*>(Dcb_Estado), static_cast<QWidget*>(DbE_Telefone),
          static_cast<QWidget*>(DbE_Email)})
        w->setEnabled(open);
    // The guardian controls are always disabled here. Only the birth-date and CPF exit checks, the
    // check box and exitChecksPass enable them again.
    for (QWidget* w : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(DbE_Cpf_Responsavel),
                       static_cast<QWidget*>(DbE_NomeResponsavel)})
        w->setEnabled(false);
    // Number, search, New and Close are locked while entering, so the record must be saved or
    // cancelled first.
    for (QWidget* w : {static_cast<QWidget*>(Edt_Contrato), static_cast<QWidget*>(Btn_Novo),
                       static_cast<QWidget*>(Btn_Sair), static_cast<QWidget*>(SB_Pesquisar)})
        w->setEnabled(!editing);
    Btn_Salvar->setEnabled(editing);
    Btn_Cancelar->setEnabled(editing);
    // Delete is offered only for a stored contract in Edit. showStatus and updateRevocation may
    // disable it again.
    Btn_Excluir->setEnabled(state == Dataset::State::Edit);
    updateRevocation();
}

void TFrm_Contrato::enableGuardian(bool on) {
    DbE_Cpf_Responsavel->setEnabled(on);
    DbE_NomeResponsavel->setEnabled(on);
}

void TFrm_Contrato::clearGuardianData() {
    // Clearing fields works only while the record is in insert or edit. The single caller checks
    // entering() first.
    contrato()->fieldByName(QStringLiteral("CPF_RESPONSAVEL")).clear();
    contrato()->fieldByName(QStringLiteral("NOME_RESPONSAVEL")).clear();
}

// issueProtocol takes this snapshot of the three guardian controls' enabled flags before saving,
// so a failed save can restore them.
TFrm_Contrato::GuardianControls TFrm_Contrato::guardianControls() const {
    return {CheckBox1->isEnabled(), DbE_Cpf_Responsavel->isEnabled(),
            DbE_NomeResponsavel->isEnabled()};
}

void TFrm_Contrato::restoreGuardianControls(const GuardianControls& state) {
    CheckBox1->setEnabled(state.checkBox);
    DbE_Cpf_Responsavel->setEnabled(state.cpf);
    DbE_NomeResponsavel->setEnabled(state.nome);
}

// The timer's context object is the control, so the deferred call is dropped if the control is
// destroyed first.
void TFrm_Contrato::refocusLater(QWidget* control) {
    // Put the focus back once the focus change that ran the check has finished.
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
}

// ---------------------------------------------------------------- buttons

void TFrm_Contrato::closeStatusQuery() {
    Dm_Dados->Qr_Contrato_status->cancelAndClose();
}

void TFrm_Contrato::Btn_NovoClick() {
    Edt_Contrato->setMaskedText(QString());
    closeStatusQuery();
    setShown(btn_contrato, false);
    setShown(St_Assinatura, false);
    Tm_Assinatura->stop();
    // A new contract starts with no previous poll failure, so the next failure is reported again.
    pollFailing_ = false;
    forgetRevocation();
    if (!contrato()->isActive())
        contrato()->open();
    contrato()->insert();
    const QDateTime now = platform::Clock::now();
    contrato()->fieldByName(QStringLiteral("DATA")).setValue(now.date());
    contrato()->fieldByName(QStringLiteral("HORA")).setValue(now.time());
    // CPF is the default document type of a new contract.
    contrato()->fieldByName(QStringLiteral("TIPO_DOCUMENTO")).setValue(kTipoCpf);
    DBComboBox1->setFocus();
}

void TFrm_Contrato::hideSignatureArea() {
    for (QWidget* w :
         {static_cast<QWidget*>(St_Assinatura), static_cast<QWidget*>(Pn_Contrato_assina),
          static_cast<QWidget*>(Image1), static_cast<QWidget*>(btn_contrato)})
        setShown(w, false);
}

void TFrm_Contrato::Btn_CancelarClick() {
    // Taking the focus first keeps the exit check of the field being left quiet.
    Btn_Cancelar->setFocus();
    resetWindow();
}

void TFrm_Contrato::resetWindow() {
    Edt_Contrato->setMaskedText(QString());
    // cancelAndClose discards any unsaved record. The resulting state change disables the entry
    // controls through Ds_ContratoStateChange.
    contrato()->cancelAndClose();
    // If the box was checked, the toggle runs CheckBox1Click, which disables the guardian edits.
    CheckBox1->setChecked(false);
    hideSignatureArea();
    closeStatusQuery();
    LB_Documento->setText(kLabelCpf);
    Tm_Assinatura->stop();
    pollFailing_ = false;
    forgetRevocation();
    Btn_Novo->setFocus();
}

void TFrm_Contrato::Btn_ExcluirClick() {
    // platform::deleteConfirmed receives the removal, which logs and deletes the row, and
    // resetWindow, which empties the window.
    platform::deleteConfirmed([this] { removeContractRecorded(); }, [this] { resetWindow(); });
}

void TFrm_Contrato::removeContractRecorded() {
    // The record keeps a copy of the row: once deleted it exists nowhere else.
    Dataset* q = contrato();
    // The protocol and the trimmed CPF identify the deleted contract in its log entry.
    oplog::removeRecorded(*q, lgpd::op::ContratoExcluido,
                          q->fieldByName(QStringLiteral("PROTOCOLO")).asString(),
                          q->fieldByName(QStringLiteral("CPF")).asString().trimmed());
}

void TFrm_Contrato::recordOnContract(const QString& operacao, const QJsonObject& detalhes) {
    Dataset* q = contrato();
    // A closed or empty query gives an empty CPF instead of reading a field with no current row.
    const QString cpf = q->isActive() && !q->isEmpty()
                            ? q->fieldByName(QStringLiteral("CPF")).asString().trimmed()
                            : QString();
    // The protocol comes from Edt_Contrato, which loadContract fills before the query opens.
    oplog::record({operacao, Edt_Contrato->maskedText().trimmed(), cpf, detalhes});
}

// ---------------------------------------------------------------- document type

void TFrm_Contrato::DBComboBox1Change() {
    // Maps each document type to the caption of the number field. An unknown text leaves the
    // caption unchanged.
    static const QHash<QString, QString> labels = {
        {kTipoCpf, kLabelCpf},
        {kTipoRg, QStringLiteral("R.G. do Cliente:")},
        {kTipoCns, QStringLiteral("CNS do Paciente:")},
        {kTipoCertidao, QStringLiteral("Certidão de Nascimento:")}};
    const QString tipo = tipoDocumento();
    if (labels.contains(tipo))
        LB_Documento->setText(labels.value(tipo));
}

// CPF and CNS get a mask and keep their length limit. RG and birth certificate clear the mask and
// set a limit of 14 or 20. Only a birth certificate number is typed in upper case, and an unknown
// type changes nothing.
void TFrm_Contrato::DBComboBox1Exit() {
    // The mask belongs to the query's field: it stays for every later contract shown.
    platform::Field& cpf = contrato()->fieldByName(QStringLiteral("CPF"));
    const QString tipo = tipoDocumento();
    if (tipo == kTipoCpf) {
        DbE_Cpf->setUpperCase(false);
        cpf.setEditMask(kMaskCpf);
    } else if (tipo == kTipoRg) {
        DbE_Cpf->setUpperCase(false);
        cpf.setEditMask(QString());
        DbE_Cpf->setMaxLength(kRgMaxLength);
    } else if (tipo == kTipoCns) {
        DbE_Cpf->setUpperCase(false);
        cpf.setEditMask(kMaskCns);
    } else if (tipo == kTipoCertidao) {
        cpf.setEditMask(QString());
        DbE_Cpf->setUpperCase(true);
        DbE_Cpf->setMaxLength(kCertidaoMaxLength);
    }
}

// ---------------------------------------------------------------- exit checks

void TFrm_Contrato::DbE_CpfExit() {
    const QString tipo = tipoDocumento();
    const QString numero = DbE_Cpf->maskedText();
    // Only CPF and CNS numbers are validated; RG and birth certificate numbers pass unchecked.
    const bool invalidCpf = tipo == kTipoCpf && !Cadastro::valida_cpf(numero);
    const bool invalidCns = tipo == kTipoCns && !Cadastro::valida_cns(numero);
    if (invalidCpf || invalidCns) {
        Dialogs::message(invalidCpf ? QStringLiteral("CPF Inválido!")
                                    : QStringLiteral("CNS Inválido!"));
        // The field is cleared only while entering. While browsing, only the control's text is
        // emptied.
        if (entering())
            contrato()->fieldByName(QStringLiteral("CPF")).clear();
        DbE_Cpf->setMaskedText(QString());
        return;
    }
    // When Cancel is taking the focus the lookup is skipped, since the window is about to be
    // emptied.
    if (platform::hasFocus(Btn_Cancelar))
        return;

    // Looks for an earlier contract with the same document number, to copy the client's data from
    // it.
    Dataset* anterior = Dm_Dados->QrContrato_Cliente;
    anterior->cancelAndClose();
    // The typed number is matched literally: "%" or "_" in it are no wildcards.
    anterior->paramByName(QStringLiteral("cod")).setAsString(likeLiteral(numero));
    anterior->open();
    // CloseAfter closes the look-up query on every way out of this method, including a
    // ConvertError thrown by dateFromText below.
    struct CloseAfter {
        Dataset* q;
        ~CloseAfter() { q->cancelAndClose(); }
    } closeAfter{anterior};
    // Nothing is copied when no earlier contract exists or when the record is only being browsed.
    if (anterior->isEmpty() || !entering())
        return;

    contracts::copyPersonalData(*anterior, *contrato());
    // The age is read from the birth-date control after the personal data has been copied. An
    // empty or impossible date throws ConvertError here.
    const int age = idade(dateFromText(DbE_Data_Nascimento->maskedText()), platform::Clock::now());
    // An age of 17 enables the guardian edits and passes false to copyGuardian. An age of 18
    // disables them and passes true.
    enableGuardian(age < 18);
    contracts::copyGuardian(*anterior, *contrato(), age >= 18);
}

void TFrm_Contrato::DbE_Data_NascimentoExit() {
    if (platform::hasFocus(Btn_Cancelar))
        return;
    const int age = idade(dateFromText(DbE_Data_Nascimento->maskedText()), platform::Clock::now());
    enableGuardian(age < 18);
    // The check box is enabled only when the name edit ends up disabled, that is, for an adult. A
    // minor's guardian is mandatory, so the box stays off.
    CheckBox1->setEnabled(!DbE_NomeResponsavel->isEnabled());
    // An adult's guardian data is cleared from the record, but only while entering, since fields
    // can be set only in insert or edit.
    if (age >= 18 && entering())
        clearGuardianData();
}

void TFrm_Contrato::CheckBox1Click() {
    enableGuardian(CheckBox1->isChecked());
}

void TFrm_Contrato::DbE_Cpf_ResponsavelExit() {
    if (platform::hasFocus(Btn_Cancelar))
        return;
    // A valid CPF needs nothing more. An invalid one is reported and the focus is sent back to the
    // edit.
    if (Cadastro::valida_cpf(DbE_Cpf_Responsavel->maskedText()))
        return;
    Dialogs::message(QStringLiteral("CPF inválido!\rFavor conferir o Número!"));
    refocusLater(DbE_Cpf_Responsavel);
}

void TFrm_Contrato::DbE_EmailExit() {
    if (platform::hasFocus(Btn_Cancelar))
        return;
    const QString email = DbE_Email->maskedText();
    // The e-mail is optional: an empty or whitespace-only text passes.
    if (email.trimmed().isEmpty() || Cadastro::ValidarEmail(email))
        return;
    Dialogs::message(QStringLiteral("Email inválido!\rFavor conferir!"));
    refocusLater(DbE_Email);
}

// ---------------------------------------------------------------- save

bool TFrm_Contrato::valida_obrigatorio(platform::MaskEdit* control, const QString& pattern,
                                       const QString& message) {
    // Compares the trimmed text with the blank pattern. For example, an untouched date edit
    // showing "  /  /    " trims to "/  /", equals the pattern, and is refused.
    if (control->maskedText().trimmed() != pattern)
        return true;
    Dialogs::message(message);
    control->setFocus();
    return false;
}

bool TFrm_Contrato::requiredFieldsPresent() {
    // Edits without a mask are empty when blank, so they are compared with an empty string.
    const QString semTexto;
    const QString documento = tipoDocumento() == kTipoCpf
                                  ? QStringLiteral("CPF do Cliente é Obrigatório!")
                                  : QStringLiteral("Documento do Cliente é Obrigatório!");
    // The blank form of the mask in force, so an empty number of any type is caught.
    if (!valida_obrigatorio(DbE_Cpf, platform::MaskEdit::blankForm(DbE_Cpf->editMask()), documento))
        return false;
    if (!valida_obrigatorio(DbE_Data_Nascimento, QStringLiteral("/  /"),
                            QStringLiteral("Data de Nascimento do Cliente é Obrigatório!")))
        return false;
    if (!valida_obrigatorio(DbE_Cliente, semTexto,
                            QStringLiteral("Nome do Cliente é Obrigatório!")))
        return false;
    // Guardian fields are required only while enabled, that is, for a minor or when the check box
    // has switched them on.
    if (DbE_Cpf_Responsavel->isEnabled() &&
        !valida_obrigatorio(DbE_Cpf_Responsavel, QStringLiteral(".   .   -"),
                            QStringLiteral("CPF do Responsável é Obrigatório!")))
        return false;
    if (DbE_NomeResponsavel->isEnabled() &&
        !valida_obrigatorio(DbE_NomeResponsavel, semTexto,
                            QStringLiteral("Nome do Responsável é Obrigatório!")))
        return false;
    if (!valida_obrigatorio(Dbe_Cidade, semTexto, QStringLiteral("Nome da Cidade é Obrigatório!")))
        return false;
    if (Dcb_Estado->shownText().isEmpty()) {
        Dialogs::message(QStringLiteral("Selecione o Estado de Residência!"));
        Dcb_Estado->setFocus();
        return false;
    }
    if (!valida_obrigatorio(DbE_Telefone, QStringLiteral("(  )      -"),
                            QStringLiteral("Telefone é Obrigatório!")))
        return false;
    // The contract type is required only when the list offers at least one type. With no types
    // defined, a contract can be saved without one.
    if (Qr_Lista_tipo_contrato->recordCount() > 0 &&
        DbCbTipoAtende->shownText().trimmed().isEmpty()) {
        Dialogs::message(QStringLiteral("O Tipo de contrato é obrigatório!"));
        DbCbTipoAtende->setFocus();
        return false;
    }
    return true;
}

QString TFrm_Contrato::issueProtocol() {
    // Snapshot taken before the save so the catch below can put the controls back.
    const GuardianControls guardian = guardianControls();
    try {
        // The current year goes into the protocol number, as in numeroProtocolo. saveContract
        // returns the protocol it issued.
        return contracts::saveContract(*Dm_Dados->Conexao, *contrato(),
                                       platform::Clock::today().year());
    } catch (...) {
        // The record is back as typed; so are the guardian's controls.
        if (contrato()->state() == Dataset::State::Insert)
            restoreGuardianControls(guardian);
        // Rethrown so Btn_SalvarClick stops before showing a protocol that was never issued.
        throw;
    }
}

bool TFrm_Contrato::refuse(QWidget* control, const QString& message) {
    Dialogs::message(message);
    control->setFocus();
    return false;
}

bool TFrm_Contrato::exitChecksPass() {
    // Repeats the exit checks in field order: document number, minor's guardian, guardian CPF,
    // e-mail. The first failure is reported and its control focused.
    const QString tipo = tipoDocumento();
    const QString numero = DbE_Cpf->maskedText();
    if (tipo == kTipoCpf && !Cadastro::valida_cpf(numero))
        return refuse(DbE_Cpf, QStringLiteral("CPF Inválido!"));
    if (tipo == kTipoCns && !Cadastro::valida_cns(numero))
        return refuse(DbE_Cpf, QStringLiteral("CNS Inválido!"));
    const int age = idade(dateFromText(DbE_Data_Nascimento->maskedText()), platform::Clock::now());
    // For example, when the birth date gives 16 and the guardian name edit is still disabled, the
    // guardian edits are enabled, the box is locked, and the save is refused at the name.
    if (age < 18 && !DbE_NomeResponsavel->isEnabled()) {
        // A minor's birth date typed without leaving the field: the guardian is still due.
        enableGuardian(true);
        CheckBox1->setEnabled(false);
        return refuse(DbE_NomeResponsavel, QStringLiteral("Nome do Responsável é Obrigatório!"));
    }
    if (DbE_Cpf_Responsavel->isEnabled() &&
        !Cadastro::valida_cpf(DbE_Cpf_Responsavel->maskedText()))
        return refuse(DbE_Cpf_Responsavel,
                      QStringLiteral("CPF inválido!\rFavor conferir o Número!"));
    const QString email = DbE_Email->maskedText();
    if (!email.trimmed().isEmpty() && !Cadastro::ValidarEmail(email))
        return refuse(DbE_Email, QStringLiteral("Email inválido!\rFavor conferir!"));
    return true;
}

void TFrm_Contrato::Btn_SalvarClick() {
    // Save can be reached without leaving a field (Alt+S): what leaving refuses, Save refuses.
    if (!requiredFieldsPresent() || !exitChecksPass())
        return;
    // issueProtocol throws on failure, so nothing below runs and the record stays as typed.
    const QString protocolo = issueProtocol();
    Edt_Contrato->setMaskedText(protocolo);
    setShown(St_Assinatura, true);
    // Polling starts now; the first tick comes one second later.
    Tm_Assinatura->start();
    Dialogs::message(QStringLiteral("Contrato Gerado com Sucesso!\rCódigo:") + protocolo);
    setShown(Image1, true);
    // The QR code carries the protocol number just issued.
    drawQrCode(protocolo);
    // The next thing at the counter is the next client; Enter on "Close" would end the window.
    Btn_Novo->setFocus();
}

void TFrm_Contrato::drawQrCode(const QString& text) {
    // Reuses the label's pixmap when it already has the label's size, so the new code is painted
    // over the old one. Otherwise it starts from a white pixmap of that size, as on first use.
    QPixmap canvas = Image1->pixmap();
    if (canvas.size() != Image1->size()) {
        canvas = QPixmap(Image1->size());
        canvas.fill(Qt::white);
    }
    QPainter painter(&canvas);
    gera_qrcode(Image1->width(), Image1->height(), &painter, text);
    painter.end();
    // QLabel keeps its own copy of the pixmap, so the painted one must be set again.
    Image1->setPixmap(canvas);
}

// ---------------------------------------------------------------- signature

void TFrm_Contrato::showStatus(const QString& status, const QString& localArquivo) {
    // Texts and visibility are changed only when they differ, because this runs on every poll
    // tick.
    if (St_Assinatura->panelText(0) != status)
        St_Assinatura->setPanelText(0, status);
    // A non-blank file path means the document is stored. The open button then replaces the
    // download and upload panel, and the contract can no longer be deleted.
    const bool stored = !localArquivo.trimmed().isEmpty();
    setShown(btn_contrato, stored);
    setShown(Pn_Contrato_assina, !stored);
    if (Btn_Excluir->isEnabled() == stored)
        Btn_Excluir->setEnabled(!stored);
    updateRevocation();
}

void TFrm_Contrato::openStatusQuery() {
    Dataset* status = Dm_Dados->Qr_Contrato_status;
    status->cancelAndClose();
    // The contract is identified by the protocol in Edt_Contrato together with the session's
    // company.
    status->paramByName(QStringLiteral("cod_contrato")).setAsString(Edt_Contrato->maskedText());
    status->paramByName(QStringLiteral("cod_empresa")).setAsInteger(Sessao.cod_empresa);
    status->open();
    // The file path is kept for showStatus and btn_contratoClick. readRevocation then reads the
    // same open status query.
    localArquivo_ = status->fieldByName(QStringLiteral("LOCAL_ARQUIVO")).asString();
    readRevocation();
}

void TFrm_Contrato::Tm_AssinaturaTimer() {
    try {
        // Any std::exception from the query marks the database as unreachable in the status bar.
        openStatusQuery();
    } catch (const std::exception& e) {
        if (St_Assinatura->panelText(0) != kSemConexao)
            St_Assinatura->setPanelText(0, kSemConexao);
        // Once per outage: the poll goes on every second and must not repeat the report.
        if (pollFailing_)
            return;
        pollFailing_ = true;
        platform::Application::reportError(e);
        return;
    }
    // A successful poll ends the outage, so the next failure is reported again.
    pollFailing_ = false;
    showStatus(Dm_Dados->Qr_Contrato_status->fieldByName(QStringLiteral("status")).asString(),
               localArquivo_);
}

void TFrm_Contrato::SB_PesquisarClick() {
    QString protocolo;
    {
        // The dialog lives in its own block, so it is destroyed before loadContract runs.
        TFrm_Pesquisa_Contrato pesquisa(this);
        if (pesquisa.exec() != QDialog::Accepted)
            return;
        protocolo = pesquisa.Qr_pesquisaprotocolo();
    }
    // An OK on an empty list picked nothing: nothing changes, as when the search is cancelled.
    if (protocolo.isEmpty())
        return;
    loadContract(protocolo);
}

void TFrm_Contrato::loadContract(const QString& protocolo) {
    Edt_Contrato->setMaskedText(protocolo);
    Dataset* q = contrato();
    q->cancelAndClose();
    // The parameters are set on the closed query before it is reopened for this contract.
    q->paramByName(QStringLiteral("cod_contrato")).setAsString(Edt_Contrato->maskedText());
    q->paramByName(QStringLiteral("cod_empresa")).setAsInteger(Sessao.cod_empresa);
    q->open();
    try {
        // Read but not yet shown: without its record the contract is not shown.
        recordOnContract(lgpd::op::ContratoConsultado);
    } catch (...) {
        // The window is emptied and the error passed on, so a contract whose consultation could
        // not be logged is never shown.
        resetWindow();
        throw;
    }
    openStatusQuery();
    // A fresh load starts with no poll failure, so the next failure is reported again.
    pollFailing_ = false;
    St_Assinatura->setPanelText(
        0, Dm_Dados->Qr_Contrato_status->fieldByName(QStringLiteral("status")).asString());
    setShown(btn_contrato, !localArquivo_.trimmed().isEmpty());
    setShown(Image1, true);
    // The QR code is drawn from the stored PROTOCOLO, and only when the query returned one.
    const QString loaded = q->fieldByName(QStringLiteral("PROTOCOLO")).asString();
    if (!loaded.isEmpty())
        drawQrCode(loaded);
    Tm_Assinatura->start();
    setShown(St_Assinatura, true);
    // Cancel empties the window although the query only browses.
    Btn_Cancelar->setEnabled(true);
    updateRevocation();
}

void TFrm_Contrato::btn_contratoClick() {
    recordOnContract(lgpd::op::DocumentoAberto, {{QStringLiteral("endereco"), localArquivo_}});
    // The document's address is the session's web-service host followed by the stored relative
    // path.
    abre_documento(this, Sessao.host_webservice + localArquivo_);
}

void TFrm_Contrato::btn_download_contratoClick() {
    recordOnContract(lgpd::op::DocumentoBaixado);
    // The address, built from the REST base URL, the session token and the protocol, is handed to
    // the system's default handler.
    platform::Shell::open(
        webservice::contractDocumentAddress(Dm_Dados->Rest_Server.baseUrl(), Sessao.token,
                                            Edt_Contrato->maskedText()),
        QStringLiteral("open"));
}

void TFrm_Contrato::btn_upload_contratoClick() {
    // With no chooser set, the upload is treated like a cancelled choice.
    const QString arquivo = escolheArquivo ? escolheArquivo() : QString();
    if (arquivo.isEmpty())
        return;
    // Only the file name goes into the log, not its local path.
    recordOnContract(lgpd::op::DocumentoEnviado,
                     {{QStringLiteral("arquivo"), QFileInfo(arquivo).fileName()}});
    QProgressDialog progresso(QStringLiteral("Enviando contrato…"), QStringLiteral("Cancelar"), 0,
                              100, this);
    progresso.setObjectName(QStringLiteral("Progresso_Envio"));
    progresso.setWindowModality(Qt::WindowModal);
    // The dialog is shown at once and stays open at 100, so closing it is left to CloseAfter.
    progresso.setMinimumDuration(0);
    progresso.setAutoClose(false);
    progresso.setAutoReset(false);
    progresso.setValue(0);
    const auto acompanha = [&progresso](qint64 sent, qint64 total) {
        // The value is the percentage of bytes sent; for example, 300 of 1200 bytes gives 25. The
        // return value tells uploadContract whether the user has not pressed Cancel.
        progresso.setValue(static_cast<int>(sent * 100 / total));
        return !progresso.wasCanceled();
    };
    QString mensagem;
    {
        // Closes the progress dialog even when uploadContract throws, and before any message is
        // shown.
        const struct CloseAfter {
            QProgressDialog& d;
            ~CloseAfter() { d.close(); }
        } closeAfter{progresso};
        mensagem = webservice::uploadContract(Dm_Dados->Rest_Upload, Sessao.token, arquivo,
                                              Edt_Contrato->maskedText(), acompanha);
    }
    // The text returned by uploadContract is shown as it is.
    Dialogs::message(mensagem);
}

// ---------------------------------------------------------------- revocation

namespace {
const QString kContratoAssinado = QStringLiteral("Contrato Assinado");

QString alreadyRevokedText(const QDateTime& when) {
    return QStringLiteral("O consentimento deste contrato já foi revogado em %1.")
        .arg(when.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}
}  // namespace

void TFrm_Contrato::buildRevocationControls() {
    Lb_Revogado = platform::label(this, "Lb_Revogado", QString());
    QFont bold = Lb_Revogado->font();
    bold.setBold(true);
    Lb_Revogado->setFont(bold);
    QPalette red = Lb_Revogado->palette();
    red.setColor(QPalette::WindowText, QColor(176, 0, 0));
    Lb_Revogado->setPalette(red);
    Lb_Revogado->setAlignment(Qt::AlignCenter);
    Btn_Revogar =
        platform::pushButton(this, "Btn_Revogar", QStringLiteral("Revogar Consentimento"));
    Btn_Revogar->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(Lb_Revogado), static_cast<QWidget*>(Btn_Revogar)}) {
        keepPlaceWhenHidden(w);
        w->hide();
    }
}

void TFrm_Contrato::readRevocation() {
    Dataset* status = Dm_Dados->Qr_Contrato_status;
    // assinado_ is true only for a status row whose status reads exactly "Contrato Assinado".
    assinado_ = !status->isEmpty() &&
                status->fieldByName(QStringLiteral("status")).asString() == kContratoAssinado;
    // Only a signed contract can be revoked: while it waits for its signature the poll reads
    // nothing more.
    if (!assinado_) {
        revogadoEm_.reset();
        return;
    }
    // The revocation poll is created once, on the status connection, and reused on later ticks.
    if (!revocationPoll_)
        revocationPoll_ = std::make_unique<lgpd::RevocationPoll>(*Dm_Dados->Conexao_Status);
    // The revocation time, or an empty value when the contract has not been revoked.
    revogadoEm_ = revocationPoll_->revokedAt(Edt_Contrato->maskedText(), Sessao.cod_empresa);
}

void TFrm_Contrato::forgetRevocation() {
    assinado_ = false;
    revogadoEm_.reset();
    updateRevocation();
}

// The button and the revocation text follow the signature area; a revoked contract keeps its
// row, so it can no longer be deleted here.
void TFrm_Contrato::updateRevocation() {
    // The signature area's visibility governs the rest: when no status is shown, no revocation
    // control is shown either.
    const bool shown = St_Assinatura->isVisibleTo(this);
    const QString text = revogadoEm_ ? lgpd::revokedText(*revogadoEm_) : QString();
    if (Lb_Revogado->text() != text)
        Lb_Revogado->setText(text);
    setShown(Lb_Revogado, shown && revogadoEm_);
    setShown(Btn_Revogar, shown);
    // Revocation needs a stored contract that is being browsed, is signed, and is not yet revoked.
    // A signed contract open for editing keeps the button disabled.
    const bool browsing = contrato()->state() == Dataset::State::Browse && !contrato()->isEmpty();
    const bool revocable = shown && browsing && assinado_ && !revogadoEm_;
    if (Btn_Revogar->isEnabled() != revocable)
        Btn_Revogar->setEnabled(revocable);
    // Once revoked, Delete stays disabled even after another method has enabled it.
    if (revogadoEm_ && Btn_Excluir->isEnabled())
        Btn_Excluir->setEnabled(false);
}

void TFrm_Contrato::Btn_RevogarClick() {
    Dataset* q = contrato();
    if (q->state() != Dataset::State::Browse || q->isEmpty())
        return;
    const int codContrato = q->fieldByName(QStringLiteral("COD_CONTRATO")).asInteger();
    const QString protocolo = q->fieldByName(QStringLiteral("PROTOCOLO")).asString();
    // Asked before the reason is typed; the revocation itself checks both again.
    if (const auto earlier = lgpd::revocationOf(*Dm_Dados->Conexao, codContrato))
        return showRevokeOutcome(int(lgpd::RevokeOutcome::AlreadyRevoked), earlier->dataHora);
    // NotSigned is reported only when neither the last poll nor the record's ASSINATURA shows a
    // signature.
    if (!assinado_ && awaitingSignature())
        return showRevokeOutcome(int(lgpd::RevokeOutcome::NotSigned), std::nullopt);

    QString canal;
    QString motivo;
    {
        // The request dialog lives in its own block, so it is gone before the confirmation is
        // asked.
        TFrm_Revogacao pedido(
            this, QStringLiteral("Contrato %1 — %2")
                      .arg(protocolo, q->fieldByName(QStringLiteral("NOME_CONTRATO")).asString()));
        if (pedido.exec() != QDialog::Accepted)
            return;
        canal = pedido.canal();
        motivo = pedido.motivo();
    }
    // Nothing is written unless the user confirms. Cancelling here discards the typed channel and
    // reason.
    if (!Dialogs::confirm(QStringLiteral("Confirma a revogação do consentimento do contrato %1?\r"
                                         "A revogação não pode ser desfeita.")
                              .arg(protocolo)))
        return;
    const lgpd::RevokeResult result =
        lgpd::revoke(*Dm_Dados->Conexao, codContrato, canal, motivo, oplog::currentActor());
    // The revocation time, when the result carries one, is passed on so the label can show it.
    showRevokeOutcome(int(result.outcome), result.revocation
                                               ? std::optional(result.revocation->dataHora)
                                               : std::nullopt);
}

void TFrm_Contrato::showRevokeOutcome(int outcome, const std::optional<QDateTime>& when) {
    using lgpd::RevokeOutcome;
    switch (RevokeOutcome(outcome)) {
        case RevokeOutcome::Revoked:
        case RevokeOutcome::AlreadyRevoked:
            // Both outcomes store the time, so the label and buttons change at once. An already
            // revoked contract without a time gets an empty date in the message.
            revogadoEm_ = when;
            updateRevocation();
            Dialogs::message(RevokeOutcome(outcome) == RevokeOutcome::Revoked
                                 ? QStringLiteral("Consentimento Revogado com Sucesso!")
                                 : alreadyRevokedText(when.value_or(QDateTime())));
            return;
        case RevokeOutcome::NotSigned:
            Dialogs::message(QStringLiteral(
                "Este contrato ainda não foi assinado: não há consentimento a revogar.\r"
                "Se o contrato não vale mais, exclua-o."));
            return;
        case RevokeOutcome::NoReason:
            Dialogs::message(QStringLiteral("Informe o motivo da revogação!"));
            return;
        // The limit in the message is lgpd::maxMotivoLength, the same one the revocation checks.
        case RevokeOutcome::ReasonTooLong:
            Dialogs::message(QStringLiteral("O motivo passa de %1 caracteres: resuma-o.")
                                 .arg(lgpd::maxMotivoLength));
            return;
        case RevokeOutcome::NotFound:
            Dialogs::message(QStringLiteral(
                "Contrato não encontrado nesta empresa: ele pode ter sido excluído."));
            return;
    }
}
