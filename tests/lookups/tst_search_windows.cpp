/*
 * Drives the contract search and client search windows over eight contracts across two companies
 * and two days. The data module is bound to company 1, and the clock is fixed at kToday. The
 * contract search lists the day's contracts by name, jumps to a row as the user types a
 * case-sensitive prefix, refuses keys that continue no name, and hands back the protocol on Enter
 * or double click; changing the date re-runs its query. The client search lists one row per
 * document with a contract count and is driven from inside its own exec through vtest::onModal. A
 * dialog recorder is installed for each test.
 */
#include <QApplication>
#include <QDateEdit>
#include <QTest>

#include "LookupFixtures.h"
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"
#include "contracts/U_Pesquisa_Cliente_Contrato.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/DbGrid.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"

namespace {
// Four company-1 contracts fall on this day; the clock's fixed day makes it the default date.
const QDate kToday(2024, 3, 15);
const QDate kYesterday(2024, 3, 14);

// Looks the field index up once, then reads it on every record; an empty dataset gives an empty
// list.
QStringList column(platform::Dataset* ds, const QString& field) {
    QStringList values;
    const int index = ds->fieldByName(field).index();
    for (int row = 0; row < ds->recordCount(); ++row)
        values << ds->valueAt(row, index).toString();
    return values;
}
}  // namespace

class SearchWindowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    // Bound to company 1, so rows of company 2 must never appear.
    std::unique_ptr<vtest::DataModuleFixture> dm;
    platform::Dialogs::Recorder recorder;

