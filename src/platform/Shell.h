#pragma once

#include <QList>
#include <QString>

namespace platform {

// Hands a file path or web address to the desktop, as the Windows shell would, and answers
// with the Windows shell's result code: above 32 is success; 2 file not found, 3 path not
// found, 31 no application for it.
class Shell {
public:
    enum Code {
        FileNotFound = 2,
        PathNotFound = 3,
        NoAssociation = 31,
        Success = 42,
    };

    // Tests install one; while installed nothing is opened and every call is kept.
    class Recorder {
    public:
        struct Call {
            QString target;
            QString verb;
        };
        QList<Call> calls;
        int result = Success;  // the code every call answers
    };

    // An empty verb means the target's default action.
    static int open(const QString& target, const QString& verb = QString());

    static void setRecorder(Recorder* recorder);
    static Recorder* recorder();

private:
    static int openLocal(const QString& path);
    static int openUrl(const QString& address);
};

}  // namespace platform
