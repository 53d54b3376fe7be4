// Times of the data subject's dossier for a client with 200 contracts (half of them signed with
// their evidence, one in ten revoked) who is also the guardian on 20 more, among 200,000
// contracts of other clients; each step beside its bare statements through QSqlQuery, prepared
// once.
//
//   bench_dossier [--host H] [--port P] [--user U] [--password W] [--runs N] [--regenerate]
//
// The server defaults to VELUNOR_TEST_DB_*. The database velunor_bench_dossier is kept between
// runs and generated only when it is missing.
#include <sys/resource.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/U_Classe_Cadastro.h"
#include "contracts/Dossier.h"
#include "contracts/U_Pesquisa_contratos.h"
#include "data/DossierStatements.h"
#include "data/Schema.h"
#include "data/U_Dm_Dados.h"
#include "reportengine/ReportSystem.h"
#include "reportengine/RvProject.h"
#include "support/TestDb.h"

namespace {
const QString kDatabase = QStringLiteral("velunor_bench_dossier");
const QString kTitular = QStringLiteral("999.888.777-66");
constexpr int kOthers = 200000;
constexpr int kOwn = 200;
constexpr int kAsGuardian = 20;

struct Server {
    QString host, user, password;
    int port = 3306;
};

QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + sql).toStdString());
    return q;
}

QSqlDatabase connect(const Server& s, const QString& name, const QString& database) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    if (!database.isEmpty())
        db.setDatabaseName(database);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    return db;
}

bool databaseIsThere(const QSqlDatabase& server) {
    QSqlQuery q = run(server,
                      QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                     "WHERE table_schema = ? AND table_name = 'revogacao'"),
                      {kDatabase});
    return q.next() && q.value(0).toInt() > 0;
}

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

