#pragma once

#include "platform/RecordForm.h"

class QLineEdit;
namespace platform {
class DataSource;
class DbComboBox;
class DbEdit;
class Field;
}  // namespace platform

// User administration: the users of the settings' company, their levels and passwords.
class TFrm_Cad_Usuario : public platform::RecordForm {
    Q_OBJECT
public:
    explicit TFrm_Cad_Usuario(QWidget* owner = nullptr);

    platform::DbEdit* Db_Ed_Cpf;
    platform::DbComboBox* Db_Cb_Situacao;
    platform::DbEdit* Db_Ed_nome;
    platform::DbComboBox* Db_Cb_Nivel;
    QLineEdit* Edt_Senha;
    platform::DbEdit* Db_Ed_Telefone;
    platform::DataSource* Ds_Usuario;

public slots:
    void FormShow() override;
    void Ds_UsuarioDataChange(platform::Field* field);
    void Ds_UsuarioStateChange();
    void Btn_NovoClick();
    void Db_Ed_CpfExit();

protected:
    void FormClose() override;
    // A user and the user's password are stored together.
    void postRecord(platform::Dataset& record) override;
    void removeRecord(platform::Dataset& record) override;
    // A typed password must not carry over to the next user.
    void recordClosed() override;

private:
    QWidget* buildEntryPanel();
    void rejectCpf(const QString& message);
};
