// Times of the data subject's dossier for a client with 200 contracts (half of them signed with
// their evidence, one in ten of those revoked) who is also the guardian on 20 more, among the
// generated contracts of other clients; each step beside its floor, the dossier's statements
// prepared once through the MariaDB C client.
//
//   bench_dossier [--host H --port P --user U --password W] [--contracts N] [--runs N]
//
// The server defaults to VELUNOR_TEST_DB_*; the subject's contracts join velunor_bench the first
// time and stay (revocations are never deleted).
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "BenchData.h"
#include "common/U_Classe_Cadastro.h"
#include "contracts/Dossier.h"
#include "contracts/U_Pesquisa_contratos.h"
#include "data/DossierStatements.h"
#include "data/U_Dm_Dados.h"
#include "reportengine/ReportSystem.h"
#include "reportengine/RvProject.h"

namespace {

// Both the subject's own CPF and the guardian CPF on the extra contracts; addSubject also uses it
// to tell whether the rows already exist.
const QString kTitular = QStringLiteral("999.888.777-66");
const QString kWebservice = QStringLiteral("http://assinatura.local:81/LGPD/documentos/");
// 200 own contracts plus 20 as guardian: 220 rows inserted once.
constexpr int kOwn = 200;
constexpr int kAsGuardian = 20;

// A compact JSON signature record stored on each signed contract; the two hashes are 64 repeated
// characters, the length of a hex SHA-256.
QString evidence(const QString& protocolo, const QString& documento) {
    const QJsonObject e{
        {"versao", 1},
        {"protocolo", protocolo},
        {"assinante",
         QJsonObject{
             {"nome", "TITULAR DO DOSSIE"}, {"documento", kTitular}, {"qualidade", "titular"}}},
        {"data_hora_utc", "2024-02-05T12:34:56Z"},
        {"ip", "203.0.113.7"},
        {"navegador", "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 Chrome/120 Mobile"},
        {"termo_sha256", QString(64, QLatin1Char('a'))},
        {"assinatura", QJsonObject{{"tipo", "tracos"}}},
        {"documento", documento},
        {"documento_sha256", QString(64, QLatin1Char('b'))},
    };
    return QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
}

// The subject's own contracts in company 1 and those where the subject is the guardian; their
// protocols start with 1999, a year the generated contracts never use.
void addSubject(bench::BareConnection& db) {
    // Any row with the subject's CPF means the subject was added on an earlier run, so nothing is
    // inserted twice.
    int present = 0;
    bench::BareStatement(db, QStringLiteral("SELECT COUNT(*) FROM contrato WHERE CPF = ?"))
        .run({kTitular},
             [&](const std::vector<bench::Cell>& row) { present = int(row[0].integer); });
    if (present > 0)
        return;
    std::fprintf(stderr, "adding the dossier's subject to %s...\n", qPrintable(bench::kDatabase));
    bench::BareStatement insert(
        db, QStringLiteral(
                "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
                "TIPO_DOCUMENTO, DATA_NASCIMENTO, CIDADE, TELEFONE, EMAIL, ESTADO, TIPO_CONTRATO, "
                "PROTOCOLO, NOME_RESPONSAVEL, CPF_RESPONSAVEL, ASSINATURA, DATA_HORA_ASSINATURA, "
                "LOCAL_ARQUIVO) VALUES (1, 1, ?, '09:30:00', ?, ?, 'CPF', ?, 'CAMPINAS', "
                "'(19)9 8888-7777', ?, 'SP', 1, ?, ?, ?, ?, ?, ?)"));
    bench::BareStatement revoke(
        db, QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                           "COD_USUARIO, CANAL, MOTIVO) VALUES (?, 1, ?, 1, 'Presencial', "
                           "'Não deseja mais o tratamento')"));
    // All 220 contracts and their revocations go in one transaction.
    db.begin();
    for (int i = 0; i < kOwn + kAsGuardian; ++i) {
        // i from 0 to 199 gives the subject's own contracts; 200 to 219 gives contracts of a child
        // with the subject as guardian.
        const bool guardian = i >= kOwn;
        const bool signed_ = i % 2 == 0;
        // "1999" followed by i + 1 padded to 8 digits: i = 0 gives 199900000001, i = 219 gives
        // 199900000220.
        const QString protocolo = QStringLiteral("1999%1").arg(i + 1, 8, 10, QLatin1Char('0'));
        const QString pdf = QStringLiteral("1/%1/assinado-20240205123456.pdf").arg(protocolo);
        // Guardian rows take a child CPF whose last two digits are i % 100 (i = 205 gives
        // "555.444.333-05"), and the subject's name and CPF go in the guardian columns. Unsigned
        // rows leave the signature, its time and the file null.
        insert.run(
            {QDate(2023, 1, 1).addDays(i),
             guardian ? QStringLiteral("FILHO %1 DO TITULAR").arg(i)
                      : QStringLiteral("TITULAR DO DOSSIE"),
             guardian ? QStringLiteral("555.444.333-%1").arg(i % 100, 2, 10, QLatin1Char('0'))
                      : kTitular,
             guardian ? QDate(2015, 1, 1) : QDate(1985, 4, 12),
             QStringLiteral("TITULAR%1@EXEMPLO.COM").arg(i % 5), protocolo,
             guardian ? QStringLiteral("TITULAR DO DOSSIE") : QString(),
             guardian ? kTitular : QString(),
             signed_ ? QVariant(evidence(protocolo, pdf)) : QVariant(),
             signed_ ? QVariant(QDateTime(QDate(2023, 1, 1).addDays(i), QTime(12, 0))) : QVariant(),
             signed_ ? QVariant(pdf) : QVariant()});
        // Signed rows with i a multiple of 10 are revoked, i = 0, 10, …, 210, 22 in all; insertId
        // is that of the contract just inserted.
        if (signed_ && i % 10 == 0)
            revoke.run(
                {qint64(insert.insertId()), QDateTime(QDate(2024, 1, 1).addDays(i), QTime(9, 0))});
    }
    db.commit();
}

