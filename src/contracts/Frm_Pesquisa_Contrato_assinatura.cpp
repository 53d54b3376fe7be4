/*
 * A look-up dialog that lists one company's contracts for a chosen date, searchable by client
 * name, and reports the protocol number of the picked row. The constructor passes SearchForm the
 * query text and four field definitions, then puts a date label and picker before the search field
 * and shows protocol, CPF and name columns. Showing the window sets the picker to today and calls
 * DateTimePicker1Change. That method reopens Qr_pesquisa with the session's company code and the
 * picked date, and it runs again whenever the user changes the date. After the dialog returns OK,
 * the caller reads Qr_pesquisaprotocolo.
 */
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"

#include <QFrame>
#include <QLabel>

#include "data/ContractStatements.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/DbGrid.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"

using platform::FieldType;

TFrm_Pesquisa_Contrato::TFrm_Pesquisa_Contrato(QWidget* owner)
    : SearchForm(owner, contracts::sql::PesquisaContrato_Qr_pesquisa,
                 {platform::fieldDef(QStringLiteral("CPF"), FieldType::FixedText, 20),
                  platform::fieldDef(QStringLiteral("NOME_CONTRATO"), FieldType::Text, 50),
                  platform::fieldDef(QStringLiteral("DATA_NASCIMENTO"), FieldType::Date),
                  platform::fieldDef(QStringLiteral("protocolo"), FieldType::Text, 15)}) {
    setObjectName(QStringLiteral("Frm_Pesquisa_Contrato"));
    setWindowTitle(QStringLiteral("Pesquisa Clientes"));
    Label1 = platform::label(Panel1, "Label1", QStringLiteral("Data:"));
    DateTimePicker1 = new platform::DatePicker(Panel1, QStringLiteral("DateTimePicker1"));
    buildSearch({Label1, DateTimePicker1},
                {{QStringLiteral("protocolo"), QStringLiteral("Protocolo"), 120},
                 {QStringLiteral("CPF"), QString(), 107},
                 {QStringLiteral("NOME_CONTRATO"), QStringLiteral("Nome do Cliente:"), 302}});
    setTabOrder(DateTimePicker1, Edt_Pesquisa);
    resize(580, 400);

    platform::connectGuarded(DateTimePicker1, &platform::DatePicker::userChanged, this,
                             &TFrm_Pesquisa_Contrato::DateTimePicker1Change);
}

QString TFrm_Pesquisa_Contrato::Qr_pesquisaprotocolo() const {
    return chosen(QStringLiteral("protocolo"));
}

void TFrm_Pesquisa_Contrato::FormShow() {
    DateTimePicker1->setDate(platform::Clock::today());
    DateTimePicker1Change();
}

void TFrm_Pesquisa_Contrato::DateTimePicker1Change() {
    Qr_pesquisa->cancelAndClose();
    Qr_pesquisa->paramByName(QStringLiteral("empresa")).setAsInteger(Sessao.cod_empresa);
    Qr_pesquisa->paramByName(QStringLiteral("data")).setAsDate(DateTimePicker1->date());
    Qr_pesquisa->open();
}
