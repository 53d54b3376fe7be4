/*
 * Keeps one report project through open, run and close. open loads the file into project_;
 * generate and execute open it on first use and build a LayoutEngine over the project, this
 * object's connections or else the global registry, and the parameters. generate returns every
 * page, while execute passes the layout to the engine for delivery.
 */
#include "reportengine/RvProject.h"

#include "reportengine/DataConnection.h"
#include "reportengine/Layout.h"
#include "reportengine/Project.h"
#include "reportengine/ReportError.h"
#include "reportengine/ReportSystem.h"

namespace reportengine {

RvProject::RvProject() = default;
RvProject::~RvProject() = default;

void RvProject::open() {
    if (projectFile_.isEmpty())
        throw ReportError(QStringLiteral("No report project file is set"));
    // If loadProject throws, project_ keeps whatever project was open before.
    project_ = std::make_unique<Project>(loadProject(projectFile_));
}

void RvProject::close() {
    project_.reset();
}

const Project& RvProject::project() const {
    if (!project_)
        throw ReportError(QStringLiteral("The report project is not open"));
    return *project_;
}

PageSet RvProject::generate() {
    if (!project_)
        open();
    LayoutEngine layout(*project_, connections_ ? *connections_ : ConnectionRegistry::global(),
                        params_);
    return layout.run();
}

void RvProject::execute() {
    // The engine is checked before opening, so a missing engine fails without reading the file.
    if (!engine_)
        throw ReportError(QStringLiteral("The report project has no engine"));
    if (!project_)
        open();
    LayoutEngine layout(*project_, connections_ ? *connections_ : ConnectionRegistry::global(),
                        params_);
    engine_->execute(layout, project_->title);
}

void RvProject::setParam(const QString& name, const QString& value) {
    // Names are stored lower-cased, so "Cliente" and "cliente" share one entry; setting one again
    // replaces its value.
    params_.insert(name.toLower(), value);
}

QString RvProject::param(const QString& name) const {
    return params_.value(name.toLower());
}

}  // namespace reportengine
