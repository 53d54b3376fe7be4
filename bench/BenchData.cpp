/*
 * Prepares benchmark runs: it reads the database server, size and run count from the command line
 * or environment, and reuses or rebuilds a generated database whose rows are all computed in SQL
 * from sequence numbers. It also supplies a bare MariaDB/MySQL C client connection and prepared
 * statement that the benchmarks measure as the floor, along with timing medians, memory and CPU
 * readings, a printed table and child-process runs. runMain ties these together: it parses the
 * options, calls ensureDatabase, then hands control to the benchmark body. A BareStatement binds
 * its parameters again on every execute, but binds its result buffers only once and reuses one row
 * of cells for every fetch.
 */
#include "BenchData.h"

#include <sys/resource.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/U_Classe_Cadastro.h"
#include "data/Schema.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Statement.h"

namespace bench {

namespace {

// Falls back when the variable is unset, is not a number or is not positive, so "0", "-5" and
// "abc" all give `fallback`.
int envInt(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// Every error in this file leaves through this exception, which runMain catches and prints.
[[noreturn]] void failWith(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

}  // namespace

// Each option's default is the environment's value, so a command-line value overrides the
// environment. The parsed host, port and user always replace the struct's defaults, so an unset
// variable with no option leaves them empty or zero.
Options parseOptions(QCoreApplication& app, QCommandLineParser& parser, const QString& about,
                     int defaultRuns, const QList<QCommandLineOption>& extra) {
    Options o;
    const QString envHost = qEnvironmentVariable("VELUNOR_TEST_DB_HOST");
    const QString envUser = qEnvironmentVariable("VELUNOR_TEST_DB_USER");
    // Falls back to 0 when unset, so with neither the variable nor --port the check below stops
    // the program.
    const int envPort = envInt("VELUNOR_TEST_DB_PORT", 0);
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Database server (VELUNOR_TEST_DB_HOST)."),
                                  QStringLiteral("host"), envHost);
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port (VELUNOR_TEST_DB_PORT)."),
                                  QStringLiteral("port"), QString::number(envPort));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("User (VELUNOR_TEST_DB_USER)."),
                                  QStringLiteral("user"), envUser);
    const QCommandLineOption password(
        QStringLiteral("password"), QStringLiteral("Password (VELUNOR_TEST_DB_PASSWORD)."),
        QStringLiteral("password"), qEnvironmentVariable("VELUNOR_TEST_DB_PASSWORD"));
    const QCommandLineOption contracts(
        QStringLiteral("contracts"),
        QStringLiteral("Contracts in the generated database (VELUNOR_BENCH_CONTRACTS)."),
        QStringLiteral("n"), QString::number(envInt("VELUNOR_BENCH_CONTRACTS", o.contracts)));
    const QCommandLineOption runs(
        QStringLiteral("runs"), QStringLiteral("Runs per measure (VELUNOR_BENCH_RUNS)."),
        QStringLiteral("n"), QString::number(envInt("VELUNOR_BENCH_RUNS", defaultRuns)));
    const QCommandLineOption regenerate(QStringLiteral("regenerate"),
                                        QStringLiteral("Build the database anew."));
    parser.setApplicationDescription(about);
    parser.addHelpOption();
    parser.addOptions({host, port, user, password, contracts, runs, regenerate});
    parser.addOptions(extra);
    // QCommandLineParser::process handles --help and unknown options itself and ends the process
    // on them.
    parser.process(app);
    o.host = parser.value(host);
    o.port = parser.value(port).toInt();
    o.user = parser.value(user);
    o.password = parser.value(password);
    // Sizes are clamped: --contracts 500 or a non-number (toInt gives 0) becomes 3000, and --runs
    // 0 becomes 1.
    o.contracts = std::max(3000, parser.value(contracts).toInt());
    o.runs = std::max(1, parser.value(runs).toInt());
    o.regenerate = parser.isSet(regenerate);
    // A missing server exits with code 2 before any connection is tried, which keeps it apart from
    // the 1 that runMain returns for a failure.
    if (o.host.isEmpty() || o.port <= 0 || o.user.isEmpty()) {
        std::fprintf(stderr,
                     "No database server: set VELUNOR_TEST_DB_HOST, VELUNOR_TEST_DB_PORT and "
                     "VELUNOR_TEST_DB_USER (and VELUNOR_TEST_DB_PASSWORD), or give --host, "
                     "--port and --user. scripts/db-server.sh start DIR PORT starts one.\n");
        std::exit(2);
    }
    return o;
}

