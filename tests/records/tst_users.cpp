/*
 * Exercises the user administration window, the own-details window and the login dialog against a
 * test database and a local web-service server. UsersFixture is shared by both test classes. It
 * builds a database with two companies, binds the data module to the first and points the data
 * module's REST server at the local server; before each test it drops triggers, empties usuario
 * and installs a fresh dialog recorder. loginOutcome checks stored passwords end to end through
 * the real login dialog, then restores the test's recorder and the window that was active before.
 * Triggers that raise SQLSTATE 45000 on update or delete make the server refuse, so tests can
 * check what the windows keep and show when a save or delete fails.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "app/U_Senha.h"
#include "data/U_Dm_Dados.h"
#include "platform/DbControls.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "records/RecordWindows.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"
#include "support/WebserviceServer.h"
#include "users/U_Cad_Usuario.h"
#include "users/U_Cad_simples.h"

using records::cell;
using records::pressKey;
using records::showActive;
using records::typeInto;
using records::validCpf;

namespace {

// Returned only when the session got a user and the login showed nothing.
const QString kAccepted = QStringLiteral("accepted");
// Built the way loginOutcome formats a refusal, "refused: " followed by the dialog's texts, so
// comparing with it also checks the dialog's message.
const QString kRefused = QStringLiteral("refused: Login e/ou senha inválido!");

// Logs in through the real login dialog and says what it made of it: kAccepted when the session
// got the user and nothing was shown, kRefused when the dialog refused with its own message;
// anything else describes what went wrong instead.
QString loginOutcome(const QString& cpf, const QString& senha) {
    // Login takes the activation away; this window is made active again at the end so later focus
    // checks in the calling test still hold.
    QWidget* previous = QApplication::activeWindow();
    // The test's recorder is set aside and a private one installed, so login messages neither mix
    // into the test's recorded texts nor come from earlier steps.
    platform::Dialogs::Recorder* outer = platform::Dialogs::recorder();
    platform::Dialogs::Recorder quiet;
    platform::Dialogs::setRecorder(&quiet);
    // -2 marks that no login set the session: acceptance needs a positive code, and a refusal
    // needs the code still at -2.
    Sessao.cod_usuario = -2;
    QString outcome;
    {
        // Scoped so the dialog is destroyed before the recorder is restored and the earlier window
        // is reactivated.
        TFrmSenha login;
        if (!showActive(login)) {
            outcome = QStringLiteral("the login dialog never became active");
        } else {
            typeInto(login.Edt_login, cpf);
            typeInto(login.Edt_Senha, senha);
            QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
            // Any mixed result falls to the last branch; for example, a code of 5 together with
            // one message gives "user 5, messages: " followed by that message, which names the
            // failure in the test output.
            if (Sessao.cod_usuario > 0 && quiet.shown.isEmpty())
                outcome = kAccepted;
            else if (Sessao.cod_usuario == -2 && !quiet.shown.isEmpty())
                outcome = QStringLiteral("refused: ") + quiet.texts().join(QLatin1Char('|'));
            else
                outcome = QStringLiteral("user %1, messages: %2")
                              .arg(Sessao.cod_usuario)
                              .arg(quiet.texts().join(QLatin1Char('|')));
        }
        login.close();
    }
    // Restored on every path, including a dialog that never became active.
    platform::Dialogs::setRecorder(outer);
    // A window that does not come back is appended to the outcome, so it makes the comparison fail
    // without hiding what the login did.
    if (previous && !showActive(*previous))
        outcome += QStringLiteral("; the window before it did not come back");
    return outcome;
}

class UsersFixture {
public:
    std::unique_ptr<vtest::TestDb> db;
    std::unique_ptr<vtest::DataModuleFixture> dm;
    int company = 0;
    // Users of this company are not listed in the window and do not count as duplicates of a CPF
    // in the main company.
    int otherCompany = 0;
    platform::Dialogs::Recorder dialogs;
    // Local server that answers the token requests logins make.
    vtest::WebserviceServer webservice;

    void start(const QString& suite) {
        db = std::make_unique<vtest::TestDb>(suite);
        VTEST_REQUIRE_DB(*db);
        company = db->addCompany(QStringLiteral("Empresa"));
        otherCompany = db->addCompany(QStringLiteral("Outra"));
        dm = std::make_unique<vtest::DataModuleFixture>(*db, company);
        // Logins ask this stand-in for their token, never the database host's port 81.
        QVERIFY(webservice.listen());
        Dm_Dados->Rest_Server.setBaseUrl(webservice.baseUrl());
    }
    void stop() {
        // The data module goes before the database it uses; the web-service server lives as long
        // as the fixture.
        dm.reset();
        db.reset();
    }
    void reset() {
        // Removes any trigger a test created, so one that stops before its own DROP does not
        // refuse updates or deletes in the next test.
        db->dropTriggers();
        db->exec(QStringLiteral("DELETE FROM usuario"));
        dialogs = {};
        // Installed before each window is built, so every dialog of a test is recorded here.
        platform::Dialogs::setRecorder(&dialogs);
    }
    // Reads one column of the user with this login in the main company; the column name is pasted
    // into the SQL text, while login and company are bound. Tests treat a null result as no such
    // row.
    QVariant userColumn(const QString& column, const QString& login) const {
        return db->scalar(
            QStringLiteral("SELECT %1 FROM usuario WHERE LOGIN = ? AND COD_EMPRESA = ?")
                .arg(column),
            {login, company});
    }
};

}  // namespace

class UserAdministrationTest : public QObject {
    Q_OBJECT
    UsersFixture fx_;
    std::unique_ptr<TFrm_Cad_Usuario> form_;

    // The dataset behind both user windows; its state tells whether an insert or edit is pending.
    platform::Dataset* record() const { return Dm_Dados->Qr_Usuario; }

    void openRow(int row) {
        // The grid must be on the current tab to take the focus and the Enter that opens the row.
        form_->PageControl1->setCurrentWidget(form_->TabSheet2);
        form_->DBGrid1->setFocus();
        form_->DBGrid1->setCurrentIndex(form_->DBGrid1->model()->index(row, 0));
        QTest::keyClick(form_->DBGrid1, Qt::Key_Return);
    }

    // "Novo", the CPF typed and left with Tab, a name and the password box filled.
    void enterNewUser(const QString& cpf, const QString& nome, const QString& senha) {
        QTest::mouseClick(form_->Btn_Novo, Qt::LeftButton);
        typeInto(form_->Db_Ed_Cpf, cpf);
        // Tab leaves the CPF box and runs its exit check, which has to pass before the rest of the
        // form is filled.
        QTest::keyClick(form_->Db_Ed_Cpf, Qt::Key_Tab);
        typeInto(form_->Db_Ed_nome, nome);
        typeInto(form_->Edt_Senha, senha);
    }

private slots:
    void initTestCase() { fx_.start(QStringLiteral("users")); }
    void cleanupTestCase() { fx_.stop(); }
    void init() {
        fx_.reset();
        form_ = std::make_unique<TFrm_Cad_Usuario>();
        QVERIFY(showActive(*form_));
    }
    void cleanup() {
        // Cancels whatever a test left pending before the window goes, then closes the dataset so
        // the next window finds it Inactive.
        record()->cancel();
        form_.reset();
        record()->close();
        platform::Dialogs::setRecorder(nullptr);
    }

    void newUserIsAnActiveAdministrator() {
        // The CPF box and Salvar stay disabled until Novo starts an insert.
        QVERIFY(!form_->Db_Ed_Cpf->isEnabled());
        QVERIFY(!form_->Btn_Salvar->isEnabled());
        QTest::mouseClick(form_->Btn_Novo, Qt::LeftButton);
        QCOMPARE(form_->Db_Cb_Situacao->currentText(), QStringLiteral("ATIVO"));
        QCOMPARE(form_->Db_Cb_Nivel->currentText(), QStringLiteral("ADMINISTRADOR"));
        QVERIFY(form_->Db_Ed_Cpf->isEnabled());
        QVERIFY(form_->Db_Ed_Cpf->hasFocus());
        QVERIFY(!form_->Btn_Excluir->isEnabled());
        QVERIFY(!form_->DBGrid1->isEnabled());
        QVERIFY(!form_->Btn_Sair->isEnabled());

        // validCpf gives a masked CPF with correct check digits, so the exit check passes.
        const QString cpf = validCpf(1);
        typeInto(form_->Db_Ed_Cpf, cpf);
        QTest::keyClick(form_->Db_Ed_Cpf, Qt::Key_Tab);
        typeInto(form_->Db_Ed_nome, QStringLiteral("ana souza"));
        // Eleven digits typed into the telephone box are stored in the mask's form.
        typeInto(form_->Db_Ed_Telefone, QStringLiteral("11987654321"));
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);

        // A successful save shows no dialog at all.
        QCOMPARE(fx_.dialogs.texts(), QStringList());
        QCOMPARE(fx_.userColumn(QStringLiteral("NOME"), cpf).toString(),
                 QStringLiteral("ANA SOUZA"));
        QCOMPARE(fx_.userColumn(QStringLiteral("SITUACAO"), cpf).toInt(), 1);
        QCOMPARE(fx_.userColumn(QStringLiteral("NIVEL"), cpf).toInt(), 1);
        QCOMPARE(fx_.userColumn(QStringLiteral("TELEFONE"), cpf).toString(),
                 QStringLiteral("(11) 9 8765-4321"));
        QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
        QVERIFY(form_->Btn_Novo->hasFocus());
        QCOMPARE(form_->DBGrid1->model()->rowCount(), 1);
        // Column 0 lists the login, which is the masked CPF.
        QCOMPARE(cell(form_->DBGrid1, 0, 0), cpf);
        QCOMPARE(cell(form_->DBGrid1, 0, 1), QStringLiteral("ANA SOUZA"));
        QCOMPARE(cell(form_->DBGrid1, 0, 2), QStringLiteral("ATIVO"));
    }

    void passwordAsTypedDecidesTheLogin_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("plain") << "segredo" << true;
        // Blanks around and inside the password are kept; it is stored exactly as typed.
        QTest::newRow("blanks around kept") << "  se gredo " << true;
        // A 25-character password is stored whole, even though the login box takes fewer.
        QTest::newRow("longer than the login box takes") << QString(25, QLatin1Char('x')) << true;
        QTest::newRow("empty box") << "" << false;
        // A password of blanks only is treated like an empty box: nothing is stored.
        QTest::newRow("blanks only") << "   " << false;
    }
    void passwordAsTypedDecidesTheLogin() {
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        const QString cpf = validCpf(2);
        enterNewUser(cpf, QStringLiteral("BRUNO"), typed);
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);
        QCOMPARE(fx_.dialogs.texts(), QStringList());
        // The password box is cleared after every save, whether or not a password was stored.
        QVERIFY(form_->Edt_Senha->text().isEmpty());

        // Yields 1 when the stored SENHA equals the server's PASSWORD() of the exact typed text.
        const QVariant matches = fx_.db->scalar(
            QStringLiteral("SELECT SENHA = PASSWORD(?) FROM usuario WHERE LOGIN = ?"),
            {typed, cpf});
        if (stored) {
            QCOMPARE(matches.toInt(), 1);
            // The login box takes 20 characters: a longer password can never be typed there.
            QCOMPARE(loginOutcome(cpf, typed), typed.size() <= 20 ? kAccepted : kRefused);
        } else {
            // A null SENHA means no password was stored, and logging in with the same text is
            // refused.
            QVERIFY(fx_.userColumn(QStringLiteral("SENHA"), cpf).isNull());
            QCOMPARE(loginOutcome(cpf, typed), kRefused);
        }
    }

    void failedPasswordStepStoresNothing() {
        // The password step is the only update a new user's save runs.
        fx_.db->exec(
            QStringLiteral("CREATE TRIGGER senha_recusada BEFORE UPDATE ON usuario "
                           "FOR EACH ROW SIGNAL SQLSTATE '45000' "
                           "SET MESSAGE_TEXT = 'senha recusada pelo servidor'"));
        // The save inserts the row and then runs the refused update; the refusal shows one error
        // and leaves no row behind.
        const QString cpf = validCpf(3);
        enterNewUser(cpf, QStringLiteral("CARLA"), QStringLiteral("abc123"));
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);

        QCOMPARE(fx_.dialogs.shown.size(), 1);
        QCOMPARE(fx_.dialogs.shown.first().kind, platform::Dialogs::Kind::Error);
        QVERIFY2(fx_.dialogs.last().contains(QStringLiteral("senha recusada pelo servidor")),
                 qPrintable(fx_.dialogs.last()));
        QCOMPARE(fx_.db->scalar(QStringLiteral("SELECT COUNT(*) FROM usuario")).toInt(), 0);
        // The form stays in Insert with what was typed, so the user can save again without
        // retyping.
        QCOMPARE(record()->state(), platform::Dataset::State::Insert);
        QCOMPARE(form_->Db_Ed_Cpf->maskedText(), cpf);
        QCOMPARE(form_->Db_Ed_nome->text(), QStringLiteral("CARLA"));
        QVERIFY(form_->Db_Ed_Cpf->isEnabled());
        QVERIFY(form_->Btn_Salvar->isEnabled());
        QCOMPARE(form_->DBGrid1->model()->rowCount(), 0);

        fx_.db->exec(QStringLiteral("DROP TRIGGER senha_recusada"));
        // The second save, made from the same Insert state, succeeds without showing a new dialog,
        // and the password still in the box is the one stored, as the login shows.
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);
        QCOMPARE(fx_.dialogs.shown.size(), 1);
        QCOMPARE(fx_.db->scalar(QStringLiteral("SELECT COUNT(*) FROM usuario")).toInt(), 1);
        QCOMPARE(loginOutcome(cpf, QStringLiteral("abc123")), kAccepted);
    }

    // Refuses a change of the stored password, and only that.
    void refusePasswordChanges() {
        // <=> is null-safe equality, so a change from or to a null password also fires, while an
        // update that leaves SENHA untouched passes.
        fx_.db->exec(QStringLiteral(
            "CREATE TRIGGER senha_recusada BEFORE UPDATE ON usuario FOR EACH ROW "
            "IF NOT (NEW.SENHA <=> OLD.SENHA) THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'senha recusada pelo servidor'; END IF"));
    }

    // For an existing user the row's update and the password step go back together.
    void failedPasswordStepOfAnExistingUserKeepsTheStoredRow() {
        const QString cpf = validCpf(4);
        fx_.db->addUser(fx_.company, cpf, QStringLiteral("velha"), QStringLiteral("DORA"), 0);
        form_->FormShow();
        openRow(0);
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        // The trigger is created only after the row is open, and it refuses nothing but a password
        // change.
        refusePasswordChanges();
        typeInto(form_->Db_Ed_nome, QStringLiteral("dora lima"));
        typeInto(form_->Edt_Senha, QStringLiteral("nova"));
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);

        QCOMPARE(fx_.dialogs.shown.size(), 1);
        QCOMPARE(fx_.dialogs.shown.first().kind, platform::Dialogs::Kind::Error);
        QVERIFY2(fx_.dialogs.last().contains(QStringLiteral("senha recusada pelo servidor")),
                 qPrintable(fx_.dialogs.last()));
        // The name is still DORA, so the row's update went back together with the refused password
        // step.
        QCOMPARE(fx_.userColumn(QStringLiteral("NOME"), cpf).toString(), QStringLiteral("DORA"));
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        // The form keeps the typed name, upper-cased, in Edit so the save can be retried.
        QCOMPARE(form_->Db_Ed_nome->text(), QStringLiteral("DORA LIMA"));
        QVERIFY(form_->Btn_Salvar->isEnabled());
        fx_.db->dropTriggers();
        // The old password still logs in, so the password was not changed either.
        QCOMPARE(loginOutcome(cpf, QStringLiteral("velha")), kAccepted);
    }

    void cpfExitCheck_data() {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<bool>("leaveTowardsCancel");
        QTest::addColumn<QString>("message");
        // Check digits 00 are wrong for these nine digits, so the CPF is refused as invalid.
        QTest::newRow("invalid") << "123.456.789-00" << false << "CPF Inválido!";
        QTest::newRow("same company") << validCpf(10) << false << "CPF já Cadastrado!";
        // A CPF taken only in the other company is accepted.
        QTest::newRow("other company") << validCpf(11) << false << "";
        QTest::newRow("new") << validCpf(12) << false << "";
        // Leaving the box by clicking Cancelar skips the exit check, even for an invalid or taken
        // CPF.
        QTest::newRow("invalid towards Cancelar") << "123.456.789-00" << true << "";
        QTest::newRow("taken towards Cancelar") << validCpf(10) << true << "";
    }
    void cpfExitCheck() {
        QFETCH(QString, cpf);
        QFETCH(bool, leaveTowardsCancel);
        QFETCH(QString, message);
        // validCpf(10) is taken in the main company and validCpf(11) only in the other company.
        fx_.db->addUser(fx_.company, validCpf(10), QStringLiteral("x"), QStringLiteral("DONO"));
        fx_.db->addUser(fx_.otherCompany, validCpf(11), QStringLiteral("x"),
                        QStringLiteral("OUTRO"));

        QTest::mouseClick(form_->Btn_Novo, Qt::LeftButton);
        typeInto(form_->Db_Ed_Cpf, cpf);
        if (leaveTowardsCancel) {
            // Cancelling shows no exit-check message and leaves no pending insert.
            QTest::mouseClick(form_->Btn_Cancelar, Qt::LeftButton);
            QCOMPARE(fx_.dialogs.texts(), QStringList());
            QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
            return;
        }
        QTest::keyClick(form_->Db_Ed_Cpf, Qt::Key_Tab);
        if (message.isEmpty()) {
            QCOMPARE(fx_.dialogs.texts(), QStringList());
            QCOMPARE(form_->Db_Ed_Cpf->maskedText(), cpf);
            // An accepted CPF keeps its masked text, and the focus moves on to the situation box.
            QVERIFY(form_->Db_Cb_Situacao->hasFocus());
            return;
        }
        QCOMPARE(fx_.dialogs.texts(), QStringList{message});
        // A refused CPF is blanked in the box and in the record's LOGIN field.
        QVERIFY(form_->Db_Ed_Cpf->isBlank());
        QVERIFY(record()->fieldByName(QStringLiteral("LOGIN")).isNull());
        // Polled because the focus returns to the CPF box after the message, not at once.
        QTRY_VERIFY(form_->Db_Ed_Cpf->hasFocus());
    }

    void listedUserOpensForEditingAndDeletion() {
        const QString cpf = validCpf(20);
        fx_.db->addUser(fx_.company, cpf, QStringLiteral("velha"), QStringLiteral("DORA"), 0, 2);
        fx_.db->addUser(fx_.otherCompany, validCpf(21), QStringLiteral("x"),
                        QStringLiteral("OUTRA"));
        form_->FormShow();
        // The user of the other company is not listed, so only one row shows.
        QCOMPARE(form_->DBGrid1->model()->rowCount(), 1);
        // Any non-zero situation lists as active, yet only 1 may log in.
        QCOMPARE(cell(form_->DBGrid1, 0, 2), QStringLiteral("ATIVO"));
        QCOMPARE(loginOutcome(cpf, QStringLiteral("velha")), kRefused);

        openRow(0);
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet1);
        QVERIFY(form_->Db_Cb_Situacao->hasFocus());
        // An existing user's CPF box stays disabled: the login cannot be changed by editing.
        QVERIFY(!form_->Db_Ed_Cpf->isEnabled());
        QVERIFY(form_->Btn_Excluir->isEnabled());
        // The user added with a last argument of 2 shows as USUÁRIO.
        QCOMPARE(form_->Db_Cb_Nivel->currentText(), QStringLiteral("USUÁRIO"));

        // Activate her and set a new password.
        QTest::keyClick(form_->Db_Cb_Situacao, Qt::Key_Down);
        // One Down selects ATIVO, stored as 1, which lets the user log in.
        QCOMPARE(form_->Db_Cb_Situacao->currentText(), QStringLiteral("ATIVO"));
        typeInto(form_->Edt_Senha, QStringLiteral("nova"));
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);
        QCOMPARE(fx_.dialogs.texts(), QStringList());
        QCOMPARE(fx_.userColumn(QStringLiteral("SITUACAO"), cpf).toInt(), 1);
        QCOMPARE(loginOutcome(cpf, QStringLiteral("nova")), kAccepted);

        // The save left the dataset Inactive, so the row must be opened again.
        openRow(0);
        // Answering no keeps the user and the Edit state.
        fx_.dialogs.answers = {false};
        QTest::mouseClick(form_->Btn_Excluir, Qt::LeftButton);
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        fx_.db->exec(
            QStringLiteral("CREATE TRIGGER senha_recusada BEFORE DELETE ON usuario "
                           "FOR EACH ROW SIGNAL SQLSTATE '45000' "
                           "SET MESSAGE_TEXT = 'usuario com contratos'"));
        QTest::mouseClick(form_->Btn_Excluir, Qt::LeftButton);
        // The error is the fixed prefix followed by the server's message.
        QCOMPARE(fx_.dialogs.last(),
                 QStringLiteral("Erro ao Excluir o Cadastro: usuario com contratos"));
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        fx_.db->exec(QStringLiteral("DROP TRIGGER senha_recusada"));
        // With no answer queued, the confirmation goes ahead; a null COD_USUARIO shows the row is
        // gone.
        QTest::mouseClick(form_->Btn_Excluir, Qt::LeftButton);
        QVERIFY(fx_.userColumn(QStringLiteral("COD_USUARIO"), cpf).isNull());
        QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
        QCOMPARE(form_->DBGrid1->model()->rowCount(), 0);
    }

    void pageKeysEscapeAndCloseRefusal() {
        enterNewUser(validCpf(30), QStringLiteral("PENDENTE"), QStringLiteral("pw"));
        pressKey(Qt::Key_F3);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet2);
        pressKey(Qt::Key_F2);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet1);

        form_->close();
        QVERIFY(form_->isVisible());
        QCOMPARE(fx_.dialogs.texts(),
                 QStringList{QStringLiteral("Antes de Sair deve cancelar ou Salvar a operação!")});

        form_->Db_Ed_nome->setFocus();
        pressKey(Qt::Key_Escape);
        QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
        // Escape also empties the password box along with cancelling the insert.
        QVERIFY(form_->Edt_Senha->text().isEmpty());
        QCOMPARE(fx_.db->scalar(QStringLiteral("SELECT COUNT(*) FROM usuario")).toInt(), 0);
        QVERIFY(form_->Btn_Novo->hasFocus());

        pressKey(Qt::Key_F3);
        pressKey(Qt::Key_Escape);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet1);
        QVERIFY(form_->isVisible());
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!form_->isVisible());
        QCOMPARE(fx_.dialogs.shown.size(), 1);
    }

    // Esc in a half-filled CPF only restores the box: the new user stays in insert state.
    // Once the box is whole again (or blank), Esc keeps its window meaning.
    void escInAHalfFilledCpfRestoresOnlyTheBox() {
        QTest::mouseClick(form_->Btn_Novo, Qt::LeftButton);
        typeInto(form_->Db_Ed_Cpf, QStringLiteral("1234"));
        // Four digits fill only part of the CPF mask.
        QVERIFY(form_->Db_Ed_Cpf->isPartial());
        QTest::keyClick(form_->Db_Ed_Cpf, Qt::Key_Escape);
        QVERIFY(form_->Db_Ed_Cpf->isBlank());
        QCOMPARE(record()->state(), platform::Dataset::State::Insert);
        QVERIFY(form_->isVisible());
        // On the blank box, Escape cancels the insert, and the dataset is no longer active.
        QTest::keyClick(form_->Db_Ed_Cpf, Qt::Key_Escape);
        QVERIFY(!record()->isActive());
    }
};

class OwnDetailsTest : public QObject {
    Q_OBJECT
    UsersFixture fx_;
    // Login of the session user created in init, in its masked form.
    QString cpf_;

    // Returns null when the window never becomes active, so each test checks it before use; the
    // test owns the window.
    std::unique_ptr<TFrm_Cad_simples> openOwnDetails() {
        auto form = std::make_unique<TFrm_Cad_simples>();
        if (!showActive(*form))
            return nullptr;
        return form;
    }

private slots:
    void initTestCase() { fx_.start(QStringLiteral("own_details")); }
    void cleanupTestCase() { fx_.stop(); }
    void init() {
        fx_.reset();
        cpf_ = validCpf(40);
        // The session user is set to the new row's code, so the window loads that user.
        Sessao.cod_usuario =
            fx_.db->addUser(fx_.company, cpf_, QStringLiteral("antiga"), QStringLiteral("EVA"), 0);
    }
    // Windows are local to each test and go with it; only the recorder needs uninstalling.
    void cleanup() { platform::Dialogs::setRecorder(nullptr); }

    void changesNameAndPasswordInOneSave() {
        auto form = openOwnDetails();
        QVERIFY(form);
        QCOMPARE(form->Db_Ed_Cpf->maskedText(), cpf_);
        QVERIFY(!form->Db_Ed_Cpf->isEnabled());
        QCOMPARE(form->Db_Ed_nome->text(), QStringLiteral("EVA"));

        typeInto(form->Db_Ed_nome, QStringLiteral("eva lima"));
        // Blanks around the password are kept, so only " nova " logs in afterwards.
        typeInto(form->Edt_Senha, QStringLiteral(" nova "));
        QTest::mouseClick(form->Btn_Salvar, Qt::LeftButton);

        QCOMPARE(fx_.dialogs.texts(),
                 QStringList{QStringLiteral("Dados Atualizados com sucesso!")});
        // A successful save closes the window with the Accepted result.
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(fx_.userColumn(QStringLiteral("NOME"), cpf_).toString(),
                 QStringLiteral("EVA LIMA"));
        QCOMPARE(loginOutcome(cpf_, QStringLiteral(" nova ")), kAccepted);
        QCOMPARE(loginOutcome(cpf_, QStringLiteral("antiga")), kRefused);
    }

    void saveWithoutChangesStillConfirms() {
        auto form = openOwnDetails();
        QVERIFY(form);
        // Saving with nothing changed still confirms, and closes the window.
        QTest::mouseClick(form->Btn_Salvar, Qt::LeftButton);
        QCOMPARE(fx_.dialogs.texts(),
                 QStringList{QStringLiteral("Dados Atualizados com sucesso!")});
        QVERIFY(!form->isVisible());
        QCOMPARE(fx_.userColumn(QStringLiteral("NOME"), cpf_).toString(), QStringLiteral("EVA"));
        QCOMPARE(loginOutcome(cpf_, QStringLiteral("antiga")), kAccepted);
    }

    // A refused save keeps the window open with what was typed, and changes nothing stored.
    void failedSaveKeepsTheWindowAndTheStoredRow() {
        // Only a password change is refused; an update that keeps SENHA would pass.
        fx_.db->exec(QStringLiteral(
            "CREATE TRIGGER senha_recusada BEFORE UPDATE ON usuario FOR EACH ROW "
            "IF NOT (NEW.SENHA <=> OLD.SENHA) THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'senha recusada pelo servidor'; END IF"));
        auto form = openOwnDetails();
        QVERIFY(form);
        typeInto(form->Db_Ed_nome, QStringLiteral("eva lima"));
        typeInto(form->Edt_Senha, QStringLiteral("nova"));
        QTest::mouseClick(form->Btn_Salvar, Qt::LeftButton);

        QCOMPARE(fx_.dialogs.shown.size(), 1);
        QCOMPARE(fx_.dialogs.shown.first().kind, platform::Dialogs::Kind::Error);
        QVERIFY2(fx_.dialogs.last().contains(QStringLiteral("senha recusada pelo servidor")),
                 qPrintable(fx_.dialogs.last()));
        // The refused save keeps the window open and the upper-cased name in the box.
        QVERIFY(form->isVisible());
        QCOMPARE(form->Db_Ed_nome->text(), QStringLiteral("EVA LIMA"));
        QCOMPARE(fx_.userColumn(QStringLiteral("NOME"), cpf_).toString(), QStringLiteral("EVA"));
        fx_.db->dropTriggers();
        form->close();
        // The old password still logs in, so nothing stored changed.
        QCOMPARE(loginOutcome(cpf_, QStringLiteral("antiga")), kAccepted);
    }

    void cancelShowsTheStoredValuesAgain() {
        auto form = openOwnDetails();
        QVERIFY(form);
        typeInto(form->Db_Ed_nome, QStringLiteral("outro nome"));
        // Cancelar reloads the stored values and keeps the window open.
        QTest::mouseClick(form->Btn_Cancelar, Qt::LeftButton);
        QCOMPARE(form->Db_Ed_nome->text(), QStringLiteral("EVA"));
        QVERIFY(form->isVisible());
        form->close();
        // Closing the window leaves the dataset Inactive, with nothing written.
        QCOMPARE(Dm_Dados->Qr_Usuario->state(), platform::Dataset::State::Inactive);
        QCOMPARE(fx_.userColumn(QStringLiteral("NOME"), cpf_).toString(), QStringLiteral("EVA"));
        QCOMPARE(fx_.dialogs.texts(), QStringList());
    }
};

VELUNOR_TEST(UserAdministrationTest)
VELUNOR_TEST(OwnDetailsTest)
#include "tst_users.moc"
