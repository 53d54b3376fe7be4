// Times of the revocation's statements on a generated database of 1,000,000 contracts (half of
// them signed, one in ten of those revoked), each beside the bare statement through QSqlQuery:
// the read the signature poll adds every second, the read of a revocation, and a revocation.
//
//   bench_revocation [--host H] [--port P] [--user U] [--password W] [--runs N] [--regenerate]
//
// The server defaults to VELUNOR_TEST_DB_*. The database velunor_bench_revogacao is kept between
// runs and generated only when it is missing or short of rows.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "data/Schema.h"
#include "lgpd/Revocation.h"
#include "platform/Connection.h"
#include "support/TestDb.h"

namespace {
const QString kDatabase = QStringLiteral("velunor_bench_revogacao");
constexpr int kContracts = 1000000;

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
    // n runs over 0..999,999; every even n is signed.
    const QString insert = QStringLiteral(
        "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
        "DATA_NASCIMENTO, PROTOCOLO, ASSINATURA, DATA_HORA_ASSINATURA) "
        "SELECT 1 + n MOD 3, 1, DATE '2020-01-01' + INTERVAL (n MOD 1826) DAY, '10:00:00', "
        "CONCAT('CLIENTE ', n MOD 300000), CONCAT('000.000.', LPAD(n MOD 300000, 6, '0')), "
        "DATE '1980-01-01', CONCAT(2020 + (n MOD 1826) DIV 366, LPAD(n + 1, 7, '0'), n MOD 10), "
        "IF(n MOD 2 = 0, '{\"versao\":1}', NULL), IF(n MOD 2 = 0, NOW(), NULL) "
        "FROM (SELECT a.d + 10 * b.d + 100 * e.d + 1000 * f.d + 10000 * g.d + 100000 * ? AS n"
        "  FROM bench_digits a, bench_digits b, bench_digits e, bench_digits f, bench_digits g) x "
        "ORDER BY n");
    for (int block = 0; block < 10; ++block) {
        run(db, insert, {block});
        std::fprintf(stderr, "  %d%%\n", (block + 1) * 10);
    }
    run(db, QStringLiteral("DROP TABLE bench_digits"));
    run(db,
        QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                       "COD_USUARIO, CANAL, MOTIVO) SELECT COD_CONTRATO, COD_EMPRESA, NOW(), "
                       "1, 'Presencial', 'gerado' FROM contrato WHERE COD_CONTRATO MOD 20 = 1"));
    run(db, QStringLiteral("ANALYZE TABLE contrato, revogacao"));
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

