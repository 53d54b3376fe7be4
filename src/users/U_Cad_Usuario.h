#pragma once

#include "platform/RecordForm.h"

class QLabel;
class QLineEdit;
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

// User administration: the users of the settings' company, their levels and passwords.
class TFrm_Cad_Usuario : public platform::RecordForm {
    Q_OBJECT
public:
    explicit TFrm_Cad_Usuario(QWidget* owner = nullptr);

    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QLabel* Label1;
    platform::DbEdit* Db_Ed_Cpf;
    platform::DbComboBox* Db_Cb_Situacao;
    platform::DbEdit* Db_Ed_nome;
    platform::DbComboBox* Db_Cb_Nivel;
    QLineEdit* Edt_Senha;
    platform::DbEdit* Db_Ed_Telefone;
    QPushButton* Btn_Novo;
    QPushButton* Btn_Salvar;
    QPushButton* Btn_Cancelar;
    QPushButton* Btn_Excluir;
    QPushButton* Btn_Sair;
    platform::DbGrid* DBGrid1;
    platform::DataSource* Ds_Usuario;

public slots:
    void FormShow();
    void Ds_UsuarioDataChange(platform::Field* field);
    void Ds_UsuarioStateChange();
    void Btn_NovoClick();
    void Db_Ed_CpfExit();
    void Btn_SalvarClick();
    void Btn_CancelarClick();
    void Btn_ExcluirClick();
    void DBGrid1DblClick();
    void DBGrid1KeyPress();

protected:
    void formShow() override { FormShow(); }
    bool editing() const override;
    void cancelEditing() override { Btn_CancelarClick(); }
    void formClose() override;

private:
    QWidget* buildEntryPage();
    QWidget* buildListPage();
    void rejectCpf(const QString& message);
};
