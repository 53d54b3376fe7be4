#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "reportengine/Page.h"

class QPainter;
class QPrinter;

namespace reportengine {

enum class FileFormat { Pdf, Rtf, Txt };

// The formats offered when a report is saved from the preview or sent to a file.
struct FileFormatInfo {
    FileFormat format;
    QString name;     // "Adobe Acrobat (PDF)"
    QString pattern;  // "*.pdf"
};
const QList<FileFormatInfo>& fileFormats();
// The format for a file name's extension (pdf, rtf, txt); false when none fits.
bool formatForFile(const QString& path, FileFormat* format);

using ProgressCallback = std::function<void(int page)>;  // 1-based page number

// Paints pages on one painter, making each font with its metrics and each pen once for the
// device rather than once per text. `dotsPerMm` is the device's pixels per mm; scaleX/scaleY
// are percentages (100 = true size).
class PagePainter {
public:
    PagePainter(QPainter& painter, const QVector<FontSpec>& fonts, double dotsPerMmX,
                double dotsPerMmY, double scaleX = 100, double scaleY = 100);
    ~PagePainter();
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    void paint(const Page& page);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Draws one page on a painter whose device has `dotsPerMm` device pixels per mm;
// scaleX/scaleY are percentages (100 = true size).
void paintPage(QPainter& painter, const PageSet& pages, int index, double dotsPerMmX,
               double dotsPerMmY, double scaleX = 100, double scaleY = 100);
// One page as an image at `dpi` (white paper).
QImage pageImage(const PageSet& pages, int index, double dpi);
QImage pageImage(PageSource& pages, int index, double dpi);

// PDF through QPdfWriter; throws ReportError when the file cannot be written. Each page is
// taken from the source, drawn and let go before the next.
void writePdf(const PageSet& pages, const QString& path, const QString& title,
              const ProgressCallback& progress = {});
void writePdf(PageSource& pages, const QString& path, const QString& title,
              const ProgressCallback& progress = {});
// Prints on a configured printer (page range honoured).
void printPages(const PageSet& pages, QPrinter& printer, const ProgressCallback& progress = {},
                double scaleX = 100, double scaleY = 100);
void printPages(PageSource& pages, QPrinter& printer, const ProgressCallback& progress = {},
                double scaleX = 100, double scaleY = 100);
// Plain text at 10 characters and 6 lines per inch, as wide as the report prints (the paper's
// left margin dropped). Texts that start at the same place start in the same column; a line
// too long for the page is fitted by narrowing its widest column. Pages end with a form feed
// between them. The columns depend on every page, so a source is read three times (extent,
// columns, text), a page at a time; `write` receives the text page by page.
QString toText(const PageSet& pages);
void writeText(PageSource& pages, const std::function<void(const QString&)>& write,
               const ProgressCallback& progress = {});
// RTF: each text in a positioned frame, lines and boxes as shapes, one page per page; `write`
// receives the document page by page.
QByteArray toRtf(const PageSet& pages);
void writeRtf(PageSource& pages, const std::function<void(const QByteArray&)>& write,
              const ProgressCallback& progress = {});

// Writes the pages in a format; throws ReportError when the file cannot be written.
void writeFile(const PageSet& pages, FileFormat format, const QString& path, const QString& title,
               const ProgressCallback& progress = {});
void writeFile(PageSource& pages, FileFormat format, const QString& path, const QString& title,
               const ProgressCallback& progress = {});

}  // namespace reportengine
