#include "reportengine/Project.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>

#include "reportengine/ReportError.h"

namespace reportengine {

namespace {

// Pairs each band element name with its BandType. It is used both to recognise elements and,
// through bandElementName, to name bands in messages.
struct BandName {
    const char* element;
    BandType type;
};
constexpr BandName kBandNames[] = {
    {"pageHeader", BandType::PageHeader},     {"title", BandType::Title},
    {"columnHeader", BandType::ColumnHeader}, {"master", BandType::Master},
    {"detailHeader", BandType::DetailHeader}, {"detail", BandType::Detail},
    {"groupFooter", BandType::GroupFooter},   {"summary", BandType::Summary},
    {"pageFooter", BandType::PageFooter},
};

// Compiled once and shared. It accepts a letter or underscore followed by letters, digits or
// underscores, so "total_1" matches and "1total" does not.
const QRegularExpression& identifier() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

// Used once per file: it fills project_ while reading, and any error stops parsing with an
// exception.
class Parser {
public:
    Parser(const QString& path, QIODevice* device) : xml_(device) { project_.path = path; }

    // Anything before the root start element, such as the XML declaration or comments, is skipped.
    // readReport then consumes the root's whole subtree.
    Project run() {
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement()) {
                if (xml_.name() != QLatin1String("report")) {
                    fail(QStringLiteral("the root element must be <report>, not <%1>")
                             .arg(xml_.name().toString()));
                }
                readReport();
            }
        }
        if (xml_.hasError()) {
            fail(QStringLiteral("malformed XML: %1").arg(xml_.errorString()));
        }
        // name stays null until readReport assigns it, so a null name means no <report> element
        // was read.
        if (project_.name.isNull())
            fail(QStringLiteral("no <report> element"), 1);
        check();
        return project_;
    }

private:
    // With no line given, the error points at the reader's current line, which is the element
    // being read.
    [[noreturn]] void fail(const QString& text, int line = -1) {
        throw ReportError(project_.where(line < 0 ? int(xml_.lineNumber()) : line) + text);
    }

    int line() const { return int(xml_.lineNumber()); }

    // Attributes of the current element; every attribute must be read through take*.
    struct Attrs {
        QXmlStreamAttributes attrs;
        QSet<QString> used;
    };

    // Marks the name as used even when it is absent. An absent attribute with no default returns a
    // null string, which takeNumber uses to tell "missing" from "present but empty".
    QString take(Attrs& a, const char* name, const QString& def = QString()) {
        const QString key = QString::fromLatin1(name);
        a.used.insert(key);
        return a.attrs.hasAttribute(key) ? a.attrs.value(key).toString() : def;
    }
    bool has(const Attrs& a, const char* name) const {
        return a.attrs.hasAttribute(QString::fromLatin1(name));
    }
    // An attribute given as "" is not null, so it fails the number check instead of taking the
    // default. With positive set, 0 passes but "-3" fails.
    double takeNumber(Attrs& a, const char* name, double def, bool positive = false) {
        const QString text = take(a, name);
        if (text.isNull())
            return def;
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        // "nan" and "inf" read as numbers, but no size or position can be one.
        if (!ok || !std::isfinite(v) || (positive && v < 0)) {
            fail(QStringLiteral("attribute %1 must be a %2number, not \"%3\"")
                     .arg(QLatin1String(name),
                          positive ? QStringLiteral("non-negative ") : QString(), text));
        }
        return v;
    }
    // The value is trimmed and lower-cased first, so " Yes " is true. An empty value keeps the
    // default, and any other word fails.
    bool takeBool(Attrs& a, const char* name, bool def) {
        const QString text = take(a, name).trimmed().toLower();
        if (text.isNull() || text.isEmpty())
            return def;
        if (text == QLatin1String("true") || text == QLatin1String("1") ||
            text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0") ||
            text == QLatin1String("no"))
            return false;
        fail(QStringLiteral("attribute %1 must be true or false, not \"%2\"")
                 .arg(QLatin1String(name), text));
    }
    // Must run after every take on the element. It reports the first attribute left unused, for
    // example repeat on a band other than detailHeader.
    void finish(const Attrs& a) {
        for (const QXmlStreamAttribute& at : a.attrs) {
            if (!a.used.contains(at.name().toString())) {
                fail(QStringLiteral("unknown attribute %1 of <%2>")
                         .arg(at.name().toString(), xml_.name().toString()));
            }
        }
    }
    Attrs attrs() { return Attrs{xml_.attributes(), {}}; }

