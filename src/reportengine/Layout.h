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
// step when both are ordered alike). Memory grows with the pages produced, not with the data.
// {paginas} is resolved in a second pass over the produced pages.
class LayoutEngine {
public:
    using PageCallback = std::function<void(int page)>;

    // parameters: name -> value of the parameters set (names case-insensitive).
    LayoutEngine(const Project& project, const ConnectionRegistry& connections,
                 const QHash<QString, QString>& parameters);
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Finds every connection and field the project names; ReportError with file and line for
    // an unknown one.
    void bind();
    // Binds if not done yet, then lays out; onPage(n) is called as page n (1-based) starts.
    PageSet run(const PageCallback& onPage = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace reportengine