int runMain(int argc, char** argv, const char* name, const QString& about, int defaultRuns,
            const QList<QCommandLineOption>& extra, const Body& body) {
    // Set only when unset or empty, and before the application object exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application app(argc, argv);
    QCommandLineParser parser;
    const Options options = parseOptions(app, parser, about, defaultRuns, extra);
    // Failures from building the database or from the body are printed as "name: message" and give
    // exit code 1.
    try {
        ensureDatabase(options);
        return body(options, parser);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
}

// A benchmark passes this in `extra`; runChild then starts the same program with --memory CASE so
// each case runs in a fresh process.
QCommandLineOption memoryOption() {
    return QCommandLineOption(QStringLiteral("memory"),
                              QStringLiteral("Internal: one memory case in this process."),
                              QStringLiteral("case"));
}

// Carries the server and the contract count but not --runs or --regenerate, so a child's
// ensureDatabase finds the size already stored and does not rebuild.
QStringList childArguments(const Options& options) {
    return {QStringLiteral("--host"),      options.host,
            QStringLiteral("--port"),      QString::number(options.port),
            QStringLiteral("--user"),      options.user,
            QStringLiteral("--password"),  options.password,
            QStringLiteral("--contracts"), QString::number(options.contracts)};
}

// ---------------------------------------------------------------------------------------------
// The generated database

namespace {

// Raised whenever the generated data changes, so that older databases are made anew.
constexpr int kGeneratorVersion = 3;

// Contract n's columns, shared by the contracts and the operations that concern them: the
// contract's number n from `seq`, its client c, the client's digits p and the day d.
QString contractOf(const QString& seq, const Options& o) {
    // `seq` is an SQL expression that stands for every %1, and the columns derive from it. Example
    // with 3000 contracts (900 clients) and n = 905: c = 5, p = '00000000005', and d = 2020-01-01
    // plus 905 days, a day in 2022.
    return QStringLiteral(
               "%1 AS n, (%1) MOD %2 AS c, LPAD((%1) MOD %2, 11, '0') AS p, "
               "DATE '2020-01-01' + INTERVAL ((%1) MOD %3) DAY AS d")
        .arg(seq)
        .arg(o.clients())
        .arg(kDays);
}
// Picks one of the ten users of the contract's own company. The company index c MOD 3 selects a
// block of codes (e-1)*10+1..e*10, and n DIV 3 cycles through that block. Example: n = 905 and c =
// 5 give 2*10 + 1 + (301 MOD 10) = 22, which is user 2 of company 3.
const QString kUserOf =
    QStringLiteral("(c MOD 3) * %1 + 1 + (n DIV 3) MOD %1").arg(kUsersPerCompany);
// Groups the eleven digits of p as ddd.ddd.ddd-dd, so '00000000005' becomes '000.000.000-05'.
const QString kCpfOf =
    QStringLiteral("CONCAT(SUBSTR(p,1,3),'.',SUBSTR(p,4,3),'.',SUBSTR(p,7,3),'-',SUBSTR(p,10,2))");
// The protocol joins the year of d, n + 1 padded to seven digits, and the last digit of n. For n =
// 905 in 2022 this gives '2022' + '0000906' + '5'.
const QString kProtocolOf = QStringLiteral("CONCAT(YEAR(d), LPAD(n + 1, 7, '0'), n MOD 10)");

// Returns the contract count recorded for this generator version, or -1 when there is no such row,
// or when the database or table is missing and the query throws. If several rows matched, the last
// one read would win.
int storedSize(BareConnection& server) {
    int size = -1;
    try {
        BareStatement q(server, QStringLiteral("SELECT contracts FROM `%1`.bench_info WHERE "
                                               "version = %2")
                                    .arg(kDatabase)
                                    .arg(kGeneratorVersion));
        q.run({}, [&](const std::vector<Cell>& row) { size = static_cast<int>(row[0].integer); });
    } catch (const std::exception&) {
        return -1;  // no database or no table: generate
    }
    return size;
}

// Drops and recreates the whole database, so any operations added earlier are lost with it. The
// connection without a database lives in its own block and closes before the connection to the new
// database opens.
void generate(const Options& o) {
    QElapsedTimer clock;
    clock.start();
    std::fprintf(stderr, "generating %s: %d contracts, %d clients...\n", qPrintable(kDatabase),
                 o.contracts, o.clients());
    {
        // Opened without a database because that database is about to be dropped.
        BareConnection server(o, QString());
        server.query(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDatabase));
        server.query(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE "
                                    "utf8mb4_unicode_ci")
                         .arg(kDatabase));
    }
    BareConnection db(o, kDatabase);
    for (const QString& statement : data::schemaStatements())
        db.query(statement);
    // Three companies of ten users each give user codes 1 to 30.
    for (int e = 1; e <= kCompanies; ++e) {
        db.query(QStringLiteral("INSERT INTO empresa (COD_EMPRESA, NOME, CNPJ) VALUES (%1, "
                                "'EMPRESA DE TESTE %1 LTDA', '12.345.678/0001-9%1')")
                     .arg(e));
        // Logins are document numbers, as the signature service expects; user 1 is the
        // administrator of company 1, with a valid CPF.
        for (int u = 1; u <= kUsersPerCompany; ++u) {
            // Codes run on across companies; for example company 2, user 3 gets code 13.
            const int code = (e - 1) * kUsersPerCompany + u;
            // Every code except 1 gets its code zero-padded to three digits in front of a fixed
            // suffix, for example 13 becomes "013.444.777-00".
            const QString login =
                code == 1 ? QStringLiteral("111.444.777-35")
                          : QStringLiteral("%1.444.777-00").arg(code, 3, 10, QLatin1Char('0'));
            // NIVEL is 1 only for the first user of each company, and 0 for the rest.
            db.query(QStringLiteral("INSERT INTO usuario (COD_USUARIO, COD_EMPRESA, LOGIN, SENHA, "
                                    "NOME, SITUACAO, NIVEL) VALUES (%1, %2, '%3', "
                                    "PASSWORD('senha'), 'USUARIO %4 DA EMPRESA %2', 1, %5)")
                         .arg(code)
                         .arg(e)
                         .arg(login)
                         .arg(u)
                         .arg(u == 1 ? 1 : 0));
        }
    }
    // Only company 1 gets a contract template.
    db.query(QStringLiteral(
        "UPDATE empresa SET MODELO_CONTRATO = 'Termo de {{NOME_CLIENTE}}, {{TIPO_DOCUMENTO}} "
        "{{DOCUMENTO_CLIENTE}}, de {{CIDADE}}/{{ESTADO}}.\\n[CONSENTIMENTO]Consinto com o "
        "tratamento dos meus dados.[/CONSENTIMENTO]' WHERE COD_EMPRESA = 1"));
    // Every generated contract refers to this single contract type, 1.
    db.query(
        QStringLiteral("INSERT INTO tipo_contrato (COD_TIPO_CONTRATO, NOME, SITUACAO) "
                       "VALUES (1, 'ATENDIMENTO', 1)"));
    // Contract n: client c = n mod clients (all of a client's contracts in company 1 + c mod 3),
    // its company's users in turn, days cycling over five years.
    const QString insert =
        QStringLiteral(
            "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
            "TIPO_DOCUMENTO, DATA_NASCIMENTO, CIDADE, TELEFONE, EMAIL, ESTADO, TIPO_CONTRATO, "
            "PROTOCOLO, ASSINATURA, DATA_HORA_ASSINATURA, LOCAL_ARQUIVO) "
            "SELECT 1 + c MOD 3, %1, d, SEC_TO_TIME(28800 + n MOD 36000),"
            " CONCAT(ELT(1 + c MOD 10, 'ANA','BRUNO','CARLA','DIEGO','ELISA','FABIO','GABRIELA',"
            "  'HUGO','IARA','JOAO'), ' ', ELT(1 + (c DIV 10) MOD 10, 'ALVES','BARROS','COSTA',"
            "  'DIAS','FARIAS','GOMES','LIMA','MOURA','NUNES','SOUZA'), ' ', c),"
            " %2, 'CPF', DATE '1940-01-01' + INTERVAL (c MOD 25000) DAY, 'CAMPINAS',"
            " '(19)9 9999-0000', 'cliente@example.com', 'SP', 1, %3,"
            " IF(n MOD 2 = 0, '{\"versao\":1}', NULL),"
            " IF(n MOD 2 = 0, TIMESTAMP(d, '18:00:00'), NULL),"
            " IF(n MOD 4 = 0, CONCAT('contratos/', n + 1, '.pdf'), NULL) "
            "FROM (SELECT %4 FROM seq_%5_to_%6) s ORDER BY n")
            .arg(kUserOf, kCpfOf, kProtocolOf, contractOf(QStringLiteral("seq"), o));
    // Each INSERT ... SELECT reads at most 200000 numbers from the server's seq_FROM_to_TO
    // sequence table. The markers %5 and %6, left unfilled above, get `from` and `to` for each
    // block. With 450000 contracts the blocks are 0–199999, 200000–399999 and 400000–449999. HORA
    // is 08:00:00 plus n MOD 36000 seconds, so it stays before 18:00:00. For n = 905 the name is
    // ELT(6) ELT(1) c, giving 'FABIO ALVES 5'.
    constexpr int kBlock = 200000;
    for (int from = 0; from < o.contracts; from += kBlock) {
        // `to` is inclusive, which is why it ends at contracts - 1 in the last block.
        const int to = std::min(o.contracts, from + kBlock) - 1;
        db.query(insert.arg(from).arg(to));
        std::fprintf(stderr, "  %d contracts (%.0f s)\n", to + 1, clock.elapsed() / 1000.0);
    }
    // Copies the company, day and user of each contract whose COD_CONTRATO MOD 20 is 1 into a
    // revocation at 19:00 of that contract's day.
    db.query(
        QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, COD_USUARIO, "
                       "CANAL, MOTIVO) SELECT COD_CONTRATO, COD_EMPRESA, TIMESTAMP(DATA, "
                       "'19:00:00'), COD_USUARIO, 'Presencial', 'gerado' FROM contrato WHERE "
                       "COD_CONTRATO MOD 20 = 1"));
    // Refreshes the server's statistics after the bulk load. query() reads and drops the rows that
    // ANALYZE returns.
    db.query(QStringLiteral("ANALYZE TABLE contrato, revogacao"));
    // bench_info is created and filled last. If generation stops at any earlier step, no row
    // exists, storedSize returns -1, and the next run builds the database again.
    db.query(
        QStringLiteral("CREATE TABLE bench_info (contracts INT NOT NULL, version INT NOT NULL, "
                       "operations INT NOT NULL DEFAULT 0)"));
    db.query(QStringLiteral("INSERT INTO bench_info (contracts, version) VALUES (%1, %2)")
                 .arg(o.contracts)
                 .arg(kGeneratorVersion));
    std::fprintf(stderr, "generated in %.0f s\n", clock.elapsed() / 1000.0);
}

}  // namespace