void generate(const QSqlDatabase& server, const Server& s) {
    std::fprintf(stderr, "generating %s...\n", qPrintable(kDatabase));
    run(server, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDatabase));
    run(server,
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
            .arg(kDatabase));
    QSqlDatabase db = connect(s, QStringLiteral("bench_generate"), kDatabase);
    for (const QString& statement : data::schemaStatements())
        run(db, statement);
    run(db, QStringLiteral("INSERT INTO empresa (COD_EMPRESA, NOME, CNPJ) VALUES (1, "
                           "'EMPRESA DO DOSSIE LTDA', '12.345.678/0001-95')"));
    run(db, QStringLiteral("INSERT INTO usuario (COD_USUARIO, COD_EMPRESA, LOGIN, SENHA, NOME, "
                           "SITUACAO, NIVEL) VALUES (1, 1, '111.111.111-11', PASSWORD('a'), "
                           "'ANA ADMIN', 1, 1)"));
    run(db, QStringLiteral("INSERT INTO tipo_contrato (COD_TIPO_CONTRATO, NOME, SITUACAO) VALUES "
                           "(1, 'TERMO DE CONSENTIMENTO GERAL', 1)"));
    run(db, QStringLiteral("CREATE TABLE bench_digits (d INT PRIMARY KEY)"));
    run(db,
        QStringLiteral("INSERT INTO bench_digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
    // Other clients: 200,000 contracts of 60,000 documents, some with a guardian.
    const QString others = QStringLiteral(
        "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
        "TIPO_DOCUMENTO, DATA_NASCIMENTO, CIDADE, TELEFONE, ESTADO, TIPO_CONTRATO, PROTOCOLO, "
        "NOME_RESPONSAVEL, CPF_RESPONSAVEL) "
        "SELECT 1, 1, DATE '2020-01-01' + INTERVAL (n MOD 1826) DAY, '10:00:00', "
        "CONCAT('CLIENTE ', n MOD 60000), CONCAT(SUBSTR(p,1,3),'.',SUBSTR(p,4,3),'.',"
        "SUBSTR(p,7,3),'-',SUBSTR(p,10,2)), 'CPF', DATE '1980-01-01', 'CAMPINAS', "
        "'(19)9 9999-0000', 'SP', 1, CONCAT('2020', LPAD(n + 1, 8, '0')), "
        "IF(n MOD 7 = 0, 'RESPONSAVEL', ''), IF(n MOD 7 = 0, '000.000.000-00', '') "
        "FROM (SELECT n, LPAD(n MOD 60000, 11, '0') AS p FROM (SELECT a.d + 10 * b.d + 100 * e.d "
        "+ 1000 * f.d + 10000 * g.d + 100000 * ? AS n FROM bench_digits a, bench_digits b, "
        "bench_digits e, bench_digits f, bench_digits g) x) y");
    for (int block = 0; block < kOthers / 100000; ++block)
        run(db, others, {block});
    run(db, QStringLiteral("DROP TABLE bench_digits"));

    // The subject's own contracts and those where the subject is the guardian.
    const QString insert = QStringLiteral(
        "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
        "TIPO_DOCUMENTO, DATA_NASCIMENTO, CIDADE, TELEFONE, EMAIL, ESTADO, TIPO_CONTRATO, "
        "PROTOCOLO, NOME_RESPONSAVEL, CPF_RESPONSAVEL, ASSINATURA, DATA_HORA_ASSINATURA, "
        "LOCAL_ARQUIVO) VALUES (1, 1, ?, '09:30:00', ?, ?, 'CPF', ?, 'CAMPINAS', "
        "'(19)9 8888-7777', ?, 'SP', 1, ?, ?, ?, ?, ?, ?)");
    db.transaction();
    for (int i = 0; i < kOwn + kAsGuardian; ++i) {
        const bool guardian = i >= kOwn;
        const QString protocolo = QStringLiteral("2024%1").arg(i + 1, 8, 10, QLatin1Char('0'));
        const bool signed_ = i % 2 == 0;
        const QString pdf = QStringLiteral("1/%1/assinado-20240205123456.pdf").arg(protocolo);
        QSqlQuery q = run(
            db, insert,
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
        if (signed_ && i % 10 == 0)
            run(db,
                QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                               "COD_USUARIO, CANAL, MOTIVO) VALUES (?, 1, ?, 1, 'Presencial', "
                               "'Não deseja mais o tratamento')"),
                {q.lastInsertId(), QDateTime(QDate(2024, 1, 1).addDays(i), QTime(9, 0))});
    }
    db.commit();
    run(db, QStringLiteral("ANALYZE TABLE contrato"));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Median milliseconds of `runs` calls of `work`, after one warm-up call.
double timeMs(int runs, const std::function<void()>& work) {
    work();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// A statement prepared once; each run binds, executes and reads every value, as a dataset does.
class Prepared {
public:
    Prepared(const QSqlDatabase& db, const QString& sql) : q_(db) {
        q_.setForwardOnly(true);
        if (!q_.prepare(sql))
            throw std::runtime_error(q_.lastError().text().toStdString());
    }
    int run(const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i)
            q_.bindValue(i, values.at(i));
        if (!q_.exec())
            throw std::runtime_error(q_.lastError().text().toStdString());
        int rows = 0;
        const int columns = q_.record().count();
        while (q_.next()) {
            for (int c = 0; c < columns; ++c)
                (void)q_.value(c);
            ++rows;
        }
        return rows;
    }

private:
    QSqlQuery q_;
};

// The dossier statements with their named parameters as positional markers.
QString positional(QString sql) {
    return sql.replace(QStringLiteral(":COD_EMPRESA"), QStringLiteral("?"))
        .replace(QStringLiteral(":CPF"), QStringLiteral("?"));
}

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Row {
    QString what;
    double velunor;
    double bareSql;  // < 0: no statement of its own
    QString size;
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const vtest::DbServer env = vtest::DbServer::fromEnvironment();
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Database server."),
                                  QStringLiteral("host"), env.host);
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port."),
                                  QStringLiteral("port"), QString::number(env.port));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User."),
                                  QStringLiteral("user"), env.user);
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password."),
                                      QStringLiteral("password"), env.password);
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per measure."),
                                        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption regenerate(QStringLiteral("regenerate"),
                                        QStringLiteral("Build the database anew."));
    parser.addOptions({host, port, user, password, runsOption, regenerate});
    parser.process(app);
    const Server s{parser.value(host), parser.value(user), parser.value(password),
                   parser.value(port).toInt()};
    const int runs = std::max(1, parser.value(runsOption).toInt());

    try {
        {
            QSqlDatabase server = connect(s, QStringLiteral("bench_server"), QString());
            if (parser.isSet(regenerate) || !databaseIsThere(server))
                generate(server, s);
        }
        QSqlDatabase db = connect(s, QStringLiteral("bench_bare"), kDatabase);

        QTemporaryDir work;
        QDir::setCurrent(work.path());
        {
            QFile ini(QDir(work.path()).filePath(QStringLiteral("config.ini")));
            if (!ini.open(QIODevice::WriteOnly))
                throw std::runtime_error("config.ini");
            QTextStream out(&ini);
            out << "[configuracao]\nDriver=MySQL\n"
                << "server=" << Cadastro::criptografa_dados(s.host) << "\n"
                << "user=" << Cadastro::criptografa_dados(s.user) << "\n"
                << "password=" << Cadastro::criptografa_dados(s.password) << "\n"
                << "base=" << Cadastro::criptografa_dados(kDatabase) << "\n"
                << "port=" << s.port << "\n[empresa]\ncodigo=1"
                << "\n[webservice]\nhost=http://assinatura.local:81/LGPD/documentos/\n";
        }
        auto dm = std::make_unique<TDm_Dados>();
        dm->DataModuleCreate();
        if (!dm->Conexao->isOpen())
            throw std::runtime_error("the data module did not connect");
        Sessao.cod_usuario = 1;
        Sessao.nivel = 1;
        const long rssStart = maxRssKb();

        std::vector<Row> table;
        const QVariantList values{1, kTitular};
        Prepared titular(db, positional(dossier::sql::Qr_Dossie_Titular));
        Prepared responsavel(db, positional(dossier::sql::Qr_Dossie_Responsavel));
        const auto bareBoth = [&] {
            titular.run(values);
            responsavel.run(values);
        };

        contracts::Dossier sample =
            contracts::collectDossier(*Dm_Dados->Conexao, 1, kTitular, Sessao.host_webservice);
        const double collect = timeMs(runs, [&] {
            contracts::collectDossier(*Dm_Dados->Conexao, 1, kTitular, Sessao.host_webservice);
        });
        table.push_back({QStringLiteral("Dossier data: both statements and their shaping"), collect,
                         timeMs(runs, bareBoth),
                         QStringLiteral("%1 + %2 contracts, %3 lines")
                             .arg(sample.contratosTitular)
                             .arg(sample.contratosResponsavel)
                             .arg(sample.linhas.rowCount())});

        // Why the guardian's column has an index: the same statement without it.
        Prepared noIndex(db, positional(QString(dossier::sql::Qr_Dossie_Responsavel)
                                            .replace(QStringLiteral("from contrato c "),
                                                     QStringLiteral("from contrato c IGNORE "
                                                                    "INDEX (contrato_cpf_"
                                                                    "responsavel) "))));
        table.push_back({QStringLiteral("Guardian statement, bare, without its index"), -1,
                         timeMs(std::min(runs, 5), [&] { noIndex.run(values); }),
                         QStringLiteral("%1 contracts").arg(kAsGuardian)});

        reportengine::ConnectionRegistry::Scoped secoes(QStringLiteral("Dv_Dossie_Secao"),
                                                        &sample.secoes);
        reportengine::ConnectionRegistry::Scoped linhas(QStringLiteral("Dv_Dossie"),
                                                        &sample.linhas);
        Dm_Dados->Qr_Empresa->paramByName(QStringLiteral("cod_empresa")).setAsInteger(1);
        Dm_Dados->Qr_Empresa->open();
        int pages = 0;
        const double layout = timeMs(runs, [&] {
            reportengine::RvProject project;
            project.setProjectFile(Cadastro::caminho_relatorio(contracts::kDossieProjeto));
            project.open();
            pages = project.generate().pageCount();
        });
        Dm_Dados->Qr_Empresa->cancelAndClose();
        table.push_back({QStringLiteral("Dossier layout (pages, no output)"), layout, -1,
                         QStringLiteral("%1 pages").arg(pages)});

        // The button as the user clicks it: the record, the data, the PDF file.
        reportengine::ReportSystem* engine = Dm_Dados->RvSystemMostraRelatorio;
        engine->destination = reportengine::ReportSystem::Destination::File;
        engine->outputFileName = work.filePath(QStringLiteral("dossie.pdf"));
        TFrm_Contrato_Cliente window(nullptr);
        window.Me_Cpf->setText(kTitular);
        window.Me_CpfExit();
        const double whole = timeMs(runs, [&] { window.Btn_DossieClick(); });
        table.push_back(
            {QStringLiteral("\"Dossiê do Titular\" click: record, data, PDF file"), whole, -1,
             QStringLiteral("%1 KB PDF").arg(QFileInfo(engine->outputFileName).size() / 1024)});
        QSqlQuery records =
            run(db, QStringLiteral("SELECT COUNT(*) FROM registro_operacao WHERE OPERACAO=?"),
                {QStringLiteral("Dossiê emitido")});
        records.next();

        std::printf(
            "Database `%s`: %d contracts of other clients; the client has %d contracts "
            "and is the guardian on %d; median of %d runs.\n\n",
            qPrintable(kDatabase), kOthers, kOwn, kAsGuardian, runs);
        std::printf("| Operation | Velunor (ms) | Bare SQL (ms) | Size |\n|---|---:|---:|---:|\n");
        const auto ms = [](double v) {
            return v < 0 ? QStringLiteral("—") : QString::number(v, 'f', 2);
        };
        for (const Row& r : table)
            std::printf("| %s | %s | %s | %s |\n", qPrintable(r.what), qPrintable(ms(r.velunor)),
                        qPrintable(ms(r.bareSql)), qPrintable(r.size));
        std::printf(
            "\nMax RSS: %ld KB after start, %ld KB at the end. Dossier issues on "
            "record: %lld.\n",
            rssStart, maxRssKb(), records.value(0).toLongLong());
        dm.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_dossier: %s\n", e.what());
        return 1;
    }
    return 0;
}
