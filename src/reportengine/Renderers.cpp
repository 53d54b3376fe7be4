#include "reportengine/Renderers.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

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

QPageLayout layoutFor(const PageSet& pages) {
    const bool landscape = pages.width > pages.height;
    const QSizeF portrait =
        landscape ? QSizeF(pages.height, pages.width) : QSizeF(pages.width, pages.height);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

Qt::Alignment qtAlign(Align a) {
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Right:
            return Qt::AlignRight;
        case Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

}  // namespace

void paintPage(QPainter& painter, const PageSet& pages, int index, double dotsPerMmX,
               double dotsPerMmY, double scaleX, double scaleY) {
    if (index < 0 || index >= pages.pageCount())
        return;
    const double sx = dotsPerMmX * scaleX / 100.0;
    const double sy = dotsPerMmY * scaleY / 100.0;
    const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const DrawCommand& c : pages.pages[index].commands) {
        switch (c.type) {
            case DrawCommand::Type::Box: {
                const QRectF r(c.x * sx, c.y * sy, c.w * sx, c.h * sy);
                if (qAlpha(c.fill) > 0)
                    painter.fillRect(r, QColor::fromRgba(c.fill));
                if (c.pen > 0) {
                    QPen pen(Qt::black, c.pen * sy);
                    pen.setJoinStyle(Qt::MiterJoin);
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(r);
                }
                break;
            }
            case DrawCommand::Type::Line: {
                QPen pen(Qt::black, std::max(c.pen * sy, 0.5));
                pen.setCapStyle(Qt::FlatCap);
                painter.setPen(pen);
                painter.drawLine(QPointF(c.x * sx, c.y * sy),
                                 QPointF((c.x + c.w) * sx, (c.y + c.h) * sy));
                break;
            }
            case DrawCommand::Type::Text: {
                if (c.text.isEmpty())
                    break;
                const FontSpec& spec = pages.fonts.at(c.font);
                QFont font(spec.family);
                // The size in points on paper, converted for the device's own idea of a point.
                font.setPointSizeF(std::max(1.0, spec.size * (sy * 25.4) / deviceDpi));
                font.setBold(spec.bold);
                font.setItalic(spec.italic);
                painter.setFont(font);
                painter.setPen(Qt::black);
                const QRectF r(c.x * sx, c.y * sy, c.w * sx, c.h * sy);
                const QFontMetricsF metrics(font, painter.device());
                const QString text = metrics.horizontalAdvance(c.text) > r.width()
                                         ? metrics.elidedText(c.text, Qt::ElideRight, r.width())
                                         : c.text;
                painter.drawText(r,
                                 int(qtAlign(c.align) | Qt::AlignVCenter | Qt::TextSingleLine |
                                     Qt::TextDontClip),
                                 text);
                break;
            }
        }
    }
    painter.restore();
}

QImage pageImage(const PageSet& pages, int index, double dpi) {
    const double dotsPerMm = dpi / 25.4;
    QImage image(std::max(1, int(std::lround(pages.width * dotsPerMm))),
                 std::max(1, int(std::lround(pages.height * dotsPerMm))), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(std::lround(dotsPerMm * 1000)));
    image.setDotsPerMeterY(int(std::lround(dotsPerMm * 1000)));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, pages, index, dotsPerMm, dotsPerMm);
    return image;
}

void writePdf(const PageSet& pages, const QString& path, const QString& title,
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
    writer.setPageLayout(layoutFor(pages));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Velunor"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw ReportError(
            QStringLiteral("Cannot write %1").arg(QFileInfo(path).absoluteFilePath()));
    }
    const double dotsPerMm = writer.resolution() / 25.4;
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        if (progress)
            progress(i + 1);
        paintPage(painter, pages, i, dotsPerMm, dotsPerMm);
    }
    painter.end();
}

void printPages(const PageSet& pages, QPrinter& printer, const ProgressCallback& progress,
                double scaleX, double scaleY) {
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(pages));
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
    for (int p = from; p <= to; ++p) {
        if (p > from)
            printer.newPage();
        if (progress)
            progress(p);
        paintPage(painter, pages, p - 1, dotsPerMmX, dotsPerMmY, scaleX, scaleY);
    }
    painter.end();
}

// --- plain text ----------------------------------------------------------------------------

