#pragma once

#include <memory>

#include "data/OperationLogStatements.h"
#include "platform/Form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class Dataset;
class DatePicker;
class DbGrid;
}  // namespace platform
namespace reportengine {
class RegisteredConnection;
}

// "Registro de Operações": the administrator's view of the record of operations, newest first,
// filtered by period, user, operation and protocol or document; prints what it lists.
class TFrm_Registro_Operacao : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Registro_Operacao(QWidget* owner = nullptr);
    ~TFrm_Registro_Operacao() override;

    // The report project that prints the list.
    static const QString kProjeto;

    QLabel* Label1;
    platform::DatePicker* Dt_Inicial;
    platform::DatePicker* Dt_Final;
    QComboBox* Cb_Usuario;
    QComboBox* Cb_Operacao;
    QLineEdit* Edt_Chave;
    QPushButton* Btn_Pesquisar;
    QPushButton* Btn_Imprimir;
    QPushButton* Btn_Sair;
    platform::DbGrid* DBGrid1;
    platform::Dataset* Qr_Registro;
    platform::Dataset* Qr_Usuarios;

    // The filters as chosen now.
    oplog::sql::Filter filter() const;

public slots:
    void FormShow() override;
    void Btn_PesquisarClick();
    void Btn_ImprimirClick();

protected:
    void FormClose() override;
    // Esc closes it, as it closes the report criteria window.
    bool FormKeyPress(QKeyEvent* event) override;

private:
    void buildLayout();
    void fillUserList();
    void recordPrint(const oplog::sql::Filter& filter);
    std::unique_ptr<reportengine::RegisteredConnection> Rv_Registro;
};
