/*
 * Routes every message, confirmation and error box either to the installed recorder or to a modal
 * QMessageBox on screen. The recorder pointer is process-wide and is only stored, never owned, so
 * a test installs it, runs the code under test, and clears it with setRecorder(nullptr) before the
 * recorder goes away.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

namespace {
Dialogs::Recorder* currentRecorder = nullptr;
}

QStringList Dialogs::Recorder::texts() const {
    QStringList list;
    for (const Shown& s : shown)
        list << s.text;
    return list;
}

void Dialogs::setRecorder(Recorder* recorder) {
    currentRecorder = recorder;
}

Dialogs::Recorder* Dialogs::recorder() {
    return currentRecorder;
}

namespace {
// Texts separate their lines with a carriage return; the screen wants a line feed.
QString onScreen(const QString& text) {
    // "\r\n" must be replaced before a lone "\r", or "a\r\nb" would turn into "a\n\nb"; in this
    // order it becomes "a\nb".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}
}  // namespace

// The active modal window comes first, so a box stacks above an open dialog; with no active window
// at all the box has no parent.
QWidget* Dialogs::parentWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void Dialogs::message(const QString& text) {
    if (currentRecorder) {
        currentRecorder->shown.append({Kind::Message, text, QString()});
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), onScreen(text),
                    QMessageBox::Ok, parentWindow());
    box.exec();
}

bool Dialogs::confirm(const QString& text, const QString& title) {
    if (currentRecorder) {
        currentRecorder->shown.append({Kind::Confirmation, text, title});
        // Queued answers are used first in, first out; once they run out, every further
        // confirmation returns defaultAnswer.
        if (currentRecorder->answers.isEmpty())
            return currentRecorder->defaultAnswer;
        return currentRecorder->answers.takeFirst();
    }
    QMessageBox box(QMessageBox::Question,
                    title.isEmpty() ? QApplication::applicationName() : title, onScreen(text),
                    QMessageBox::Yes | QMessageBox::No, parentWindow());
    // Yes is the default button, so Enter answers yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void Dialogs::error(const QString& text) {
    if (currentRecorder) {
        currentRecorder->shown.append({Kind::Error, text, QString()});
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), onScreen(text),
                    QMessageBox::Ok, parentWindow());
    box.exec();
}

}  // namespace platform
