#pragma once

#include <QJsonObject>

#include "platform/Form.h"
#include "settings/windows/DatabaseEdits.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The general settings: database, webservice host and company code of config.ini.
class TFrm_Config_geral : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Config_geral(QWidget* parent = nullptr);

    QLineEdit* Edt_Host;
    QLineEdit* Edt_User;
    QLineEdit* Edt_senha;
    QLineEdit* Edt_Base;
    QLineEdit* Edt_Host_Web_Service;
    QLineEdit* Edt_Empresa;
    QPushButton* Btn_Salvar;
    QPushButton* Btn_Sair;

public slots:
    void FormShow() override;
    virtual void Btn_SalvarClick();

protected:
    // A navy band with a large white title, as each section of the window has.
    QWidget* sectionBand(const QString& title);
    void addButtons();
    bool loadSettingsKeys();
    // False, after telling the user, when a database value cannot be stored as typed.
    bool databaseValuesStorable() const;
    settings::DatabaseEdits databaseEdits() const {
        return {Edt_Host, Edt_User, Edt_senha, Edt_Base};
    }
    // False, after the missing-file message, when config.ini is gone: nothing was written.
    bool saveSettingsKeys();
    QVBoxLayout* layout_;

private:
    // The values as shown and as they will be saved, to record what changed.
    QJsonObject settingsValues() const;
    void recordSettingsChange() const;
    QJsonObject shownValues_;
};
