/*
 * Tests settings::SettingsFile and its table of known keys. open() looks only for config.ini in
 * the current directory; when the file is absent, it shows a message through platform::Dialogs,
 * marks the application as terminated and returns no value. Keys flagged as scrambled are stored
 * in scrambled form and come back in clear from read(), while readText returns the stored text
 * unchanged. init moves into the temporary directory and installs a dialog recorder; cleanup
 * undoes both, resets the terminated flag and deletes the file, so no test inherits state from
 * another.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "common/U_Classe_Cadastro.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "settings/SettingsFile.h"
#include "support/TestRegistry.h"

namespace {

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

// Runs in a temporary current directory, as the program runs in its start directory.
class SettingsFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Holds the directory that was current before the test, so cleanup can return to it.
    QString previousDir;
    // Collects the dialogs that would have been shown; it is cleared in init, so each test sees
    // only its own.
    platform::Dialogs::Recorder recorder;

private slots:
    void init() {
        previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        recorder = {};
        platform::Dialogs::setRecorder(&recorder);
    }
    // resetTerminated is needed because the missing-file test sets the flag, which would otherwise
    // make a later test's "not terminated" check fail.
    void cleanup() {
        platform::Dialogs::setRecorder(nullptr);
        platform::Application::resetTerminated();
        QFile::remove(dir.filePath(QStringLiteral("config.ini")));
        QDir::setCurrent(previousDir);
    }

    // The path is absolute and uses the platform's native separators.
    void pathIsConfigIniInCurrentDirectory() {
        QCOMPARE(settings::settingsPath(),
                 QDir::toNativeSeparators(QDir(dir.path()).absoluteFilePath("config.ini")));
    }

    void missingFileIsReportedWithFullPathAndEndsProgram() {
        // A settings file beside the program does not count.
        const QString besideProgram =
            QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
        QVERIFY(!QFile::exists(besideProgram));

        // open returns an empty optional and does not create the missing file.
        QVERIFY(!settings::SettingsFile::open().has_value());
        // Exactly one dialog is shown: two lines of text and then the full native path of the file
        // that was looked for.
        QCOMPARE(recorder.texts(),
                 QStringList(QStringLiteral("Arquivo INI não encontrado\n"
                                            "Favor entrar em contato com o Suporte!\n") +
                             QDir::toNativeSeparators(dir.path() + QStringLiteral("/config.ini"))));
        QCOMPARE(recorder.shown.first().kind, platform::Dialogs::Kind::Message);
        QVERIFY(platform::Application::terminated());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("config.ini"))));
    }

    void presentFileOpensWithoutMessage() {
        writeText(dir.filePath(QStringLiteral("config.ini")), "[configuracao]\n");
        QVERIFY(settings::SettingsFile::open().has_value());
        QVERIFY(recorder.shown.isEmpty());
        QVERIFY(!platform::Application::terminated());
    }

    // The server value is stored scrambled and reads in clear, Driver and the web service host are
    // kept as plain text, and a key that is absent reads as an empty string without error. A
    // 13-character password is stored as 2 + 2 × 13 = 28 characters.
    void scrambledKeysAreStoredScrambledAndReadInClear() {
        writeText(dir.filePath(QStringLiteral("config.ini")),
                  "[configuracao]\nDriver=MySQL\nserver=103EDF2AE536F2070B0A\n");
        auto file = settings::SettingsFile::open();
        QVERIFY(file.has_value());
        QCOMPARE(file->read(settings::Server), QStringLiteral("localhost"));
        QCOMPARE(file->read(settings::Driver), QStringLiteral("MySQL"));
        QCOMPARE(file->read(settings::User), QString());

        file->write(settings::Password, QStringLiteral(u"sênha secreta"));
        file->write(settings::WebserviceHost, QStringLiteral("http://h:81/"));
        const QString stored = file->readText(settings::Password);
        QCOMPARE(stored.size(), 2 + 2 * 13);
        QCOMPARE(Cadastro::descriptografa_dados(stored), QStringLiteral(u"sênha secreta"));
        QCOMPARE(file->readScrambled(settings::Password), QStringLiteral(u"sênha secreta"));
        QCOMPARE(file->readText(settings::WebserviceHost), QStringLiteral("http://h:81/"));

        // An empty value writes and reads back as empty through both readText and read, without
        // going through decryption errors.
        file->write(settings::Base, QString());
        QCOMPARE(file->readText(settings::Base), QString());
        QCOMPARE(file->read(settings::Base), QString());
    }

    // "lgpd" is not hexadecimal, so the ConvertError from unscrambling reaches the caller of read
    // instead of being swallowed.
    void unscramblableValueReachesTheCaller() {
        writeText(dir.filePath(QStringLiteral("config.ini")), "[configuracao]\nuser=lgpd\n");
        auto file = settings::SettingsFile::open();
        QVERIFY(file.has_value());
        QVERIFY_THROWS_EXCEPTION(platform::ConvertError, file->read(settings::User));
    }

    // When a value is missing or not a number, the result is the default the caller passes in;
    // only the "set" row reads the file's numbers.
    void integerKeysFallBackToDefaults_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("codigo");
        QTest::newRow("missing") << QByteArray("[configuracao]\n") << 3366 << 0;
        QTest::newRow("not numbers")
            << QByteArray("[configuracao]\nport=abc\n[empresa]\ncodigo=x\n") << 3366 << 0;
        QTest::newRow("set") << QByteArray("[configuracao]\nport=3306\n[empresa]\ncodigo=7\n")
                             << 3306 << 7;
    }
    void integerKeysFallBackToDefaults() {
        QFETCH(QByteArray, content);
        QFETCH(int, port);
        QFETCH(int, codigo);
        writeText(dir.filePath(QStringLiteral("config.ini")), content);
        auto file = settings::SettingsFile::open();
        QVERIFY(file.has_value());
        QCOMPARE(file->readInteger(settings::Port, settings::DefaultPort), port);
        QCOMPARE(file->readInteger(settings::Codigo, settings::DefaultCodigo), codigo);
    }

    // findKey matches both names without regard to case and returns no value for a name that is
    // not in the table, such as the misspelt "sever".
    void knownKeysAreFoundWithoutRegardToCase() {
        const auto key =
            settings::findKey(QStringLiteral("CONFIGURACAO"), QStringLiteral("Server"));
        QVERIFY(key.has_value());
        QVERIFY(key->scrambled);
        QVERIFY(!settings::findKey(QStringLiteral("configuracao"), QStringLiteral("sever")));
        QVERIFY(settings::isIntegerKey(*settings::findKey("empresa", "codigo")));
        QVERIFY(!settings::isIntegerKey(settings::WebserviceHost));
    }
};
VELUNOR_TEST(SettingsFileTest)
#include "tst_settingsfile.moc"
