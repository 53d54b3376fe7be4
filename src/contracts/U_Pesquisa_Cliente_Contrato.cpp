/*
 * Builds the client look-up window on SearchForm. Its query groups the company's contracts by
 * document number with a contract count, shown in three columns. FormShow reruns the query for the
 * session's company each time the window appears.
 */
#include "contracts/U_Pesquisa_Cliente_Contrato.h"

#include "data/ContractStatements.h"
#include "data/U_Dm_Dados.h"

using platform::FieldType;

namespace {
// A read-only, required large-integer field for the aggregate count column, which the query
// computes and nobody types.
platform::FieldDef countField(const QString& name) {
    platform::FieldDef d = platform::fieldDef(name, FieldType::LargeInt);
    d.readOnly = true;
    d.required = true;
    return d;
}
}  // namespace

TFrm_Pesquisa_Cliente_Contrato::TFrm_Pesquisa_Cliente_Contrato(QWidget* owner)
    : SearchForm(owner, contracts::sql::PesquisaClienteContrato_Qr_pesquisa,
                 {platform::fieldDef(QStringLiteral("CPF"), FieldType::FixedText, 20),
                  platform::fieldDef(QStringLiteral("NOME_CONTRATO"), FieldType::Text, 50),
                  platform::fieldDef(QStringLiteral("DATA_NASCIMENTO"), FieldType::Date),
                  countField(QStringLiteral("total"))}) {
    setObjectName(QStringLiteral("Frm_Pesquisa_Cliente_Contrato"));
    setWindowTitle(QStringLiteral("Pesquisa Clientes"));
    buildSearch({}, {{QStringLiteral("CPF"), QString(), 98},
                     {QStringLiteral("NOME_CONTRATO"), QStringLiteral("Nome do Cliente:"), 302},
                     {QStringLiteral("total"), QStringLiteral("T. Contrato"), 74}});
    resize(520, 400);
}

QString TFrm_Pesquisa_Cliente_Contrato::Qr_pesquisaCPF() const {
    return chosen(QStringLiteral("CPF"));
}

void TFrm_Pesquisa_Cliente_Contrato::FormShow() {
    // Closing first discards whatever an earlier showing left open, so the company parameter is
    // set on a closed query before it reopens.
    Qr_pesquisa->cancelAndClose();
    Qr_pesquisa->paramByName(QStringLiteral("empresa")).setAsInteger(Sessao.cod_empresa);
    Qr_pesquisa->open();
}
