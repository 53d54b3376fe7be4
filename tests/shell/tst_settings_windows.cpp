/*
 * Drives the general settings window (TFrm_Config_geral_novo) and the database settings window
 * (TFrm_Config_base) against a test database and a working folder. The fixture rewrites the
 * settings file in that folder before every test. Tests edit the boxes, click Save or Close, then
 * read the file back through settings::SettingsFile: readText for plain keys and readScrambled for
 * scrambled ones. Each test also points platform::Dialogs at a fresh Recorder so the messages a
 * window raises can be checked, and cleanup unhooks it. init also puts the company row back,
 * because one test renames it.
 */
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/U_Classe_Cadastro.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "settings/SettingsFile.h"
#include "settings/windows/U_Config_base.h"
#include "settings/windows/U_Config_geral_novo.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"

namespace {
// Whole file contents, or an empty array when the file cannot be opened; comparing two calls
// proves a window left the file unchanged byte for byte.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class SettingsWindowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    std::unique_ptr<vtest::DataModuleFixture> fixture;
    platform::Dialogs::Recorder recorder;
    // Code of the company row created in initTestCase; 0 until then.
    int company = 0;

    // Returns the window only once it is the active window, so key clicks reach it; otherwise it
    // returns null, which some callers check with QVERIFY.
    std::unique_ptr<TFrm_Config_geral_novo> openGeneral() {
        auto w = std::make_unique<TFrm_Config_geral_novo>();
        w->show();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        return w;
    }

private slots:
    void initTestCase() {
        db = std::make_unique<vtest::TestDb>(QStringLiteral("settingswin"));
        VTEST_REQUIRE_DB(*db);
        company = db->addCompany(QStringLiteral("EMPRESA A"), QStringLiteral("11.222.333/0001-81"));
        fixture = std::make_unique<vtest::DataModuleFixture>(*db, company,
                                                             QStringLiteral("http://docs/"));
    }
    void init() {
        // A new recorder for each test, so its shown list and queued answers start empty.
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
        // missingFileEndsTheProgram sets the terminated flag, and this clears it before the next
        // test.
        platform::Application::resetTerminated();
        // The file is rewritten before every test because several tests change, truncate or delete
        // it.
        fixture->workDir->writeConfig(*db, company, QStringLiteral("http://docs/"));
        // A test that changed the company must not hand the change to the next one.
        db->exec(
            QStringLiteral(
                "update empresa set NOME='EMPRESA A', MODELO_CONTRATO=NULL where COD_EMPRESA=?"),
            {company});
    }
    void cleanup() { platform::Dialogs::setRecorder(nullptr); }
    void cleanupTestCase() {
        // The fixture is released before the database it was built from.
        fixture.reset();
        db.reset();
    }

    void savingUnchangedValuesRewritesEveryKeyWithFreshSeeds() {
        const QString path = fixture->workDir->configPath();
        const settings::SettingsFile before(path);
        // The stored scrambled form of the base name before any save; the loop below compares
        // against it to see whether saving changed it.
        const QString scrambledBase = before.readText(settings::Base);
        auto w = openGeneral();
        QVERIFY(w);
        QCOMPARE(w->Edt_Base->text(), db->name());
        QCOMPARE(w->Edt_Host_Web_Service->text(), QStringLiteral("http://docs/"));
        QCOMPARE(w->Edt_Empresa->text(), QString::number(company));
        QCOMPARE(w->Edt_nome->text(), QStringLiteral("EMPRESA A"));
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        const settings::SettingsFile after(path);
        QCOMPARE(after.readScrambled(settings::Base), db->name());
        QCOMPARE(after.readScrambled(settings::Server), db->server().host);
        QCOMPARE(after.readText(settings::WebserviceHost), QStringLiteral("http://docs/"));
        // A fresh seed: the same value is very unlikely to scramble the same way twice in a row.
        int changed = 0;
        // Up to five more saves, stopping at the first whose scrambled text differs, so one chance
        // repeat does not fail the test.
        for (int i = 0; i < 5 && changed == 0; ++i) {
            auto again = openGeneral();
            QTest::mouseClick(again->Btn_Salvar, Qt::LeftButton);
            changed += settings::SettingsFile(path).readText(settings::Base) != scrambledBase;
        }
        QVERIFY(changed > 0);
        QVERIFY(recorder.shown.isEmpty());
    }

