#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

#include "reportengine/Page.h"

namespace reportengine {

class ConnectionRegistry;
class ReportSystem;
struct Project;

// A report project object: a project file, its parameters and the engine that runs it.
//
//     RvProject project;
//     project.setParam("data_inicial", "01/05/2022");   // before or after open()
//     project.setEngine(&system);
//     project.setProjectFile(dir + "/relatorios/relatorio_data_resumido.rav");
//     project.open();      // loads and checks the file
//     project.execute();   // lays out and shows the modal preview; returns when it closes
//     project.close();
//
// Connections are looked up by name in ConnectionRegistry::global() unless setConnections()
// names another registry. Parameters live as long as the object.
class RvProject {
public:
    RvProject();
    ~RvProject();
    RvProject(const RvProject&) = delete;
    RvProject& operator=(const RvProject&) = delete;

    void setEngine(ReportSystem* engine) { engine_ = engine; }
    ReportSystem* engine() const { return engine_; }
    void setProjectFile(const QString& path) { projectFile_ = path; }
    void setConnections(ConnectionRegistry* registry) { connections_ = registry; }

    // Loads and checks the project file; ReportError naming the full path when it is missing,
    // and file and line for anything wrong inside it.
    void open();
    // Closing a project that is not open does nothing; parameters stay.
    void close();
    bool isOpen() const { return bool(project_); }
    const Project& project() const;

    // Lays out the report over the registered connections (an unknown connection or field
    // fails with file and line) and hands the pages to the engine's destination: by default
    // the modal preview, returning when the user closes it. Opens the file first if needed.
    void execute();
    // Lays out only, without status window or destination (tests, benchmarks).
    PageSet generate();

    void setParam(const QString& name, const QString& value);
    QString param(const QString& name) const;
    void clearParams() { params_.clear(); }

private:
    ReportSystem* engine_ = nullptr;
    ConnectionRegistry* connections_ = nullptr;
    QString projectFile_;
    std::unique_ptr<Project> project_;
    QHash<QString, QString> params_;  // lower-case name -> value
};

}  // namespace reportengine
