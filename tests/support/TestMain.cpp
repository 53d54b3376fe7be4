#include <QLocale>

#include "platform/Application.h"
#include "support/TestRegistry.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    platform::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Velunor"));
    // The suite runs as on the Brazilian system the program is used on, whatever this one is.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return vtest::runAll(argc, argv);
}
