#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "reportengine/Page.h"

namespace reportengine {

// One {...} reference of a text item (see ReportEngine.h for the syntax).
struct Expression {
    enum class Kind { Field, Param, Page, PageCount, Now, Sum, Count };
    Kind kind = Kind::Field;
    QString connection;  // Field, Sum, Count
    QString name;        // field name (Field, Sum) or parameter name (Param)
    QString format;      // after the first ':'; empty = the default for the value's type
    int line = 0;        // line of the project file
    QString source;      // the text between the braces, for messages
    // Filled when a layout binds the project to its connections.
    int cursor = -1, field = -1, accumulator = -1;
};

struct Item {
    enum class Kind { Text, Line, Box };
    Kind kind = Kind::Text;
    int line = 0;
    // Text and box: x, y, width, height in mm relative to the band (x from the left margin).
    // Line: (x, y) to (x2, y2).
    double x = 0, y = 0, width = 0, height = 0, x2 = 0, y2 = 0;
    FontSpec font;
    Align align = Align::Left;
    QString format;        // default format of the item's expressions
    QStringList literals;  // literals[0] expr[0] literals[1] ... literals[n]
    QVector<Expression> expressions;
    QVector<Expression> when;       // all must print non-empty for the item to show
    QVector<Expression> whenEmpty;  // all must print empty for the item to show
    double pen = 0.3;               // line / box border width in mm (0 = no border)
    QColor fill;                    // box fill; invalid = none
    int fontIndex = -1;             // filled when a layout binds: index into PageSet::fonts
};

enum class BandType {
    PageHeader,
    Title,
    ColumnHeader,
    Master,
    DetailHeader,
    Detail,
    GroupFooter,
    Summary,
    PageFooter,
};
constexpr int kBandTypeCount = 9;
QString bandElementName(BandType type);

struct Band {
    BandType type = BandType::Title;
    bool present = false;
    int line = 0;
    double height = 0;
    QString connection;                    // master and detail
    QList<QPair<QString, QString>> links;  // detail: master field = detail field
    bool repeat = true;                    // detailHeader: repeated on a new page
    QVector<Item> items;
};

// A report project (.rav) as loaded and checked by loadProject().
struct Project {
    QString path;
    QString name;
    QString title;
    double pageWidth = 210, pageHeight = 297;  // mm, orientation applied
    double marginLeft = 15, marginTop = 12, marginRight = 15, marginBottom = 12;
    FontSpec font;           // the default font
    QStringList parameters;  // declared parameters
    QList<int> parameterLines;
    Band bands[kBandTypeCount];

    const Band& band(BandType t) const { return bands[int(t)]; }
    Band& band(BandType t) { return bands[int(t)]; }
    bool declares(const QString& parameter) const;
    // "file:line: text", the form of every error about a project.
    QString where(int line) const;
};

// Reads and checks a project file. Throws ReportError naming the file (and line) on a missing
// file, malformed XML, an unknown element or attribute, a bad value, an expression that does
// not parse, or a parameter that the project uses without declaring it.
Project loadProject(const QString& path);

// Parses one reference ("Rv_Cabecalho.DATA:dd/MM/yyyy"); throws ReportError with `where`.
Expression parseExpression(const QString& text, int line, const QString& where);

}  // namespace reportengine
