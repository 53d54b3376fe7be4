// Times of the "Registro de Operações" window's list on a generated record of 1,000,000
// operations (3 companies, one year), each beside the bare statement through QSqlQuery (prepared
// once, forward-only): filtered by protocol, by CPF, by one day, and the window's opening (the
// last 30 days).
//
//   bench_operation_record [--host H] [--port P] [--user U] [--password W] [--runs N]
//                          [--regenerate]
//
// The server defaults to VELUNOR_TEST_DB_*. The database velunor_bench_registro is kept between
// runs and generated only when it is missing or short of rows.
#include <sys/resource.h>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
#include "data/OperationLogStatements.h"
#include "data/Schema.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/Dataset.h"
#include "platform/DatePicker.h"
#include "reports/U_Registro_Operacao.h"
#include "support/TestDb.h"

namespace {
const QString kDatabase = QStringLiteral("velunor_bench_registro");
constexpr int kOperations = 1000000;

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
                                     "WHERE table_schema = ? AND table_name = 'registro_operacao'"),
                      {kDatabase});
    if (!q.next() || q.value(0).toInt() == 0)
        return false;
    QSqlQuery count =
        run(server, QStringLiteral("SELECT COUNT(*) FROM `%1`.registro_operacao").arg(kDatabase));
    return count.next() && count.value(0).toInt() >= kOperations;
}

