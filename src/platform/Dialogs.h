#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// Every message box of the program goes through here, so tests can record and answer them.
class Dialogs {
public:
    enum class Kind { Message, Confirmation, Error };
    struct Shown {
        Kind kind;
        QString text;
        QString title;
    };

    // Tests install one; while installed nothing is shown on screen.
    class Recorder {
    public:
        QList<Shown> shown;
        QList<bool> answers;  // next answers to confirmations, first first
        bool defaultAnswer = true;
        QStringList texts() const;
        QString last() const { return shown.isEmpty() ? QString() : shown.last().text; }
        void clear() { shown.clear(); }
    };

    // A plain box with one OK button.
    static void message(const QString& text);
    // A Yes/No question box; true for Yes.
    static bool confirm(const QString& text, const QString& title = QString());
    // The default error report for errors that nobody handled.
    static void error(const QString& text);

    static void setRecorder(Recorder* recorder);
    static Recorder* recorder();

private:
    static QWidget* parentWindow();
};

}  // namespace platform