    // Unset attributes inherit from base: the report starts from FontSpec(), and texts start from
    // the report font. A size of 0 passes takeNumber's non-negative check but is rejected here.
    FontSpec takeFont(Attrs& a, const FontSpec& base) {
        FontSpec f = base;
        f.family = take(a, "font", base.family);
        f.size = takeNumber(a, "size", base.size, true);
        if (f.size <= 0)
            fail(QStringLiteral("attribute size must be greater than 0"));
        f.bold = takeBool(a, "bold", base.bold);
        f.italic = takeBool(a, "italic", base.italic);
        return f;
    }

    // Report attributes are finished before any child is read, so their errors name <report>. Any
    // child that is not page or parameter goes to readBand, which rejects unknown names.
    void readReport() {
        Attrs a = attrs();
        project_.name = take(a, "name", QFileInfo(project_.path).completeBaseName());
        project_.title = take(a, "title", project_.name);
        project_.font = takeFont(a, FontSpec());
        finish(a);
        while (xml_.readNextStartElement()) {
            const QString name = xml_.name().toString();
            if (name == QLatin1String("page")) {
                readPage();
            } else if (name == QLatin1String("parameter")) {
                readParameter();
            } else {
                readBand(name);
            }
        }
    }

    // The size name is case-insensitive. Explicit width and height override the preset, so CUSTOM
    // keeps A4's 210×297 unless both are given. Landscape swaps after the overrides, so A5
    // landscape is 210×148.
    void readPage() {
        Attrs a = attrs();
        const QString size = take(a, "size", QStringLiteral("A4")).toUpper();
        double w = 210, h = 297;
        if (size == QLatin1String("A4")) {
        } else if (size == QLatin1String("A5")) {
            w = 148, h = 210;
        } else if (size == QLatin1String("A3")) {
            w = 297, h = 420;
        } else if (size == QLatin1String("LETTER")) {
            w = 215.9, h = 279.4;
        } else if (size == QLatin1String("LEGAL")) {
            w = 215.9, h = 355.6;
        } else if (size != QLatin1String("CUSTOM")) {
            fail(QStringLiteral("unknown page size \"%1\" (A3, A4, A5, Letter, Legal, Custom)")
                     .arg(size));
        }
        w = takeNumber(a, "width", w, true);
        h = takeNumber(a, "height", h, true);
        const QString orientation = take(a, "orientation", QStringLiteral("portrait")).toLower();
        if (orientation == QLatin1String("landscape")) {
            std::swap(w, h);
        } else if (orientation != QLatin1String("portrait")) {
            fail(QStringLiteral("orientation must be portrait or landscape, not \"%1\"")
                     .arg(orientation));
        }
        project_.pageWidth = w;
        project_.pageHeight = h;
        // Margins default to the current project values, so a second <page> element keeps earlier
        // margins but starts again from the preset size.
        project_.marginLeft = takeNumber(a, "left", project_.marginLeft, true);
        project_.marginTop = takeNumber(a, "top", project_.marginTop, true);
        project_.marginRight = takeNumber(a, "right", project_.marginRight, true);
        project_.marginBottom = takeNumber(a, "bottom", project_.marginBottom, true);
        finish(a);
        // For example, width 210 with left 110 and right 100 leaves 0 mm and fails.
        if (w - project_.marginLeft - project_.marginRight <= 0 ||
            h - project_.marginTop - project_.marginBottom <= 0) {
            fail(QStringLiteral("the margins leave no room on the page"));
        }
        xml_.skipCurrentElement();
    }

