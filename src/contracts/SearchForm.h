#pragma once

#include <QList>
#include <initializer_list>

#include "platform/Dataset.h"
#include "platform/Form.h"
#include "platform/TableModel.h"

class QFrame;
class QLabel;
namespace platform {
class DataSource;
class DbGrid;
class MaskEdit;
}  // namespace platform

// A look-up window: a name search over a list. Enter or a double click on the list ends it
// with OK, and the caller reads the chosen row from Qr_pesquisa.
class SearchForm : public platform::Form {
    Q_OBJECT
public:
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
    SearchForm(QWidget* owner, const QString& sql,
               std::initializer_list<platform::FieldDef> fields);
    // Lays out the window: `leading` controls stand before the search field above the list.
    void buildSearch(const QList<QWidget*>& leading, const QList<platform::GridColumn>& columns);
    // A field of the chosen row; empty when the list has no current row.
    QString chosen(const QString& field) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key is refused.
    bool Edt_PesquisaKeyPress(QKeyEvent* key);
};
