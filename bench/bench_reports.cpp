// Report speed and memory on a generated database of 1,000,000 contracts (300,000 clients,
// five years, three companies): kind 0 over one year of one company, through the real criteria
// window and runner, beside the bare header and detail statements.
//
//   scripts/db-server.sh start /tmp/benchdb 3398
//   build/bench/bench_reports            (VELUNOR_BENCH_DB_HOST / _PORT / _USER to change)
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "common/U_Classe_Cadastro.h"
#include "data/ReportStatements.h"
#include "data/Schema.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "reportengine/PreviewDialog.h"
#include "reportengine/ReportSystem.h"
#include "reports/u_Relatorio_Cliente.h"

namespace {

const QString kBase = QStringLiteral("velunor_bench");
constexpr int kContracts = 1000000;
constexpr int kClients = 300000;
constexpr int kCompanies = 3;
constexpr int kUsersPerCompany = 10;

struct Server {
    QString host = qEnvironmentVariable("VELUNOR_BENCH_DB_HOST", "127.0.0.1");
    int port = qEnvironmentVariableIntValue("VELUNOR_BENCH_DB_PORT")
                   ? qEnvironmentVariableIntValue("VELUNOR_BENCH_DB_PORT")
                   : 3398;
    QString user = qEnvironmentVariable("VELUNOR_BENCH_DB_USER", "root");
};

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

QSqlDatabase connect(const Server& s, const QString& base) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "bench_" + base);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    if (!base.isEmpty())
        db.setDatabaseName(base);
    if (!db.open()) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(db.lastError().text()));
        std::exit(1);
    }
    return db;
}

