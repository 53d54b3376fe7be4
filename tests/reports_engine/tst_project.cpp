#include <QTest>

#include "ReportFixtures.h"
#include "support/TestRegistry.h"

using namespace reportengine;

// Loading and binding project files: every error names the file and line.
class ReportProjectFileTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Filled in initTestCase; the connection names the rows use must match what is registered
    // here.
    ConnectionRegistry registry_;
    // Fields DATA and total, so rows may refer to NOME_USUARIO or aggregate total to trigger
    // errors against a real connection.
    MemoryConnection header_{{"DATA", "total"}, {{QDate(2022, 5, 2), qlonglong(3)}}};
    MemoryConnection detail_{{"DATA", "NOME_CONTRATO"}, {{QDate(2022, 5, 2), "MARIA"}}};

    // A valid project; `band` is inserted as lines 5 onwards.
    static QString project(const QString& band) {
        // The line numbers in the error rows count on these exact four lines. Adding or removing
        // one shifts every expected line, and each band must end in a newline so that </report>
        // starts its own line.
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"  // 1
                   "<report name=\"t\">\n"                         // 2
                   "  <page size=\"A4\"/>\n"                       // 3
                   "  <parameter name=\"cliente\"/>\n") +          // 4
               band +
               QStringLiteral("</report>\n");
    }

    // The error text of opening and laying out a project, or empty when it runs.
    QString errorOf(const QString& path) {
        // Any of setProjectFile, open or generate may throw. A project that runs cleanly gives an
        // empty string, which then fails the startsWith check and prints nothing.
        try {
            RvProject p;
            p.setConnections(&registry_);
            p.setProjectFile(path);
            p.open();
            p.generate();
        } catch (const ReportError& e) {
            return e.text();
        }
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        registry_.add("Rv_Cabecalho", &header_);
        registry_.add("Dv_Detalhe", &detail_);
    }

    void errorsNameFileAndLine_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown connection") << "  <master connection=\"Rv_Nada\" height=\"5\">\n"
                                               "  </master>\n"
                                            << 5 << "unknown data connection \"Rv_Nada\"";
        QTest::newRow("unknown connection in a text")
            << "  <title height=\"5\">\n"
               "    <text>{Dv_Empresa.NOME}</text>\n"
               "  </title>\n"
            << 6 << "unknown data connection \"Dv_Empresa\"";
        QTest::newRow("unknown field")
            << "  <master connection=\"Rv_Cabecalho\" height=\"5\">\n"
               "    <text x=\"0\">{Rv_Cabecalho.DATA}</text>\n"
               "    <text x=\"50\">{Rv_Cabecalho.NOME_USUARIO}</text>\n"
               "  </master>\n"
            << 7 << "unknown field \"NOME_USUARIO\" of data connection \"Rv_Cabecalho\"";
        QTest::newRow("unknown link field")
            << "  <master connection=\"Rv_Cabecalho\" height=\"5\"/>\n"
               "  <detail connection=\"Dv_Detalhe\" link=\"DATA=CPF\" height=\"5\"/>\n"
            << 6 << "unknown field \"CPF\" of data connection \"Dv_Detalhe\"";
        QTest::newRow("undeclared parameter") << "  <title height=\"5\">\n"
                                                 "    <text>{param.cliente}</text>\n"
                                                 "    <text>{param.data_inicial}</text>\n"
                                                 "  </title>\n"
                                              << 7 << "unknown parameter \"data_inicial\"";
        QTest::newRow("undeclared parameter in a condition")
            << "  <title height=\"5\">\n"
               "    <text when=\"param.data_final\">x</text>\n"
               "  </title>\n"
            << 6 << "unknown parameter \"data_final\"";
        QTest::newRow("bad expression") << "  <title height=\"5\">\n"
                                           "    <text>{soma(Rv_Cabecalho.total)}</text>\n"
                                           "  </title>\n"
                                        << 6 << "bad expression {soma(Rv_Cabecalho.total)}";
        QTest::newRow("aggregate outside footer and summary")
            << "  <master connection=\"Rv_Cabecalho\" height=\"5\">\n"
               "    <text>{sum(Rv_Cabecalho.total)}</text>\n"
               "  </master>\n"
            << 6 << "aggregates are allowed only in <groupFooter> and <summary>";
        QTest::newRow("unknown attribute") << "  <title height=\"5\">\n"
                                              "    <text colour=\"red\">x</text>\n"
                                              "  </title>\n"
                                           << 6 << "unknown attribute colour of <text>";
        QTest::newRow("unknown element") << "  <title height=\"5\"/>\n"
                                            "  <grafico/>\n"
                                         << 6 << "unknown element <grafico>";
        QTest::newRow("malformed XML") << "  <title height=\"5\">\n"
                                          "    <text>x</txt>\n"
                                          "  </title>\n"
                                       << 6 << "malformed XML";
        QTest::newRow("unclosed brace") << "  <title height=\"5\">\n"
                                           "    <text>Total {pagina</text>\n"
                                           "  </title>\n"
                                        << 6 << "unclosed {";
    }

    void errorsNameFileAndLine() {
        QFETCH(QString, body);
        QFETCH(int, line);
        QFETCH(QString, says);
        // Every row overwrites the same erro.rav.
        const QString path = rtest::writeFile(dir_, "erro.rav", project(body));
        const QString error = errorOf(path);
        // Messages take the form "path:line: " followed by the text, with the path exactly as it
        // was given to setProjectFile.
        QVERIFY2(error.startsWith(QStringLiteral("%1:%2: ").arg(path).arg(line)),
                 qPrintable(error));
        QVERIFY2(error.contains(says), qPrintable(error));
    }

    void missingFileNamesFullPath() {
        RvProject p;
        // The relatorios subfolder is never created, so open must fail and name the full path
        // rather than just the file name.
        p.setProjectFile(dir_.filePath("relatorios/nao_existe.rav"));
        try {
            p.open();
            QFAIL("no error");
        } catch (const platform::Error& e) {
            QVERIFY2(e.text().contains(dir_.filePath("relatorios/nao_existe.rav")),
                     qPrintable(e.text()));
        }
        // A failed open must leave the project closed.
        QVERIFY(!p.isOpen());
        p.close();  // closing a project that is not open does nothing
    }

    void declaredParameterUnsetPrintsEmpty() {
        const QString path =
            rtest::writeFile(dir_, "param.rav",
                             project("  <title height=\"5\">\n"
                                     "    <text>[{param.cliente}]</text>\n"
                                     "    <text when=\"param.cliente\">com cliente</text>\n"
                                     "    <text whenEmpty=\"param.cliente\">sem cliente</text>\n"
                                     "  </title>\n"));
        RvProject p;
        p.setConnections(&registry_);
        p.setProjectFile(path);
        p.open();
        // cliente is declared but unset, so it prints empty, makes `when` false and makes
        // `whenEmpty` true.
        QCOMPARE(rtest::texts(p.generate()), QStringList({"[]", "sem cliente"}));
        p.setParam("CLIENTE", "MARIA");  // names are case-insensitive
        // Generating again on the same open project picks up the new value without reopening.
        QCOMPARE(rtest::texts(p.generate()), QStringList({"[MARIA]", "com cliente"}));
    }
};
VELUNOR_TEST(ReportProjectFileTest)
#include "tst_project.moc"
