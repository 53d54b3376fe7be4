/*
 * Turns a bound project plus its data connections into pages of drawing commands. bind() resolves
 * every connection, field and accumulator once. begin() then resets the walk, buckets detail row
 * numbers by link key and puts look-up cursors on their first row. proceed() drives prepare(),
 * heightOfStep() and placeStep() over a Position that moves from master rows to detail rows, group
 * footer and summary. Either run() emits every page and fills in the page count afterwards, or
 * paginate() measures heights only, saving a PageStart per page so that layOut() can rebuild any
 * single page later.
 */
#include "reportengine/Layout.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

#include "platform/Clock.h"
#include "reportengine/DataConnection.h"
#include "reportengine/ReportError.h"

namespace reportengine {

namespace {

// A private-use character put into text while the total is unknown, so that run() can find and
// replace it after the last page.
const QChar kPageCountMark(0xE000);  // stands for {paginas} until the page count is known

// True for every integer metatype, so counts and sums keep exact integer values instead of going
// through double.
bool isIntegerType(int type) {
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::UShort ||
           type == QMetaType::Long || type == QMetaType::ULong;
}

// Accepts only formats made of '0', '#', ',' and '.', such as "#,##0.00". An empty format is not a
// number format, so callers fall back to their defaults.
bool isNumberFormat(const QString& f) {
    if (f.isEmpty())
        return false;
    for (QChar c : f) {
        if (c != QLatin1Char('0') && c != QLatin1Char('#') && c != QLatin1Char(',') &&
            c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// Writes with Brazilian separators whatever the format uses: ',' in the format asks for '.'
// thousands grouping, '.' marks the decimals. For example, 1234.5 with "#,##0.00" gives minDec 2
// and maxDec 2, digits "1234.50", grouping "1.234", and the result "1.234,50".
QString formatNumber(double v, const QString& format) {
    const int dot = int(format.indexOf(QLatin1Char('.')));
    // Each '0' after the dot is a decimal that always prints; each '#' is one more that prints
    // only when it is not a trailing zero.
    int minDec = 0, maxDec = 0;
    if (dot >= 0) {
        for (int i = dot + 1; i < format.size(); ++i) {
            if (format.at(i) == QLatin1Char('0'))
                ++minDec;
            if (format.at(i) == QLatin1Char('0') || format.at(i) == QLatin1Char('#'))
                ++maxDec;
        }
    }
    // Grouping is requested only by a ',' before the dot, or anywhere in the format when it has no
    // dot.
    const bool group = format.left(dot < 0 ? format.size() : dot).contains(QLatin1Char(','));
    // The sign is dropped here and added back at the end, so grouping counts only digits.
    QString digits = QString::number(std::fabs(v), 'f', maxDec);
    QString intPart = digits, frac;
    if (maxDec > 0) {
        intPart = digits.section(QLatin1Char('.'), 0, 0);
        frac = digits.section(QLatin1Char('.'), 1);
        // Trailing zeros beyond the required count are chopped: 2.5 with "0.##" gives "50" and
        // then "5".
        while (frac.size() > minDec && frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
    }
    if (group) {
        // Inserting from the right, three digits at a time, so "1234567" becomes "1.234.567".
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char('.'));
    }
    QString out = intPart;
    if (!frac.isEmpty())
        out += QLatin1Char(',') + frac;
    // A value that rounds to all zeros, such as -0.001 with "0.00", prints "0,00" without a minus
    // sign.
    const bool zero =
        digits.count(QLatin1Char('0')) + digits.count(QLatin1Char('.')) == digits.size();
    if (v < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

// Builds the text that link fields are matched on. A date-time at midnight keys as a plain date,
// so a DATE column and a DATETIME column holding the same day link together. Texts are trimmed, so
// padded CHAR values match.
QString canonicalKey(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate);
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                            : dt.toString(Qt::ISODate);
        }
        case QMetaType::QString:
            return v.toString().trimmed();
        default:
            return v.isNull() ? QString() : v.toString().trimmed();
    }
}

}  // namespace

// Null or invalid values print as empty text. A format that is only blanks counts as no format.
QString formatValue(const QVariant& value, const QString& format) {
    if (!value.isValid() || value.isNull())
        return {};
    const QString f = format.trimmed().isEmpty() ? QString() : format;
    switch (value.typeId()) {
        case QMetaType::QDate:
            return value.toDate().toString(f.isEmpty() ? QStringLiteral("dd/MM/yyyy") : f);
        case QMetaType::QDateTime:
            return value.toDateTime().toString(f.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm:ss")
                                                           : f);
        case QMetaType::QTime:
            return value.toTime().toString(f.isEmpty() ? QStringLiteral("HH:mm:ss") : f);
        case QMetaType::Bool:
            // Booleans print as the Portuguese words for yes and no, ignoring any format.
            return value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (isNumberFormat(f))
                return formatNumber(d, f);
            // Without a number format, doubles keep at most two decimals with no trailing zeros,
            // so 2.5 prints "2,5" and 3.0 prints "3".
            return formatNumber(d, QStringLiteral("0.##"));
        }
        case QMetaType::QByteArray:
            // Bytes are read as UTF-8 text and formatted again, so they take the text rules below.
            return formatValue(QString::fromUtf8(value.toByteArray()), format);
        default:
            break;
    }
    if (isIntegerType(value.typeId())) {
        // Integers without a number format keep their plain digits, with no grouping.
        return isNumberFormat(f) ? formatNumber(value.toDouble(), f) : value.toString();
    }
    QString text = value.toString();
    if (f.isEmpty())
        return text;
    if (f.compare(QLatin1String("upper"), Qt::CaseInsensitive) == 0)
        return text.toUpper();
    if (f.compare(QLatin1String("lower"), Qt::CaseInsensitive) == 0)
        return text.toLower();
    if (isNumberFormat(f)) {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        // Text that does not parse as a number under a number format is printed unchanged.
        return ok ? formatNumber(d, f) : text;
    }
    // A date kept as ISO text (as some drivers hand dates over).
    const QString t = text.trimmed();
    // Ten characters can hold an ISO date; nineteen or more can hold an ISO date-time. Other
    // lengths, and text that does not parse, print unchanged.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            return d.toString(f);
    } else if (t.size() >= 19) {
        const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        if (dt.isValid())
            return dt.toString(f);
    }
    return text;
}

namespace {

// A named connection with its own position. pos is the row index, and it is -1 whenever valid is
// false, which is how snapshot() tells "before the first row".
struct Cursor {
    QString name;
    DataConnection* connection = nullptr;
    bool valid = false;
    int pos = -1;

