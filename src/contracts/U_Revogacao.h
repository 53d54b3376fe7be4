#pragma once

#include "platform/Form.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Revogar Consentimento": the channel through which the client asked and the reason, both
// required before the contract window asks for the confirmation.
class TFrm_Revogacao : public platform::Form {
    Q_OBJECT
public:
    // `contrato` names the contract being revoked (protocol and client) at the top.
    TFrm_Revogacao(QWidget* owner, const QString& contrato);

    QString canal() const;
    QString motivo() const;

    QLabel* Lb_Contrato;
    QLabel* Lb_Canal;
    QComboBox* Cb_Canal;
    QLabel* Lb_Motivo;
    QPlainTextEdit* Mm_Motivo;
    QPushButton* Btn_Revogar;
    QPushButton* Btn_Cancelar;

public slots:
    void Btn_RevogarClick();

protected:
    bool FormKeyPress(QKeyEvent* event) override;
};
