#pragma once

#include "platform/Form.h"

class QFrame;
class QLabel;
namespace platform {
class Dataset;
class DataSource;
class DbGrid;
class MaskEdit;
}  // namespace platform

// The company's clients, one row per document number with its number of contracts, found by
// name; hands back the picked document number.
class TFrm_Pesquisa_Cliente_Contrato : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Pesquisa_Cliente_Contrato(QWidget* owner);

    // The picked client's document number; empty when the list has no current row.
    QString Qr_pesquisaCPF() const;

    QFrame* Panel1;
    QLabel* Label2;
    platform::MaskEdit* Edt_Pesquisa;
    platform::Dataset* Qr_pesquisa;
    platform::DataSource* Ds_PEsquisa;
    platform::DbGrid* DBGrid1;

public slots:
    void DBGrid1DblClick();
    void DBGrid1KeyPress();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key is refused.
    bool Edt_PesquisaKeyPress(QKeyEvent* key);
};
