#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QVBoxLayout>

#include "app/U_Principal.h"
#include "app/U_Senha.h"
#include "contracts/U_Contrato.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/EnterAsTab.h"
#include "platform/MaskEdit.h"
#include "platform/StatusBar.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"
#include "support/Timers.h"
#include "support/WebserviceServer.h"

namespace {
// CPFs of the three users that initTestCase adds: an administrator, an ordinary user, and one the
// refused-login test expects to be turned away as inactive.
const QString kAdmin = QStringLiteral("123.456.789-09");
const QString kClerk = QStringLiteral("111.444.777-35");
const QString kInactive = QStringLiteral("529.982.247-25");

// Types a login the way a user does: CPF, Enter, password, Enter, Enter on OK.
void typeLogin(TFrmSenha* login, const QString& cpf, const QString& password) {
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));
    login->Edt_login->setFocus();
    // Only digits are typed, because the login box is masked and puts the dots and dash back
    // itself: 123.456.789-09 is typed as 12345678909.
    QTest::keyClicks(login->Edt_login,
                     QString(cpf).remove(QLatin1Char('.')).remove(QLatin1Char('-')));
    // Each key goes to whichever widget has focus, so this depends on Enter moving focus from the
    // CPF box to the password box and then to OK.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), password);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}
}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    std::unique_ptr<vtest::DataModuleFixture> fixture;
    platform::Dialogs::Recorder recorder;
    vtest::WebserviceServer webservice;
    // Code of the company row created in initTestCase; every test's Sessao starts with it.
    int company = 0;

    // The main window after a login typed into the modal login window; null when that failed.
    std::unique_ptr<TForm1> startAs(const QString& cpf, const QString& password) {
        // The handler has to be queued before main is shown, because showing the main window is
        // what brings up the login window.
        auto login = vtest::onModal<TFrmSenha>(
            [cpf, password](TFrmSenha* w) { typeLogin(w, cpf, password); });
        auto main = std::make_unique<TForm1>();
        main->show();
        // A false finish returns null, so callers stop at QVERIFY(main).
        if (!login.finish())
            return nullptr;
        return main;
    }

