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

const QChar kPageCountMark(0xE000);  // stands for {paginas} until the page count is known

bool isIntegerType(int type) {
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::UShort ||
           type == QMetaType::Long || type == QMetaType::ULong;
}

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

QString formatNumber(double v, const QString& format) {
    const int dot = int(format.indexOf(QLatin1Char('.')));
    int minDec = 0, maxDec = 0;
    if (dot >= 0) {
        for (int i = dot + 1; i < format.size(); ++i) {
            if (format.at(i) == QLatin1Char('0'))
                ++minDec;
            if (format.at(i) == QLatin1Char('0') || format.at(i) == QLatin1Char('#'))
                ++maxDec;
        }
    }
    const bool group = format.left(dot < 0 ? format.size() : dot).contains(QLatin1Char(','));
    QString digits = QString::number(std::fabs(v), 'f', maxDec);
    QString intPart = digits, frac;
    if (maxDec > 0) {
        intPart = digits.section(QLatin1Char('.'), 0, 0);
        frac = digits.section(QLatin1Char('.'), 1);
        while (frac.size() > minDec && frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
    }
    if (group) {
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char('.'));
    }
    QString out = intPart;
    if (!frac.isEmpty())
        out += QLatin1Char(',') + frac;
    const bool zero =
        digits.count(QLatin1Char('0')) + digits.count(QLatin1Char('.')) == digits.size();
    if (v < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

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
            return value.toBool() ? QStringLiteral("Sim") : QStringLiteral("Não");
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (isNumberFormat(f))
                return formatNumber(d, f);
            return formatNumber(d, QStringLiteral("0.##"));
        }
        case QMetaType::QByteArray:
            return formatValue(QString::fromUtf8(value.toByteArray()), format);
        default:
            break;
    }
    if (isIntegerType(value.typeId())) {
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
        return ok ? formatNumber(d, f) : text;
    }
    // A date kept as ISO text (as some drivers hand dates over).
    const QString t = text.trimmed();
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
    bool next() {
        if (!valid)
            return false;
        valid = connection->next();
        pos = valid ? pos + 1 : -1;
        return valid;
    }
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
    QVariant value(int field) const { return valid ? connection->value(field) : QVariant(); }
};

struct Accumulator {
    Expression::Kind kind = Expression::Kind::Count;
    int cursor = -1;
    int field = -1;
    bool group = false;  // reset at each master row (group footer) or not (summary)
    qint64 count = 0;
    qint64 intSum = 0;
    double sum = 0;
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

struct LayoutEngine::Impl {
    Project project;
    const ConnectionRegistry& connections;
    QHash<QString, QString> parameters;  // lower-case names
    bool bound = false;
    QVector<Cursor> cursors;
    QVector<Accumulator> accumulators;
    int master = -1, detail = -1;
    QVector<int> masterLinks, detailLinks;

    // Layout state.
    PageSet pages;
    Page* page = nullptr;
    int pageNumber = 0;
    double y = 0, bodyTop = 0, bodyBottom = 0;
    bool inDetails = false;
    LayoutEngine::PageCallback onPage;

    Impl(const Project& p, const ConnectionRegistry& c) : project(p), connections(c) {}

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
        const QString& format = e.format.isEmpty() ? itemFormat : e.format;
        switch (e.kind) {
            case Expression::Kind::Field:
                return formatValue(cursors[e.cursor].value(e.field), format);
            case Expression::Kind::Param:
                return formatValue(parameters.value(e.name.toLower()), format);
            case Expression::Kind::Page:
                return formatValue(pageNumber, format);
            case Expression::Kind::PageCount:
                return QString(kPageCountMark);
            case Expression::Kind::Now:
                return formatValue(platform::Clock::now(),
                                   format.isEmpty() ? QStringLiteral("dd/MM/yyyy HH:mm") : format);
            case Expression::Kind::Sum:
            case Expression::Kind::Count:
                return formatValue(accumulators[e.accumulator].result(), format);
        }
        return {};
    }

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

