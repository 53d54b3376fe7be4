#pragma once

#include <QDate>
#include <QHash>
#include <QString>

#include "reportengine/DataConnection.h"

namespace platform {
class Connection;
}

// The data subject's dossier: everything the company holds about one document number, as the
// client of a contract and as its guardian, laid out by relatorios/dossie_titular.rav.
namespace contracts {

inline const QString kDossieProjeto = QStringLiteral("dossie_titular");

struct Dossier {
    // Connection "Dv_Dossie_Secao": SECAO, TITULO. One row per part of the dossier.
    reportengine::MemoryConnection secoes;
    // Connection "Dv_Dossie": SECAO and one printed line: a block heading (TITULO), a label and
    // its value (ROTULO, VALOR), or the three cells of a table (C1, C2, C3; bold with NEGRITO).
    reportengine::MemoryConnection linhas;
    // The project's parameters besides the request and issue dates.
    QHash<QString, QString> parametros;
    int contratosTitular = 0;
    int contratosResponsavel = 0;
    int revogados = 0;
    int documentos = 0;
};

// Reads the company's contracts of `cpf` (as client and as guardian), their revocations and
// evidence, and shapes them for the project. `hostWebservice` goes in front of stored paths.
Dossier collectDossier(platform::Connection& connection, int codEmpresa, const QString& cpf,
                       const QString& hostWebservice);

// Records the issue for the session's user and then shows the dossier of `cpf` through the
// report runner; the data is not read when the record cannot be written.
void emiteDossie(const QString& cpf, const QDate& dataSolicitacao);

// The legal time to answer a request for the statement of one's data.
constexpr int kPrazoRespostaDias = 15;

}  // namespace contracts
