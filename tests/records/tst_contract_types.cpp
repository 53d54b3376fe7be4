/*
 * Drives the contract-type registration window through its real widgets against a test database.
 * It checks both what the window shows and what lands in the tipo_contrato table. Each test gets
 * an empty table and a new window shown active, with dialogs captured by a recorder instead of
 * being shown; answers queued in the recorder decide confirmations. Rows are opened as a user
 * would, from the list tab with Enter or a double-click, and results are read back both from the
 * grid's model and by SQL. The dataset the window edits lives in the data module and outlives each
 * window, so cleanup cancels and closes it around the window's destruction.
 */
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "contracts/U_Cad_Tipo_Documento.h"
#include "data/U_Dm_Dados.h"
#include "platform/DbControls.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "records/RecordWindows.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"

using records::cell;
using records::pressKey;
using records::showActive;
using records::typeInto;

class ContractTypeWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db_;
    // Built after the database it is bound to, and reset before it in cleanupTestCase.
    std::unique_ptr<vtest::DataModuleFixture> dm_;
    std::unique_ptr<TFrm_Cad_Tipo_Documento> form_;
    // Installed in init; tests assign {} to it to clear recorded texts and queued answers between
    // steps, keeping the address the dialogs layer holds.
    platform::Dialogs::Recorder dialogs_;

    // Tests read this dataset's state (Inactive, Insert or Edit) to tell whether the window has a
    // pending record.
    platform::Dataset* record() const { return Dm_Dados->Qr_Tipo_Contrato; }

    // Opens the listed type in row `row` as the user does: select it, Enter on the list.
    void openRow(int row) {
        // The grid sits on the list tab, so that tab must be current before the grid can take the
        // focus and the key.
        form_->PageControl1->setCurrentWidget(form_->TabSheet2);
        form_->DBGrid1->setFocus();
        form_->DBGrid1->setCurrentIndex(form_->DBGrid1->model()->index(row, 0));
        // On an empty grid the index is invalid, and Enter opens nothing, as the first test
        // checks.
        QTest::keyClick(form_->DBGrid1, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        db_ = std::make_unique<vtest::TestDb>(QStringLiteral("types"));
        VTEST_REQUIRE_DB(*db_);
        // The company must exist before the data-module fixture, which takes its code.
        const int company = db_->addCompany(QStringLiteral("Empresa"));
        dm_ = std::make_unique<vtest::DataModuleFixture>(*db_, company);
    }
    void cleanupTestCase() {
        // Torn down in reverse order of creation: the data module before the database it uses.
        dm_.reset();
        db_.reset();
    }
    void init() {
        // A failed-delete test that stops before its own DROP would otherwise leave deletes
        // refused; emptying the table lets row counts and positions start from zero.
        db_->exec(QStringLiteral("DROP TRIGGER IF EXISTS tipo_em_uso"));
        db_->exec(QStringLiteral("DELETE FROM tipo_contrato"));
        dialogs_ = {};
        platform::Dialogs::setRecorder(&dialogs_);
        // A new window for each test, shown active so keystrokes reach it and focus checks mean
        // something.
        form_ = std::make_unique<TFrm_Cad_Tipo_Documento>();
        QVERIFY(showActive(*form_));
    }
    void cleanup() {
        // Any pending insert or edit is cancelled before the window goes, so nothing unsaved
        // reaches the table; the dataset is closed only afterwards, leaving it Inactive for the
        // next window.
        record()->cancel();
        form_.reset();
        record()->close();
        platform::Dialogs::setRecorder(nullptr);
    }

    // Novo starts an active type with the focus on the situation box and every leave-or-switch
    // control disabled; lowercase typing is shown and stored in upper case.
    void newTypeStartsActiveAndIsStoredInUpperCase() {
        QCOMPARE(form_->DBGrid1->model()->rowCount(), 0);
        // Nothing to open in an empty list.
        openRow(0);
        QVERIFY(!record()->isEditing());
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet2);
        QVERIFY(!form_->Db_Ed_nome->isEnabled());

        QTest::mouseClick(form_->Btn_Novo, Qt::LeftButton);
        QCOMPARE(form_->Db_Cb_Situacao->currentText(), QStringLiteral("ATIVO"));
        QVERIFY(form_->Db_Cb_Situacao->hasFocus());
        QVERIFY(!form_->Btn_Excluir->isEnabled());
        QVERIFY(!form_->Btn_Novo->isEnabled());
        QVERIFY(!form_->Btn_Sair->isEnabled());
        QVERIFY(!form_->DBGrid1->isEnabled());
        QVERIFY(!form_->Db_Ed_Cpf->isEnabled());
        QVERIFY(form_->Btn_Salvar->isEnabled());

        typeInto(form_->Db_Ed_nome, QStringLiteral("termo de imagem"));
        QCOMPARE(form_->Db_Ed_nome->text(), QStringLiteral("TERMO DE IMAGEM"));
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);

        QCOMPARE(dialogs_.shown.size(), 0);
        QCOMPARE(db_->scalar(QStringLiteral("SELECT NOME FROM tipo_contrato")).toString(),
                 QStringLiteral("TERMO DE IMAGEM"));
        // ATIVO in the combo is stored as 1.
        QCOMPARE(db_->scalar(QStringLiteral("SELECT SITUACAO FROM tipo_contrato")).toInt(), 1);
        const QString code =
            db_->scalar(QStringLiteral("SELECT COD_TIPO_CONTRATO FROM tipo_contrato")).toString();
        QCOMPARE(form_->DBGrid1->model()->rowCount(), 1);
        // Column 0 shows the code the table generated for the new row.
        QCOMPARE(cell(form_->DBGrid1, 0, 0), code);
        QCOMPARE(cell(form_->DBGrid1, 0, 1), QStringLiteral("TERMO DE IMAGEM"));
        QCOMPARE(cell(form_->DBGrid1, 0, 2), QStringLiteral("ATIVO"));
        QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
        // After a save, the focus returns to Novo and the edits are disabled again.
        QVERIFY(form_->Btn_Novo->hasFocus());
        QVERIFY(!form_->Db_Ed_nome->isEnabled());
        QVERIFY(form_->Btn_Sair->isEnabled());
    }

    // Enter on a focused button acts as a click: Novo moves the dataset to Insert and Cancelar
    // back to Inactive, without closing the window.
    void enterOnAButtonPressesIt() {
        form_->Btn_Novo->setFocus();
        QTest::keyClick(form_->Btn_Novo, Qt::Key_Return);
        QCOMPARE(record()->state(), platform::Dataset::State::Insert);
        form_->Btn_Cancelar->setFocus();
        QTest::keyClick(form_->Btn_Cancelar, Qt::Key_Return);
        QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
        QVERIFY(form_->isVisible());
    }

    void listShowsStatusAndOpensAndEditsTheChosenType() {
        db_->addContractType(QStringLiteral("BETA"), 2);
        db_->addContractType(QStringLiteral("ALFA"), 0);
        const int gama = db_->addContractType(QStringLiteral("GAMA"), 1);
        // FormShow is called directly so the list reloads the rows added after the window was
        // shown.
        form_->FormShow();
        const auto* grid = form_->DBGrid1;
        QCOMPARE(grid->model()->rowCount(), 3);
        const QStringList names{cell(grid, 0, 1), cell(grid, 1, 1), cell(grid, 2, 1)};
        const QStringList states{cell(grid, 0, 2), cell(grid, 1, 2), cell(grid, 2, 2)};
        QCOMPARE(names, (QStringList{"ALFA", "BETA", "GAMA"}));
        // The list is sorted by name, whatever the insertion order; situations 2 and 0 both list
        // as INATIVO, and only 1 lists as ATIVO.
        QCOMPARE(states, (QStringList{"INATIVO", "INATIVO", "ATIVO"}));

        // Row 2 is GAMA, third in name order.
        openRow(2);
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet1);
        QVERIFY(form_->Db_Cb_Situacao->hasFocus());
        // In this window the Db_Ed_Cpf edit shows the type's code.
        QCOMPARE(form_->Db_Ed_Cpf->text(), QString::number(gama));
        QCOMPARE(form_->Db_Ed_nome->text(), QStringLiteral("GAMA"));
        QVERIFY(form_->Btn_Excluir->isEnabled());

        // Deactivate it through the list box and rename it.
        QTest::keyClick(form_->Db_Cb_Situacao, Qt::Key_Down);
        // One Down from ATIVO selects INATIVO, which is stored as 0, as the DELTA/0 check shows.
        QCOMPARE(form_->Db_Cb_Situacao->currentText(), QStringLiteral("INATIVO"));
        typeInto(form_->Db_Ed_nome, QStringLiteral("delta"));
        QTest::mouseClick(form_->Btn_Salvar, Qt::LeftButton);
        QCOMPARE(db_->scalar(QStringLiteral("SELECT CONCAT(NOME, '/', SITUACAO) FROM tipo_contrato "
                                            "WHERE COD_TIPO_CONTRATO = ?"),
                             {gama})
                     .toString(),
                 QStringLiteral("DELTA/0"));
        // DELTA still sorts after ALFA and BETA, so it stays in row 2 once the list reloads.
        QCOMPARE(cell(grid, 2, 1), QStringLiteral("DELTA"));
        QCOMPARE(cell(grid, 2, 2), QStringLiteral("INATIVO"));
    }

    void doubleClickOpensTheRow() {
        db_->addContractType(QStringLiteral("UNICO"));
        form_->FormShow();
        form_->PageControl1->setCurrentWidget(form_->TabSheet2);
        auto* grid = form_->DBGrid1;
        const QRect rect = grid->visualRect(grid->model()->index(0, 1));
        // A double-click on the middle of a name cell opens the row just as Enter does.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        QCOMPARE(form_->Db_Ed_nome->text(), QStringLiteral("UNICO"));
    }

    void failedDeleteShowsTheServerTextAndKeepsTheRecord() {
        const int code = db_->addContractType(QStringLiteral("EM USO"));
        // The trigger raises SQLSTATE 45000 on every delete, so the server refuses with this
        // message text.
        db_->exec(
            QStringLiteral("CREATE TRIGGER tipo_em_uso BEFORE DELETE ON tipo_contrato "
                           "FOR EACH ROW SIGNAL SQLSTATE '45000' "
                           "SET MESSAGE_TEXT = 'tipo ligado a contratos'"));
        form_->FormShow();
        openRow(0);

        // A queued false answers the confirmation with no, so only the question is shown and the
        // record stays in Edit.
        dialogs_.answers = {false};
        QTest::mouseClick(form_->Btn_Excluir, Qt::LeftButton);
        QCOMPARE(dialogs_.texts(), QStringList{QStringLiteral("Desejas excluir este cadastro ?")});
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);

        dialogs_ = {};
        // With no answer queued, the confirmation goes ahead, as the two recorded dialogs show:
        // the question, then the error carrying the server's text.
        QTest::mouseClick(form_->Btn_Excluir, Qt::LeftButton);
        QCOMPARE(dialogs_.shown.size(), 2);
        QVERIFY2(dialogs_.last().startsWith(QStringLiteral("Erro ao Excluir o Cadastro: ")),
                 qPrintable(dialogs_.last()));
        QVERIFY2(dialogs_.last().contains(QStringLiteral("tipo ligado a contratos")),
                 qPrintable(dialogs_.last()));
        QCOMPARE(record()->state(), platform::Dataset::State::Edit);
        QCOMPARE(db_->scalar(QStringLiteral("SELECT COUNT(*) FROM tipo_contrato")).toInt(), 1);

        db_->exec(QStringLiteral("DROP TRIGGER tipo_em_uso"));
        dialogs_ = {};
        QTest::mouseClick(form_->Btn_Excluir, Qt::LeftButton);
        // Without the trigger, only the question is shown; the row goes, the dataset leaves Edit
        // and the list empties.
        QCOMPARE(dialogs_.shown.size(), 1);
        QCOMPARE(db_->scalar(QStringLiteral("SELECT COUNT(*) FROM tipo_contrato WHERE "
                                            "COD_TIPO_CONTRATO = ?"),
                             {code})
                     .toInt(),
                 0);
        QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
        QCOMPARE(form_->DBGrid1->model()->rowCount(), 0);
        QVERIFY(form_->Btn_Novo->hasFocus());
    }

    void pageKeysEscapeAndCloseRefusal() {
        QTest::mouseClick(form_->Btn_Novo, Qt::LeftButton);
        typeInto(form_->Db_Ed_nome, QStringLiteral("PENDENTE"));
        // F3 and F2 switch between the list and detail tabs even while an insert is pending.
        pressKey(Qt::Key_F3);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet2);
        pressKey(Qt::Key_F2);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet1);

        // Closing with an insert pending is refused with a message, and the window stays open.
        form_->close();
        QVERIFY(form_->isVisible());
        QCOMPARE(dialogs_.texts(),
                 QStringList{QStringLiteral("Antes de Sair deve cancelar ou Salvar a operação!")});

        // The focus is placed in an edit so that Escape arrives there and reaches the window's key
        // preview.
        form_->Db_Ed_nome->setFocus();
        pressKey(Qt::Key_Escape);
        QCOMPARE(record()->state(), platform::Dataset::State::Inactive);
        QCOMPARE(db_->scalar(QStringLiteral("SELECT COUNT(*) FROM tipo_contrato")).toInt(), 0);
        QVERIFY(form_->isVisible());
        QVERIFY(form_->Btn_Novo->hasFocus());

        pressKey(Qt::Key_F3);
        // With nothing pending, Escape on the list tab goes back to the detail tab instead of
        // closing.
        pressKey(Qt::Key_Escape);
        QCOMPARE(form_->PageControl1->currentWidget(), form_->TabSheet1);
        QVERIFY(form_->isVisible());
        pressKey(Qt::Key_Escape);
        // QTRY_VERIFY keeps polling, so the check does not depend on the window hiding inside the
        // key event itself.
        QTRY_VERIFY(!form_->isVisible());
        // Only the earlier refusal was recorded; closing with nothing pending asks nothing.
        QCOMPARE(dialogs_.shown.size(), 1);
    }
};

VELUNOR_TEST(ContractTypeWindowTest)
#include "tst_contract_types.moc"