private slots:
    void initTestCase() {
        db = std::make_unique<vtest::TestDb>(QStringLiteral("lookups_search"));
        VTEST_REQUIRE_DB(*db);
        using lookups::addContract;
        // One name is lower case to exercise case-sensitive prefix search against name ordering.
        addContract(*db, 1, QStringLiteral("111.111.111-11"), QStringLiteral("MARIA SILVA"), kToday,
                    QStringLiteral("202400000011"));
        addContract(*db, 1, QStringLiteral("222.222.222-22"), QStringLiteral("ANA PAULA"), kToday,
                    QStringLiteral("202400000022"));
        addContract(*db, 1, QStringLiteral("333.333.333-33"), QStringLiteral("ANA CLARA"), kToday,
                    QStringLiteral("202400000033"));
        addContract(*db, 1, QStringLiteral("444.444.444-44"), QStringLiteral("bruno lima"), kToday,
                    QStringLiteral("202400000044"));
        // Another day, and another company on the same day.
        addContract(*db, 1, QStringLiteral("111.111.111-11"), QStringLiteral("MARIA SILVA"),
                    kYesterday, QStringLiteral("202400000055"));
        // Only on the previous day, so it appears in the day-limited list only after a date
        // change.
        addContract(*db, 1, QStringLiteral("555.555.555-55"), QStringLiteral("CARLOS"), kYesterday,
                    QStringLiteral("202400000066"));
        // Same document as a company-1 client; the client search must not count this contract.
        addContract(*db, 2, QStringLiteral("111.111.111-11"), QStringLiteral("MARIA SILVA"), kToday,
                    QStringLiteral("202400000077"));
        addContract(*db, 2, QStringLiteral("999.999.999-99"), QStringLiteral("OUTRA EMPRESA"),
                    kToday, QStringLiteral("202400000088"));
        // The clock is fixed here for the whole run and reset in cleanupTestCase.
        dm = std::make_unique<vtest::DataModuleFixture>(*db, 1);
        platform::Clock::setFixed(QDateTime(kToday, QTime(9, 0)));
    }
    void init() {
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
    }
    void cleanup() { platform::Dialogs::setRecorder(nullptr); }
    void cleanupTestCase() {
        platform::Clock::reset();
        dm.reset();
        db.reset();
    }

    void contractSearchListsTheCompanysContractsOfTheDayByName() {
        TFrm_Pesquisa_Contrato w(nullptr);
        QVERIFY(lookups::showActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Pesquisa Clientes"));
        QCOMPARE(w.DateTimePicker1->date(), kToday);
        // Only company 1's four contracts from that day. The lower-case name sorts between the A
        // and M names, so the order ignores case.
        QCOMPARE(column(w.Qr_pesquisa, QStringLiteral("NOME_CONTRATO")),
                 (QStringList{QStringLiteral("ANA CLARA"), QStringLiteral("ANA PAULA"),
                              QStringLiteral("bruno lima"), QStringLiteral("MARIA SILVA")}));
        QCOMPARE(w.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Protocolo"));
        QCOMPARE(w.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("CPF"));
        QCOMPARE(w.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("Nome do Cliente:"));
    }

    void pickingARowHandsBackItsProtocol_data() {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("Enter in the grid") << false;
        QTest::newRow("double click") << true;
    }
    void pickingARowHandsBackItsProtocol() {
        QFETCH(bool, byDoubleClick);
        TFrm_Pesquisa_Contrato w(nullptr);
        QVERIFY(lookups::showActive(&w));
        w.Edt_Pesquisa->setFocus();
        // Typed in lower case but shown upper-cased; "ANA P" matches the second row at once.
        QTest::keyClicks(w.Edt_Pesquisa, QStringLiteral("ana p"));
        QCOMPARE(w.Edt_Pesquisa->text(), QStringLiteral("ANA P"));
        QCOMPARE(w.Qr_pesquisaprotocolo(), QStringLiteral("202400000022"));
        if (byDoubleClick) {
            // Row 3 is the M row in the sorted list. The double click hands back that row's
            // protocol, not the searched one.
            QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {},
                               lookups::rowCentre(w.DBGrid1, 3));
            QCOMPARE(w.Qr_pesquisaprotocolo(), QStringLiteral("202400000011"));
        } else {
            w.DBGrid1->setFocus();
            QTest::keyClick(w.DBGrid1, Qt::Key_Return);
            QCOMPARE(w.Qr_pesquisaprotocolo(), QStringLiteral("202400000022"));
        }
        // Polls until the window is hidden, then expects Accepted.
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    void prefixSearchRefusesWhatContinuesNoName() {
        TFrm_Pesquisa_Contrato w(nullptr);
        QVERIFY(lookups::showActive(&w));
        platform::MaskEdit* edit = w.Edt_Pesquisa;
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("ANA P"));
        // recNo is zero-based, so 1 is the second name in sorted order.
        QCOMPARE(w.Qr_pesquisa->recNo(), 1);
        // "ANA PX" continues no name: refused, the row stays.
        QTest::keyClick(edit, Qt::Key_X);
        QCOMPARE(edit->text(), QStringLiteral("ANA P"));
        QCOMPARE(w.Qr_pesquisa->recNo(), 1);
        // The prefix match is case-sensitive: "B" does not find "bruno lima".
        edit->clear();
        // No name starts with an upper-case B; the lower-case name does not match, so the key is
        // refused and the text stays empty.
        QTest::keyClick(edit, Qt::Key_B);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(w.Qr_pesquisa->recNo(), 1);
        QTest::keyClicks(edit, QStringLiteral("ANA P"));
        // Backspace edits the text but does not move the row; Esc does nothing and keeps the
        // window.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("ANA "));
        QCOMPARE(w.Qr_pesquisa->recNo(), 1);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), QStringLiteral("ANA "));
        QCOMPARE(w.Qr_pesquisa->recNo(), 1);
        QVERIFY(w.isVisible());
        w.DBGrid1->setFocus();
        QTest::keyClick(w.DBGrid1, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        // A character typed before the end is searched as if appended at the end.
        edit->setFocus();
        // With the cursor at 0, typing C shows "CANA " but searches "ANA C", moving to row 0,
        // protocol ...033.
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_C);
        QCOMPARE(w.Qr_pesquisa->recNo(), 0);
        QCOMPARE(w.Qr_pesquisaprotocolo(), QStringLiteral("202400000033"));
        edit->setCursorPosition(0);
        // "ANA M" continues no name, so M is refused, the text stays "CANA " and the row stays 0.
        QTest::keyClick(edit, Qt::Key_M);
        QCOMPARE(w.Qr_pesquisa->recNo(), 0);
        QCOMPARE(edit->text(), QStringLiteral("CANA "));
    }

    void anotherDayReRunsTheQuery() {
        TFrm_Pesquisa_Contrato w(nullptr);
        QVERIFY(lookups::showActive(&w));
        w.Edt_Pesquisa->setFocus();
        QTest::keyClicks(w.Edt_Pesquisa, QStringLiteral("MA"));
        // "MA" reaches the fourth row.
        QCOMPARE(w.Qr_pesquisa->recNo(), 3);
        w.DateTimePicker1->dateEdit()->setFocus();
        w.DateTimePicker1->dateEdit()->setDate(kYesterday);  // as the user's calendar pick does
        // Yesterday's two contracts sorted by name; the row returns to 0 while the search text is
        // kept.
        QCOMPARE(column(w.Qr_pesquisa, QStringLiteral("protocolo")),
                 (QStringList{QStringLiteral("202400000066"), QStringLiteral("202400000055")}));
        QCOMPARE(w.Qr_pesquisa->recNo(), 0);
        QCOMPARE(w.Edt_Pesquisa->text(), QStringLiteral("MA"));
        // A day without contracts: an empty list, and a pick hands back nothing.
        w.DateTimePicker1->dateEdit()->setDate(QDate(2020, 1, 1));
        QVERIFY(w.Qr_pesquisa->isEmpty());
        w.DBGrid1->setFocus();
        QTest::keyClick(w.DBGrid1, Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.Qr_pesquisaprotocolo(), QString());
    }

    void clientSearchListsOneRowPerDocumentWithItsContracts() {
        TFrm_Pesquisa_Cliente_Contrato w(nullptr);
        QVERIFY(lookups::showActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Pesquisa Clientes"));
        // One row per company-1 document from any day, sorted by name, including the previous
        // day's only client; the company-2-only document is absent.
        QCOMPARE(column(w.Qr_pesquisa, QStringLiteral("CPF")),
                 (QStringList{QStringLiteral("333.333.333-33"), QStringLiteral("222.222.222-22"),
                              QStringLiteral("444.444.444-44"), QStringLiteral("555.555.555-55"),
                              QStringLiteral("111.111.111-11")}));
        // MARIA has two contracts here and one in another company, which is not counted.
        QCOMPARE(column(w.Qr_pesquisa, QStringLiteral("total")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
                              QStringLiteral("1"), QStringLiteral("2")}));
        // The count column comes back as a 64-bit integer.
        QCOMPARE(w.Qr_pesquisa->fieldByName(QStringLiteral("total")).value().typeId(),
                 QMetaType::LongLong);
        QCOMPARE(w.DBGrid1->model()->headerData(2, Qt::Horizontal).toString(),
                 QStringLiteral("T. Contrato"));
    }

    void clientSearchHandsBackTheDocumentFromItsModalLoop_data() {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("Enter in the grid") << false;
        QTest::newRow("double click") << true;
    }
    void clientSearchHandsBackTheDocumentFromItsModalLoop() {
        QFETCH(bool, byDoubleClick);
        TFrm_Pesquisa_Cliente_Contrato w(nullptr);
        auto search = vtest::onModal<TFrm_Pesquisa_Cliente_Contrato>(
            [byDoubleClick](TFrm_Pesquisa_Cliente_Contrato* s) {
                s->Edt_Pesquisa->setFocus();
                // "CA" reaches the row at index 3, and Z is refused because "CAZ" continues no
                // name. Enter and the double click on row 3 therefore pick the same document.
                QTest::keyClicks(s->Edt_Pesquisa, QStringLiteral("CAZ"));  // "Z" is refused
                QCOMPARE(s->Edt_Pesquisa->text(), QStringLiteral("CA"));
                if (byDoubleClick) {
                    QTest::mouseDClick(s->DBGrid1->viewport(), Qt::LeftButton, {},
                                       lookups::rowCentre(s->DBGrid1, 3));
                } else {
                    s->DBGrid1->setFocus();
                    QTest::keyClick(s->DBGrid1, Qt::Key_Enter);
                }
            });
        // The callback runs while exec is blocked; the document is read after exec returns.
        QCOMPARE(w.exec(), int(QDialog::Accepted));
        QVERIFY(search.finish());
        QCOMPARE(w.Qr_pesquisaCPF(), QStringLiteral("555.555.555-55"));
    }

    // Esc in the search box neither empties it nor closes the window; closing the window
    // ends the search without a choice.
    void escapeKeepsTheClientSearchOpen() {
        TFrm_Pesquisa_Cliente_Contrato w(nullptr);
        auto search =
            vtest::onModal<TFrm_Pesquisa_Cliente_Contrato>([](TFrm_Pesquisa_Cliente_Contrato* s) {
                s->Edt_Pesquisa->setFocus();
                QTest::keyClicks(s->Edt_Pesquisa, QStringLiteral("CA"));
                QTest::keyClick(s->Edt_Pesquisa, Qt::Key_Escape);
                QVERIFY(s->isVisible());
                QCOMPARE(s->Edt_Pesquisa->text(), QStringLiteral("CA"));
                // Closing the window is the only way out here, and it yields Rejected.
                s->close();
            });
        QCOMPARE(w.exec(), int(QDialog::Rejected));
        QVERIFY(search.finish());
    }
};

VELUNOR_TEST(SearchWindowsTest)
#include "tst_search_windows.moc"
