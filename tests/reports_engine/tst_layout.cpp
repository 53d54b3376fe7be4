/*
 * Checks value formatting and page layout in the report engine. The formatValue rows feed typed
 * values and format strings to the free reportengine::formatValue. The layout tests each register
 * in-memory connections by name in a ConnectionRegistry and point an RvProject at a project file
 * written into dir_. They then call generate() and compare the text the pages draw. Three layouts
 * are covered: a master/detail report with a two-field link and group and summary totals, run over
 * both a seekable and a forward-only detail connection; the same report with no master rows; and a
 * report that spans several pages and prints a page count.
 */
#include <QTest>

#include "ReportFixtures.h"
#include "support/TestRegistry.h"

using namespace reportengine;

namespace {

// A connection without random access: the engine must walk it with first/next only.
class ForwardOnly : public MemoryConnection {
public:
    using MemoryConnection::MemoryConnection;
    // Reporting no random access sends the engine down its first/next path, which this class
    // exists to exercise.
    bool canSeek() const override { return false; }
    // Counts how many times the engine restarts its walk over the detail rows;
    // masterDetailLinkAndTotals allows at most one restart per master row.
    int firstCalls = 0;
    bool first() override {
        ++firstCalls;
        return MemoryConnection::first();
    }
};

// Shared by masterDetailLinkAndTotals and emptyMasterStillPrintsTitleAndSummary. The detail band
// links on two fields, with the detail connection's field on the right of each pair. The group
// footer totals the details of one master, and the summary totals the whole run.
const char* kGroupProject = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="grupos" title="Grupos">
  <page size="A4" left="10" top="10" right="10" bottom="10"/>
  <master connection="Mestre" height="5"><text>M {Mestre.CHAVE} {Mestre.NOME}</text></master>
  <detailHeader height="5"><text>cabeçalho</text></detailHeader>
  <detail connection="Itens" link="CHAVE=chave,DIA=dia" height="5">
    <text>d {Itens.ITEM} {Itens.VALOR:#,##0.00}</text>
  </detail>
  <groupFooter height="5">
    <text>soma {Mestre.CHAVE}: {count(Itens)} itens, {sum(Itens.VALOR):#,##0.00}, {sum(Itens.QTD)}</text>
  </groupFooter>
  <summary height="5">
    <text>geral: {count(Mestre)} mestres, {count(Itens)} itens, {sum(Itens.VALOR):#,##0.00}, {sum(Itens.QTD):#,##0}</text>
  </summary>
</report>
)";

}  // namespace

// dir_ holds the project files the tests write and lives as long as the test object.
class ReportLayoutTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // The expected texts use day/month/year dates, a dot as thousands separator and a comma for
    // decimals. An empty format picks a default per value type. A text date in ISO form is parsed
    // and reformatted, while one already in the target form is kept. A null value gives an empty
    // string whatever the format, and "upper" also uppercases accented letters.
    void formatValue_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("date default") << QVariant(QDate(2022, 5, 9)) << ""
                                      << "09/05/2022";
        QTest::newRow("date text iso") << QVariant("2022-05-09") << "dd/MM/yyyy"
                                       << "09/05/2022";
        QTest::newRow("date text already short") << QVariant("09/05/2022") << "dd/MM/yyyy"
                                                 << "09/05/2022";
        QTest::newRow("datetime") << QVariant(QDateTime(QDate(2022, 5, 9), QTime(14, 3, 7))) << ""
                                  << "09/05/2022 14:03:07";
        QTest::newRow("time") << QVariant(QTime(8, 5)) << "HH:mm"
                              << "08:05";
        QTest::newRow("count") << QVariant(qlonglong(1234567)) << "#,##0"
                               << "1.234.567";
        QTest::newRow("plain count") << QVariant(qlonglong(1234)) << ""
                                     << "1234";
        QTest::newRow("money") << QVariant(1234.5) << "#,##0.00"
                               << "1.234,50";
        QTest::newRow("negative") << QVariant(-0.5) << "0.00"
                                  << "-0,50";
        QTest::newRow("double default") << QVariant(2.25) << ""
                                        << "2,25";
        QTest::newRow("null") << QVariant() << "dd/MM/yyyy"
                              << "";
        QTest::newRow("upper") << QVariant("são paulo") << "upper"
                               << "SÃO PAULO";
    }
    void formatValue() {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        // The call is qualified because, inside this class, the plain name formatValue would find
        // the slot of the same name.
        QCOMPARE(reportengine::formatValue(value, format), text);
    }