long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Row {
    QString what;
    double velunor;
    double bareSql;
};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
                                        QStringLiteral("n"), QStringLiteral("50"));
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
        platform::Connection connection(nullptr, QStringLiteral("bench_velunor"));
        connection.providerName = QStringLiteral("MySQL");
        connection.server = s.host;
        connection.port = s.port;
        connection.userName = s.user;
        connection.password = s.password;
        connection.database = kDatabase;
        connection.open();

        // A revoked and a signed, unrevoked contract from the middle of the table.
        const auto sample = [&](const QString& where) {
            QSqlQuery q = run(db,
                              QStringLiteral("SELECT c.COD_CONTRATO, c.COD_EMPRESA, "
                                             "c.PROTOCOLO FROM contrato c WHERE "
                                             "c.COD_CONTRATO >= ? AND ") +
                                  where + QStringLiteral(" ORDER BY c.COD_CONTRATO LIMIT 1"),
                              {kContracts / 2});
            if (!q.next())
                throw std::runtime_error("no sample contract");
            return std::make_tuple(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString());
        };
        const auto [revokedCode, revokedCompany, revokedProtocol] = sample(QStringLiteral(
            "EXISTS (SELECT 1 FROM revogacao r WHERE r.COD_CONTRATO=c.COD_CONTRATO)"));
        const auto [openCode, openCompany, openProtocol] =
            sample(QStringLiteral("c.ASSINATURA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                                  "revogacao r WHERE r.COD_CONTRATO=c.COD_CONTRATO)"));
        (void)openCode;
        const QString pollSql = QStringLiteral(
            "select r.DATA_HORA from contrato c join revogacao r on r.COD_CONTRATO=c.COD_CONTRATO "
            "where c.PROTOCOLO=? and c.COD_EMPRESA=?");

        std::vector<Row> table;
        table.push_back(
            {QStringLiteral("Poll: revocation of a revoked contract (`lgpd::revokedAt`)"),
             timeMs(runs, [&] { lgpd::revokedAt(connection, revokedProtocol, revokedCompany); }),
             timeMs(runs, [&] {
                 bare(db, pollSql, {revokedProtocol, revokedCompany});
             })});
        table.push_back(
            {QStringLiteral("Poll: revocation of a contract not revoked"),
             timeMs(runs, [&] { lgpd::revokedAt(connection, openProtocol, openCompany); }),
             timeMs(runs, [&] {
                 bare(db, pollSql, {openProtocol, openCompany});
             })});
        table.push_back(
            {QStringLiteral("A contract's revocation (`lgpd::revocationOf`)"),
             timeMs(runs, [&] { lgpd::revocationOf(connection, revokedCode); }), timeMs(runs, [&] {
                 bare(db,
                      QStringLiteral("select r.COD_CONTRATO, r.DATA_HORA, r.COD_USUARIO, u.NOME, "
                                     "r.CANAL, r.MOTIVO from revogacao r left join usuario u on "
                                     "u.COD_USUARIO=r.COD_USUARIO and u.COD_EMPRESA=r.COD_EMPRESA "
                                     "where r.COD_CONTRATO=?"),
                      {revokedCode});
             })});

        // Each run revokes the next signed, unrevoked contract: lock, checks, insert, record.
        QSqlQuery candidates =
            run(db,
                QStringLiteral("SELECT c.COD_CONTRATO, c.COD_EMPRESA FROM contrato c WHERE "
                               "c.ASSINATURA IS NOT NULL AND c.COD_CONTRATO > ? AND NOT "
                               "EXISTS (SELECT 1 FROM revogacao r WHERE "
                               "r.COD_CONTRATO=c.COD_CONTRATO) ORDER BY c.COD_CONTRATO LIMIT ?"),
                {kContracts / 4, 2 * (runs + 1)});
        std::vector<std::pair<int, int>> todo;
        while (candidates.next())
            todo.emplace_back(candidates.value(0).toInt(), candidates.value(1).toInt());
        if (todo.size() < size_t(2 * (runs + 1)))
            throw std::runtime_error("too few contracts left to revoke: use --regenerate");
        size_t next = 0;
        const double velunor = timeMs(runs, [&] {
            const auto [cod, empresa] = todo.at(next++);
            lgpd::Actor actor;
            actor.codEmpresa = empresa;
            actor.codUsuario = 1;
            actor.maquina = QStringLiteral("bench");
            actor.origem = lgpd::OrigemVelunor;
            if (lgpd::revoke(connection, cod, lgpd::CanalPresencial, QStringLiteral("bench"), actor)
                    .outcome != lgpd::RevokeOutcome::Revoked)
                throw std::runtime_error("a revocation was refused");
        });
        const double bareRevoke = timeMs(runs, [&] {
            const auto [cod, empresa] = todo.at(next++);
            db.transaction();
            bare(db,
                 QStringLiteral("insert into revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                                "COD_USUARIO, CANAL, MOTIVO) values (?, ?, NOW(), 1, "
                                "'Presencial', 'bench')"),
                 {cod, empresa});
            bare(db,
                 QStringLiteral("insert into registro_operacao (COD_EMPRESA, DATA_HORA, ORIGEM, "
                                "COD_USUARIO, OPERACAO) values (?, NOW(3), 'Velunor', 1, "
                                "'Consentimento revogado')"),
                 {empresa});
            db.commit();
        });
        table.push_back({QStringLiteral("Revoke one contract (`lgpd::revoke`; bare: the two "
                                        "inserts in one transaction)"),
                         velunor, bareRevoke});

        QSqlQuery counted = run(db, QStringLiteral("SELECT COUNT(*) FROM revogacao"));
        counted.next();
        std::printf(
            "Database `%s`: %d contracts, %d revocations; median of %d runs; peak memory "
            "%ld kB.\n\n",
            qPrintable(kDatabase), kContracts, counted.value(0).toInt(), runs, peakKb());
        std::printf("| Operation | Velunor (ms) | Bare SQL (ms) |\n|---|---:|---:|\n");
        for (const Row& r : table)
            std::printf("| %s | %.3f | %.3f |\n", qPrintable(r.what), r.velunor, r.bareSql);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_revocation: %s\n", e.what());
        return 1;
    }
    return 0;
}
