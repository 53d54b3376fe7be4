/*
 * Qt Test suite that drives consent revocation of a signed contract through the contract window,
 * the reason window and the confirmation dialog, then checks the revogacao row, the
 * registro_operacao record and what the window shows. Before each test, init empties both tables,
 * fixes the clock at kAgora and inserts one signed contract whose code is kept in codContrato.
 * openWith loads a contract through the search modal with the poll timer held, so each test
 * decides when the poll runs. Dialog texts are captured by suite.dialogs, and any answers are
 * queued before the click that asks. The tests cover the normal path, the data-driven refusals, a
 * failing record write, two threads calling lgpd::revoke on the same contracts, and a revocation
 * picked up by the poll.
 */
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>
#include <latch>
#include <set>
#include <thread>

#include "ContractFixture.h"
#include "contracts/Frm_Pesquisa_Contrato_assinatura.h"
#include "contracts/U_Revogacao.h"
#include "lgpd/Revocation.h"
#include "platform/Connection.h"
#include "platform/DbGrid.h"
#include "platform/StatusBar.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"
#include "support/Timers.h"

using platform::Dataset;
using platform::Dialogs;

namespace {
// Protocol of the signed contract inserted by init; it also appears in the confirmation text and
// must be what the QR code decodes to.
const QString kProtocolo = QStringLiteral("202600000017");
// Fixed clock for every test: the revocation time is 09:00:41, shown as 09:00, and signed
// contracts are dated one day earlier.
const QDateTime kAgora(QDate(2026, 3, 2), QTime(9, 0, 41));

// Keeps only the Error dialogs, in the order they were shown, so a test can check exactly one
// error and read its text.
QStringList errorsIn(const Dialogs::Recorder& recorder) {
    QStringList errors;
    for (const Dialogs::Shown& s : recorder.shown)
        if (s.kind == Dialogs::Kind::Error)
            errors << s.text;
    return errors;
}
}  // namespace

// Revoking the consent of a signed contract from the contract window.
class RevocationTest : public QObject {
    Q_OBJECT
    vtest::ContractSuite suite{QStringLiteral("contract_revocation")};
    int codContrato = 0;

    // The table name is pasted into the SQL unquoted, so only the literal table names used in
    // these tests are passed.
    int count(const char* table) const {
        return suite.db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
    // Loading the contract is recorded too; these count the revocation's own records.
    int revocationRecords() const {
        return suite.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM registro_operacao "
                                   "WHERE OPERACAO = 'Consentimento revogado'"))
            .toInt();
    }

    // Inserts a contract and returns the new code from suite.db.addContract; assinado adds a
    // signature JSON and a signing time, and leaving both columns out gives the unsigned case.
    int addContract(const QString& protocolo, bool assinado) const {
        QVariantMap columns{{"COD_EMPRESA", suite.empresa},
                            {"COD_USUARIO", suite.usuario},
                            {"DATA", kAgora.date()},
                            {"CPF", "123.456.789-09"},
                            {"NOME_CONTRATO", "CLIENTE REVOGA"},
                            {"DATA_NASCIMENTO", QDate(1990, 1, 1)},
                            {"PROTOCOLO", protocolo}};
        if (assinado) {
            columns.insert(QStringLiteral("ASSINATURA"), QStringLiteral("{\"versao\":1}"));
            columns.insert(QStringLiteral("DATA_HORA_ASSINATURA"), kAgora.addDays(-1));
        }
        return suite.db.addContract(columns);
    }

    // The window with the contract loaded through the search; its poll ticks only when told.
    TFrm_Contrato* openWith(const QString& protocolo) {
        // A failed open returns nullptr, and every caller checks it with QVERIFY.
        TFrm_Contrato* w = suite.open();
        if (!w)
            return nullptr;
        // Held before the contract loads, so no tick can slip in between loading and the test's
        // first checks.
        vtest::holdTimer(w->Tm_Assinatura);
        // The handler is registered before the click that opens the search; locate moves the query
        // to the protocol's row and Return picks it.
        auto picked = vtest::onModal<TFrm_Pesquisa_Contrato>([&](TFrm_Pesquisa_Contrato* search) {
            search->DBGrid1->setFocus();
            search->Qr_pesquisa->locate(QStringLiteral("protocolo"), protocolo);
            QTest::keyClick(search->DBGrid1, Qt::Key_Return);
        });
        QTest::mouseClick(w->SB_Pesquisar, Qt::LeftButton);
        // finish fails if the search never ran; comparing the masked text ensures the window
        // loaded this protocol and not another one.
        if (!picked.finish() || w->Edt_Contrato->maskedText() != protocolo)
            return nullptr;
        return w;
    }

    // Types the channel's and the reason's answers into the reason window and confirms it.
    static void answer(TFrm_Revogacao* pedido, int channelsDown, const QString& motivo) {
        // The channel starts at Presencial, so channelsDown counts steps from it: 1 is stored as
        // Telefone.
        pedido->Cb_Canal->setFocus();
        for (int i = 0; i < channelsDown; ++i)
            QTest::keyClick(pedido->Cb_Canal, Qt::Key_Down);
        pedido->Mm_Motivo->setFocus();
        QTest::keyClicks(pedido->Mm_Motivo, motivo);
        QTest::mouseClick(pedido->Btn_Revogar, Qt::LeftButton);
    }