    bool first() {
        valid = connection->first();
        pos = valid ? 0 : -1;
        return valid;
    }
    // Once the rows have run out, next() keeps returning false and leaves the connection alone.
    bool next() {
        if (!valid)
            return false;
        valid = connection->next();
        pos = valid ? pos + 1 : -1;
        return valid;
    }
    // Reaches an absolute row. It uses seek when the connection can; otherwise it walks forward,
    // restarting from the first row only when the target lies behind. Asking for 5 while at 3
    // costs two next() calls; asking for 2 while at 3 rewinds and walks again.
    bool moveTo(int row) {
        if (valid && pos == row)
            return true;
        if (connection->canSeek()) {
            valid = connection->seek(row);
            pos = valid ? row : -1;
            return valid;
        }
        if (!valid || row < pos)
            first();
        while (valid && pos < row)
            next();
        return valid && pos == row;
    }
    // Returns an empty variant off a row, so fields read before the first row or after the end
    // format as empty text.
    QVariant value(int field) const { return valid ? connection->value(field) : QVariant(); }
};

// Running Count or Sum over one cursor's rows. Every added row counts, null or not; only Sum reads
// the field.
struct Accumulator {
    Expression::Kind kind = Expression::Kind::Count;
    int cursor = -1;
    int field = -1;
    bool group = false;  // reset at each master row (group footer) or not (summary)
    qint64 count = 0;
    qint64 intSum = 0;
    double sum = 0;
    // Stays true while every summed value has been integral, so that result() returns the exact
    // integer sum instead of the double one.
    bool integral = true;

    void reset() {
        count = 0;
        intSum = 0;
        sum = 0;
        integral = true;
    }
    void add(const Cursor& c) {
        ++count;
        if (kind != Expression::Kind::Sum)
            return;
        const QVariant v = c.value(field);
        if (v.isNull())
            return;
        bool ok = false;
        if (isIntegerType(v.typeId())) {
            intSum += v.toLongLong();
            sum += v.toDouble();
            return;
        }
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok) {
            intSum += i;
            sum += double(i);
            return;
        }
        const double d = v.toDouble(&ok);
        if (ok) {
            sum += d;
            integral = false;
        }
    }
    QVariant result() const {
        if (kind == Expression::Kind::Count)
            return QVariant(count);
        return integral ? QVariant(intSum) : QVariant(sum);
    }
};

}  // namespace