    // A missing name reads as empty and fails the identifier check. Duplicates are found
    // case-insensitively through declares, and parameterLines stays parallel to parameters index
    // by index.
    void readParameter() {
        Attrs a = attrs();
        const QString name = take(a, "name");
        finish(a);
        if (!identifier().match(name).hasMatch()) {
            fail(QStringLiteral("parameter name \"%1\" is not a valid name").arg(name));
        }
        if (project_.declares(name)) {
            fail(QStringLiteral("parameter \"%1\" is declared twice").arg(name));
        }
        project_.parameters.append(name);
        project_.parameterLines.append(line());
        xml_.skipCurrentElement();
    }

    // Each band type has one slot in the project, and present marks that the slot is filled, so a
    // second element of the same type fails. Attributes that only some band types read, such as
    // connection, link and repeat, are left unused on the other bands and rejected by finish.
    void readBand(const QString& element) {
        const BandName* found = nullptr;
        for (const BandName& b : kBandNames) {
            if (element == QLatin1String(b.element))
                found = &b;
        }
        if (!found) {
            fail(QStringLiteral("unknown element <%1> (expected page, parameter or a band: "
                                "pageHeader, title, columnHeader, master, detailHeader, detail, "
                                "groupFooter, summary, pageFooter)")
                     .arg(element));
        }
        Band& band = project_.band(found->type);
        if (band.present)
            fail(QStringLiteral("band <%1> appears twice").arg(element));
        band.present = true;
        band.type = found->type;
        band.line = line();
        Attrs a = attrs();
        band.height = takeNumber(a, "height", 0, true);
        if (found->type == BandType::Master || found->type == BandType::Detail) {
            band.connection = take(a, "connection");
            if (band.connection.isEmpty()) {
                fail(QStringLiteral("<%1> needs a connection attribute").arg(element));
            }
        }
        if (found->type == BandType::Detail) {
            const QString link = take(a, "link");
            // For example, "codigo=cliente, ano=ano" gives two pairs. A trailing comma gives an
            // empty pair with one side and fails.
            if (link.trimmed().isEmpty()) {
                fail(
                    QStringLiteral("<detail> needs a link attribute "
                                   "(master field=detail field, comma-separated pairs)"));
            }
            for (const QString& pair : link.split(QLatin1Char(','))) {
                const QStringList sides = pair.split(QLatin1Char('='));
                if (sides.size() != 2 || !identifier().match(sides[0].trimmed()).hasMatch() ||
                    !identifier().match(sides[1].trimmed()).hasMatch()) {
                    fail(QStringLiteral("link \"%1\" is not of the form MASTER_FIELD=DETAIL_FIELD")
                             .arg(pair.trimmed()));
                }
                band.links.append({sides[0].trimmed(), sides[1].trimmed()});
            }
        }
        if (found->type == BandType::DetailHeader)
            band.repeat = takeBool(a, "repeat", true);
        finish(a);
        while (xml_.readNextStartElement())
            band.items.append(readItem(band));
    }

