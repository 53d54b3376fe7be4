/*
 * Checks that each operation on personal data (login, lock, contracts, users, contract types,
 * settings, company, reports) adds a row to registro_operacao, and that when that insert fails the
 * operation itself is undone. ContractSuite provides the database, the company, the administrator,
 * the contract window and a dialog recorder. init empties the record table and deletes every user
 * except the two fixed logins, so the record and the user counts start from a known state.
 * registros reads the table in COD_REGISTRO order, so each test compares the exact sequence of
 * operations and then the JSON details of chosen rows. cleanup drops triggers, so the refusing
 * trigger used in the failure test does not reach the next test. A local webservice answers the
 * contract upload and login calls.
 */
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/U_Principal.h"
#include "app/U_Senha.h"
#include "contract/ContractFixture.h"
#include "contracts/ContractSave.h"
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"
#include "contracts/U_Cad_Tipo_Documento.h"
#include "data/U_Dm_Dados.h"
#include "lgpd/OperationRecord.h"
#include "platform/Application.h"
#include "platform/DbGrid.h"
#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "reportengine/ReportSystem.h"
#include "reports/U_Registro_Operacao.h"
#include "reports/u_Relatorio_Cliente.h"
#include "settings/windows/U_Config_geral_novo.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"
#include "support/Timers.h"
#include "support/WebserviceServer.h"
#include "users/U_Cad_Usuario.h"

namespace {

// Login of the suite's administrator; its digits are typed in the login-failure case.
const QString kAdminLogin = QStringLiteral("111.444.777-35");
// Login of the second user, added in initTestCase; it unlocks the main window.
const QString kClerkLogin = QStringLiteral("529.982.247-25");
// CPF of the stored contracts; the records of contract operations carry it in their CPF column.
const QString kClienteCpf = QStringLiteral("123.456.789-09");

// One row of registro_operacao as the tests read it.
struct Registro {
    QString operacao;
    QString objeto;
    QString cpf;
    QString usuario;
    // A QVariant rather than an int, so the null written for a refused login can be told apart
    // from a code.
    QVariant codUsuario;
    QString maquina;
    // Parsed from the DETALHES text; invalid or empty JSON gives an empty object, so lookups
    // return undefined rather than failing.
    QJsonObject detalhes;
};

// Types a login the way a user does: CPF, Enter, password, Enter, Enter on OK.
void typeLogin(TFrmSenha* login, const QString& cpf, const QString& password) {
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));
    login->Edt_login->setFocus();
    // Only the digits are typed; the mask adds the punctuation, as a user's keystrokes would.
    QTest::keyClicks(login->Edt_login,
                     QString(cpf).remove(QLatin1Char('.')).remove(QLatin1Char('-')));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), password);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The last Enter presses OK on whatever the submit brought up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// setActiveWindow is needed because the helpers send keys to the focus widget, which only the
// active window holds.
bool showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// Goes to the grid tab and presses Enter on the chosen row, the way a user picks a record to edit.
void openGridRow(platform::RecordForm& form, int row) {
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.DBGrid1->setFocus();
    // row is used as a model row, so it must match the dataset's recNo order.
    form.DBGrid1->setCurrentIndex(form.DBGrid1->model()->index(row, 0));
    QTest::keyClick(form.DBGrid1, Qt::Key_Return);
}

// A refusing trigger stands for a record that cannot be written (disk full, no permission).
const QString kRefuseRecords = QStringLiteral(
    "CREATE TRIGGER registro_recusado BEFORE INSERT ON registro_operacao FOR EACH ROW "
    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'registro indisponivel'");

}  // namespace

// Every operation on personal data leaves its record, written with the operation or not at all.
class OperationRecordTest : public QObject {
    Q_OBJECT
    vtest::ContractSuite suite{QStringLiteral("oprecord")};
    vtest::WebserviceServer webservice;

