// Times of the "Registro de Operações" window's list over 1,000,000 generated operations (one
// year, 3 companies), each beside its floor, the window's statement prepared once through the
// MariaDB C client: filtered by protocol, by CPF, by one day, and the window's opening (the last
// 30 days).
//
//   bench_operation_record [--host H --port P --user U --password W] [--contracts N]
//                          [--operations N] [--runs N]
//
// The server defaults to VELUNOR_TEST_DB_*; the operations join velunor_bench the first time
// and stay (the record takes no DELETE): another --operations builds the database anew.
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "BenchData.h"
#include "data/OperationLogStatements.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/Dataset.h"
#include "platform/DatePicker.h"
#include "reports/U_Registro_Operacao.h"

namespace {

struct Sample {
    int empresa = 1;
    QDate dia;
    QString protocolo, cpf;
};

// An operation from the middle of the record gives the company, day, protocol and CPF.
Sample sampleOperation(bench::BareConnection& db, int operations) {
    bench::BareStatement q(
        db, QStringLiteral("SELECT COD_EMPRESA, DATA_HORA, OBJETO, CPF FROM registro_operacao "
                           "WHERE COD_REGISTRO >= ? AND ORIGEM = 'Velunor' AND OBJETO IS NOT "
                           "NULL ORDER BY COD_REGISTRO LIMIT 1"));
    Sample s;
    if (q.run({operations / 2}, [&](const std::vector<bench::Cell>& row) {
            s.empresa = int(row[0].integer);
            s.dia = QDate(int(row[1].time.year), int(row[1].time.month), int(row[1].time.day));
            s.protocolo = QString::fromStdString(row[2].text);
            s.cpf = QString::fromStdString(row[3].text);
        }) != 1)
        throw std::runtime_error("no sample operation");
    return s;
}

// The indexes the server picks for a statement, as EXPLAIN names them.
QString plan(bench::BareConnection& db, const oplog::sql::Statement& statement) {
    const QString sql = QStringLiteral("EXPLAIN ") + statement.sql;
    bench::BareStatement q(db, sql);
    QStringList keys;
    q.run(bench::positionalValues(sql, statement.values), [&](const std::vector<bench::Cell>& row) {
        const auto column = [&](const char* name) {
            return bench::toText(row[size_t(q.columnNames().indexOf(QLatin1String(name)))]);
        };
        keys << (column("key") + QLatin1Char(' ') + column("Extra")).trimmed();
    });
    return keys.join(QStringLiteral("; "));
}

void measure(const bench::Options& o, int operations) {
    bench::BareConnection db(o, bench::kDatabase);
    const Sample sample = sampleOperation(db, operations);
    bench::Program program(o, sample.empresa);
    Sessao.cod_empresa = sample.empresa;
    // The window's default period ends at the last day of the record.
    platform::Clock::setFixed(QDateTime(QDate(2025, 12, 31), QTime(18, 0)));

    bench::Table table(
        QStringLiteral("Record of operations window (median of %1 alternating runs)").arg(o.runs),
        QStringLiteral("ms"));
    TFrm_Registro_Operacao w(nullptr);
    const auto add = [&](const QString& what, const QDate& from, const QDate& to,
                         const QString& chave) {
        w.Dt_Inicial->setDate(from);
        w.Dt_Final->setDate(to);
        w.Edt_Chave->setText(chave);
        const oplog::sql::Statement statement = oplog::sql::listStatement(w.filter());
        bench::BareStatement bare(db, statement.sql);
        const QVariantList values = bench::positionalValues(statement.sql, statement.values);
        int rows = 0;
        const bench::Pair p = bench::interleaved(
            o.runs,
            [&] {
                w.Btn_PesquisarClick();
                rows = w.Qr_Registro->recordCount();
            },
            [&] { bare.run(values); });
        table.add(what, p.velunor, p.floor,
                  QStringLiteral("%1 rows; %2").arg(rows).arg(plan(db, statement)));
    };
    const QDate first(2025, 1, 1);
    const QDate last(2025, 12, 31);
    add(QStringLiteral("A protocol, the whole year"), first, last, sample.protocolo);
    add(QStringLiteral("A CPF, the whole year"), first, last, sample.cpf);
    add(QStringLiteral("One day"), sample.dia, sample.dia, QString());
    add(QStringLiteral("A protocol, one day"), sample.dia, sample.dia, sample.protocolo);
    add(QStringLiteral("Window opening: the last 30 days"), last.addDays(-30), last, QString());
    w.Qr_Registro->close();

    std::printf(
        "Database `%s`: %d contracts, %d generated operations; company %d; peak memory "
        "%ld kB.\n",
        qPrintable(bench::kDatabase), o.contracts, operations, sample.empresa, bench::vmHwmKb());
    table.print();
}

}  // namespace

int main(int argc, char** argv) {
    const QCommandLineOption operations(
        QStringLiteral("operations"),
        QStringLiteral("Operations generated in the record (1,000,000)."), QStringLiteral("n"),
        QStringLiteral("1000000"));
    return bench::runMain(argc, argv, "bench_operation_record",
                          QStringLiteral("The record of operations window beside its floor."), 20,
                          {operations},
                          [&](const bench::Options& o, const QCommandLineParser& parser) {
                              const int count = std::max(1000, parser.value(operations).toInt());
                              bench::ensureOperations(o, count);
                              measure(o, count);
                              return 0;
                          });
}
