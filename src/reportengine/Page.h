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

}  // namespace reportengine
