#include "reportengine/Renderers.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "reportengine/ReportError.h"

namespace reportengine {

const QList<FileFormatInfo>& fileFormats() {
    static const QList<FileFormatInfo> list = {
        {FileFormat::Pdf, QStringLiteral("Adobe Acrobat (PDF)"), QStringLiteral("*.pdf")},
        {FileFormat::Rtf, QStringLiteral("Rich Text Format (RTF)"), QStringLiteral("*.rtf")},
        {FileFormat::Txt, QStringLiteral("Plain Text (TXT)"), QStringLiteral("*.txt")},
    };
    return list;
}

bool formatForFile(const QString& path, FileFormat* format) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const FileFormatInfo& f : fileFormats()) {
        if (f.pattern.mid(2) == suffix) {
            *format = f.format;
            return true;
        }
    }
    return false;
}

namespace {

QPageLayout layoutFor(double width, double height) {
    const bool landscape = width > height;
    const QSizeF portrait = landscape ? QSizeF(height, width) : QSizeF(width, height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

namespace {

// Advance widths of the Latin-1 characters, measured once per font: a left-aligned text whose
// summed width is clearly below its box is drawn without measuring it as a whole.
constexpr double kFitSlack = 0.9;  // kerning never narrows a line by a tenth

}  // namespace

struct PagePainter::Impl {
    struct Font {
        QFont font;
        QFontMetricsF metrics{QFont()};
        std::array<float, 256> advance{};
        bool made = false;
    };

    QPainter& painter;
    const QVector<FontSpec>& specs;
    double sx, sy;
    int deviceDpi;
    QVector<Font> fonts;
    int current = -1;
    QHash<float, QPen> linePens, boxPens;

    Impl(QPainter& p, const QVector<FontSpec>& f, double dotsPerMmX, double dotsPerMmY,
         double scaleX, double scaleY)
        : painter(p),
          specs(f),
          sx(dotsPerMmX * scaleX / 100.0),
          sy(dotsPerMmY * scaleY / 100.0),
          deviceDpi(p.device() ? p.device()->logicalDpiY() : 72),
          fonts(f.size()) {}

    Font& font(int index) {
        Font& f = fonts[index];
        if (f.made)
            return f;
        const FontSpec& spec = specs.at(index);
        f.font = QFont(spec.family);
        // The size in points on paper, converted for the device's own idea of a point.
        f.font.setPointSizeF(std::max(1.0, spec.size * (sy * 25.4) / deviceDpi));
        f.font.setBold(spec.bold);
        f.font.setItalic(spec.italic);
        f.metrics = QFontMetricsF(f.font, painter.device());
        for (int ch = 0; ch < 256; ++ch)
            f.advance[ch] = float(f.metrics.horizontalAdvance(QChar(ch)));
        f.made = true;
        return f;
    }

    // An upper estimate of a text's width from its characters alone; -1 when it has
    // characters outside Latin-1.
    static double estimate(const Font& f, const QString& text) {
        double w = 0;
        for (QChar ch : text) {
            if (ch.unicode() > 0xff)
                return -1;
            w += f.advance[ch.unicode()];
        }
        return w;
    }

    const QPen& pen(QHash<float, QPen>& pens, float width, bool box) {
        auto it = pens.find(width);
        if (it == pens.end()) {
            QPen p(Qt::black, box ? width * sy : std::max(width * sy, 0.5));
            if (box)
                p.setJoinStyle(Qt::MiterJoin);
            else
                p.setCapStyle(Qt::FlatCap);
            it = pens.insert(width, p);
        }
        return *it;
    }

    void text(const DrawCommand& c) {
        if (c.text.isEmpty())
            return;
        Font& f = font(c.font);
        if (current != c.font) {
            painter.setFont(f.font);
            current = c.font;
        }
        const QRectF r(c.x * sx, c.y * sy, c.w * sx, c.h * sy);
        // Measured once, and only where the alignment or a possible overflow needs the width.
        const double guess = estimate(f, c.text);
        const bool fits = guess >= 0 && guess < r.width() * kFitSlack;
        double width = 0;
        QString elided;
        const QString* shown = &c.text;
        if (!fits || c.align != Align::Left) {
            width = f.metrics.horizontalAdvance(c.text);
            if (width > r.width()) {
                elided = f.metrics.elidedText(c.text, Qt::ElideRight, r.width());
                shown = &elided;
                width = f.metrics.horizontalAdvance(elided);
            }
        }
        double x = r.x();
        if (c.align == Align::Right)
            x = r.right() - width;
        else if (c.align == Align::Center)
            x = r.x() + (r.width() - width) / 2;
        // Vertically centred on the line's ascent and descent, as a one-line drawText does.
        const double baseline = r.y() +
                                (r.height() - (f.metrics.ascent() + f.metrics.descent())) / 2 +
                                f.metrics.ascent();
        painter.drawText(QPointF(x, baseline), *shown);
    }

    void paint(const Page& page) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        current = -1;
        bool textPen = false;
        for (const DrawCommand& c : page.commands) {
            switch (c.type) {
                case DrawCommand::Type::Box: {
                    const QRectF r(c.x * sx, c.y * sy, c.w * sx, c.h * sy);
                    if (qAlpha(c.fill) > 0)
                        painter.fillRect(r, QColor::fromRgba(c.fill));
                    if (c.pen > 0) {
                        painter.setPen(pen(boxPens, c.pen, true));
                        painter.setBrush(Qt::NoBrush);
                        painter.drawRect(r);
                        textPen = false;
                    }
                    break;
                }
                case DrawCommand::Type::Line:
                    painter.setPen(pen(linePens, c.pen, false));
                    painter.drawLine(QPointF(c.x * sx, c.y * sy),
                                     QPointF((c.x + c.w) * sx, (c.y + c.h) * sy));
                    textPen = false;
                    break;
                case DrawCommand::Type::Text:
                    if (!textPen && !c.text.isEmpty()) {
                        painter.setPen(Qt::black);
                        textPen = true;
                    }
                    text(c);
                    break;
            }
        }
        painter.restore();
        current = -1;
    }
};

PagePainter::PagePainter(QPainter& painter, const QVector<FontSpec>& fonts, double dotsPerMmX,
                         double dotsPerMmY, double scaleX, double scaleY)
    : d(std::make_unique<Impl>(painter, fonts, dotsPerMmX, dotsPerMmY, scaleX, scaleY)) {}

PagePainter::~PagePainter() = default;

void PagePainter::paint(const Page& page) {
    d->paint(page);
}

void paintPage(QPainter& painter, const PageSet& pages, int index, double dotsPerMmX,
               double dotsPerMmY, double scaleX, double scaleY) {
    if (index < 0 || index >= pages.pageCount())
        return;
    PagePainter(painter, pages.fonts, dotsPerMmX, dotsPerMmY, scaleX, scaleY)
        .paint(pages.pages[index]);
}

QImage pageImage(PageSource& pages, int index, double dpi) {
    const double dotsPerMm = dpi / 25.4;
    QImage image(std::max(1, int(std::lround(pages.width() * dotsPerMm))),
                 std::max(1, int(std::lround(pages.height() * dotsPerMm))), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    image.fill(Qt::white);
    if (index < 0 || index >= pages.pageCount())
        return image;
    QPainter painter(&image);
    PagePainter(painter, pages.fonts(), dotsPerMm, dotsPerMm).paint(pages.page(index));
    return image;
}

QImage pageImage(const PageSet& pages, int index, double dpi) {
    PageSetSource source(pages);
    return pageImage(source, index, dpi);
}

void writePdf(PageSource& pages, const QString& path, const QString& title,
              const ProgressCallback& progress) {
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            throw ReportError(QStringLiteral("Cannot write %1: %2")
                                  .arg(QFileInfo(path).absoluteFilePath(), probe.errorString()));
        }
    }
    QPdfWriter writer(path);
    writer.setResolution(600);
    writer.setPageLayout(layoutFor(pages.width(), pages.height()));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Velunor"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw ReportError(
            QStringLiteral("Cannot write %1").arg(QFileInfo(path).absoluteFilePath()));
    }
    const double dotsPerMm = writer.resolution() / 25.4;
    PagePainter pagePainter(painter, pages.fonts(), dotsPerMm, dotsPerMm);
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        if (progress)
            progress(i + 1);
        pagePainter.paint(pages.page(i));
    }
    painter.end();
}