// With --regenerate the check is skipped. Otherwise any mismatch rebuilds: -1 (missing or older
// version), or another size, for example a database made with 3000 contracts and a run with
// --contracts 5000.
void ensureDatabase(const Options& options) {
    if (!options.regenerate) {
        BareConnection server(options, QString());
        if (storedSize(server) == options.contracts)
            return;
    }
    generate(options);
}

void ensureOperations(const Options& o, int operations) {
    ensureDatabase(o);
    // Stays -1 only if bench_info has no row, which ensureDatabase has already ruled out unless
    // its generation failed.
    int stored = -1;
    {
        BareConnection db(o, kDatabase);
        BareStatement q(db, QStringLiteral("SELECT operations FROM bench_info"));
        q.run({}, [&](const std::vector<Cell>& row) { stored = static_cast<int>(row[0].integer); });
    }
    // The count is written only after every block has been inserted, so a match means the full set
    // is present.
    if (stored == operations)
        return;
    // Any other nonzero count rebuilds the database, which resets the count to the column default
    // 0. A count of 0 means no operations have been recorded yet, so rows are added directly.
    if (stored != 0)
        generate(o);
    // In the insert below, operation o concerns contract (o DIV 5) MOD contracts, happens 31*o
    // seconds after the start of 2025, and cycles its kind by o MOD 5. Only kind 3 carries
    // details. Example: o = 7 gives contract 1, 00:03:37 on the first day, and 'Documento
    // baixado'. The inner derived table computes n, c, p and d first, because the user expression
    // refers to them as columns. USUARIO rebuilds the same login that generate gave that user.
    QElapsedTimer clock;
    clock.start();
    std::fprintf(stderr, "adding %d operations to %s...\n", operations, qPrintable(kDatabase));
    BareConnection db(o, kDatabase);
    const QString insert =
        QStringLiteral(
            "INSERT INTO registro_operacao (COD_EMPRESA, DATA_HORA, ORIGEM, COD_USUARIO, USUARIO, "
            "MAQUINA, OPERACAO, OBJETO, CPF, DETALHES) "
            "SELECT 1 + c MOD 3, TIMESTAMP '2025-01-01 00:00:00' + INTERVAL (o * 31) SECOND,"
            " 'Velunor', u, IF(u = 1, '111.444.777-35', CONCAT(LPAD(u, 3, '0'), '.444.777-00')),"
            " CONCAT('BALCAO-', o MOD 10),"
            " ELT(1 + o MOD 5, 'Contrato emitido', 'Contrato consultado', 'Documento baixado',"
            "  'Documento enviado', 'Contrato consultado'), %1, %2,"
            " IF(o MOD 5 = 3, CONCAT('{\"arquivo\":\"contrato-', n + 1, '.pdf\"}'), NULL) "
            "FROM (SELECT o, n, c, p, d, %3 AS u FROM (SELECT seq AS o, %4 FROM seq_%5_to_%6) s) t "
            "ORDER BY o")
            .arg(kProtocolOf, kCpfOf, kUserOf,
                 contractOf(QStringLiteral("(seq DIV 5) MOD %1").arg(o.contracts), o));
    // Inserted in blocks of 200000 sequence numbers, in the same way as the contracts.
    constexpr int kBlock = 200000;
    for (int from = 0; from < operations; from += kBlock) {
        const int to = std::min(operations, from + kBlock) - 1;
        db.query(insert.arg(from).arg(to));
        std::fprintf(stderr, "  %d operations (%.0f s)\n", to + 1, clock.elapsed() / 1000.0);
    }
    db.query(QStringLiteral("ANALYZE TABLE registro_operacao"));
    // Records the count last, after ANALYZE.
    db.query(QStringLiteral("UPDATE bench_info SET operations = %1").arg(operations));
}

