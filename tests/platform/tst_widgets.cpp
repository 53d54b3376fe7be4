/*
 * Tests the platform's widgets: MaskEdit input masks and focus rules, bound DbEdit and DbComboBox
 * controls writing into a Dataset through a DataSource, character limits, date conversion, and the
 * Enter-as-Tab filter. init installs an empty Dialogs::Recorder before each test and cleanup
 * removes it. The messages a widget shows are therefore collected there and counted from zero in
 * every test. The tests that bind controls open a data-module dataset on a fresh test database.
 * They set its parameter and open it before making the DataSource.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "data/U_Dm_Dados.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "platform/EnterAsTab.h"
#include "platform/Errors.h"
#include "platform/MaskEdit.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"

class WidgetsTest : public QObject {
    Q_OBJECT
    platform::Dialogs::Recorder recorder;

private slots:
    void init() {
        // Clearing the recorder first makes each test's message counts start at zero.
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
    }
    void cleanup() { platform::Dialogs::setRecorder(nullptr); }

    void masksKeepLiteralsAndBlanks_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("partial");
        QTest::newRow("cpf blank") << "000.000.000-00"
                                   << ""
                                   << "   .   .   -  " << false;
        QTest::newRow("cpf full") << "000.000.000-00"
                                  << "12345678909"
                                  << "123.456.789-09" << false;
        QTest::newRow("cpf half") << "000.000.000-00"
                                  << "1234"
                                  << "123.4  .   -  " << true;
        QTest::newRow("date") << "00/00/0000"
                              << "09062004"
                              << "09/06/2004" << false;
        // The 9 positions are optional: after typing 11 the required positions are full, so the
        // value is not partial although most of it is blank.
        QTest::newRow("phone optional digits") << "(00) 9 9999-9999"
                                               << "11"
                                               << "(11)       -    " << false;
        QTest::newRow("cns") << "000 0000 0000 0000"
                             << "898000000043208"
                             << "898 0000 0004 3208" << false;
    }
    void masksKeepLiteralsAndBlanks() {
        QFETCH(QString, mask);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, partial);
        platform::MaskEdit edit;
        edit.setEditMask(mask);
        edit.show();
        edit.setFocus();
        // Focus and cursor go to the start, so typed digits fill the mask from its first position.
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.maskedText(), shown);
        QCOMPARE(edit.isPartial(), partial);
        // Blank holds only when nothing was typed. A partial value is not blank.
        QCOMPARE(edit.isBlank(), typed.isEmpty());
    }

    void halfFilledValueCannotBeLeftAndEscRestores() {
        QWidget window;
        auto* edit = new platform::MaskEdit(&window, QStringLiteral("cpf"));
        edit->setEditMask(QStringLiteral("000.000.000-00"));
        auto* next = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(next);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QStringLiteral("123"));
        // Three of eleven digits: leaving records one incomplete message, and the edit takes focus
        // back. QTRY waits because that happens after this call returns.
        next->setFocus(Qt::TabFocusReason);
        QCOMPARE(recorder.texts(), QStringList{platform::MaskEdit::kIncompleteMessage});
        QTRY_VERIFY(edit->hasFocus());
        // Escape restores the value the edit had on entry, here an empty mask. Leaving is then
        // allowed without a second message.
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->maskedText(), QStringLiteral("   .   .   -  "));
        next->setFocus(Qt::TabFocusReason);
        QCOMPARE(recorder.shown.size(), 1);
        QVERIFY(next->hasFocus());
    }

    // A click anywhere in an empty mask, even far right of its last position, takes the digits
    // typed next from the first; in a filled one the click keeps its place.
    void clickIntoAnEmptyMaskStartsAtItsFirstPosition() {
        QWidget window;
        auto* edit = new platform::MaskEdit(&window, QStringLiteral("cpf"));
        edit->setEditMask(QStringLiteral("000.000.000-00"));
        // The extra width puts the far-right click well past the last mask character.
        edit->setMinimumWidth(300);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QPoint farRight(edit->width() - 5, edit->height() / 2);
        QTest::mouseClick(edit, Qt::LeftButton, {}, farRight);
        QTest::keyClicks(edit, QStringLiteral("52998224725"));
        QCOMPARE(edit->maskedText(), QStringLiteral("529.982.247-25"));
        // With the mask filled, a click keeps its place: the left edge gives position 0, and the
        // far right gives the end of the text.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(2, edit->height() / 2));
        QCOMPARE(edit->cursorPosition(), 0);
        QTest::mouseClick(edit, Qt::LeftButton, {}, farRight);
        QCOMPARE(edit->cursorPosition(), edit->displayText().size());
    }

    void cancelButtonMayAlwaysTakeTheFocus() {
        QWidget window;
        auto* edit = new platform::MaskEdit(&window, QStringLiteral("phone"));
        edit->setEditMask(QStringLiteral("(00)0 0000-0000"));
        auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), &window);
        platform::markAsCancelButton(cancel);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(cancel);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QStringLiteral("119"));
        // A half-filled phone, yet focus moves to a button marked as cancel without any message.
        cancel->setFocus(Qt::MouseFocusReason);
        // Runs a deferred taking back of the focus, had one been queued.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(recorder.shown.isEmpty());
        QVERIFY(cancel->hasFocus());
    }

    void upperCaseEditConvertsWhatIsTyped() {
        platform::MaskEdit edit;
        edit.setUpperCase(true);
        edit.show();
        // Lowercase keys are stored as capitals.
        QTest::keyClicks(&edit, QStringLiteral("joao da silva"));
        QCOMPARE(edit.text(), QStringLiteral("JOAO DA SILVA"));
    }

    void boundControlsEditTheirFields() {
        vtest::TestDb db(QStringLiteral("widgets"));
        VTEST_REQUIRE_DB(db);
        const int code = db.addContractType(QStringLiteral("ANTIGO"), 1);
        // The controls bind to a dataset from the data module, opened on this test database with
        // the row just added.
        vtest::DataModuleFixture f(db, 1);
        platform::Dataset* q = f.dm->Qr_Tipo_Contrato;
        q->paramByName(QStringLiteral("cod_tipo_contrato")).setAsInteger(code);
        q->open();
        QWidget window;
        platform::DataSource source(&window, QStringLiteral("ds"), q);
        auto* name = new platform::DbEdit(&window, QStringLiteral("nome"));
        name->bind(&source, QStringLiteral("NOME"));
        name->setUpperCase(true);
        auto* situation = new platform::DbComboBox(&window, QStringLiteral("situacao"));
        // Display texts and stored values pair by index: a stored 1 shows ATIVO, and index 1
        // stores 0.
        situation->setItems({QStringLiteral("ATIVO"), QStringLiteral("INATIVO")},
                            {QStringLiteral("1"), QStringLiteral("0")});
        situation->bind(&source, QStringLiteral("SITUACAO"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(name);
        layout->addWidget(situation);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(name->text(), QStringLiteral("ANTIGO"));
        QCOMPARE(situation->currentText(), QStringLiteral("ATIVO"));
        name->setFocus();
        name->selectAll();
        // selectAll makes the typing replace ANTIGO. Upper case turns novo into NOVO, and the
        // first key already puts the dataset in Edit.
        QTest::keyClicks(name, QStringLiteral("novo"));
        QCOMPARE(q->state(), platform::Dataset::State::Edit);
        situation->setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated, the signal for a user's choice. It is
        // sent by hand so the combo writes 0 into SITUACAO.
        emit situation->activated(1);
        q->post();
        QCOMPARE(db.scalar(QStringLiteral("select concat(NOME, '/', SITUACAO) from tipo_contrato"))
                     .toString(),
                 QStringLiteral("NOVO/0"));
    }

    // Width limits count characters as the column does: an emoji is one, never half of one.
    void emojiAtTheWidthLimit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("fromCode");
        QTest::addColumn<QString>("stored");
        const QString smile = QStringLiteral("\U0001F600");
        // The rows show a limit of 50 characters. 48 letters leave two places: two emoji fit,
        // while 50 letters refuse the emoji. With 49 letters only the first emoji is taken.
        const QString a48 = QString(48, QLatin1Char('A'));
        QTest::newRow("two emoji fill the last two places")
            << a48 + smile + smile << false << a48 + smile + smile;
        QTest::newRow("an emoji past the limit is refused")
            << a48 + QStringLiteral("AA") + smile << false << a48 + QStringLiteral("AA");
        QTest::newRow("one place left takes one emoji")
            << a48 + QStringLiteral("A") + smile + smile << false
            << a48 + QStringLiteral("A") + smile;
        QTest::newRow("set from code: cut before the emoji, not through it")
            << a48 + QStringLiteral("A") + smile + smile << true
            << a48 + QStringLiteral("A") + smile;
    }
    void emojiAtTheWidthLimit() {
        QFETCH(QString, typed);
        QFETCH(bool, fromCode);
        QFETCH(QString, stored);
        vtest::TestDb db(QStringLiteral("widgets_emoji"));
        VTEST_REQUIRE_DB(db);
        const int code = db.addContractType(QStringLiteral("ANTIGO"), 1);
        vtest::DataModuleFixture f(db, 1);
        platform::Dataset* q = f.dm->Qr_Tipo_Contrato;
        q->paramByName(QStringLiteral("cod_tipo_contrato")).setAsInteger(code);
        q->open();
        QWidget window;
        platform::DataSource source(&window, QStringLiteral("ds"), q);
        auto* name = new platform::DbEdit(&window, QStringLiteral("nome"));
        name->bind(&source, QStringLiteral("NOME"));
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(name);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (fromCode) {
            q->edit();
            q->fieldByName(QStringLiteral("NOME")).setValue(typed);
        } else {
            name->setFocus();
            name->selectAll();
            // Delete clears the selected old text before the typing starts.
            QTest::keyClick(name, Qt::Key_Delete);
            // One key event per character, as a keyboard or an input method sends it.
            for (qsizetype i = 0; i < typed.size(); ++i) {
                // An emoji is a surrogate pair of two UTF-16 units. Both go in one key event as
                // one character, and the low half is skipped.
                const bool pair = typed.at(i).isHighSurrogate();
                QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, typed.mid(i, pair ? 2 : 1),
                                    Qt::NoModifier);
                i += pair ? 1 : 0;
            }
            // The typed text is pushed into the field before post. The code path writes the field
            // directly, and that write must cut before the emoji rather than through it.
            name->updateRecord();
        }
        q->post();
        QCOMPARE(db.scalar(QStringLiteral("select NOME from tipo_contrato")).toString(), stored);
    }

    void impossibleDateIsReportedOnceAndNeverLost() {
        vtest::TestDb db(QStringLiteral("widgetdate"));
        VTEST_REQUIRE_DB(db);
        vtest::DataModuleFixture f(db, 1);
        platform::Dataset* q = f.dm->Qr_Contrato;
        // The contract dataset is opened through its parameter and then put into insert, giving a
        // new record for the date field.
        q->paramByName(QStringLiteral("cod_contrato")).setAsString(QStringLiteral("none"));
        q->open();
        q->insert();
        QWidget window;
        platform::DataSource source(&window, QStringLiteral("ds"), q);
        auto* birth = new platform::DbEdit(&window, QStringLiteral("birth"));
        birth->bind(&source, QStringLiteral("DATA_NASCIMENTO"));
        int exits = 0;
        // onExit counts the times the edit is left, so a refused exit shows as zero.
        platform::onExit(birth, [&exits] { ++exits; });
        auto* next = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(birth);
        layout->addWidget(next);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        birth->setFocus();
        birth->setCursorPosition(0);
        QTest::keyClicks(birth, QStringLiteral("31022000"));
        // 31/02/2000 does not exist. Leaving gives exactly one message with the text quoted, runs
        // no exit handler, and returns the focus.
        next->setFocus(Qt::TabFocusReason);
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(recorder.last(), QStringLiteral("'31/02/2000' is not a valid date"));
        QCOMPARE(exits, 0);
        QTRY_VERIFY(birth->hasFocus());
        // The post tries the pending text again instead of storing an empty date.
        QVERIFY_THROWS_EXCEPTION(platform::ConvertError, q->post());
        // The failed post keeps the new record in Insert, and the typed text is not lost.
        QCOMPARE(q->state(), platform::Dataset::State::Insert);
    }

    // Enter in the name box of the toolkit's file dialog opens the file: Enter-as-Tab is for
    // the program's own windows.
    void enterInAFileDialogOpens() {
        platform::EnterAsTab enterAsTab;
        // The filter is installed for the whole application, so it sees the dialog's keys as well.
        qApp->installEventFilter(&enterAsTab);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("assinado.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileDialog dialog(nullptr, QStringLiteral("Upload"), dir.path());
        // The toolkit's own dialog has a line edit named fileNameEdit, which a native dialog would
        // not expose.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("assinado.pdf"));
        // Return must accept the dialog with the typed file instead of moving the focus on. The
        // filter is removed before the checks.
        QTest::keyClick(name, Qt::Key_Return);
        qApp->removeEventFilter(&enterAsTab);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFiles(), QStringList{file.fileName()});
    }
};
VELUNOR_TEST(WidgetsTest)
#include "tst_widgets.moc"
