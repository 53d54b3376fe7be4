/*
 * Checks that a layout engine which lays pages out only when asked gives the same result as a
 * whole layout. It covers each page asked for forwards and backwards on seekable and forward-only
 * connections, files written page by page, the plain-text grid, a preview that opens on page one,
 * and where the page painter puts a one-line text. Each test builds in-memory data with the report
 * fixtures and registers connections under the names the projects read. It then compares the
 * streamed result with the PageSet from a whole run, or with a reference drawn straight with
 * QPainter.
 */
#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include "ReportFixtures.h"
#include "platform/Clock.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"

using namespace reportengine;

namespace {

// A connection that can only walk forward, as a driver without a buffered result would.
class ForwardOnlyCopy : public MemoryConnection {
public:
    // Copies every row of the source in one forward pass, using first() and next(), before the
    // engine ever sees it. An empty source gives no rows, because first() returns false and the
    // loop never runs.
    explicit ForwardOnlyCopy(DataConnection& from) : MemoryConnection(from.fieldNames()) {
        const int fields = int(from.fieldNames().size());
        for (bool ok = from.first(); ok; ok = from.next()) {
            QVariantList row;
            for (int f = 0; f < fields; ++f)
                row.append(from.value(f));
            addRow(row);
        }
    }
    // The rows still sit in memory; reporting false here only makes the engine take its
    // forward-only path.
    bool canSeek() const override { return false; }
};

// 350 contracts over May 2022: enough for several pages in every detailed kind.
QList<rtest::Contract> manyContracts(bool guardians = true) {
    QList<rtest::Contract> list;
    const QList<rtest::Contract> sample = rtest::sampleContracts();
    for (int i = 0; i < 25; ++i) {
        // Each copy keeps the sample's fields but shifts its code by 100 per round, so the 25
        // rounds do not repeat codes that differ by less than 100.
        for (rtest::Contract c : sample) {
            c.cod += 100 * i;
            // The day wraps into 1..28, so every copy stays inside May 2022 and inside kParams.
            // For example, day 15 in round 20 gives (15 + 20) % 28 = 7, which is 8 May.
            c.data = QDate(2022, 5, 1 + (c.data.day() + i) % 28);
            // Without guardians, every contract loses its responsible party, which the client
            // report is run against in one file row.
            if (!guardians)
                c.responsavel.clear();
            list.append(c);
        }
    }
    return list;
}

// Projects are looked up beside the test executable, in its relatorios folder.
QString projectPath(const QString& name) {
    return QCoreApplication::applicationDirPath() + "/relatorios/" + name + ".rav";
}

// The date range given to every project, covering exactly the month that manyContracts fills.
const QHash<QString, QString> kParams = {{"data_inicial", "01/05/2022"},
                                         {"data_final", "31/05/2022"}};

// Folds all fields of a command into one line, so QCOMPARE on two lists names the first command
// that differs. The text is appended after the arg() calls so that a "%1" inside it is never
// substituted.
QString describe(const DrawCommand& c) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(int(c.type))
        .arg(int(c.align))
        .arg(c.font)
        .arg(c.x)
        .arg(c.y)
        .arg(c.w)
        .arg(c.h)
        .arg(c.pen)
        .arg(c.fill)
        .append(QLatin1Char(' ') + c.text);
}

QStringList describe(const Page& page) {
    QStringList out;
    for (const DrawCommand& c : page.commands)
        out.append(describe(c));
    return out;
}

// Only Text commands are kept, which is where the page footer is looked for.
QStringList texts(const Page& page) {
    QStringList out;
    for (const DrawCommand& c : page.commands) {
        if (c.type == DrawCommand::Type::Text)
            out.append(c.text);
    }
    return out;
}

}  // namespace