// Host, user, password and database name pass through Cadastro::criptografa_dados; port, company
// code and webservice host are written as they are. Truncate replaces an existing file, and the
// QTextStream is destroyed before the QFile, so its buffered text is flushed before the file
// closes.
void writeConfig(const Options& o, const QString& dir, int codEmpresa, const QString& webservice) {
    QFile ini(QDir(dir).filePath(QStringLiteral("config.ini")));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failWith(QStringLiteral("cannot write %1").arg(ini.fileName()));
    QTextStream out(&ini);
    out << "[configuracao]\nDriver=MySQL\n"
        << "server=" << Cadastro::criptografa_dados(o.host) << "\n"
        << "user=" << Cadastro::criptografa_dados(o.user) << "\n"
        << "password=" << Cadastro::criptografa_dados(o.password) << "\n"
        << "base=" << Cadastro::criptografa_dados(kDatabase) << "\n"
        << "port=" << o.port << "\n[empresa]\ncodigo=" << codEmpresa
        << "\n[webservice]\nhost=" << webservice << "\n";
}

// `work` is a member, so the temporary folder exists before this body runs. config.ini is written
// there and the working directory moves into it before the data module is created. The module must
// come out with an open connection or construction throws.
Program::Program(const Options& options, int codEmpresa, const QString& webservice) {
    writeConfig(options, work.path(), codEmpresa, webservice);
    QDir::setCurrent(work.path());
    dm = std::make_unique<TDm_Dados>();
    dm->DataModuleCreate();
    if (!dm->Conexao->isOpen())
        failWith(QStringLiteral("the data module did not connect"));
    // User 1 with level 1 matches the generated row for company 1's first user, the only one there
    // with NIVEL 1.
    Sessao.cod_usuario = 1;
    Sessao.nivel = 1;
}