    // A failed query only logs a warning and gives an empty list, so the comparisons that follow
    // fail and show the missing rows.
    QList<Registro> registros() const {
        QList<Registro> list;
        QSqlQuery q(suite.db.db());
        if (!q.exec(QStringLiteral(
                "SELECT OPERACAO, OBJETO, CPF, USUARIO, COD_USUARIO, MAQUINA, DETALHES FROM "
                "registro_operacao ORDER BY COD_REGISTRO")))
            qWarning() << q.lastError().text();
        while (q.next())
            list << Registro{q.value(0).toString(),
                             q.value(1).toString(),
                             q.value(2).toString(),
                             q.value(3).toString(),
                             q.value(4),
                             q.value(5).toString(),
                             QJsonDocument::fromJson(q.value(6).toString().toUtf8()).object()};
        return list;
    }
    // Operation names in record order, which the tests join with '|' to compare whole sequences at
    // once.
    QStringList operacoes() const {
        QStringList names;
        for (const Registro& r : registros())
            names << r.operacao;
        return names;
    }
    // The table name is put straight into the SQL; only fixed names are passed.
    int count(const QString& table) const {
        return suite.db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

    // A contract saved through the window; its protocol number.
    QString issue(TFrm_Contrato* w) {
        // Returns the protocol shown after saving; when the save is refused the text is whatever
        // the field held.
        QTest::mouseClick(w->Btn_Novo, Qt::LeftButton);
        suite.fillValid();
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        return w->Edt_Contrato->maskedText();
    }

    // Loads today's contract through the search window, as the user picks it.
    bool load(TFrm_Contrato* w) {
        // The callback presses Enter on the search grid's current row, so the first contract in
        // the search is loaded.
        auto picked = vtest::onModal<TFrm_Pesquisa_Contrato>([](TFrm_Pesquisa_Contrato* search) {
            search->DBGrid1->setFocus();
            QTest::keyClick(search->DBGrid1, Qt::Key_Return);
        });
        QTest::mouseClick(w->SB_Pesquisar, Qt::LeftButton);
        return picked.finish();
    }

    // Edits the open contract dataset and saves it through the save service, bypassing the window;
    // when the record cannot be written the save throws platform::Error.
    static void changeCity(const QString& cidade) {
        platform::Dataset* q = Dm_Dados->Qr_Contrato;
        q->edit();
        q->fieldByName(QStringLiteral("CIDADE")).setValue(cidade);
        contracts::saveContract(*Dm_Dados->Conexao, *q, 2026);
    }

    // Inserts a contract directly, with today's date so the search in load finds it; local is the
    // stored document's location.
    int addStoredContract(const QString& protocolo, const QString& local) const {
        return suite.db.addContract({{"COD_EMPRESA", suite.empresa},
                                     {"COD_USUARIO", suite.usuario},
                                     {"DATA", platform::Clock::today()},
                                     {"CPF", kClienteCpf},
                                     {"NOME_CONTRATO", "CLIENTE GUARDADO"},
                                     {"DATA_NASCIMENTO", QDate(1990, 1, 1)},
                                     {"PROTOCOLO", protocolo},
                                     {"ASSINATURA", "x"},
                                     {"LOCAL_ARQUIVO", local}});
    }

private slots:
    void initTestCase() {
        suite.start();
        QVERIFY(webservice.listen());
        // Stub replies for the contract upload and the webservice login, so the document
        // operations succeed without a real server.
        webservice.setReply("/LGPD/contrato/pdf",
                            {200, "application/json", R"({"mensagem":"Contrato recebido"})"});
        webservice.setReply("/LGPD/login", {200, "application/json", R"({"token":"tok"})"});
        suite.db.addUser(suite.empresa, kClerkLogin, QStringLiteral("abc"),
                         QStringLiteral("BRUNO BALCAO"), 0);
    }
    void init() {
        suite.init();
        // Each test starts with an empty record; removing every user except the admin and the
        // clerk keeps the user count at 2, which the new-user case checks.
        suite.db.exec(QStringLiteral("TRUNCATE TABLE registro_operacao"));
        suite.db.exec(QStringLiteral("DELETE FROM usuario WHERE LOGIN NOT IN (?, ?)"),
                      {kAdminLogin, kClerkLogin});
        Dm_Dados->Rest_Server.setBaseUrl(webservice.baseUrl());
        Sessao.cod_empresa = suite.empresa;
        Sessao.login = kAdminLogin;
        platform::Application::resetTerminated();
    }
    void cleanup() {
        // Dropped before the suite cleanup so the refusing trigger cannot block writes in the next
        // test.
        suite.db.dropTriggers();
        suite.cleanup();
    }

    // A refused login keeps what was typed; the login, the lock and the unlock by another user
    // name who did them and where.
    void loginLockAndUnlockAreRecorded() {
        // Both attempts go into the same dialog, so the refused login is recorded before the
        // accepted one.
        auto refusedThenAccepted = vtest::onModal<TFrmSenha>([](TFrmSenha* w) {
            typeLogin(w, QStringLiteral("987.654.321-00"), QStringLiteral("errada"));
            typeLogin(w, kAdminLogin, QStringLiteral("abc"));
        });
        TForm1 main;
        main.show();
        QVERIFY2(refusedThenAccepted.finish(), refusedThenAccepted.failure());
        // The menu item is shown after an administrator logs in.
        QVERIFY(main.RegistroOperacoes1->isVisible());
        // The menu item opens the record, newest first: the login just made is on top.
        QString top;
        auto record = vtest::onModal<TFrm_Registro_Operacao>([&top](TFrm_Registro_Operacao* w) {
            // Column 4 of the record grid holds the operation name, compared below with
            // lgpd::op::Login.
            top = w->DBGrid1->model()->index(0, 4).data().toString();
            QTest::mouseClick(w->Btn_Sair, Qt::LeftButton);
        });
        main.RegistroOperacoes1->trigger();
        QVERIFY2(record.finish(), record.failure());
        QCOMPARE(top, lgpd::op::Login);

        // Locking raises the login dialog again; here the clerk unlocks it.
        auto unlock = vtest::onModal<TFrmSenha>(
            [](TFrmSenha* w) { typeLogin(w, kClerkLogin, QStringLiteral("abc")); });
        main.Bloquear1->trigger();
        QVERIFY2(unlock.finish(), unlock.failure());
        // The record window is the administrators' alone.
        QVERIFY(!main.RegistroOperacoes1->isVisible());

        const QList<Registro> r = registros();
        // Exactly four records: opening the record window added none.
        QCOMPARE(operacoes().join(u'|'), (QStringList{lgpd::op::LoginRecusado, lgpd::op::Login,
                                                      lgpd::op::Bloqueio, lgpd::op::Desbloqueio})
                                             .join(u'|'));
        QCOMPARE(r[0].usuario, QStringLiteral("987.654.321-00"));
        // The refused login matches no user, so its user code is null while the typed text is
        // kept.
        QVERIFY(r[0].codUsuario.isNull());
        QCOMPARE(r[1].usuario, kAdminLogin);
        QCOMPARE(r[1].codUsuario.toInt(), suite.usuario);
        QCOMPARE(r[2].usuario, kAdminLogin);
        QCOMPARE(r[3].usuario, kClerkLogin);
        // Every record names the machine it was made on.
        for (const Registro& each : r)
            QCOMPARE(each.maquina, QSysInfo::machineHostName());
        main.hide();
    }

    // Issue, change, download, upload and delete of a contract; load and open of a stored one.
    void everyOperationOnAContractIsRecorded() {
        // A small file for the upload step; its name appears in the upload's details.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("Contrato.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 assinado");
        file.close();

        TFrm_Contrato* w = suite.open();
        QVERIFY(w);
        // The timer is held so it fires only when the test ticks it.
        vtest::holdTimer(w->Tm_Assinatura);
        const QString protocolo = issue(w);
        QVERIFY(!protocolo.trimmed().isEmpty());
        // The window never edits a stored contract; the save service records when a caller does.
        changeCity(QStringLiteral("SANTOS"));
        QVERIFY(vtest::tick(w->Tm_Assinatura));
        QTest::mouseClick(w->btn_download_contrato, Qt::LeftButton);
        // Replaces the file chooser, so the upload takes the temporary PDF without a dialog.
        w->escolheArquivo = [pdf] { return pdf; };
        QTest::mouseClick(w->btn_upload_contrato, Qt::LeftButton);
        QTest::mouseClick(w->Btn_Excluir, Qt::LeftButton);
        QCOMPARE(count(QStringLiteral("contrato")), 0);

        // Inserted after the delete, so the load below finds this contract alone.
        addStoredContract(QStringLiteral("202600000017"), QStringLiteral("c/guardado.pdf"));
        QVERIFY(load(w));
        QTest::mouseClick(w->btn_contrato, Qt::LeftButton);
        QCOMPARE(suite.shell.calls.size(), 2);  // the download and the stored document

        QCOMPARE(operacoes().join(u'|'),
                 (QStringList{lgpd::op::ContratoEmitido, lgpd::op::ContratoAlterado,
                              lgpd::op::DocumentoBaixado, lgpd::op::DocumentoEnviado,
                              lgpd::op::ContratoExcluido, lgpd::op::ContratoConsultado,
                              lgpd::op::DocumentoAberto})
                     .join(u'|'));
        const QList<Registro> r = registros();
        // The first five records (issue, change, download, upload, delete) all concern the issued
        // contract and its client.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(r[i].objeto, protocolo);
            QCOMPARE(r[i].cpf, kClienteCpf);
            QCOMPARE(r[i].codUsuario.toInt(), suite.usuario);
        }
        // The change records only the field that changed, with its old and new values.
        QCOMPARE(r[1].detalhes.value("CIDADE").toObject(),
                 (QJsonObject{{"de", "CAMPINAS"}, {"para", "SANTOS"}}));
        QCOMPARE(r[1].detalhes.size(), 1);
        QCOMPARE(r[3].detalhes.value("arquivo").toString(), QStringLiteral("Contrato.pdf"));
        // The deleted row lives on in its record.
        const QJsonObject copia = r[4].detalhes.value("excluido").toObject();
        QCOMPARE(copia.value("NOME_CONTRATO").toString(), QStringLiteral("MARIA DA SILVA"));
        QCOMPARE(copia.value("CIDADE").toString(), QStringLiteral("SANTOS"));
        QCOMPARE(copia.value("PROTOCOLO").toString(), protocolo);
        // The sixth record is the load of the stored contract, named by its own protocol.
        QCOMPARE(r[5].objeto, QStringLiteral("202600000017"));
        QCOMPARE(r[5].cpf, kClienteCpf);
        // Opening the stored document records the location it was read from.
        QCOMPARE(r[6].detalhes.value("endereco").toString(), QStringLiteral("c/guardado.pdf"));
    }