    void emitBand(const Band& band, double top) {
        const double left = project.marginLeft;
        const double contentWidth = project.pageWidth - project.marginLeft - project.marginRight;
        for (const Item& item : band.items) {
            if (!shows(item))
                continue;
            DrawCommand c;
            switch (item.kind) {
                case Item::Kind::Text: {
                    QString text = item.literals.value(0);
                    for (int i = 0; i < item.expressions.size(); ++i) {
                        text += evaluate(item.expressions[i], item.format);
                        text += item.literals.value(i + 1);
                    }
                    c.type = DrawCommand::Type::Text;
                    c.text = text;
                    c.align = item.align;
                    c.font = quint16(pages.fontIndex(item.font));
                    c.x = float(left + item.x);
                    c.y = float(top + item.y);
                    c.w = float(item.width > 0 ? item.width : contentWidth - item.x);
                    c.h = float(item.height);
                    break;
                }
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
            page->commands.append(c);
        }
    }

    void place(BandType type) {
        const Band& band = project.band(type);
        if (!band.present)
            return;
        emitBand(band, y);
        y += band.height;
    }

    void startPage() {
        pages.pages.append(Page());
        page = &pages.pages.last();
        ++pageNumber;
        if (onPage)
            onPage(pageNumber);
        y = project.marginTop;
        place(BandType::PageHeader);
        bodyTop = y;
        if (pageNumber == 1)
            place(BandType::Title);
        place(BandType::ColumnHeader);
        if (inDetails && project.band(BandType::DetailHeader).repeat)
            place(BandType::DetailHeader);
        bodyTop = y;
    }

    void finishPage() {
        const Band& footer = project.band(BandType::PageFooter);
        if (footer.present)
            emitBand(footer, bodyBottom);
    }

    // Starts a new page unless `height` fits below the current position (or nothing but the
    // page's fixed bands stands on this page yet, so a new page would not help).
    void ensure(double height) {
        if (y + height <= bodyBottom + 1e-6 || y <= bodyTop + 1e-6)
            return;
        finishPage();
        startPage();
    }

    double height(BandType t) const {
        const Band& b = project.band(t);
        return b.present ? b.height : 0;
    }

    PageSet run() {
        bind();
        pages = PageSet();
        pages.width = project.pageWidth;
        pages.height = project.pageHeight;
        pages.title = project.title;
        pageNumber = 0;
        bodyBottom = project.pageHeight - project.marginBottom - height(BandType::PageFooter);

        // Look-up connections (like the company record) stand on their first row.
        for (int i = 0; i < cursors.size(); ++i) {
            if (i != master && i != detail)
                cursors[i].first();
        }
        // One pass over the details: row numbers by link key.
        QHash<QString, QVector<int>> buckets;
        if (detail >= 0) {
            Cursor& d = cursors[detail];
            for (bool ok = d.first(); ok; ok = d.next()) {
                buckets[key(d, detailLinks)].append(d.pos);
            }
        }
        for (Accumulator& a : accumulators)
            a.reset();

        startPage();
        if (master >= 0) {
            Cursor& m = cursors[master];
            for (bool ok = m.first(); ok; ok = m.next()) {
                for (Accumulator& a : accumulators) {
                    if (a.group)
                        a.reset();
                    if (a.cursor == master)
                        a.add(m);
                }
                const QVector<int> rows =
                    detail >= 0 ? buckets.value(key(m, masterLinks)) : QVector<int>();
                const double first =
                    rows.isEmpty() ? height(BandType::GroupFooter)
                                   : height(BandType::DetailHeader) + height(BandType::Detail);
                ensure(height(BandType::Master) + first);
                place(BandType::Master);
                if (!rows.isEmpty()) {
                    place(BandType::DetailHeader);
                    inDetails = true;
                    Cursor& d = cursors[detail];
                    for (int row : rows) {
                        d.moveTo(row);
                        for (Accumulator& a : accumulators) {
                            if (a.cursor == detail)
                                a.add(d);
                        }
                        ensure(height(BandType::Detail));
                        place(BandType::Detail);
                    }
                    inDetails = false;
                }
                if (project.band(BandType::GroupFooter).present) {
                    ensure(height(BandType::GroupFooter));
                    place(BandType::GroupFooter);
                }
            }
        }
        if (project.band(BandType::Summary).present) {
            ensure(height(BandType::Summary));
            place(BandType::Summary);
        }
        finishPage();
        page = nullptr;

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
};

LayoutEngine::LayoutEngine(const Project& project, const ConnectionRegistry& connections,
                           const QHash<QString, QString>& parameters)
    : d(std::make_unique<Impl>(project, connections)) {
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        d->parameters.insert(it.key().toLower(), it.value());
    }
}

LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::bind() {
    d->bind();
}

PageSet LayoutEngine::run(const PageCallback& onPage) {
    d->onPage = onPage;
    return d->run();
}

}  // namespace reportengine
