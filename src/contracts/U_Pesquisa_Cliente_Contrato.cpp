#include "contracts/U_Pesquisa_Cliente_Contrato.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "contracts/IncrementalSearch.h"
#include "data/ContractStatements.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DataSource.h"
#include "platform/DbGrid.h"
#include "platform/MaskEdit.h"

using platform::FieldDef;
using platform::FieldType;

namespace {
FieldDef field(const QString& name, FieldType type, int size = 0) {
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

FieldDef countField(const QString& name) {
    FieldDef def = field(name, FieldType::LargeInt);
    def.readOnly = true;
    def.required = true;
    return def;
}
}  // namespace

TFrm_Pesquisa_Cliente_Contrato::TFrm_Pesquisa_Cliente_Contrato(QWidget* owner)
    : platform::Form(owner) {
    setObjectName(QStringLiteral("Frm_Pesquisa_Cliente_Contrato"));
    setWindowTitle(QStringLiteral("Pesquisa Clientes"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label2 = new QLabel(QStringLiteral("Pesquisa:"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edt_Pesquisa = new platform::MaskEdit(Panel1, QStringLiteral("Edt_Pesquisa"));
    Edt_Pesquisa->setUpperCase(true);
    auto* top = new QHBoxLayout(Panel1);
    top->addWidget(Label2);
    top->addWidget(Edt_Pesquisa, 1);

    Qr_pesquisa = new platform::Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_pesquisa"));
    Qr_pesquisa->setSql(contracts::sql::PesquisaClienteContrato_Qr_pesquisa);
    Qr_pesquisa->addFields({field(QStringLiteral("CPF"), FieldType::FixedText, 20),
                            field(QStringLiteral("NOME_CONTRATO"), FieldType::Text, 50),
                            field(QStringLiteral("DATA_NASCIMENTO"), FieldType::Date),
                            countField(QStringLiteral("total"))});
    Ds_PEsquisa = new platform::DataSource(this, QStringLiteral("Ds_PEsquisa"), Qr_pesquisa);

    DBGrid1 = new platform::DbGrid(this, QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(Qr_pesquisa,
                        {{QStringLiteral("CPF"), QString(), 98},
                         {QStringLiteral("NOME_CONTRATO"), QStringLiteral("Nome do Cliente:"), 302},
                         {QStringLiteral("total"), QStringLiteral("T. Contrato"), 74}});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(DBGrid1, 1);
    setTabOrder(Edt_Pesquisa, DBGrid1);
    resize(520, 400);

    Edt_Pesquisa->installEventFilter(this);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::dblClick, this,
                             &TFrm_Pesquisa_Cliente_Contrato::DBGrid1DblClick);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::enterPressed, this,
                             &TFrm_Pesquisa_Cliente_Contrato::DBGrid1KeyPress);
}

QString TFrm_Pesquisa_Cliente_Contrato::Qr_pesquisaCPF() const {
    if (!Qr_pesquisa->isActive() || Qr_pesquisa->isEmpty())
        return QString();
    return Qr_pesquisa->fieldByName(QStringLiteral("CPF")).asString();
}

void TFrm_Pesquisa_Cliente_Contrato::FormShow() {
    Qr_pesquisa->cancelAndClose();
    Qr_pesquisa->paramByName(QStringLiteral("empresa")).setAsInteger(Sessao.cod_empresa);
    Qr_pesquisa->open();
}

bool TFrm_Pesquisa_Cliente_Contrato::Edt_PesquisaKeyPress(QKeyEvent* key) {
    // Esc neither restores the field nor closes the window here.
    if (key->key() == Qt::Key_Escape)
        return true;
    return searchNamePrefix(Qr_pesquisa, Edt_Pesquisa, key);
}

void TFrm_Pesquisa_Cliente_Contrato::DBGrid1DblClick() {
    done(QDialog::Accepted);
}

void TFrm_Pesquisa_Cliente_Contrato::DBGrid1KeyPress() {
    done(QDialog::Accepted);
}

bool TFrm_Pesquisa_Cliente_Contrato::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edt_Pesquisa && event->type() == QEvent::KeyPress) {
        bool refused = false;
        platform::guarded([&] { refused = Edt_PesquisaKeyPress(static_cast<QKeyEvent*>(event)); });
        if (refused)
            return true;
    }
    return platform::Form::eventFilter(watched, event);
}