    // Details arrive interleaved for several masters, one master has none, and the link has two
    // fields; the detail rows are read in one pass and printed under their masters, in order.
    void masterDetailLinkAndTotals_data() {
        // Both rows must give exactly the same lines, so the forward-only path may not lose or
        // reorder any detail.
        QTest::addColumn<bool>("seekable");
        QTest::newRow("seekable") << true;
        QTest::newRow("forward only") << false;
    }
    void masterDetailLinkAndTotals() {
        QFETCH(bool, seekable);
        // Master A appears on two days and B has no items, so matching must use both link fields
        // and must cope with a master that has no details.
        MemoryConnection master({"CHAVE", "DIA", "NOME"}, {{"A", QDate(2022, 5, 2), "primeiro"},
                                                           {"B", QDate(2022, 5, 2), "sem itens"},
                                                           {"C", QDate(2022, 5, 3), "terceiro"},
                                                           {"A", QDate(2022, 5, 4), "outro dia"}});
        // Rows arrive out of master order. As the expected lines show, the lowercase "c" row
        // matches no master, and "A " with a trailing blank still matches A on its day. The "x"
        // row matches no master day and is dropped. That leaves a1, a2, c2 and a3: 1000 + 234.5 +
        // 0.5 + 1 = 1236.00 and quantities 2 + 4 + 3 + 5 = 14.
        const QList<QVariantList> rows = {
            {"c", QDate(2022, 5, 3), "c1", 10.25, 1},  {"A", QDate(2022, 5, 2), "a1", 1000, 2},
            {"C", QDate(2022, 5, 3), "c2", 0.5, 3},    {"A", QDate(2022, 5, 9), "x", 7, 100},
            {"A ", QDate(2022, 5, 2), "a2", 234.5, 4}, {"A", QDate(2022, 5, 4), "a3", 1, 5},
        };
        MemoryConnection seekDetail({"chave", "dia", "ITEM", "VALOR", "QTD"}, rows);
        ForwardOnly forwardDetail({"chave", "dia", "ITEM", "VALOR", "QTD"}, rows);
        // The casts give both branches of the conditional the common base type.
        DataConnection* detail = seekable ? static_cast<DataConnection*>(&seekDetail)
                                          : static_cast<DataConnection*>(&forwardDetail);
        ConnectionRegistry registry;
        registry.add("Mestre", &master);
        registry.add("itens", detail);  // names are case-insensitive

        RvProject p;
        p.setConnections(&registry);
        p.setProjectFile(rtest::writeFile(dir_, "grupos.rav", kGroupProject));
        const QStringList got = rtest::texts(p.generate());
        // The detail header is printed only above a master's first detail, so B has none. B's
        // group footer still prints, with zero totals. Group A's first footer sums 1000 + 234.5 =
        // 1234.50 and quantities 2 + 4 = 6.
        const QStringList want = {"M A primeiro",
                                  "cabeçalho",
                                  "d a1 1.000,00",
                                  "d a2 234,50",
                                  "soma A: 2 itens, 1.234,50, 6",
                                  "M B sem itens",
                                  "soma B: 0 itens, 0,00, 0",
                                  "M C terceiro",
                                  "cabeçalho",
                                  "d c2 0,50",
                                  "soma C: 1 itens, 0,50, 3",
                                  "M A outro dia",
                                  "cabeçalho",
                                  "d a3 1,00",
                                  "soma A: 1 itens, 1,00, 5",
                                  "geral: 4 mestres, 4 itens, 1.236,00, 14"};
        QCOMPARE(got, want);
        // Four master rows, so first() may be called at most once per master.
        if (!seekable)
            QVERIFY(forwardDetail.firstCalls <= 4);
    }

    void emptyMasterStillPrintsTitleAndSummary() {
        // Both connections have their columns but no rows. Only the summary prints, with every
        // aggregate at zero and no master, header or footer lines.
        MemoryConnection master({"CHAVE", "DIA", "NOME"});
        MemoryConnection detail({"chave", "dia", "ITEM", "VALOR", "QTD"});
        ConnectionRegistry registry;
        registry.add("Mestre", &master);
        registry.add("Itens", &detail);
        RvProject p;
        p.setConnections(&registry);
        p.setProjectFile(rtest::writeFile(dir_, "grupos.rav", kGroupProject));
        QCOMPARE(rtest::texts(p.generate()), QStringList({"geral: 0 mestres, 0 itens, 0,00, 0"}));
    }