void writePdf(const PageSet& pages, const QString& path, const QString& title,
              const ProgressCallback& progress) {
    PageSetSource source(pages);
    writePdf(source, path, title, progress);
}

void printPages(PageSource& pages, QPrinter& printer, const ProgressCallback& progress,
                double scaleX, double scaleY) {
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(pages.width(), pages.height()));
    int from = 1, to = pages.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        // The caller narrows the range itself for "current page".
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw ReportError(QStringLiteral("Cannot start the print job"));
    }
    const double dotsPerMmX = printer.resolution() / 25.4;
    const double dotsPerMmY = printer.resolution() / 25.4;
    PagePainter pagePainter(painter, pages.fonts(), dotsPerMmX, dotsPerMmY, scaleX, scaleY);
    for (int p = from; p <= to; ++p) {
        if (p > from)
            printer.newPage();
        if (progress)
            progress(p);
        pagePainter.paint(pages.page(p - 1));
    }
    painter.end();
}

void printPages(const PageSet& pages, QPrinter& printer, const ProgressCallback& progress,
                double scaleX, double scaleY) {
    PageSetSource source(pages);
    printPages(source, printer, progress, scaleX, scaleY);
}

// --- plain text ----------------------------------------------------------------------------

namespace {

constexpr double kColMm = 25.4 / 10.0;
constexpr double kRowMm = 25.4 / 6.0;
// A column that gives way is never cut below this many characters.
constexpr int kMinColumn = 4;

struct TextCell {
    double y = 0;  // centre, mm
    int row = 0;
    Align align = Align::Left;
    double x = 0, w = 0;
    QString text;
    int stop = -1;  // column stop of a left-aligned text
    int start = 0;  // first character column
};

// The texts and horizontal lines of one page, with their grid rows.
struct TextPage {
    QVector<TextCell> cells;
    QVector<std::pair<int, DrawCommand>> lines;  // row, line
};

bool isHorizontalLine(const DrawCommand& c) {
    return c.type == DrawCommand::Type::Line && std::fabs(c.h) <= 0.01;
}

// Rows follow the texts rather than the paper: each text line takes the next row, with as many
// blank rows as its distance from the previous line calls for, so bands that are a hair taller
// than a row do not drift. A rule between two text lines gets a row of its own when they are
// far enough apart to leave one; otherwise it is left out.
TextPage rowsOf(const Page& page) {
    TextPage out;
    for (const DrawCommand& c : page.commands) {
        if (c.type != DrawCommand::Type::Text)
            continue;
        const QString text = c.text.simplified();
        if (text.isEmpty())
            continue;
        TextCell cell;
        cell.y = c.y + c.h / 2.0;
        cell.align = c.align;
        cell.x = std::min(c.x, c.x + c.w);
        cell.w = std::fabs(c.w);
        cell.text = text;
        out.cells.append(cell);
    }
    std::stable_sort(out.cells.begin(), out.cells.end(),
                     [](const TextCell& a, const TextCell& b) { return a.y < b.y; });
    QVector<double> ruleYs;
    for (const DrawCommand& c : page.commands) {
        if (isHorizontalLine(c))
            ruleYs.append(c.y);
    }
    const auto ruleBetween = [&](double from, double to) {
        return std::any_of(ruleYs.begin(), ruleYs.end(),
                           [&](double y) { return y > from && y < to; });
    };
    // One text line: texts whose centres lie within half a row of its first text.
    QVector<std::pair<double, int>> textLines;  // centre of the first text, row
    for (TextCell& cell : out.cells) {
        if (!textLines.isEmpty() && cell.y - textLines.last().first < kRowMm / 2.0) {
            cell.row = textLines.last().second;
            continue;
        }
        int row = int(std::floor(cell.y / kRowMm));
        if (!textLines.isEmpty()) {
            const double gap = cell.y - textLines.last().first;
            int step = std::max(1, int(std::lround(gap / kRowMm)));
            if (step < 2 && gap >= 1.25 * kRowMm && ruleBetween(textLines.last().first, cell.y))
                step = 2;
            row = textLines.last().second + step;
        }
        cell.row = row;
        textLines.append({cell.y, row});
    }
    for (const DrawCommand& c : page.commands) {
        if (!isHorizontalLine(c))
            continue;
        const auto after = std::upper_bound(
            textLines.begin(), textLines.end(), c.y,
            [](double y, const std::pair<double, int>& line) { return y < line.first; });
        int row = -1;
        if (textLines.isEmpty()) {
            row = int(std::floor(c.y / kRowMm));
        } else if (after == textLines.begin()) {
            row = after->second - std::max(1, int(std::lround((after->first - c.y) / kRowMm)));
        } else {
            const auto before = after - 1;
            const int below =
                before->second + std::max(1, int(std::lround((c.y - before->first) / kRowMm)));
            if (after == textLines.end())
                row = below;
            else if (after->second - before->second >= 2)
                row = std::clamp(below, before->second + 1, after->second - 1);
        }
        if (row >= 0)
            out.lines.append({row, c});
    }
    return out;
}

// Column stops: the left edges of left-aligned texts. Texts that start at the same place on
// paper start in the same character column, so captions stand over their values. A text needs
// its length and one blank before the next text of its line; when a line does not fit the
// page, the widest column on paper (free text such as names) gives way first, so that dates,
// numbers and documents stay whole.
class ColumnPlan {
public:
    // Reads the pages' texts line by line; nothing of a page is kept but its constraints.
    ColumnPlan(const QList<int>& stopKeys, double left, int cols) : left_(left), cols_(cols) {
        for (int i = 0; i < stopKeys.size(); ++i) {
            stopIndex_.insert(stopKeys[i], i);
            naturals_.append(natural(stopKeys[i] / 10.0));
        }
        minimum_ = QVector<int>(int(stopKeys.size()), 0);
    }