private slots:
    void initTestCase() {
        db = std::make_unique<vtest::TestDb>(QStringLiteral("shell"));
        VTEST_REQUIRE_DB(*db);
        company = db->addCompany(QStringLiteral("CLÍNICA EXEMPLO LTDA"),
                                 QStringLiteral("12.345.678/0001-95"));
        db->addUser(company, kAdmin, QStringLiteral("segredo"), QStringLiteral("ANA ADMIN"), 1);
        db->addUser(company, kClerk, QStringLiteral("abc"), QStringLiteral("BRUNO BALCAO"), 0);
        // CARLA is added with an extra trailing 0, which makes her the user the inactive-login row
        // expects to be refused.
        db->addUser(company, kInactive, QStringLiteral("abc"), QStringLiteral("CARLA INATIVA"), 1,
                    0);
        fixture = std::make_unique<vtest::DataModuleFixture>(*db, company);
        QVERIFY(webservice.listen());
    }
    void init() {
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
        platform::Application::resetTerminated();
        // A default-constructed session drops the user, level and token left by the previous
        // test's login.
        Sessao = TSessao();
        Sessao.cod_empresa = company;
        // Logins ask this stand-in for their token, never the database host's port 81.
        Dm_Dados->Rest_Server.setBaseUrl(webservice.baseUrl());
        // Cleared so each test counts only its own token requests.
        webservice.clearRequests();
    }
    void cleanup() {
        platform::Dialogs::setRecorder(nullptr);
        // Undoes any Clock::setFixed, so later tests see the real time.
        platform::Clock::reset();
    }
    void cleanupTestCase() {
        fixture.reset();
        db.reset();
    }

    void menuFollowsTheLevel_data() {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("name");
        QTest::newRow("administrator") << kAdmin << "segredo" << true << "ANA ADMIN";
        QTest::newRow("ordinary user") << kClerk << "abc" << false << "BRUNO BALCAO";
    }
    void menuFollowsTheLevel() {
        QFETCH(QString, cpf);
        QFETCH(QString, password);
        QFETCH(bool, admin);
        QFETCH(QString, name);
        auto main = startAs(cpf, password);
        QVERIFY(main);
        QCOMPARE(main->Config1->isVisible(), admin);
        QCOMPARE(main->ipodeContrato1->isVisible(), admin);
        QVERIFY(main->Cadastro1->isVisible());
        QCOMPARE(main->StatusBar2->panelText(1), name);
        QCOMPARE(main->StatusBar2->panelText(3), QStringLiteral("1.0"));
        QCOMPARE(main->StatusBar5->panelText(1), QStringLiteral("CLÍNICA EXEMPLO LTDA"));
        QCOMPARE(main->StatusBar5->panelText(3), QStringLiteral("12.345.678/0001-95"));
        QVERIFY(Sessao.cod_usuario > 0);
        QVERIFY(recorder.shown.isEmpty());
        QVERIFY(!platform::Application::terminated());
        // The login asked for a token with what was typed, and keeps the answer.
        QCOMPARE(webservice.requests().size(), 1);
        const QList<QPair<QString, QString>> sent{
            {"login", cpf}, {"senha", password}, {"cod_empresa", QString::number(company)}};
        QCOMPARE(webservice.lastRequest().path, QByteArray("/LGPD/login"));
        QCOMPARE(webservice.lastRequest().formFields(), sent);
        QCOMPARE(Sessao.token, QStringLiteral("abc"));
    }

    void lockSwitchesUserAndMenu() {
        auto main = startAs(kAdmin, QStringLiteral("segredo"));
        QVERIFY(main);
        QVERIFY(main->Config1->isVisible());
        // Queued before the trigger because Bloquear1 opens the login modally. The second lock,
        // back to the admin, shows that the menus are worked out again on each login rather than
        // only hidden.
        auto clerk = vtest::onModal<TFrmSenha>(
            [](TFrmSenha* login) { typeLogin(login, kClerk, QStringLiteral("abc")); });
        main->Bloquear1->trigger();
        QVERIFY(clerk.finish());
        QVERIFY(!main->Config1->isVisible());
        QVERIFY(!main->ipodeContrato1->isVisible());
        QCOMPARE(main->StatusBar2->panelText(1), QStringLiteral("BRUNO BALCAO"));
        QCOMPARE(Sessao.nivel, 0);
        auto admin = vtest::onModal<TFrmSenha>(
            [](TFrmSenha* login) { typeLogin(login, kAdmin, QStringLiteral("segredo")); });
        main->Bloquear1->trigger();
        QVERIFY(admin.finish());
        QVERIFY(main->Config1->isVisible());
        QVERIFY(main->ipodeContrato1->isVisible());
    }

    void refusedLoginsKeepTheDialog_data() {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("password");
        QTest::newRow("inactive user") << kInactive << "abc";
        QTest::newRow("wrong password") << kAdmin << "errada";
        QTest::newRow("empty boxes") << ""
                                     << "";
    }
    void refusedLoginsKeepTheDialog() {
        QFETCH(QString, cpf);
        QFETCH(QString, password);
        // -2 is a marker, so the test can show that a refused login writes no user code.
        Sessao.cod_usuario = -2;
        TFrmSenha login;
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        // For the "empty boxes" row this sets an empty CPF, so only the mask literals remain.
        login.Edt_login->setMaskedText(cpf);
        login.Edt_Senha->setText(password);
        QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("Login e/ou senha inválido!")});
        QVERIFY(login.isVisible());
        QCOMPARE(Sessao.cod_usuario, -2);
        QCOMPARE(login.Edt_Senha->text(), QString());
        // An emptied CPF box still shows its mask literals: blanks where the 11 digits go, with
        // the dots and the dash in place.
        QCOMPARE(login.Edt_login->maskedText(), QStringLiteral("   .   .   -  "));
        // Polled, because focus may return to the CPF box only after the event loop has run.
        QTRY_VERIFY(login.Edt_login->hasFocus());
    }

    void cancelEmptiesBothBoxes() {
        TFrmSenha login;
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        login.Edt_login->setMaskedText(kAdmin);
        login.Edt_Senha->setText(QStringLiteral("x"));
        // BitBtn2 clears both boxes but keeps the window open and raises no message.
        QTest::mouseClick(login.BitBtn2, Qt::LeftButton);
        QVERIFY(login.isVisible());
        QCOMPARE(login.Edt_Senha->text(), QString());
        QCOMPARE(login.Edt_login->maskedText(), QStringLiteral("   .   .   -  "));
        QVERIFY(recorder.shown.isEmpty());
    }

    void passwordBoxTakesAtMostTwentyCharacters() {
        TFrmSenha login;
        login.show();
        // 25 keystrokes; the box keeps the first 20.
        QTest::keyClicks(login.Edt_Senha, QString(25, QLatin1Char('x')));
        QCOMPARE(login.Edt_Senha->text().size(), 20);
    }

    void closingTheLoginEndsWithoutTheExitQuestion() {
        auto login = vtest::onModal<TFrmSenha>(
            [](TFrmSenha* w) { QTest::mouseClick(w->BitBtn3, Qt::LeftButton); });
        TForm1 main;
        main.show();
        QVERIFY(login.finish());
        QVERIFY(platform::Application::terminated());
        main.close();
        QVERIFY(recorder.shown.isEmpty());
        QVERIFY(!main.isVisible());
    }

    void exitAsksAndNoChangesNothing() {
        auto main = startAs(kAdmin, QStringLiteral("segredo"));
        QVERIFY(main);
        const int user = Sessao.cod_usuario;
        // answers gives the recorder's replies to confirmation questions in order. false means No,
        // so the first exit attempt keeps both the window and the session.
        recorder.answers = {false};
        main->Relatrio2->trigger();
        QVERIFY(main->isVisible());
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(recorder.shown.first().kind, platform::Dialogs::Kind::Confirmation);
        QCOMPARE(recorder.last(), QStringLiteral("Tem Certeza que Deseja Sair?"));
        QCOMPARE(recorder.shown.first().title, QStringLiteral("Confirmação"));
        QCOMPARE(Sessao.cod_usuario, user);
        QVERIFY(!platform::Application::terminated());
        recorder.answers = {true};
        main->Relatrio2->trigger();
        QVERIFY(!main->isVisible());
        QVERIFY(platform::Application::terminated());
    }

    void unknownCompanyLeavesThePanelsEmpty() {
        // A company code with no empresa row: the login still succeeds, and both company panels
        // stay blank with no message.
        Sessao.cod_empresa = 999;
        auto main = startAs(kAdmin, QStringLiteral("segredo"));
        QVERIFY(main);
        QCOMPARE(main->StatusBar5->panelText(1), QString());
        QCOMPARE(main->StatusBar5->panelText(3), QString());
        QVERIFY(recorder.shown.isEmpty());
    }

    void enterKeepsItsMeaningWhereTheRuleExempts() {
        auto main = startAs(kAdmin, QStringLiteral("segredo"));  // installs the rule
        QVERIFY(main);
        QDialog window;
        auto* edit = new platform::MaskEdit(&window, QStringLiteral("edit"));
        auto* memo = new QPlainTextEdit(&window);
        auto* grid = new platform::DbGrid(&window, QStringLiteral("grid"));
        auto* after = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        // Enter in the MaskEdit moves focus on to the memo. The memo keeps Enter as a newline, and
        // the DbGrid emits enterPressed and keeps focus.
        for (QWidget* w : std::initializer_list<QWidget*>{edit, memo, grid, after})
            layout->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(memo->hasFocus());
        QTest::keyClicks(memo, QStringLiteral("a"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("b"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("a\nb"));
        QSignalSpy enter(grid, &platform::DbGrid::enterPressed);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(enter.count(), 1);
        QVERIFY(grid->hasFocus());
    }

    // Pictures for the documentation, kept when VELUNOR_SCREENSHOT_DIR names a folder.
    void screenshots() {
        QTemporaryDir scratch;
        // Without the variable, the pictures go to a scratch folder that is deleted when the test
        // ends.
        QString dir = qEnvironmentVariable("VELUNOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = scratch.path();
        auto login = vtest::onModal<TFrmSenha>([dir](TFrmSenha* login) {
            login->Edt_login->setMaskedText(kAdmin);
            login->Edt_Senha->setText(QStringLiteral("segredo"));
            // Grabbed after filling the boxes and before clicking OK, so the picture shows a
            // filled-in login.
            QVERIFY(login->grab().save(dir + QStringLiteral("/login.png")));
            QTest::mouseClick(login->BitBtn1, Qt::LeftButton);
        });
        TForm1 main;
        main.resize(1024, 640);
        main.show();
        QVERIFY(login.finish());
        QVERIFY(main.grab().save(dir + QStringLiteral("/main-window.png")));

        // A contract type must exist for min(COD_TIPO_CONTRATO) below to give a value.
        db->addContractType(QStringLiteral("CONSENTIMENTO GERAL"));
        TFrm_Contrato contract(&main);
        contract.show();
        contract.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&contract));
        QTest::mouseClick(contract.Btn_Novo, Qt::LeftButton);
        // Fields are set directly on the dataset behind the form instead of being typed, with the
        // birth date in day/month/year order.
        platform::Dataset* q = Dm_Dados->Qr_Contrato;
        const QList<QPair<const char*, QString>> values = {
            {"CPF", QStringLiteral("529.982.247-25")},
            {"DATA_NASCIMENTO", QStringLiteral("14/03/1980")},
            {"NOME_CONTRATO", QStringLiteral("MARIA DA SILVA")},
            {"CIDADE", QStringLiteral("SÃO PAULO")},
            {"ESTADO", QStringLiteral("SP")},
            {"TELEFONE", QStringLiteral("(11)9 8765-4321")},
            {"EMAIL", QStringLiteral("MARIA@EXEMPLO.COM.BR")}};
        for (const auto& [field, value] : values)
            q->fieldByName(QString::fromLatin1(field)).setAsString(value);
        q->fieldByName(QStringLiteral("TIPO_CONTRATO"))
            .setValue(
                db->scalar(QStringLiteral("select min(COD_TIPO_CONTRATO) from tipo_contrato")));
        QTest::mouseClick(contract.Btn_Salvar, Qt::LeftButton);
        // Image1 is expected to become visible once the save completes.
        QTRY_VERIFY(contract.Image1->isVisible());
        // The signature timer is driven by hand: one tick is expected to put the waiting state
        // into panel 0 before the picture is taken.
        vtest::holdTimer(contract.Tm_Assinatura);
        QVERIFY(vtest::tick(contract.Tm_Assinatura));  // the first poll shows the signature state
        QCOMPARE(contract.St_Assinatura->panelText(0), QStringLiteral("Aguardando Assinatura"));
        QVERIFY(contract.grab().save(dir + QStringLiteral("/contract-window.png")));
        // Closed so the next test does not find the contract dataset still open.
        Dm_Dados->Qr_Contrato->close();
    }

    void menuItemsOpenTheirWindows_data() {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        const QString admin = kAdmin, clerk = kClerk;
        QTest::newRow("Config") << admin << "segredo"
                                << "Config1"
                                << "TFrm_Config_geral_novo";
        QTest::newRow("Tipo de Contrato") << admin << "segredo"
                                          << "ipodeContrato1"
                                          << "TFrm_Cad_Tipo_Documento";
        // Cadastro1 opens a different window depending on the level: the full user register for
        // the administrator and the simple one for the ordinary user.
        QTest::newRow("Usuário, administrator") << admin << "segredo"
                                                << "Cadastro1"
                                                << "TFrm_Cad_Usuario";
        QTest::newRow("Usuário, ordinary user") << clerk << "abc"
                                                << "Cadastro1"
                                                << "TFrm_Cad_simples";
        QTest::newRow("Contrato") << clerk << "abc"
                                  << "Cadastro2"
                                  << "TFrm_Contrato";
        QTest::newRow("Relatório > Geral") << clerk << "abc"
                                           << "PorCliente1"
                                           << "TFrm_Relatorio_Cliente";
        QTest::newRow("Relatório > Contratos") << clerk << "abc"
                                               << "PorCliente2"
                                               << "TFrm_Contrato_Cliente";
    }
    void menuItemsOpenTheirWindows() {
        QFETCH(QString, cpf);
        QFETCH(QString, password);
        QFETCH(QString, item);
        QFETCH(QString, window);
        // Rewritten for every row, so windows such as Config1's find a fresh settings file.
        fixture->workDir->writeConfig(*db, company);
        auto main = startAs(cpf, password);
        QVERIFY(main);
        QString opened;
        // Catches whatever modal dialog the menu item opens, records its class name and rejects
        // it, so the row checks which window opened without using it.
        auto shown = vtest::onModal<QDialog>([&opened](QDialog* w) {
            opened = QString::fromLatin1(w->metaObject()->className());
            w->reject();
        });
        main->findChild<QAction*>(item)->trigger();
        QVERIFY(shown.finish());
        QCOMPARE(opened, window);
        QVERIFY(recorder.shown.isEmpty());
    }

    void buildDateShowsEvenSecondsAndMidnightAsDateOnly() {
        QTemporaryFile file;
        QVERIFY(file.open());
        // Odd seconds are shown one lower: 14:07:09 appears as 14:07:08.
        const QDateTime odd(QDate(2024, 3, 5), QTime(14, 7, 9));
        QVERIFY(file.setFileTime(odd, QFileDevice::FileModificationTime));
        QCOMPARE(TForm1::buildDateText(file.fileName()), QStringLiteral("05/03/2024 14:07:08"));
        // 00:00:01 drops to 00:00:00 the same way, and a time of exactly midnight is shown as the
        // date alone.
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)),
                                 QFileDevice::FileModificationTime));
        QCOMPARE(TForm1::buildDateText(file.fileName()), QStringLiteral("05/03/2024"));
        // For a path that does not exist, the fixed clock's time is shown instead; 08:09:10 has
        // even seconds, so it appears unchanged.
        platform::Clock::setFixed(QDateTime(QDate(2026, 1, 2), QTime(8, 9, 10)));
        QCOMPARE(TForm1::buildDateText(QStringLiteral("/no/such/program")),
                 QStringLiteral("02/01/2026 08:09:10"));
    }
};
VELUNOR_TEST(ShellTest)
#include "tst_shell.moc"
