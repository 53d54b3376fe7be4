/*
 * Runs the shipped report projects end to end and checks their output text. run() builds sample
 * data for one kind and registers the three connections as scoped entries for the length of the
 * call. It sets the criteria parameters and executes the project with ReportSystem writing to a
 * file, whose text the checks then read back. initTestCase fixes the clock so the issue stamp is
 * stable, and cleanupTestCase restores it. Other tests cover unset criteria and the modal preview
 * with its navigation, zoom, saving and printing.
 */
#include <QCoreApplication>
#include <QPrinter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "ReportFixtures.h"
#include "platform/Clock.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"

using namespace reportengine;

// The eight report projects of relatorios/, run as the program runs them: from the folder
// beside the executable, over connections named Dv_Empresa, Rv_Cabecalho and Dv_Detalhe.
class ReportProjectsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // VELUNOR_REPORT_PDF_DIR keeps the PDF, TXT and RTF files (scripts/report-images.sh turns
    // the PDFs into images).
    QString outDir_;

    struct Case {
        int kind;
        QString name;
        QStringList expected;  // lines of text every rendering must contain
    };

    static QString projectPath(const QString& name) {
        // Resolved against the executable's folder, not the working directory.
        return QCoreApplication::applicationDirPath() + "/relatorios/" + name + ".rav";
    }

    // Runs one kind's project to a file, as the report runner does, with our data.
    void run(int kind, const QString& name, const QString& out, bool withCriteria) {
        // With a client chosen the statements keep that client's contracts only (CPF piece).
        const bool oneClient = withCriteria && (kind == 2 || kind == 3);
        QList<rtest::Contract> contracts = rtest::sampleContracts();
        if (oneClient) {
            contracts.removeIf([](const rtest::Contract& c) { return c.cpf != "123.456.789-09"; });
        }
        // data is declared before the scoped registrations, so those registrations are destroyed
        // before the connections they point to.
        rtest::KindData data = rtest::buildKind(kind, contracts);
        ConnectionRegistry::Scoped empresa("Dv_Empresa", rtest::company());
        ConnectionRegistry::Scoped cabecalho("Rv_Cabecalho", &data.header);
        // A run without Dv_Detalhe still finds the name registered (the window's query).
        ConnectionRegistry::Scoped detalhe("Dv_Detalhe", &data.detail);
        ReportSystem system;
        // The extension of out is the only thing that differs between the PDF, TXT and RTF runs.
        system.destination = ReportSystem::Destination::File;
        system.outputFileName = out;
        RvProject project;
        if (withCriteria) {
            // Dates are passed as day/month/year text.
            project.setParam("data_inicial", "01/05/2022");
            project.setParam("data_final", "31/05/2022");
            if (oneClient)
                project.setParam("cliente", "MARIA DA SILVA");
        }
        // Closing a project that is not open does nothing, as missingFileNamesFullPath shows, so
        // this call is harmless.
        project.close();
        project.setEngine(&system);
        project.setProjectFile(projectPath(name));
        project.open();
        project.execute();
        project.close();
        // The final status must be the printing line of the last page, so the run went through
        // every page.
        QCOMPARE(system.lastStatus(),
                 QStringLiteral("Printing page %1").arg(system.lastPageCount()));
    }

    static void checkContains(const QString& text, const QStringList& expected) {
        for (const QString& e : expected) {
            // pdftotext -layout spreads columns with blanks: compare with blanks squeezed.
            const QString squeezed = QString(text).replace(QRegularExpression(" +"), " ");
            QVERIFY2(squeezed.contains(e), qPrintable("missing: " + e + "\n" + text));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Falls back to the temporary folder when the variable is unset; mkpath creates the folder
        // if needed.
        outDir_ = qEnvironmentVariable("VELUNOR_REPORT_PDF_DIR", dir_.path());
        QDir().mkpath(outDir_);
        // This fixed time is what the "Emitido em" line in common expects.
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 30)));
    }
    void cleanupTestCase() { platform::Clock::reset(); }

    void eightProjects_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // common holds lines every report shows. all adds the grand total of the full data set,
        // and maria adds the totals of the one-client runs of kinds 2 and 3.
        const QStringList common = {"CLÍNICA SÃO LUCAS SERVIÇOS MÉDICOS LTDA",
                                    "CNPJ: 12.345.678/0001-95", "Emitido em 09/06/2022 10:30",
                                    "Período: de 01/05/2022 a 31/05/2022", "Página 1 de 1"};
        const QStringList all = common + QStringList{"TOTAL GERAL 14 contrato(s)"};
        const QStringList maria = common + QStringList{"Cliente: MARIA DA SILVA",
                                                       "TOTAL GERAL 4 contrato(s)", "1 cliente(s)"};
        // Each row is a kind, its project file name and its expected lines. Kinds 0 and 1 group by
        // date, 2 and 3 by client, and 4 to 7 by user.
        QTest::newRow("0") << 0 << "relatorio_data_detalhado"
                           << all + QStringList{"Relatório de Contratos por Data — Detalhado",
                                                "Cliente: todos os clientes",
                                                "Data: 02/05/2022 5 contrato(s)",
                                                "Total do dia 02/05/2022: 5 contrato(s)",
                                                "Total do dia 09/05/2022: 3 contrato(s)",
                                                "ANA BEATRIZ COSTA", "111.444.777-35",
                                                "em 4 dia(s) com registros",
                                                // Revoked contracts: a mark, a count per group
                                                // and in the totals.
                                                "202200001044 * 13:08 MARIA DA SILVA",
                                                "1 revogado(s) Total do dia 05/05/2022",
                                                "Consentimentos revogados (*): 2"};
        QTest::newRow("1") << 1 << "relatorio_data_resumido"
                           << all + QStringList{"Relatório de Contratos por Data — Resumido",
                                                "02/05/2022 1 5",
                                                "03/05/2022 2",
                                                "05/05/2022 1 4",
                                                "09/05/2022 3",
                                                "Consentimentos revogados: 2",
                                                "em 4 dia(s) com registros"};
        QTest::newRow("2") << 2 << "relatorio_cliente_detalhado"
                           << maria + QStringList{"Relatório de Contratos por Cliente — Detalhado",
                                                  "MARIA DA SILVA 4 contrato(s)",
                                                  "Documento: 123.456.789-09",
                                                  "Nascimento: 14/03/1980",
                                                  "02/05/2022 10:47 202200001011 DOC-101",
                                                  "09/05/2022 12:04 202200001122 DOC-112",
                                                  "202200001044 DOC-104 CPF SÃO PAULO SP revogado",
                                                  "1 revogado(s) Total do cliente: 4 contrato(s)",
                                                  "Consentimentos revogados: 1"};
        QTest::newRow("3") << 3 << "relatorio_cliente_resumido"
                           << maria +
                                  QStringList{
                                      "Relatório de Contratos por Cliente — Resumido",
                                      "MARIA DA SILVA 123.456.789-09 14/03/1980 SÃO PAULO SP 1 4",
                                      "Consentimentos revogados: 1"};
        QTest::newRow("4") << 4 << "relatorio_usuario_resumido"
                           << all + QStringList{"Relatório de Contratos por Usuário — Resumido",
                                                "1 ANA ADMINISTRADORA 1 4",
                                                "2 BRUNO OPERADOR 6",
                                                "3 CARLA ATENDENTE 1 4",
                                                "3 usuário(s)",
                                                "Consentimentos revogados: 2"};
        QTest::newRow("5") << 5 << "relatorio_usuario_data"
                           << all + QStringList{
                                        "Relatório de Contratos por Usuário e Data — Resumido",
                                        "Usuário: 2 - BRUNO OPERADOR 6 contrato(s)",
                                        "Total do usuário: 6 contrato(s) em 4 dia(s)",
                                        "Total do usuário: 4 contrato(s) em 2 dia(s)",
                                        "02/05/2022 2",
                                        "02/05/2022 1 1",
                                        "1 revogado(s) Total do usuário: 4 contrato(s) em 3 dia(s)",
                                        "3 usuário(s)"};
        QTest::newRow("6") << 6 << "relatorio_usuario_cliente"
                           << all + QStringList{
                                        "Relatório de Contratos por Usuário e Cliente — Resumido",
                                        "Usuário: 3 - CARLA ATENDENTE 4 contrato(s)",
                                        "MARIA DA SILVA 1 2",
                                        "Total do usuário: 4 contrato(s) de 3 cliente(s)",
                                        "3 usuário(s)"};
        QTest::newRow("7") << 7 << "relatorio_usuario_detalhe"
                           << all + QStringList{
                                        "Relatório de Contratos por Usuário e Data — Detalhado",
                                        "Usuário: 1 - ANA ADMINISTRADORA 4 contrato(s)",
                                        "CARLOS EDUARDO LIMA 02/05/2022",
                                        "Total do usuário: 4 contrato(s)",
                                        "Total do usuário: 6 contrato(s)",
                                        "MARIA DA SILVA 02/05/2022 13:08 202200001044 * 123.456",
                                        "Consentimentos revogados (*): 2",
                                        "3 usuário(s)"};
    }

    void eightProjects() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);

        // Each kind runs three times, once per format, into files named after the project in
        // outDir_.
        const QString pdf = outDir_ + "/" + name + ".pdf";
        run(kind, name, pdf, true);
        checkContains(rtest::pdfText(pdf), expected);

        // The same report as plain text (10 cpi, 6 lpi): the same facts, A4 = 71 columns.
        const QString txt = outDir_ + "/" + name + ".txt";
        run(kind, name, txt, true);
        const QString text = rtest::readAll(txt);
        // Every text line must fit in 71 columns.
        for (const QString& line : text.split('\n'))
            QVERIFY2(line.size() <= 71, qPrintable(line));
        // Only a smaller set of lines is checked in the text form.
        QStringList textFacts = {"CLÍNICA SÃO LUCAS SERVIÇOS MÉDICOS LTDA",
                                 "CNPJ: 12.345.678/0001-95", "Período: de 01/05/2022 a 31/05/2022",
                                 "Página 1 de 1", "TOTAL GERAL"};
        checkContains(text, textFacts);
        // Protocol numbers, dates and documents stay whole; the name column gives way.
        if (kind == 0)
            checkContains(text, {"202200001011 10:47 MARIA DA SI 123.456.789-09",
                                 "202200001044 * 13:08 MARIA DA SI 123.456.789-09"});
        if (kind == 7)
            checkContains(text, {"MARIA DA SI 02/05/2022 10:47 202200001011 123.456.789-09",
                                 "MARIA DA SI 02/05/2022 13:08 202200001044 * 123.456.789-09"});

        // And as RTF: one well-formed document.
        const QString rtf = outDir_ + "/" + name + ".rtf";
        run(kind, name, rtf, true);
        const QByteArray bytes = rtest::readAll(rtf).toUtf8();
        // A valid RTF document starts with this control word and the ANSI character set.
        QVERIFY(bytes.startsWith("{\\rtf1\\ansi"));
        // Unescaped opening and closing braces must balance; escaped ones are subtracted from both
        // raw counts.
        QCOMPARE(bytes.count('{') - bytes.count("\\{"), bytes.count('}') - bytes.count("\\}"));
        QVERIFY(bytes.contains("CL\\u205?NICA S\\u195?O LUCAS"));
        QVERIFY(!bytes.contains("\\page"));  // one page
    }

    // With no criteria in use the header says so instead of printing empty values.
    void unsetParametersPrintNicely() {
        const QString pdf = dir_.filePath("sem_criterios.pdf");
        // With criteria off, no parameters are set and all clients are kept.
        run(3, "relatorio_cliente_resumido", pdf, false);
        const QString text = rtest::pdfText(pdf);
        checkContains(text, {"Período: todas as datas", "Cliente: todos os clientes",
                             "BEATRIZ ALMEIDA ROCHA 555.666.777-88 09/09/1968 JUNDIAÍ SP 1 3",
                             "MARIA DA SILVA 123.456.789-09 14/03/1980 SÃO PAULO SP 1 4",
                             "TOTAL GERAL 14 contrato(s)", "5 cliente(s)"});
        // An empty period would print as " de  a ".
        QVERIFY(!text.contains(" de  a "));

        // A guardian is named only for the client who has one.
        run(2, "relatorio_cliente_detalhado", pdf, false);
        const QString detailed = rtest::pdfText(pdf);
        checkContains(detailed, {"Responsável: PAULA COSTA", "5 cliente(s)"});
        // Exactly one client has a guardian, so the label appears once.
        QCOMPARE(detailed.count("Responsável:"), 1);
    }

    // The default destination: the modal, maximised preview titled RELATÓRIOS, with status
    // lines while pages are generated. Saving from it writes each of the three formats.
    void previewOpensAndCloses() {
        rtest::KindData data = rtest::buildKind(0, rtest::sampleContracts());
        // Enough rows for several pages.
        for (int i = 0; i < 6; ++i) {
            for (const auto& c : rtest::sampleContracts())
                data.detail.addRow(c.row());
        }
        ConnectionRegistry::Scoped empresa("Dv_Empresa", rtest::company());
        ConnectionRegistry::Scoped cabecalho("Rv_Cabecalho", &data.header);
        ConnectionRegistry::Scoped detalhe("Dv_Detalhe", &data.detail);
        ReportSystem system;
        // These are the defaults of a freshly built ReportSystem: preview destination, no setup
        // dialog before the run, 100% scale and 25.4 millimetres per inch.
        QCOMPARE(system.destination, ReportSystem::Destination::Preview);
        QCOMPARE(system.titleStatus, QStringLiteral("Report Status"));
        QCOMPARE(system.titleSetup, QStringLiteral("Quillane Ltda"));
        QCOMPARE(system.titlePrintJob, QStringLiteral("Quillane Ltda"));
        QVERIFY(!system.setupBeforeRun);
        QCOMPARE(system.scaleX, 100.0);
        QCOMPARE(system.unitsFactor, 25.4);
        // Records every status line emitted while execute runs.
        QSignalSpy status(&system, &ReportSystem::statusChanged);
        bool seen = false;
        // The handler runs while execute is blocked in the modal dialog. seen is set before any
        // check, so it records that the dialog appeared even if a check returns early from the
        // lambda.
        auto shown = vtest::onModal<PreviewDialog>([&](PreviewDialog* preview) {
            seen = true;
            QCOMPARE(QApplication::activeModalWidget(), preview);
            QCOMPARE(preview->windowTitle(), QStringLiteral("RELATÓRIOS"));
            QVERIFY(preview->isModal());
            QVERIFY(preview->windowState() & Qt::WindowMaximized);
            QCOMPARE(preview->zoom(), 100);
            QVERIFY(preview->pageCount() >= 2);
            QCOMPARE(preview->currentPage(), 1);
            // Navigation starts at page 1, and the page spin box follows the current page.
            preview->nextPage();
            QCOMPARE(preview->currentPage(), 2);
            QCOMPARE(preview->findChild<QSpinBox*>("Sb_Pagina")->value(), 2);
            preview->lastPage();
            // Moving past the last page keeps the current page at the last one.
            preview->nextPage();
            QCOMPARE(preview->currentPage(), preview->pageCount());
            // Zoom moves in steps of 25: 100 to 125, then down twice to 75.
            preview->zoomIn();
            QCOMPARE(preview->zoom(), 125);
            preview->zoomOut();
            preview->zoomOut();
            QCOMPARE(preview->zoom(), 75);
            QCOMPARE(PreviewDialog::saveFilters(),
                     QStringList({"Adobe Acrobat (PDF) (*.pdf)", "Rich Text Format (RTF) (*.rtf)",
                                  "Plain Text (TXT) (*.txt)"}));
            // Writes all three formats from the preview; the page counts of these files are
            // checked after execute returns.
            preview->saveTo(dir_.filePath("salvo.pdf"), FileFormat::Pdf);
            preview->saveTo(dir_.filePath("salvo.rtf"), FileFormat::Rtf);
            preview->saveTo(dir_.filePath("salvo.txt"), FileFormat::Txt);
            // Printing to a PDF printer lets the printed pages be read back as text.
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(dir_.filePath("impresso.pdf"));
            preview->printTo(printer);
            // Accepting closes the preview, which lets execute return.
            preview->accept();
        });
        RvProject project;
        // Only the start date is set, so the header prints the "a partir de" form checked below.
        project.setParam("data_inicial", "01/05/2022");
        project.setEngine(&system);
        project.setProjectFile(projectPath("relatorio_data_detalhado"));
        project.open();
        project.execute();  // returns when the preview closes
        project.close();
        QVERIFY(shown.finish());
        QVERIFY(seen);
        const int pages = system.lastPageCount();
        QVERIFY(pages >= 2);
        QStringList lines;
        for (const auto& args : status)
            lines.append(args.at(0).toString());
        // Generation starts at page 1, and both the generating and printing lines for the last
        // page must appear.
        QCOMPARE(lines.first(), QStringLiteral("Generating page 1"));
        QVERIFY(lines.contains(QStringLiteral("Generating page %1").arg(pages)));
        QVERIFY(lines.contains(QStringLiteral("Printing page %1").arg(pages)));
        const QString saved = rtest::pdfText(dir_.filePath("salvo.pdf"));
        QVERIFY(saved.contains(QStringLiteral("Página %1 de %1").arg(pages)));
        QVERIFY(saved.contains(QStringLiteral("a partir de 01/05/2022")));
        QVERIFY(rtest::pdfText(dir_.filePath("impresso.pdf"))
                    .contains(QStringLiteral("Página 2 de %1").arg(pages)));
        // Page breaks sit only between pages: form feeds in the text file and \page in the RTF
        // file, pages - 1 of each.
        QCOMPARE(rtest::readAll(dir_.filePath("salvo.txt")).count(QLatin1Char('\f')), pages - 1);
        QCOMPARE(rtest::readAll(dir_.filePath("salvo.rtf")).count(QStringLiteral("\\page")),
                 pages - 1);
    }
};
VELUNOR_TEST(ReportProjectsTest)
#include "tst_projects.moc"