// Defined here, where TDm_Dados is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
Program::~Program() = default;

// Uses the same parser as BareStatement, so the values come out in the order the "?" markers
// appear. Names match regardless of case. For a recurring marker the value is repeated, and for a
// duplicated pair the first one wins. For example, ":x OR :x AND :y" with x=1 and y=2 gives [1, 1,
// 2]. Unused pairs are ignored, and a missing name throws.
QVariantList positionalValues(const QString& sql, const QList<QPair<QString, QVariant>>& named) {
    QVariantList values;
    for (const QString& name : platform::parseNamedSql(sql).occurrences) {
        const auto found = std::find_if(named.begin(), named.end(), [&](const auto& pair) {
            return pair.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == named.end())
            failWith(QStringLiteral("no value for :%1").arg(name));
        values << found->second;
    }
    return values;
}

// Takes the first company-1 contract whose code is at least half the contract count, for example
// code 1500 or above with 3000 contracts. It throws when there is none.
Sample sampleContract(BareConnection& connection, const Options& options) {
    BareStatement q(connection,
                    QStringLiteral("SELECT COD_EMPRESA, COD_CONTRATO, PROTOCOLO, CPF, "
                                   "NOME_CONTRATO, DATA FROM contrato WHERE COD_CONTRATO >= ? "
                                   "AND COD_EMPRESA = 1 ORDER BY COD_CONTRATO LIMIT 1"));
    Sample s;
    const int rows = q.run({options.contracts / 2}, [&](const std::vector<Cell>& row) {
        s.empresa = static_cast<int>(row[0].integer);
        s.codContrato = static_cast<int>(row[1].integer);
        s.protocolo = QString::fromStdString(row[2].text);
        s.cpf = QString::fromStdString(row[3].text);
        s.nome = QString::fromStdString(row[4].text);
        // DATA comes back in the MYSQL_TIME member because bindResult binds DATE columns there.
        s.dia = QDate(int(row[5].time.year), int(row[5].time.month), int(row[5].time.day));
    });
    if (rows != 1)
        failWith(QStringLiteral("no sample contract"));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Measuring

namespace {
// Finds the line "Key:" in the Linux file /proc/self/status and returns its first number, so
// "VmHWM:   123456 kB" gives 123456. It returns 0 when the file cannot be opened or the key is
// absent.
long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}
}  // namespace

// VmHWM is the peak resident set size of this process.
long vmHwmKb() {
    return statusKb("VmHWM");
}
// VmRSS is the resident set size at the moment of the call.
long vmRssKb() {
    return statusKb("VmRSS");
}

// Adds the seconds and the microseconds of user and system time separately; the division turns the
// microsecond sum into a fraction, even if it exceeds one million.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's vector untouched. An empty input gives 0, and an
// even count averages the middle two: {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The first call is a warm-up and is not timed. Nanoseconds are divided by 1e6 to give
// milliseconds. With runs = 0 the result would be the empty median, 0.
double medianMs(int runs, const std::function<void()>& work) {
    work();
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

// Each side gets one untimed warm-up. With runs = 3 the order is v f, f v, v f. One timer is
// restarted for every timed call.
Pair interleaved(int runs, const std::function<void()>& velunor,
                 const std::function<void()>& floor) {
    velunor();
    floor();
    std::vector<double> v, f;
    QElapsedTimer t;
    const auto timeOne = [&](const std::function<void()>& work, std::vector<double>& into) {
        t.start();
        work();
        into.push_back(t.nsecsElapsed() / 1e6);
    };
    // The order flips every run, so neither side always follows the other.
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            timeOne(velunor, v);
            timeOne(floor, f);
        } else {
            timeOne(floor, f);
            timeOne(velunor, v);
        }
    }
    return {median(v), median(f)};
}

