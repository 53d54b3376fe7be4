#pragma once

#include "platform/Form.h"
#include "settings/windows/DatabaseEdits.h"

class QLineEdit;
class QPushButton;

// The database settings, offered when the connection cannot be set up at start.
class TFrm_Config_base : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Config_base(QWidget* parent = nullptr);
    // Makes this window what start-up offers when the connection cannot be set up.
    static void installAsStartupRetry();

    QLineEdit* Edt_Host;
    QLineEdit* Edt_User;
    QLineEdit* Edt_senha;
    QLineEdit* Edt_Base;
    QPushButton* Btn_Salvar;
    QPushButton* Btn_Sair;

public slots:
    void FormShow() override;
    void Btn_SalvarClick();

protected:
private:
    settings::DatabaseEdits databaseEdits() const {
        return {Edt_Host, Edt_User, Edt_senha, Edt_Base};
    }
};
