#pragma once

#include "platform/Form.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace platform {
class Dataset;
class DataSource;
class DatePicker;
class DbEdit;
class DbGrid;
class Field;
class StatusBar;
}  // namespace platform

// One client's contracts in a date range; Enter or a double click opens a contract's stored
// document.
class TFrm_Contrato_Cliente : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Contrato_Cliente(QWidget* owner);

    static const QString kCpfNaoCadastrado;
    static const QString kStatusText;

    QFrame* Pn_relatorio;
    QLabel* Label1;
    platform::DatePicker* Dt_Inicial;
    QLabel* Label2;
    platform::DatePicker* Dt_Final;
    QLabel* Label3;
    QLineEdit* Me_Cpf;
    QToolButton* SB_Pesquisar;
    QLabel* Label4;
    platform::DbEdit* DbE_Cliente;
    QLabel* Label5;
    platform::DbEdit* DbE_Data_Nascimento;
    platform::DataSource* Ds_Cliente;
    platform::Dataset* Qr_Mostra_Contrato;
    platform::DataSource* Ds_Mostra;
    platform::DbGrid* DBGrid1;
    platform::StatusBar* StatusBar1;
    // The data subject's dossier: the date the person asked for it, and the button.
    QLabel* Label6;
    platform::DatePicker* Dt_Solicitacao;
    QPushButton* Btn_Dossie;
    static const QString kInformeDocumento;
    static const QString kSolicitacaoFutura;

public slots:
    void Dt_InicialChange();
    void Ds_ClienteDataChange(platform::Field* field);
    void Me_CpfExit();
    void SB_PesquisarClick();
    void DBGrid1DblClick();
    void DBGrid1KeyPress();
    void Btn_DossieClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key is handled.
    bool Me_CpfKeyDown(QKeyEvent* key);
    void openCurrentDocument();
};