Table::Table(QString title, QString unit) : title_(std::move(title)), unit_(std::move(unit)) {}

// Progress is echoed to stderr at once; the table itself goes to stdout only in print().
void Table::add(const QString& what, double velunor, double floor, const QString& note) {
    rows_.push_back({what, velunor, floor, note});
    std::fprintf(stderr, "  %s: %.3f / %.3f %s\n", qPrintable(what), velunor, floor,
                 qPrintable(unit_));
}

// Prints a Markdown table. Decimals follow the larger figure of the row: below 10 gives three,
// below 1000 gives one, otherwise none. For 12.5 and 5 the row reads 12.5, 5.0 and "2.50x". A
// negative figure prints a dash, and the ratio is a dash unless the floor is positive and the
// other figure is not negative.
void Table::print() const {
    std::printf(
        "\n%s\n\n| operation | Velunor (%s) | floor (%s) | ratio | |\n"
        "|---|---:|---:|---:|---|\n",
        qPrintable(title_), qPrintable(unit_), qPrintable(unit_));
    const auto number = [](double v, int digits) {
        return v < 0 ? QStringLiteral("—") : QString::number(v, 'f', digits);
    };
    for (const Row& r : rows_) {
        const QString ratio = r.floor > 0 && r.velunor >= 0
                                  ? QString::number(r.velunor / r.floor, 'f', 2) + QLatin1Char('x')
                                  : QStringLiteral("—");
        const double larger = std::max(r.velunor, r.floor);
        const int digits = larger < 10 ? 3 : larger < 1000 ? 1 : 0;
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(r.what),
                    qPrintable(number(r.velunor, digits)), qPrintable(number(r.floor, digits)),
                    qPrintable(ratio), qPrintable(r.note));
    }
    std::fflush(stdout);
}

// Starts this same executable. Its stderr passes straight through to ours, while its stdout is
// captured. The wait has no timeout, and a crash or a nonzero exit throws. Only lines of exactly
// two space-separated fields count, so "peak 12345" becomes {"peak": 12345}. A repeated key keeps
// its last value, and a non-number reads as 0.
std::map<QString, double> runChild(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        failWith(QStringLiteral("child run %1 failed").arg(arguments.join(QLatin1Char(' '))));
    std::map<QString, double> values;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            values[QString::fromUtf8(parts[0])] = parts[1].toDouble();
    }
    return values;
}

// ---------------------------------------------------------------------------------------------
// The bare client

BareConnection::BareConnection(const Options& o, const QString& database)
    : mysql_(mysql_init(nullptr)) {
    // Every failure below throws, so the constructor never leaves a null or unconnected handle.
    if (!mysql_)
        failWith(QStringLiteral("mysql_init failed"));
    // The character set is chosen before connecting, so it applies to the session from the start.
    mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The byte arrays stay alive for the whole call, because only their constData pointers are
    // passed.
    const QByteArray host = o.host.toUtf8(), user = o.user.toUtf8(), password = o.password.toUtf8(),
                     db = database.toUtf8();
    // An empty database name connects with no default database, which generate and storedSize rely
    // on. The error text is copied before mysql_close, because it belongs to the handle; the
    // handle is closed here because a destructor does not run when its constructor throws.
    if (!mysql_real_connect(mysql_, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : db.constData(),
                            static_cast<unsigned>(o.port), nullptr, 0)) {
        const QString error = QString::fromUtf8(mysql_error(mysql_));
        mysql_close(mysql_);
        failWith(QStringLiteral("connect: ") + error);
    }
}

BareConnection::~BareConnection() {
    mysql_close(mysql_);
}

// Passes the length explicitly, and includes the SQL in the error message.
void BareConnection::query(const QString& sql) {
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql_, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        failWith(QString::fromUtf8(mysql_error(mysql_)) + QLatin1Char('\n') + sql);
    // Statements such as ANALYZE answer with rows: read and drop them.
    if (MYSQL_RES* result = mysql_store_result(mysql_))
        mysql_free_result(result);
}

// Turns autocommit off for the rest of the connection; commit() does not turn it back on.
void BareConnection::begin() {
    if (mysql_autocommit(mysql_, 0) != 0)
        failWith(QString::fromUtf8(mysql_error(mysql_)));
}

void BareConnection::commit() {
    if (mysql_commit(mysql_) != 0)
        failWith(QString::fromUtf8(mysql_error(mysql_)));
}

