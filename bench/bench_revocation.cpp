// The revocation's statements on the shared generated database (half the contracts signed, one
// in ten of those revoked), each beside its floor: the same statement prepared once through the
// MariaDB C client. The read the signature poll adds every second, the read of a revocation, and
// a revocation (which stays in the database: revocations are never deleted).
//
//   bench_revocation [--host H --port P --user U --password W] [--contracts N] [--runs N]
//
// The server defaults to VELUNOR_TEST_DB_*; the database velunor_bench is generated when missing.
#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "BenchData.h"
#include "lgpd/Revocation.h"
#include "platform/Connection.h"

// Times each database statement of the revocation module beside a floor, which is the same SQL run
// as a bench::BareStatement on the shared benchmark database. Two connections reach the same
// server: a bench::BareConnection picks the samples and runs the floors, and a
// platform::Connection serves the lgpd calls. Two contracts are sampled from the middle of the
// table. Three reads are then timed against their floors by bench::interleaved, which alternates
// the two closures. Last, a block of signed contracts is revoked, some through lgpd::revoke and
// the rest through two bare inserts. Rows go into a bench::Table, which is printed with peak
// memory at the end; any std::exception ends the run with status 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // o carries the server settings, the contract count and the run count that every step below
    // reads.
    const bench::Options o = bench::parseOptions(
        app, parser, QStringLiteral("The revocation's statements beside their floor."), 50);
    try {
        // This runs before either connection is opened on bench::kDatabase, so both of them find
        // the database in place.
        bench::ensureDatabase(o);
        bench::BareConnection db(o, bench::kDatabase);
        // The connection under test is set up field by field and opened before any lgpd call. It
        // reaches the same database as db through a separate connection object.
        platform::Connection connection(nullptr, QStringLiteral("bench_velunor"));
        connection.providerName = QStringLiteral("MySQL");
        connection.server = o.host;
        connection.port = o.port;
        connection.userName = o.user;
        connection.password = o.password;
        connection.database = bench::kDatabase;
        connection.open();

        // A revoked and a signed, unrevoked contract from the middle of the table.
        const auto sample = [&](const QString& where) {
            // The search starts at contract code o.contracts / 2 and takes the first match at or
            // above it. With 1000 contracts it begins at code 500, so each sample comes from the
            // middle of the table.
            bench::BareStatement q(db, QStringLiteral("SELECT c.COD_CONTRATO, c.COD_EMPRESA, "
                                                      "c.PROTOCOLO FROM contrato c WHERE "
                                                      "c.COD_CONTRATO >= ? AND ") +
                                           where +
                                           QStringLiteral(" ORDER BY c.COD_CONTRATO LIMIT 1"));
            std::tuple<int, int, QString> found;
            // run returns the number of rows. Anything but exactly one row means no contract at or
            // above the midpoint fits the condition, and the benchmark stops rather than time a
            // missing contract.
            if (q.run({o.contracts / 2}, [&](const std::vector<bench::Cell>& row) {
                    found = {int(row[0].integer), int(row[1].integer),
                             QString::fromStdString(row[2].text)};
                }) != 1)
                throw std::runtime_error("no sample contract");
            return found;
        };
        // The revoked sample feeds the poll's hit case and lgpd::revocationOf; the open sample
        // feeds the poll's miss case.
        const auto [revokedCode, revokedCompany, revokedProtocol] = sample(QStringLiteral(
            "EXISTS (SELECT 1 FROM revogacao r WHERE r.COD_CONTRATO=c.COD_CONTRATO)"));
        const auto [openCode, openCompany, openProtocol] =
            sample(QStringLiteral("c.ASSINATURA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                                  "revogacao r WHERE r.COD_CONTRATO=c.COD_CONTRATO)"));
        (void)openCode;
        // This is the floor for revokedAt. It is bound to the same protocol and company that the
        // lgpd call receives, so both sides look up one contract.
        bench::BareStatement poll(
            db, QStringLiteral("select r.DATA_HORA from contrato c join revogacao r on "
                               "r.COD_CONTRATO=c.COD_CONTRATO where c.PROTOCOLO=? and "
                               "c.COD_EMPRESA=?"));
        // This is the floor for lgpd::revocationOf. It is bound to the revoked contract's code.
        bench::BareStatement revocation(
            db, QStringLiteral("select r.COD_CONTRATO, r.DATA_HORA, r.COD_USUARIO, u.NOME, "
                               "r.CANAL, r.MOTIVO from revogacao r left join usuario u on "
                               "u.COD_USUARIO=r.COD_USUARIO and u.COD_EMPRESA=r.COD_EMPRESA "
                               "where r.COD_CONTRATO=?"));

        // The contract window polls through one statement prepared once, as here.
        lgpd::RevocationPoll revocationPoll(connection);
        bench::Table table(QStringLiteral("Revocation (median of %1 alternating runs)").arg(o.runs),
                           QStringLiteral("ms"));
        // p.velunor holds the timing of the first closure and p.floor that of the second;
        // table.add reads them in that order.
        auto p = bench::interleaved(
            o.runs, [&] { revocationPoll.revokedAt(revokedProtocol, revokedCompany); },
            [&] {
                poll.run({revokedProtocol, revokedCompany});
            });
        table.add(QStringLiteral("Poll: revocation of a revoked contract (`lgpd::RevocationPoll`)"),
                  p.velunor, p.floor);
        // For a contract that is not revoked the join finds no row, so this pair times the poll's
        // miss case.
        p = bench::interleaved(
            o.runs, [&] { revocationPoll.revokedAt(openProtocol, openCompany); },
            [&] {
                poll.run({openProtocol, openCompany});
            });
        table.add(QStringLiteral("Poll: revocation of a contract not revoked"), p.velunor, p.floor);
        p = bench::interleaved(
            o.runs, [&] { lgpd::revocationOf(connection, revokedCode); },
            [&] { revocation.run({revokedCode}); });
        table.add(QStringLiteral("A contract's revocation (`lgpd::revocationOf`)"), p.velunor,
                  p.floor);

        // Each run revokes the next signed, unrevoked contract: lock, checks, insert, record.
        std::vector<std::pair<int, int>> todo;
        // The query asks for 2 * (o.runs + 1) signed, unrevoked contracts with codes above
        // o.contracts / 4. Both timed closures take one each per call through next, so this is
        // enough for both. With 50 runs the LIMIT is 102.
        bench::BareStatement(
            db, QStringLiteral("SELECT c.COD_CONTRATO, c.COD_EMPRESA FROM contrato c WHERE "
                               "c.ASSINATURA IS NOT NULL AND c.COD_CONTRATO > ? AND NOT "
                               "EXISTS (SELECT 1 FROM revogacao r WHERE "
                               "r.COD_CONTRATO=c.COD_CONTRATO) ORDER BY c.COD_CONTRATO LIMIT ?"))
            .run({o.contracts / 4, 2 * (o.runs + 1)}, [&](const std::vector<bench::Cell>& row) {
                todo.emplace_back(int(row[0].integer), int(row[1].integer));
            });
        // Revocations stay in the database, so each run uses up unrevoked contracts. Too few left
        // stops the benchmark before any revoke is timed.
        if (todo.size() < size_t(2 * (o.runs + 1)))
            throw std::runtime_error("too few contracts left to revoke: use --regenerate");
        // The floor's inserts use user 1, the same channel and the same reason as the lgpd call
        // below, so both sides write rows of the same shape.
        bench::BareStatement insertRevocation(
            db, QStringLiteral("insert into revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                               "COD_USUARIO, CANAL, MOTIVO) values (?, ?, NOW(), 1, "
                               "'Presencial', 'bench')"));
        bench::BareStatement insertRecord(
            db, QStringLiteral("insert into registro_operacao (COD_EMPRESA, DATA_HORA, ORIGEM, "
                               "COD_USUARIO, OPERACAO) values (?, NOW(3), 'Velunor', 1, "
                               "'Consentimento revogado')"));
        // The floor's first pair of inserts runs inside this transaction, and each floor run ends
        // with a commit.
        db.begin();
        size_t next = 0;
        p = bench::interleaved(
            o.runs,
            [&] {
                const auto [cod, empresa] = todo.at(next++);
                lgpd::Actor actor;
                actor.codEmpresa = empresa;
                actor.codUsuario = 1;
                actor.maquina = QStringLiteral("bench");
                actor.origem = lgpd::OrigemVelunor;
                // A refusal would time a shorter path than a real revocation, so any outcome other
                // than Revoked stops the benchmark.
                if (lgpd::revoke(connection, cod, lgpd::CanalPresencial, QStringLiteral("bench"),
                                 actor)
                        .outcome != lgpd::RevokeOutcome::Revoked)
                    throw std::runtime_error("a revocation was refused");
            },
            [&] {
                const auto [cod, empresa] = todo.at(next++);
                insertRevocation.run({cod, empresa});
                insertRecord.run({empresa});
                // The commit is inside the timed closure, so the floor counts the two inserts
                // together with their commit.
                db.commit();
            });
        table.add(QStringLiteral("Revoke one contract (`lgpd::revoke`; floor: the two inserts "
                                 "in one transaction)"),
                  p.velunor, p.floor);

        // vmHwmKb reports the process's peak resident memory in kB, printed beside the database
        // size.
        std::printf("Database `%s`: %d contracts; peak memory %ld kB.\n",
                    qPrintable(bench::kDatabase), o.contracts, bench::vmHwmKb());
        table.print();
    } catch (const std::exception& e) {
        // Every failure, including a refused revocation or a shortage of contracts, ends here with
        // status 1.
        std::fprintf(stderr, "bench_revocation: %s\n", e.what());
        return 1;
    }
    return 0;
}