// Reports whose pages are laid out when a renderer asks for them: the same pages as a whole
// layout, in any order of asking, files written page by page equal to those written from the
// whole layout, and a preview that shows its first page having laid out no other.
class ReportStreamingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        // The clock is fixed so that printed dates and times are equal between the two layouts of
        // a test and across runs; cleanupTestCase puts it back.
        QVERIFY(dir_.isValid());
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 30)));
    }
    void cleanupTestCase() { platform::Clock::reset(); }

    void pagesOnDemandEqualTheWholeLayout_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("seekable");
        const char* names[] = {"relatorio_data_detalhado",    "relatorio_data_resumido",
                               "relatorio_cliente_detalhado", "relatorio_cliente_resumido",
                               "relatorio_usuario_resumido",  "relatorio_usuario_data",
                               "relatorio_usuario_cliente",   "relatorio_usuario_detalhe"};
        // One seekable row per report kind. The two forward-only rows cover the day and user
        // detail reports, whose groups run across page breaks.
        for (int kind = 0; kind < 8; ++kind)
            QTest::newRow(names[kind]) << kind << QString(names[kind]) << true;
        QTest::newRow("forward-only detail, by day") << 0 << QString(names[0]) << false;
        QTest::newRow("forward-only detail, by user") << 7 << QString(names[7]) << false;
    }

    // Every page, asked for forwards and then backwards, is the page of the whole layout:
    // group totals and repeated detail headers across page breaks, and {paginas} on each.
    void pagesOnDemandEqualTheWholeLayout() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(bool, seekable);
        rtest::KindData data = rtest::buildKind(kind, manyContracts());
        // The forward-only copy is built in every row, reading data.detail from first to last, but
        // it is registered only when the row is not seekable.
        ForwardOnlyCopy forward(data.detail);
        ConnectionRegistry registry;
        registry.add("Dv_Empresa", rtest::company());
        registry.add("Rv_Cabecalho", &data.header);
        registry.add("Dv_Detalhe", seekable ? static_cast<DataConnection*>(&data.detail)
                                            : static_cast<DataConnection*>(&forward));
        const Project project = loadProject(projectPath(name));

        // Both engines read the same project and registry. paginate() must find the same page
        // count and font table that run() produces.
        LayoutEngine whole(project, registry, kParams);
        const PageSet pages = whole.run();
        LayoutEngine streamed(project, registry, kParams);
        const int n = streamed.paginate();
        QCOMPARE(n, pages.pageCount());
        QCOMPARE(streamed.fonts(), pages.fonts);
        // Kinds 0, 2 and 7 are the detailed reports and must reach at least three pages, so group
        // totals and repeated headers meet real page breaks.
        if (kind == 0 || kind == 2 || kind == 7)
            QVERIFY2(n >= 3, qPrintable(QString::number(n)));

        // The order asks for each page twice. With n = 4 it is 0,1,2,3,3,2,1,0.
        QList<int> order;
        for (int i = 0; i < n; ++i)
            order.append(i);
        for (int i = n - 1; i >= 0; --i)
            order.append(i);
        for (int i : order) {
            const Page page = streamed.page(i);
            QCOMPARE(describe(page), describe(pages.pages[i]));
            // Each page must carry its own footer, for example "Página 2 de 4".
            QVERIFY(texts(page).contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(n)));
        }
        // The count of pages laid out equals the number of requests, 2n, so every call to page()
        // lays its page out anew.
        QCOMPARE(streamed.pagesLaidOut(), order.size());
    }

    void filesWrittenPageByPageEqualTheWholeLayout_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("guardians");
        // Seven rows: txt, rtf and pdf for the day and user detail reports, plus one txt for the
        // client detail with no guardians.
        for (const QString ext : {"txt", "rtf", "pdf"}) {
            QTest::addRow("by day, %s", qPrintable(ext))
                << 0 << "relatorio_data_detalhado" << ext << true;
            QTest::addRow("by user, %s", qPrintable(ext))
                << 7 << "relatorio_usuario_detalhe" << ext << true;
        }
        QTest::addRow("by client, no guardian, txt") << 2 << "relatorio_cliente_detalhado"
                                                     << "txt" << false;
    }

    // A run to a file writes each page as it is laid out; the file is the one written from
    // the whole layout (PDF compared by its text, as its bytes carry the time of writing).
    void filesWrittenPageByPageEqualTheWholeLayout() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(bool, guardians);
        rtest::KindData data = rtest::buildKind(kind, manyContracts(guardians));
        // RvProject is handed no registry, so the connections are registered by name through
        // Scoped objects for the length of the test.
        ConnectionRegistry::Scoped empresa("Dv_Empresa", rtest::company());
        ConnectionRegistry::Scoped cabecalho("Rv_Cabecalho", &data.header);
        ConnectionRegistry::Scoped detalhe("Dv_Detalhe", &data.detail);

        ReportSystem system;
        system.destination = ReportSystem::Destination::File;
        system.outputFileName = dir_.filePath("streamed." + ext);
        RvProject project;
        for (auto it = kParams.begin(); it != kParams.end(); ++it)
            project.setParam(it.key(), it.value());
        project.setEngine(&system);
        project.setProjectFile(projectPath(name));
        // execute() writes the streamed file; generate() then gives the whole layout, and the
        // system must report the same page count for the streamed run.
        project.execute();
        const PageSet pages = project.generate();
        QVERIFY(pages.pageCount() >= 3);
        QCOMPARE(system.lastPageCount(), pages.pageCount());

        const QString whole = dir_.filePath("whole." + ext);
        // The Pdf value is only a starting value; formatForFile replaces it from the extension,
        // and the test fails if the extension is not known.
        FileFormat format = FileFormat::Pdf;
        QVERIFY(formatForFile(whole, &format));
        writeFile(pages, format, whole, pages.title);
        if (ext == "pdf") {
            const QString text = rtest::pdfText(system.outputFileName);
            // The page number appears twice in "Página N de N", so this matches only the footer of
            // the last page.
            QVERIFY(text.contains(QStringLiteral("Página %1 de %1").arg(pages.pageCount())));
            QCOMPARE(text, rtest::pdfText(whole));
        } else {
            QCOMPARE(rtest::readAll(system.outputFileName), rtest::readAll(whole));
        }
    }

    // A text that could stand further left than anything printed never prints: the plain
    // text's grid is planned again over what the pages really hold, as a whole layout does.
    void textGridFollowsWhatPrints() {
        // NOTA is empty in all 150 rows, so the text at x = 0 never prints, and the grid must
        // start at the 30 mm column.
        MemoryConnection master({"N", "NOTA"});
        for (int i = 1; i <= 150; ++i)
            master.addRow({i, QString()});
        ConnectionRegistry registry;
        registry.add("M", &master);
        const char* rav = R"(<report name="grade">
  <page size="A5" left="10" top="10" right="10" bottom="10"/>
  <master connection="M" height="5">
    <text x="0" width="20" when="M.NOTA">{M.NOTA}</text>
    <text x="30" width="30">linha {M.N}</text>
    <text x="70" width="20" align="right">{M.N:#,##0}</text>
  </master>
  <pageFooter height="6"><text x="30" width="60">Página {pagina} de {paginas}</text></pageFooter>
</report>)";
        const Project project = loadProject(rtest::writeFile(dir_, "grade.rav", rav));
        LayoutEngine whole(project, registry, {});
        // The expected text comes from the whole layout; the streamed engine hands writeText one
        // page at a time and the pages are joined here.
        const QString expected = toText(whole.run());
        LayoutEngine streamed(project, registry, {});
        QVERIFY(streamed.paginate() >= 3);
        QString text;
        writeText(streamed, [&text](const QString& page) { text += page; });
        QCOMPARE(text, expected);
        // The grid starts where the printed texts do.
        QVERIFY2(text.trimmed().startsWith(QStringLiteral("linha 1 ")), qPrintable(text.left(80)));
    }

    // The preview opens on the first page with only that page laid out and the page count
    // known; another page is laid out when the user turns to it.
    void previewShowsTheFirstPageBeforeTheRest() {
        // Kind 0 with 350 contracts gives at least three pages, so turning to the last page has a
        // page left to lay out.
        rtest::KindData data = rtest::buildKind(0, manyContracts());
        ConnectionRegistry::Scoped empresa("Dv_Empresa", rtest::company());
        ConnectionRegistry::Scoped cabecalho("Rv_Cabecalho", &data.header);
        ConnectionRegistry::Scoped detalhe("Dv_Detalhe", &data.detail);
        ReportSystem system;
        int count = 0;
        // The handler runs while the preview is modal, so its checks see the state in which the
        // dialog first opened.
        auto shown = vtest::onModal<PreviewDialog>([&](PreviewDialog* preview) {
            auto* layout = dynamic_cast<LayoutEngine*>(&preview->pages());
            QVERIFY(layout);
            QCOMPARE(layout->pagesLaidOut(), 1);
            count = preview->pageCount();
            QVERIFY(count >= 3);
            preview->setZoom(150);  // the page on screen is not laid out again
            QCOMPARE(layout->pagesLaidOut(), 1);
            // Jumping to the last page lays out exactly one more page. The count is checked before
            // page(0) is called, because that call lays a page out too.
            preview->lastPage();
            QCOMPARE(layout->pagesLaidOut(), 2);
            QVERIFY(texts(layout->page(0)).contains(QStringLiteral("Página 1 de %1").arg(count)));
            preview->accept();
        });
        RvProject project;
        project.setEngine(&system);
        project.setProjectFile(projectPath("relatorio_data_detalhado"));
        project.execute();
        // finish() must return true, which is required of the handler run above.
        QVERIFY(shown.finish());
        // The run must report the same page count the preview showed.
        QCOMPARE(system.lastPageCount(), count);
    }

    void textSitsWhereAOneLineDrawTextPutsIt_data() {
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("text");
        QTest::newRow("left") << int(Align::Left) << "MARIA DA SILVA";
        QTest::newRow("right") << int(Align::Right) << "1.234 contrato(s)";
        QTest::newRow("centre") << int(Align::Center) << "Relatório — Detalhado";
        // The two long rows are wider than the 40 mm box, so the reference cuts them with an
        // ellipsis before drawing, left or right aligned.
        QTest::newRow("too long, cut")
            << int(Align::Left) << "CLIENTE DE NOME BEM MAIS LONGO QUE A COLUNA";
        QTest::newRow("too long, right")
            << int(Align::Right) << "CLIENTE DE NOME BEM MAIS LONGO QUE A COLUNA";
    }

    // The painter places a text itself instead of laying it out a second time; where it puts
    // it is where Qt's one-line, vertically centred drawText does.
    void textSitsWhereAOneLineDrawTextPutsIt() {
        QFETCH(int, align);
        QFETCH(QString, text);
        // At 300 dpi one millimetre is about 11.81 pixels. The 600 x 120 image is about 50.8 x
        // 10.2 mm, which holds the box from 2 to 42 mm across and 2 to 7 mm down.
        const double dpi = 300, dotsPerMm = dpi / 25.4;
        const auto blank = [&] {
            QImage image(600, 120, QImage::Format_RGB32);
            // About 11811 dots per metre, so the image reports a logical dpi of 300 to both
            // painters.
            image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
            image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
            image.fill(Qt::white);
            return image;
        };
        FontSpec spec;
        spec.size = 9;
        DrawCommand c;
        c.type = DrawCommand::Type::Text;
        c.align = Align(align);
        c.x = 2;
        c.y = 2;
        c.w = 40;
        c.h = 5;
        c.text = text;
        Page page;
        page.commands.append(c);

        QImage got = blank();
        {
            QPainter painter(&got);
            PagePainter(painter, {spec}, dotsPerMm, dotsPerMm).paint(page);
        }
        QImage want = blank();
        {
            QPainter painter(&want);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            QFont font(spec.family);
            // The factor is 300 / 300 = 1 here, so the font is 9 pt. It keeps the size right if
            // the image's logical dpi differed from the painter's.
            font.setPointSizeF(spec.size * (dotsPerMm * 25.4) / want.logicalDpiY());
            painter.setFont(font);
            painter.setPen(Qt::black);
            // The box in pixels is about 23.6, 23.6, 472.4 x 59.1.
            const QRectF r(c.x * dotsPerMm, c.y * dotsPerMm, c.w * dotsPerMm, c.h * dotsPerMm);
            const QFontMetricsF metrics(font, &want);
            // Eliding happens only when the full advance is wider than the box; a text that fits
            // is drawn whole.
            const QString shown = metrics.horizontalAdvance(text) > r.width()
                                      ? metrics.elidedText(text, Qt::ElideRight, r.width())
                                      : text;
            const Qt::Alignment h = align == int(Align::Right)    ? Qt::AlignRight
                                    : align == int(Align::Center) ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft;
            // Single line, vertically centred and not clipped: this is the placement PagePainter
            // must reproduce pixel for pixel.
            painter.drawText(r, int(h | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip),
                             shown);
        }
        QCOMPARE(got, want);
    }
};
VELUNOR_TEST(ReportStreamingTest)
#include "tst_streaming.moc"