// Builds velunor_bench unless it already holds the full set of contracts.
void ensureDatabase(const Server& s) {
    {
        QSqlDatabase root = connect(s, QString());
        QSqlQuery q(root);
        q.exec("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='" + kBase +
               "' AND table_name='contrato'");
        if (q.next() && q.value(0).toInt() == 1) {
            QSqlQuery n(root);
            n.exec("SELECT COUNT(*) FROM " + kBase + ".contrato");
            if (n.next() && n.value(0).toInt() == kContracts)
                return;
        }
        std::fprintf(stderr, "generating %s ...\n", qPrintable(kBase));
        exec(root, "DROP DATABASE IF EXISTS " + kBase);
        exec(root, "CREATE DATABASE " + kBase + " CHARACTER SET utf8mb4");
    }
    QSqlDatabase db = connect(s, kBase);
    for (const QString& statement : data::schemaStatements())
        exec(db, statement);
    for (int e = 1; e <= kCompanies; ++e) {
        exec(db, QStringLiteral("INSERT INTO empresa (COD_EMPRESA, NOME, CNPJ) VALUES (%1, "
                                "'EMPRESA DE TESTE %1 LTDA', '12.345.678/0001-9%1')")
                     .arg(e));
        for (int u = 1; u <= kUsersPerCompany; ++u)
            exec(db, QStringLiteral("INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, "
                                    "SITUACAO, NIVEL) VALUES (%1, 'u%1_%2', PASSWORD('x'), "
                                    "'USUARIO %2 DA EMPRESA %1', 1, %3)")
                         .arg(e)
                         .arg(u)
                         .arg(u == 1 ? 1 : 0));
    }
    exec(db, "CREATE TEMPORARY TABLE digitos (d INT PRIMARY KEY)");
    exec(db, "INSERT INTO digitos VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
    exec(db, "CREATE TEMPORARY TABLE mil (n INT PRIMARY KEY)");
    exec(db, "INSERT INTO mil SELECT a.d*100+b.d*10+c.d FROM digitos a, digitos b, digitos c");
    // Contract n: company n%3, spread evenly over 2018-2022, client (n*7919)%300000.
    exec(db, QStringLiteral(
                 "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
                 "TIPO_DOCUMENTO, DATA_NASCIMENTO, CIDADE, ESTADO, TELEFONE, EMAIL, PROTOCOLO) "
                 "SELECT 1 + t.n % 3, "
                 "  (SELECT MIN(COD_USUARIO) FROM usuario) + (t.n % 3) * %2 + (t.n DIV 3) % %2, "
                 "  DATE_ADD('2018-01-01', INTERVAL (t.n DIV 3) * 1826 DIV %3 DAY), "
                 "  SEC_TO_TIME(28800 + t.n % 36000), "
                 "  CONCAT('CLIENTE ', LPAD(t.k, 6, '0')), "
                 "  CONCAT(LPAD(t.k DIV 1000000, 3, '0'), '.', LPAD(t.k DIV 1000 % 1000, 3, '0'), "
                 "         '.', LPAD(t.k % 1000, 3, '0'), '-', LPAD(t.k % 97, 2, '0')), "
                 "  'CPF', DATE_ADD('1950-01-01', INTERVAL t.k % 25000 DAY), 'CAMPINAS', 'SP', "
                 "  '(19)9 9999-0000', 'cliente@example.com', "
                 "  CONCAT(2018 + (t.n DIV 3) * 5 DIV %3, LPAD(t.n + 1, 7, '0'), t.n % 10) "
                 "FROM (SELECT a.n * 1000 + b.n AS n, (a.n * 1000 + b.n) * 7919 % %1 AS k "
                 "      FROM mil a, mil b) t")
                 .arg(kClients)
                 .arg(kUsersPerCompany)
                 .arg(kContracts / kCompanies + 1));
}

void writeConfig(const Server& s, const QString& dir) {
    QFile file(dir + "/config.ini");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream out(&file);
    out << "[configuracao]\nDriver=MySQL\n"
        << "server=" << Cadastro::criptografa_dados(s.host) << "\n"
        << "user=" << Cadastro::criptografa_dados(s.user) << "\n"
        << "password=" << Cadastro::criptografa_dados(QString()) << "\n"
        << "base=" << Cadastro::criptografa_dados(kBase) << "\n"
        << "port=" << s.port << "\n"
        << "[empresa]\ncodigo=1\n[webservice]\nhost=\n";
}

struct Row {
    QString what;
    double seconds;
    QString rows;
    long peakMb;
};

// Runs a statement with the bare driver, reading every value once.
Row bare(QSqlDatabase& db, const QString& what, const reports::ReportStatement& s) {
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(s.sql);
    for (const auto& [name, value] : s.values)
        q.bindValue(":" + name, value);
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
    int rows = 0;
    while (q.next()) {
        for (int c = 0, n = q.record().count(); c < n; ++c)
            q.value(c);
        ++rows;
    }
    return {what, t.nsecsElapsed() / 1e9, QString::number(rows), peakKb() / 1024};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    const Server server;
    ensureDatabase(server);

    QTemporaryDir work;
    writeConfig(server, work.path());
    QDir::setCurrent(work.path());
    platform::Dialogs::Recorder recorder;  // no message box may block a timing
    platform::Dialogs::setRecorder(&recorder);
    TDm_Dados dm;
    dm.DataModuleCreate();
    Sessao.nivel = 1;
    Sessao.cod_usuario = 1;

    reports::ReportCriteria criteria;
    criteria.kind = 0;
    criteria.codEmpresa = Sessao.cod_empresa;
    criteria.nivel = 1;
    criteria.dataInicial = QDate(2021, 1, 1);
    criteria.dataFinal = QDate(2021, 12, 31);

    QList<Row> rows;
    {
        QSqlDatabase db = connect(server, kBase);
        rows << bare(db, "bare header statement (kind 0)", reports::headerStatement(criteria));
        rows << bare(db, "bare detail statement (kind 0)", *reports::detailStatement(criteria));
    }

    TFrm_Relatorio_Cliente window;
    window.show();
    window.Dt_Inicial->setDate(*criteria.dataInicial);
    window.Dt_Final->setDate(*criteria.dataFinal);
    auto* engine = dm.RvSystemMostraRelatorio;

    // Preview: from the click on "Gerar" to the preview showing its first page.
    QElapsedTimer t;
    double toPreview = 0;
    int pages = 0;
    QObject::connect(engine, &reportengine::ReportSystem::previewOpened, &window,
                     [&](reportengine::PreviewDialog* preview) {
                         QTimer::singleShot(0, preview, [&, preview] {
                             toPreview = t.nsecsElapsed() / 1e9;
                             pages = preview->pageCount();
                             preview->close();
                         });
                     });
    t.start();
    window.Btn_Salvar->click();
    rows << Row{"window + runner: first preview page", toPreview,
                QStringLiteral("%1 header, %2 detail, %3 pages")
                    .arg(window.Qr_Cabecalho->recordCount())
                    .arg(window.Qr_Detalhe->recordCount())
                    .arg(pages),
                peakKb() / 1024};

    for (const char* ext : {"pdf", "txt"}) {
        engine->destination = reportengine::ReportSystem::Destination::File;
        engine->outputFileName = work.filePath(QStringLiteral("relatorio.") + ext);
        t.restart();
        window.Btn_Salvar->click();
        const double seconds = t.nsecsElapsed() / 1e9;
        rows << Row{QStringLiteral("window + runner: whole %1").arg(QString(ext).toUpper()),
                    seconds,
                    QStringLiteral("%1 pages, %2 MB")
                        .arg(engine->lastPageCount())
                        .arg(QFileInfo(engine->outputFileName).size() / 1048576.0, 0, 'f', 1),
                    peakKb() / 1024};
    }
    // A run that showed any message did not produce a report: no figures then.
    if (!recorder.shown.isEmpty()) {
        for (const QString& text : recorder.texts())
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return 1;
    }

    std::printf("| step | seconds | rows / output | peak RSS (MB) |\n|---|---:|---|---:|\n");
    for (const Row& r : rows)
        std::printf("| %s | %.2f | %s | %ld |\n", qPrintable(r.what), r.seconds, qPrintable(r.rows),
                    r.peakMb);
    return 0;
}
