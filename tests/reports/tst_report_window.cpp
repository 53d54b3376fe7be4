/*
 * Drives the client report criteria window the way a user does, over a seeded test database. It
 * opens the window at an access level, clicks kinds, picks users, types a CPF and presses Gerar,
 * then checks the rendered PDF or text, the dialogs recorded, and the shared project object and
 * company query. initTestCase seeds the data, installs a dialog recorder and fixes the clock at 9
 * June 2022 10:30, so the window's default period is predictable. cleanup restores the locale, the
 * working directory and the preview destination after each test. It also fails any test that left
 * an error dialog recorded.
 */
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <QElapsedTimer>
#include "ReportSeed.h"
#include "common/U_Classe_Cadastro.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "reportengine/PreviewDialog.h"
#include "reportengine/ReportError.h"
#include "reportengine/ReportSystem.h"
#include "reports/u_Relatorio_Cliente.h"

#include "contracts/U_Pesquisa_Cliente_Contrato.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"

using reportengine::ReportSystem;
using Window = TFrm_Relatorio_Cliente;

// The report criteria window and the runner, driven as a user drives them, rendering the real
// projects of relatorios/ to files (and once to the preview) over a seeded database.
class ReportWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vtest::TestDb> db_;
    // Built over *db_ and the seeded company, so it is created after seeding and released before
    // the database in cleanupTestCase.
    std::unique_ptr<vtest::DataModuleFixture> fixture_;
    ReportSeed seed_;
    // Collects every dialog shown while installed; init clears it so each test sees only its own
    // messages.
    platform::Dialogs::Recorder recorder_;
    // Receives each run's output file; generate names files per test and kind so runs do not
    // overwrite each other's output.
    QTemporaryDir out_;

    // The engine lives in the data module and keeps destination and outputFileName between runs,
    // which is why cleanup puts the destination back to Preview.
    static ReportSystem* engine() { return Dm_Dados->RvSystemMostraRelatorio; }

    // Sessao is set before the window is constructed and shown, since the kinds, the user panel
    // and the height checked in modesByLevel depend on the level. Returns nullptr when the window
    // is never exposed, so the caller's QVERIFY(w) fails.
    std::unique_ptr<Window> openWindow(int nivel, int user) {
        Sessao.nivel = nivel;
        Sessao.cod_usuario = user;
        auto w = std::make_unique<Window>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    // Clicks every item whose text starts with "code-": code 2 matches "2-BRUNO OPERADOR" but not
    // "22-…". userLimits expects two calls to leave both users selected.
    static void selectUser(Window& w, int code) {
        for (int i = 0; i < w.List_Usuario->count(); ++i) {
            QListWidgetItem* item = w.List_Usuario->item(i);
            if (!item->text().startsWith(QString::number(code) + "-"))
                continue;
            QTest::mouseClick(w.List_Usuario->viewport(), Qt::LeftButton, {},
                              w.List_Usuario->visualItemRect(item).center());
        }
    }

    // Sets the editors directly, leaving each one's checked state as it was.
    static void setPeriod(Window& w, const QDate& from, const QDate& to) {
        w.Dt_Inicial->setDate(from);
        w.Dt_Final->setDate(to);
    }

    // Clicking near the left edge and pressing Home puts the typed digits at the first mask
    // position, whatever the field held before. Only digits are typed; the mask supplies the dots
    // and dash.
    static void typeCpf(Window& w, const QString& digits) {
        QTest::mouseClick(w.Me_Cpf, Qt::LeftButton, {}, QPoint(3, w.Me_Cpf->height() / 2));
        QTest::keyClick(w.Me_Cpf, Qt::Key_Home);
        QTest::keyClicks(w.Me_Cpf, digits);
    }

    // Only Error-kind dialogs are collected, so other messages a test checks through recorder_ do
    // not fail cleanup.
    QStringList errors() const {
        QStringList list;
        for (const auto& s : recorder_.shown)
            if (s.kind == platform::Dialogs::Kind::Error)
                list << s.text;
        return list;
    }

    // Clicks "Gerar" with the engine writing `file`; returns the report's text.
    QString generate(Window& w, const QString& file) {
        // Every call switches the engine to file output; the preview test relies on cleanup having
        // restored Preview.
        engine()->destination = ReportSystem::Destination::File;
        engine()->outputFileName = out_.filePath(file);
        // Removing the file first keeps stale output from an earlier run from passing as this
        // run's result.
        QFile::remove(engine()->outputFileName);
        click(w.Btn_Salvar);
        // The extension picks the reader: PDFs go through pdfText, anything else is read as plain
        // text.
        return file.endsWith(".pdf") ? pdfText(engine()->outputFileName)
                                     : fileText(engine()->outputFileName);
    }

    // Each fact must appear in the squeezed text. The failure message shows the missing fact
    // followed by the unsqueezed report.
    static void checkContains(const QString& text, const QStringList& facts) {
        const QString s = squeezed(text);
        for (const QString& f : facts)
            QVERIFY2(s.contains(f), qPrintable("missing: " + f + "\n" + text));
    }

private slots:
    // Order matters: the database must exist before seeding, and the fixture takes seed_.empresa,
    // which seeding fills.
    void initTestCase() {
        QVERIFY(out_.isValid());
        db_ = std::make_unique<vtest::TestDb>("report_window");
        VTEST_REQUIRE_DB(*db_);
        seed_.seed(*db_);
        fixture_ = std::make_unique<vtest::DataModuleFixture>(*db_, seed_.empresa);
        platform::Dialogs::setRecorder(&recorder_);
        // With the clock fixed, the window's default period is 09/05/2022 to 09/06/2022, as
        // modesByLevel checks.
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 30)));
    }
    void cleanupTestCase() {
        platform::Clock::reset();
        platform::Dialogs::setRecorder(nullptr);
        // RvProjeto may survive a run (see noRowsResetsCriteria), so it is released here before
        // the fixture and database it was built over.
        RvProjeto.reset();
        fixture_.reset();
        db_.reset();
    }
    void init() { recorder_.clear(); }
    // Undoes what single tests change: the locale (German in periodParametersFollowTheLocale), the
    // working directory (missingProjectAndWorkingDirectory) and the destination (every generate
    // call).
    void cleanup() {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QDir::setCurrent(fixture_->workDir->path());
        engine()->destination = ReportSystem::Destination::Preview;
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
    }

    // Level 0 gets four kinds, no user panel and a 320-pixel window. Level 1 gets eight kinds, the
    // list of all three seeded users and a 588-pixel window.
    void modesByLevel() {
        auto w = openWindow(0, seed_.bruno);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Relatório de Clientes"));
        QCOMPARE(w->Panel1->text(), QStringLiteral("Relatório de Contratos por Cliente"));
        QCOMPARE(w->RadioGroup1->title(), QStringLiteral("   Tipo de Relatório    "));
        QVERIFY(!w->Pn_usuario->isVisible());
        QCOMPARE(w->RadioGroup1->count(), 4);
        QCOMPARE(w->RadioGroup1->itemIndex(), 0);
        QCOMPARE(w->height(), 320);
        QCOMPARE(w->Dt_Inicial->date(), QDate(2022, 5, 9));
        QCOMPARE(w->Dt_Final->date(), QDate(2022, 6, 9));
        QVERIFY(w->Dt_Inicial->isChecked() && w->Dt_Final->isChecked());
        QCOMPARE(w->Me_Cpf->maskedText(), QStringLiteral("   .   .   -  "));
        QCOMPARE(w->Btn_Salvar->text(), QStringLiteral("&Gerar"));
        QCOMPARE(w->Btn_Cancelar->text(), QStringLiteral("&Cancelar"));
        QVERIFY(!w->DbE_Cliente->isEnabled() && !w->DbE_Data_Nascimento->isEnabled());
        // Destroying the first window before the next opens keeps its level from carrying over,
        // since Sessao is global.
        w.reset();

        w = openWindow(1, seed_.ana);
        QVERIFY(w);
        QVERIFY(w->Pn_usuario->isVisible());
        QCOMPARE(w->RadioGroup1->count(), 8);
        QStringList items;
        for (int i = 0; i < 8; ++i)
            items << w->RadioGroup1->item(i);
        QCOMPARE(items,
                 QStringList({"Detalhado por Data", "Resumido por Data", "Detalhado por Cliente",
                              "Resumido por Cliente", "Resumido por Usuário",
                              "Resumido por Usuário/Data", "Resumido por Usuário/Cliente",
                              "Detalhado  por Usuário/Data"}));
        QStringList users;
        for (int i = 0; i < w->List_Usuario->count(); ++i)
            users << w->List_Usuario->item(i)->text();
        QCOMPARE(users, QStringList({QString::number(seed_.ana) + "-ANA ADMIN",
                                     QString::number(seed_.bruno) + "-BRUNO OPERADOR",
                                     QString::number(seed_.carla) + "-CARLA ATENDENTE"}));
        QCOMPARE(w->RadioGroup1->height(), 120);
        QCOMPARE(w->height(), 588);
    }

    // An unknown CPF on Tab shows the message, blanks the field and hands focus back. QTRY_VERIFY
    // polls because the focus returns only once events run. A known CPF fills the name and birth
    // date.
    void clientLookup() {
        auto w = openWindow(0, seed_.bruno);
        QVERIFY(w);
        typeCpf(*w, "00000000191");
        QTest::keyClick(w->Me_Cpf, Qt::Key_Tab);
        QCOMPARE(recorder_.last(), QStringLiteral("CPF não Cadastrado!"));
        QVERIFY(w->Me_Cpf->isBlank());
        QTRY_VERIFY(w->Me_Cpf->hasFocus());

        typeCpf(*w, "12345678909");
        QTest::keyClick(w->Me_Cpf, Qt::Key_Tab);
        QCOMPARE(w->DbE_Cliente->text(), QStringLiteral("MARIA DA SILVA"));
        QCOMPARE(w->DbE_Data_Nascimento->text(), QStringLiteral("14/03/1980"));

        // Leaving an unknown CPF for "Cancelar" looks nothing up and resets.
        recorder_.clear();
        typeCpf(*w, "00000000191");
        click(w->Btn_Cancelar);
        QVERIFY(recorder_.shown.isEmpty());
        QVERIFY(w->Me_Cpf->isBlank());
        QVERIFY(w->DbE_Cliente->text().isEmpty());
        // Cancel also leaves the contract lookup query closed.
        QVERIFY(!Dm_Dados->QrContrato_Cliente->isActive());
    }

    // The facts each kind adds to the common header and total. The seeded May period holds seven
    // contracts of this company over four clients and three users.
    void eightKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("facts");
        const QStringList clients = {"MARIA DA SILVA", "JOÃO PEREIRA", "ANA BEATRIZ COSTA",
                                     "PEDRO ALVES"};
        const QStringList users = {"ANA ADMIN", "BRUNO OPERADOR", "CARLA ATENDENTE",
                                   "3 usuário(s)"};
        QTest::newRow("0") << 0 << clients + QStringList{"4 dia(s)", "Total do dia 02/05/2022: 3"};
        QTest::newRow("1") << 1 << QStringList{"4 dia(s)", "02/05/2022 3", "10/05/2022 2"};
        QTest::newRow("2") << 2 << clients + QStringList{"4 cliente(s)", "MARIA DA SILVA 3"};
        QTest::newRow("3") << 3 << clients + QStringList{"4 cliente(s)"};
        QTest::newRow("4") << 4 << users;
        QTest::newRow("5") << 5 << users + QStringList{"02/05/2022 2"};
        QTest::newRow("6") << 6 << users + clients;
        QTest::newRow("7") << 7 << users + clients;
    }

    // Runs each kind as administrator over May, first to PDF and then to text from the same
    // window.
    void eightKinds() {
        QFETCH(int, kind);
        QFETCH(QStringList, facts);
        auto w = openWindow(1, seed_.ana);
        QVERIFY(w);
        click(w->RadioGroup1->button(kind));
        QCOMPARE(w->RadioGroup1->itemIndex(), kind);
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));

        const QStringList common = {
            QString::fromUtf8(ReportSeed::kEmpresa), "CNPJ: 12.345.678/0001-95",
            "Período: de 01/05/2022 a 31/05/2022", "TOTAL GERAL 7 contrato(s)"};
        const QString pdf = generate(*w, QStringLiteral("kind%1.pdf").arg(kind));
        QVERIFY(errors().isEmpty());
        checkContains(pdf, common + facts);
        QVERIFY(!pdf.contains("ZECA"));  // the other company's client
        // No CPF was chosen, so no single-client heading may appear.
        QVERIFY(!pdf.contains("Cliente: MARIA"));
        // After a successful run the project object is released and the company query closed,
        // while the window's own header query stays open.
        QVERIFY(!RvProjeto);
        QVERIFY(!Dm_Dados->Qr_Empresa->isActive());
        QVERIFY(w->Qr_Cabecalho->isActive());

        // Criteria stay for the next run of the same window.
        const QString txt = generate(*w, QStringLiteral("kind%1.txt").arg(kind));
        // The plain-text page holds 71 characters: the wide tables of kinds 0 and 7 narrow
        // their client column, so there a name shows its first characters only.
        QStringList txtFacts = facts;
        // Truncating to 11 characters turns "MARIA DA SILVA" into "MARIA DA SI" and "Total do dia
        // 02/05/2022: 3" into "Total do di". Only these kinds' facts are cut; the common header
        // facts are matched whole.
        if (kind == 0 || kind == 7) {
            for (QString& f : txtFacts)
                f.truncate(11);
        }
        checkContains(txt, common + txtFacts);
    }

    // An ordinary user's reports hold his own contracts; an administrator's chosen users theirs.
    void userLimits() {
        // Bruno at level 0 sees only his three May contracts, none of them Maria's.
        auto w = openWindow(0, seed_.bruno);
        QVERIFY(w);
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));
        const QString own = generate(*w, "own.pdf");
        checkContains(
            own, {"JOÃO PEREIRA", "ANA BEATRIZ COSTA", "PEDRO ALVES", "TOTAL GERAL 3 contrato(s)"});
        QVERIFY(!own.contains("MARIA DA SILVA"));
        w.reset();

        w = openWindow(1, seed_.ana);
        QVERIFY(w);
        click(w->RadioGroup1->button(7));
        selectUser(*w, seed_.bruno);
        selectUser(*w, seed_.carla);
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));
        // criteria().usuarios lists the chosen users in the order they were clicked.
        QCOMPARE(w->criteria().usuarios, QList<int>({seed_.bruno, seed_.carla}));
        const QString chosen = generate(*w, "chosen.pdf");
        checkContains(chosen, {"BRUNO OPERADOR", "CARLA ATENDENTE", "TOTAL GERAL 5 contrato(s)",
                               "2 usuário(s)"});
        QVERIFY(!chosen.contains("ANA ADMIN"));
    }

    // No rows: the message, every criterion back to its default and kind 0; the next report
    // shows nothing of that search's parameters.
    void noRowsResetsCriteria() {
        auto w = openWindow(1, seed_.ana);
        QVERIFY(w);
        click(w->RadioGroup1->button(5));
        selectUser(*w, seed_.bruno);
        typeCpf(*w, "12345678909");
        QTest::keyClick(w->Me_Cpf, Qt::Key_Tab);
        QCOMPARE(w->DbE_Cliente->text(), QStringLiteral("MARIA DA SILVA"));
        // A period whose start follows its end finds no rows.
        setPeriod(*w, QDate(2022, 5, 31), QDate(2022, 5, 1));
        engine()->destination = ReportSystem::Destination::File;
        engine()->outputFileName = out_.filePath("none.pdf");
        click(w->Btn_Salvar);
        QCOMPARE(recorder_.texts(), QStringList{"Nenhum Registro encontrado!"});
        // No file is written when nothing was found.
        QVERIFY(!QFile::exists(out_.filePath("none.pdf")));
        QCOMPARE(w->RadioGroup1->itemIndex(), 0);
        QVERIFY(w->List_Usuario->selectedItems().isEmpty());
        QVERIFY(w->Me_Cpf->isBlank());
        QVERIFY(w->criteriaAtDefaults());
        QVERIFY(w->Dt_Inicial->isChecked() && w->Dt_Final->isChecked());
        QVERIFY(RvProjeto);  // created for the run, kept until a run releases it

        // The second run, without a CPF, must show all clients, proving the lookup from the first
        // search was cleared.
        click(w->RadioGroup1->button(3));
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));
        const QString text = generate(*w, "after.pdf");
        checkContains(text, {"Cliente: todos os clientes", "4 cliente(s)"});
    }

    // Each run gets a project object of its own, released when the run ends.
    void eachRunBuildsItsProject() {
        auto w = openWindow(0, seed_.carla);
        QVERIFY(w);
        click(w->RadioGroup1->button(3));
        typeCpf(*w, "12345678909");
        QTest::keyClick(w->Me_Cpf, Qt::Key_Tab);
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));
        QStringList seen;
        bool captured = false;
        // The lambda records the project's parameters at the first status change in which the
        // project exists, once per run. captured is reset before the second run and the connection
        // removed before the locals go out of scope.
        const auto conn = connect(engine(), &ReportSystem::statusChanged, this, [&] {
            if (captured || !RvProjeto)
                return;
            captured = true;
            seen << RvProjeto->param("cliente") << RvProjeto->param("data_inicial");
        });
        checkContains(generate(*w, "first.pdf"), {"Cliente: MARIA DA SILVA", "TOTAL GERAL 2"});
        QVERIFY(!RvProjeto);
        // Cancel resets the criteria. Unchecking Dt_Inicial then leaves the second run with no
        // start date and no client, hence the two empty strings expected.
        click(w->Btn_Cancelar);
        click(w->RadioGroup1->button(3));
        w->Dt_Inicial->setChecked(false);
        captured = false;
        checkContains(generate(*w, "second.pdf"), {"Cliente: todos os clientes"});
        disconnect(conn);
        QVERIFY(!RvProjeto);
        QCOMPARE(seen, QStringList({"MARIA DA SILVA", "01/05/2022", "", ""}));
    }

    // The period handed to the project is in the system's short date format.
    void periodParametersFollowTheLocale() {
        // Set before the window opens. The German short date format gives 01.05.22 for 1 May 2022.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto w = openWindow(0, seed_.carla);
        QVERIFY(w);
        click(w->RadioGroup1->button(3));
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));
        QStringList seen;
        const auto conn = connect(engine(), &ReportSystem::statusChanged, this, [&] {
            if (seen.isEmpty() && RvProjeto)
                seen << RvProjeto->param("data_inicial") << RvProjeto->param("data_final");
        });
        generate(*w, "locale.pdf");
        disconnect(conn);
        QCOMPARE(seen, QStringList({"01.05.22", "31.05.22"}));
    }

    // A missing project names its full path; the run stops there, leaving the project object
    // and the company record for the next run, which goes through normally.
    void missingProjectAndWorkingDirectory() {
        auto w = openWindow(1, seed_.ana);
        QVERIFY(w);
        Cadastro cadastro;
        const QString path = QCoreApplication::applicationDirPath() + "/relatorios/nao_existe.rav";
        QString message;
        try {
            // mostra_relatorio reports a missing project by throwing platform::Error whose text
            // holds the full path under the program's relatorios directory.
            cadastro.mostra_relatorio("nao_existe");
        } catch (const platform::Error& e) {
            message = e.text();
        }
        QVERIFY2(message.contains(path), qPrintable(message));
        // The failed run leaves the project object and the company query open; the following
        // generate must still succeed and then release both.
        QVERIFY(RvProjeto);
        QVERIFY(Dm_Dados->Qr_Empresa->isActive());

        // Another working directory: projects are still found beside the program.
        QTemporaryDir elsewhere;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        click(w->RadioGroup1->button(1));
        const QString text = generate(*w, "elsewhere.pdf");
        // The directory is restored before any check, since a failing QVERIFY returns early;
        // cleanup also resets it.
        QDir::setCurrent(previous);
        checkContains(text, {"TOTAL GERAL"});
        QVERIFY(!RvProjeto);
        QVERIFY(!Dm_Dados->Qr_Empresa->isActive());
    }

    // The default destination: the modal preview titled RELATÓRIOS; closing it ends the run.
    void previewOpensAndCloses() {
        auto w = openWindow(1, seed_.ana);
        QVERIFY(w);
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));
        QCOMPARE(engine()->destination, ReportSystem::Destination::Preview);
        QString title;
        int pages = 0;
        // The handler runs when the modal preview opens and closes it, which lets the click on
        // Gerar return.
        auto preview =
            vtest::onModal<reportengine::PreviewDialog>([&](reportengine::PreviewDialog* p) {
                title = p->windowTitle();
                pages = p->pageCount();
                p->close();
            });
        click(w->Btn_Salvar);
        QVERIFY(preview.finish());
        QCOMPARE(title, QStringLiteral("RELATÓRIOS"));
        QVERIFY(pages >= 1);
        // Closing the preview ends the run, so the project object is released and the criteria
        // window stays open.
        QVERIFY(!RvProjeto);
        QVERIFY(w->isVisible());
    }

    // The client search hands back the picked document number, which is then looked up.
    void clientSearchPick() {
        auto w = openWindow(0, seed_.bruno);
        QVERIFY(w);
        // The handler moves the search query to Maria's row and presses Return on the grid to pick
        // it. The window then fills the CPF and looks the client up.
        auto search =
            vtest::onModal<TFrm_Pesquisa_Cliente_Contrato>([](TFrm_Pesquisa_Cliente_Contrato* s) {
                auto* query = s->findChild<platform::Dataset*>("Qr_pesquisa");
                auto* grid = s->findChild<QWidget*>("DBGrid1");
                QVERIFY(query && grid);
                QVERIFY(query->locate("CPF", ReportSeed::kMaria));
                grid->setFocus();
                QTest::keyClick(grid, Qt::Key_Return);
            });
        click(w->SB_Pesquisar);
        QVERIFY(search.finish());
        QCOMPARE(w->Me_Cpf->maskedText(), QString::fromLatin1(ReportSeed::kMaria));
        QCOMPARE(w->DbE_Cliente->text(), QStringLiteral("MARIA DA SILVA"));
    }

    // Esc resets changed criteria, and closes the window once they are at their defaults.
    void escape() {
        // The first Esc only resets changed criteria; the second, with everything at defaults,
        // rejects and closes the window. QTRY_VERIFY waits for the deferred close.
        auto w = openWindow(0, seed_.bruno);
        QVERIFY(w);
        w->Dt_Final->setDate(QDate(2022, 5, 31));
        QVERIFY(!w->criteriaAtDefaults());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(w->criteriaAtDefaults());
        QVERIFY(w->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Rejected));

        // Also from an administrator's kinds, which join the window when it shows.
        w = openWindow(1, seed_.ana);
        QVERIFY(w);
        click(w->RadioGroup1->button(6));
        w->Dt_Final->setDate(QDate(2022, 5, 31));
        // The clicked administrator kind holds focus, so Esc is sent from a radio button added
        // when the window showed. It still resets the kind to 0.
        QCOMPARE(QApplication::focusWidget(), w->RadioGroup1->button(6));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(w->criteriaAtDefaults());
        QCOMPARE(w->RadioGroup1->itemIndex(), 0);
    }

    // Minimizing and restoring the window is no new showing: the criteria typed stay.
    void minimizeAndRestoreKeepsTheCriteria() {
        auto w = openWindow(0, seed_.bruno);
        QVERIFY(w);
        click(w->RadioGroup1->button(2));
        setPeriod(*w, QDate(2021, 2, 3), QDate(2021, 4, 5));
        w->setWindowState(Qt::WindowMinimized);
        w->setWindowState(Qt::WindowNoState);
        // Lets the state-change events run before the criteria are checked.
        QCoreApplication::processEvents();
        QCOMPARE(w->Dt_Inicial->date(), QDate(2021, 2, 3));
        QCOMPARE(w->Dt_Final->date(), QDate(2021, 4, 5));
        QVERIFY(w->RadioGroup1->button(2)->isChecked());
        QVERIFY(!w->criteriaAtDefaults());
    }

    // Revoked contracts show as such in every kind, counted within the run's own criteria: one
    // revoked outside the period or of an unselected user is not counted.
    void revokedContractsAreMarked_data() {
        // nivel picks the user (1 runs as Ana, 0 as Bruno), kind the report, and onlyBruno whether
        // Bruno alone is selected.
        QTest::addColumn<int>("nivel");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("onlyBruno");
        QTest::addColumn<QStringList>("facts");
        QTest::newRow("by day") << 1 << 1 << false
                                << QStringList{"02/05/2022 1 3", "10/05/2022 1 2",
                                               "Consentimentos revogados: 2"};
        QTest::newRow("detailed by day")
            << 1 << 0 << false
            << QStringList{"202200000004 * 10:00:00 MARIA DA SILVA",
                           "1 revogado(s) Total do dia 10/05", "Consentimentos revogados (*): 2"};
        QTest::newRow("detailed by client")
            << 1 << 2 << false
            << QStringList{"202200000004 CPF CAMPINAS SP revogado\n",
                           "1 revogado(s) Total do cliente: 3 contrato(s)",
                           "Consentimentos revogados: 2"};
        QTest::newRow("one user chosen")
            << 1 << 4 << true << QStringList{"BRUNO OPERADOR 1 3", "Consentimentos revogados: 1"};
        QTest::newRow("by user and client")
            << 1 << 6 << false << QStringList{"MARIA DA SILVA 1 2", "Consentimentos revogados: 2"};
        QTest::newRow("an ordinary user's own")
            << 0 << 3 << false
            << QStringList{"JOÃO PEREIRA 111.444.777-35 01/07/1975 CAMPINAS SP 1 1",
                           "Consentimentos revogados: 1"};
    }

    void revokedContractsAreMarked() {
        QFETCH(int, nivel);
        QFETCH(int, kind);
        QFETCH(bool, onlyBruno);
        QFETCH(QStringList, facts);
        // Maria's of 10/05 (Carla), João's of 02/05 (Bruno), and Maria's of June.
        db_->exec("TRUNCATE TABLE revogacao");
        // Revocations are keyed by PROTOCOLO. The June contract lies outside the May period, so at
        // most two revocations are counted.
        db_->exec(
            "insert into revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, COD_USUARIO, "
            "CANAL, MOTIVO) select COD_CONTRATO, COD_EMPRESA, '2022-06-05 10:00:00', null, "
            "'Online', 'retirado' from contrato where PROTOCOLO in (?, ?, ?)",
            {"202200000004", "202200000002", "202200000009"});
        auto w = openWindow(nivel, nivel == 1 ? seed_.ana : seed_.bruno);
        QVERIFY(w);
        click(w->RadioGroup1->button(kind));
        if (onlyBruno)
            selectUser(*w, seed_.bruno);
        setPeriod(*w, QDate(2022, 5, 1), QDate(2022, 5, 31));
        const QString pdf = generate(*w, QStringLiteral("revogados%1.pdf").arg(kind));
        // Emptied again before the checks, so a failing check cannot leave revocations for other
        // tests; the table is also emptied before each row.
        db_->exec("TRUNCATE TABLE revogacao");
        checkContains(pdf, facts);
    }
};

VELUNOR_TEST(ReportWindowTest)
#include "tst_report_window.moc"
