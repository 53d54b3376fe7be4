/*
 * Runs a report to its destination and shows a status window while long jobs run. execute and
 * generate both bind the layout first, then paginate or lay out inside withStatus, whose page
 * callback builds the status line, stores it and emits statusChanged. deliver then hands a page
 * source to the modal preview, a file or the default printer. Each PageSet overload wraps the set
 * in a PageSetSource and forwards to the PageSource version. lastPageCount_ and lastStatus_ keep
 * the result of the latest run for callers to read.
 */
#include "reportengine/ReportSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <memory>

#include "reportengine/Layout.h"
#include "reportengine/PreviewDialog.h"
#include "reportengine/ReportError.h"
#include "reportengine/StatusWindow.h"

namespace reportengine {

namespace {
// Shortest gap in milliseconds between repaints of the status window; pages that arrive sooner
// still update lastStatus_ and emit the signal.
constexpr qint64 kStatusRepaintMs = 100;
}

ReportSystem::ReportSystem(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("RvSystemMostraRelatorio"));
}

void ReportSystem::withStatus(const QString& pattern, QWidget* parent,
                              const std::function<void(const std::function<void(int)>&)>& body) {
    std::unique_ptr<StatusWindow> window;
    // The window is made only when showStatus is set and a QApplication (not a bare
    // QCoreApplication) runs, so headless runs still get statusChanged and lastStatus_ without a
    // widget; the unique_ptr destroys the window when withStatus returns or body throws.
    if (showStatus && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        window = std::make_unique<StatusWindow>(titleStatus, parent);
    }
    // The window is repainted a few times a second, not for every page: pages come far faster
    // than anyone reads, and each repaint costs more than laying a page out.
    QElapsedTimer sinceShown;
    // sinceShown starts invalid, so the first page always paints and later ones only after 100 ms.
    // Every %p is replaced: "Generating page %p" with page 3 gives "Generating page 3".
    body([&](int page) {
        const QString text = QString(pattern).replace(QLatin1String("%p"), QString::number(page));
        lastStatus_ = text;
        emit statusChanged(text);
        if (window && (!sinceShown.isValid() || sinceShown.elapsed() >= kStatusRepaintMs)) {
            window->setText(text);
            sinceShown.start();
        }
    });
}

PageSet ReportSystem::generate(LayoutEngine& layout) {
    PageSet pages;
    layout.bind();  // unknown connections and fields fail before any window shows
    withStatus(statusGenerating, nullptr,
               [&](const std::function<void(int)>& onPage) { pages = layout.run(onPage); });
    lastPageCount_ = pages.pageCount();
    return pages;
}

void ReportSystem::execute(LayoutEngine& layout, const QString& title) {
    layout.bind();  // unknown connections and fields fail before any window shows
    withStatus(statusGenerating, nullptr,
               [&](const std::function<void(int)>& onPage) { layout.paginate(onPage); });
    // The count comes from pagination; the pages themselves are laid out later, as deliver reads
    // them.
    lastPageCount_ = layout.pageCount();
    // The project's own title wins; the caller's title is only a fallback.
    if (layout.title().isEmpty())
        layout.setTitle(title);
    deliver(layout);
}

void ReportSystem::deliver(const PageSet& pages) {
    PageSetSource source(pages);
    deliver(source);
}

void ReportSystem::deliver(PageSource& pages) {
    switch (destination) {
        case Destination::Preview: {
            // previewOpened fires before exec so a listener can drive the dialog, because exec
            // blocks until it closes.
            PreviewDialog preview(pages, this, QApplication::activeWindow());
            emit previewOpened(&preview);
            preview.exec();
            break;
        }
        case Destination::File: {
            if (outputFileName.isEmpty()) {
                throw ReportError(QStringLiteral("No output file name is set for the report"));
            }
            FileFormat format = outputFormat;
            // outputFormat is the starting value, which the file's extension overrides when it
            // names a format: "out.txt" with outputFormat Pdf writes text.
            formatForFile(outputFileName, &format);
            save(pages, format, outputFileName);
            break;
        }
        case Destination::Printer: {
            // No print dialog is shown; print sets the job title and applies scaleX and scaleY.
            QPrinter printer(QPrinter::HighResolution);
            print(pages, printer);
            break;
        }
    }
}

void ReportSystem::print(const PageSet& pages, QPrinter& printer, QWidget* parent) {
    PageSetSource source(pages);
    print(source, printer, parent);
}

void ReportSystem::print(PageSource& pages, QPrinter& printer, QWidget* parent) {
    printer.setDocName(titlePrintJob);
    withStatus(statusPrinting, parent, [&](const std::function<void(int)>& onPage) {
        printPages(pages, printer, onPage, scaleX, scaleY);
    });
}

void ReportSystem::save(const PageSet& pages, FileFormat format, const QString& path,
                        QWidget* parent) {
    PageSetSource source(pages);
    save(source, format, path, parent);
}

void ReportSystem::save(PageSource& pages, FileFormat format, const QString& path,
                        QWidget* parent) {
    // Saving shows the printing status line and takes the document title from the source.
    withStatus(statusPrinting, parent, [&](const std::function<void(int)>& onPage) {
        writeFile(pages, format, path, pages.title(), onPage);
    });
}

}  // namespace reportengine
