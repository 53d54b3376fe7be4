/*
 * Declares the contract-type window: public pointers to its three entry controls and two data
 * sources, the slots for the New button and for the record's state and data notices, and the
 * RecordForm hooks for closing, saving and deleting.
 */
#pragma once

#include "platform/RecordForm.h"

namespace platform {
class DataSource;
class DbComboBox;
class DbEdit;
class Field;
}  // namespace platform

// The contract types ("Opções de Contratos"): list, create, edit, (de)activate and delete.
class TFrm_Cad_Tipo_Documento : public platform::RecordForm {
    Q_OBJECT
public:
    explicit TFrm_Cad_Tipo_Documento(QWidget* owner = nullptr);

    platform::DbEdit* Db_Ed_Cpf;
    platform::DbComboBox* Db_Cb_Situacao;
    platform::DbEdit* Db_Ed_nome;
    platform::DataSource* Ds_Tipo_contrato;
    platform::DataSource* Ds_lista_Usuarios;

public slots:
    void FormShow() override;
    void Btn_NovoClick();
    void Ds_UsuarioStateChange();
    void Ds_UsuarioDataChange(platform::Field* field);

protected:
    void FormClose() override;
    void postRecord(platform::Dataset& record) override;
    void removeRecord(platform::Dataset& record) override;

private:
    QWidget* buildEntryPanel();
};