    void missingCompanyCodeShowsZeroAndSavesIt() {
        QFile f(fixture->workDir->configPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A file with only the section header and the driver key, so the company code and the user
        // are both absent.
        f.write("[configuracao]\nDriver=MySQL\n");
        f.close();
        auto w = openGeneral();
        QCOMPARE(w->Edt_Empresa->text(), QStringLiteral("0"));
        QVERIFY(!w->Edt_Empresa->isEnabled());
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        // The absent code goes back into the file as "0", and the absent user stays empty.
        QCOMPARE(settings::SettingsFile(fixture->workDir->configPath()).readText(settings::Codigo),
                 QStringLiteral("0"));
        QCOMPARE(settings::SettingsFile(fixture->workDir->configPath()).readText(settings::User),
                 QString());
    }

    void f12UnlocksTheCompanyAndSaveStoresIt() {
        auto w = openGeneral();
        QVERIFY(!w->Edt_nome->isEnabled());
        // F12 in the host box enables the company name and the contract memo, which the window
        // opens disabled.
        QTest::keyClick(w->Edt_Host, Qt::Key_F12);
        QVERIFY(w->Edt_nome->isEnabled());
        QVERIFY(w->DBMemo1->isEnabled());
        w->Edt_nome->setFocus();
        w->Edt_nome->selectAll();
        QTest::keyClicks(w->Edt_nome, QStringLiteral("EMPRESA B"));
        w->DBMemo1->setFocus();
        QTest::keyClicks(w->DBMemo1, QStringLiteral("Termo"));
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        // These edits go to the empresa row, not to the settings file; init restores NOME and
        // MODELO_CONTRATO before the next test.
        QCOMPARE(
            db->scalar(QStringLiteral("select NOME from empresa where COD_EMPRESA=?"), {company})
                .toString(),
            QStringLiteral("EMPRESA B"));
        QCOMPARE(
            db->scalar(QStringLiteral("select MODELO_CONTRATO from empresa where COD_EMPRESA=?"),
                       {company})
                .toString(),
            QStringLiteral("Termo"));
    }

    // Both windows show the user and the password each in its own box, and store each in its own
    // key.
    void userAndPasswordAreKeptApart_data() {
        QTest::addColumn<bool>("general");
        QTest::newRow("general settings window") << true;
        QTest::newRow("database settings window") << false;
    }
    void userAndPasswordAreKeptApart() {
        QFETCH(bool, general);
        const QString path = fixture->workDir->configPath();
        {
            // Scoped so this SettingsFile object ends before a window opens the same path.
            settings::SettingsFile file(path);
            file.writeScrambled(settings::User, QStringLiteral("operador"));
            file.writeScrambled(settings::Password, QStringLiteral("s3nha"));
        }
        // Held through the QDialog base so either window type stays alive until the test ends.
        std::unique_ptr<QDialog> w;
        QLineEdit* user = nullptr;
        QLineEdit* password = nullptr;
        QPushButton* save = nullptr;
        if (general) {
            auto window = openGeneral();
            QVERIFY(window);
            user = window->Edt_User;
            password = window->Edt_senha;
            save = window->Btn_Salvar;
            w = std::move(window);
        } else {
            auto window = std::make_unique<TFrm_Config_base>();
            window->show();
            user = window->Edt_User;
            password = window->Edt_senha;
            save = window->Btn_Salvar;
            w = std::move(window);
        }
        QCOMPARE(user->text(), QStringLiteral("operador"));
        QCOMPARE(password->text(), QStringLiteral("s3nha"));
        user->setText(QStringLiteral("outro"));
        password->setText(QStringLiteral("nova senha"));
        QTest::mouseClick(save, Qt::LeftButton);
        // An empty list means the save raised no message at all.
        QCOMPARE(recorder.texts(), QStringList());
        const settings::SettingsFile after(path);
        QCOMPARE(after.readScrambled(settings::User), QStringLiteral("outro"));
        QCOMPARE(after.readScrambled(settings::Password), QStringLiteral("nova senha"));
    }

    void closeButtonWritesNothing() {
        const QByteArray before = fileBytes(fixture->workDir->configPath());
        auto w = openGeneral();
        w->Edt_User->setText(QStringLiteral("outro"));
        QTest::mouseClick(w->Btn_Sair, Qt::LeftButton);
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QCOMPARE(fileBytes(fixture->workDir->configPath()), before);
    }

    void valueThatCannotComeBackIsRefused() {
        const QByteArray before = fileBytes(fixture->workDir->configPath());
        auto w = openGeneral();
        // The window is expected to refuse a password containing '€': it stays open, shows one
        // message naming the "Senha" field, and leaves the file untouched.
        w->Edt_senha->setText(QStringLiteral("senha€"));
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        QVERIFY(w->isVisible());
        QCOMPARE(recorder.shown.size(), 1);
        QVERIFY(recorder.last().contains(QStringLiteral("\"Senha\"")));
        QCOMPARE(fileBytes(fixture->workDir->configPath()), before);

        TFrm_Config_base base;
        base.show();
        // The same refusal in the database window, this time for the Host field.
        base.Edt_Host->setText(QStringLiteral("host\u00FF"));
        QTest::mouseClick(base.Btn_Salvar, Qt::LeftButton);
        QVERIFY(base.isVisible());
        QVERIFY(recorder.last().contains(QStringLiteral("\"Host\"")));
        QCOMPARE(fileBytes(fixture->workDir->configPath()), before);
    }

    void missingFileEndsTheProgram() {
        // With no settings file, just showing the window is expected to report the missing INI
        // file and mark the application as terminated.
        QFile::remove(fixture->workDir->configPath());
        auto w = std::make_unique<TFrm_Config_geral_novo>();
        w->show();
        QVERIFY(recorder.last().startsWith(QStringLiteral("Arquivo INI não encontrado")));
        QVERIFY(platform::Application::terminated());
    }
};
VELUNOR_TEST(SettingsWindowsTest)
#include "tst_settings_windows.moc"
