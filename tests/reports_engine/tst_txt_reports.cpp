#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ReportFixtures.h"
#include "platform/Clock.h"
#include "reportengine/Renderers.h"
#include "support/TestRegistry.h"

using namespace reportengine;

// The eight report projects saved as plain text (10 characters, 6 lines per inch), each
// compared with its expected file. The rows are the in-memory ones of the other project
// tests, in a fixed order, so the text is the same on every run. An A4 page prints 180 mm:
// 71 characters. VELUNOR_UPDATE_EXPECTED=1 rewrites the expected files instead.
class TxtReportsTest : public QObject {
    Q_OBJECT

    static constexpr int kWidth = 71;

    QTemporaryDir out_;

    static QString expectedPath(const QString& name) {
        return QStringLiteral(VELUNOR_SOURCE_DIR "/tests/reports_engine/expected/") + name +
               QStringLiteral(".txt");
    }

    // Runs one kind's project to a text file, as the report runner does.
    QString generate(int kind, const QString& name) {
        rtest::KindData data = rtest::buildKind(kind, rtest::sampleContracts());
        ConnectionRegistry::Scoped empresa("Dv_Empresa", rtest::company());
        ConnectionRegistry::Scoped cabecalho("Rv_Cabecalho", &data.header);
        ConnectionRegistry::Scoped detalhe("Dv_Detalhe", &data.detail);
        ReportSystem system;
        system.destination = ReportSystem::Destination::File;
        system.outputFileName = out_.filePath(name + ".txt");
        RvProject project;
        project.setParam("data_inicial", "01/05/2022");
        project.setParam("data_final", "31/05/2022");
        project.setEngine(&system);
        project.setProjectFile(QCoreApplication::applicationDirPath() + "/relatorios/" + name +
                               ".rav");
        project.open();
        project.execute();
        project.close();
        return rtest::readAll(system.outputFileName);
    }

private slots:
    void initTestCase() {
        QVERIFY(out_.isValid());
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 30)));
    }
    void cleanupTestCase() { platform::Clock::reset(); }

    void matchesExpected_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "relatorio_data_detalhado";
        QTest::newRow("1") << 1 << "relatorio_data_resumido";
        QTest::newRow("2") << 2 << "relatorio_cliente_detalhado";
        QTest::newRow("3") << 3 << "relatorio_cliente_resumido";
        QTest::newRow("4") << 4 << "relatorio_usuario_resumido";
        QTest::newRow("5") << 5 << "relatorio_usuario_data";
        QTest::newRow("6") << 6 << "relatorio_usuario_cliente";
        QTest::newRow("7") << 7 << "relatorio_usuario_detalhe";
    }

    void matchesExpected() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        const QString text = generate(kind, name);
        QVERIFY(!text.isEmpty());

        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QVERIFY2(line.size() <= kWidth,
                     qPrintable(QStringLiteral("%1 characters: %2").arg(line.size()).arg(line)));
        }

        const QString path = expectedPath(name);
        if (qEnvironmentVariableIntValue("VELUNOR_UPDATE_EXPECTED")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
            return;
        }
        const QString expected = rtest::readAll(path);
        QVERIFY2(!expected.isEmpty(), qPrintable("missing " + path));
        if (text != expected) {
            // Name the first line that differs, with both versions.
            const QStringList got = text.split(QLatin1Char('\n'));
            const QStringList want = expected.split(QLatin1Char('\n'));
            for (int i = 0; i < std::max(got.size(), want.size()); ++i) {
                if (got.value(i) != want.value(i)) {
                    QFAIL(qPrintable(QStringLiteral("line %1 differs\n got: |%2|\nwant: |%3|\n\n%4")
                                         .arg(i + 1)
                                         .arg(got.value(i), want.value(i), text)));
                }
            }
        }
    }

    // A table whose values outgrow their boxes at 10 characters per inch, over many rows a hair
    // taller than a text row, each with a thin rule under it: captions stay over their values,
    // the free-text column gives way, and the rows follow one another without drifting apart
    // or catching some of the rules.
    void columnsHoldOverManyRows() {
        PageSet pages;  // A4 with 15 mm margins: 180 mm, 71 characters
        pages.fonts.append(FontSpec());
        Page page;
        const auto text = [&](double x, double y, double w, const QString& s) {
            DrawCommand c;
            c.type = DrawCommand::Type::Text;
            c.x = float(15 + x);
            c.y = float(y);
            c.w = float(w);
            c.h = 4;
            c.text = s;
            page.commands.append(c);
        };
        const auto rule = [&](double y, float pen) {
            DrawCommand c;
            c.type = DrawCommand::Type::Line;
            c.x = 15;
            c.y = float(y);
            c.w = 180;
            c.pen = pen;
            page.commands.append(c);
        };
        text(2, 20, 24, "Protocolo");
        text(42, 20, 60, "Cliente");
        text(102, 20, 28, "Documento");
        text(131, 20, 21, "Nascimento");
        text(175, 20, 5, "UF");
        rule(25, 0.3f);
        const int rows = 45;
        for (int i = 0; i < rows; ++i) {
            const double y = 27 + 4.25 * i;
            text(2, y, 24, QStringLiteral("2022%1").arg(i, 8, 10, QLatin1Char('0')));
            text(42, y, 60,
                 QStringLiteral("CLIENTE DE NOME BEM MAIS LONGO QUE A COLUNA %1").arg(i));
            text(102, y, 28, "123.456.789-09");
            text(131, y, 21, "14/03/1980");
            text(175, y, 5, "SP");
            rule(y + 4.2, 0.1f);
        }
        pages.pages.append(page);

        const QStringList lines = toText(pages).split(QLatin1Char('\n'));
        for (const QString& line : lines)
            QVERIFY2(line.size() <= kWidth, qPrintable(line));
        const int captions = int(lines.indexOf(QRegularExpression("^ *Protocolo .*")));
        QVERIFY(captions >= 0);
        const QString& caption = lines[captions];
        QVERIFY(lines.value(captions + 1).startsWith("-----"));
        for (int i = 0; i < rows; ++i) {
            const QString& line = lines.value(captions + 2 + i);
            QCOMPARE(line.indexOf(QStringLiteral("2022%1").arg(i, 8, 10, QLatin1Char('0'))),
                     caption.indexOf("Protocolo"));
            QCOMPARE(line.indexOf("CLIENTE DE"), caption.indexOf("Cliente"));
            QCOMPARE(line.indexOf("123.456.789-09"), caption.indexOf("Documento"));
            QCOMPARE(line.indexOf("14/03/1980"), caption.indexOf("Nascimento"));
            QCOMPARE(line.indexOf(" SP"), caption.indexOf(" UF"));
        }
    }
};
VELUNOR_TEST(TxtReportsTest)
#include "tst_txt_reports.moc"
