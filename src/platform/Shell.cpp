/*
 * Opens a path or web address with the desktop's default handler and answers in Windows shell
 * codes. An installed Recorder takes every call first and answers its preset code; otherwise a
 * file: URL becomes a local path, a target with a scheme goes to openUrl, and anything else is a
 * local path.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace platform {

namespace {

// One recorder for the whole program, held by pointer only; setRecorder(nullptr) turns recording
// off.
Shell::Recorder* currentRecorder = nullptr;

// A scheme of one letter is a drive ("C:\..."), not a web address.
bool hasUrlScheme(const QString& target) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(target).hasMatch();
}

bool isFileUrl(const QString& target) {
    return target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

}  // namespace

void Shell::setRecorder(Recorder* recorder) {
    currentRecorder = recorder;
}

Shell::Recorder* Shell::recorder() {
    return currentRecorder;
}

int Shell::open(const QString& target, const QString& verb) {
    if (currentRecorder) {
        currentRecorder->calls.append({target, verb});
        return currentRecorder->result;
    }
    if (isFileUrl(target))
        return openLocal(QUrl(target).toLocalFile());
    if (hasUrlScheme(target))
        return openUrl(target);
    return openLocal(target);
}

int Shell::openLocal(const QString& path) {
    if (path.isEmpty())
        return FileNotFound;
    // The backslashes of a Windows-style path separate folders here too.
    const QFileInfo file(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!file.exists())
        return file.absoluteDir().exists() ? FileNotFound : PathNotFound;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath())) ? Success
                                                                                   : NoAssociation;
}

int Shell::openUrl(const QString& address) {
    return QDesktopServices::openUrl(QUrl(address)) ? Success : NoAssociation;
}

}  // namespace platform