    // Users and contract types: created, changed, deactivated and deleted, with the fields that
    // changed, and never a password.
    void userAndTypeChangesAreRecorded() {
        {
            TFrm_Cad_Usuario form;
            QVERIFY(showActive(form));
            QTest::mouseClick(form.Btn_Novo, Qt::LeftButton);
            vtest::typeInto(form.Db_Ed_Cpf, QStringLiteral("39053344705"));
            vtest::typeInto(form.Db_Ed_nome, QStringLiteral("NOVA PESSOA"));
            vtest::typeInto(form.Edt_Senha, QStringLiteral("segredo-novo"));
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            // An empty join means the save showed no message at all.
            QCOMPARE(suite.dialogs.texts().join(u'|'), QString());

            // Looked up by the masked login; -1 when the new user is missing, which the next check
            // rejects.
            const int row = Dm_Dados->Qr_lista_usuario->locate(QStringLiteral("LOGIN"),
                                                               QStringLiteral("390.533.447-05"))
                                ? Dm_Dados->Qr_lista_usuario->recNo()
                                : -1;
            QVERIFY(row >= 0);
            openGridRow(form, row);
            form.Db_Cb_Situacao->setFocus();
            QTest::keyClick(form.Db_Cb_Situacao, Qt::Key_Down);  // INATIVO
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            // Reopened after each save so every change is a separate operation with its own
            // record.
            openGridRow(form, row);
            vtest::typeInto(form.Db_Ed_nome, QStringLiteral("OUTRO NOME"));
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            openGridRow(form, row);
            QTest::mouseClick(form.Btn_Excluir, Qt::LeftButton);
        }
        {
            TFrm_Cad_Tipo_Documento form;
            QVERIFY(showActive(form));
            QTest::mouseClick(form.Btn_Novo, Qt::LeftButton);
            vtest::typeInto(form.Db_Ed_nome, QStringLiteral("PESQUISA"));
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            Dm_Dados->Qr_Lista_tipo_contrato->locate(QStringLiteral("NOME"),
                                                     QStringLiteral("PESQUISA"));
            const int row = Dm_Dados->Qr_Lista_tipo_contrato->recNo();
            openGridRow(form, row);
            vtest::typeInto(form.Db_Ed_nome, QStringLiteral("PESQUISA CLÍNICA"));
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            openGridRow(form, row);
            form.Db_Cb_Situacao->setFocus();
            QTest::keyClick(form.Db_Cb_Situacao, Qt::Key_Down);
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            openGridRow(form, row);
            QTest::mouseClick(form.Btn_Excluir, Qt::LeftButton);
        }
        // Each of the two deletes asked for confirmation once.
        QCOMPARE(suite.dialogs.texts(), QStringList(2, "Desejas excluir este cadastro ?"));
        QCOMPARE(operacoes().join(u'|'),
                 (QStringList{lgpd::op::UsuarioIncluido, lgpd::op::UsuarioDesativado,
                              lgpd::op::UsuarioAlterado, lgpd::op::UsuarioExcluido,
                              lgpd::op::TipoIncluido, lgpd::op::TipoAlterado,
                              lgpd::op::TipoDesativado, lgpd::op::TipoExcluido})
                     .join(u'|'));
        const QList<Registro> r = registros();
        // The four user records name the user by login, and none contains the typed password or an
        // asterisk mask.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(r[i].objeto, QStringLiteral("390.533.447-05"));
            const QByteArray stored = QJsonDocument(r[i].detalhes).toJson();
            QVERIFY2(!stored.contains("segredo-novo") && !stored.contains("*"), stored.constData());
        }
        QCOMPARE(r[0].detalhes.value("NOME").toObject().value("para").toString(),
                 QStringLiteral("NOVA PESSOA"));
        // For the password the record says only that it was changed, never its value.
        QCOMPARE(r[0].detalhes.value("SENHA").toString(), QStringLiteral("alterada"));
        // A new row lists what it holds, not its empty fields.
        for (auto it = r[0].detalhes.begin(); it != r[0].detalhes.end(); ++it)
            QVERIFY2(it.key() == "SENHA" || !it.value().toObject().value("para").isNull(),
                     qPrintable(it.key()));
        // Deactivation is recorded as SITUACAO going from 1 to 0.
        QCOMPARE(r[1].detalhes.value("SITUACAO").toObject(),
                 (QJsonObject{{"de", "1"}, {"para", "0"}}));
        QCOMPARE(r[2].detalhes.value("NOME").toObject(),
                 (QJsonObject{{"de", "NOVA PESSOA"}, {"para", "OUTRO NOME"}}));
        QCOMPARE(r[3].detalhes.value("excluido").toObject().value("NOME").toString(),
                 QStringLiteral("OUTRO NOME"));
        QVERIFY(!r[3].detalhes.value("excluido").toObject().contains("SENHA"));
        QCOMPARE(r[5].detalhes.value("NOME").toObject(),
                 (QJsonObject{{"de", "PESQUISA"}, {"para", "PESQUISA CLÍNICA"}}));
        // The deactivation record names the type by its name after the rename.
        QCOMPARE(r[6].objeto, QStringLiteral("PESQUISA CLÍNICA"));
    }

    // The settings (never the database password's value) and the company's record.
    void settingsCompanyAndReportRunsAreRecorded() {
        {
            TFrm_Config_geral_novo form;
            QVERIFY(showActive(form));
            vtest::typeInto(form.Edt_Host_Web_Service, QStringLiteral("http://novo-host"));
            vtest::typeInto(form.Edt_senha, QStringLiteral("nova-senha"));
            // F12 goes to the last edited field and makes the company name editable, which the
            // next line checks.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
            QVERIFY(form.Edt_nome->isEnabled());
            vtest::typeInto(form.Edt_nome, QStringLiteral("EMPRESA RENOMEADA"));
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
        }
        {
            QTemporaryDir out;
            TFrm_Relatorio_Cliente form;
            QVERIFY(showActive(form));
            addStoredContract(QStringLiteral("202600000024"), QString());
            // The report goes to a file in the temporary directory instead of being shown, so the
            // test can check that it was written.
            Dm_Dados->RvSystemMostraRelatorio->destination =
                reportengine::ReportSystem::Destination::File;
            Dm_Dados->RvSystemMostraRelatorio->outputFileName = out.filePath("r.pdf");
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            QVERIFY(QFile::exists(out.filePath("r.pdf")));
        }
        QCOMPARE(suite.dialogs.texts().join(u'|'), QString());
        // One save of the settings window gives two records, settings and then company, before the
        // report's record.
        QCOMPARE(operacoes().join(u'|'),
                 (QStringList{lgpd::op::ConfiguracoesAlteradas, lgpd::op::EmpresaAlterada,
                              lgpd::op::RelatorioEmitido})
                     .join(u'|'));
        const QList<Registro> r = registros();
        QCOMPARE(r[0].detalhes.value("webservice").toObject().value("para").toString(),
                 QStringLiteral("http://novo-host"));
        // The database password is recorded only as changed; the next line checks its value is
        // absent.
        QCOMPARE(r[0].detalhes.value("senha").toString(), QStringLiteral("alterada"));
        QVERIFY(!QJsonDocument(r[0].detalhes).toJson().contains("nova-senha"));
        QCOMPARE(r[1].detalhes.value("NOME").toObject(),
                 (QJsonObject{{"de", "EMPRESA TESTE"}, {"para", "EMPRESA RENOMEADA"}}));
        QVERIFY(!r[2].objeto.isEmpty());
        QVERIFY(r[2].detalhes.contains("tipo"));
    }

    // The record only grows: the server itself refuses to change or delete a row of it.
    void theRecordRefusesUpdateAndDelete() {
        // Issuing first gives the table a row to try to change and delete.
        TFrm_Contrato* w = suite.open();
        QVERIFY(w);
        issue(w);
        QSqlQuery q(suite.db.db());
        QVERIFY(!q.exec(QStringLiteral("UPDATE registro_operacao SET OPERACAO = 'x'")));
        QVERIFY2(q.lastError().text().contains("não pode ser alterado"),
                 qPrintable(q.lastError().text()));
        QVERIFY(!q.exec(QStringLiteral("DELETE FROM registro_operacao")));
        QVERIFY2(q.lastError().text().contains("não pode ser excluído"),
                 qPrintable(q.lastError().text()));
        // Both refused statements left the single issue record in place.
        QCOMPARE(operacoes(), QStringList{lgpd::op::ContratoEmitido});
    }

    // When the record cannot be written the operation does not happen: nothing is stored and
    // nothing is shown, and the user sees why.
    void aFailedRecordLeavesTheOperationUndone_data() {
        QTest::addColumn<QString>("operation");
        QTest::newRow("issue") << "issue";
        QTest::newRow("change") << "change";
        QTest::newRow("delete") << "delete";
        QTest::newRow("load") << "load";
        QTest::newRow("new user") << "new user";
        QTest::newRow("login") << "login";
    }
    void aFailedRecordLeavesTheOperationUndone() {
        QFETCH(QString, operation);
        TFrm_Contrato* w = suite.open();
        QVERIFY(w);
        // Change and delete need a saved contract, and the timer tick that follows the save.
        if (operation == "change" || operation == "delete") {
            issue(w);
            QVERIFY(vtest::tick(w->Tm_Assinatura));
        }
        if (operation == "load")
            addStoredContract(QStringLiteral("202600000017"), QString());
        // Taken before the trigger is installed, as the values that a refused operation must leave
        // unchanged.
        const QVariant cidade = suite.db.scalar(QStringLiteral("SELECT MAX(CIDADE) FROM contrato"));
        const int contratos = count(QStringLiteral("contrato"));
        // Emptied so the final count of 0 shows that the failed attempt left no record.
        suite.db.exec(QStringLiteral("TRUNCATE TABLE registro_operacao"));
        suite.db.exec(kRefuseRecords);
        suite.dialogs.clear();

        if (operation == "issue") {
            issue(w);
            QCOMPARE(count(QStringLiteral("contrato")), 0);
            // Back as typed, ready for another try.
            QCOMPARE(Dm_Dados->Qr_Contrato->state(), platform::Dataset::State::Insert);
            QCOMPARE(w->DbE_Cliente->maskedText(), QStringLiteral("MARIA DA SILVA"));
        } else if (operation == "change") {
            // changeCity has no window to show the error, so the test adds its text to the
            // recorder itself; the message check at the end then applies to this case too.
            try {
                changeCity(QStringLiteral("SANTOS"));
                QFAIL("the change was saved without its record");
            } catch (const platform::Error& e) {
                suite.dialogs.shown.append({platform::Dialogs::Kind::Error, e.text(), {}});
            }
            QCOMPARE(suite.db.scalar(QStringLiteral("SELECT CIDADE FROM contrato")), cidade);
            // The dataset is still in edit mode, so the user can try the save again.
            QVERIFY(Dm_Dados->Qr_Contrato->isEditing());
        } else if (operation == "delete") {
            QTest::mouseClick(w->Btn_Excluir, Qt::LeftButton);
            QCOMPARE(count(QStringLiteral("contrato")), contratos);
        } else if (operation == "load") {
            QVERIFY(load(w));
            // A load that cannot be recorded shows nothing and leaves the contract dataset closed.
            QCOMPARE(w->DbE_Cliente->maskedText().trimmed(), QString());
            QVERIFY(!Dm_Dados->Qr_Contrato->isActive());
        } else if (operation == "new user") {
            TFrm_Cad_Usuario form;
            QVERIFY(showActive(form));
            QTest::mouseClick(form.Btn_Novo, Qt::LeftButton);
            vtest::typeInto(form.Db_Ed_Cpf, QStringLiteral("39053344705"));
            vtest::typeInto(form.Db_Ed_nome, QStringLiteral("NOVA PESSOA"));
            vtest::typeInto(form.Edt_Senha, QStringLiteral("abc"));
            QTest::mouseClick(form.Btn_Salvar, Qt::LeftButton);
            // Still only the admin and the clerk.
            QCOMPARE(count(QStringLiteral("usuario")), 2);
            QCOMPARE(Dm_Dados->Qr_Usuario->state(), platform::Dataset::State::Insert);
            form.Btn_Cancelar->click();
        } else if (operation == "login") {
            // A value no login sets, so it shows that the failed login left the session untouched.
            Sessao.cod_usuario = -2;
            TFrmSenha login;
            QVERIFY(showActive(login));
            login.Edt_login->setFocus();
            QTest::keyClicks(login.Edt_login, QStringLiteral("11144477735"));
            vtest::typeInto(login.Edt_Senha, QStringLiteral("abc"));
            QTest::mouseClick(login.BitBtn1, Qt::LeftButton);
            QCOMPARE(Sessao.cod_usuario, -2);
            QVERIFY(login.isVisible());
        }
        // Every case must show the same message, followed on a new line by the text the trigger
        // raised.
        QVERIFY2(suite.dialogs.texts().join('|').contains(
                     QStringLiteral("O registro da operação não pôde ser gravado; nada foi feito.\n"
                                    "registro indisponivel")),
                 qPrintable(suite.dialogs.texts().join('|')));
        QCOMPARE(count(QStringLiteral("registro_operacao")), 0);
    }
};

VELUNOR_TEST(OperationRecordTest)
#include "tst_operation_record.moc"