// Shared state for both modes. The project is a copy because bind() writes cursor, field and
// accumulator indexes into its expressions.
struct LayoutEngine::Impl {
    Project project;
    const ConnectionRegistry& connections;
    // Parameter names are stored lower-cased by the constructor, and evaluate() lower-cases before
    // looking one up.
    QHash<QString, QString> parameters;  // lower-case names
    bool bound = false;
    QVector<Cursor> cursors;
    QVector<Accumulator> accumulators;
    // Cursor indexes of the master and detail bands, or -1 when that band is absent.
    // masterLinks[i] pairs with detailLinks[i].
    int master = -1, detail = -1;
    QVector<int> masterLinks, detailLinks;

    // Where the walk over the rows stands: the step about to be placed and, once `prepared`,
    // with its cursor moved and its row counted (a page that breaks before a band starts
    // there, with the row already current, as its header and the previous footer see it).
    enum class Step : quint8 { Master, Detail, GroupFooter, Summary, End };
    // Where the walk stands, saved whole in every PageStart. prepared keeps a row that has been
    // counted from being counted again when a page is laid out from a snapshot.
    struct Position {
        Step step = Step::Master;
        bool prepared = false;
        int masterRow = 0;
        int detailIndex = 0;  // into the master row's detail rows
    };
    // What a page needs to be laid out again on its own.
    struct PageStart {
        Position position;
        int masterRow = -1, detailRow = -1;  // cursor rows; -1 = before the first
        bool inDetails = false;
        // Accumulator values at the page's start, so that sums shown on a page layOut() rebuilds
        // match the full run.
        QVector<Accumulator> accumulators;
    };

    // Layout state.
    PageSet pages;
    // Either the page being appended to pages or &scratch. startPage() uses this to decide whether
    // to reuse scratch or append a page.
    Page* page = nullptr;
    Page scratch;
    bool emitting = true;     // false while paginating: heights only, no drawing commands
    int knownPageCount = -1;  // {paginas} printed directly once known
    int pageNumber = 0;
    double y = 0, bodyTop = 0, bodyBottom = 0;
    bool inDetails = false;
    Position at;
    QVector<int> rows;  // detail rows of the current master row
    // Detail row numbers grouped by the key of their link fields, filled once in begin().
    QHash<QString, QVector<int>> buckets;
    // Entry n is the state at which page n+1 starts.
    QVector<PageStart> starts;
    bool paginated = false;
    int laidOut = 0;
    LayoutEngine::PageCallback onPage;

    Impl(const Project& p, const ConnectionRegistry& c) : project(p), connections(c) {}