// One operation every 31 seconds through 2025; about five operations per contract; 20 users.
void generate(const QSqlDatabase& server, const Server& s) {
    std::fprintf(stderr, "generating %s (%d operations)...\n", qPrintable(kDatabase), kOperations);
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
    for (int u = 1; u <= 20; ++u)
        run(db,
            QStringLiteral("INSERT INTO usuario (COD_USUARIO, COD_EMPRESA, LOGIN, NOME, SITUACAO, "
                           "NIVEL) VALUES (?, ?, ?, ?, 1, 0)"),
            {u, 1 + u % 3, QStringLiteral("000.000.000-%1").arg(u, 2, 10, QLatin1Char('0')),
             QStringLiteral("USUARIO %1").arg(u)});
    run(db, QStringLiteral("CREATE TABLE bench_digits (d INT PRIMARY KEY)"));
    run(db,
        QStringLiteral("INSERT INTO bench_digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
    const QString insert = QStringLiteral(
        "INSERT INTO registro_operacao (COD_EMPRESA, DATA_HORA, ORIGEM, COD_USUARIO, USUARIO, "
        "MAQUINA, OPERACAO, OBJETO, CPF, DETALHES) "
        "SELECT 1 + k MOD 3, TIMESTAMP '2025-01-01 00:00:00' + INTERVAL (n * 31) SECOND, "
        " 'Velunor', 1 + n MOD 20, CONCAT('000.000.000-', LPAD(1 + n MOD 20, 2, '0')),"
        " CONCAT('BALCAO-', n MOD 10),"
        " ELT(1 + n MOD 5, 'Contrato emitido', 'Contrato consultado', 'Documento baixado',"
        "  'Documento enviado', 'Contrato consultado'),"
        " CONCAT('2025', LPAD(k, 7, '0'), k MOD 10),"
        " CONCAT(SUBSTR(p,1,3),'.',SUBSTR(p,4,3),'.',SUBSTR(p,7,3),'-',SUBSTR(p,10,2)),"
        " IF(n MOD 5 = 3, CONCAT('{\"arquivo\":\"contrato-', k, '.pdf\"}'), NULL) "
        "FROM (SELECT n, n DIV 5 AS k, LPAD((n DIV 5) MOD 60000, 11, '0') AS p FROM"
        " (SELECT a.d + 10 * b.d + 100 * e.d + 1000 * f.d + 10000 * g.d + 100000 * ? AS n"
        "  FROM bench_digits a, bench_digits b, bench_digits e, bench_digits f, bench_digits g) "
        "x) y ORDER BY n");
    for (int block = 0; block < 10; ++block) {
        run(db, insert, {block});
        std::fprintf(stderr, "  %d%%\n", (block + 1) * 10);
    }
    run(db, QStringLiteral("DROP TABLE bench_digits"));
    run(db, QStringLiteral("ANALYZE TABLE registro_operacao"));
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

// The window's statement prepared once, run forward-only, reading every value of every row.
class Bare {
public:
    Bare(const QSqlDatabase& db, const oplog::sql::Statement& statement) : query_(db) {
        query_.setForwardOnly(true);
        if (!query_.prepare(statement.sql))
            throw std::runtime_error(query_.lastError().text().toStdString());
        for (const auto& [name, value] : statement.values)
            query_.bindValue(QLatin1Char(':') + name, value);
    }
    int operator()() {
        if (!query_.exec())
            throw std::runtime_error(query_.lastError().text().toStdString());
        int rows = 0;
        const int columns = query_.record().count();
        while (query_.next()) {
            for (int c = 0; c < columns; ++c)
                (void)query_.value(c);
            ++rows;
        }
        query_.finish();
        return rows;
    }

private:
    QSqlQuery query_;
};

// The indexes the server picks for a statement, as EXPLAIN names them.
QString plan(const QSqlDatabase& db, const oplog::sql::Statement& statement) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("EXPLAIN ") + statement.sql);
    for (const auto& [name, value] : statement.values)
        q.bindValue(QLatin1Char(':') + name, value);
    if (!q.exec())
        return q.lastError().text();
    QStringList keys;
    while (q.next())
        keys << q.value(QStringLiteral("key")).toString() + QLatin1Char(' ') +
                    q.value(QStringLiteral("Extra")).toString();
    return keys.join(QStringLiteral("; "));
}

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Row {
    QString what;
    double velunor;
    double bareSql;
    int rows;
    QString plan;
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

        // An operation from the middle of the record gives the company, day, protocol and CPF.
        QSqlQuery sample =
            run(db,
                QStringLiteral("SELECT COD_EMPRESA, DATA_HORA, OBJETO, CPF FROM registro_operacao "
                               "WHERE COD_REGISTRO >= ? ORDER BY COD_REGISTRO LIMIT 1"),
                {kOperations / 2});
        if (!sample.next())
            throw std::runtime_error("no sample operation");
        const int empresa = sample.value(0).toInt();
        const QDate dia = sample.value(1).toDateTime().date();
        const QString protocolo = sample.value(2).toString();
        const QString cpf = sample.value(3).toString();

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
        Sessao.cod_empresa = empresa;
        // The window's default period ends at the last day of the record.
        platform::Clock::setFixed(QDateTime(QDate(2025, 12, 31), QTime(18, 0)));

        std::vector<Row> table;
        TFrm_Registro_Operacao w(nullptr);
        const auto measure = [&](const QString& what, const QDate& from, const QDate& to,
                                 const QString& chave) {
            w.Dt_Inicial->setDate(from);
            w.Dt_Final->setDate(to);
            w.Edt_Chave->setText(chave);
            const oplog::sql::Statement statement = oplog::sql::listStatement(w.filter());
            int rows = 0;
            const double v = timeMs(runs, [&] {
                w.Btn_PesquisarClick();
                rows = w.Qr_Registro->recordCount();
            });
            Bare bare(db, statement);
            const double b = timeMs(runs, [&] { bare(); });
            table.push_back({what, v, b, rows, plan(db, statement)});
            std::fprintf(stderr, "  %s done\n", qPrintable(what));
        };
        const QDate first(2025, 1, 1);
        const QDate last(2025, 12, 31);
        measure(QStringLiteral("A protocol, the whole year"), first, last, protocolo);
        measure(QStringLiteral("A CPF, the whole year"), first, last, cpf);
        measure(QStringLiteral("One day"), dia, dia, QString());
        measure(QStringLiteral("A protocol, one day"), dia, dia, protocolo);
        measure(QStringLiteral("Window opening: the last 30 days"), last.addDays(-30), last,
                QString());

        std::printf(
            "Database `%s`: %d operations; company %d; median of %d runs; peak memory %ld MB.\n\n",
            qPrintable(kDatabase), kOperations, empresa, runs, peakKb() / 1024);
        std::printf(
            "| Filter | Velunor (ms) | Bare SQL (ms) | Rows | Plan |\n|---|---:|---:|---:|---|\n");
        for (const Row& r : table)
            std::printf("| %s | %.2f | %.2f | %d | %s |\n", qPrintable(r.what), r.velunor,
                        r.bareSql, r.rows, qPrintable(r.plan));
        w.Qr_Registro->close();
        dm.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_operation_record: %s\n", e.what());
        return 1;
    }
    return 0;
}
