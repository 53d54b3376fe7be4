// The look-ups of the contract windows, each beside its floor: the same statement prepared once
// through the MariaDB C client and executed again, its rows read forward-only into plain values.
// Runs alternate between the two; the figures are medians. The client search window's memory is
// measured in child processes (this program started again with --memory).
//
//   bench_lookups [--host H --port P --user U --password W] [--contracts N] [--runs N]
//
// The server defaults to VELUNOR_TEST_DB_*; the database velunor_bench is generated when missing.
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "BenchData.h"
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"
#include "contracts/U_Contrato.h"
#include "contracts/U_Pesquisa_Cliente_Contrato.h"
#include "contracts/U_Pesquisa_contratos.h"
#include "data/U_Dm_Dados.h"
#include "platform/DatePicker.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"

namespace {

// The read the signature poll adds for a revocation (lgpd::revokedAt), word for word.
const QString kRevogadoEm = QStringLiteral(
    "select r.DATA_HORA from contrato c join revogacao r on r.COD_CONTRATO=c.COD_CONTRATO "
    "where c.PROTOCOLO=? and c.COD_EMPRESA=?");

const QString kClientSearchSql = QStringLiteral(
    "SELECT CPF, NOME_CONTRATO, DATA_NASCIMENTO, count(COD_CONTRATO)as total FROM "
    "`contrato` where\nCOD_EMPRESA=:empresa GROUP by CPF  order by NOME_CONTRATO");

// Cancels, closes and opens again, so that each timed run executes the dataset's statement anew
// with the parameters already set, instead of finding the result still open.
void reopen(platform::Dataset* ds) {
    ds->cancel();
    ds->close();
    ds->open();
}

// Child: memory of the client search window over the program's idle size.
int clientSearchMemory(const bench::Options& o, const bench::Sample& sample) {
    // The program for the sample company is built before the idle reading, so the idle figure
    // already holds it and the growth measured afterwards belongs to the window alone.
    bench::Program program(o, sample.empresa);
    {  // the idle program: data module, one window drawn
        // A throwaway view is shown and its events processed so that the cost of drawing a first
        // window falls inside the idle figure.
        QTableView view;
        view.show();
        QApplication::processEvents();
    }
    // vmHwmKb is read as a high-water mark, so later readings only grow; the parent subtracts this
    // idle value from the final peak.
    const long idle = bench::vmHwmKb();
    int rows = 0;
    {
        // The window is destroyed at the end of the block, but its peak stays in the high-water
        // mark read below.
        TFrm_Pesquisa_Cliente_Contrato w(nullptr);
        w.show();
        QApplication::processEvents();
        rows = w.Qr_pesquisa->recordCount();
    }
    // These key and value lines are what the parent reads back through runChild: idle_kb, peak_kb
    // and rows.
    std::printf("idle_kb %ld\npeak_kb %ld\nrows %d\n", idle, bench::vmHwmKb(), rows);
    return 0;
}

// Child: the C client holding the same rows.
int clientSearchBareMemory(const bench::Options& o, const bench::Sample& sample) {
    // The connection and the prepared statement exist before the first reading, so the difference
    // covers only the stored result.
    bench::BareConnection db(o, bench::kDatabase);
    bench::BareStatement q(db, kClientSearchSql);
    const long before = bench::vmHwmKb();
    // Unlike run, the whole result is kept in the client so that its memory shows in the peak; the
    // returned count is the number of rows.
    const int rows = q.runAndStore({sample.empresa});
    std::printf("before_kb %ld\npeak_kb %ld\nrows %d\n", before, bench::vmHwmKb(), rows);
    return 0;
}

// Each block pairs one action of the program with its floor in bench::interleaved, which
// alternates the two and gives their medians as velunor and floor for a table row.
void measure(const bench::Options& o, const bench::Sample& sample) {
    bench::Program program(o, sample.empresa);
    bench::BareConnection bare(o, bench::kDatabase);
    // A round trip is a tenth of a millisecond: many runs steady its median. The client list
    // takes a third of a second, so it gets a tenth of them.
    const int windowRuns = std::max(3, o.runs / 10);
    bench::Table table(QStringLiteral("Look-ups (median of %1 alternating runs)").arg(o.runs),
                       QStringLiteral("ms"));
    const int empresa = sample.empresa;
    const QString protocolo = sample.protocolo;

    platform::Dataset* status = Dm_Dados->Qr_Contrato_status;
    // Both floor statements take their exact text from the dataset or the revocation read and are
    // prepared once here, outside every timed run.
    bench::BareStatement bareStatus(bare, status->sql());
    bench::BareStatement bareRevoked(bare, kRevogadoEm);
    {
        // The parameters are set once; each reopen in the loop runs with them.
        status->paramByName(QStringLiteral("cod_contrato")).setAsString(protocolo);
        status->paramByName(QStringLiteral("cod_empresa")).setAsInteger(empresa);
        const auto p = bench::interleaved(
            o.runs,
            [&] {
                // Both fields are read so that the timing includes getting values out of the row,
                // as the floor does.
                reopen(status);
                (void)status->fieldByName(QStringLiteral("status")).asString();
                (void)status->fieldByName(QStringLiteral("LOCAL_ARQUIVO")).asString();
            },
            [&] {
                // The two values are given in the order of the statement's markers.
                bareStatus.run({protocolo, empresa});
            });
        table.add(QStringLiteral("Signature poll: status query (`Qr_Contrato_status`)"), p.velunor,
                  p.floor, QStringLiteral("1 row"));
    }
    {
        // The protocol is typed into the window's edit, and each run calls the timer's handler
        // directly as one tick.
        TFrm_Contrato w(nullptr);
        w.Edt_Contrato->setMaskedText(protocolo);
        const auto p = bench::interleaved(
            o.runs, [&] { w.Tm_AssinaturaTimer(); },
            [&] {
                bareStatus.run({protocolo, empresa});
                bareRevoked.run({protocolo, empresa});
            });
        table.add(QStringLiteral("Signature poll: one tick of the window (status + revocation)"),
                  p.velunor, p.floor, QStringLiteral("two statements"));
        // The timer is stopped before the window leaves scope, so it fires no tick of its own
        // between the measurements.
        w.Tm_Assinatura->stop();
    }
    {
        platform::Dataset* contrato = Dm_Dados->Qr_Contrato;
        bench::BareStatement floor(bare, contrato->sql());
        contrato->paramByName(QStringLiteral("cod_contrato")).setAsString(protocolo);
        contrato->paramByName(QStringLiteral("cod_empresa")).setAsInteger(empresa);
        const auto p = bench::interleaved(
            o.runs, [&] { reopen(contrato); },
            [&] {
                floor.run({protocolo, empresa});
            });
        table.add(QStringLiteral("Contract by protocol (`Qr_Contrato`)"), p.velunor, p.floor,
                  QStringLiteral("%1 row").arg(contrato->recordCount()));
        // The data module's dataset is left closed, so the next blocks do not find it open.
        contrato->cancelAndClose();
    }
    {
        TFrm_Pesquisa_Contrato w(nullptr);
        // Each run calls the date picker's change handler directly; the floor gets the company and
        // the same day in that order.
        w.DateTimePicker1->setDate(sample.dia);
        bench::BareStatement floor(bare, w.Qr_pesquisa->sql());
        const auto p = bench::interleaved(
            o.runs, [&] { w.DateTimePicker1Change(); },
            [&] {
                floor.run({empresa, sample.dia});
            });
        table.add(QStringLiteral("Contract search window: one day"), p.velunor, p.floor,
                  QStringLiteral("%1 rows").arg(w.Qr_pesquisa->recordCount()));
    }
    {
        platform::Dataset* cliente = Dm_Dados->QrContrato_Cliente;
        bench::BareStatement floor(bare, cliente->sql());
        // The same like value feeds both the dataset's cod parameter and the floor, so the two run
        // the same search.
        const QString like = likeLiteral(sample.cpf);
        cliente->paramByName(QStringLiteral("cod")).setAsString(like);
        const auto p = bench::interleaved(
            o.runs, [&] { reopen(cliente); }, [&] { floor.run({like}); });
        table.add(QStringLiteral("Newest contract of a client (`QrContrato_Cliente`)"), p.velunor,
                  p.floor, QStringLiteral("%1 row").arg(cliente->recordCount()));
        cliente->cancelAndClose();
    }
    {
        TFrm_Contrato_Cliente w(nullptr);
        // A span this wide is what the row's label calls all years; the same dates and CPF go to
        // the floor.
        const QDate from(2015, 1, 1), to(2030, 12, 31);
        w.Dt_Inicial->setDate(from);
        w.Dt_Final->setDate(to);
        w.Me_Cpf->setText(sample.cpf);
        bench::BareStatement floor(bare, w.Qr_Mostra_Contrato->sql());
        const auto p = bench::interleaved(
            o.runs, [&] { w.Dt_InicialChange(); },
            [&] {
                floor.run({empresa, sample.cpf, from, to});
            });
        table.add(QStringLiteral("Contracts of a client window (all years)"), p.velunor, p.floor,
                  QStringLiteral("%1 rows").arg(w.Qr_Mostra_Contrato->recordCount()));
    }
    // Kept outside the block, because the memory table below reports them.
    int clientRows = 0;
    std::uint64_t resultBytes = 0;
    {
        bench::BareStatement floor(bare, kClientSearchSql);
        const auto p = bench::interleaved(
            windowRuns,
            [&] {
                // A window is built, shown and destroyed in each run, so the timing covers
                // construction as well as the statement; clientRows holds the last run's count.
                TFrm_Pesquisa_Cliente_Contrato w(nullptr);
                w.show();
                clientRows = w.Qr_pesquisa->recordCount();
                w.hide();
            },
            [&] { floor.run({empresa}); });
        // The size of the floor's last result values; it becomes resultMb below.
        resultBytes = floor.lastResultBytes();
        table.add(QStringLiteral("Client search window: opening"), p.velunor, p.floor,
                  QStringLiteral("%1 clients; %2 runs").arg(clientRows).arg(windowRuns));
    }
    {
        TFrm_Pesquisa_Cliente_Contrato w(nullptr);
        w.show();
        w.Edt_Pesquisa->setFocus();
        // The keystroke that completes the sample client's name: the scan runs deep into the list.
        const QString prefix = sample.nome.left(sample.nome.size() - 1);
        const QChar last = sample.nome.at(sample.nome.size() - 1);
        const auto p = bench::interleaved(
            o.runs,
            [&] {
                w.Edt_Pesquisa->setText(prefix);
                QTest::keyClick(w.Edt_Pesquisa, last.toLatin1());
            },
            [] {});
        table.add(QStringLiteral("Client search window: one keystroke (no statement)"), p.velunor,
                  -1, QStringLiteral("row %1 reached").arg(w.Qr_pesquisa->recNo() + 1));
    }
    // The data module is released before the memory children start their own programs.
    program.dm.reset();

    // Memory, each in a fresh process.
    const QStringList args = bench::childArguments(o);
    auto velunor = bench::runChild(
        args + QStringList{QStringLiteral("--memory"), QStringLiteral("client-search")});
    auto floor = bench::runChild(
        args + QStringList{QStringLiteral("--memory"), QStringLiteral("client-search-bare")});
    // Growth in kB over 1024 gives MB: for example, idle 200000 and peak 251200 give 50.0.
    const double windowMb = (velunor["peak_kb"] - velunor["idle_kb"]) / 1024.0;
    const double clientMb = (floor["peak_kb"] - floor["before_kb"]) / 1024.0;
    // Bytes over 1048576 give MB, on the same scale as the two growths.
    const double resultMb = double(resultBytes) / 1048576.0;
    bench::Table memory(
        QStringLiteral("Client search window, memory: growth of the peak over the idle program"),
        QStringLiteral("MB"));
    memory.add(QStringLiteral("window vs the result's values"), windowMb, resultMb,
               QStringLiteral("%1 clients; idle program %2 MB")
                   .arg(clientRows)
                   .arg(velunor["idle_kb"] / 1024.0, 0, 'f', 1));
    memory.add(QStringLiteral("window vs the C client holding the rows"), windowMb, clientMb,
               QString());

    std::printf("Database `%s`: %d contracts, %d clients, %d companies; sample company %d.\n",
                qPrintable(bench::kDatabase), o.contracts, o.clients(), bench::kCompanies, empresa);
    table.print();
    memory.print();
}

}  // namespace