QString toText(const PageSet& pages) {
    const double colMm = 25.4 / 10.0;
    const double rowMm = 25.4 / 6.0;
    const int cols = int(std::ceil(pages.width / colMm - 1e-6));
    const int rows = int(std::ceil(pages.height / rowMm - 1e-6));
    // Plain text has no paper margin: the common left blank is dropped.
    int offset = cols;
    for (const Page& page : pages.pages) {
        for (const DrawCommand& c : page.commands) {
            if (c.type == DrawCommand::Type::Box)
                continue;
            if (c.type == DrawCommand::Type::Text && c.text.trimmed().isEmpty())
                continue;
            offset = std::min(offset, int(std::lround(std::min(c.x, c.x + c.w) / colMm)));
        }
    }
    offset = std::max(0, offset);

    QString out;
    for (int p = 0; p < pages.pageCount(); ++p) {
        QVector<QString> grid(rows, QString(cols, QLatin1Char(' ')));
        const auto& commands = pages.pages[p].commands;
        // Texts on the character grid, row by row from the left. The grid is coarser than
        // paper, so a text that does not fit its box is not cut: it pushes the texts to its
        // right along (one blank between), and only the paper's edge cuts.
        struct Cell {
            int row, col, width;
            Align align;
            QString text;
        };
        QVector<Cell> cells;
        for (const DrawCommand& c : commands) {
            if (c.type != DrawCommand::Type::Text)
                continue;
            const QString text = c.text.simplified();
            if (text.isEmpty())
                continue;
            cells.append(Cell{int(std::floor((c.y + c.h / 2.0) / rowMm)),
                              int(std::lround(c.x / colMm)) - offset,
                              std::max(1, int(std::floor(c.w / colMm + 0.01))), c.align, text});
        }
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        int lastRow = -1, prevEnd = -1;
        for (const Cell& c : cells) {
            if (c.row < 0 || c.row >= rows)
                continue;
            if (c.row != lastRow) {
                lastRow = c.row;
                prevEnd = -1;
            }
            QString text = c.text;
            const int len = int(text.size());
            int start = c.col;
            if (c.align == Align::Right)
                start = c.col + c.width - len;
            if (c.align == Align::Center)
                start = c.col + (c.width - len) / 2;
            start = std::max({start, 0, prevEnd >= 0 ? prevEnd + 2 : 0});
            if (start >= cols)
                continue;
            text.truncate(cols - start);
            grid[c.row].replace(start, int(text.size()), text);
            prevEnd = start + int(text.size()) - 1;
        }
        // Horizontal lines where their row holds no text (else they are left out).
        for (const DrawCommand& c : commands) {
            if (c.type != DrawCommand::Type::Line || std::fabs(c.h) > 0.01)
                continue;
            const double x1 = std::min(c.x, c.x + c.w), x2 = std::max(c.x, c.x + c.w);
            const int from = std::max(0, int(std::lround(x1 / colMm)) - offset);
            const int to = std::min(cols, int(std::lround(x2 / colMm)) - offset);
            if (to <= from)
                continue;
            const int base = int(std::floor(c.y / rowMm));
            if (base < 0 || base >= rows)
                continue;
            if (!grid[base].mid(from, to - from).trimmed().isEmpty())
                continue;
            for (int i = from; i < to; ++i)
                grid[base][i] = QLatin1Char('-');
        }
        int last = rows - 1;
        while (last >= 0 && grid[last].trimmed().isEmpty())
            --last;
        if (p > 0)
            out += QLatin1Char('\f');
        for (int r = 0; r <= last; ++r) {
            QString line = grid[r];
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out += line;
            out += QLatin1Char('\n');
        }
    }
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

QByteArray toRtf(const PageSet& pages) {
    QByteArray out;
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    // One font-table entry per family; sizes and styles are set on the text.
    QStringList families;
    for (const FontSpec& f : pages.fonts) {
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
    out += "{\\info{\\title " + rtfEscape(pages.title) + "}{\\doccomm Velunor}}\n";
    const bool landscape = pages.width > pages.height;
    const QByteArray w = QByteArray::number(twips(pages.width));
    const QByteArray h = QByteArray::number(twips(pages.height));
    // Everything on a page stands in frames and shapes positioned on the page. The text flow
    // holds only tiny empty paragraphs (anchors and page breaks) in a 1 mm band at the top of
    // the paper, where no report prints, so the flow never pushes onto a further page.
    out += "\\paperw" + w + "\\paperh" + h + "\\margl57\\margr57\\margt57\\margb57" +
           (landscape ? "\\landscape" : "") + "\n\\sectd\\pgwsxn" + w + "\\pghsxn" + h +
           "\\marglsxn57\\margrsxn57\\margtsxn57\\margbsxn57\\headery0\\footery0" +
           (landscape ? "\\lndscpsxn" : "") + "\n";
    const QByteArray flow = "\\pard\\plain\\sl-20\\slmult0\\sb0\\sa0\\fs2";
    int shapeId = 1;
    for (int p = 0; p < pages.pageCount(); ++p) {
        QByteArray shapes;
        for (const DrawCommand& c : pages.pages[p].commands) {
            switch (c.type) {
                case DrawCommand::Type::Text: {
                    if (c.text.trimmed().isEmpty())
                        break;
                    const FontSpec& f = pages.fonts.at(c.font);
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
        if (p + 1 < pages.pageCount())
            out += flow + "\\page\\par\n";
    }
    out += "}\n";
    return out;
}

void writeFile(const PageSet& pages, FileFormat format, const QString& path, const QString& title,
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
    if (progress) {
        for (int i = 0; i < pages.pageCount(); ++i)
            progress(i + 1);
    }
    file.write(format == FileFormat::Rtf ? toRtf(pages) : toText(pages).toUtf8());
    if (!file.commit()) {
        throw ReportError(QStringLiteral("Cannot write %1: %2")
                              .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
    }
}

}  // namespace reportengine
