#pragma once

#include <QDialog>
#include <memory>

#include "reportengine/Page.h"
#include "reportengine/Renderers.h"

class QLabel;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QAction;
class QPrinter;

namespace reportengine {

class ReportSystem;

// The report preview: page navigation, zoom, print and save in the three file formats.
// Title, zoom and maximised state come from the ReportSystem.
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Shows pages it keeps a copy of.
    PreviewDialog(const PageSet& pages, ReportSystem* system, QWidget* parent = nullptr);
    // Shows pages of a source that outlives the dialog, laying out only the page on screen.
    PreviewDialog(PageSource& pages, ReportSystem* system, QWidget* parent = nullptr);
    ~PreviewDialog() override;

    int currentPage() const { return page_; }  // 1-based
    int pageCount() const { return source_->pageCount(); }
    int zoom() const { return zoom_; }
    PageSource& pages() const { return *source_; }

    // The save-dialog filters: "Adobe Acrobat (PDF) (*.pdf)" and so on.
    static QStringList saveFilters();

public slots:
    void showPage(int page);
    void firstPage() { showPage(1); }
    void previousPage() { showPage(page_ - 1); }
    void nextPage() { showPage(page_ + 1); }
    void lastPage() { showPage(pageCount()); }
    void setZoom(int percent);
    void zoomIn();
    void zoomOut();
    // Asks for a file (three formats) and writes it.
    void save();
    // Writes the report to a file in a format (what save() does after its dialog).
    void saveTo(const QString& path, FileFormat format);
    // Asks for a printer (QPrintDialog) and prints.
    void print();
    void printTo(QPrinter& printer);

private:
    void build();
    void render();

    std::unique_ptr<PageSet> ownPages_;
    std::unique_ptr<PageSetSource> ownSource_;
    PageSource* source_;
    int shownIndex_ = -1;  // the page held in shown_
    Page shown_;
    ReportSystem* system_;
    int page_ = 1;
    int zoom_ = 100;
    QToolBar* toolBar_;
    QScrollArea* scroll_;
    QLabel* image_;
    QSpinBox* pageBox_;
    QLabel* pageCountLabel_;
    QLabel* zoomLabel_;
    QAction* first_;
    QAction* previous_;
    QAction* next_;
    QAction* last_;
};

}  // namespace reportengine