// Runs default to 500; a --memory value turns this process into one of the two children.
int main(int argc, char** argv) {
    const QCommandLineOption memory = bench::memoryOption();
    return bench::runMain(
        argc, argv, "bench_lookups",
        QStringLiteral("Look-ups of the contract windows beside their floor."), 500, {memory},
        [&](const bench::Options& o, const QCommandLineParser& parser) {
            // Every dialog goes to the recorder instead of being shown, so no run waits on a box.
            platform::Dialogs::Recorder recorder;  // no message box may block a timing
            platform::Dialogs::setRecorder(&recorder);
            bench::Sample sample;
            {
                // The sample is chosen over its own short-lived connection, which closes before
                // any program opens.
                bench::BareConnection db(o, bench::kDatabase);
                sample = bench::sampleContract(db, o);
            }
            const QString memoryCase = parser.value(memory);
            if (memoryCase == QLatin1String("client-search") ||
                memoryCase == QLatin1String("client-search-bare")) {
                const int code = memoryCase == QLatin1String("client-search")
                                     ? clientSearchMemory(o, sample)
                                     : clientSearchBareMemory(o, sample);
                platform::Dialogs::setRecorder(nullptr);
                return code;
            }
            measure(o, sample);
            platform::Dialogs::setRecorder(nullptr);
            for (const QString& text : recorder.texts())
                std::fprintf(stderr, "message shown: %s\n", qPrintable(text));
            // Every message shown during the measurement is printed to stderr and makes the exit
            // code 1.
            return recorder.shown.isEmpty() ? 0 : 1;
        });
}