void measure(const bench::Options& o) {
    bench::BareConnection db(o, bench::kDatabase);
    addSubject(db);
    bench::Program program(o, 1, kWebservice);
    // Peak resident memory once the program's data module is connected, before any dossier work;
    // printed beside the final peak.
    const long idleKb = bench::vmHwmKb();

    bench::Table table(
        QStringLiteral("Data subject's dossier (median of %1 alternating runs)").arg(o.runs),
        QStringLiteral("ms"));
    // Named values, turned below into the positional order each statement text needs.
    const QList<QPair<QString, QVariant>> named{{QStringLiteral("COD_EMPRESA"), 1},
                                                {QStringLiteral("CPF"), kTitular}};
    bench::BareStatement titular(db, dossier::sql::Qr_Dossie_Titular);
    bench::BareStatement responsavel(db, dossier::sql::Qr_Dossie_Responsavel);
    const QVariantList titularValues =
        bench::positionalValues(dossier::sql::Qr_Dossie_Titular, named);
    const QVariantList responsavelValues =
        bench::positionalValues(dossier::sql::Qr_Dossie_Responsavel, named);

    // Run once outside the timing: its counts fill the table note, and its datasets feed the
    // report layout below.
    contracts::Dossier sample =
        contracts::collectDossier(*Dm_Dados->Conexao, 1, kTitular, Sessao.host_webservice);
    const bench::Pair data = bench::interleaved(
        o.runs,
        [&] { contracts::collectDossier(*Dm_Dados->Conexao, 1, kTitular, Sessao.host_webservice); },
        [&] {
            titular.run(titularValues);
            responsavel.run(responsavelValues);
        });
    table.add(QStringLiteral("Dossier data: both statements and their shaping (floor: the two "
                             "statements)"),
              data.velunor, data.floor,
              QStringLiteral("%1 + %2 contracts, %3 lines")
                  .arg(sample.contratosTitular)
                  .arg(sample.contratosResponsavel)
                  .arg(sample.linhas.rowCount()));

    // Why the guardian's column has an index: the same statement without it.
    const QString noIndexSql = QString(dossier::sql::Qr_Dossie_Responsavel)
                                   .replace(QStringLiteral("from contrato c "),
                                            QStringLiteral("from contrato c IGNORE INDEX "
                                                           "(contrato_cpf_responsavel) "));
    // The IGNORE INDEX hint goes in only where the text contains "from contrato c " exactly;
    // otherwise the statement stays unchanged.
    bench::BareStatement noIndex(db, noIndexSql);
    // -1 leaves the service column empty; at most 5 runs are timed for this row.
    table.add(
        QStringLiteral("Guardian statement, bare, without its index"), -1,
        bench::medianMs(std::min(o.runs, 5), [&] { noIndex.run(responsavelValues); }),
        QStringLiteral("%1 contracts found by scanning %2").arg(kAsGuardian).arg(o.contracts));

    // Registers the sample's datasets under the names the report project reads them by, for the
    // rest of this function.
    reportengine::ConnectionRegistry::Scoped secoes(QStringLiteral("Dv_Dossie_Secao"),
                                                    &sample.secoes);
    reportengine::ConnectionRegistry::Scoped linhas(QStringLiteral("Dv_Dossie"), &sample.linhas);
    // Company 1 is opened for the layout runs and closed again once they end.
    Dm_Dados->Qr_Empresa->paramByName(QStringLiteral("cod_empresa")).setAsInteger(1);
    Dm_Dados->Qr_Empresa->open();
    int pages = 0;
    // Each run loads and opens the project file afresh; the page count kept is the one from the
    // last run.
    const double layout = bench::medianMs(o.runs, [&] {
        reportengine::RvProject project;
        project.setProjectFile(Cadastro::caminho_relatorio(contracts::kDossieProjeto));
        project.open();
        pages = project.generate().pageCount();
    });
    Dm_Dados->Qr_Empresa->cancelAndClose();
    table.add(QStringLiteral("Dossier layout (pages, no output)"), layout, -1,
              QStringLiteral("%1 pages").arg(pages));

    // The button as the user clicks it: the record, the data, the PDF file.
    reportengine::ReportSystem* engine = Dm_Dados->RvSystemMostraRelatorio;
    // Sends the click's report to a file in the program's work directory, whose size the table
    // note reports.
    engine->destination = reportengine::ReportSystem::Destination::File;
    engine->outputFileName = program.work.filePath(QStringLiteral("dossie.pdf"));
    TFrm_Contrato_Cliente window(nullptr);
    window.Me_Cpf->setText(kTitular);
    // Triggers the CPF field's exit handler as if the user had left the field after typing the
    // CPF.
    window.Me_CpfExit();
    // Times the whole click: the record, the data and the PDF file.
    const double click = bench::medianMs(o.runs, [&] { window.Btn_DossieClick(); });
    table.add(QStringLiteral("\"Dossiê do Titular\" click: record, data, PDF file"), click, -1,
              QStringLiteral("%1 KB PDF").arg(QFileInfo(engine->outputFileName).size() / 1024));

    std::printf(
        "Database `%s`: %d contracts of other clients; the client has %d contracts and is the "
        "guardian on %d. Peak memory %ld kB, %ld kB with the data module connected.\n",
        qPrintable(bench::kDatabase), o.contracts, kOwn, kAsGuardian, bench::vmHwmKb(), idleKb);
    table.print();
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runMain(argc, argv, "bench_dossier",
                          QStringLiteral("The data subject's dossier beside its floor."), 20, {},
                          [](const bench::Options& o, const QCommandLineParser&) {
                              measure(o);
                              return 0;
                          });
}
