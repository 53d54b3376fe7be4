/*
 * Tests the contract window as a user sees it. Each test opens the real TFrm_Contrato through
 * ContractSuite, then clicks and types into it. It checks the recorded dialog texts, the focus,
 * the enabled controls, the state of the shared Qr_Contrato and the rows in the database. init
 * gives each test empty contract tables, one active contract type and a new data module, and the
 * platform clock is fixed wherever dates, ages or protocol years matter. Server refusals are
 * forced with database triggers, each dropped right after the click that fires it, and decodeQr
 * reads the QR code drawn after a save.
 */
#include <ZXing/ReadBarcode.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include "ContractFixture.h"
#include "platform/StatusBar.h"
#include "support/Modal.h"
#include "support/TestRegistry.h"

using platform::Dataset;
using platform::Dialogs;
using vtest::tabOut;
using vtest::typeInto;

QString vtest::decodeQr(const QImage& image) {
    // ZXing's Lum format expects one byte per pixel, so the image is converted to 8-bit grayscale
    // first, whatever format it had.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // Qt pads each image row, so bytesPerLine is passed as the row stride instead of assuming it
    // equals the width.
    ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                          static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    // Only QR codes are searched for, so other barcode shapes in the image are ignored.
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An image with no readable QR code gives an empty string, which a comparison with a protocol
    // number then reports as a mismatch.
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

namespace {
// A CPF whose check digits are valid, as the Cadastro tests confirm; fillValid uses the same
// number.
const QString kCpfValido = QStringLiteral("123.456.789-09");

// Names come back in the order of the list passed in, so comparing against a fixed QStringList
// also checks that order.
QStringList enabledNames(const QList<QWidget*>& widgets) {
    QStringList names;
    for (QWidget* w : widgets)
        if (w->isEnabled())
            names << w->objectName();
    return names;
}
}  // namespace

// The contract window: entry, field rules, save with its protocol number and QR code.
class ContractWindowTest : public QObject {
    Q_OBJECT
    vtest::ContractSuite suite{QStringLiteral("contract_window")};

    // The order of this list decides the order that enabledNames returns and that
    // freshWindowOffersOnlyNewSearchAndClose expects.
    QList<QWidget*> controls(TFrm_Contrato* w) const {
        return {w->Edt_Contrato,
                w->SB_Pesquisar,
                w->DbE_Data,
                w->DbE_Hora,
                w->DBComboBox1,
                w->DbE_Cpf,
                w->DbE_Data_Nascimento,
                w->DbE_Cliente,
                w->CheckBox1,
                w->DbE_Cpf_Responsavel,
                w->DbE_NomeResponsavel,
                w->Dbe_Cidade,
                w->Dcb_Estado,
                w->DbE_Telefone,
                w->DbE_Email,
                w->Edt_Numero_Atendimento,
                w->DbCbTipoAtende,
                w->Btn_Novo,
                w->Btn_Salvar,
                w->Btn_Cancelar,
                w->Btn_Excluir,
                w->Btn_Sair};
    }

    // Novo, then the focus in the document number.
    TFrm_Contrato* openAndStart() {
        TFrm_Contrato* w = suite.open();
        // A window that never became active gives nullptr, which the callers turn into a failed
        // QVERIFY.
        if (!w)
            return nullptr;
        QTest::mouseClick(w->Btn_Novo, Qt::LeftButton);
        return w;
    }

    QString saveAndTakeProtocol(TFrm_Contrato* w) {
        // Clearing first means the caller sees only the messages that this save raised.
        suite.dialogs.clear();
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        // After a refused save this field stays empty, as
        // failedProtocolWriteRollsBackAndKeepsTheEntry checks.
        return w->Edt_Contrato->maskedText();
    }

private slots:
    void initTestCase() { suite.start(); }
    // The window starts without a web address for the webservice, since init is called here
    // without one.
    void init() { suite.init(); }
    void cleanup() { suite.cleanup(); }

    void freshWindowOffersOnlyNewSearchAndClose() {
        TFrm_Contrato* w = suite.open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Contrato LGPD"));
        // In an idle window, only the protocol entry, the search button, Novo and Sair may be
        // enabled.
        QCOMPARE(enabledNames(controls(w)),
                 (QStringList{"Edt_Contrato", "SB_Pesquisar", "Btn_Novo", "Btn_Sair"}));
        // Focus arrives through queued events, so it is polled rather than checked at once.
        QTRY_VERIFY(w->Btn_Novo->hasFocus());
        for (QWidget* hidden :
             {static_cast<QWidget*>(w->Image1), static_cast<QWidget*>(w->St_Assinatura),
              static_cast<QWidget*>(w->Pn_Contrato_assina), static_cast<QWidget*>(w->btn_contrato)})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        QCOMPARE(w->St_Assinatura->panelText(0),
                 QStringLiteral("Aguardando Assinatura do Contrato"));
        QVERIFY(!w->Tm_Assinatura->isActive());
        // The signature poll runs once a second but must not start before there is a saved
        // contract.
        QCOMPARE(w->Tm_Assinatura->interval(), 1000);
        QCOMPARE(w->LB_Documento->text(), QStringLiteral("Cpf do Cliente:"));
        // There are four document types (CPF, RG, CNS and birth certificate), matching the rows of
        // documentTypes, and 27 states ending with TO.
        QCOMPARE(w->DBComboBox1->count(), 4);
        QCOMPARE(w->Dcb_Estado->count(), 27);
        QCOMPARE(w->Dcb_Estado->itemText(26), QStringLiteral("TO"));
        // The download and upload buttons each take half of the signing panel, one beside the
        // other.
        QCOMPARE(w->btn_download_contrato->width(), w->Pn_Contrato_assina->width() / 2);
        QCOMPARE(w->btn_upload_contrato->x(), w->Pn_Contrato_assina->width() / 2);
    }

    void novoStartsAContractNowWithTypeCpf() {
        // The clock is fixed, so Novo's date and time fields can be compared exactly.
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 15, 30)));
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), Dataset::State::Insert);
        QCOMPARE(w->DbE_Data->maskedText(), QStringLiteral("09/06/2022"));
        QCOMPARE(w->DbE_Hora->maskedText(), QStringLiteral("10:15:30"));
        QCOMPARE(w->DBComboBox1->currentText(), QStringLiteral("CPF"));
        QTRY_VERIFY(w->DBComboBox1->hasFocus());
        const QStringList on = enabledNames(controls(w));
        for (const char* name :
             {"Btn_Salvar", "Btn_Cancelar", "DbE_Cpf", "DbE_Cliente", "Dbe_Cidade"})
            QVERIFY2(on.contains(QLatin1String(name)), name);
        // While an entry is open, Novo, the search, closing and deleting are off, and so are the
        // guardian controls for an adult or for no birth date yet.
        for (const char* name : {"Btn_Novo", "SB_Pesquisar", "Btn_Sair", "Edt_Contrato",
                                 "Btn_Excluir", "CheckBox1", "DbE_Cpf_Responsavel"})
            QVERIFY2(!on.contains(QLatin1String(name)), name);
    }

    // Each save stops at the first missing value, in the fixed order, with the focus on it.
    void requiredChecksRunInOrder() {
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        // A minor: the guardian fields are on and required.
        typeInto(w->DbE_Data_Nascimento, QStringLiteral("01012015"));
        tabOut();
        QTRY_VERIFY(w->DbE_Cpf_Responsavel->isEnabled());
        suite.field("DATA_NASCIMENTO").clear();

        struct Step {
            const char* column;
            QVariant value;
            QString message;
            QWidget* focus;
        };
        // Each step fills the column that the previous message asked for and expects the next
        // message, so the rows also fix the order of the checks.
        const QList<Step> steps = {
            {nullptr, {}, "CPF do Cliente é Obrigatório!", w->DbE_Cpf},
            {"CPF", kCpfValido, "Data de Nascimento do Cliente é Obrigatório!",
             w->DbE_Data_Nascimento},
            {"DATA_NASCIMENTO", QDate(2015, 1, 1), "Nome do Cliente é Obrigatório!",
             w->DbE_Cliente},
            {"NOME_CONTRATO", "ANA", "CPF do Responsável é Obrigatório!", w->DbE_Cpf_Responsavel},
            {"CPF_RESPONSAVEL", "111.444.777-35", "Nome do Responsável é Obrigatório!",
             w->DbE_NomeResponsavel},
            {"NOME_RESPONSAVEL", "JOSE", "Nome da Cidade é Obrigatório!", w->Dbe_Cidade},
            {"CIDADE", "RECIFE", "Selecione o Estado de Residência!", w->Dcb_Estado},
            {"ESTADO", "PE", "Telefone é Obrigatório!", w->DbE_Telefone},
            {"TELEFONE", "(81)9 1234-5678", "O Tipo de contrato é obrigatório!", w->DbCbTipoAtende},
        };
        for (const Step& step : steps) {
            if (step.column)
                suite.field(step.column).setValue(step.value);
            suite.dialogs.clear();
            QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
            // Exactly one message for each save proves that the checks stop at the first missing
            // value.
            QCOMPARE(suite.dialogs.texts(), QStringList{step.message});
            QTRY_COMPARE(QApplication::focusWidget(), step.focus);
            QCOMPARE(Dm_Dados->Qr_Contrato->state(), Dataset::State::Insert);
        }
        // No failed save stored anything.
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 0);
        // The type comes last because it is the final required value; with it set, the same entry
        // saves.
        suite.field("TIPO_CONTRATO").setValue(suite.tipoAtivo);
        const QString protocolo = saveAndTakeProtocol(w);
        QCOMPARE(suite.dialogs.texts(),
                 QStringList{QStringLiteral("Contrato Gerado com Sucesso!\rCódigo:") + protocolo});
        QCOMPARE(suite.db.scalar("SELECT NOME_RESPONSAVEL FROM contrato").toString(),
                 QStringLiteral("JOSE"));
    }

    void documentTypes_data() {
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("exitMessage");
        QTest::addColumn<QString>("emptyMessage");
        // downs is the number of Down presses from CPF and also the index into kTiposDocumento.
        // The typed text goes through each type's mask, and an invalid CPF or CNS is cleared on
        // leaving, which is why those rows show an empty mask.
        QTest::newRow("CPF") << 0 << "Cpf do Cliente:"
                             << "12345678900"
                             << "   .   .   -  "
                             << "CPF Inválido!"
                             << "CPF do Cliente é Obrigatório!";
        // RG keeps letters as typed and cuts the input at 14 characters.
        QTest::newRow("RG, at most 14") << 1 << "R.G. do Cliente:"
                                        << "12.345.678-9xyz99"
                                        << "12.345.678-9xy"
                                        << ""
                                        << "Documento do Cliente é Obrigatório!";
        QTest::newRow("CNS valid") << 2 << "CNS do Paciente:"
                                   << "700000000000005"
                                   << "700 0000 0000 0005"
                                   << ""
                                   << "Documento do Cliente é Obrigatório!";
        QTest::newRow("CNS invalid") << 2 << "CNS do Paciente:"
                                     << "700000000000004"
                                     << "    "
                                     << "CNS Inválido!"
                                     << "Documento do Cliente é Obrigatório!";
        // A birth certificate number is upper-cased and cut at 20 characters.
        QTest::newRow("birth certificate, upper case, at most 20")
            << 3 << "Certidão de Nascimento:"
            << "abc 123 livro 45 folha 6"
            << "ABC 123 LIVRO 45 FOL"
            << ""
            << "Documento do Cliente é Obrigatório!";
    }

    void documentTypes() {
        QFETCH(int, downs);
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, exitMessage);
        QFETCH(QString, emptyMessage);
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        QTRY_VERIFY(w->DBComboBox1->hasFocus());
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(w->DBComboBox1, Qt::Key_Down);
        QCOMPARE(w->LB_Documento->text(), label);
        QCOMPARE(suite.field("TIPO_DOCUMENTO").asString(),
                 TFrm_Contrato::kTiposDocumento.at(downs));
        tabOut();
        QTRY_VERIFY(w->DbE_Cpf->hasFocus());
        QTest::keyClicks(w->DbE_Cpf, typed);
        tabOut();
        QCOMPARE(suite.dialogs.texts(),
                 exitMessage.isEmpty() ? QStringList() : QStringList{exitMessage});
        // Compared trimmed because an empty CNS mask shows blanks where an empty free-text field
        // shows nothing.
        QCOMPARE(w->DbE_Cpf->maskedText().trimmed(), shown.trimmed());

        // An empty number is refused on save whatever its type.
        suite.fillValid();
        suite.field("CPF").clear();
        suite.dialogs.clear();
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        QCOMPARE(suite.dialogs.texts(), QStringList{emptyMessage});
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 0);
    }

    void guardianRules() {
        // On 9 June 2022, a birth in 2010 is a minor and a birth in 1980 is an adult.
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 0)));
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        // A minor: guardian fields on, the check box off.
        typeInto(w->DbE_Data_Nascimento, QStringLiteral("01012010"));
        tabOut();
        QVERIFY(w->DbE_Cpf_Responsavel->isEnabled());
        QVERIFY(w->DbE_NomeResponsavel->isEnabled());
        QVERIFY(!w->CheckBox1->isEnabled());
        // An empty guardian CPF is refused on leaving and keeps the focus...
        typeInto(w->DbE_NomeResponsavel, QStringLiteral("jose"));
        // The guardian's name is upper-cased as it is typed.
        QCOMPARE(w->DbE_NomeResponsavel->maskedText(), QStringLiteral("JOSE"));
        w->DbE_Cpf_Responsavel->setFocus();
        suite.dialogs.clear();
        tabOut();
        QCOMPARE(suite.dialogs.texts(), QStringList{"CPF inválido!\rFavor conferir o Número!"});
        QTRY_VERIFY(w->DbE_Cpf_Responsavel->hasFocus());
        typeInto(w->DbE_Cpf_Responsavel, QStringLiteral("11144477735"));
        tabOut();
        // A valid guardian CPF adds no message, so the count stays at the one left by the empty
        // CPF.
        QCOMPARE(suite.dialogs.texts().size(), 1);

        // An adult: the guardian data goes, the check box switches the fields on.
        typeInto(w->DbE_Data_Nascimento, QStringLiteral("01011980"));
        tabOut();
        QVERIFY(!w->DbE_Cpf_Responsavel->isEnabled());
        QVERIFY(!w->DbE_NomeResponsavel->isEnabled());
        QVERIFY(w->CheckBox1->isEnabled());
        // Becoming an adult erases the guardian values already in the record, not just the
        // controls.
        QVERIFY(suite.field("NOME_RESPONSAVEL").isNull());
        QVERIFY(suite.field("CPF_RESPONSAVEL").isNull());
        // The click is made 6 pixels in from the left edge, at mid-height.
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(6, w->CheckBox1->height() / 2));
        QVERIFY(w->DbE_Cpf_Responsavel->isEnabled());
        QVERIFY(w->DbE_NomeResponsavel->isEnabled());
        suite.fillValid();
        // fillValid sets a 1990 birth date, and this puts back the adult date typed above; both
        // are adults on the fixed day.
        suite.field("DATA_NASCIMENTO").setValue(QDate(1980, 1, 1));
        suite.dialogs.clear();
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        // With the box ticked, an adult's guardian becomes required again.
        QCOMPARE(suite.dialogs.texts(), QStringList{"CPF do Responsável é Obrigatório!"});
        // Unticked again, an adult without a guardian saves.
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(6, w->CheckBox1->height() / 2));
        QVERIFY(!w->DbE_Cpf_Responsavel->isEnabled());
        saveAndTakeProtocol(w);
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 1);
    }

    void exitChecksAndTheCancelButton() {
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        // The document check comes first: Cancel still reports an invalid CPF.
        typeInto(w->DbE_Cpf, QStringLiteral("12345678900"));
        // Clicking Cancel takes the focus off the CPF field, so its check runs and reports before
        // the entry is dropped.
        QTest::mouseClick(w->Btn_Cancelar, Qt::LeftButton);
        QCOMPARE(suite.dialogs.texts(), QStringList{"CPF Inválido!"});
        QVERIFY(!Dm_Dados->Qr_Contrato->isActive());
        QTRY_VERIFY(w->Btn_Novo->hasFocus());

        // Other exit checks stay quiet when Cancel takes the focus.
        QTest::mouseClick(w->Btn_Novo, Qt::LeftButton);
        typeInto(w->DbE_Email, QStringLiteral("x@y"));
        suite.dialogs.clear();
        tabOut();
        // An e-mail without a dot after the @ is refused on Tab, and the focus is kept in the
        // field.
        QCOMPARE(suite.dialogs.texts(), QStringList{"Email inválido!\rFavor conferir!"});
        QTRY_VERIFY(w->DbE_Email->hasFocus());
        suite.dialogs.clear();
        QTest::mouseClick(w->Btn_Cancelar, Qt::LeftButton);
        // Unlike the CPF, the e-mail check says nothing when the focus goes to Cancel.
        QCOMPARE(suite.dialogs.texts(), QStringList());
        QVERIFY(!Dm_Dados->Qr_Contrato->isActive());
        // Cancelling puts the document label back to the CPF wording.
        QCOMPARE(w->LB_Documento->text(), QStringLiteral("Cpf do Cliente:"));
    }

    // Alt+S saves without leaving the field: Save runs the field's exit check itself, so what
    // leaving refuses is never stored.
    void saveRunsTheExitChecksAgain_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("e-mail without @") << "DbE_Email"
                                          << "SEM ARROBA"
                                          << "Email inválido!\rFavor conferir!";
        QTest::newRow("client's CPF") << "DbE_Cpf"
                                      << "12345678900"
                                      << "CPF Inválido!";
    }
    void saveRunsTheExitChecksAgain() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        suite.fillValid();
        // The control is found by its object name, so these rows break if a control is renamed.
        auto* edit = w->findChild<QLineEdit*>(control);
        QVERIFY(edit);
        typeInto(edit, typed);
        suite.dialogs.clear();
        // What Alt+S does: the button is pressed while the focus stays in the field.
        w->Btn_Salvar->click();
        QCOMPARE(suite.dialogs.texts(), QStringList{message});
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 0);
        // The entry stays open in Insert, so the user can correct the value and save again.
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), platform::Dataset::State::Insert);
    }

    // Two earlier contracts with the stored document; the newest one's values are offered.
    void earlierContractPrefills_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<bool>("minor");
        const QDate child(2010, 3, 4), adult(1990, 3, 4);
        // The rows choose the stored number, the document type, what is typed, the name expected
        // to be filled in, the birth date stored on the newest contract and whether that date
        // makes a minor on the fixed day.
        QTest::newRow("same CPF, newest contract") << kCpfValido << 0 << "12345678909"
                                                   << "NOVA MARIA" << child << true;
        QTest::newRow("adult: the earlier guardian is cleared") << kCpfValido << 0 << "12345678909"
                                                                << "NOVA MARIA" << adult << false;
        QTest::newRow("earlier contract without a birth date") << kCpfValido << 0 << "12345678909"
                                                               << "NOVA MARIA" << QDate() << false;
        // With RG chosen, "123%" is kept as typed. A pattern match would find the stored CPF, so
        // an empty name proves that % and _ are matched literally.
        QTest::newRow("wildcards are literal") << kCpfValido << 1 << "123%"
                                               << "" << child << true;
        QTest::newRow("underscore is literal") << kCpfValido << 1 << "123.456.789_09"
                                               << "" << child << true;
        // Stored numbers that contain %, _ or a backslash must still be found when the same text
        // is typed.
        QTest::newRow("stored percent matches itself") << "12%45" << 1 << "12%45"
                                                       << "NOVA MARIA" << child << true;
        QTest::newRow("stored underscore matches itself") << "12_45" << 1 << "12_45"
                                                          << "NOVA MARIA" << child << true;
        QTest::newRow("stored backslash matches itself") << "12\\45" << 1 << "12\\45"
                                                         << "NOVA MARIA" << child << true;
    }

    void earlierContractPrefills() {
        QFETCH(QString, stored);
        QFETCH(int, downs);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QDate, birth);
        QFETCH(bool, minor);
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), QTime(10, 0)));
        // Both earlier contracts belong to the other company, so the lookup is expected to reach
        // across companies.
        QVariantMap older{{"COD_EMPRESA", suite.outraEmpresa},
                          {"COD_USUARIO", 1},
                          {"CPF", stored},
                          {"NOME_CONTRATO", "VELHA MARIA"}};
        suite.db.addContract(older);
        QVariantMap newest{{"COD_EMPRESA", suite.outraEmpresa},
                           {"COD_USUARIO", 1},
                           {"CPF", stored},
                           {"NOME_CONTRATO", "NOVA MARIA"},
                           {"CIDADE", "OLINDA"},
                           {"TELEFONE", "(81)9 8765-4321"},
                           {"EMAIL", "M@X.COM"},
                           {"ESTADO", "PE"},
                           {"NOME_RESPONSAVEL", "PAI"},
                           {"CPF_RESPONSAVEL", "111.444.777-35"},
                           {"TIPO_CONTRATO", suite.tipoAtivo},
                           {"TIPO_DOCUMENTO", "CPF"},
                           {"NUMERO_GERENCIAMENTO", "NG-1"},
                           {"DATA", QDate(2020, 1, 1)},
                           {"HORA", QTime(8, 0)}};
        // Without a valid birth date, the newest contract is stored with no DATA_NASCIMENTO at
        // all.
        if (birth.isValid())
            newest.insert("DATA_NASCIMENTO", birth);
        suite.db.addContract(newest);
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        QTRY_VERIFY(w->DBComboBox1->hasFocus());
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(w->DBComboBox1, Qt::Key_Down);
        tabOut();
        QTRY_VERIFY(w->DbE_Cpf->hasFocus());
        QTest::keyClicks(w->DbE_Cpf, typed);
        // Eleven typed digits take the CPF mask; any other text is shown as typed.
        QCOMPARE(w->DbE_Cpf->maskedText(), typed.size() == 11 ? kCpfValido : typed);
        tabOut();
        QCOMPARE(w->DbE_Cliente->maskedText(), name);
        // When nothing matches, nothing is filled in and no message is shown.
        if (name.isEmpty()) {
            QCOMPARE(suite.dialogs.texts(), QStringList());
            return;
        }
        QCOMPARE(w->Dbe_Cidade->maskedText(), QStringLiteral("OLINDA"));
        QCOMPARE(w->DbE_Telefone->maskedText(), QStringLiteral("(81)9 8765-4321"));
        QCOMPARE(w->DbE_Email->maskedText(), QStringLiteral("M@X.COM"));
        QCOMPARE(w->Dcb_Estado->currentText(), QStringLiteral("PE"));
        if (!birth.isValid()) {
            // Without a date there is no age: the error is reported and no guardian is copied.
            QCOMPARE(suite.dialogs.shown.size(), 1);
            QCOMPARE(suite.dialogs.shown.first().kind, Dialogs::Kind::Error);
            QVERIFY(suite.field("DATA_NASCIMENTO").isNull());
        } else {
            QCOMPARE(suite.dialogs.texts(), QStringList());
            QCOMPARE(suite.field("DATA_NASCIMENTO").asDate(), birth);
        }
        // The guardian is copied only for a minor; for an adult, or with no date, the CPF field
        // shows only the empty mask.
        QCOMPARE(w->DbE_NomeResponsavel->maskedText(), minor ? QStringLiteral("PAI") : QString());
        QCOMPARE(w->DbE_Cpf_Responsavel->maskedText(),
                 minor ? QStringLiteral("111.444.777-35") : QStringLiteral("   .   .   -  "));
        QCOMPARE(w->DbE_NomeResponsavel->isEnabled(), minor);
        // Never copied: the contract's own type, document number, date and time.
        QVERIFY(suite.field("TIPO_CONTRATO").isNull());
        QVERIFY(suite.field("NUMERO_GERENCIAMENTO").isNull());
        // Date and time stay at the moment of Novo, 9 June 2022 10:00, not at the earlier
        // contract's 2020 values.
        QCOMPARE(suite.field("DATA").asDate(), QDate(2022, 6, 9));
        QCOMPARE(suite.field("HORA").asTime(), QTime(10, 0));
        QCOMPARE(w->DbCbTipoAtende->shownText(), QString());
    }

    void escapeCancelsOrClosesAndEnteringRefusesToClose() {
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        // Closing during an entry is refused with a message and the window stays open.
        w->close();
        QCOMPARE(suite.dialogs.texts(),
                 QStringList{"Antes de Sair deve cancelar ou Salvar a operação!"});
        QVERIFY(w->isVisible());
        QTRY_VERIFY(w->DBComboBox1->hasFocus());
        // Escape inside an entry cancels it but leaves the window open.
        QTest::keyClick(w->DBComboBox1, Qt::Key_Escape);
        QVERIFY(!Dm_Dados->Qr_Contrato->isActive());
        QVERIFY(w->isVisible());
        QTRY_VERIFY(w->Btn_Novo->hasFocus());
        // Escape on an idle window closes it, and no second message is raised.
        QTest::keyClick(w->Btn_Novo, Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(suite.dialogs.texts().size(), 1);
    }

    // The window closed under an entry (its owner goes away) leaves no pending insert in the
    // shared query: nothing is stored and the next window starts idle.
    void closingMidEntryCancelsTheInsert() {
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        suite.fillValid();
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), Dataset::State::Insert);
        // Destroying the window cancels the insert held by Dm_Dados, which lives on for the next
        // window.
        suite.window.reset();
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), Dataset::State::Inactive);
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 0);
        w = suite.open();
        QVERIFY(w);
        QVERIFY(w->Btn_Novo->isEnabled());
        QVERIFY(!w->Btn_Salvar->isEnabled());
        QCOMPARE(w->DbE_Cliente->maskedText(), QString());
        QCOMPARE(suite.dialogs.texts(), QStringList());
    }

    void deleteAsksFirst() {
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        suite.fillValid();
        const QString protocolo = saveAndTakeProtocol(w);
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 1);
        QTRY_VERIFY(w->Btn_Excluir->isEnabled());  // set by the first poll

        suite.dialogs.clear();
        // The recorder answers the confirmation with No, so nothing is deleted.
        suite.dialogs.answers = {false};
        QTest::mouseClick(w->Btn_Excluir, Qt::LeftButton);
        QCOMPARE(suite.dialogs.texts(), QStringList{"Desejas excluir este cadastro ?"});
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 1);

        // A refused delete is reported and leaves the window as it was.
        suite.db.exec(
            QStringLiteral("CREATE TRIGGER contrato_fixo BEFORE DELETE ON contrato FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'exclusao recusada'"));
        suite.dialogs.clear();
        suite.dialogs.answers = {true};
        QTest::mouseClick(w->Btn_Excluir, Qt::LeftButton);
        suite.db.exec(QStringLiteral("DROP TRIGGER contrato_fixo"));
        QCOMPARE(suite.dialogs.texts(),
                 (QStringList{"Desejas excluir este cadastro ?",
                              "Erro ao Excluir o Cadastro: exclusao recusada"}));
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 1);
        QCOMPARE(w->Edt_Contrato->maskedText(), protocolo);
        // After a refused delete, the contract stays loaded and its signature poll keeps running.
        QVERIFY(w->Tm_Assinatura->isActive());

        suite.dialogs.clear();
        suite.dialogs.answers = {true};
        QTest::mouseClick(w->Btn_Excluir, Qt::LeftButton);
        QCOMPARE(suite.dialogs.texts(), QStringList{"Desejas excluir este cadastro ?"});
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 0);
        // A successful delete closes the query, stops the poll and hides the QR code and the
        // signature status.
        QVERIFY(!Dm_Dados->Qr_Contrato->isActive());
        QVERIFY(!w->Tm_Assinatura->isActive());
        QVERIFY(!w->Image1->isVisible());
        QVERIFY(!w->St_Assinatura->isVisible());
        QCOMPARE(w->Edt_Contrato->maskedText(), QString());
        QTRY_VERIFY(w->Btn_Novo->hasFocus());
    }

    // Novo at 23:59:59 on 31 December; the year is the one of the moment of saving.
    void protocolNumberAndQrCode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QDateTime>("savedAt");
        QTest::addColumn<QString>("protocolo");
        const QDateTime lastSecond(QDate(2022, 12, 31), QTime(23, 59, 59));
        // The protocol is the year of saving, the code padded to seven digits and a DV11 digit.
        // For code 1, "20220000001" gives 2×5+2×7+2×8+1×15 = 55, remainder 0, so the result is
        // "202200000010".
        QTest::newRow("code 1") << 1 << lastSecond << "202200000010";
        QTest::newRow("remainder 10 gives 1") << 9 << lastSecond << "202200000091";
        // A code wider than seven digits is not cut: 12 digits, whose weighted sum is 532,
        // remainder 4.
        QTest::newRow("eight-digit code") << 12345678 << lastSecond << "2022123456784";
        // "20230000002" gives 2×5+2×7+3×8+2×15 = 78, remainder 1, so the year comes from the save,
        // not from Novo.
        QTest::newRow("saved after midnight")
            << 2 << QDateTime(QDate(2023, 1, 1), QTime(0, 0)) << "202300000021";
    }

    void protocolNumberAndQrCode() {
        QFETCH(int, code);
        QFETCH(QDateTime, savedAt);
        QFETCH(QString, protocolo);
        platform::Clock::setFixed(QDateTime(QDate(2022, 12, 31), QTime(23, 59, 59)));
        // The next COD_CONTRATO is set to the row's code, so the protocol is known in advance.
        suite.db.exec(QStringLiteral("ALTER TABLE contrato AUTO_INCREMENT = %1").arg(code));
        // Without any contract type, the type is not asked for.
        suite.db.exec(QStringLiteral("DELETE FROM tipo_contrato"));
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        suite.fillValid();
        suite.field("TIPO_CONTRATO").clear();
        // The clock moves between Novo and Save, to test which of the two moments gives the year.
        platform::Clock::setFixed(savedAt);
        QCOMPARE(saveAndTakeProtocol(w), protocolo);
        QCOMPARE(suite.dialogs.texts(),
                 QStringList{QStringLiteral("Contrato Gerado com Sucesso!\rCódigo:") + protocolo});
        QCOMPARE(suite.db.scalar("SELECT PROTOCOLO FROM contrato WHERE COD_CONTRATO = ?", {code})
                     .toString(),
                 protocolo);
        QCOMPARE(suite.db.scalar("SELECT COD_USUARIO FROM contrato").toInt(), suite.usuario);
        QCOMPARE(suite.db.scalar("SELECT COD_EMPRESA FROM contrato").toInt(), suite.empresa);
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), Dataset::State::Browse);
        QVERIFY(w->St_Assinatura->isVisible());
        QVERIFY(w->Tm_Assinatura->isActive());
        QVERIFY(w->Image1->isVisible());
        // The QR code shown after the save must read as the same protocol number.
        QCOMPARE(vtest::decodeQr(w->Image1->pixmap().toImage()), protocolo);
        QVERIFY(w->Btn_Novo->isEnabled());
        QVERIFY(!w->DbE_Cliente->isEnabled());
    }

    void ageCountsMillisecondsNotBirthdays_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("minor");
        // On 9 June 2022 a person born on 9 June 2004 has 6574 calendar days behind them. The
        // switch at 12:00 matches 18 × 365.25 = 6574.5 days counted from midnight of the birth
        // date.
        QTest::newRow("17 at 10:00") << QTime(10, 0) << true;
        QTest::newRow("18 from 12:00") << QTime(12, 0) << false;
    }

    void ageCountsMillisecondsNotBirthdays() {
        QFETCH(QTime, time);
        QFETCH(bool, minor);
        platform::Clock::setFixed(QDateTime(QDate(2022, 6, 9), time));
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        typeInto(w->DbE_Data_Nascimento, QStringLiteral("09062004"));
        tabOut();
        QCOMPARE(w->DbE_NomeResponsavel->isEnabled(), minor);
        QCOMPARE(w->CheckBox1->isEnabled(), !minor);
        // idade is also checked directly, so the window and the function must agree on 17 and 18.
        QCOMPARE(TFrm_Contrato::idade(QDate(2004, 6, 9), QDateTime(QDate(2022, 6, 9), time)),
                 minor ? 17 : 18);
    }

    // The row and its protocol number are one: a refused insert, or a failing second write,
    // stores nothing and gives the entry back as typed.
    void failedProtocolWriteRollsBackAndKeepsTheEntry_data() {
        QTest::addColumn<QString>("refused");
        QTest::newRow("first insert refused") << "INSERT";
        // A refused UPDATE fails the save as well, so the protocol is written by a second
        // statement after the insert.
        QTest::newRow("protocol write refused") << "UPDATE";
    }
    void failedProtocolWriteRollsBackAndKeepsTheEntry() {
        QFETCH(QString, refused);
        suite.db.exec(
            QStringLiteral(
                "CREATE TRIGGER contrato_sem_protocolo BEFORE %1 ON contrato FOR EACH ROW "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'protocolo recusado'")
                .arg(refused));
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        // The birth date is typed so that the guardian controls switch on as they do for a user;
        // fillValid then overwrites it, so it is set again.
        typeInto(w->DbE_Data_Nascimento, QStringLiteral("01012015"));
        tabOut();
        suite.fillValid();
        suite.field("DATA_NASCIMENTO").setValue(QDate(2015, 1, 1));
        suite.field("CPF_RESPONSAVEL").setValue(QStringLiteral("111.444.777-35"));
        suite.field("NOME_RESPONSAVEL").setValue(QStringLiteral("JOSE"));
        suite.dialogs.clear();
        QTest::mouseClick(w->Btn_Salvar, Qt::LeftButton);
        // The trigger is dropped at once so that the retry below can succeed.
        suite.db.exec(QStringLiteral("DROP TRIGGER contrato_sem_protocolo"));

        QCOMPARE(suite.dialogs.shown.size(), 1);
        QCOMPARE(suite.dialogs.shown.first().kind, Dialogs::Kind::Error);
        QVERIFY2(suite.dialogs.last().contains("protocolo recusado"),
                 qPrintable(suite.dialogs.last()));
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 0);
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), Dataset::State::Insert);
        // No code from the rolled-back insert stays in the record, so the retry inserts as new.
        QVERIFY(suite.field("COD_CONTRATO").isNull());
        QCOMPARE(w->DbE_Cliente->maskedText(), QStringLiteral("MARIA DA SILVA"));
        QCOMPARE(w->DbE_NomeResponsavel->maskedText(), QStringLiteral("JOSE"));
        QVERIFY(w->DbE_NomeResponsavel->isEnabled());
        QVERIFY(w->Btn_Salvar->isEnabled());
        QCOMPARE(w->Edt_Contrato->maskedText(), QString());
        QVERIFY(!w->St_Assinatura->isVisible());
        QVERIFY(!w->Tm_Assinatura->isActive());

        // The same entry saves once the server accepts it.
        const QString protocolo = saveAndTakeProtocol(w);
        QCOMPARE(suite.db.scalar("SELECT COUNT(*) FROM contrato").toInt(), 1);
        QCOMPARE(suite.db.scalar("SELECT PROTOCOLO FROM contrato").toString(), protocolo);
        QCOMPARE(suite.db.scalar("SELECT NOME_RESPONSAVEL FROM contrato").toString(),
                 QStringLiteral("JOSE"));
    }

    // After "Contrato Gerado com Sucesso!" the focus waits on Novo: the next Enter starts the
    // next contract instead of closing the window.
    void focusIsOnNovoAfterASave() {
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        suite.fillValid();
        QVERIFY(!saveAndTakeProtocol(w).trimmed().isEmpty());
        QTRY_VERIFY(w->Btn_Novo->hasFocus());
        // Enter goes to Novo, which has the focus, and starts a new entry instead of closing the
        // window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(w->isVisible());
        QCOMPARE(Dm_Dados->Qr_Contrato->state(), platform::Dataset::State::Insert);
        // The entry is cancelled so that the window is left idle.
        QTest::mouseClick(w->Btn_Cancelar, Qt::LeftButton);
    }

    // A real message box, closed with Enter, then the birth date typed at once: every digit
    // lands in the field the focus went on to.
    void birthDateTypedRightAfterTheCpfMessageIsKept() {
        // The recorder is off so that a real QMessageBox appears; onModal answers it with Enter.
        platform::Dialogs::setRecorder(nullptr);
        TFrm_Contrato* w = openAndStart();
        QVERIFY(w);
        typeInto(w->DbE_Cpf, QStringLiteral("12345678900"));
        QString shown;
        // The handler must be in place before tabOut, because the box opens modally during the Tab
        // that leaves the CPF field.
        auto box = vtest::onModal<QMessageBox>([&](QMessageBox* m) {
            shown = m->text();
            QTest::keyClick(m, Qt::Key_Return);
        });
        tabOut();
        // finish reports whether the box appeared and was handled, with failure() as the reason.
        QVERIFY2(box.finish(), box.failure());
        QCOMPARE(shown, QStringLiteral("CPF Inválido!"));
        // The window system gives the window back its activation as the box closes.
        QApplication::setActiveWindow(w);
        QTRY_VERIFY(w->DbE_Data_Nascimento->hasFocus());
        // The keys go to whatever widget has the focus, so a lost digit would show up in the date
        // comparison.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("01011990"));
        QCOMPARE(w->DbE_Data_Nascimento->maskedText(), QStringLiteral("01/01/1990"));
        // The recorder is back before Cancel, so any message Cancel raises is recorded instead of
        // blocking in a real box.
        platform::Dialogs::setRecorder(&suite.dialogs);
        QTest::mouseClick(w->Btn_Cancelar, Qt::LeftButton);
    }
};

VELUNOR_TEST(ContractWindowTest)
#include "tst_contract_window.moc"
