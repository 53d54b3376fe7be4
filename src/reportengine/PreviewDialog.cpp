/*
 * Shows a report's pages one at a time inside a scroll area, with a toolbar for page navigation,
 * zoom, printing and saving. Pages come from a PageSource: either a private copy of a PageSet
 * wrapped in an owned PageSetSource, or a caller's source used by reference. Every page change
 * goes through showPage and every zoom change through setZoom, and both end in render, which
 * paints the current page into an image at the zoom and screen resolution. When a ReportSystem is
 * given, it supplies titles, modality, zoom and window state, and it performs printing and saving;
 * without one, local defaults apply and the file and print helpers are called directly.
 */
#include "reportengine/PreviewDialog.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

#include "reportengine/ReportSystem.h"

namespace reportengine {

namespace {
// Must stay in ascending order: zoomIn and zoomOut scan it for the nearest step, and setZoom takes
// its first and last entries as the zoom limits.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
}

namespace {
// A top-level window with minimise and maximise buttons, which build needs so it can open the
// preview maximised.
constexpr Qt::WindowFlags kPreviewFlags = Qt::Window | Qt::WindowTitleHint |
                                          Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                                          Qt::WindowCloseButtonHint;
}

// Members initialise in header declaration order, so ownPages_ exists before ownSource_ wraps
// *ownPages_, and source_ then points at the owned source.
PreviewDialog::PreviewDialog(const PageSet& pages, ReportSystem* system, QWidget* parent)
    : QDialog(parent, kPreviewFlags),
      ownPages_(std::make_unique<PageSet>(pages)),
      ownSource_(std::make_unique<PageSetSource>(*ownPages_)),
      source_(ownSource_.get()),
      system_(system) {
    build();
}

// Only borrows the source, so the caller must keep it alive as long as the dialog.
PreviewDialog::PreviewDialog(PageSource& pages, ReportSystem* system, QWidget* parent)
    : QDialog(parent, kPreviewFlags), source_(&pages), system_(system) {
    build();
}

PreviewDialog::~PreviewDialog() = default;

// The order matters: showPage at the end reads pageBox_, the four navigation actions, zoomLabel_
// and image_, so all of them must exist first.
void PreviewDialog::build() {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(system_ ? system_->titlePreview : QStringLiteral("RELATÓRIOS"));
    setModal(system_ ? system_->previewModal : true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("Tb_Preview"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(toolBar_);

    // Adds a toolbar action that calls a slot; an empty key sequence means no shortcut, as for the
    // close action.
    auto action = [this](const QString& name, const QString& text, const QKeySequence& key,
                         auto slot) {
        QAction* a = toolBar_->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action(QStringLiteral("Act_Imprimir"), tr("Imprimir..."), QKeySequence::Print,
           &PreviewDialog::print);
    action(QStringLiteral("Act_Salvar"), tr("Salvar..."), QKeySequence::Save, &PreviewDialog::save);
    toolBar_->addSeparator();
    first_ = action(QStringLiteral("Act_Primeira"), tr("|< Primeira"), QKeySequence(Qt::Key_Home),
                    &PreviewDialog::firstPage);
    previous_ = action(QStringLiteral("Act_Anterior"), tr("< Anterior"),
                       QKeySequence(Qt::Key_PageUp), &PreviewDialog::previousPage);
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName(QStringLiteral("Sb_Pagina"));
    // The range never falls below 1, so an empty report still gets a valid spin box showing 1.
    pageBox_->setRange(1, std::max(1, pageCount()));
    toolBar_->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(tr(" de %1 ").arg(pageCount()), this);
    pageCountLabel_->setObjectName(QStringLiteral("Lbl_Paginas"));
    toolBar_->addWidget(pageCountLabel_);
    // A typed page number goes straight to showPage, which blocks this signal when it sets the
    // value itself, so the update does not re-enter.
    connect(pageBox_, &QSpinBox::valueChanged, this, &PreviewDialog::showPage);
    next_ = action(QStringLiteral("Act_Proxima"), tr("Próxima >"), QKeySequence(Qt::Key_PageDown),
                   &PreviewDialog::nextPage);
    last_ = action(QStringLiteral("Act_Ultima"), tr("Última >|"), QKeySequence(Qt::Key_End),
                   &PreviewDialog::lastPage);
    toolBar_->addSeparator();
    action(QStringLiteral("Act_Reduzir"), tr("Reduzir (-)"), QKeySequence::ZoomOut,
           &PreviewDialog::zoomOut);
    zoomLabel_ = new QLabel(this);
    zoomLabel_->setObjectName(QStringLiteral("Lbl_Zoom"));
    zoomLabel_->setMinimumWidth(48);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    toolBar_->addWidget(zoomLabel_);
    action(QStringLiteral("Act_Ampliar"), tr("Ampliar (+)"), QKeySequence::ZoomIn,
           &PreviewDialog::zoomIn);
    toolBar_->addSeparator();
    action(QStringLiteral("Act_Fechar"), tr("Fechar"), QKeySequence(), &QDialog::accept);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("Sc_Pagina"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    image_ = new QLabel(scroll_);
    image_->setObjectName(QStringLiteral("Img_Pagina"));
    scroll_->setWidget(image_);
    layout->addWidget(scroll_, 1);

    // zoom_ is set before the first showPage so the first render already uses the configured zoom.
    zoom_ = system_ ? system_->previewZoom : 100;
    if (!system_ || system_->previewMaximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(900, 700);
    }
    showPage(1);
}

// The filters follow the order of fileFormats(), so save can map the chosen filter's index back to
// its format.
QStringList PreviewDialog::saveFilters() {
    QStringList filters;
    for (const FileFormatInfo& f : fileFormats()) {
        filters.append(QStringLiteral("%1 (%2)").arg(f.name, f.pattern));
    }
    return filters;
}

// Out-of-range requests are clamped. For example, nextPage on the last of 5 pages asks for 6 and
// stays on 5. With no pages, page is 1 and all four navigation actions are disabled.
void PreviewDialog::showPage(int page) {
    page = std::clamp(page, 1, std::max(1, pageCount()));
    page_ = page;
    if (pageBox_->value() != page) {
        const QSignalBlocker block(pageBox_);
        pageBox_->setValue(page);
    }
    first_->setEnabled(page > 1);
    previous_->setEnabled(page > 1);
    next_->setEnabled(page < pageCount());
    last_->setEnabled(page < pageCount());
    render();
}

// Values outside 25 to 400 are pinned to the nearest end.
void PreviewDialog::setZoom(int percent) {
    zoom_ = std::clamp(percent, kZoomSteps[0], kZoomSteps[std::size(kZoomSteps) - 1]);
    render();
}

// Moves to the first step above the current zoom, for example 110 to 125. At 400 no step is
// larger, so nothing happens.
void PreviewDialog::zoomIn() {
    for (int step : kZoomSteps) {
        if (step > zoom_) {
            setZoom(step);
            return;
        }
    }
}

// Scans from the top for the first step below the current zoom, for example 110 to 100. At 25
// nothing happens.
void PreviewDialog::zoomOut() {
    for (int i = int(std::size(kZoomSteps)) - 1; i >= 0; --i) {
        if (kZoomSteps[i] < zoom_) {
            setZoom(kZoomSteps[i]);
            return;
        }
    }
}

// Repaints the whole page image at each call; only the page layout is cached in shown_.
void PreviewDialog::render() {
    zoomLabel_->setText(QStringLiteral("%1%").arg(zoom_));
    if (pageCount() == 0) {
        image_->clear();
        return;
    }
    // Zoom 100 shows the paper at its true size on this screen.
    const double screenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double ratio = devicePixelRatioF();
    // The page on screen is laid out once; zooming repaints it.
    if (shownIndex_ != page_ - 1) {
        shown_ = source_->page(page_ - 1);
        shownIndex_ = page_ - 1;
    }
    // At 96 dpi, zoom 100 and ratio 1, this gives 96/25.4 ≈ 3.78 dots per mm, so a 210 mm wide
    // page becomes 794 pixels. On a ratio-2 screen it becomes 1588 pixels.
    const double dotsPerMm = screenDpi * zoom_ / 100.0 * ratio / 25.4;
    QImage img(std::max(1, int(std::lround(source_->width() * dotsPerMm))),
               std::max(1, int(std::lround(source_->height() * dotsPerMm))), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    img.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        PagePainter(painter, source_->fonts(), dotsPerMm, dotsPerMm).paint(shown_);
    }
    // The image is marked with the screen ratio, so a ratio-2 image is shown at the same logical
    // size but drawn with twice the pixel detail.
    img.setDevicePixelRatio(ratio);
    image_->setPixmap(QPixmap::fromImage(img));
    // Sizes the label to its pixmap so the scroll area scrolls over the whole page.
    image_->resize(image_->sizeHint());
}

// Starts in the Documents folder with the first filter preselected.
void PreviewDialog::save() {
    const QStringList filters = saveFilters();
    QString selected = filters.first();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = QFileDialog::getSaveFileName(this, tr("Salvar Relatório"), dir,
                                                filters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return;
    // If the selected text matches no filter, indexOf gives -1 and the first format is used.
    FileFormat format = fileFormats().at(std::max<qsizetype>(0, filters.indexOf(selected))).format;
    FileFormat byName;
    // A format that formatForFile finds for the typed name overrides the filter. Otherwise the
    // chosen format's pattern, minus its first character, is appended: a pattern such as *.pdf
    // adds .pdf.
    if (formatForFile(path, &byName)) {
        format = byName;
    } else {
        for (const FileFormatInfo& f : fileFormats()) {
            if (f.format == format)
                path += f.pattern.mid(1);
        }
    }
    saveTo(path, format);
}

// Passes the dialog to the system's save as parent; without a system, the file is written directly
// under the source's title.
void PreviewDialog::saveTo(const QString& path, FileFormat format) {
    if (system_) {
        system_->save(*source_, format, path, this);
    } else {
        writeFile(*source_, format, path, source_->title());
    }
}

// Preselects all pages and allows a "current page" choice.
void PreviewDialog::print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(system_ ? system_->titlePrintJob : source_->title());
    printer.setFromTo(1, pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(system_ ? system_->titleSetup : tr("Imprimir"));
    dialog.setMinMax(1, pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Turns "current page" into a one-page range, so printTo and its callees only ever see an
    // ordinary page range.
    if (printer.printRange() == QPrinter::CurrentPage) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(page_, page_);
    }
    printTo(printer);
}

void PreviewDialog::printTo(QPrinter& printer) {
    if (system_) {
        system_->print(*source_, printer, this);
    } else {
        printPages(*source_, printer);
    }
}

}  // namespace reportengine
