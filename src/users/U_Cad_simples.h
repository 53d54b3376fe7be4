/*
 * Declares the dialog for the logged-in user's own record. FormShow and FormClose override
 * platform::Form hooks that reopen and close the shared user query, and Btn_SalvarClick saves it
 * with the password.
 */
#pragma once

#include "platform/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class DataSource;
class DbEdit;
}  // namespace platform

// The logged-in user's own name, phone and password.
class TFrm_Cad_simples : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Cad_simples(QWidget* owner = nullptr);

    QLabel* Label1;
    platform::DbEdit* Db_Ed_Cpf;
    platform::DbEdit* Db_Ed_nome;
    platform::DbEdit* DBEdit1;
    QLineEdit* Edt_Senha;
    QPushButton* Btn_Salvar;
    QPushButton* Btn_Cancelar;
    QPushButton* Btn_Sair;
    platform::DataSource* Ds_Usuario;

public slots:
    void FormShow() override;
    void Btn_SalvarClick();

protected:
    void FormClose() override;
};