// `sql` goes through the same platform::parseNamedSql that positionalValues uses, so the markers
// and the value order agree. As in BareConnection, the handle is closed before throwing because
// the destructor will not run.
BareStatement::BareStatement(BareConnection& connection, const QString& sql)
    : stmt_(mysql_stmt_init(connection.handle())) {
    if (!stmt_)
        failWith(QStringLiteral("mysql_stmt_init failed"));
    const QByteArray text = platform::parseNamedSql(sql).positional.toUtf8();
    if (mysql_stmt_prepare(stmt_, text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        const QString error = QString::fromUtf8(mysql_stmt_error(stmt_)) + QLatin1Char('\n') + sql;
        mysql_stmt_close(stmt_);
        failWith(error);
    }
}

BareStatement::~BareStatement() {
    mysql_stmt_close(stmt_);
}

// Reports as "what: client error text".
void BareStatement::fail(const char* what) const {
    failWith(QStringLiteral("%1: %2").arg(QLatin1String(what),
                                          QString::fromUtf8(mysql_stmt_error(stmt_))));
}

namespace {
// Fields not set here stay zero, because bindParams clears the MYSQL_TIME first.
void setDate(MYSQL_TIME& t, const QDate& d) {
    t.year = unsigned(d.year());
    t.month = unsigned(d.month());
    t.day = unsigned(d.day());
}
void setTime(MYSQL_TIME& t, const QTime& c) {
    t.hour = unsigned(c.hour());
    t.minute = unsigned(c.minute());
    t.second = unsigned(c.second());
}
void bindTime(MYSQL_BIND& b, MYSQL_TIME& t, enum_mysql_timestamp_type kind, enum_field_types type) {
    t.time_type = kind;
    b.buffer_type = type;
    b.buffer = &t;
}
}  // namespace

// The bind structures only point at values, so the values live in member vectors that are not
// resized again until the next call. Nulls are checked first: a null QVariant of any type binds
// NULL. Int, LongLong and UInt become 64-bit integers, while dates and times fill a MYSQL_TIME.
// Any other type goes through toString, so 1.5 is sent as the text "1.5".
void BareStatement::bindParams(const QVariantList& values) {
    const size_t n = static_cast<size_t>(values.size());
    if (n != mysql_stmt_param_count(stmt_))
        failWith(
            QStringLiteral("%1 values for %2 markers").arg(n).arg(mysql_stmt_param_count(stmt_)));
    params_.assign(n, MYSQL_BIND{});
    paramText_.resize(n);
    paramInt_.resize(n);
    paramTime_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const QVariant& v = values[static_cast<qsizetype>(i)];
        MYSQL_BIND& b = params_[i];
        MYSQL_TIME& t = paramTime_[i];
        t = MYSQL_TIME{};
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
            case QMetaType::UnknownType:
                b.buffer_type = MYSQL_TYPE_NULL;
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
                paramInt_[i] = v.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &paramInt_[i];
                break;
            case QMetaType::QDate:
                setDate(t, v.toDate());
                bindTime(b, t, MYSQL_TIMESTAMP_DATE, MYSQL_TYPE_DATE);
                break;
            case QMetaType::QTime:
                setTime(t, v.toTime());
                bindTime(b, t, MYSQL_TIMESTAMP_TIME, MYSQL_TYPE_TIME);
                break;
            case QMetaType::QDateTime:
                setDate(t, v.toDateTime().date());
                setTime(t, v.toDateTime().time());
                bindTime(b, t, MYSQL_TIMESTAMP_DATETIME, MYSQL_TYPE_DATETIME);
                break;
            default:
                paramText_[i] = v.toString().toStdString();
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = paramText_[i].data();
                b.buffer_length = static_cast<unsigned long>(paramText_[i].size());
                break;
        }
    }
    // A statement without markers skips binding altogether.
    if (n > 0 && mysql_stmt_bind_param(stmt_, params_.data()) != 0)
        fail("bind");
}

// Runs once, after the first execute. The flag is set first, so a statement with no result set (a
// null meta, as for an INSERT) is not asked again. Integer columns, YEAR included, and date and
// time columns are fetched straight into the cells of row_. Every other type is fetched as text
// into a buffer of the declared length plus one, capped at 4096 + 1. For example, a declared
// length of 20 gets 21 bytes, so its full values pass readRow's length < size test. The pointers
// into these vectors stay valid because they are not resized again.
void BareStatement::bindResult() {
    resultBound_ = true;
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    if (!meta)
        return;
    const unsigned count = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    result_.assign(count, MYSQL_BIND{});
    row_.assign(count, Cell{});
    buffers_.assign(count, {});
    lengths_.assign(count, 0);
    nulls_.assign(count, 0);
    errors_.assign(count, 0);
    columnNames_.clear();
    for (unsigned i = 0; i < count; ++i) {
        columnNames_ << QString::fromUtf8(fields[i].name);
        MYSQL_BIND& b = result_[i];
        switch (fields[i].type) {
            case MYSQL_TYPE_TINY:
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_INT24:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_YEAR:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &row_[i].integer;
                row_[i].kind = Cell::Kind::Integer;
                break;
            case MYSQL_TYPE_DATE:
            case MYSQL_TYPE_TIME:
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_TIMESTAMP:
                b.buffer_type = fields[i].type;
                b.buffer = &row_[i].time;
                row_[i].kind = fields[i].type == MYSQL_TYPE_DATE   ? Cell::Kind::Date
                               : fields[i].type == MYSQL_TYPE_TIME ? Cell::Kind::Time
                                                                   : Cell::Kind::DateTime;
                break;
            default:
                buffers_[i].resize(std::min<unsigned long>(fields[i].length, 4096) + 1);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = buffers_[i].data();
                b.buffer_length = static_cast<unsigned long>(buffers_[i].size());
                break;
        }
        b.length = &lengths_[i];
        b.is_null = &nulls_[i];
        b.error = &errors_[i];
    }
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(stmt_, result_.data()) != 0)
        fail("bind result");
}

