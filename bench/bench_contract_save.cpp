// The contract window: saving a contract (through the window, click on "Salvar") beside its floor,
// the program's INSERT and the protocol UPDATE prepared once through the MariaDB C client and
// run in one transaction; then the idle window that polls the signature every second, its CPU
// beside a bare poller that runs the poll's two statements, prepared once, each second.
//
//   bench_contract_save [server and size options] [--runs N saves] [--poll-seconds S]
//
// The saves go into velunor_bench (generated when missing) and are deleted at the end.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include "BenchData.h"
#include "contracts/U_Contrato.h"
#include "data/U_Dm_Dados.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"
#include "platform/Statement.h"

namespace {

// The read the signature poll adds for a revocation (lgpd::revokedAt), word for word.
const QString kRevogadoEm = QStringLiteral(
    "select r.DATA_HORA from contrato c join revogacao r on r.COD_CONTRATO=c.COD_CONTRATO "
    "where c.PROTOCOLO=? and c.COD_EMPRESA=?");
// Run after each bare insert with the new code, the same UPDATE that writes the protocol number on
// a save.
const QString kProtocolUpdate =
    QStringLiteral("UPDATE contrato SET PROTOCOLO = :PROTOCOLO WHERE COD_CONTRATO = :COD_CONTRATO");

// Types into the window's contract dataset the fields a user would fill before clicking Salvar; i
// only changes the name, so each save is a separate row.
void fill(int i) {
    platform::Dataset* q = Dm_Dados->Qr_Contrato;
    q->fieldByName(QStringLiteral("CPF")).setValue(QStringLiteral("123.456.789-09"));
    q->fieldByName(QStringLiteral("DATA_NASCIMENTO")).setValue(QDate(1990, 1, 1));
    q->fieldByName(QStringLiteral("NOME_CONTRATO")).setValue(QStringLiteral("CLIENTE %1").arg(i));
    q->fieldByName(QStringLiteral("CIDADE")).setValue(QStringLiteral("CAMPINAS"));
    q->fieldByName(QStringLiteral("ESTADO")).setValue(QStringLiteral("SP"));
    q->fieldByName(QStringLiteral("TELEFONE")).setValue(QStringLiteral("(19)9 1234-5678"));
    q->fieldByName(QStringLiteral("TIPO_CONTRATO")).setValue(1);
}

// The floor of a save: the program's own INSERT text and the protocol UPDATE, one transaction.
class BareSave {
public:
    // Builds the column list from the window's own contract dataset, so the generated INSERT has
    // the same text as the program's, with COD_CONTRATO as the key. The named markers are kept in
    // the order the statement binds them, which lets save() bind by position. A transaction is
    // opened here, and save() commits after each save.
    BareSave(bench::BareConnection& db, int empresa) : db_(db), empresa_(empresa) {
        QStringList columns;
        platform::Dataset* q = Dm_Dados->Qr_Contrato;
        for (int i = 0; i < q->fieldCount(); ++i)
            columns << q->field(i).name();
        const QString insertSql =
            saveStatementsFor(QStringLiteral("contrato"), columns, {QStringLiteral("COD_CONTRATO")})
                .insertSql;
        markers_ = platform::parseNamedSql(insertSql).occurrences;
        insert_ = std::make_unique<bench::BareStatement>(db, insertSql);
        update_ = std::make_unique<bench::BareStatement>(db, kProtocolUpdate);
        db.begin();
    }
    void save(int i) {
        const QVariantMap entered = {
            {QStringLiteral("COD_EMPRESA"), empresa_},
            {QStringLiteral("COD_USUARIO"), 1},
            {QStringLiteral("DATA"), QDate::currentDate()},
            {QStringLiteral("HORA"), QTime::currentTime()},
            {QStringLiteral("NOME_CONTRATO"), QStringLiteral("CLIENTE %1").arg(i)},
            {QStringLiteral("CPF"), QStringLiteral("123.456.789-09")},
            {QStringLiteral("TIPO_DOCUMENTO"), QStringLiteral("CPF")},
            {QStringLiteral("DATA_NASCIMENTO"), QDate(1990, 1, 1)},
            {QStringLiteral("CIDADE"), QStringLiteral("CAMPINAS")},
            {QStringLiteral("TELEFONE"), QStringLiteral("(19)9 1234-5678")},
            {QStringLiteral("ESTADO"), QStringLiteral("SP")},
            {QStringLiteral("TIPO_CONTRATO"), 1}};
        // Each marker is looked up upper-cased; a marker with no entry in the map binds a null
        // QVariant, the default of QVariantMap::value.
        QVariantList values;
        for (const QString& m : markers_)
            values << entered.value(m.toUpper());
        insert_->run(values);
        const int code = static_cast<int>(insert_->insertId());
        // Uses the window's own static function, so both sides store a protocol in the same
        // format.
        update_->run({TFrm_Contrato::numeroProtocolo(QDate::currentDate().year(), code), code});
        // One commit covers the INSERT and the protocol UPDATE, as on a save through the window.
        db_.commit();
    }

private:
    bench::BareConnection& db_;
    int empresa_;
    QStringList markers_;
    // Held through pointers because the INSERT text only becomes known inside the constructor
    // body.
    std::unique_ptr<bench::BareStatement> insert_, update_;
};

// CPU seconds per second of wall time while `work` runs for `seconds`.
template <typename Work>
double cpuPerSecond(double seconds, Work&& work) {
    // Whole-process CPU time used while work() ran, divided by the wall time measured; the
    // requested seconds serve only when the wall time is 0. For example 0.02 CPU s over 20 s gives
    // 0.001, printed as 1 ms of CPU per s.
    const double cpu = bench::cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (bench::cpuSeconds() - cpu) / (wall > 0 ? wall : seconds);
}

void measure(const bench::Options& o, int pollSeconds, int pollRounds) {
    // Called at once, so this connection closes as soon as the sample has been read and before the
    // program starts.
    const bench::Sample sample = [&] {
        bench::BareConnection db(o, bench::kDatabase);
        return bench::sampleContract(db, o);
    }();
    bench::Program program(o, sample.empresa);
    // Dialogs are caught by the recorder rather than shown, which lets the save check count its
    // messages; it is unregistered at the end, before the recorder goes out of scope.
    platform::Dialogs::Recorder recorder;
    platform::Dialogs::setRecorder(&recorder);

    bench::BareConnection bare(o, bench::kDatabase);
    int lastCode = 0;
    {
        // Highest contract code before any save: the cleanup below deletes every row above it,
        // warm-ups included.
        bench::BareStatement max(bare, QStringLiteral("SELECT MAX(COD_CONTRATO) FROM contrato"));
        max.run({}, [&](const std::vector<bench::Cell>& row) { lastCode = int(row[0].integer); });
    }
    bench::Table saves(QStringLiteral("Contract save (median of %1 alternating saves)").arg(o.runs),
                       QStringLiteral("ms"));
    bench::Table poll(QStringLiteral("Idle contract window, signature poll every second (%1 "
                                     "rounds of %2 s each)")
                          .arg(pollRounds)
                          .arg(pollSeconds),
                      QStringLiteral("ms CPU per s"));
    {
        // The inner scope destroys the window before the recorder is unregistered and the data
        // module is reset.
        TFrm_Contrato window(nullptr);
        window.show();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowExposed(&window);
        // Reads the fields of the contract dataset, so it is built once the program and its data
        // module exist.
        BareSave floor(bare, sample.empresa);
        std::vector<double> windowMs, bareMs;
        // Only the Salvar click is timed. A save counts as done when exactly one dialog was shown
        // and the window's protocol field is no longer empty.
        const auto windowSave = [&](int i) {
            window.Btn_NovoClick();
            fill(i);
            recorder.clear();
            QElapsedTimer clock;
            clock.start();
            window.Btn_SalvarClick();
            const double ms = clock.nsecsElapsed() / 1e6;
            if (recorder.shown.size() != 1 || window.Edt_Contrato->maskedText().isEmpty())
                throw std::runtime_error("save failed: " + recorder.last().toStdString());
            return ms;
        };
        const auto bareSave = [&](int i) {
            QElapsedTimer clock;
            clock.start();
            floor.save(i);
            return clock.nsecsElapsed() / 1e6;
        };
        // Results thrown away, so first-use costs stay out of both medians.
        windowSave(0);  // warm-up
        bareSave(0);
        // The order flips every save, so neither side always follows the other's commit.
        for (int run = 1; run <= o.runs; ++run) {
            if (run % 2) {
                windowMs.push_back(windowSave(run));
                bareMs.push_back(bareSave(run));
            } else {
                bareMs.push_back(bareSave(run));
                windowMs.push_back(windowSave(run));
            }
        }
        saves.add(QStringLiteral("Save through the window (INSERT + protocol UPDATE)"),
                  bench::median(windowMs), bench::median(bareMs),
                  QStringLiteral("%1 saves each").arg(o.runs));

        // The window now shows its last contract and polls it.
        const QString protocolo = window.Edt_Contrato->maskedText();
        // Uses the program's own status statement text, so the bare poller runs the same SQL as
        // the window's poll.
        bench::BareStatement status(bare, Dm_Dados->Qr_Contrato_status->sql());
        bench::BareStatement revoked(bare, kRevogadoEm);
        std::vector<double> velunorCpu, bareCpu;
        // Each round first runs the window's timer for pollSeconds, then stops it and runs the
        // bare poller for as long; the medians are taken over the rounds.
        for (int round = 0; round < pollRounds; ++round) {
            window.Tm_Assinatura->start();
            // An event loop has to run for the timer to fire; singleShot ends it after
            // pollSeconds.
            velunorCpu.push_back(cpuPerSecond(pollSeconds, [&] {
                QEventLoop loop;
                QTimer::singleShot(pollSeconds * 1000, &loop, &QEventLoop::quit);
                loop.exec();
            }));
            window.Tm_Assinatura->stop();
            bareCpu.push_back(cpuPerSecond(pollSeconds, [&] {
                // sleep_until on deadlines one second apart keeps the time the statements take
                // from adding up across iterations.
                auto next = std::chrono::steady_clock::now();
                for (int s = 0; s < pollSeconds; ++s) {
                    status.run({protocolo, sample.empresa});
                    revoked.run({protocolo, sample.empresa});
                    next += std::chrono::seconds(1);
                    std::this_thread::sleep_until(next);
                }
            }));
        }
        poll.add(QStringLiteral("Idle contract window vs bare poller (status + revocation)"),
                 bench::median(velunorCpu) * 1000, bench::median(bareCpu) * 1000,
                 QStringLiteral("CPU of the whole process"));
        // The recorder was last cleared before the final save, which shows one message; a second
        // entry was shown by the poll.
        if (recorder.shown.size() > 1)
            throw std::runtime_error("the poll showed: " + recorder.last().toStdString());
    }
    platform::Dialogs::setRecorder(nullptr);
    // Releases the program's data module before the bare connection deletes the saved rows.
    program.dm.reset();
    // Removes every contract saved by both sides. The commit is needed because the bare connection
    // is inside the transaction BareSave opened.
    bare.query(QStringLiteral("DELETE FROM contrato WHERE COD_CONTRATO > %1").arg(lastCode));
    bare.commit();

    std::printf("Database `%s`: %d contracts; company %d.\n", qPrintable(bench::kDatabase),
                o.contracts, sample.empresa);
    saves.print();
    poll.print();
}

}  // namespace

int main(int argc, char** argv) {
    const QCommandLineOption seconds(QStringLiteral("poll-seconds"),
                                     QStringLiteral("Seconds of each polling round (20)."),
                                     QStringLiteral("s"), QStringLiteral("20"));
    const QCommandLineOption rounds(QStringLiteral("poll-rounds"),
                                    QStringLiteral("Alternating polling rounds (2)."),
                                    QStringLiteral("n"), QStringLiteral("2"));
    return bench::runMain(argc, argv, "bench_contract_save",
                          QStringLiteral("Contract save and idle polling beside their floor."), 200,
                          {seconds, rounds},
                          [&](const bench::Options& o, const QCommandLineParser& parser) {
                              // Values below 1, and text toInt reads as 0, are raised to 1 second
                              // and 1 round.
                              measure(o, std::max(1, parser.value(seconds).toInt()),
                                      std::max(1, parser.value(rounds).toInt()));
                              return 0;
                          });
}