    // Reads one page's texts; nothing of it is kept but its constraints.
    void read(const Page& page) {
        TextPage p = rowsOf(page);
        anchor(p);
        collectConstraints(p);
    }

    void finish() { solve(); }

    static int stopKey(double x) { return int(std::lround(x * 10)); }

    int natural(double x) const { return int(std::lround((x - left_) / kColMm)); }

    // Every text of the page at its first character column.
    void place(TextPage& page) const {
        anchor(page);
        for (TextCell& c : page.cells) {
            if (c.align == Align::Left)
                c.start = columns_.at(c.stop);
        }
    }

private:
    struct Edge {
        int from, to;
        int length = 0;  // longest text on it
        int cap = 0;     // characters it may take
        double box = 0;  // widest box on paper, mm
    };
    struct End {
        int stop;
        int limit;  // first column the text may not reach
        int length = 0;
        int cap = 0;
        double box = 0;
    };

    // Stops of left-aligned texts; starts of the texts that keep their paper anchor.
    void anchor(TextPage& page) const {
        for (TextCell& c : page.cells) {
            if (c.align == Align::Left)
                c.stop = stopIndex_.value(stopKey(c.x));
            else
                c.start = anchoredStart(c);
        }
    }

    // Where a text that keeps its paper anchor (right-aligned or centred) starts.
    int anchoredStart(const TextCell& c) const {
        const int len = int(c.text.size());
        const int start =
            c.align == Align::Right ? natural(c.x + c.w) - len : natural(c.x + c.w / 2.0) - len / 2;
        return std::clamp(start, 0, std::max(0, cols_ - len));
    }

