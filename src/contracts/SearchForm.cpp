/*
 * Base of the look-up dialogs. It owns a query on the data module's connection, a data source over
 * it, a top panel with a search field, and a grid over the query. A subclass passes the SQL and
 * field list to the constructor, then calls buildSearch once to create, lay out and connect the
 * search field and grid. Key presses in the search field pass through eventFilter to
 * Edt_PesquisaKeyPress and searchNamePrefix. A double click or Enter in the grid accepts the
 * dialog, and the caller reads the current row through chosen.
 */
#include "contracts/SearchForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "contracts/IncrementalSearch.h"
#include "data/U_Dm_Dados.h"
#include "platform/Application.h"
#include "platform/DataSource.h"
#include "platform/DbGrid.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"

SearchForm::SearchForm(QWidget* owner, const QString& sql,
                       std::initializer_list<platform::FieldDef> fields)
    : platform::Form(owner) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Panel1 = platform::named(new QFrame(this), "Panel1");
    Qr_pesquisa = new platform::Dataset(Dm_Dados->Conexao, this, QStringLiteral("Qr_pesquisa"));
    Qr_pesquisa->setSql(sql);
    Qr_pesquisa->addFields(fields);
    Ds_PEsquisa = new platform::DataSource(this, QStringLiteral("Ds_PEsquisa"), Qr_pesquisa);
}

void SearchForm::buildSearch(const QList<QWidget*>& leading,
                             const QList<platform::GridColumn>& columns) {
    Label2 = platform::label(Panel1, "Label2", QStringLiteral("Pesquisa:"));
    Edt_Pesquisa = new platform::MaskEdit(Panel1, QStringLiteral("Edt_Pesquisa"));
    // Typing in upper case matches the upper-cased text that searchNamePrefix builds for its
    // prefix search.
    Edt_Pesquisa->setUpperCase(true);
    auto* top = new QHBoxLayout(Panel1);
    for (QWidget* w : leading)
        top->addWidget(w);
    top->addWidget(Label2);
    top->addWidget(Edt_Pesquisa, 1);

    DBGrid1 = new platform::DbGrid(this, QStringLiteral("DBGrid1"));
    DBGrid1->setDataset(Qr_pesquisa, columns);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(DBGrid1, 1);
    setTabOrder(Edt_Pesquisa, DBGrid1);

    Edt_Pesquisa->installEventFilter(this);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::dblClick, this,
                             &SearchForm::DBGrid1DblClick);
    platform::connectGuarded(DBGrid1, &platform::DbGrid::enterPressed, this,
                             &SearchForm::DBGrid1KeyPress);
}

QString SearchForm::chosen(const QString& field) const {
    // Both checks are needed: a closed query has no fields to read, and an empty one has no
    // current row. Callers test for the empty string returned here.
    if (!Qr_pesquisa->isActive() || Qr_pesquisa->isEmpty())
        return QString();
    return Qr_pesquisa->fieldByName(field).asString();
}

bool SearchForm::Edt_PesquisaKeyPress(QKeyEvent* key) {
    // Esc neither restores the field nor closes the window here.
    if (key->key() == Qt::Key_Escape)
        return true;
    return searchNamePrefix(Qr_pesquisa, Edt_Pesquisa, key);
}

void SearchForm::DBGrid1DblClick() {
    // Both grid actions end the dialog with Accepted, even on an empty list. The caller then gets
    // an empty value from chosen.
    done(QDialog::Accepted);
}

void SearchForm::DBGrid1KeyPress() {
    done(QDialog::Accepted);
}

bool SearchForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edt_Pesquisa && event->type() == QEvent::KeyPress) {
        bool refused = false;
        // refused starts false, so the key goes on to the base filter unless the handler ran and
        // returned true.
        platform::guarded([&] { refused = Edt_PesquisaKeyPress(static_cast<QKeyEvent*>(event)); });
        // Returning true stops the event before the line edit receives it, so the refused
        // character is never typed.
        if (refused)
            return true;
    }
    return platform::Form::eventFilter(watched, event);
}
