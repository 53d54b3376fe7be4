#pragma once

#include <QColor>
#include <QString>
#include <QVector>

namespace reportengine {

enum class Align { Left, Center, Right };

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec& o) const {
        return family == o.family && size == o.size && bold == o.bold && italic == o.italic;
    }
};

// One drawing command of a laid-out page; every position is in mm from the paper's top left.
struct DrawCommand {
    enum class Type : quint8 { Text, Line, Box };
    Type type = Type::Text;
    Align align = Align::Left;
    quint16 font = 0;  // index into PageSet::fonts
    // Text and box: rectangle x, y, w, h. Line: from (x, y) to (x + w, y + h).
    float x = 0, y = 0, w = 0, h = 0;
    float pen = 0.3f;  // mm
    QRgb fill = 0;     // box fill, with alpha; 0 = none
    QString text;
};

struct Page {
    QVector<DrawCommand> commands;
};

// The laid-out report: what every renderer draws.
struct PageSet {
    double width = 210, height = 297;  // mm
    QString title;
    QVector<FontSpec> fonts;
    QVector<Page> pages;

    int fontIndex(const FontSpec& font) {
        int i = int(fonts.indexOf(font));
        if (i < 0) {
            fonts.append(font);
            i = int(fonts.size()) - 1;
        }
        return i;
    }
    int pageCount() const { return int(pages.size()); }
};

// Pages as the renderers read them, one at a time: a finished PageSet, or a report whose pages
// are laid out when asked for (LayoutEngine), so that a renderer holds one page, not the
// report.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual double width() const = 0;   // mm
    virtual double height() const = 0;  // mm
    virtual QString title() const = 0;
    virtual const QVector<FontSpec>& fonts() const = 0;
    virtual int pageCount() const = 0;
    // Page `index` (0-based), {paginas} filled in.
    virtual Page page(int index) = 0;
    // One command for each thing any page may hold, at its place across the paper (a text as
    // a non-blank one); empty when unknown. Lets a renderer that plans over every page guess
    // the plan before it has read them.
    virtual QVector<DrawCommand> everyKind() const { return {}; }
};

// A finished PageSet read as a source; the set must outlive it.
class PageSetSource : public PageSource {
public:
    explicit PageSetSource(const PageSet& pages) : pages_(pages) {}
    double width() const override { return pages_.width; }
    double height() const override { return pages_.height; }
    QString title() const override { return pages_.title; }
    const QVector<FontSpec>& fonts() const override { return pages_.fonts; }
    int pageCount() const override { return pages_.pageCount(); }
    Page page(int index) override { return pages_.pages.at(index); }

private:
    const PageSet& pages_;
};

}  // namespace reportengine