    void collectConstraints(const TextPage& p) {
        QMap<int, QVector<const TextCell*>> rows;
        for (const TextCell& c : p.cells)
            rows[c.row].append(&c);
        for (auto& row : rows) {
            // Left to right; texts that meet in one column keep their order on paper.
            auto order = [this](const TextCell* c) {
                return std::pair(c->align == Align::Left ? naturals_.at(c->stop) : c->start, c->x);
            };
            std::stable_sort(row.begin(), row.end(),
                             [&](auto* a, auto* b) { return order(a) < order(b); });
            for (int i = 0; i < row.size(); ++i) {
                const TextCell& c = *row[i];
                const int len = int(c.text.size());
                const TextCell* next = i + 1 < row.size() ? row[i + 1] : nullptr;
                if (c.align != Align::Left) {
                    if (next && next->align == Align::Left)
                        minimum_[next->stop] = std::max(minimum_[next->stop], c.start + len + 1);
                    continue;
                }
                if (next && next->align == Align::Left) {
                    const QPair<int, int> key(c.stop, next->stop);
                    int& at = edgeAt_[key];
                    if (at == 0) {
                        edges_.append(Edge{c.stop, next->stop});
                        at = int(edges_.size());
                    }
                    Edge& e = edges_[at - 1];
                    e.length = std::max(e.length, len);
                    e.box = std::max(e.box, c.w);
                    continue;
                }
                const int limit = next ? next->start - 1 : cols_;
                const QPair<int, int> key(c.stop, limit);
                int& at = endAt_[key];
                if (at == 0) {
                    ends_.append(End{c.stop, limit});
                    at = int(ends_.size());
                }
                End& e = ends_[at - 1];
                e.length = std::max(e.length, len);
                e.box = std::max(e.box, c.w);
            }
        }
    }