    // Any failure throws, so a returned Item is complete. The font is read before height because
    // the default height comes from its size: size 10 gives 10 × 0.3528 × 1.3 ≈ 4.59.
    Item readItem(const Band& band) {
        Item item;
        item.line = line();
        const QString element = xml_.name().toString();
        Attrs a = attrs();
        if (element == QLatin1String("text")) {
            item.kind = Item::Kind::Text;
            item.x = takeNumber(a, "x", 0);
            item.y = takeNumber(a, "y", 0);
            item.width = takeNumber(a, "width", 0, true);
            item.font = takeFont(a, project_.font);
            item.height = takeNumber(a, "height", item.font.size * 0.3528 * 1.3, true);
            const QString align = take(a, "align", QStringLiteral("left")).toLower();
            if (align == QLatin1String("left")) {
                item.align = Align::Left;
            } else if (align == QLatin1String("center")) {
                item.align = Align::Center;
            } else if (align == QLatin1String("right")) {
                item.align = Align::Right;
            } else {
                fail(QStringLiteral("align must be left, center or right, not \"%1\"").arg(align));
            }
            // Centre and right alignment position the text within a width, so such a text needs
            // one. Left alignment can do without.
            if (item.align != Align::Left && item.width <= 0) {
                fail(QStringLiteral("a %1-aligned text needs a width").arg(align));
            }
            item.format = take(a, "format");
            item.when = readConditions(take(a, "when"));
            item.whenEmpty = readConditions(take(a, "whenEmpty"));
            finish(a);
            // A child element inside <text> sets a reader error, which is reported here as
            // malformed XML.
            const QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml_.hasError())
                fail(QStringLiteral("malformed XML: %1").arg(xml_.errorString()));
            splitTemplate(text, item);
        } else if (element == QLatin1String("line")) {
            item.kind = Item::Kind::Line;
            item.x = takeNumber(a, "x1", 0);
            item.y = takeNumber(a, "y1", 0);
            // An omitted end point defaults to the start, which gives a zero-length line.
            item.x2 = takeNumber(a, "x2", item.x);
            item.y2 = takeNumber(a, "y2", item.y);
            item.pen = takeNumber(a, "pen", 0.3, true);
            finish(a);
            xml_.skipCurrentElement();
        } else if (element == QLatin1String("box")) {
            item.kind = Item::Kind::Box;
            item.x = takeNumber(a, "x", 0);
            item.y = takeNumber(a, "y", 0);
            item.width = takeNumber(a, "width", 0, true);
            item.height = takeNumber(a, "height", 0, true);
            item.pen = takeNumber(a, "pen", 0.3, true);
            const QString fill = take(a, "fill");
            if (!fill.isEmpty()) {
                // Accepts anything QColor::fromString reads, such as a colour name or a #rrggbb
                // value. Otherwise it fails.
                item.fill = QColor::fromString(fill);
                if (!item.fill.isValid())
                    fail(QStringLiteral("fill \"%1\" is no colour").arg(fill));
            }
            finish(a);
            xml_.skipCurrentElement();
        } else {
            fail(QStringLiteral("unknown element <%1> in <%2> (expected text, line or box)")
                     .arg(element, bandElementName(band.type)));
        }
        return item;
    }

    // Splits on runs of spaces and commas, so "Cli.ativo, param.x" yields two expressions. An
    // empty attribute yields an empty list.
    QVector<Expression> readConditions(const QString& text) {
        QVector<Expression> list;
        const QStringList parts =
            text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        for (const QString& p : parts)
            list.append(parseExpression(p, line(), project_.where(line())));
        return list;
    }

    // Splits "Total: {sum(X.total)} contratos" into literals and expressions.
    void splitTemplate(const QString& text, Item& item) {
        QString literal;
        int i = 0;
        const int n = int(text.size());
        while (i < n) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('{') && i + 1 < n && text.at(i + 1) == QLatin1Char('{')) {
                literal += c;
                i += 2;
            } else if (c == QLatin1Char('}') && i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                literal += c;
                i += 2;
            } else if (c == QLatin1Char('{')) {
                const int end = int(text.indexOf(QLatin1Char('}'), i + 1));
                if (end < 0)
                    fail(QStringLiteral("unclosed { in \"%1\"").arg(text.trimmed()));
                item.literals.append(literal);
                literal.clear();
                item.expressions.append(parseExpression(text.mid(i + 1, end - i - 1), item.line,
                                                        project_.where(item.line)));
                i = end + 1;
            } else if (c == QLatin1Char('}')) {
                fail(QStringLiteral("unmatched } in \"%1\" (write }} for a brace)")
                         .arg(text.trimmed()));
            } else {
                literal += c;
                ++i;
            }
        }
        item.literals.append(literal);
    }

    // Checks that need the whole file: parameters declared, band structure, aggregates.
    void check() {
        const Band& master = project_.band(BandType::Master);
        const Band& detail = project_.band(BandType::Detail);
        if (detail.present && !master.present) {
            fail(QStringLiteral("<detail> needs a <master> band"), detail.line);
        }
        if (project_.band(BandType::DetailHeader).present && !detail.present) {
            fail(QStringLiteral("<detailHeader> needs a <detail> band"),
                 project_.band(BandType::DetailHeader).line);
        }
        if (project_.band(BandType::GroupFooter).present && !master.present) {
            fail(QStringLiteral("<groupFooter> needs a <master> band"),
                 project_.band(BandType::GroupFooter).line);
        }
        if (detail.present &&
            detail.connection.compare(master.connection, Qt::CaseInsensitive) == 0) {
            fail(QStringLiteral("the detail band must read another connection than the master"),
                 detail.line);
        }
        // For example, a 297 mm page with 10 mm margins, a 20 mm page header and a 15 mm page
        // footer leaves 242 mm. Any other band taller than that fails.
        const double room = project_.pageHeight - project_.marginTop - project_.marginBottom -
                            project_.band(BandType::PageHeader).height -
                            project_.band(BandType::PageFooter).height;
        for (const Band& band : project_.bands) {
            if (!band.present)
                continue;
            if (band.type != BandType::PageHeader && band.type != BandType::PageFooter &&
                band.height > room) {
                fail(QStringLiteral("band <%1> is higher than the room between page header and "
                                    "footer")
                         .arg(bandElementName(band.type)),
                     band.line);
            }
            for (const Item& item : band.items) {
                auto checkAll = [&](const QVector<Expression>& list) {
                    for (const Expression& e : list)
                        checkExpression(band, e);
                };
                checkAll(item.expressions);
                checkAll(item.when);
                checkAll(item.whenEmpty);
            }
        }
    }

    // Parameter names are checked case-insensitively. Aggregates may read only the detail
    // connection in <groupFooter>, and either the master or the detail connection in <summary>. In
    // any other band they fail outright.
    void checkExpression(const Band& band, const Expression& e) {
        if (e.kind == Expression::Kind::Param && !project_.declares(e.name)) {
            fail(QStringLiteral(
                     "unknown parameter \"%1\" (declare it with <parameter name=\"%1\"/>)")
                     .arg(e.name),
                 e.line);
        }
        if (e.kind != Expression::Kind::Sum && e.kind != Expression::Kind::Count)
            return;
        const Band& master = project_.band(BandType::Master);
        const Band& detail = project_.band(BandType::Detail);
        const bool isMaster =
            master.present && e.connection.compare(master.connection, Qt::CaseInsensitive) == 0;
        const bool isDetail =
            detail.present && e.connection.compare(detail.connection, Qt::CaseInsensitive) == 0;
        if (band.type == BandType::GroupFooter) {
            if (!isDetail) {
                fail(QStringLiteral("{%1}: in <groupFooter> an aggregate must read the detail "
                                    "connection%2")
                         .arg(e.source, detail.present
                                            ? QStringLiteral(" \"%1\"").arg(detail.connection)
                                            : QStringLiteral(" (there is no detail band)")),
                     e.line);
            }
        } else if (band.type == BandType::Summary) {
            if (!isMaster && !isDetail) {
                fail(QStringLiteral("{%1}: an aggregate must read the master or the detail "
                                    "connection")
                         .arg(e.source),
                     e.line);
            }
        } else {
            fail(QStringLiteral("{%1}: aggregates are allowed only in <groupFooter> and <summary>")
                     .arg(e.source),
                 e.line);
        }
    }

    QXmlStreamReader xml_;
    Project project_;
};

}  // namespace

