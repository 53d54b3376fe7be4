/*
 * Exercises the contract save and the signature-status poll while the database server fails:
 * stopped and restarted, closed by its idle time-out, stalled with SIGSTOP, killed during saves,
 * or cut around a COMMIT by a relay. PrivateServer runs a MariaDB instance of its own through a
 * script and a temporary data directory, and it finds the server's process through the pid file
 * there to stop, continue or kill it. initTestCase starts that server and points the test database
 * helper at it through environment variables. init calls start again so each test begins with the
 * server up, empties the contract table and builds a fresh data-module fixture; cleanup resumes
 * the server before the fixture is released. scalar opens a short-lived connection of its own for
 * checks, so what it sees does not depend on the program's connections.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>

#include "contracts/ContractSave.h"
#include "contracts/U_Contrato.h"
#include "data/U_Dm_Dados.h"
#include "platform/Connection.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "platform/StatusBar.h"
#include "support/PortForwarder.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"
#include "support/Timers.h"

namespace {

// Keeps only the error-kind dialogs the recorder captured, in the order they were shown; other
// kinds are skipped.
QStringList errorsIn(const platform::Dialogs::Recorder& recorder) {
    QStringList errors;
    for (const platform::Dialogs::Shown& s : recorder.shown)
        if (s.kind == platform::Dialogs::Kind::Error)
            errors << s.text;
    return errors;
}

// Listening on port 0 lets the OS pick an unused port. The probe closes when the function returns,
// which leaves the number for the caller to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A MariaDB server of this suite's own, so that it can be stopped, stalled and killed without
// disturbing the other suites' server.
class PrivateServer {
public:
    // The port is fixed at construction; the server itself only runs after start().
    PrivateServer() : port_(freePort()) {}
    ~PrivateServer() {
        // A server still stopped by pause() is continued first, so the stop script runs against a
        // running process.
        resume();
        script({QStringLiteral("stop"), dir_.path()});
    }

    // Success means the script exited with code 0 within two minutes; the temporary directory is
    // both the data directory and the place of the pid file that pid() reads.
    bool start() { return script({QStringLiteral("start"), dir_.path(), QString::number(port_)}); }
    bool stop() { return script({QStringLiteral("stop"), dir_.path()}); }
    // SIGSTOP reaches a busy process's threads a moment later: wait until every one stopped,
    // or a quick statement may still be answered.
    void pause() const {
        // pid() is read once so the signal and the polling loop use the same process.
        const pid_t p = pid();
        ::kill(p, SIGSTOP);
        // Polls every 2 ms for at most 500 tries, about one second, then goes on even if a thread
        // still runs.
        for (int tries = 0; tries < 500 && !allThreadsStopped(p); ++tries)
            QThread::msleep(2);
    }
    void resume() const {
        if (pid() > 0)
            ::kill(pid(), SIGCONT);
    }
    void killHard() const {
        // Signal 0 only checks that the process exists, so the loop returns once it is gone and a
        // following start cannot meet the old process.
        const pid_t p = pid();
        ::kill(p, SIGKILL);
        while (::kill(p, 0) == 0)
            QThread::msleep(20);
    }
    quint16 port() const { return port_; }

private:
    // A thread whose stat file cannot be opened, for example one that has just exited, is skipped;
    // any other thread must show state T (stopped).
    static bool allThreadsStopped(pid_t p) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(p));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(task) + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // The state follows the command name in parentheses.
            const QByteArray line = stat.readAll();
            // lastIndexOf is used because the command name may itself contain ')'. In a line such
            // as "4321 (mariadbd) T 1 ...", the character two places after the last ')' is the
            // state.
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'T')
                return false;
        }
        return true;
    }
    // Returns 0 when the pid file is missing or unreadable; toInt also yields 0 for text that is
    // not a number.
    pid_t pid() const {
        QFile file(dir_.path() + QStringLiteral("/mariadbd.pid"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<pid_t>(file.readAll().trimmed().toInt());
    }
    bool script(const QStringList& args) {
        QProcess p;
        // The script's output and errors go straight to the test's own console.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(VELUNOR_SOURCE_DIR "/scripts/db-server.sh"), args);
        return p.waitForFinished(120000) && p.exitCode() == 0;
    }

    // Removed together with its contents when the object is destroyed, which happens after the
    // destructor body has run the stop script.
    QTemporaryDir dir_;
    quint16 port_;
};

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateServer> server;
    // Test database on the private server, created in initTestCase after the environment variables
    // point at that server.
    std::unique_ptr<vtest::TestDb> db;
    // Rebuilt in every init and released in cleanup, so each test gets a newly opened data module.
    std::unique_ptr<vtest::DataModuleFixture> fixture;
    platform::Dialogs::Recorder recorder;
    // Company and user ids created once in initTestCase; init copies them into Sessao, and the
    // queries use them as parameters.
    int empresa = 0;
    int usuario = 0;

    // A connection of the test's own, opened afresh: the suite's server comes and goes.
    QVariant scalar(const QString& sql) const {
        // The handle lives in an inner scope so it is destroyed before removeDatabase. If opening
        // or the query fails, the result stays an invalid QVariant, so contracts() then reads 0.
        const QString name = QStringLiteral("faults_check");
        QVariant result;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            c.setHostName(QStringLiteral("127.0.0.1"));
            c.setPort(server->port());
            c.setUserName(QStringLiteral("root"));
            c.setDatabaseName(db->name());
            if (c.open()) {
                QSqlQuery q(c);
                if (q.exec(sql) && q.next())
                    result = q.value(0);
            }
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }

    int contracts() const {
        // Counts every contract row through the test's own connection.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM contrato")).toInt();
    }

    platform::Field& field(const char* name) const {
        // Fields of the global data module's Qr_Contrato, the dataset that enterContract fills and
        // saveContract stores.
        return Dm_Dados->Qr_Contrato->fieldByName(QString::fromLatin1(name));
    }

    // A new adult's contract, ready to be saved.
    void enterContract() const {
        platform::Dataset* q = Dm_Dados->Qr_Contrato;
        // cancelAndClose drops any edit left by an earlier step; the empty cod_contrato parameter
        // then opens the dataset for a fresh append.
        q->cancelAndClose();
        q->paramByName(QStringLiteral("cod_contrato")).setAsString(QString());
        q->paramByName(QStringLiteral("cod_empresa")).setAsInteger(empresa);
        q->open();
        q->append();
        field("CPF").setValue(QStringLiteral("123.456.789-09"));
        field("DATA_NASCIMENTO").setValue(QDate(1990, 1, 1));
        field("NOME_CONTRATO").setValue(QStringLiteral("MARIA DA SILVA"));
        field("CIDADE").setValue(QStringLiteral("CAMPINAS"));
        field("ESTADO").setValue(QStringLiteral("SP"));
        field("TELEFONE").setValue(QStringLiteral("(19)9 1234-5678"));
    }

    QString save() const {
        enterContract();
        // Returns the protocol that saveContract gives the new contract. The tests pass it to
        // poll, and one test compares it with the stored PROTOCOLO.
        return contracts::saveContract(*Dm_Dados->Conexao, *Dm_Dados->Qr_Contrato, 2026);
    }

    // The signature poll's read, as the window runs it every second.
    QString poll(const QString& protocolo) const {
        // Reopens Qr_Contrato_status on each call. startDoesNotWaitOnAnOpenTransaction expects an
        // empty string for a protocol that has no row.
        platform::Dataset* status = Dm_Dados->Qr_Contrato_status;
        status->cancelAndClose();
        status->paramByName(QStringLiteral("cod_contrato")).setAsString(protocolo);
        status->paramByName(QStringLiteral("cod_empresa")).setAsInteger(empresa);
        status->open();
        return status->fieldByName(QStringLiteral("status")).asString();
    }

private slots:
    void initTestCase() {
        server = std::make_unique<PrivateServer>();
        QVERIFY2(server->start(), "the suite's own MariaDB server did not start");
        // These variables must be set before TestDb is constructed, so it connects to this suite's
        // server instead of the shared one.
        qputenv("VELUNOR_TEST_DB_HOST", "127.0.0.1");
        qputenv("VELUNOR_TEST_DB_PORT", QByteArray::number(server->port()));
        qputenv("VELUNOR_TEST_DB_USER", "root");
        db = std::make_unique<vtest::TestDb>(QStringLiteral("faults"));
        VTEST_REQUIRE_DB(*db);
        empresa = db->addCompany(QStringLiteral("EMPRESA TESTE"));
        usuario = db->addUser(empresa, QStringLiteral("111.444.777-35"), QStringLiteral("abc"),
                              QStringLiteral("ADMIN"));
    }
    void init() {
        // Earlier tests stop, pause or kill the server; each test must begin with it running.
        QVERIFY(server->start());
        // Runs through scalar, since the fixture for this test does not exist yet.
        scalar(QStringLiteral("DELETE FROM contrato"));
        // The recorder is emptied before it is installed, so each test sees only its own dialogs.
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
        fixture = std::make_unique<vtest::DataModuleFixture>(*db, empresa);
        Sessao.cod_usuario = usuario;
        Sessao.cod_empresa = empresa;
    }
    void cleanup() {
        // A failed test may leave the server paused; it is continued before the fixture is torn
        // down.
        server->resume();
        fixture.reset();
        platform::Dialogs::setRecorder(nullptr);
    }
    void cleanupTestCase() {
        // The test database goes before its server, while that server still runs.
        db.reset();
        server.reset();
    }

    void sessionSurvivesRestartAndIdleTimeOut() {
        const QString first = save();
        QCOMPARE(poll(first), QStringLiteral("Aguardando Assinatura"));

        // A restart: the server is away, then back, and nothing of the program restarts.
        QVERIFY(server->stop());
        // Once the server is stopped, the poll must throw ConnectionLost rather than return; the
        // try block repeats the poll to check the message text.
        QVERIFY_THROWS_EXCEPTION(platform::ConnectionLost, poll(first));
        try {
            poll(first);
        } catch (const platform::ConnectionLost& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Sem conexão com o banco de dados: ")),
                     qPrintable(e.text()));
        }
        // Only the server comes back: the same data module and poll must work again without
        // anything being reopened by the test.
        QVERIFY(server->start());
        QCOMPARE(poll(first), QStringLiteral("Aguardando Assinatura"));
        const QString second = save();
        QVERIFY(second != first);

        // The server's idle time-out closes the connections of a program left open.
        scalar(QStringLiteral("SET GLOBAL wait_timeout = 1"));
        Dm_Dados->Conexao->open();
        Dm_Dados->Conexao_Status->openOnFirstUse();
        QCOMPARE(poll(second), QStringLiteral("Aguardando Assinatura"));
        // 2.5 s exceeds the 1 s time-out, so the server has closed both idle connections; the poll
        // and the save that follow must reconnect by themselves.
        QTest::qWait(2500);
        QCOMPARE(poll(second), QStringLiteral("Aguardando Assinatura"));
        const QString third = save();
        // Restores the server default so later tests are not cut after one idle second.
        scalar(QStringLiteral("SET GLOBAL wait_timeout = 28800"));
        // Three contracts: first, second and third, each saved once despite the restart and the
        // time-out.
        QCOMPARE(contracts(), 3);
        QVERIFY(third != second);
    }

    // The real window through a restart: its poll reports the outage once and finds the server
    // again by itself; a save while the server is away keeps what was typed for the next try.
    void windowSurvivesRestart() {
        TFrm_Contrato window(nullptr);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        vtest::holdTimer(window.Tm_Assinatura);
        // The status bar's first panel holds the poll's text.
        const auto status = [&window] { return window.St_Assinatura->panelText(0); };
        // Btn_Novo starts the new record, and the same fields as enterContract are then filled
        // directly.
        const auto newContract = [&] {
            QTest::mouseClick(window.Btn_Novo, Qt::LeftButton);
            field("CPF").setValue(QStringLiteral("123.456.789-09"));
            field("DATA_NASCIMENTO").setValue(QDate(1990, 1, 1));
            field("NOME_CONTRATO").setValue(QStringLiteral("MARIA DA SILVA"));
            field("CIDADE").setValue(QStringLiteral("CAMPINAS"));
            field("ESTADO").setValue(QStringLiteral("SP"));
            field("TELEFONE").setValue(QStringLiteral("(19)9 1234-5678"));
        };
        newContract();
        QTest::mouseClick(window.Btn_Salvar, Qt::LeftButton);
        // The tick runs one round of the window's signature poll.
        QVERIFY(vtest::tick(window.Tm_Assinatura));
        QCOMPARE(status(), QStringLiteral("Aguardando Assinatura"));
        // Cleared so that only dialogs caused by the outage are counted.
        recorder.clear();

        QVERIFY(server->stop());
        // Three polls during the outage but, as checked below, one error dialog: the outage is
        // reported once while the status bar keeps the short text.
        for (int i = 0; i < 3; ++i)
            QVERIFY(vtest::tick(window.Tm_Assinatura));
        QCOMPARE(status(), QStringLiteral("Sem conexão com o banco de dados"));
        QCOMPARE(errorsIn(recorder).size(), 1);
        QVERIFY2(errorsIn(recorder).first().startsWith(
                     QStringLiteral("Sem conexão com o banco de dados: ")),
                 qPrintable(errorsIn(recorder).first()));

        QVERIFY(server->start());
        // Two ticks after the restart bring the status back, and the error count stays at 1, so
        // recovery adds no dialog.
        QVERIFY(vtest::tick(window.Tm_Assinatura));
        QVERIFY(vtest::tick(window.Tm_Assinatura));
        QCOMPARE(status(), QStringLiteral("Aguardando Assinatura"));
        QCOMPARE(errorsIn(recorder).size(), 1);

        // A save while the server is away: refused with the reason, the record kept as typed.
        newContract();
        QVERIFY(server->stop());
        recorder.clear();
        QTest::mouseClick(window.Btn_Salvar, Qt::LeftButton);
        QCOMPARE(errorsIn(recorder).size(), 1);
        QVERIFY2(errorsIn(recorder).first().startsWith(
                     QStringLiteral("Sem conexão com o banco de dados")),
                 qPrintable(errorsIn(recorder).first()));
        // The refused save leaves the dataset in Insert with the typed values, so pressing Salvar
        // again is enough.
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), platform::Dataset::State::Insert);
        QCOMPARE(field("NOME_CONTRATO").asString(), QStringLiteral("MARIA DA SILVA"));
        QVERIFY(server->start());
        recorder.clear();
        QTest::mouseClick(window.Btn_Salvar, Qt::LeftButton);
        QVERIFY2(errorsIn(recorder).isEmpty(), qPrintable(errorsIn(recorder).join('\n')));
        // Two contracts: the one saved before the outage and the one retried after it.
        QCOMPARE(contracts(), 2);
        // The timer is stopped before the window is destroyed at the end of the scope.
        window.Tm_Assinatura->stop();
    }

    void stalledServerTimesOutAndRecovers() {
        const QString protocolo = save();
        QCOMPARE(poll(protocolo), QStringLiteral("Aguardando Assinatura"));
        // A paused server keeps its connections open but does not answer, unlike a stopped one.
        server->pause();
        // The poll gives up after its own short time-out instead of holding the window.
        QVERIFY_THROWS_EXCEPTION(platform::ConnectionLost, poll(protocolo));
        server->resume();
        // After SIGCONT the same poll succeeds again without anything being reopened.
        QCOMPARE(poll(protocolo), QStringLiteral("Aguardando Assinatura"));
    }

    void lostAnswerToCommitIsResolved_data() {
        // Each row decides whether the cut COMMIT reaches the server, and gives the number of
        // contracts expected afterwards.
        QTest::addColumn<bool>("commitReachesServer");
        QTest::addColumn<int>("stored");
        QTest::newRow("committed, answer lost") << true << 1;
        QTest::newRow("COMMIT never arrived") << false << 0;
    }
    void lostAnswerToCommitIsResolved() {
        QFETCH(bool, commitReachesServer);
        QFETCH(int, stored);
        // Only the program's connection goes through the relay; scalar still connects to the
        // server's own port, so the checks are not cut.
        const quint16 relayPort = freePort();
        vtest::PortForwarder relay(relayPort, QStringLiteral("127.0.0.1"), server->port());
        QVERIFY2(relay.listening(), qPrintable(relay.error()));
        // The connection is reopened after the port changes, so the save below goes through the
        // relay.
        Dm_Dados->Conexao->port = relayPort;
        Dm_Dados->Conexao->open();

        enterContract();
        relay.cutAtNextCommit(commitReachesServer);
        QString protocolo;
        QString error;
        try {
            protocolo = contracts::saveContract(*Dm_Dados->Conexao, *Dm_Dados->Qr_Contrato, 2026);
        } catch (const platform::ConnectionLost& e) {
            error = e.text();
        }
        // Confirms that the relay actually cut the connection during this save.
        QVERIFY(!relay.cutPending());
        QCOMPARE(contracts(), stored);
        // When the COMMIT arrived, the save must succeed and report the protocol actually stored,
        // leaving the dataset in Browse.
        if (stored) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(scalar(QStringLiteral("SELECT PROTOCOLO FROM contrato")).toString(),
                     protocolo);
            QCOMPARE(Dm_Dados->Qr_Contrato->state(), platform::Dataset::State::Browse);
        } else {
            // When the COMMIT was lost, the error must say that the contract was not stored.
            QVERIFY2(error.contains(QStringLiteral("o contrato não foi gravado")),
                     qPrintable(error));
            // The record is there to be saved again, as typed.
            QCOMPARE(Dm_Dados->Qr_Contrato->state(), platform::Dataset::State::Insert);
            QCOMPARE(field("NOME_CONTRATO").asString(), QStringLiteral("MARIA DA SILVA"));
            // The second try on the same connection object must store exactly one contract.
            contracts::saveContract(*Dm_Dados->Conexao, *Dm_Dados->Qr_Contrato, 2026);
            QCOMPARE(contracts(), 1);
        }
    }

    void killedServerLeavesNoContractWithoutProtocol() {
        // Each round kills the server at a different moment: after 150, 220 and 290 ms.
        for (int round = 0; round < 3; ++round) {
            std::atomic<bool> killed{false};
            // The killer thread ends the server while the main thread keeps saving; killed is
            // atomic because both threads use it.
            std::unique_ptr<QThread> killer(QThread::create([&, round] {
                QThread::msleep(150 + 70 * round);
                server->killHard();
                killed = true;
            }));
            killer->start();
            while (!killed) {
                try {
                    // Each call starts a new contract with enterContract; failures during the kill
                    // are expected and ignored.
                    save();
                } catch (const platform::Error&) {
                    // Refused or lost: the next round starts a new contract.
                }
            }
            killer->wait();
            QVERIFY(server->start());
            // At least one save committed before the kill; no stored row may lack a protocol,
            // whenever the kill fell.
            QVERIFY(contracts() > 0);
            QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM contrato WHERE PROTOCOLO IS "
                                           "NULL OR PROTOCOLO = ''"))
                         .toInt(),
                     0);
        }
        // And the same session goes on saving.
        save();
    }

    void startDoesNotWaitOnAnOpenTransaction() {
        // The fixture is released so a new data module, with its start-up migrations, is built
        // while the transaction below is open.
        fixture.reset();
        const QString name = QStringLiteral("faults_holder");
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            holder.setHostName(QStringLiteral("127.0.0.1"));
            holder.setPort(server->port());
            holder.setUserName(QStringLiteral("root"));
            holder.setDatabaseName(db->name());
            QVERIFY(holder.open());
            // An open transaction that has read contrato keeps a metadata lock on the table until
            // it ends, which makes table changes wait.
            QVERIFY(holder.transaction());
            QSqlQuery read(holder);
            QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM contrato")));
            // The start's migrations give up on the table instead of waiting for the transaction.
            fixture = std::make_unique<vtest::DataModuleFixture>(*db, empresa);
            QVERIFY(fixture->dm->Conexao->isOpen());
            // Nothing is left queued on the table: another session's poll goes through.
            QCOMPARE(poll(QStringLiteral("0")), QString());
            // The holder's transaction is still alive, so the data module's start did not end it.
            QSqlQuery stillOpen(holder);
            QVERIFY(stillOpen.exec(QStringLiteral("SELECT COUNT(*) FROM contrato")));
            holder.rollback();
        }
        // Removed only after the inner scope has destroyed the holder handle.
        QSqlDatabase::removeDatabase(name);
        // The session's lock wait is the server's again after the migrations.
        QSqlQuery restored(fixture->dm->Conexao->db());
        QVERIFY(restored.exec(
            QStringLiteral("SELECT @@SESSION.lock_wait_timeout = @@GLOBAL.lock_wait_timeout")));
        QVERIFY(restored.next());
        QCOMPARE(restored.value(0).toInt(), 1);
    }
};

VELUNOR_TEST(FaultsTest)
#include "tst_faults.moc"