    // Earliest and latest column of every stop under the current caps; `via` records which
    // constraint decided each bound (edge index, or ~end index for an end; -1 for none).
    void bounds(QVector<int>& lo, QVector<int>& hi, QVector<int>& loVia,
                QVector<int>& hiVia) const {
        const int n = int(naturals_.size());
        lo = minimum_;
        hi = QVector<int>(n, cols_ - 1);
        loVia = hiVia = QVector<int>(n, -1);
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < edges_.size(); ++i) {
                const Edge& e = edges_[i];
                if (e.to == k && lo[e.from] + e.cap + 1 > lo[k]) {
                    lo[k] = lo[e.from] + e.cap + 1;
                    loVia[k] = i;
                }
            }
        }
        for (int k = n - 1; k >= 0; --k) {
            for (int i = 0; i < ends_.size(); ++i) {
                const End& e = ends_[i];
                if (e.stop == k && e.limit - e.cap < hi[k]) {
                    hi[k] = e.limit - e.cap;
                    hiVia[k] = ~i;
                }
            }
            for (int i = 0; i < edges_.size(); ++i) {
                const Edge& e = edges_[i];
                if (e.from == k && hi[e.to] - e.cap - 1 < hi[k]) {
                    hi[k] = hi[e.to] - e.cap - 1;
                    hiVia[k] = i;
                }
            }
        }
    }

    // Narrows the widest column on the chains that make stop k's bounds cross; false when
    // nothing may narrow any more.
    bool giveWay(int k, int excess, const QVector<int>& loVia, const QVector<int>& hiVia) {
        int* bestCap = nullptr;
        double bestBox = -1;
        const auto consider = [&](int& cap, double box) {
            if (cap > kMinColumn && box > bestBox) {
                bestBox = box;
                bestCap = &cap;
            }
        };
        for (int s = k, guard = 0; s >= 0 && loVia[s] >= 0 && guard < edges_.size(); ++guard) {
            Edge& e = edges_[loVia[s]];
            consider(e.cap, e.box);
            s = e.from;
        }
        for (int s = k, guard = 0; s >= 0 && guard <= edges_.size(); ++guard) {
            const int via = hiVia[s];
            if (via == -1)
                break;
            if (via < 0) {
                End& e = ends_[~via];
                consider(e.cap, e.box);
                break;
            }
            Edge& e = edges_[via];
            consider(e.cap, e.box);
            s = e.to;
        }
        if (!bestCap)
            return false;
        *bestCap = std::max(kMinColumn, *bestCap - excess);
        return true;
    }

    void solve() {
        for (Edge& e : edges_)
            e.cap = e.length;
        for (End& e : ends_)
            e.cap = e.length;
        const int n = int(naturals_.size());
        QVector<int> lo, hi, loVia, hiVia;
        for (int round = 0; round < 4 * (edges_.size() + ends_.size()) + 4; ++round) {
            bounds(lo, hi, loVia, hiVia);
            int crossing = -1;
            for (int k = 0; k < n && crossing < 0; ++k) {
                if (lo[k] > hi[k])
                    crossing = k;
            }
            if (crossing < 0 || !giveWay(crossing, lo[crossing] - hi[crossing], loVia, hiVia))
                break;
        }
        bounds(lo, hi, loVia, hiVia);
        // Left to right, each stop as near its place on paper as the stops before it allow.
        columns_ = QVector<int>(n, 0);
        for (int k = 0; k < n; ++k) {
            int earliest = minimum_[k];
            for (const Edge& e : edges_) {
                if (e.to == k)
                    earliest = std::max(earliest, columns_[e.from] + e.cap + 1);
            }
            columns_[k] = std::max(earliest, std::min(naturals_[k], hi[k]));
        }
    }

    double left_;
    int cols_;
    QHash<int, int> stopIndex_;
    QVector<int> naturals_;
    QVector<int> minimum_;
    QVector<Edge> edges_;
    QVector<End> ends_;
    QHash<QPair<int, int>, int> edgeAt_;  // (from, to) -> 1 + index in edges_
    QHash<QPair<int, int>, int> endAt_;   // (stop, limit) -> 1 + index in ends_
    QVector<int> columns_;
};

}  // namespace

