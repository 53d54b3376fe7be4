#pragma once

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <memory>

#include "contracts/U_Contrato.h"
#include "data/U_Dm_Dados.h"
#include "platform/Clock.h"
#include "platform/DbControls.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "support/TestDb.h"

namespace vtest {

// A suite's database with one company, a logged-in user and contract types; a fresh data
// module and message recorder for every test.
class ContractSuite {
public:
    explicit ContractSuite(const QString& name) : db(name) {}

    // From the suite's initTestCase: fails it with the reason when the server is not there.
    void start() {
        VTEST_REQUIRE_DB(db);
        empresa = db.addCompany(QStringLiteral("EMPRESA TESTE"));
        outraEmpresa = db.addCompany(QStringLiteral("OUTRA EMPRESA"));
        usuario = db.addUser(empresa, QStringLiteral("111.444.777-35"), QStringLiteral("abc"),
                             QStringLiteral("ADMIN"));
    }

    void init(const QString& hostWebservice = QString()) {
        // A test that failed before dropping its trigger must not spoil the next one.
        db.dropTriggers();
        db.exec(QStringLiteral("DELETE FROM contrato"));
        db.exec(QStringLiteral("DELETE FROM tipo_contrato"));
        tipoAtivo = db.addContractType(QStringLiteral("ATENDIMENTO"), 1);
        dm = std::make_unique<DataModuleFixture>(db, empresa, hostWebservice);
        Sessao.cod_usuario = usuario;
        Sessao.token = QStringLiteral("tok123");
        dialogs = {};
        platform::Dialogs::setRecorder(&dialogs);
        platform::Shell::setRecorder(&shell);
        shell.calls.clear();
    }

    void cleanup() {
        window.reset();
        dm.reset();
        platform::Dialogs::setRecorder(nullptr);
        platform::Shell::setRecorder(nullptr);
        platform::Clock::reset();
    }

    // The real window, shown and active.
    TFrm_Contrato* open() {
        window = std::make_unique<TFrm_Contrato>(nullptr);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        return window.get();
    }

    platform::Field& field(const char* name) const {
        return Dm_Dados->Qr_Contrato->fieldByName(QString::fromLatin1(name));
    }

    // A complete adult's contract after Novo, set straight into the record.
    void fillValid() const {
        field("CPF").setValue(QStringLiteral("123.456.789-09"));
        field("DATA_NASCIMENTO").setValue(QDate(1990, 1, 1));
        field("NOME_CONTRATO").setValue(QStringLiteral("MARIA DA SILVA"));
        field("CIDADE").setValue(QStringLiteral("CAMPINAS"));
        field("ESTADO").setValue(QStringLiteral("SP"));
        field("TELEFONE").setValue(QStringLiteral("(19)9 1234-5678"));
        field("TIPO_CONTRATO").setValue(tipoAtivo);
    }

    TestDb db;
    int empresa = 0;
    int outraEmpresa = 0;
    int usuario = 0;
    int tipoAtivo = 0;
    std::unique_ptr<DataModuleFixture> dm;
    std::unique_ptr<TFrm_Contrato> window;
    platform::Dialogs::Recorder dialogs;
    platform::Shell::Recorder shell;
};

// Puts the focus on an edit and types over its text.
inline void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Leaves the focused control with Tab.
inline void tabOut() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

// The text that the QR code drawn in the image reads as; empty when nothing decodes.
QString decodeQr(const QImage& image);

}  // namespace vtest
