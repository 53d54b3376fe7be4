/*
 * Exercises the holder dossier issued from the contracts-of-a-client window against a seeded test
 * database. initTestCase adds two companies, one user, one contract type and six contracts:
 * awaiting, signed, revoked, guardian, other-company and other-client. Each test opens the window,
 * types a document number, sets the request date and clicks the dossier button, with the report
 * engine writing to a file. The PDF is read back as text through pdftotext and searched for
 * expected lines and their order, while the count of "Dossiê emitido" rows shows whether the issue
 * was recorded. init fixes the clock and installs a dialog recorder, so dialogs are captured
 * rather than shown.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "LookupFixtures.h"
#include "contracts/U_Pesquisa_contratos.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/Dialogs.h"
#include "reportengine/ReportSystem.h"
#include "reportengine/RvProject.h"
#include "support/TestRegistry.h"

namespace {
// Client on four seeded contracts, three here and one in the other company, and named as guardian
// on a fifth.
const QString kMaria = QStringLiteral("123.456.789-09");
// Client of the guardian contract only, so it should appear in the dossier as the minor holder in
// the guardian section.
const QString kPedro = QStringLiteral("987.654.321-00");
// Base address given to the data module fixture; stored-document addresses in the dossier are
// expected to start with it, followed by company code and protocol folder.
const QString kHost = QStringLiteral("http://assinatura.local:81/LGPD/documentos/");
// Fixed 64-character values are searched for verbatim in the text. The three values differ, so
// each hash line is matched against its own source.
const QString kTermoSha = QString(64, QLatin1Char('a'));
const QString kPdfSha = QStringLiteral("3f1c") + QString(60, QLatin1Char('b'));
const QString kImagemSha = QStringLiteral("77e0") + QString(60, QLatin1Char('c'));

// The evidence record the signature service writes into ASSINATURA.
QString evidence(const QString& protocolo, const QString& nome, const QString& documento,
                 const QString& ip, const QString& documentoPdf, const QString& imagem = {}) {
    // A drawing too large for the record is kept as an image beside the signed PDF.
    const QJsonObject assinatura =
        imagem.isEmpty()
            ? QJsonObject{{"tipo", "tracos"}}
            : QJsonObject{{"tipo", "imagem"}, {"arquivo", imagem}, {"sha256", kImagemSha}};
    // Signer and holder carry the same name and document with quality "titular", which is why the
    // dossier should print "(titular)" after the signer.
    const QJsonObject e{
        {"versao", 1},
        {"protocolo", protocolo},
        {"assinante",
         QJsonObject{{"nome", nome}, {"documento", documento}, {"qualidade", "titular"}}},
        {"titular", QJsonObject{{"nome", nome}, {"documento", documento}}},
        {"data_hora_utc", "2024-02-05T12:34:56Z"},
        {"ip", ip},
        {"navegador", "Mozilla/5.0 (Linux; Android 14)"},
        {"termo_sha256", kTermoSha},
        {"assinatura", assinatura},
        {"documento", documentoPdf},
        {"documento_sha256", kPdfSha},
    };
    // Compact JSON is stored as a single string in the contract's ASSINATURA column.
    return QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
}

// lastPage 0 reads every page; a positive value adds "-l N", so pdfText(file, 1) returns only the
// first page.
QString pdfText(const QString& path, int lastPage = 0) {
    QStringList args{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (lastPage > 0)
        args << QStringLiteral("-l") << QString::number(lastPage);
    QProcess p;
    // The trailing "-" makes pdftotext write to stdout, which is read below; a missing input file
    // leaves stdout empty, so the result is an empty string.
    p.start(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    // Waits up to a minute; whatever was written by then is returned.
    p.waitForFinished(60000);
    // Columns come out spread with blanks: squeeze them.
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
}
}  // namespace

// "Dossiê do Titular" from the contracts-of-a-client window: the record of its issue, then one
// PDF with everything the company holds about the document, read back with pdftotext.
class DossierTest : public QObject {
    Q_OBJECT
    std::unique_ptr<vtest::TestDb> db;
    // Built last in initTestCase, after all rows exist, bound to the first company and to kHost.
    std::unique_ptr<vtest::DataModuleFixture> dm;
    // Installed in init and captures each dialog the window raises; tests inspect shown for kind
    // and text.
    platform::Dialogs::Recorder recorder;
    // Default PDF directory, removed with the fixture unless the environment variable points
    // elsewhere.
    QTemporaryDir out;
    // VELUNOR_REPORT_PDF_DIR keeps the PDFs (scripts/report-images.sh pictures the first page).
    QString outDir;
    // Codes returned by the database helpers: the company whose window is used, the other company
    // and the issuing user.
    int empresa = 0, outra = 0, ana = 0;
    // Twelve-digit protocols, one per seeded contract, named after the case each contract covers.
    QString aguardando, assinado, revogado, comoResponsavel, outraEmpresa, outroCliente;

    // Report system held by the global data module; valid only once dm exists.
    static reportengine::ReportSystem* engine() { return Dm_Dados->RvSystemMostraRelatorio; }

    // Builds a row with shared defaults and returns the new contract's code. The row's user is
    // ana, so ana must be set before the first call.
    int contract(int emp, const QString& cpf, const QString& nome, const QDate& data,
                 const QString& protocolo, const QVariantMap& extra = {}) {
        QVariantMap row{{"COD_EMPRESA", emp},
                        {"COD_USUARIO", ana},
                        {"CPF", cpf},
                        {"TIPO_DOCUMENTO", "CPF"},
                        {"NOME_CONTRATO", nome},
                        {"DATA", data},
                        {"HORA", "10:30:00"},
                        {"DATA_NASCIMENTO", QDate(1985, 4, 12)},
                        {"CIDADE", "CAMPINAS"},
                        {"ESTADO", "SP"},
                        {"TELEFONE", "(19)9 9876-5432"},
                        {"EMAIL", "MARIA@EXEMPLO.COM"},
                        {"TIPO_CONTRATO", 1},
                        {"PROTOCOLO", protocolo}};
        // QVariantMap::insert replaces existing keys. For example, the guardian contract swaps the
        // birth date, and the signed one swaps EMAIL, which yields the second e-mail value grouped
        // in the dossier.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return db->addContract(row);
    }

    // Returns null when the window could not be shown active, so callers guard with QVERIFY(w).
    std::unique_ptr<TFrm_Contrato_Cliente> openWindow() {
        auto w = std::make_unique<TFrm_Contrato_Cliente>(nullptr);
        if (!lookups::showActive(w.get()))
            return nullptr;
        return w;
    }

    // Gives the document, the request date, and clicks the button with the engine writing `file`.
    QString issue(TFrm_Contrato_Cliente& w, const QString& cpf, const QString& file) {
        // Focus must be in the field for keyClicks to land there; keyClicks appends, so a second
        // issue on the same window needs the field cleared first.
        w.Me_Cpf->setFocus();
        QTest::keyClicks(w.Me_Cpf, cpf);
        // Tab leaves the field as a user would before pressing the button.
        QTest::keyClick(w.Me_Cpf, Qt::Key_Tab);
        // Ten days before the clock fixed in init, so the date is not in the future.
        // badRequestsAreRefused uses the day after that clock to trigger refusal.
        w.Dt_Solicitacao->setDate(QDate(2024, 3, 5));
        // File destination makes the click write the PDF to outputFileName instead of previewing.
        engine()->destination = reportengine::ReportSystem::Destination::File;
        engine()->outputFileName = QDir(outDir).filePath(file);
        // Removes a leftover file so that QFile::exists afterwards reflects only this click.
        QFile::remove(engine()->outputFileName);
        QTest::mouseClick(w.Btn_Dossie, Qt::LeftButton);
        // The path is returned even when nothing was written; callers check existence or get empty
        // text.
        return engine()->outputFileName;
    }

    // Tests compare this count before and after a click to tell whether exactly one issue was
    // recorded.
    int records() const {
        return db
            ->scalar("select count(*) from registro_operacao where OPERACAO=?",
                     {QStringLiteral("Dossiê emitido")})
            .toInt();
    }

private slots:
    void initTestCase() {
        QVERIFY(out.isValid());
        // The environment variable, when set, keeps the PDFs outside the temporary directory.
        outDir = qEnvironmentVariable("VELUNOR_REPORT_PDF_DIR", out.path());
        QDir().mkpath(outDir);
        db = std::make_unique<vtest::TestDb>(QStringLiteral("lookups_dossier"));
        VTEST_REQUIRE_DB(*db);
        empresa = db->addCompany(QStringLiteral("CLÍNICA AURORA SERVIÇOS LTDA"),
                                 QStringLiteral("12.345.678/0001-95"));
        outra = db->addCompany(QStringLiteral("OUTRA EMPRESA LTDA"));
        ana = db->addUser(empresa, "111.111.111-11", "a", QStringLiteral("ANA ADMIN"), 1);
        db->addContractType(QStringLiteral("TERMO DE CONSENTIMENTO GERAL"));

        aguardando = QStringLiteral("202400000011");
        assinado = QStringLiteral("202400000025");
        revogado = QStringLiteral("202400000038");
        comoResponsavel = QStringLiteral("202400000041");
        outraEmpresa = QStringLiteral("202400000059");
        outroCliente = QStringLiteral("202400000062");
        // Relative path of company code, protocol folder and file; the dossier is expected to
        // prefix it with kHost.
        const QString pdf =
            QStringLiteral("%1/%2/assinado-20240205123456.pdf").arg(empresa).arg(assinado);
        // No evidence and the base e-mail and shorter name give the dossier a second Nome and
        // E-mail value, tied only to this protocol.
        contract(empresa, kMaria, "MARIA SILVA", QDate(2024, 1, 10), aguardando);
        contract(
            empresa, kMaria, "MARIA SILVA SOUZA", QDate(2024, 2, 5), assinado,
            {{"EMAIL", "MARIA.SOUZA@NOVO.COM"},
             {"ASSINATURA", evidence(assinado, "MARIA SILVA SOUZA", kMaria, "203.0.113.7", pdf)},
             {"DATA_HORA_ASSINATURA", QDateTime(QDate(2024, 2, 5), QTime(9, 34, 56))},
             {"LOCAL_ARQUIVO", pdf}});
        // Signed with a large drawing, then a document uploaded over the signed one.
        const QString pasta = QStringLiteral("%1/%2/").arg(empresa).arg(revogado);
        // The code is kept for the revocation row. LOCAL_ARQUIVO names an uploaded file, while the
        // evidence names the signed PDF and an image, so the dossier must list all three.
        const int codRevogado =
            contract(empresa, kMaria, "MARIA SILVA SOUZA", QDate(2024, 3, 1), revogado,
                     {{"EMAIL", "MARIA.SOUZA@NOVO.COM"},
                      {"ASSINATURA", evidence(revogado, "MARIA SILVA SOUZA", kMaria, "198.51.100.4",
                                              pasta + "assinado-20240301110000.pdf",
                                              "assinatura-20240301110000.png")},
                      {"DATA_HORA_ASSINATURA", QDateTime(QDate(2024, 3, 1), QTime(11, 0))},
                      {"LOCAL_ARQUIVO", pasta + "enviado-20240301120000.pdf"}});
        // The revocation's time, channel, user and reason are each expected verbatim in section 4.
        db->exec(
            "insert into revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, COD_USUARIO, CANAL, "
            "MOTIVO) values (?, ?, ?, ?, ?, ?)",
            {codRevogado, empresa, QDateTime(QDate(2024, 3, 2), QTime(9, 15)), ana,
             QStringLiteral("Presencial"), QStringLiteral("Não deseja mais receber contato")});
        // The holder appears here only as guardian, giving the "1 como responsável legal" count.
        contract(empresa, kPedro, "PEDRO SOUZA", QDate(2024, 2, 20), comoResponsavel,
                 {{"DATA_NASCIMENTO", QDate(2015, 8, 1)},
                  {"NOME_RESPONSAVEL", "MARIA SILVA SOUZA"},
                  {"CPF_RESPONSAVEL", kMaria}});
        // Same document in the other company; its protocol and name must not reach this company's
        // dossier.
        contract(outra, kMaria, "MARIA DE OUTRA EMPRESA", QDate(2024, 2, 1), outraEmpresa);
        // Another client of the same company; it must be left out too.
        contract(empresa, "555.666.777-88", "JOSE ALHEIO", QDate(2024, 2, 2), outroCliente);
        dm = std::make_unique<vtest::DataModuleFixture>(*db, empresa, kHost);
    }
    void init() {
        // 15/03/2024 14:00 is the expected issue time, and the limit for future request dates.
        platform::Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(14, 0)));
        // Starts each test with no captured dialogs.
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
        // The session user becomes "Emitido por" and the record's user code and login.
        Sessao.cod_usuario = ana;
        Sessao.login = QStringLiteral("111.111.111-11");
        Sessao.nivel = 1;
    }
    void cleanup() {
        // Back to Preview so a test that set File output does not leave it for the next test.
        engine()->destination = reportengine::ReportSystem::Destination::Preview;
        platform::Dialogs::setRecorder(nullptr);
        platform::Clock::reset();
    }
    void cleanupTestCase() {
        // The global report project is reset before the data module and database are released.
        RvProjeto.reset();
        dm.reset();
        db.reset();
    }

    void theDossierHoldsEveryContractAndWhatCameWithIt() {
        auto w = openWindow();
        QVERIFY(w);
        const int before = records();
        const QString file = issue(*w, kMaria, "dossie_titular.pdf");
        // On failure, shows the first captured dialog's text.
        QVERIFY2(recorder.shown.isEmpty(), qPrintable(recorder.shown.value(0).text));
        QVERIFY(QFile::exists(file));

        // The request and the issue are on the first page.
        const QString first = pdfText(file, 1);
        for (const QString& fact :
             {QStringLiteral("Dossiê do Titular"), QStringLiteral("Titular: MARIA SILVA SOUZA"),
              QStringLiteral("Documento: ") + kMaria,
              QStringLiteral("Data da solicitação: 05/03/2024"),
              QStringLiteral("Prazo legal de resposta: 20/03/2024"),
              QStringLiteral("Data de emissão: 15/03/2024 14:00"),
              QStringLiteral("Emitido por: ANA ADMIN"),
              QStringLiteral("3 contrato(s) como titular, 1 como responsável legal, 1 revogação")})
            QVERIFY2(first.contains(fact), qPrintable("missing: " + fact + "\n" + first));

        const QString text = pdfText(file);
        // at gives -1 for missing text, so the order checks also fail when a heading is absent.
        const auto at = [&](const QString& s) { return text.indexOf(s); };
        const auto has = [&](const QString& s) {
            QVERIFY2(text.contains(s), qPrintable("missing: " + s + "\n" + text));
        };
        // Each part in its place: the three contracts as client, the fourth apart.
        const int titular = at("2. Contratos do titular");
        const int responsavel = at("3. Contratos em que é o responsável legal");
        const int revogacoes = at("4. Revogações de consentimento");
        const int documentos = at("5. Documentos armazenados");
        QVERIFY(at("1. Dados pessoais mantidos") >= 0);
        QVERIFY(titular > 0 && responsavel > titular && revogacoes > responsavel &&
                documentos > revogacoes);
        // Every holder contract sits between sections 2 and 3.
        for (const QString& p : {aguardando, assinado, revogado}) {
            const int block = at("Contrato " + p);
            QVERIFY2(block > titular && block < responsavel, qPrintable(p));
        }
        const int guardian = at("Contrato " + comoResponsavel);
        QVERIFY(guardian > responsavel && guardian < revogacoes);
        has("Titular: PEDRO SOUZA, " + kPedro);
        // Checked against the whole text, not one section.
        QVERIFY(!text.contains(outraEmpresa) && !text.contains(outroCliente));
        QVERIFY(!text.contains("MARIA DE OUTRA EMPRESA"));

        // States, type, user, evidence.
        has("Situação: Aguardando Assinatura");
        // Takes the time from DATA_HORA_ASSINATURA, while "Assinado em ... (UTC)" comes from the
        // evidence record's data_hora_utc; both are printed.
        has("Situação: Contrato Assinado em 05/02/2024 09:34:56");
        has("Revogação: Consentimento Revogado em 02/03/2024 09:15");
        has("Tipo: TERMO DE CONSENTIMENTO GERAL");
        // Comes from the awaiting contract's DATA and the default HORA, plus the user's name.
        has("Registrado em: 10/01/2024 10:30:00 por ANA ADMIN");
        has("Assinante: MARIA SILVA SOUZA, " + kMaria + " (titular)");
        has("Assinado em: 05/02/2024 12:34:56 (UTC)");
        has("Endereço IP: 203.0.113.7");
        has("Endereço IP: 198.51.100.4");
        has("SHA-256 do termo: " + kTermoSha);
        has("SHA-256 do PDF: " + kPdfSha);
        // The revocation, with who registered it and why.
        const int rev =
            at("Contrato " + revogado + " — Consentimento Revogado em 02/03/2024 09:15");
        QVERIFY(rev > revogacoes && rev < documentos);
        has("Canal: Presencial");
        has("Registrada por: ANA ADMIN");
        has("Motivo: Não deseja mais receber contato");
        // The stored documents with their addresses: the current one, and the signed PDF and
        // the drawing the service keeps beside it when an upload replaced it.
        QVERIFY(at(kHost + QString::number(empresa) + "/" + assinado) > documentos);
        const QString pasta = kHost + QStringLiteral("%1/%2/").arg(empresa).arg(revogado);
        // Folder prefix and file name are checked separately.
        has("Documento atual: " + pasta);
        has("enviado-20240301120000.pdf");
        has("PDF assinado: " + pasta);
        has("assinado-20240301110000.pdf");
        has("Imagem da assinatura: " + pasta);
        has("assinatura-20240301110000.png");
        has("SHA-256 da imagem: " + kImagemSha);
        QVERIFY(at("Imagem da assinatura:") > documentos);
        // Each distinct stored value with the contracts it came from.
        has("E-mail MARIA.SOUZA@NOVO.COM " + assinado + ", " + revogado);
        has("MARIA@EXEMPLO.COM " + aguardando);
        has("Nome MARIA SILVA " + aguardando);
        has("MARIA SILVA SOUZA " + assinado + ", " + revogado);
        // A value held as guardian is listed apart from values held as holder.
        has("Nome (como responsável) MARIA SILVA SOUZA " + comoResponsavel);
        // A value all the contracts hold is said once.
        has("Tipo de documento CPF todos os 3 contratos");

        // The issue is on record, with the session's user and the request date.
        QCOMPARE(records(), before + 1);
        // The newest record holds user code, login, the document as both object and CPF, and the
        // request date as ISO JSON.
        QCOMPARE(db->scalar("select concat(COD_USUARIO, '|', USUARIO, '|', OBJETO, '|', CPF, '|', "
                            "DETALHES) from registro_operacao order by COD_REGISTRO desc limit 1")
                     .toString(),
                 QStringLiteral("%1|111.111.111-11|%2|%2|{\"data_solicitacao\":\"2024-03-05\"}")
                     .arg(ana)
                     .arg(kMaria));
    }

    // A trigger makes every insert into registro_operacao fail with its own message. The expected
    // result is no PDF, no record, and one error dialog carrying the database text.
    void aRecordThatCannotBeWrittenStopsTheDossier() {
        db->exec(
            "CREATE TRIGGER dossie_sem_registro BEFORE INSERT ON registro_operacao FOR EACH "
            "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'registro recusado'");
        auto w = openWindow();
        QVERIFY(w);
        const int before = records();
        const QString file = issue(*w, kMaria, "recusado.pdf");
        // Dropped before the assertions, since a failing QVERIFY returns early and would leave the
        // trigger for later tests.
        db->exec("DROP TRIGGER dossie_sem_registro");
        QVERIFY(!QFile::exists(file));
        QCOMPARE(records(), before);
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(recorder.shown.at(0).kind, platform::Dialogs::Kind::Error);
        QVERIFY2(recorder.shown.at(0).text.contains("registro recusado"),
                 qPrintable(recorder.shown.at(0).text));
    }

    // Refused before anything is recorded or read: no client, a request dated after today.
    void badRequestsAreRefused() {
        auto w = openWindow();
        QVERIFY(w);
        const int before = records();
        // Output goes to the temporary directory, not outDir; the file only has to stay absent.
        engine()->destination = reportengine::ReportSystem::Destination::File;
        engine()->outputFileName = out.filePath("vazio.pdf");
        // An empty document field is refused with kInformeDocumento.
        QTest::mouseClick(w->Btn_Dossie, Qt::LeftButton);
        QVERIFY(!QFile::exists(engine()->outputFileName));
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(recorder.shown.at(0).text, TFrm_Contrato_Cliente::kInformeDocumento);

        // Cleared so the second refusal is counted alone.
        recorder = {};
        w->Me_Cpf->setFocus();
        QTest::keyClicks(w->Me_Cpf, kMaria);
        QTest::keyClick(w->Me_Cpf, Qt::Key_Tab);
        // One day after the fixed clock, so the request is refused with kSolicitacaoFutura.
        w->Dt_Solicitacao->setDate(QDate(2024, 3, 16));
        QTest::mouseClick(w->Btn_Dossie, Qt::LeftButton);
        QVERIFY(!QFile::exists(engine()->outputFileName));
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(recorder.shown.at(0).text, TFrm_Contrato_Cliente::kSolicitacaoFutura);
        // Neither refusal adds a record.
        QCOMPARE(records(), before);
    }

    // A document known only to another company: this company holds nothing, and says so.
    void aDocumentWithNothingHereGivesAnEmptyStatement() {
        auto w = openWindow();
        QVERIFY(w);
        // The first click's dialog is discarded by the reset that follows.
        const QString text = pdfText(issue(*w, QStringLiteral("999.888.777-66"), "nada.pdf"));
        QVERIFY(text.isEmpty());  // not a client of any company: refused by the look-up
        recorder = {};
        db->addContract({{"COD_EMPRESA", outra},
                         {"COD_USUARIO", ana},
                         {"CPF", "999.888.777-66"},
                         {"NOME_CONTRATO", "CLIENTE DE OUTRA"},
                         {"DATA", QDate(2024, 1, 1)},
                         {"PROTOCOLO", "202400000070"}});
        // issue appends keystrokes, so the earlier number is cleared first.
        w->Me_Cpf->clear();
        const QString empty = pdfText(issue(*w, QStringLiteral("999.888.777-66"), "nada2.pdf"));
        QVERIFY2(recorder.shown.isEmpty(), qPrintable(recorder.shown.value(0).text));
        // With contracts only in the other company, the PDF is issued, with zero counts and no
        // dialog.
        QVERIFY2(empty.contains("0 contrato(s) como titular, 0 como responsável legal"),
                 qPrintable(empty));
        // Five empty-section markers, matching the five numbered sections checked in the main
        // test.
        QCOMPARE(empty.count("Nenhum registro."), 5);
        QVERIFY(!empty.contains("202400000070"));
    }
};

VELUNOR_TEST(DossierTest)
#include "tst_dossier.moc"
