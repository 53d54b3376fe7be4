#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "reportengine/Page.h"
#include "reportengine/Project.h"

namespace reportengine {

class ConnectionRegistry;

// Formats a value as a report prints it. Dates take Qt date formats ("dd/MM/yyyy" by default
// for dates, "dd/MM/yyyy HH:mm:ss" for date-times; ISO date text counts as a date); numbers
// take "0", "0.00", "#,##0", "#,##0.00" (Brazilian separators: 1.234,50); "upper"/"lower" change
// the case of a text.
QString formatValue(const QVariant& value, const QString& format);

// Lays out a project over its connections and parameters into pages of drawing commands.
// Rows stream through: the master connection is walked once; the detail connection is walked
// once to bucket its row numbers by link key, then visited by row number for each master (in
// step when both are ordered alike).
//
// Two ways to use it. run() lays out every page into a PageSet ({paginas} resolved in a second
// pass over the produced pages). As a PageSource, paginate() walks the rows once without
// making any text (band heights alone decide where a page breaks) and keeps, per page, only
// where it starts; page(n) then lays that page out again on demand, with the page count
// already known. Memory then holds the rows and one page, not the report; a connection that
// cannot seek is walked again from its start to reach a page.
class LayoutEngine : public PageSource {
public:
    using PageCallback = std::function<void(int page)>;

    // parameters: name -> value of the parameters set (names case-insensitive).
    LayoutEngine(const Project& project, const ConnectionRegistry& connections,
                 const QHash<QString, QString>& parameters);
    ~LayoutEngine() override;
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Finds every connection and field the project names; ReportError with file and line for
    // an unknown one.
    void bind();
    // Binds if not done yet, then lays out; onPage(n) is called as page n (1-based) starts.
    PageSet run(const PageCallback& onPage = {});

    // Binds if not done yet, then finds where every page starts; onPage(n) as page n starts.
    // Returns the page count.
    int paginate(const PageCallback& onPage = {});
    // How many pages page() has laid out so far (the preview's tests watch it).
    int pagesLaidOut() const;
    void setTitle(const QString& title);

    // PageSource, after paginate().
    double width() const override;
    double height() const override;
    QString title() const override;
    const QVector<FontSpec>& fonts() const override;
    int pageCount() const override;
    Page page(int index) override;
    QVector<DrawCommand> everyKind() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace reportengine
