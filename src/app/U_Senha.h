#pragma once

#include "platform/Form.h"

class QLineEdit;
class QPushButton;
class QLabel;
namespace platform {
class Dataset;
class MaskEdit;
}  // namespace platform

// The login: a user's CPF and password; fills the session.
class TFrmSenha : public platform::Form {
    Q_OBJECT
public:
    explicit TFrmSenha(QWidget* owner = nullptr);

    QLabel* Label1;
    platform::MaskEdit* Edt_login;
    QLabel* Label2;
    QLineEdit* Edt_Senha;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    // Shown at a lock: a login here is recorded as the unlock.
    bool lockLogin = false;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void recordLogin(const platform::Dataset& login);
    void clearAndRefocus();
    void centreOnScreen();
    QWidget* owner_;
};
