// Times of the look-up windows' statements on a generated database of 1,000,000 contracts
// (300,000 clients, 5 years, 3 companies), each beside the bare statement through QSqlQuery.
//
//   bench_lookups [--host H] [--port P] [--user U] [--password W] [--runs N] [--regenerate]
//
// The server defaults to VELUNOR_TEST_DB_*. The database velunor_bench is kept between runs and
// generated only when it is missing or short of rows.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/U_Classe_Cadastro.h"
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"
#include "contracts/U_Pesquisa_Cliente_Contrato.h"
#include "contracts/U_Pesquisa_contratos.h"
#include "data/Schema.h"
#include "data/U_Dm_Dados.h"
#include "platform/DatePicker.h"
#include "platform/MaskEdit.h"
#include "support/TestDb.h"

namespace {
const QString kDatabase = QStringLiteral("velunor_bench");
constexpr int kContracts = 1000000;
constexpr int kClients = 300000;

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

bool benchDatabaseIsThere(const QSqlDatabase& server) {
    QSqlQuery q = run(server,
                      QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                     "WHERE table_schema = ? AND table_name = 'contrato'"),
                      {kDatabase});
    if (!q.next() || q.value(0).toInt() == 0)
        return false;
    QSqlQuery count =
        run(server, QStringLiteral("SELECT COUNT(*) FROM `%1`.contrato").arg(kDatabase));
    return count.next() && count.value(0).toInt() >= kContracts;
}

