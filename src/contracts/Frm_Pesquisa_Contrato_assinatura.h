#pragma once

#include "platform/Form.h"

class QLabel;
class QFrame;
namespace platform {
class Dataset;
class DataSource;
class DatePicker;
class DbGrid;
class MaskEdit;
}  // namespace platform

// The contracts of one day, found by the client's name; hands back the picked protocol number.
class TFrm_Pesquisa_Contrato : public platform::Form {
    Q_OBJECT
public:
    explicit TFrm_Pesquisa_Contrato(QWidget* owner);

    // The picked contract's protocol number; empty when the list has no current row.
    QString Qr_pesquisaprotocolo() const;

    QFrame* Panel1;
    QLabel* Label1;
    platform::DatePicker* DateTimePicker1;
    QLabel* Label2;
    platform::MaskEdit* Edt_Pesquisa;
    platform::Dataset* Qr_pesquisa;
    platform::DataSource* Ds_PEsquisa;
    platform::DbGrid* DBGrid1;

public slots:
    void DateTimePicker1Change();
    void DBGrid1DblClick();
    void DBGrid1KeyPress();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key is refused.
    bool Edt_PesquisaKeyPress(QKeyEvent* key);
};
