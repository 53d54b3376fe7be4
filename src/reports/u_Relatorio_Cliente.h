#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <optional>

#include "data/ReportStatements.h"
#include "platform/DataSource.h"
#include "platform/DatePicker.h"
#include "platform/DbControls.h"
#include "platform/Form.h"
#include "platform/MaskEdit.h"
#include "reportengine/DatasetConnection.h"
#include "reports/RadioGroup.h"
#include "reports/RevocationColumns.h"

// The report criteria: dates, client and (for administrators) users, and the kind of report;
// "Gerar" assembles the statements and runs the matching report project.
class TFrm_Relatorio_Cliente : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Relatorio_Cliente(QWidget* parent = nullptr);
    ~TFrm_Relatorio_Cliente() override;

    QLabel* Panel1;
    QWidget* Pn_relatorio;
    platform::DatePicker* Dt_Inicial;
    platform::DatePicker* Dt_Final;
    platform::MaskEdit* Me_Cpf;
    QToolButton* SB_Pesquisar;
    platform::DataSource* Ds_Cliente;
    platform::DbEdit* DbE_Cliente;
    platform::DbEdit* DbE_Data_Nascimento;
    QWidget* Pn_usuario;
    QListWidget* List_Usuario;
    reports::RadioGroup* RadioGroup1;
    QWidget* Panel2;
    QPushButton* Btn_Salvar;
    QPushButton* Btn_Cancelar;
    QPushButton* Btn_Sair;
    platform::Dataset* Qr_Cabecalho;
    platform::Dataset* Qr_Detalhe;
    std::unique_ptr<reportengine::RegisteredConnection> Rv_Cabecalho;
    std::unique_ptr<reportengine::RegisteredConnection> Dv_Detalhe;
    // The same two connections with the revoked contracts marked, under the same names.
    std::unique_ptr<reports::ReportRevocations> Revogacoes;

    static constexpr int kHeight = 320;
    static constexpr int kHeightWithUsers = 588;

    // The criteria as they stand in the window.
    reports::ReportCriteria criteria() const;
    // True when dates and CPF are what a reset leaves.
    bool criteriaAtDefaults() const;

public slots:
    void FormShow() override;
    void FormClose() override;
    void Btn_SalvarClick();
    void Btn_CancelarClick();
    void Me_CpfExit();
    void SB_PesquisarClick();

public:
    // Esc: back to the defaults when criteria were changed, otherwise close.
    bool FormKeyPress(QKeyEvent* event) override;

protected:
private:
    void buildLayout();
    void fillUserList();
    bool cpfIsBlank() const;
    void clearCpf();
    void openStatement(platform::Dataset* query, const reports::ReportStatement& statement);
    void setReportParams(const reports::ReportCriteria& criteria);
    void recordRun(const reports::ReportCriteria& criteria);
    // The client search; the picked document number, or nothing when the user gave up.
    std::optional<QString> pesquisaCliente();
};