private slots:
    void initTestCase() { suite.start(); }
    void init() {
        suite.init();
        // Emptied after suite.init so that row counts and records belong to this test alone.
        suite.db.exec(QStringLiteral("TRUNCATE TABLE revogacao"));
        suite.db.exec(QStringLiteral("TRUNCATE TABLE registro_operacao"));
        platform::Clock::setFixed(kAgora);
        // Re-created for every test, so a revocation from an earlier test never carries over.
        codContrato = addContract(kProtocolo, true);
    }
    void cleanup() { suite.cleanup(); }

    // The road: reason required, then a confirmation; the row and its record; the text beside
    // the signature state while the QR code stays; a second revocation refused with the date.
    void revokeASignedContract() {
        TFrm_Contrato* w = openWith(kProtocolo);
        QVERIFY(w);
        QVERIFY(w->Btn_Revogar->isVisible());
        QVERIFY(w->Btn_Revogar->isEnabled());
        QVERIFY(!w->Lb_Revogado->isVisible());

        QStringList shownInside;
        // Runs while the reason window is modal; the blank reason must raise only the warning and
        // keep the window open, and shownInside proves the warning came before any confirmation.
        auto pedido = vtest::onModal<TFrm_Revogacao>([&](TFrm_Revogacao* d) {
            QCOMPARE(d->Cb_Canal->currentText(), QStringLiteral("Presencial"));
            QVERIFY(d->Lb_Contrato->text().contains(kProtocolo));
            QVERIFY(d->Lb_Contrato->text().contains(QStringLiteral("CLIENTE REVOGA")));
            // Blanks are no reason.
            answer(d, 0, QStringLiteral("   "));
            shownInside = suite.dialogs.texts();
            QVERIFY(d->isVisible());
            answer(d, 1, QStringLiteral("Pediu por telefone"));
        });
        // The single true answers the confirmation question; the warning and the success message
        // take no answer.
        suite.dialogs.answers = {true};
        QTest::mouseClick(w->Btn_Revogar, Qt::LeftButton);
        QVERIFY2(pedido.finish(), pedido.failure());
        QCOMPARE(shownInside, QStringList{"Informe o motivo da revogação!"});
        QCOMPARE(suite.dialogs.texts(),
                 (QStringList{"Informe o motivo da revogação!",
                              "Confirma a revogação do consentimento do contrato 202600000017?\r"
                              "A revogação não pode ser desfeita.",
                              "Consentimento Revogado com Sucesso!"}));

        QSqlQuery row =
            suite.db.db().exec(QStringLiteral("SELECT COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                                              "COD_USUARIO, CANAL, MOTIVO FROM revogacao"));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toInt(), codContrato);
        QCOMPARE(row.value(1).toInt(), suite.empresa);
        // The stored time comes from the fixed clock, seconds included, not from the database
        // server.
        QCOMPARE(row.value(2).toDateTime(), QDateTime(kAgora.date(), QTime(9, 0, 41)));
        QCOMPARE(row.value(3).toInt(), suite.usuario);
        // One step down from Presencial.
        QCOMPARE(row.value(4).toString(), QStringLiteral("Telefone"));
        QCOMPARE(row.value(5).toString(), QStringLiteral("Pediu por telefone"));
        QVERIFY(!row.next());

        // Leaves out the 'Contrato consultado' record written when the window loaded the contract,
        // so exactly one record must remain.
        QSqlQuery rec = suite.db.db().exec(QStringLiteral(
            "SELECT OPERACAO, OBJETO, CPF, ORIGEM, COD_USUARIO, COD_EMPRESA, DETALHES "
            "FROM registro_operacao WHERE OPERACAO <> 'Contrato consultado'"));
        QVERIFY(rec.next());
        QCOMPARE(rec.value(0).toString(), QStringLiteral("Consentimento revogado"));
        QCOMPARE(rec.value(1).toString(), kProtocolo);
        QCOMPARE(rec.value(2).toString(), QStringLiteral("123.456.789-09"));
        QCOMPARE(rec.value(3).toString(), QStringLiteral("Velunor"));
        QCOMPARE(rec.value(4).toInt(), suite.usuario);
        QCOMPARE(rec.value(5).toInt(), suite.empresa);
        // DETALHES is JSON carrying the channel and reason exactly as they were chosen and typed.
        const QJsonObject detalhes = QJsonDocument::fromJson(rec.value(6).toByteArray()).object();
        QCOMPARE(detalhes.value("canal").toString(), QStringLiteral("Telefone"));
        QCOMPARE(detalhes.value("motivo").toString(), QStringLiteral("Pediu por telefone"));
        QVERIFY(!rec.next());

        // The contract keeps its row and signature; the window shows the revocation beside it.
        QVERIFY(!suite.db
                     .scalar(QStringLiteral("SELECT ASSINATURA FROM contrato WHERE COD_CONTRATO=?"),
                             {codContrato})
                     .isNull());
        // The label uses dd/MM/yyyy HH:mm, so 09:00:41 shows as 09:00.
        QVERIFY(w->Lb_Revogado->isVisible());
        QCOMPARE(w->Lb_Revogado->text(),
                 QStringLiteral("Consentimento Revogado em 02/03/2026 09:00"));
        // The signature state and the QR code stay; the revocation is shown beside them and does
        // not replace them.
        QCOMPARE(w->St_Assinatura->panelText(0), QStringLiteral("Contrato Assinado"));
        QVERIFY(w->Image1->isVisible());
        QCOMPARE(vtest::decodeQr(w->Image1->pixmap().toImage()), kProtocolo);
        QVERIFY(!w->Btn_Revogar->isEnabled());
        QVERIFY(!w->Btn_Excluir->isEnabled());
        // A screenshot is saved only when the environment variable names a folder.
        if (const QString shots = qEnvironmentVariable("VELUNOR_SCREENSHOT_DIR"); !shots.isEmpty())
            w->grab().save(shots + QStringLiteral("/contract-revoked.png"));
        // A poll tick must not bring back the unrevoked state.
        QVERIFY(vtest::tick(w->Tm_Assinatura));
        QVERIFY(w->Lb_Revogado->isVisible());
        QVERIFY(!w->Btn_Revogar->isEnabled());
        QVERIFY(!w->Btn_Excluir->isEnabled());

        // Asked again (the handler itself, as the button is off): the date of the first one.
        suite.dialogs.clear();
        // Must report the date of the first revocation and write neither a second row nor a second
        // record.
        w->Btn_RevogarClick();
        QCOMPARE(
            suite.dialogs.texts(),
            QStringList{"O consentimento deste contrato já foi revogado em 02/03/2026 09:00."});
        QCOMPARE(count("revogacao"), 1);
        QCOMPARE(revocationRecords(), 1);

        // Cancel hides it; loading the contract again shows it at once, before any poll.
        QTest::mouseClick(w->Btn_Cancelar, Qt::LeftButton);
        QVERIFY(!w->Lb_Revogado->isVisible());
        QVERIFY(!w->Btn_Revogar->isVisible());
        // Drops the window so openWith builds a new one; the label must show before any tick,
        // because the timer is held.
        suite.window.reset();
        w = openWith(kProtocolo);
        QVERIFY(w);
        QVERIFY(w->Lb_Revogado->isVisible());
        QCOMPARE(w->Lb_Revogado->text(),
                 QStringLiteral("Consentimento Revogado em 02/03/2026 09:00"));
        QVERIFY(!w->Btn_Revogar->isEnabled());
        // Novo starts afresh.
        QTest::mouseClick(w->Btn_Novo, Qt::LeftButton);
        QVERIFY(!w->Lb_Revogado->isVisible());
        QVERIFY(!w->Btn_Revogar->isVisible());
    }

    // What ends without a revocation: the reason window cancelled, the confirmation answered No,
    // an unsigned contract, and a revocation another machine made first (before the button was
    // pressed, or while the reason was being typed: then the check under the row lock decides).
    void nothingRevoked_data() {
        // how picks the scenario, texts is the expected sequence of dialog texts, and revogacoes
        // is the expected number of revogacao rows.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("revogacoes");
        // Date of the row that revokeElsewhere inserts.
        const QString otherMachine =
            QStringLiteral("O consentimento deste contrato já foi revogado em 01/03/2026 08:15.");
        // Cancelling the reason window shows no dialog at all.
        QTest::newRow("reason window cancelled") << "cancel" << QStringList() << 0;
        QTest::newRow("confirmation answered no")
            << "no"
            << QStringList{"Confirma a revogação do consentimento do contrato 202600000017?\r"
                           "A revogação não pode ser desfeita."}
            << 0;
        QTest::newRow("unsigned contract")
            << "unsigned"
            << QStringList{"Este contrato ainda não foi assinado: não há consentimento a "
                           "revogar.\rSe o contrato não vale mais, exclua-o."}
            << 0;
        QTest::newRow("another machine, before") << "before" << QStringList{otherMachine} << 1;
        QTest::newRow("another machine, meanwhile")
            << "meanwhile"
            << QStringList{"Confirma a revogação do consentimento do contrato 202600000017?\r"
                           "A revogação não pode ser desfeita.",
                           otherMachine}
            << 1;
    }
    void nothingRevoked() {
        QFETCH(QString, how);
        QFETCH(QStringList, texts);
        QFETCH(int, revogacoes);
        // Writes the row directly, with no user and the Online channel, and with no
        // registro_operacao record.
        const auto revokeElsewhere = [this] {
            suite.db.exec(QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, "
                                         "DATA_HORA, COD_USUARIO, CANAL, MOTIVO) VALUES (?, ?, "
                                         "'2026-03-01 08:15:00', NULL, 'Online', 'outro')"),
                          {codContrato, suite.empresa});
        };
        QString protocolo = kProtocolo;
        // Uses a second, unsigned contract; the signed one from init stays in the table untouched.
        if (how == QLatin1String("unsigned")) {
            protocolo = QStringLiteral("202600000025");
            addContract(protocolo, false);
        }
        TFrm_Contrato* w = openWith(protocolo);
        QVERIFY(w);
        // The button is off only for the unsigned contract; the refusal is still checked by
        // calling the handler directly.
        QCOMPARE(w->Btn_Revogar->isEnabled(), how != QLatin1String("unsigned"));
        // Inserted after loading, so the window has not seen it; the handler must find the row by
        // itself.
        if (how == QLatin1String("before"))
            revokeElsewhere();
        // false only for "no"; in the other cases true is consumed only if the confirmation is
        // asked.
        suite.dialogs.answers = {how != QLatin1String("no")};

        // Only these three reach the reason window; "before" and "unsigned" are refused first, so
        // the handler is called directly.
        const bool asksReason = how == QLatin1String("cancel") || how == QLatin1String("no") ||
                                how == QLatin1String("meanwhile");
        if (asksReason) {
            auto pedido = vtest::onModal<TFrm_Revogacao>([&](TFrm_Revogacao* d) {
                if (how == QLatin1String("cancel")) {
                    QTest::keyClicks(d->Mm_Motivo, QStringLiteral("desisti"));
                    QTest::mouseClick(d->Btn_Cancelar, Qt::LeftButton);
                    return;
                }
                // Inserted while the reason is being typed: the expected texts show the
                // confirmation is still asked, and the check under the row lock then reports the
                // other machine's date.
                if (how == QLatin1String("meanwhile"))
                    revokeElsewhere();
                answer(d, 0, QStringLiteral("motivo"));
            });
            QTest::mouseClick(w->Btn_Revogar, Qt::LeftButton);
            QVERIFY2(pedido.finish(), pedido.failure());
        } else {
            w->Btn_RevogarClick();
        }
        QCOMPARE(suite.dialogs.texts(), texts);
        QCOMPARE(count("revogacao"), revogacoes);
        // No revocation record in any case, including those where the other machine's row exists,
        // since revokeElsewhere writes none.
        QCOMPARE(revocationRecords(), 0);
        QCOMPARE(w->Lb_Revogado->isVisible(), revogacoes > 0);
        if (revogacoes > 0)
            QCOMPARE(w->Lb_Revogado->text(),
                     QStringLiteral("Consentimento Revogado em 01/03/2026 08:15"));
    }

    // When the record cannot be written, the revocation is not either.
    void failedRecordLeavesNoRevocation() {
        // Loaded first: loading is recorded too.
        TFrm_Contrato* w = openWith(kProtocolo);
        QVERIFY(w);
        // Every insert into registro_operacao now fails with this message; the trigger is created
        // after openWith because loading also writes a record.
        suite.db.exec(QStringLiteral(
            "CREATE TRIGGER registro_falha BEFORE INSERT ON registro_operacao FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'registro fora do ar'"));
        auto pedido = vtest::onModal<TFrm_Revogacao>(
            [](TFrm_Revogacao* d) { answer(d, 2, QStringLiteral("por carta")); });
        suite.dialogs.answers = {true};
        QTest::mouseClick(w->Btn_Revogar, Qt::LeftButton);
        QVERIFY2(pedido.finish(), pedido.failure());
        // Dropped before the checks, because a failing QCOMPARE returns at once and would leave
        // the trigger for later tests.
        suite.db.exec(QStringLiteral("DROP TRIGGER registro_falha"));
        QCOMPARE(errorsIn(suite.dialogs).size(), 1);
        QVERIFY2(errorsIn(suite.dialogs).first().contains(QStringLiteral("registro fora do ar")),
                 qPrintable(errorsIn(suite.dialogs).first()));
        // No row without its record, and the button stays enabled so the revocation can be tried
        // again.
        QCOMPARE(count("revogacao"), 0);
        QVERIFY(!w->Lb_Revogado->isVisible());
        QVERIFY(w->Btn_Revogar->isEnabled());
    }

    // Two machines revoking the same contracts at the same moment: each contract gets one
    // revocation and one record, and the other machine hears when it was.
    void twoMachinesAtOnce() {
        // Five signed contracts, protocols 202600001000 to 202600001004.
        std::vector<int> codes;
        for (int i = 0; i < 5; ++i)
            codes.push_back(addContract(QStringLiteral("20260000100%1").arg(i), true));
        // One outcome list and one failure text per machine, indexed by m; each thread writes only
        // its own slot.
        std::vector<lgpd::RevokeOutcome> outcomes[2];
        QString failures[2];
        // Both threads connect first and then start revoking together, so they contend for the
        // same contracts.
        std::latch start(2);
        const auto machine = [&](int m) {
            try {
                // Each thread opens its own named connection; none is shared between the threads.
                platform::Connection connection(nullptr, QStringLiteral("maquina%1").arg(m));
                connection.providerName = QStringLiteral("MySQL");
                connection.server = suite.db.server().host;
                connection.port = suite.db.server().port;
                connection.userName = suite.db.server().user;
                connection.password = suite.db.server().password;
                connection.database = suite.db.name();
                connection.open();
                lgpd::Actor actor;
                actor.codEmpresa = suite.empresa;
                actor.codUsuario = suite.usuario;
                actor.maquina = QStringLiteral("MAQUINA%1").arg(m);
                actor.origem = lgpd::OrigemVelunor;
                start.arrive_and_wait();
                // Both machines go through the contracts in the same order.
                for (int cod : codes)
                    outcomes[m].push_back(lgpd::revoke(connection, cod, lgpd::CanalPresencial,
                                                       QStringLiteral("balcão"), actor)
                                              .outcome);
            } catch (const std::exception& e) {
                failures[m] = QString::fromUtf8(e.what());
            }
        };
        std::thread first(machine, 0);
        std::thread second(machine, 1);
        first.join();
        second.join();
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        for (size_t i = 0; i < codes.size(); ++i) {
            // As a set, {Revoked, Revoked} would collapse to one element, so equality proves
            // exactly one Revoked and one AlreadyRevoked per contract.
            const std::set<lgpd::RevokeOutcome> both{outcomes[0].at(i), outcomes[1].at(i)};
            QVERIFY(both == (std::set<lgpd::RevokeOutcome>{lgpd::RevokeOutcome::Revoked,
                                                           lgpd::RevokeOutcome::AlreadyRevoked}));
        }
        // One row and one record per contract, not one per machine.
        QCOMPARE(count("revogacao"), int(codes.size()));
        QCOMPARE(revocationRecords(), int(codes.size()));
    }

    // A revocation made elsewhere (the signing pages) shows with the next poll.
    void pollShowsARevocationMadeElsewhere() {
        TFrm_Contrato* w = openWith(kProtocolo);
        QVERIFY(w);
        // A first tick with no revocation sets the baseline: label hidden and Excluir enabled.
        QVERIFY(vtest::tick(w->Tm_Assinatura));
        QVERIFY(!w->Lb_Revogado->isVisible());
        QVERIFY(w->Btn_Excluir->isEnabled());
        // Inserted directly, as the signing pages would, dated 08:59.
        suite.db.exec(QStringLiteral("INSERT INTO revogacao (COD_CONTRATO, COD_EMPRESA, DATA_HORA, "
                                     "COD_USUARIO, CANAL, MOTIVO) VALUES (?, ?, "
                                     "'2026-03-02 08:59:00', NULL, 'Online', 'pela página')"),
                      {codContrato, suite.empresa});
        // The next tick must pick up the row, turn off both buttons and show no dialog.
        QVERIFY(vtest::tick(w->Tm_Assinatura));
        QVERIFY(w->Lb_Revogado->isVisible());
        QCOMPARE(w->Lb_Revogado->text(),
                 QStringLiteral("Consentimento Revogado em 02/03/2026 08:59"));
        QVERIFY(!w->Btn_Revogar->isEnabled());
        QVERIFY(!w->Btn_Excluir->isEnabled());
        QCOMPARE(suite.dialogs.texts(), QStringList());
    }
};

VELUNOR_TEST(RevocationTest)
#include "tst_revocation.moc"