    // Connections are shared by name, case-insensitively, so every band and expression naming the
    // same connection moves the same cursor. An unknown name throws ReportError with the project
    // location of the line.
    int cursorFor(const QString& name, int line) {
        for (int i = 0; i < cursors.size(); ++i) {
            if (cursors[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        DataConnection* c = connections.find(name);
        if (!c) {
            throw ReportError(project.where(line) +
                              QStringLiteral("unknown data connection \"%1\"").arg(name));
        }
        cursors.append(Cursor{name, c});
        return int(cursors.size()) - 1;
    }

    int fieldFor(int cursor, const QString& field, int line) {
        const int f = cursors[cursor].connection->fieldIndex(field);
        if (f < 0) {
            throw ReportError(project.where(line) +
                              QStringLiteral("unknown field \"%1\" of data connection \"%2\"")
                                  .arg(field, cursors[cursor].name));
        }
        return f;
    }

    // Field expressions get cursor and field indexes. Each Sum or Count expression gets its own
    // accumulator, which resets per master row only when it stands in the group footer band.
    void bindExpression(Expression& e, BandType band) {
        switch (e.kind) {
            case Expression::Kind::Field:
                e.cursor = cursorFor(e.connection, e.line);
                e.field = fieldFor(e.cursor, e.name, e.line);
                break;
            case Expression::Kind::Sum:
            case Expression::Kind::Count: {
                Accumulator a;
                a.kind = e.kind;
                a.cursor = cursorFor(e.connection, e.line);
                if (e.kind == Expression::Kind::Sum)
                    a.field = fieldFor(a.cursor, e.name, e.line);
                a.group = band == BandType::GroupFooter;
                accumulators.append(a);
                e.accumulator = int(accumulators.size()) - 1;
                break;
            }
            default:
                break;
        }
    }

    // Runs once; the bound flag makes later calls from run() and paginate() do nothing.
    void bind() {
        if (bound)
            return;
        Band& m = project.band(BandType::Master);
        Band& dt = project.band(BandType::Detail);
        if (m.present)
            master = cursorFor(m.connection, m.line);
        if (dt.present) {
            detail = cursorFor(dt.connection, dt.line);
            for (const auto& link : dt.links) {
                masterLinks.append(fieldFor(master, link.first, dt.line));
                detailLinks.append(fieldFor(detail, link.second, dt.line));
            }
        }
        for (Band& band : project.bands) {
            if (!band.present)
                continue;
            for (Item& item : band.items) {
                for (Expression& e : item.expressions)
                    bindExpression(e, band.type);
                for (Expression& e : item.when)
                    bindExpression(e, band.type);
                for (Expression& e : item.whenEmpty)
                    bindExpression(e, band.type);
            }
        }
        bound = true;
    }

    // Joins the canonical key of each field with a unit separator, so ("a","bc") and ("ab","c")
    // give different keys.
    QString key(const Cursor& c, const QVector<int>& fields) const {
        QString k;
        for (int f : fields) {
            k += canonicalKey(c.value(f));
            k += QChar(0x1f);
        }
        return k;
    }

    // --- evaluation -------------------------------------------------------------------------

    QString evaluate(const Expression& e, const QString& itemFormat) const {
        // A format set on the expression wins over the item's format.
        const QString& format = e.format.isEmpty() ? itemFormat : e.format;
        switch (e.kind) {
            case Expression::Kind::Field:
                return formatValue(cursors[e.cursor].value(e.field), format);
            case Expression::Kind::Param:
                return formatValue(parameters.value(e.name.toLower()), format);
            case Expression::Kind::Page:
                return formatValue(pageNumber, format);
            case Expression::Kind::PageCount:
                return knownPageCount >= 0 ? formatValue(knownPageCount, format)
                                           : QString(kPageCountMark);
            case Expression::Kind::Now:
                return formatValue(platform::Clock::now(),
                                   format.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm") : format);
            case Expression::Kind::Sum:
            case Expression::Kind::Count:
                return formatValue(accumulators[e.accumulator].result(), format);
        }
        return {};
    }

    // An item shows only when every `when` expression gives non-blank text and every `whenEmpty`
    // expression gives blank text.
    bool shows(const Item& item) const {
        for (const Expression& e : item.when) {
            if (evaluate(e, QString()).trimmed().isEmpty())
                return false;
        }
        for (const Expression& e : item.whenEmpty) {
            if (!evaluate(e, QString()).trimmed().isEmpty())
                return false;
        }
        return true;
    }

    // --- pages --------------------------------------------------------------------------------

    // An item's command at `top`, without its text.
    DrawCommand commandFor(const Item& item, double top) const {
        const double left = project.marginLeft;
        const double contentWidth = project.pageWidth - project.marginLeft - project.marginRight;
        DrawCommand c;
        switch (item.kind) {
            case Item::Kind::Text:
                c.type = DrawCommand::Type::Text;
                c.align = item.align;
                c.font = quint16(item.fontIndex);
                c.x = float(left + item.x);
                c.y = float(top + item.y);
                // A text with no width stretches from its x to the right margin.
                c.w = float(item.width > 0 ? item.width : contentWidth - item.x);
                c.h = float(item.height);
                break;
            case Item::Kind::Line:
                c.type = DrawCommand::Type::Line;
                c.x = float(left + item.x);
                c.y = float(top + item.y);
                c.w = float(item.x2 - item.x);
                c.h = float(item.y2 - item.y);
                c.pen = float(item.pen);
                break;
            case Item::Kind::Box:
                c.type = DrawCommand::Type::Box;
                c.x = float(left + item.x);
                c.y = float(top + item.y);
                c.w = float(item.width);
                c.h = float(item.height);
                c.pen = float(item.pen);
                c.fill = item.fill.isValid() ? item.fill.rgba() : 0;
                break;
        }
        return c;
    }

    // Does nothing while paginating, so heights alone decide the breaks. A text is literals[0]
    // followed by each expression's value and the literal after it.
    void emitBand(const Band& band, double top) {
        if (!emitting)
            return;
        for (const Item& item : band.items) {
            if (!shows(item))
                continue;
            DrawCommand c = commandFor(item, top);
            if (item.kind == Item::Kind::Text) {
                QString text = item.literals.value(0);
                for (int i = 0; i < item.expressions.size(); ++i) {
                    text += evaluate(item.expressions[i], item.format);
                    text += item.literals.value(i + 1);
                }
                c.text = std::move(text);
            }
            page->commands.append(std::move(c));
        }
    }

    // The height is added even when nothing is emitted; this is how paginate() measures.
    void place(BandType type) {
        const Band& band = project.band(type);
        if (!band.present)
            return;
        emitBand(band, y);
        y += band.height;
    }

    void startPage() {
        // Pages laid out one at a time overwrite scratch; run() appends each page to the set.
        if (page == &scratch) {
            scratch = Page();
        } else {
            pages.pages.append(Page());
            page = &pages.pages.last();
        }
        ++pageNumber;
        if (onPage)
            onPage(pageNumber);
        y = project.marginTop;
        place(BandType::PageHeader);
        bodyTop = y;
        // The title band is placed only on the first page.
        if (pageNumber == 1)
            place(BandType::Title);
        place(BandType::ColumnHeader);
        // While details are still running, a repeating detail header is placed again below the
        // column header on the new page.
        if (inDetails && project.band(BandType::DetailHeader).repeat)
            place(BandType::DetailHeader);
        // bodyTop marks the end of the fixed bands, and needsNewPage() relies on it.
        bodyTop = y;
    }

    void finishPage() {
        const Band& footer = project.band(BandType::PageFooter);
        // The footer goes at bodyBottom, whose space begin() reserved by subtracting the footer's
        // height.
        if (footer.present)
            emitBand(footer, bodyBottom);
    }

    // A new page is needed unless `height` fits below the current position (or nothing but
    // the page's fixed bands stands on this page yet, so a new page would not help).
    bool needsNewPage(double height) const {
        // For example, with y 250, a band of 20 and bodyBottom 267, 270 exceeds 267, so a page
        // breaks unless y still equals bodyTop. A band taller than a whole page is placed anyway,
        // so the walk cannot loop. The 1e-6 absorbs sums of heights drifting in floating point.
        return !(y + height <= bodyBottom + 1e-6 || y <= bodyTop + 1e-6);
    }

    double height(BandType t) const {
        const Band& b = project.band(t);
        return b.present ? b.height : 0;
    }

    // Called while the step that did not fit is already prepared, so its row is current and
    // counted, as the new page's header sees it.
    PageStart snapshot() const {
        PageStart s;
        s.position = at;
        if (master >= 0 && cursors[master].valid)
            s.masterRow = cursors[master].pos;
        if (detail >= 0 && cursors[detail].valid)
            s.detailRow = cursors[detail].pos;
        s.inDetails = inDetails;
        s.accumulators = accumulators;
        return s;
    }

    void restore(const PageStart& s) {
        at = s.position;
        inDetails = s.inDetails;
        accumulators = s.accumulators;
        const auto put = [this](int cursor, int row) {
            if (cursor < 0)
                return;
            Cursor& c = cursors[cursor];
            if (row < 0) {
                c.valid = false;
                c.pos = -1;
            } else {
                // Without seek, reaching a late page walks the connection again from its start.
                c.moveTo(row);
            }
        };
        put(master, s.masterRow);
        put(detail, s.detailRow);
        // When a master row is current, its detail bucket is looked up again because rows is not
        // saved in the snapshot.
        const bool onMasterRow =
            at.step == Step::Detail || (at.step == Step::Master && at.prepared);
        rows = onMasterRow && detail >= 0 ? buckets.value(key(cursors[master], masterLinks))
                                          : QVector<int>();
    }

    // Moves the cursors for the step about to be placed and counts its row; false when the
    // step turns out to be empty (the master rows ended), with `at` moved on.
    bool prepare() {
        switch (at.step) {
            case Step::Master: {
                // Moving past the last master row ends the groups and sends the walk to the
                // summary.
                Cursor& m = cursors[master];
                if (!m.moveTo(at.masterRow)) {
                    at = Position{Step::Summary};
                    return false;
                }
                // Group accumulators start over at each master row before counting it; summary
                // ones keep running.
                for (Accumulator& a : accumulators) {
                    if (a.group)
                        a.reset();
                    if (a.cursor == master)
                        a.add(m);
                }
                rows = detail >= 0 ? buckets.value(key(m, masterLinks)) : QVector<int>();
                return true;
            }
            case Step::Detail: {
                Cursor& dc = cursors[detail];
                // rows holds cursor row numbers, so a detail cursor ordered like the master mostly
                // moves forward one row at a time.
                dc.moveTo(rows.at(at.detailIndex));
                for (Accumulator& a : accumulators) {
                    if (a.cursor == detail)
                        a.add(dc);
                }
                return true;
            }
            case Step::GroupFooter:
                if (project.band(BandType::GroupFooter).present)
                    return true;
                // With no group footer band, the step is skipped and the next master row follows.
                at = Position{Step::Master, false, at.masterRow + 1};
                return false;
            case Step::Summary:
                if (project.band(BandType::Summary).present)
                    return true;
                at = Position{Step::End};
                return false;
            case Step::End:
                return true;
        }
        return true;
    }

    double heightOfStep() const {
        switch (at.step) {
            case Step::Master: {
                // A master row is kept together with its first detail row and the detail header,
                // or with the group footer when it has no details, so a master band never ends a
                // page alone.
                const double first =
                    rows.isEmpty() ? height(BandType::GroupFooter)
                                   : height(BandType::DetailHeader) + height(BandType::Detail);
                return height(BandType::Master) + first;
            }
            case Step::Detail:
                return height(BandType::Detail);
            case Step::GroupFooter:
                return height(BandType::GroupFooter);
            case Step::Summary:
                return height(BandType::Summary);
            case Step::End:
                break;
        }
        return 0;
    }

    // Places the prepared step and moves on to the next.
    void placeStep() {
        switch (at.step) {
            case Step::Master:
                place(BandType::Master);
                if (!rows.isEmpty()) {
                    place(BandType::DetailHeader);
                    inDetails = true;
                    // inDetails makes startPage() repeat the detail header if a page breaks
                    // between detail rows.
                    at = Position{Step::Detail, false, at.masterRow, 0};
                } else {
                    at = Position{Step::GroupFooter, false, at.masterRow};
                }
                return;
            case Step::Detail:
                place(BandType::Detail);
                if (at.detailIndex + 1 < rows.size()) {
                    at = Position{Step::Detail, false, at.masterRow, at.detailIndex + 1};
                } else {
                    inDetails = false;
                    at = Position{Step::GroupFooter, false, at.masterRow};
                }
                return;
            case Step::GroupFooter:
                place(BandType::GroupFooter);
                at = Position{Step::Master, false, at.masterRow + 1};
                return;
            case Step::Summary:
                place(BandType::Summary);
                at = Position{Step::End};
                return;
            case Step::End:
                return;
        }
    }

    // Places steps from `at` on a started page. With onePage, returns once that page is
    // finished; otherwise goes on to the end of the report, noting where each page starts.
    void proceed(bool onePage) {
        // A step that prepare() skips is not placed; the loop goes on with the step prepare()
        // moved to.
        for (;;) {
            if (!at.prepared) {
                if (!prepare())
                    continue;
                at.prepared = true;
            }
            if (at.step == Step::End) {
                finishPage();
                return;
            }
            if (needsNewPage(heightOfStep())) {
                finishPage();
                if (onePage)
                    return;
                // The snapshot is taken before startPage(), so it holds the state the new page
                // starts from, including its accumulators.
                starts.append(snapshot());
                startPage();
            }
            placeStep();
        }
    }

    // Look-up connections (like the company record) stand on their first row; the details are
    // bucketed by link key; the walk starts before the first master row.
    void begin() {
        // Each look-up connection stands on its first row for the whole report. The detail
        // connection is walked once here to fill buckets, and the report without a master band
        // goes straight to the summary.
        bind();
        pages = PageSet();
        pages.width = project.pageWidth;
        pages.height = project.pageHeight;
        pages.title = project.title;
        for (Band& band : project.bands) {
            for (Item& item : band.items) {
                // Every text item's font is registered in the page set, which gives each font an
                // index the draw commands carry.
                if (item.kind == Item::Kind::Text)
                    item.fontIndex = pages.fontIndex(item.font);
            }
        }
        pageNumber = 0;
        bodyBottom = project.pageHeight - project.marginBottom - height(BandType::PageFooter);
        for (int i = 0; i < cursors.size(); ++i) {
            if (i != master && i != detail)
                cursors[i].first();
        }
        buckets.clear();
        if (detail >= 0) {
            Cursor& dc = cursors[detail];
            for (bool ok = dc.first(); ok; ok = dc.next())
                buckets[key(dc, detailLinks)].append(dc.pos);
        }
        for (Accumulator& a : accumulators)
            a.reset();
        inDetails = false;
        at = Position{master >= 0 ? Step::Master : Step::Summary};
        starts.clear();
        // The first page's start is recorded here; proceed() adds one for each later page.
        starts.append(snapshot());
    }

    PageSet run() {
        begin();
        emitting = true;
        knownPageCount = -1;
        page = nullptr;
        startPage();
        proceed(false);
        page = nullptr;
        paginated = false;

        // Second pass: the page count is known now.
        const QString total = QString::number(pages.pageCount());
        for (Page& p : pages.pages) {
            for (DrawCommand& c : p.commands) {
                if (c.type == DrawCommand::Type::Text && c.text.contains(kPageCountMark)) {
                    c.text.replace(kPageCountMark, total);
                }
            }
        }
        return std::move(pages);
    }

    int paginate() {
        begin();
        // Nothing is drawn; only y moves, through scratch, to find the breaks and fill starts.
        emitting = false;
        page = &scratch;
        startPage();
        proceed(false);
        knownPageCount = pageNumber;
        paginated = true;
        laidOut = 0;
        return knownPageCount;
    }

    Page layOut(int index) {
        if (!paginated)
            throw ReportError(QStringLiteral("The report has not been paginated"));
        if (index < 0 || index >= starts.size())
            return Page();
        restore(starts[index]);
        emitting = true;
        // startPage() increments this, so 0-based index 0 draws as page 1.
        pageNumber = index;
        page = &scratch;
        startPage();
        // Stops when the page breaks, after its footer, so one page is laid out per call.
        proceed(true);
        ++laidOut;
        Page out = std::move(scratch);
        scratch = Page();
        return out;
    }
};

LayoutEngine::LayoutEngine(const Project& project, const ConnectionRegistry& connections,
                           const QHash<QString, QString>& parameters)
    : d(std::make_unique<Impl>(project, connections)) {
    // Names are lower-cased to make parameters case-insensitive; of two names differing only in
    // case, whichever the hash yields last wins.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        d->parameters.insert(it.key().toLower(), it.value());
    }
}

LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::bind() {
    d->bind();
}

PageSet LayoutEngine::run(const PageCallback& onPage) {
    // The callback is held only during the call and cleared after it.
    d->onPage = onPage;
    PageSet out = d->run();
    d->onPage = {};
    return out;
}

int LayoutEngine::paginate(const PageCallback& onPage) {
    d->onPage = onPage;
    const int n = d->paginate();
    d->onPage = {};
    return n;
}

int LayoutEngine::pagesLaidOut() const {
    return d->laidOut;
}

void LayoutEngine::setTitle(const QString& title) {
    d->pages.title = title;
}

double LayoutEngine::width() const {
    return d->project.pageWidth;
}

double LayoutEngine::height() const {
    return d->project.pageHeight;
}

QString LayoutEngine::title() const {
    return d->pages.title;
}

const QVector<FontSpec>& LayoutEngine::fonts() const {
    return d->pages.fonts;
}

int LayoutEngine::pageCount() const {
    // Gives 0 until paginate() has run.
    return d->paginated ? d->knownPageCount : 0;
}

Page LayoutEngine::page(int index) {
    return d->layOut(index);
}

// Builds commands at the top of the paper for every item of every present band, whether or not the
// item would show, with each text reduced to "x".
QVector<DrawCommand> LayoutEngine::everyKind() const {
    QVector<DrawCommand> out;
    for (const Band& band : d->project.bands) {
        if (!band.present)
            continue;
        for (const Item& item : band.items) {
            out.append(d->commandFor(item, 0));
            if (item.kind == Item::Kind::Text)
                out.last().text = QStringLiteral("x");
        }
    }
    return out;
}

}  // namespace reportengine