void generate(const QSqlDatabase& server, const Server& s) {
    std::fprintf(stderr, "generating %s (%d contracts)...\n", qPrintable(kDatabase), kContracts);
    run(server, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDatabase));
    run(server,
        QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
            .arg(kDatabase));
    QSqlDatabase db = connect(s, QStringLiteral("bench_generate"), kDatabase);
    for (const QString& statement : data::schemaStatements())
        run(db, statement);
    for (int e = 1; e <= 3; ++e)
        run(db, QStringLiteral("INSERT INTO empresa (COD_EMPRESA, NOME) VALUES (?, ?)"),
            {e, QStringLiteral("EMPRESA %1").arg(e)});
    run(db, QStringLiteral("CREATE TABLE bench_digits (d INT PRIMARY KEY)"));
    run(db,
        QStringLiteral("INSERT INTO bench_digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
    // n runs over 0..999,999; client c = n mod 300,000 always falls in company 1 + c mod 3.
    const QString insert =
        QStringLiteral(
            "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
            "TIPO_DOCUMENTO,"
            " DATA_NASCIMENTO, CIDADE, TELEFONE, ESTADO, TIPO_CONTRATO, PROTOCOLO, ASSINATURA, "
            "LOCAL_ARQUIVO) "
            "SELECT 1 + c MOD 3, 1, DATE '2020-01-01' + INTERVAL (n MOD 1826) DAY, "
            "SEC_TO_TIME(28800 + n MOD 36000),"
            " CONCAT(ELT(1 + c MOD 10, "
            "'ANA','BRUNO','CARLA','DIEGO','ELISA','FABIO','GABRIELA','HUGO','IARA','JOAO'),"
            "  ' ', ELT(1 + (c DIV 10) MOD 10, "
            "'ALVES','BARROS','COSTA','DIAS','FARIAS','GOMES','LIMA','MOURA',"
            "  'NUNES','SOUZA'), ' ', c),"
            " CONCAT(SUBSTR(p,1,3),'.',SUBSTR(p,4,3),'.',SUBSTR(p,7,3),'-',SUBSTR(p,10,2)), 'CPF',"
            " DATE '1940-01-01' + INTERVAL (c MOD 25000) DAY, 'SAO PAULO', '(11)      -', 'SP', 1,"
            " CONCAT(2020 + (n MOD 1826) DIV 366, LPAD(n + 1, 7, '0'), n MOD 10),"
            " IF(n MOD 2 = 0, 'assinado', NULL), IF(n MOD 4 = 0, CONCAT('contratos/', n + 1, "
            "'.pdf'), NULL) "
            "FROM (SELECT n, n MOD %1 AS c, LPAD(n MOD %1, 11, '0') AS p FROM"
            " (SELECT a.d + 10 * b.d + 100 * e.d + 1000 * f.d + 10000 * g.d + 100000 * ? AS n"
            "  FROM bench_digits a, bench_digits b, bench_digits e, bench_digits f, bench_digits "
            "g) x) y "
            "ORDER BY n")
            .arg(kClients);
    for (int block = 0; block < 10; ++block) {
        run(db, insert, {block});
        std::fprintf(stderr, "  %d%%\n", (block + 1) * 10);
    }
    run(db, QStringLiteral("DROP TABLE bench_digits"));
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

// Runs a statement and reads every value of every row, as a dataset does.
int bare(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            (void)q.value(c);
        ++rows;
    }
    return rows;
}

void reopen(platform::Dataset* ds) {
    ds->cancel();
    ds->close();
    ds->open();
}

struct Row {
    QString what;
    double velunor;
    double bareSql;  // < 0: no statement of its own
    int rows;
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
            if (parser.isSet(regenerate) || !benchDatabaseIsThere(server))
                generate(server, s);
        }
        QSqlDatabase db = connect(s, QStringLiteral("bench_bare"), kDatabase);

        // A contract from the middle of the table gives the company, day, protocol and client.
        QSqlQuery sample =
            run(db,
                QStringLiteral("SELECT COD_EMPRESA, PROTOCOLO, DATA, CPF, NOME_CONTRATO FROM "
                               "contrato WHERE COD_CONTRATO >= ? ORDER BY COD_CONTRATO LIMIT 1"),
                {kContracts / 2});
        if (!sample.next())
            throw std::runtime_error("no sample contract");
        const int empresa = sample.value(0).toInt();
        const QString protocolo = sample.value(1).toString();
        const QDate dia = sample.value(2).toDate();
        const QString cpf = sample.value(3).toString();
        const QString nome = sample.value(4).toString();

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
                << "port=" << s.port << "\n[empresa]\ncodigo=" << empresa
                << "\n[webservice]\nhost=\n";
        }
        auto dm = std::make_unique<TDm_Dados>();
        dm->DataModuleCreate();
        if (!dm->Conexao->isOpen())
            throw std::runtime_error("the data module did not connect");

        std::vector<Row> table;
        auto measure = [&](const QString& what, const std::function<int()>& velunor,
                           const QString& sql, const QVariantList& values) {
            int rows = 0;
            const double v = timeMs(runs, [&] { rows = velunor(); });
            const double b = sql.isEmpty() ? -1 : timeMs(runs, [&] { bare(db, sql, values); });
            table.push_back({what, v, b, rows});
            std::fprintf(stderr, "  %s done\n", qPrintable(what));
        };

        platform::Dataset* status = Dm_Dados->Qr_Contrato_status;
        status->paramByName(QStringLiteral("cod_contrato")).setAsString(protocolo);
        status->paramByName(QStringLiteral("cod_empresa")).setAsInteger(empresa);
        measure(QStringLiteral("Signature poll (`Qr_Contrato_status`)"),
                [&] {
                    reopen(status);
                    return status->recordCount();
                },
                status->sql(), {protocolo, empresa});

        platform::Dataset* contrato = Dm_Dados->Qr_Contrato;
        contrato->paramByName(QStringLiteral("cod_contrato")).setAsString(protocolo);
        contrato->paramByName(QStringLiteral("cod_empresa")).setAsInteger(empresa);
        measure(QStringLiteral("Contract by protocol (`Qr_Contrato`)"),
                [&] {
                    reopen(contrato);
                    return contrato->recordCount();
                },
                contrato->sql(), {protocolo, empresa});

        {
            TFrm_Pesquisa_Contrato w(nullptr);
            w.DateTimePicker1->setDate(dia);
            measure(QStringLiteral("Contract search: one day"),
                    [&] {
                        w.DateTimePicker1Change();
                        return w.Qr_pesquisa->recordCount();
                    },
                    w.Qr_pesquisa->sql(), {empresa, dia});
        }

        int clientRows = 0;
        const QString clientSql = QStringLiteral(
            "SELECT CPF, NOME_CONTRATO, DATA_NASCIMENTO, count(COD_CONTRATO)as total FROM "
            "`contrato` where\n"
            "COD_EMPRESA=? GROUP by CPF  order by NOME_CONTRATO");
        measure(QStringLiteral("Client search: window opening"),
                [&] {
                    TFrm_Pesquisa_Cliente_Contrato w(nullptr);
                    w.show();
                    clientRows = w.Qr_pesquisa->recordCount();
                    w.hide();
                    return clientRows;
                },
                clientSql, {empresa});
        {
            TFrm_Pesquisa_Cliente_Contrato w(nullptr);
            w.show();
            w.Edt_Pesquisa->setFocus();
            // The keystroke that finishes the sample client's name: the scan runs deep into the
            // list.
            const QString prefix = nome.left(nome.size() - 1);
            const QChar last = nome.at(nome.size() - 1);
            measure(QStringLiteral("Client search: one keystroke"),
                    [&] {
                        w.Edt_Pesquisa->setText(prefix);
                        QTest::keyClick(w.Edt_Pesquisa, last.toLatin1());
                        return w.Qr_pesquisa->recNo() + 1;
                    },
                    QString(), {});
            table.back().what += QStringLiteral(" (row reached)");
        }

        platform::Dataset* cliente = Dm_Dados->QrContrato_Cliente;
        cliente->paramByName(QStringLiteral("cod")).setAsString(likeLiteral(cpf));
        measure(QStringLiteral("Newest contract of a client (`QrContrato_Cliente`)"),
                [&] {
                    reopen(cliente);
                    return cliente->recordCount();
                },
                cliente->sql(), {likeLiteral(cpf)});

        {
            TFrm_Contrato_Cliente w(nullptr);
            w.Dt_Inicial->setDate(QDate(2015, 1, 1));
            w.Dt_Final->setDate(QDate(2030, 12, 31));
            w.Me_Cpf->setText(cpf);
            measure(QStringLiteral("Contracts of a client (all years)"),
                    [&] {
                        w.Dt_InicialChange();
                        return w.Qr_Mostra_Contrato->recordCount();
                    },
                    w.Qr_Mostra_Contrato->sql(),
                    {empresa, cpf, QDate(2015, 1, 1), QDate(2030, 12, 31)});
        }

        std::printf(
            "Database `%s`: %d contracts; company %d, %d clients in its list; median of %d "
            "runs.\n\n",
            qPrintable(kDatabase), kContracts, empresa, clientRows, runs);
        std::printf("| Operation | Velunor (ms) | Bare SQL (ms) | Rows |\n|---|---:|---:|---:|\n");
        for (const Row& r : table) {
            const QString bareText =
                r.bareSql < 0 ? QStringLiteral("—") : QString::number(r.bareSql, 'f', 2);
            std::printf("| %s | %.2f | %s | %d |\n", qPrintable(r.what), r.velunor,
                        qPrintable(bareText), r.rows);
        }
        dm.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lookups: %s\n", e.what());
        return 1;
    }
    return 0;
}
