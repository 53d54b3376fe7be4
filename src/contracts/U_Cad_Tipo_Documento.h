#pragma once

#include "platform/RecordForm.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
namespace platform {
class DataSource;
class DbComboBox;
class DbEdit;
class DbGrid;
class Field;
}  // namespace platform

// The contract types ("Opções de Contratos"): list, create, edit, (de)activate and delete.
class TFrm_Cad_Tipo_Documento : public platform::RecordForm {
    Q_OBJECT
public:
    explicit TFrm_Cad_Tipo_Documento(QWidget* owner = nullptr);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QLabel* Label1;
    platform::DbEdit* Db_Ed_Cpf;
    platform::DbComboBox* Db_Cb_Situacao;
    platform::DbEdit* Db_Ed_nome;
    QPushButton* Btn_Novo;
    QPushButton* Btn_Salvar;
    QPushButton* Btn_Cancelar;
    QPushButton* Btn_Excluir;
    QPushButton* Btn_Sair;
    platform::DbGrid* DBGrid1;
    platform::DataSource* Ds_Tipo_contrato;
    platform::DataSource* Ds_lista_Usuarios;

public slots:
    void FormShow();
    void Btn_NovoClick();
    void Btn_SalvarClick();
    void Btn_CancelarClick();
    void Btn_ExcluirClick();
    void Btn_SairClick();
    void DBGrid1DblClick();
    void DBGrid1KeyPress();
    void Ds_UsuarioStateChange();
    void Ds_UsuarioDataChange(platform::Field* field);

protected:
    void formShow() override { FormShow(); }
    bool editing() const override;
    void cancelEditing() override { Btn_CancelarClick(); }
    void formClose() override;

private:
    QWidget* buildEntryPage();
    QWidget* buildListPage();
};
