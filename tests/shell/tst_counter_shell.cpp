/*
 * Drives the login dialog and the general settings window through real key presses and mouse
 * clicks, against a test database and a local webservice server. initTestCase creates the
 * database, one company and an administrator, builds the data module fixture on them and starts
 * the server. init runs before each test and gives it fresh state: an empty dialog recorder is
 * installed, the terminated flag is cleared, the session is reset to the test company, REST calls
 * are pointed at the local server, and the config file is written again. The tests then check what
 * the user would see, through the texts the recorder caught, and what ended up in the database and
 * on disk.
 */
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "app/U_Principal.h"
#include "app/U_Senha.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"
#include "settings/windows/U_Config_geral_novo.h"
#include "support/Modal.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"
#include "support/WebserviceServer.h"

namespace {
// The login in its masked form; the tests type only the digits, so the field's mask must put the
// dots and dash back for comparisons with this to pass.
const QString kAdmin = QStringLiteral("123.456.789-09");

// Types into whatever has the focus, as a hurried user does: no click first.
void typeHere(const QString& text) {
    // Sends keys to whatever holds the focus, so a test fails if the focus did not move on its own
    // after the previous Enter.
    QTest::keyClicks(QApplication::focusWidget(), text);
}
void enter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}
}  // namespace

// What a person at the counter meets at the login and in the settings window.
class CounterShellTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    // Built from db and the company code, so it is released before db in cleanupTestCase.
    std::unique_ptr<vtest::DataModuleFixture> fixture;
    // Catches the text of every dialog shown while it is installed; init replaces it so each test
    // sees only its own messages.
    platform::Dialogs::Recorder recorder;
    vtest::WebserviceServer webservice;
    // Code returned by addCompany; used for the administrator, the fixture, the session and the
    // written config.
    int company = 0;

private slots:
    void initTestCase() {
        db = std::make_unique<vtest::TestDb>(QStringLiteral("counter_shell"));
        VTEST_REQUIRE_DB(*db);
        company = db->addCompany(QStringLiteral("EMPRESA A"), QStringLiteral("11.222.333/0001-81"));
        db->addUser(company, kAdmin, QStringLiteral("segredo"), QStringLiteral("ANA ADMIN"), 1);
        fixture = std::make_unique<vtest::DataModuleFixture>(*db, company);
        QVERIFY(webservice.listen());
    }
    void init() {
        // Clears the texts left by the previous test before installing the recorder again.
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
        // A login that closed the application would leave this flag set; the first test checks
        // that it stays clear.
        platform::Application::resetTerminated();
        Sessao = TSessao();
        Sessao.cod_empresa = company;
        // Points REST calls from the data module at the local server instead of a real host.
        Dm_Dados->Rest_Server.setBaseUrl(webservice.baseUrl());
        // Written again before each test because settingsWindowWithItsFileGoneWritesNothing
        // deletes the file.
        fixture->workDir->writeConfig(*db, company);
    }
    void cleanup() { platform::Dialogs::setRecorder(nullptr); }
    void cleanupTestCase() {
        // Order matters: the fixture holds a reference to *db.
        fixture.reset();
        db.reset();
    }

    // The login sits over the main window, which is already on the screen; a wrong password,
    // then the right CPF and password typed at once without a click, logs in.
    void firstLoginOverTheShownMainWindowAndARetypedLogin() {
        TForm1 main;
        bool mainOnScreen = false;
        // The callback runs once the login dialog is up; finish() reports whether it ran through,
        // and failure() reports why not.
        auto login = vtest::onModal<TFrmSenha>([&](TFrmSenha* w) {
            // Read from inside the dialog, so it shows that the main window was already exposed
            // when the login appeared over it.
            mainOnScreen =
                main.isVisible() && main.windowHandle() && main.windowHandle()->isExposed();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QVERIFY(w->Edt_login->hasFocus());
            typeHere(QStringLiteral("12345678909"));
            enter();
            typeHere(QStringLiteral("errada"));
            // Enter on the password field submits, and the next Enter accepts the error message.
            enter();
            enter();
            QCOMPARE(recorder.texts(), QStringList{"Login e/ou senha inválido!"});
            // QTRY because the focus returns to the login field only after the message box closes.
            QTRY_VERIFY(w->Edt_login->hasFocus());
            typeHere(QStringLiteral("12345678909"));
            // The new digits replace the old text rather than adding to it; the mask turns them
            // back into kAdmin.
            QCOMPARE(w->Edt_login->maskedText(), kAdmin);
            enter();
            typeHere(QStringLiteral("segredo"));
            enter();
            enter();
        });
        // The callback is set up first, so the dialog that comes up while the main window is
        // showing is caught.
        main.show();
        QVERIFY2(login.finish(), login.failure());
        QVERIFY(mainOnScreen);
        // A positive user code means the second attempt was accepted.
        QVERIFY(Sessao.cod_usuario > 0);
        QVERIFY(!platform::Application::terminated());
    }

    // A fixed frame with a close box only, centred on the screen.
    void loginDialogFrameAndPosition() {
        TFrmSenha login(nullptr);
        const Qt::WindowFlags flags = login.windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes mean the user cannot resize the frame.
        QCOMPARE(login.minimumSize(), login.maximumSize());
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        const QPoint screenCentre = login.screen()->availableGeometry().center();
        const QPoint off = login.frameGeometry().center() - screenCentre;
        // A tolerance of 2 px allows for rounding when centring.
        QVERIFY2(qAbs(off.x()) <= 2 && qAbs(off.y()) <= 2,
                 qPrintable(QStringLiteral("centre %1,%2")
                                .arg(login.frameGeometry().center().x())
                                .arg(login.frameGeometry().center().y())));
    }

    // config.ini removed while the window is open: the message, and nothing written at all.
    void settingsWindowWithItsFileGoneWritesNothing() {
        TFrm_Config_geral_novo w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // F12 makes the company name field editable.
        QTest::keyClick(w.Edt_Host, Qt::Key_F12);
        w.Edt_nome->setFocus();
        w.Edt_nome->selectAll();
        QTest::keyClicks(w.Edt_nome, QStringLiteral("EMPRESA NOVA"));
        const QString path = fixture->workDir->configPath();
        // The file is removed after the edits, so the save is the first step that finds it
        // missing.
        QVERIFY(QFile::remove(path));
        QTest::mouseClick(w.Btn_Salvar, Qt::LeftButton);
        QVERIFY(!recorder.shown.isEmpty());
        QVERIFY(recorder.texts().first().startsWith(QStringLiteral("Arquivo INI não encontrado")));
        // Saving did not create the file again.
        QVERIFY(!QFile::exists(path));
        // The company name in the database is still the one initTestCase stored.
        QCOMPARE(
            db->scalar(QStringLiteral("select NOME from empresa where COD_EMPRESA=?"), {company})
                .toString(),
            QStringLiteral("EMPRESA A"));
        // Drops the pending edit on the company dataset so the next test does not inherit it.
        Dm_Dados->Qr_Empresa->cancelAndClose();
    }
};
VELUNOR_TEST(CounterShellTest)
#include "tst_counter_shell.moc"
