#pragma once

#include "contracts/SearchForm.h"

namespace platform {
class DatePicker;
}  // namespace platform

// The contracts of one day, found by the client's name; hands back the picked protocol number.
class TFrm_Pesquisa_Contrato : public SearchForm {
    Q_OBJECT
public:
    explicit TFrm_Pesquisa_Contrato(QWidget* owner);

    // The picked contract's protocol number; empty when the list has no current row.
    QString Qr_pesquisaprotocolo() const;

    QLabel* Label1;
    platform::DatePicker* DateTimePicker1;

public slots:
    void DateTimePicker1Change();

protected:
    void FormShow() override;
};