// Returns an empty string for a type missing from kBandNames.
QString bandElementName(BandType type) {
    for (const BandName& b : kBandNames) {
        if (b.type == type)
            return QLatin1String(b.element);
    }
    return {};
}

// Case-insensitive, so "Ano" and "ano" count as the same parameter.
bool Project::declares(const QString& parameter) const {
    return parameters.contains(parameter, Qt::CaseInsensitive);
}

// Gives "path:12: " for a positive line and "path: " otherwise. Messages are appended directly
// after it.
QString Project::where(int line) const {
    return line > 0 ? QStringLiteral("%1:%2: ").arg(path).arg(line)
                    : QStringLiteral("%1: ").arg(path);
}

// Everything after the first colon is the format, untrimmed: "Cli.total:0.00" gives ref
// "Cli.total" and format "0.00". Keywords and function names are case-insensitive. Every error
// carries where as its prefix.
Expression parseExpression(const QString& text, int line, const QString& where) {
    Expression e;
    e.line = line;
    e.source = text.trimmed();
    QString ref = e.source;
    const int colon = int(ref.indexOf(QLatin1Char(':')));
    if (colon >= 0) {
        e.format = ref.mid(colon + 1);
        ref = ref.left(colon).trimmed();
    }
    auto bad = [&](const QString& why) -> ReportError {
        return ReportError(where + QStringLiteral("bad expression {%1}: %2").arg(e.source, why));
    };
    // Matches name(conn) or name(conn.field) with optional spaces inside the parentheses; which
    // function it is gets decided below.
    static const QRegularExpression call(QStringLiteral(
        "^([A-Za-z]+)\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)(?:\\.([A-Za-z_][A-Za-z0-9_]*))?\\s*\\)$"));
    static const QRegularExpression dotted(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)$"));
    const QString lower = ref.toLower();
    if (lower == QLatin1String("pagina")) {
        e.kind = Expression::Kind::Page;
    } else if (lower == QLatin1String("paginas")) {
        e.kind = Expression::Kind::PageCount;
    } else if (lower == QLatin1String("agora")) {
        e.kind = Expression::Kind::Now;
    } else if (auto m = call.match(ref); m.hasMatch()) {
        const QString fn = m.captured(1).toLower();
        e.connection = m.captured(2);
        e.name = m.captured(3);
        if (fn == QLatin1String("sum")) {
            e.kind = Expression::Kind::Sum;
            if (e.name.isEmpty())
                throw bad(QStringLiteral("sum needs Connection.FIELD"));
        } else if (fn == QLatin1String("count")) {
            e.kind = Expression::Kind::Count;
            if (!e.name.isEmpty())
                throw bad(QStringLiteral("count takes a connection name only"));
        } else {
            throw bad(QStringLiteral("unknown function %1 (sum, count)").arg(m.captured(1)));
        }
        if (e.connection.compare(QLatin1String("param"), Qt::CaseInsensitive) == 0) {
            throw bad(QStringLiteral("parameters cannot be aggregated"));
        }
    } else if (auto d = dotted.match(ref); d.hasMatch()) {
        // A dotted name whose first part is param, in any case, becomes a parameter reference;
        // every other first part is taken as a connection.
        if (d.captured(1).compare(QLatin1String("param"), Qt::CaseInsensitive) == 0) {
            e.kind = Expression::Kind::Param;
            e.name = d.captured(2);
        } else {
            e.kind = Expression::Kind::Field;
            e.connection = d.captured(1);
            e.name = d.captured(2);
        }
    } else {
        throw bad(
            QStringLiteral("expected Connection.FIELD, param.NAME, sum(Connection.FIELD), "
                           "count(Connection), pagina, paginas or agora"));
    }
    return e;
}

// The absolute path is used both in messages and as the project path, whose base name becomes the
// default report name. Existence is checked separately so that "not found" and "cannot open" give
// different messages.
Project loadProject(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    QFile file(full);
    if (!file.exists()) {
        throw ReportError(QStringLiteral("Report project file not found: %1").arg(full));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReportError(
            QStringLiteral("Cannot open report project file %1: %2").arg(full, file.errorString()));
    }
    Parser parser(full, &file);
    return parser.run();
}

}  // namespace reportengine
