// Report projects: any file is loaded or refused with a ReportError, never a fault.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include "reportengine/Project.h"
#include "reportengine/ReportError.h"

// Writes the fuzz input to fuzz.rav in a temporary directory kept across calls, then loads it as a
// report project. ReportError is the accepted refusal; an input that cannot be written is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.rav"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const reportengine::Project project = reportengine::loadProject(path);
        (void)project;
    } catch (const reportengine::ReportError&) {
    }
    return 0;
}