    // Many rows over several pages: header and footer on every page, "x de y" resolved after
    // the layout, a detail header repeated where details continue, nothing below the footer.
    void paginationWithPageCount() {
        MemoryConnection master({"N"});
        MemoryConnection detail({"N", "L"});
        // 3 masters with 40 details each gives the 120 detail lines counted at the end.
        for (int i = 1; i <= 3; ++i) {
            master.addRow({i});
            for (int j = 1; j <= 40; ++j)
                detail.addRow({i, QStringLiteral("linha %1.%2").arg(i).arg(j)});
        }
        ConnectionRegistry registry;
        registry.add("M", &master);
        registry.add("D", &detail);
        const char* rav = R"(<report name="paginas">
  <page size="A5" orientation="landscape" left="10" top="10" right="10" bottom="10"/>
  <pageHeader height="10"><text>Cabeçalho {pagina}</text></pageHeader>
  <master connection="M" height="6"><text>Grupo {M.N}</text></master>
  <detailHeader height="5"><text>Colunas</text></detailHeader>
  <detail connection="D" link="N=N" height="5"><text>{D.L}</text></detail>
  <pageFooter height="8"><text x="0" y="2" width="190" align="right">Página {pagina} de {paginas}</text></pageFooter>
</report>)";
        RvProject p;
        p.setConnections(&registry);
        p.setProjectFile(rtest::writeFile(dir_, "paginas.rav", rav));
        const PageSet pages = p.generate();
        // A5 landscape swaps the portrait 148 x 210 mm, so the width is 210 and the height 148.
        QCOMPARE(pages.width, 210.0);
        QCOMPARE(pages.height, 148.0);
        const int n = pages.pageCount();
        // 148 - 20 margins - 10 header - 8 footer = 110 mm of body: 22 lines of 5 mm a page.
        QVERIFY2(n >= 6 && n <= 8, qPrintable(QString::number(n)));
        int details = 0;
        for (int i = 0; i < n; ++i) {
            QStringList t;
            double lowest = 0;
            // Only text commands are kept, in drawing order. Each line is taken to be 5 mm tall,
            // so c.y + 5 is its bottom edge; the footer's own text is left out of the lowest mark.
            for (const DrawCommand& c : pages.pages[i].commands) {
                if (c.type != DrawCommand::Type::Text)
                    continue;
                t.append(c.text);
                if (!c.text.startsWith("Página"))
                    lowest = std::max(lowest, double(c.y + 5));
            }
            // The first text on each page must be the header with that page's number, and the last
            // the footer with the total resolved.
            QCOMPARE(t.first(), QStringLiteral("Cabeçalho %1").arg(i + 1));
            QCOMPARE(t.last(), QStringLiteral("Página %1 de %2").arg(i + 1).arg(n));
            // 148 mm minus the 10 mm bottom margin and the 8 mm footer leaves 130 mm, where body
            // text must end; 0.01 absorbs rounding.
            QVERIFY(lowest <= 148 - 10 - 8 + 0.01);
            // A page that goes on with details starts with the detail header.
            if (i > 0 && t.value(1).startsWith("linha"))
                QFAIL("details without their header");
            details += int(t.filter(QRegularExpression("^linha ")).size());
        }
        QCOMPARE(details, 120);

        // The plain-text form has the same pages, separated by form feeds.
        const QString text = toText(pages);
        // split keeps empty parts, so exactly n pieces means form feeds sit only between pages,
        // with none after the last.
        const QStringList textPages = text.split(QLatin1Char('\f'));
        QCOMPARE(textPages.size(), n);
        QVERIFY(textPages.last().contains(QStringLiteral("Página %1 de %1").arg(n)));
        // 6 lines per inch on a 148 mm page: at most 35 lines.
        for (const QString& page : textPages)
            QVERIFY(page.count(QLatin1Char('\n')) <= 35);
    }
};
VELUNOR_TEST(ReportLayoutTest)
#include "tst_layout.moc"