// lengths_ holds each value's full length even when it was cut off, so a value that did not fit is
// fetched again at offset 0 into text sized to that length. lastResultBytes counts text bytes, 8
// per integer and 12 per date or time column.
void BareStatement::readRow() {
    for (size_t i = 0; i < result_.size(); ++i) {
        Cell& c = row_[i];
        c.null = nulls_[i] != 0;
        if (result_[i].buffer_type == MYSQL_TYPE_STRING) {
            if (c.null) {
                c.text.clear();
            } else if (lengths_[i] < buffers_[i].size()) {
                c.text.assign(buffers_[i].data(), lengths_[i]);
            } else {  // longer than the buffer: fetch the whole value
                c.text.resize(lengths_[i]);
                MYSQL_BIND whole{};
                whole.buffer_type = MYSQL_TYPE_STRING;
                whole.buffer = c.text.data();
                whole.buffer_length = lengths_[i];
                if (mysql_stmt_fetch_column(stmt_, &whole, static_cast<unsigned>(i), 0) != 0)
                    fail("fetch column");
            }
            resultBytes_ += c.text.size();
        } else {
            resultBytes_ += result_[i].buffer_type == MYSQL_TYPE_LONGLONG ? 8 : 12;
        }
    }
}

// Frees any rows left from the previous execute first, so a new execute is not blocked by unread
// results. Parameters are bound on every call, but results only on the first.
void BareStatement::execute(const QVariantList& values) {
    mysql_stmt_free_result(stmt_);
    bindParams(values);
    if (mysql_stmt_execute(stmt_) != 0)
        fail("execute");
    if (!resultBound_)
        bindResult();
}

// Returns 0 without fetching when the statement has no result columns. onRow receives the same
// row_ vector every time, overwritten by the next fetch, so a caller must copy what it keeps.
int BareStatement::run(const QVariantList& values,
                       const std::function<void(const std::vector<Cell>&)>& onRow) {
    execute(values);
    resultBytes_ = 0;
    if (result_.empty())
        return 0;
    int rows = 0;
    for (;;) {
        const int status = mysql_stmt_fetch(stmt_);
        if (status == MYSQL_NO_DATA)
            break;
        // Only 1 is an error. MYSQL_DATA_TRUNCATED, returned when a text value outgrew its buffer,
        // is still read as a row, and readRow fetches the long values whole.
        if (status == 1)
            fail("fetch");
        readRow();
        if (onRow)
            onRow(row_);
        ++rows;
    }
    return rows;
}

// The client holds every row in memory and none is read into row_. The count is cast to int, and
// the next execute frees the stored rows.
int BareStatement::runAndStore(const QVariantList& values) {
    execute(values);
    if (mysql_stmt_store_result(stmt_) != 0)
        fail("store");
    return static_cast<int>(mysql_stmt_num_rows(stmt_));
}

// Null gives a null QString. Dates print as day/month/year, for example 2022-06-24 becomes
// "24/06/2022", and date-times add " HH:mm:ss". Text falls through to the stored bytes, read as
// UTF-8.
QString toText(const Cell& c) {
    if (c.null)
        return QString();
    const MYSQL_TIME& t = c.time;
    const auto two = [](unsigned v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    switch (c.kind) {
        case Cell::Kind::Integer:
            return QString::number(c.integer);
        case Cell::Kind::Date:
            return two(t.day) + QLatin1Char('/') + two(t.month) + QLatin1Char('/') +
                   QString::number(t.year);
        case Cell::Kind::Time:
            return two(t.hour) + QLatin1Char(':') + two(t.minute) + QLatin1Char(':') +
                   two(t.second);
        case Cell::Kind::DateTime:
            return two(t.day) + QLatin1Char('/') + two(t.month) + QLatin1Char('/') +
                   QString::number(t.year) + QLatin1Char(' ') + two(t.hour) + QLatin1Char(':') +
                   two(t.minute) + QLatin1Char(':') + two(t.second);
        case Cell::Kind::Text:
            break;
    }
    return QString::fromStdString(c.text);
}

// The id produced by this statement's most recent execute.
std::uint64_t BareStatement::insertId() const {
    return mysql_stmt_insert_id(stmt_);
}

}  // namespace bench
