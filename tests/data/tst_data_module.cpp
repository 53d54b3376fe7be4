/*
 * Checks how the data module starts: DataModuleCreate reads config.ini from the working directory,
 * fills the global Sessao, opens the connection and sets the REST base URL. A bad settings file or
 * failed connection either shows an error and terminates the application, or offers the settings
 * window and retries. Other tests cover the port-chosen login query, settings fallbacks, schema
 * migrations run twice, literal matching in the client lookup and per-company login checks. Every
 * test starts with a fresh dialog recorder, a cleared terminated flag and an empty Sessao, because
 * start-up writes into all three and tests read them afterwards.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/U_Classe_Cadastro.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "settings/SettingsFile.h"
#include "settings/windows/U_Config_base.h"
#include "support/Modal.h"
#include "support/PortForwarder.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"

class DataModuleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    // Replaced in init() and installed as the dialog recorder, then uninstalled in cleanup() so no
    // pointer to it stays registered between tests.
    platform::Dialogs::Recorder recorder;

private slots:
    void initTestCase() {
        db = std::make_unique<vtest::TestDb>(QStringLiteral("datamodule"));
        VTEST_REQUIRE_DB(*db);
        // Installed once for the suite. The tests that expect TFrm_Config_base to appear as a
        // modal during DataModuleCreate depend on it.
        TFrm_Config_base::installAsStartupRetry();
    }
    void init() {
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
        platform::Application::resetTerminated();
        // DataModuleCreate writes company and host into Sessao, so a fresh value keeps one test's
        // session from leaking into the next.
        Sessao = TSessao();
    }
    void cleanup() { platform::Dialogs::setRecorder(nullptr); }
    void cleanupTestCase() { db.reset(); }

    void startReadsTheSettingsAndConnects() {
        vtest::WorkDir dir;
        dir.writeConfig(*db, 7, QStringLiteral("http://docs.local/"));
        TDm_Dados dm;
        dm.DataModuleCreate();
        QVERIFY(dm.Conexao->isOpen());
        QCOMPARE(Sessao.cod_empresa, 7);
        QCOMPARE(Sessao.host_webservice, QStringLiteral("http://docs.local/"));
        QCOMPARE(dm.Rest_Server.baseUrl(),
                 QStringLiteral("http://%1:81/LGPD").arg(db->server().host));
        QVERIFY(recorder.shown.isEmpty());
        QVERIFY(!platform::Application::terminated());
    }

    // The WorkDir has no config.ini written, so start-up shows one message naming the absolute
    // path of config.ini in that directory, terminates and leaves the connection closed.
    void missingSettingsFileEndsTheProgram() {
        vtest::WorkDir dir;
        TDm_Dados dm;
        dm.DataModuleCreate();
        QCOMPARE(recorder.texts(),
                 QStringList{
                     QStringLiteral(
                         "Arquivo INI não encontrado\nFavor entrar em contato com o Suporte!\n") +
                     QDir(dir.path()).filePath(QStringLiteral("config.ini"))});
        QVERIFY(platform::Application::terminated());
        QVERIFY(!dm.Conexao->isOpen());
    }

    // The settings window shows the stored password unscrambled. After a corrected password is
    // saved, the connection opens on the retry, with exactly one error dialog and no termination.
    void wrongPasswordOffersTheSettingsWindowAndRetries() {
        vtest::WorkDir dir;
        dir.writeConfig(*db, 1);
        // A wrong password for the server's account.
        {
            settings::SettingsFile file(dir.configPath());
            // Stored scrambled, the way the settings window saves it, so only the password itself
            // is wrong.
            file.writeScrambled(settings::Password, QStringLiteral("wrong-password"));
        }
        auto settingsWindow = vtest::onModal<TFrm_Config_base>([this](TFrm_Config_base* w) {
            QCOMPARE(w->Edt_senha->text(), QStringLiteral("wrong-password"));
            w->Edt_senha->setText(db->server().password);
            QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        });
        TDm_Dados dm;
        dm.DataModuleCreate();
        QVERIFY(settingsWindow.finish());
        QVERIFY(dm.Conexao->isOpen());
        QCOMPARE(recorder.shown.size(), 1);
        QVERIFY(
            recorder.last().startsWith(QStringLiteral("Erro ao configurar banco: Access denied")));
        QVERIFY(
            recorder.last().endsWith(QStringLiteral("\nFavor entrar em contato com o Suporte!")));
        QVERIFY(!platform::Application::terminated());
    }

    // With an Oracle driver the connection cannot be configured. The error names the driver, and
    // leaving the settings window with Sair ends the program.
    void closingTheSettingsWindowEndsTheProgram() {
        vtest::WorkDir dir;
        dir.writeConfig(*db, 1, QString(), QString());
        {
            settings::SettingsFile file(dir.configPath());
            file.writeText(settings::Driver, QStringLiteral("Oracle"));
        }
        auto settingsWindow = vtest::onModal<TFrm_Config_base>(
            [](TFrm_Config_base* w) { QTest::mouseClick(w->Btn_Sair, Qt::LeftButton); });
        TDm_Dados dm;
        dm.DataModuleCreate();
        QVERIFY(settingsWindow.finish());
        QVERIFY(!dm.Conexao->isOpen());
        QVERIFY(recorder.last().startsWith(QStringLiteral("Erro ao configurar banco: ")));
        QVERIFY(recorder.last().contains(QStringLiteral("Oracle")));
        QVERIFY(platform::Application::terminated());
    }

    // What is wrong with config.ini is said once, naming the file, and where it lies the key.
    void settingsFileProblemsAreNamed() {
        // Every character of this text is ASCII, which is what lets the UTF-16 copy below be built
        // a byte at a time.
        const QString utf8 = QStringLiteral("[configuracao]\nDriver=MySQL\nserver=$7.\n");
        const auto write = [](const QString& path, const QByteArray& content) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        {
            // Saved as UTF-16 by an editor: nothing to offer, the file is named.
            vtest::WorkDir dir;
            // Little-endian UTF-16: the FF FE byte-order mark, then each character's single byte
            // followed by a zero byte.
            QByteArray utf16("\xFF\xFE");
            for (const QChar c : utf8)
                utf16 += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');
            write(dir.configPath(), utf16);
            TDm_Dados dm;
            dm.DataModuleCreate();
            QCOMPARE(recorder.shown.size(), 1);
            // A non-UTF-8 file gets one message naming its path and ends the program, with no
            // settings window offered.
            QVERIFY2(recorder.last().contains(QStringLiteral("não é texto em UTF-8")),
                     qPrintable(recorder.last()));
            QVERIFY2(recorder.last().contains(dir.configPath()), qPrintable(recorder.last()));
            QVERIFY(platform::Application::terminated());
        }
        // Both cases share this test, so the recorder and the terminated flag are reset between
        // them.
        recorder.clear();
        platform::Application::resetTerminated();
        {
            // A value that was never scrambled: its key and section, once, then the settings.
            vtest::WorkDir dir;
            write(dir.configPath(), utf8.toUtf8());
            // A value that was never scrambled is not passed on as the host, so the settings
            // window opens with an empty Edt_Host.
            auto settingsWindow = vtest::onModal<TFrm_Config_base>([](TFrm_Config_base* w) {
                QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edt_Host"))->text(), QString());
                QTest::mouseClick(w->Btn_Sair, Qt::LeftButton);
            });
            TDm_Dados dm;
            dm.DataModuleCreate();
            QVERIFY(settingsWindow.finish());
            QCOMPARE(recorder.shown.size(), 1);
            // The message names the key, its section and the file path, and appears once.
            QVERIFY2(recorder.last().contains(
                         QStringLiteral("O valor de \"server\" na seção [configuracao] de ") +
                         dir.configPath()),
                     qPrintable(recorder.last()));
        }
    }

    // Only 3050 selects the plain-password query. The other two ports, including the default 3366,
    // keep kLoginSql.
    void loginQueryFollowsThePort_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("plain");
        QTest::newRow("3306") << 3306 << false;
        QTest::newRow("3366") << 3366 << false;
        QTest::newRow("3050") << 3050 << true;
    }
    void loginQueryFollowsThePort() {
        QFETCH(int, port);
        QFETCH(bool, plain);
        // loginSqlForPort takes the base query and returns it unchanged or the plain variant, so
        // the comparison is against the two constants.
        QCOMPARE(TDm_Dados::loginSqlForPort(port, TDm_Dados::kLoginSql),
                 plain ? TDm_Dados::kLoginSqlPlainPassword : TDm_Dados::kLoginSql);
    }

    // At start-up the configured port picks the login query: 3050 compares the stored text as
    // typed, any other port (the test server's own here) keeps the PASSWORD() comparison.
    void loginQueryIsChosenByThePortAtStartUp_data() {
        QTest::addColumn<bool>("through3050");
        QTest::newRow("port 3050") << true;
        QTest::newRow("another port") << false;
    }
    // Through a forwarder listening on 3050 the same database is reached under port 3050, so
    // start-up must pick the plain query. Otherwise the test server's own port keeps PASSWORD().
    void loginQueryIsChosenByThePortAtStartUp() {
        QFETCH(bool, through3050);
        std::unique_ptr<vtest::PortForwarder> forward;
        if (through3050) {
            forward =
                std::make_unique<vtest::PortForwarder>(3050, db->server().host, db->server().port);
            QVERIFY2(forward->listening(), qPrintable(forward->error()));
        }
        vtest::WorkDir dir;
        dir.writeConfig(*db, 1);
        if (through3050)
            settings::SettingsFile(dir.configPath())
                .writeText(settings::Port, QStringLiteral("3050"));
        // Two users with the same typed password: texto stores it as raw text through a direct
        // INSERT, hash is stored through addUser.
        db->clearTables();
        db->exec(
            QStringLiteral("INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, NIVEL) "
                           "VALUES (1, 'texto', 'segredo', 'TEXTO', 1, 1)"));
        db->addUser(1, QStringLiteral("hash"), QStringLiteral("segredo"), QStringLiteral("HASH"));
        TDm_Dados dm;
        dm.DataModuleCreate();
        QVERIFY(dm.Conexao->isOpen());
        // The connection must report the configured port, 3050 through the forwarder, not the
        // server's real port.
        QCOMPARE(dm.Conexao->port, through3050 ? 3050 : db->server().port);
        QCOMPARE(recorder.texts(), QStringList());
        // Which stored password "segredo" logs in shows which query runs.
        for (const QString& login : {QStringLiteral("texto"), QStringLiteral("hash")}) {
            dm.Qr_login->close();
            dm.Qr_login->paramByName(QStringLiteral("login")).setAsString(login);
            dm.Qr_login->paramByName(QStringLiteral("senha"))
                .setAsString(QStringLiteral("segredo"));
            dm.Qr_login->open();
            // A row is expected when the login's storage matches the query: texto with 3050 and
            // hash without it find a row, while texto without 3050 and hash with it find none.
            QCOMPARE(!dm.Qr_login->isEmpty(), (login == QStringLiteral("texto")) == through3050);
        }
        dm.Qr_login->close();
    }

    // A settings file written by hand without a port and with a company code that is no number.
    void missingPortAndBadCompanyCodeFallBack() {
        vtest::WorkDir dir;
        {
            QFile file(dir.configPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[configuracao]\nDriver=MySQL\n[empresa]\ncodigo=abc\n");
        }
        settings::SettingsFile file(dir.configPath());
        // With no port line and codigo=abc, the non-numeric company code reads as 0 and the
        // missing port reads as 3366.
        QCOMPARE(file.readInteger(settings::Codigo, settings::DefaultCodigo), 0);
        QCOMPARE(file.readInteger(settings::Port, settings::DefaultPort), 3366);
    }

    // The old schema lacks the newer document type and the ASSINATURA_EMPRESA column. Two
    // start-ups must upgrade it once and stay silent.
    void migrationsExtendTheDocumentTypesAndRunTwiceQuietly() {
        // A database of its own: the old schema must not outlive this test, whatever its outcome.
        vtest::TestDb old(QStringLiteral("datamodule_migrations"));
        VTEST_REQUIRE_DB(old);
        old.exec(QStringLiteral(
            "ALTER TABLE contrato CHANGE TIPO_DOCUMENTO TIPO_DOCUMENTO "
            "ENUM('CPF','REGISTRO GERAL','CARTÃO NACIONAL DO SUS') NULL DEFAULT 'CPF'"));
        old.exec(QStringLiteral("ALTER TABLE empresa DROP COLUMN ASSINATURA_EMPRESA"));
        old.addContract({{QStringLiteral("COD_EMPRESA"), 1},
                         {QStringLiteral("COD_USUARIO"), 1},
                         {QStringLiteral("TIPO_DOCUMENTO"), QStringLiteral("REGISTRO GERAL")}});
        vtest::WorkDir dir;
        dir.writeConfig(old, 1);
        // Each pass builds a fresh data module, so the second start meets an already migrated
        // schema and must show nothing.
        for (int start = 0; start < 2; ++start) {
            TDm_Dados dm;
            dm.DataModuleCreate();
        }
        QVERIFY(recorder.shown.isEmpty());
        const QString type =
            old.scalar(QStringLiteral("select COLUMN_TYPE from information_schema.COLUMNS where "
                                      "TABLE_SCHEMA=? and "
                                      "TABLE_NAME='contrato' and COLUMN_NAME='TIPO_DOCUMENTO'"),
                       {old.name()})
                .toString();
        // The new value is appended after the existing ones, which keeps the stored REGISTRO GERAL
        // valid as checked next.
        QCOMPARE(
            type,
            QStringLiteral(
                "enum('CPF','REGISTRO GERAL','CARTÃO NACIONAL DO SUS','CERTIDÃO DE NASCIMENTO')"));
        QCOMPARE(old.scalar(QStringLiteral("select TIPO_DOCUMENTO from contrato")).toString(),
                 QStringLiteral("REGISTRO GERAL"));
        // The dropped column must exist again exactly once after two runs.
        QCOMPARE(
            old.scalar(
                   QStringLiteral(
                       "select count(*) from information_schema.COLUMNS where TABLE_SCHEMA=? and "
                       "TABLE_NAME='empresa' and COLUMN_NAME='ASSINATURA_EMPRESA'"),
                   {old.name()})
                .toInt(),
            1);
    }

    // The stored CPF AB1234 would match each typed pattern if % or _ acted as LIKE wildcards. The
    // lookup must find nothing for them and find the row only for the exact text.
    void clientLookUpMatchesTheTypedNumberLiterally() {
        db->clearTables();
        db->addContract({{QStringLiteral("COD_EMPRESA"), 2},
                         {QStringLiteral("COD_USUARIO"), 1},
                         {QStringLiteral("CPF"), QStringLiteral("AB1234")},
                         {QStringLiteral("NOME_CONTRATO"), QStringLiteral("OUTRA PESSOA")}});
        vtest::DataModuleFixture f(*db, 1);
        platform::Dataset* q = f.dm->QrContrato_Cliente;
        for (const QString& typed :
             {QStringLiteral("%"), QStringLiteral("AB__34"), QStringLiteral("AB%")}) {
            q->close();
            // likeLiteral is applied to what the user typed, so wildcard characters in it are
            // meant to match only themselves.
            q->paramByName(QStringLiteral("cod")).setAsString(likeLiteral(typed));
            q->open();
            QVERIFY2(q->isEmpty(), qPrintable(typed));
        }
        q->close();
        q->paramByName(QStringLiteral("cod")).setAsString(likeLiteral(QStringLiteral("AB1234")));
        q->open();
        QCOMPARE(q->fieldByName(QStringLiteral("NOME_CONTRATO")).asString(),
                 QStringLiteral("OUTRA PESSOA"));
    }

    // existe_login matches the login text exactly within Sessao.cod_empresa. The digits-only form
    // and the same login under company 2 are not found, and Qr_Existe_Login is left closed after
    // each call.
    void existeLoginIsPerCompany() {
        db->clearTables();
        db->addUser(1, QStringLiteral("123.456.789-09"), QStringLiteral("x"),
                    QStringLiteral("ANA"));
        vtest::DataModuleFixture f(*db, 1);
        QVERIFY(Cadastro::existe_login(QStringLiteral("123.456.789-09")));
        QVERIFY(!Cadastro::existe_login(QStringLiteral("12345678909")));
        Sessao.cod_empresa = 2;
        QVERIFY(!Cadastro::existe_login(QStringLiteral("123.456.789-09")));
        QVERIFY(!f.dm->Qr_Existe_Login->isActive());
    }
};
VELUNOR_TEST(DataModuleTest)
#include "tst_data_module.moc"
