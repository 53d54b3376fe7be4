/*
 * Declares the settings dialog that also edits the company record bound to Dm_Dados->Qr_Empresa.
 * Those controls stay locked until F12, and FormShow and Save are overridden to load and post that
 * record too.
 */
#pragma once

#include "settings/windows/U_Config_geral.h"

namespace platform {
class DataSource;
class DbEdit;
class DbMemo;
}  // namespace platform

// The general settings and, after F12, the company's record.
class TFrm_Config_geral_novo : public TFrm_Config_geral {
    Q_OBJECT
public:
    explicit TFrm_Config_geral_novo(QWidget* parent = nullptr);

    platform::DataSource* DataSource1;
    platform::DbEdit* Edt_Cnpj;
    platform::DbEdit* Edt_nome;
    platform::DbMemo* DBMemo1;
    platform::DbMemo* DBMemo2;

public slots:
    void FormShow() override;
    void Btn_SalvarClick() override;

protected:
    bool FormKeyDown(QKeyEvent* event) override;

private:
    void setCompanyFieldsLocked(bool locked);
};