namespace {

// Plain text has no paper margin: the grid spans what the report prints, left to right. Its
// column stops are the left edges of the left-aligned texts that print.
class TextExtent {
public:
    explicit TextExtent(double paperWidth) : paper_(paperWidth), left_(paperWidth) {}

    void add(const QVector<DrawCommand>& commands) {
        for (const DrawCommand& c : commands) {
            const bool blank = c.type == DrawCommand::Type::Text && c.text.trimmed().isEmpty();
            if (blank)
                continue;
            left_ = std::min({left_, double(c.x), double(c.x + c.w)});
            right_ = std::max({right_, double(c.x), double(c.x + c.w)});
            if (c.type == DrawCommand::Type::Text && c.align == Align::Left)
                stops_.insert(ColumnPlan::stopKey(std::min(c.x, c.x + c.w)));
        }
    }

    double left() const { return right_ <= left_ ? 0 : left_; }
    int cols() const {
        const double right = right_ <= left_ ? paper_ : right_;
        return std::max(1, int(std::ceil((right - left()) / kColMm - 1e-6)));
    }
    QList<int> stopKeys() const {
        QList<int> keys(stops_.begin(), stops_.end());
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // The same grid. A guess holds every stop the pages use, and a stop no text uses leaves
    // the others where they are, so the stops need not match.
    bool sameGrid(const TextExtent& o) const { return left() == o.left() && cols() == o.cols(); }

private:
    double paper_;
    double left_, right_ = 0;
    QSet<int> stops_;
};

}  // namespace

void writeText(PageSource& pages, const std::function<void(const QString&)>& write,
               const ProgressCallback& progress) {
    // The columns depend on every page: the extent and stops are read from the pages first,
    // then the plan. When the report can say what its pages may hold, the plan is read on that
    // guess in the same pass that reads the true extent; only a wrong guess costs another.
    const int count = pages.pageCount();
    TextExtent actual(pages.width());
    std::optional<ColumnPlan> plan;
    const QVector<DrawCommand> kinds = pages.everyKind();
    if (!kinds.isEmpty()) {
        TextExtent guess(pages.width());
        guess.add(kinds);
        plan.emplace(guess.stopKeys(), guess.left(), guess.cols());
        for (int p = 0; p < count; ++p) {
            const Page page = pages.page(p);
            actual.add(page.commands);
            plan->read(page);
        }
        if (!actual.sameGrid(guess))
            plan.reset();
    } else {
        for (int p = 0; p < count; ++p)
            actual.add(pages.page(p).commands);
    }
    if (!plan) {
        plan.emplace(actual.stopKeys(), actual.left(), actual.cols());
        for (int p = 0; p < count; ++p)
            plan->read(pages.page(p));
    }
    plan->finish();
    const int cols = actual.cols();

    for (int p = 0; p < count; ++p) {
        if (progress)
            progress(p + 1);
        TextPage page = rowsOf(pages.page(p));
        plan->place(page);
        int rows = 0;
        for (const TextCell& c : page.cells)
            rows = std::max(rows, c.row + 1);
        for (const auto& line : page.lines)
            rows = std::max(rows, line.first + 1);
        QVector<QString> grid(rows, QString(cols, QLatin1Char(' ')));

        QMap<int, QVector<TextCell*>> byRow;
        for (TextCell& c : page.cells)
            byRow[c.row].append(&c);
        for (auto& row : byRow) {
            std::stable_sort(row.begin(), row.end(),
                             [](auto* a, auto* b) { return a->start < b->start; });
            int free = 0;  // first column after the previous text and its blank
            for (int i = 0; i < row.size(); ++i) {
                const TextCell& c = *row[i];
                const int start = std::max(c.start, free);
                // A text ends a blank before the next one starts; only a text pushed past its
                // place keeps a few characters rather than vanishing.
                int end = i + 1 < row.size() ? row[i + 1]->start - 1 : cols;
                end =
                    std::min(cols, std::max(end, start + std::min(kMinColumn, int(c.text.size()))));
                if (start >= end)
                    continue;
                const QStringView text = QStringView(c.text).left(end - start);
                grid[c.row].replace(start, text.size(), text.data(), text.size());
                free = start + int(text.size()) + 1;
            }
        }
        for (const auto& [row, line] : page.lines) {
            const double x1 = std::min(line.x, line.x + line.w);
            const double x2 = std::max(line.x, line.x + line.w);
            const int from = std::max(0, plan->natural(x1));
            const int to = std::min(cols, plan->natural(x2));
            for (int i = from; i < to; ++i) {
                if (grid[row][i] == QLatin1Char(' '))
                    grid[row][i] = QLatin1Char('-');
            }
        }
        QString out;
        if (p > 0)
            out += QLatin1Char('\f');
        for (QString line : grid) {
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out += line;
            out += QLatin1Char('\n');
        }
        write(out);
    }
}

QString toText(const PageSet& pages) {
    PageSetSource source(pages);
    QString out;
    writeText(source, [&out](const QString& page) { out += page; });
    return out;
}

// --- RTF -------------------------------------------------------------------------------------

namespace {

int twips(double mm) {
    return int(std::lround(mm * 1440.0 / 25.4));
}
long emu(double mm) {
    return long(std::lround(mm * 36000.0));
}

QByteArray rtfEscape(const QString& text) {
    QByteArray out;
    for (QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray sp(const char* name, const QByteArray& value) {
    return QByteArray("{\\sp{\\sn ") + name + "}{\\sv " + value + "}}";
}

int bgr(QRgb c) {
    return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

}  // namespace

void writeRtf(PageSource& pages, const std::function<void(const QByteArray&)>& write,
              const ProgressCallback& progress) {
    QByteArray out;
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    // One font-table entry per family; sizes and styles are set on the text.
    QStringList families;
    for (const FontSpec& f : pages.fonts()) {
        if (!families.contains(f.family))
            families.append(f.family);
    }
    if (families.isEmpty())
        families.append(FontSpec().family);
    for (int i = 0; i < families.size(); ++i) {
        out +=
            "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset0 " + rtfEscape(families[i]) + ";}";
    }
    out += "}\n{\\colortbl;\\red0\\green0\\blue0;}\n";
    out += "{\\info{\\title " + rtfEscape(pages.title()) + "}{\\doccomm Velunor}}\n";
    const bool landscape = pages.width() > pages.height();
    const QByteArray w = QByteArray::number(twips(pages.width()));
    const QByteArray h = QByteArray::number(twips(pages.height()));
    // Everything on a page stands in frames and shapes positioned on the page. The text flow
    // holds only tiny empty paragraphs (anchors and page breaks) in a 1 mm band at the top of
    // the paper, where no report prints, so the flow never pushes onto a further page.
    out += "\\paperw" + w + "\\paperh" + h + "\\margl57\\margr57\\margt57\\margb57" +
           (landscape ? "\\landscape" : "") + "\n\\sectd\\pgwsxn" + w + "\\pghsxn" + h +
           "\\marglsxn57\\margrsxn57\\margtsxn57\\margbsxn57\\headery0\\footery0" +
           (landscape ? "\\lndscpsxn" : "") + "\n";
    const QByteArray flow = "\\pard\\plain\\sl-20\\slmult0\\sb0\\sa0\\fs2";
    int shapeId = 1;
    write(out);
    out.clear();
    const int count = pages.pageCount();
    for (int p = 0; p < count; ++p) {
        if (progress)
            progress(p + 1);
        const Page page = pages.page(p);
        QByteArray shapes;
        for (const DrawCommand& c : page.commands) {
            switch (c.type) {
                case DrawCommand::Type::Text: {
                    if (c.text.trimmed().isEmpty())
                        break;
                    const FontSpec& f = pages.fonts().at(c.font);
                    const char* align = c.align == Align::Right    ? "\\qr"
                                        : c.align == Align::Center ? "\\qc"
                                                                   : "\\ql";
                    out += "{\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(twips(c.x)) +
                           "\\posy" + QByteArray::number(twips(c.y)) + "\\absw" +
                           QByteArray::number(twips(c.w)) + "\\absh-" +
                           QByteArray::number(twips(c.h)) + "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0" +
                           align + "\\sb0\\sa0\\f" +
                           QByteArray::number(families.indexOf(f.family)) + "\\fs" +
                           QByteArray::number(int(std::lround(f.size * 2))) +
                           (f.bold ? "\\b" : "") + (f.italic ? "\\i" : "") + " " +
                           rtfEscape(c.text) + "\\par}\n";
                    break;
                }
                case DrawCommand::Type::Line:
                case DrawCommand::Type::Box: {
                    const bool line = c.type == DrawCommand::Type::Line;
                    const double x1 = line ? std::min(c.x, c.x + c.w) : c.x;
                    const double y1 = line ? std::min(c.y, c.y + c.h) : c.y;
                    const double x2 = line ? std::max(c.x, c.x + c.w) : c.x + c.w;
                    const double y2 = line ? std::max(c.y, c.y + c.h) : c.y + c.h;
                    shapes += "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(twips(x1)) +
                              "\\shptop" + QByteArray::number(twips(y1)) + "\\shpright" +
                              QByteArray::number(twips(x2)) + "\\shpbottom" +
                              QByteArray::number(twips(y2)) +
                              "\\shpfhdr0\\shpbxpage\\shpbxignore"
                              "\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz" +
                              QByteArray::number(shapeId) + "\\shplid" +
                              QByteArray::number(1024 + shapeId);
                    ++shapeId;
                    shapes += sp("shapeType", line ? "20" : "1");
                    if (line && c.w * c.h < 0)
                        shapes += sp("fFlipH", "1");
                    if (!line && qAlpha(c.fill) > 0) {
                        shapes +=
                            sp("fFilled", "1") + sp("fillColor", QByteArray::number(bgr(c.fill)));
                    } else {
                        shapes += sp("fFilled", "0");
                    }
                    if (c.pen > 0) {
                        shapes += sp("fLine", "1") + sp("lineColor", "0") +
                                  sp("lineWidth", QByteArray::number(qint64(emu(c.pen))));
                    } else {
                        shapes += sp("fLine", "0");
                    }
                    shapes += sp("fBehindDocument", "1") + sp("fLayoutInCell", "1");
                    shapes += "}}\n";
                    break;
                }
            }
        }
        // The page's anchor paragraph carries its shapes; a page break starts the next page.
        out += flow + " " + shapes + "\\par\n";
        if (p + 1 < count)
            out += flow + "\\page\\par\n";
        write(out);
        out.clear();
    }
    write("}\n");
}

QByteArray toRtf(const PageSet& pages) {
    PageSetSource source(pages);
    QByteArray out;
    writeRtf(source, [&out](const QByteArray& part) { out += part; });
    return out;
}

void writeFile(PageSource& pages, FileFormat format, const QString& path, const QString& title,
               const ProgressCallback& progress) {
    if (format == FileFormat::Pdf) {
        writePdf(pages, path, title, progress);
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ReportError(QStringLiteral("Cannot write %1: %2")
                              .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    }
    if (format == FileFormat::Rtf)
        writeRtf(
            pages, [&file](const QByteArray& part) { file.write(part); }, progress);
    else
        writeText(
            pages, [&file](const QString& page) { file.write(page.toUtf8()); }, progress);
    if (!file.commit()) {
        throw ReportError(QStringLiteral("Cannot write %1: %2")
                              .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    }
}

void writeFile(const PageSet& pages, FileFormat format, const QString& path, const QString& title,
               const ProgressCallback& progress) {
    PageSetSource source(pages);
    writeFile(source, format, path, title, progress);
}

}  // namespace reportengine
