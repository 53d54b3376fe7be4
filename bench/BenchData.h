#pragma once

// What every benchmark shares: the server and sizes from the command line or the environment,
// the one generated database, the bare client that gives the floor, medians and the table.

#include <mysql.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TDm_Dados;

namespace bench {

inline const QString kDatabase = QStringLiteral("velunor_bench");

// Server and sizes. The server comes from VELUNOR_TEST_DB_HOST/PORT/USER/PASSWORD unless given
// on the command line; the size from --contracts or VELUNOR_BENCH_CONTRACTS.
struct Options {
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString user = QStringLiteral("root");
    QString password;
    int contracts = 1000000;
    int runs = 20;
    bool regenerate = false;

    int clients() const { return contracts / 10 * 3; }
};

constexpr int kCompanies = 3;
constexpr int kUsersPerCompany = 10;
constexpr int kDays = 1826;  // 2020-01-01 to 2024-12-31

// Parses the common options (and any `extra` ones, read back from `parser`).
Options parseOptions(QCoreApplication& app, QCommandLineParser& parser, const QString& about,
                     int defaultRuns, const QList<QCommandLineOption>& extra = {});
// A benchmark's main: offscreen Qt unless QT_QPA_PLATFORM says otherwise, the common options
// and `extra`, the database made when missing, then `body`, whose result is the exit code; an
// error goes to standard error as "name: what" and exits with 1.
using Body = std::function<int(const Options& options, const QCommandLineParser& parser)>;
int runMain(int argc, char** argv, const char* name, const QString& about, int defaultRuns,
            const QList<QCommandLineOption>& extra, const Body& body);

// --memory CASE: a child process that measures one case's memory (see runChild).
QCommandLineOption memoryOption();

// The arguments that give a child process the same server and sizes.
QStringList childArguments(const Options& options);

// Creates velunor_bench when it is missing, was made for another size, or --regenerate.
// Contract n (0-based) belongs to client n mod clients, in company 1 + client mod 3; days cycle
// over five years, so one company's year holds contracts/15 rows. Every even contract is signed,
// every fourth has a stored document, one in twenty is revoked.
void ensureDatabase(const Options& options);

// Adds `operations` rows to the record of operations unless the database holds them already
// (the record takes no UPDATE or DELETE, so another count means a new database). Operation n,
// one every 31 seconds through 2025, concerns contract n / 5: its company, protocol and client.
void ensureOperations(const Options& options, int operations);

// Writes config.ini for the program into `dir`, pointed at velunor_bench.
void writeConfig(const Options& options, const QString& dir, int codEmpresa,
                 const QString& webservice = QString());

// The program as it starts: config.ini in a fresh working folder, the data module connected,
// user 1 (an administrator) logged in.
struct Program {
    Program(const Options& options, int codEmpresa, const QString& webservice = QString());
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    QTemporaryDir work;
    std::unique_ptr<TDm_Dados> dm;
};

// A contract from the middle of the table: its company, day, protocol, client and name.
struct Sample {
    int empresa = 1;
    int codContrato = 0;
    QString protocolo;
    QString cpf;
    QString nome;
    QDate dia;
};

// Kernel figures of this process, in kB.
long vmHwmKb();
long vmRssKb();
// User + system CPU seconds used by this process so far.
double cpuSeconds();

double median(std::vector<double> values);

// Median ms of `runs` calls of `work`, after one warm-up call.
double medianMs(int runs, const std::function<void()>& work);

// Runs `velunor` and `floor` alternately `runs` times after one warm-up each, the one or the
// other first in turn; medians in ms.
struct Pair {
    double velunor = 0;
    double floor = 0;
};
Pair interleaved(int runs, const std::function<void()>& velunor,
                 const std::function<void()>& floor);

// Prints "| what | Velunor | floor | ratio | note |" rows under one heading.
class Table {
public:
    Table(QString title, QString unit);
    // A negative figure means there is none for that column.
    void add(const QString& what, double velunor, double floor, const QString& note = QString());
    void print() const;

private:
    struct Row {
        QString what;
        double velunor, floor;
        QString note;
    };
    QString title_, unit_;
    std::vector<Row> rows_;
};

// The floor: a statement prepared once through the MariaDB C client and executed again and again,
// its rows read forward-only into plain values.
class BareConnection {
public:
    BareConnection(const Options& options, const QString& database);
    ~BareConnection();
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;
    MYSQL* handle() const { return mysql_; }
    void query(const QString& sql);
    void begin();
    void commit();

private:
    MYSQL* mysql_;
};

// A value read into plain storage.
struct Cell {
    enum class Kind : std::uint8_t { Integer, Date, Time, DateTime, Text } kind = Kind::Text;
    bool null = false;
    std::int64_t integer = 0;
    MYSQL_TIME time{};
    std::string text;
};

// The cell as the program shows it: dd/MM/yyyy, HH:mm:ss, numbers in full; null is empty.
QString toText(const Cell& cell);

class BareStatement {
public:
    // `sql` may use :name markers; they become "?" in the order they occur, as the program does.
    BareStatement(BareConnection& connection, const QString& sql);
    ~BareStatement();
    BareStatement(const BareStatement&) = delete;
    BareStatement& operator=(const BareStatement&) = delete;

    // Executes with one value per marker (int, qint64, QString, QDate, QTime, QDateTime, null).
    // Each row is read into `row` and handed to `onRow`, if given; returns the rows read.
    int run(const QVariantList& values,
            const std::function<void(const std::vector<Cell>& row)>& onRow = {});
    // Executes and lets the client library hold every row (mysql_stmt_store_result).
    int runAndStore(const QVariantList& values);
    std::uint64_t insertId() const;
    // The result's column names, known after the first run.
    const QStringList& columnNames() const { return columnNames_; }
    // Bytes of the values last read (text bytes, 8 per number, 12 per date or time).
    std::uint64_t lastResultBytes() const { return resultBytes_; }

private:
    void execute(const QVariantList& values);
    void bindParams(const QVariantList& values);
    void bindResult();
    void readRow();
    [[noreturn]] void fail(const char* what) const;

    MYSQL_STMT* stmt_;
    std::vector<MYSQL_BIND> params_;
    std::vector<std::string> paramText_;
    std::vector<std::int64_t> paramInt_;
    std::vector<MYSQL_TIME> paramTime_;
    std::vector<MYSQL_BIND> result_;
    QStringList columnNames_;
    std::vector<Cell> row_;
    std::vector<std::vector<char>> buffers_;
    std::vector<unsigned long> lengths_;
    std::vector<my_bool> nulls_;
    std::vector<my_bool> errors_;
    std::uint64_t resultBytes_ = 0;
    bool resultBound_ = false;
};

// The values of `named` in the order the :name markers of `sql` occur (a name may recur).
QVariantList positionalValues(const QString& sql, const QList<QPair<QString, QVariant>>& named);

// Reads a sample contract through the bare client.
Sample sampleContract(BareConnection& connection, const Options& options);

// Runs this program again with `arguments`; returns its "key value" lines of stdout.
std::map<QString, double> runChild(const QStringList& arguments);

}  // namespace bench
