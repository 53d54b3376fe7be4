#pragma once

#include "contracts/SearchForm.h"

// The company's clients, one row per document number with its number of contracts, found by
// name; hands back the picked document number.
class TFrm_Pesquisa_Cliente_Contrato : public SearchForm {
    Q_OBJECT
public:
    explicit TFrm_Pesquisa_Cliente_Contrato(QWidget* owner);

    // The picked client's document number; empty when the list has no current row.
    QString Qr_pesquisaCPF() const;

protected:
    void FormShow() override;
};
