/*
 * Tests how the signing service gets its settings. parseOptions reads the config.ini that WorkDir
 * writes for the test database and lets command-line flags override it, and bad arguments are
 * refused with a message naming the problem. The built executable is launched with that config,
 * checked through its banner line, a raw HTTP request and its access log. Finally a service whose
 * database does not exist must fail at start with an error naming it.
 */
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

#include "SignatureService.h"
#include "platform/Errors.h"
#include "support/TestDb.h"
#include "support/TestRegistry.h"

// The service reads the installation's config.ini, so one setup serves the program and it.
class ServiceOptionsTest : public QObject {
    Q_OBJECT
    vtest::TestDb db{QStringLiteral("server_options")};

private slots:
    // Only the program name is passed, so every value comes from the config file or its defaults:
    // the database connection, listening on any address, and a documentos folder inside the work
    // directory.
    void readsTheProgramsSettingsFile() {
        vtest::WorkDir dir;
        dir.writeConfig(db, 1);
        QString error;
        const auto options =
            assinatura::parseOptions({QStringLiteral("velunor-assinatura")}, &error);
        QVERIFY2(options, qPrintable(error));
        QCOMPARE(options->dbServer, db.server().host);
        QCOMPARE(options->dbPort, db.server().port);
        QCOMPARE(options->dbUser, db.server().user);
        QCOMPARE(options->dbName, db.name());
        QCOMPARE(options->listenPort, quint16(81));
        QCOMPARE(options->listenAddress, QHostAddress(QHostAddress::Any));
        QCOMPARE(options->documentsDir, QDir(dir.path()).filePath(QStringLiteral("documentos")));

        // The command line wins over the file.
        const auto changed =
            assinatura::parseOptions({QStringLiteral("velunor-assinatura"),
                                      QStringLiteral("--listen"), QStringLiteral("127.0.0.1:8081"),
                                      QStringLiteral("--db-name"), QStringLiteral("outra")},
                                     &error);
        // Only the overridden fields change; the database server still comes from the file.
        QVERIFY2(changed, qPrintable(error));
        QCOMPARE(changed->listenAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(changed->listenPort, quint16(8081));
        QCOMPARE(changed->dbName, QStringLiteral("outra"));
        QCOMPARE(changed->dbServer, db.server().host);
    }

    // Each row gives the arguments after the program name and a fragment the error must contain.
    // The port 70000 does not fit 16 bits, the address with a space does not parse, a certificate
    // without a key names the missing --tls-key, and an unknown option is echoed back.
    void badArgumentsAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("listen without port")
            << QStringList{"--listen", "127.0.0.1"} << "--listen espera";
        QTest::newRow("listen port out of range")
            << QStringList{"--listen", "0.0.0.0:70000"} << "--listen espera";
        QTest::newRow("listen bad address")
            << QStringList{"--listen", "host name:81"} << "--listen espera";
        QTest::newRow("certificate without key")
            << QStringList{"--tls-cert", "c.pem"} << "--tls-key";
        QTest::newRow("missing config")
            << QStringList{"--config", "/nao/existe/config.ini"} << "não encontrado";
        QTest::newRow("unknown option") << QStringList{"--porta", "81"} << "porta";
    }
    void badArgumentsAreRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        // Each row runs inside a fresh WorkDir with no config written, so only the given arguments
        // decide the outcome; the program name is prepended as argv[0].
        vtest::WorkDir dir;
        QString error;
        arguments.prepend(QStringLiteral("velunor-assinatura"));
        QVERIFY(!assinatura::parseOptions(arguments, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
    }

    // The program itself: one config.ini, one line saying where it listens, real answers.
    void executableServesWithTheInstallationsSettings() {
        // Starts the executable built beside the test binary in the work directory, so it finds
        // the written config.ini; port 0 lets the system pick a free port.
        vtest::WorkDir dir;
        dir.writeConfig(db, 1);
        QProcess service;
        service.setWorkingDirectory(dir.path());
        service.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/velunor-assinatura"),
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QVERIFY(service.waitForStarted(10000));
        // Kills the process on any early return from a failed check, so no service outlives the
        // test.
        const auto stop = qScopeGuard([&service]() {
            service.kill();
            service.waitForFinished(5000);
        });
        QByteArray banner;
        // Accumulates standard output until the first full line, the banner; its URL carries the
        // port actually chosen.
        QTRY_VERIFY_WITH_TIMEOUT((banner += service.readAllStandardOutput()).contains('\n'), 10000);
        const QRegularExpression listening(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/LGPD"));
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(banner));
        QVERIFY2(match.hasMatch(), banner.constData());
        // The documents folder named by the config is created on start.
        QVERIFY(QDir(dir.path()).exists(QStringLiteral("documentos")));

        // A raw HTTP request to the captured port, read until the closing html tag, must get a 200
        // status line.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, match.captured(1).toUShort());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /LGPD/assinar HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray reply;
        QTRY_VERIFY_WITH_TIMEOUT((reply += socket.readAll()).contains("</html>"), 5000);
        QVERIFY(reply.startsWith("HTTP/1.1 200 "));
        // The access log goes to standard output when no file is named.
        QTRY_VERIFY_WITH_TIMEOUT(
            (banner += service.readAllStandardOutput()).contains("GET /LGPD/assinar 200"), 5000);
        // Normal stop; the guard's later kill then acts on a finished process.
        service.terminate();
        QVERIFY(service.waitForFinished(5000));

        // A bare port without an address is refused before serving: exit code 2 and the --listen
        // message on standard error.
        QProcess refused;
        refused.setWorkingDirectory(dir.path());
        refused.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/velunor-assinatura"),
            {QStringLiteral("--listen"), QStringLiteral("81")});
        QVERIFY(refused.waitForFinished(10000));
        QCOMPARE(refused.exitCode(), 2);
        QVERIFY(refused.readAllStandardError().contains("--listen espera"));
    }

    // A database that cannot be reached is named in the one line the operator sees.
    void unreachableDatabaseIsNamed() {
        // Options built by hand, skipping parseOptions. The database name gets the process id, so
        // it does not exist on the real server; listenPort 0 avoids port clashes.
        vtest::WorkDir dir;
        assinatura::ServiceOptions o;
        o.dbServer = db.server().host;
        o.dbPort = db.server().port;
        o.dbUser = db.server().user;
        o.dbName = QStringLiteral("nao_existe_%1").arg(QCoreApplication::applicationPid());
        o.listenPort = 0;
        o.documentsDir = dir.path();
        assinatura::SignatureService service(o);
        // start must throw platform::Error; its text must name the database and say it is
        // unreachable.
        try {
            service.start();
            QFAIL("started without its database");
        } catch (const platform::Error& e) {
            QVERIFY2(
                e.text().contains(o.dbName) && e.text().contains(QStringLiteral("inacessível")),
                qPrintable(e.text()));
        }
    }
};
VELUNOR_TEST(ServiceOptionsTest)

#include "tst_options.moc"
