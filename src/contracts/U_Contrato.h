#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Form.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QFileDialog;

namespace platform {
class Dataset;
class DataSource;
class DbComboBox;
class DbEdit;
class MaskEdit;
class StatusBar;
}  // namespace platform
namespace lgpd {
class RevocationPoll;
}

// "Contrato LGPD": enters one consent contract, issues its protocol number and QR code, and
// follows its signature.
class TFrm_Contrato : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Contrato(QWidget* owner);
    ~TFrm_Contrato() override;

    // The items of the document-type list, in order.
    static const QStringList kTiposDocumento;
    // The 27 federal units, in the order of the state list.
    static const QStringList kEstados;

    // Whole years between `now` and `birth` at midnight: the absolute difference in
    // milliseconds, integer-divided by 365.25 days. Not the calendar age.
    static int idade(const QDate& birth, const QDateTime& now);
    // Year (four digits) + code as "0000000" (longer codes in full) + mod-11 check digit.
    static QString numeroProtocolo(int year, int codContrato);

    QLabel* Lb_Titulo;
    QLabel* Lb_Contrato;
    platform::MaskEdit* Edt_Contrato;
    QToolButton* SB_Pesquisar;
    QLabel* Lb_Data;
    platform::DbEdit* DbE_Data;
    QLabel* Lb_Hora;
    platform::DbEdit* DbE_Hora;
    QLabel* Lb_Tipo_Documento;
    platform::DbComboBox* DBComboBox1;
    QLabel* LB_Documento;
    platform::DbEdit* DbE_Cpf;
    QLabel* Lb_Data_Nascimento;
    platform::DbEdit* DbE_Data_Nascimento;
    QLabel* Lb_Cliente;
    platform::DbEdit* DbE_Cliente;

    QGroupBox* Gb_Responsavel;
    QCheckBox* CheckBox1;
    QLabel* Lb_Cpf_Responsavel;
    platform::DbEdit* DbE_Cpf_Responsavel;
    QLabel* Lb_NomeResponsavel;
    platform::DbEdit* DbE_NomeResponsavel;

    QGroupBox* Gb_Residencia;
    QLabel* Lb_Cidade;
    platform::DbEdit* Dbe_Cidade;
    QLabel* Lb_Estado;
    platform::DbComboBox* Dcb_Estado;

    QGroupBox* Gb_Contato;
    QLabel* Lb_Telefone;
    platform::DbEdit* DbE_Telefone;
    QLabel* Lb_Email;
    platform::DbEdit* DbE_Email;

    QGroupBox* Gb_Dados_Contrato;
    QLabel* Lb_Numero_Atendimento;
    platform::DbEdit* Edt_Numero_Atendimento;
    QLabel* Lb_Opcao;
    platform::DbComboBox* DbCbTipoAtende;

    QLabel* Image1;
    platform::StatusBar* St_Assinatura;
    QFrame* Pn_Contrato_assina;
    QPushButton* btn_download_contrato;
    QPushButton* btn_upload_contrato;
    QPushButton* btn_contrato;
    // The revocation of a signed contract's consent, and when it happened.
    QPushButton* Btn_Revogar;
    QLabel* Lb_Revogado;

    QPushButton* Btn_Novo;
    QPushButton* Btn_Salvar;
    QPushButton* Btn_Cancelar;
    QPushButton* Btn_Excluir;
    QPushButton* Btn_Sair;

    platform::DataSource* Ds_Contrato;
    platform::Dataset* Qr_Lista_tipo_contrato;
    QTimer* Tm_Assinatura;
    QFileDialog* OpenDialog1;
    // Picks the file to upload; empty text when the user cancels. Shows OpenDialog1 unless
    // replaced (tests choose the file themselves).
    std::function<QString()> escolheArquivo;

    bool valida_obrigatorio(platform::MaskEdit* control, const QString& pattern,
                            const QString& message);

public slots:
    void FormCreate();
    void FormResize();
    void Ds_ContratoStateChange();
    void Btn_NovoClick();
    void Btn_SalvarClick();
    void Btn_CancelarClick();
    void Btn_ExcluirClick();
    void DBComboBox1Change();
    void DBComboBox1Exit();
    void DbE_CpfExit();
    void DbE_Data_NascimentoExit();
    void CheckBox1Click();
    void DbE_Cpf_ResponsavelExit();
    void DbE_EmailExit();
    bool exitChecksPass();
    bool refuse(QWidget* control, const QString& message);
    void SB_PesquisarClick();
    void Tm_AssinaturaTimer();
    void btn_contratoClick();
    void btn_download_contratoClick();
    void btn_upload_contratoClick();
    void Btn_RevogarClick();

protected:
    void FormShow() override;
    bool FormKeyPress(QKeyEvent* event) override;
    bool FormCloseQuery() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct GuardianControls {
        bool checkBox;
        bool cpf;
        bool nome;
    };

    void buildControls();
    void buildLayout();
    void connectHandlers();
    platform::Dataset* contrato() const;
    bool entering() const;
    // No signature recorded yet: only then may the client's data still change.
    bool awaitingSignature() const;
    QString tipoDocumento() const;
    void enableGuardian(bool on);
    void clearGuardianData();
    GuardianControls guardianControls() const;
    void restoreGuardianControls(const GuardianControls& state);
    void refocusLater(QWidget* control);
    void closeStatusQuery();
    void hideSignatureArea();
    void resetWindow();
    bool requiredFieldsPresent();
    QString issueProtocol();
    void drawQrCode(const QString& text);
    void showStatus(const QString& status, const QString& localArquivo);
    void closeAll();
    void loadContract(const QString& protocolo);
    void openStatusQuery();
    void buildRevocationControls();
    void readRevocation();
    void forgetRevocation();
    void updateRevocation();
    void showRevokeOutcome(int outcome, const std::optional<QDateTime>& when);
    // The record of an operation on the contract shown.
    void recordOnContract(const QString& operacao, const QJsonObject& detalhes = {});
    void removeContractRecorded();

    // The location of the stored document as the last poll read it.
    QString localArquivo_;
    // A poll has failed and its error was shown; later failures stay silent.
    bool pollFailing_ = false;
    // The shown contract's signature and revocation as the last status read found them.
    bool assinado_ = false;
    std::optional<QDateTime> revogadoEm_;
    std::unique_ptr<lgpd::RevocationPoll> revocationPoll_;
};
