/*
 * Starts the signature service as a console program. It forces Qt's offscreen platform unless one
 * is already set, parses the command line, starts the service, prints where it listens and then
 * runs the event loop.
 */
#include <QGuiApplication>
#include <QTextStream>

#include "SignatureService.h"
#include "platform/Errors.h"

int main(int argc, char** argv) {
    // Documents are drawn with Qt's painter; no screen is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("velunor-assinatura"));
    QTextStream err(stderr);
    QString error;
    const auto options = assinatura::parseOptions(app.arguments(), &error);
    if (!options) {
        err << error << Qt::endl;
        // The program exits with status 0 after a usage text, 2 after any other option error, and
        // 1 when start-up fails.
        return error.startsWith(QStringLiteral("Usage")) ? 0 : 2;
    }
    assinatura::SignatureService service(*options);
    try {
        service.start();
    } catch (const platform::Error& e) {
        err << "velunor-assinatura: " << e.text() << Qt::endl;
        return 1;
    }
    // The https part is printed only when tlsPort() is nonzero.
    QTextStream(stdout) << "velunor-assinatura: http://" << options->listenAddress.toString() << ':'
                        << service.port() << "/LGPD"
                        << (service.tlsPort()
                                ? QStringLiteral(" e https na porta %1").arg(service.tlsPort())
                                : QString())
                        << ", documentos em " << service.documentsDir() << Qt::endl;
    return app.exec();
}
