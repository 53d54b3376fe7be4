#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "reportengine/Page.h"
#include "reportengine/Renderers.h"

class QWidget;

namespace reportengine {

class LayoutEngine;
class PreviewDialog;

// The report engine's settings and destinations; stands for the data module's
// RvSystemMostraRelatorio. Its defaults are the program's settings:
// no set-up step before a run, a status window while generating, a modal maximised preview at
// zoom 100 from which the user may print or save, millimetres, scale 100.
class ReportSystem : public QObject {
    Q_OBJECT
public:
    enum class Destination { Preview, File, Printer };

    explicit ReportSystem(QObject* parent = nullptr);

    // Titles: set-up dialog (kept as data: there is none), status window, preview, print job.
    QString titleSetup = QStringLiteral("Quillane Ltda");
    QString titleStatus = QStringLiteral("Report Status");
    QString titlePreview = QStringLiteral("RELATÓRIOS");
    QString titlePrintJob = QStringLiteral("Quillane Ltda");
    // Status lines; %p is the page number.
    QString statusGenerating = QStringLiteral("Generating page %p");
    QString statusPrinting = QStringLiteral("Printing page %p");

    bool showStatus = true;  // the status window while generating and printing
    // Kept as data: the engine has no set-up dialog, previews modally and maximised at 100 %,
    // and lays out in millimetres at true size, whatever these say.
    bool setupBeforeRun = false;
    bool previewModal = true;
    bool previewMaximized = true;
    int previewZoom = 100;
    double unitsFactor = 25.4;
    double scaleX = 100, scaleY = 100;

    // Where a run goes. Preview by default; File writes outputFileName in outputFormat
    // (taken from the file's extension when it names one of the three formats); Printer
    // prints on the default printer without a dialog.
    Destination destination = Destination::Preview;
    FileFormat outputFormat = FileFormat::Pdf;
    QString outputFileName;

    // Paginates with the status window ("Generating page %p"), then delivers the pages, each
    // laid out when the destination comes to it: the preview shows the first page while the
    // others wait, a file is written page by page.
    void execute(LayoutEngine& layout, const QString& title);
    // Lays out every page, with the status window.
    PageSet generate(LayoutEngine& layout);
    // Sends pages to the destination; with the preview, returns when it is closed.
    void deliver(const PageSet& pages);
    void deliver(PageSource& pages);

    // Prints pages with the "Printing page %p" status (used by the preview).
    void print(const PageSet& pages, class QPrinter& printer, QWidget* parent = nullptr);
    void print(PageSource& pages, class QPrinter& printer, QWidget* parent = nullptr);
    // Writes pages to a file with the status window.
    void save(const PageSet& pages, FileFormat format, const QString& path,
              QWidget* parent = nullptr);
    void save(PageSource& pages, FileFormat format, const QString& path, QWidget* parent = nullptr);

    int lastPageCount() const { return lastPageCount_; }
    QString lastStatus() const { return lastStatus_; }

signals:
    // Every status line shown ("Generating page 3").
    void statusChanged(const QString& text);
    // The preview is about to run its modal loop (tests drive it from here).
    void previewOpened(reportengine::PreviewDialog* preview);

private:
    // Runs body with a page callback that shows `pattern` in the status window.
    void withStatus(const QString& pattern, QWidget* parent,
                    const std::function<void(const std::function<void(int)>&)>& body);

    int lastPageCount_ = 0;
    QString lastStatus_;
};

}  // namespace reportengine
