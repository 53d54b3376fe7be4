/*
 * Tests platform::IniFile against real files in a temporary directory. writeString rewrites the
 * file so that only the target key's line changes or one line is inserted. Comments, blank lines,
 * the line-ending style, a UTF-8 byte-order mark and the other sections stay byte for byte, and a
 * Latin-1 file is written back as UTF-8. readString matches section and key names without regard
 * to case, trims blanks and cuts values to MaxValueLength. readInteger falls back to the caller's
 * default for anything that is not a whole number.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "support/TestRegistry.h"

namespace {

// Returns an empty array when the file cannot be opened, so a file that was never written compares
// as empty.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY here returns only from this helper: the failure is recorded, but the calling
// test goes on running.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class IniFileTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Every test uses the same file name, inside a directory that lives as long as the test
    // object.
    QString path() const { return dir.filePath(QStringLiteral("config.ini")); }

private slots:
    // Qt calls cleanup after each test function and after each data row, so every row starts with
    // no file.
    void cleanup() { QFile::remove(path()); }

    // Each row gives the file's bytes before the write, the write itself, and the exact bytes
    // expected after it.
    void writeChangesOnlyTheKeysLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("existing key")
            << QByteArray(
                   "; installed by hand\n[configuracao]\nDriver=MySQL\nserver=OLD\n"
                   "extra=kept\n\n[empresa]\ncodigo=3\n")
            << "configuracao"
            << "server"
            << "NEW"
            << QByteArray(
                   "; installed by hand\n[configuracao]\nDriver=MySQL\nserver=NEW\n"
                   "extra=kept\n\n[empresa]\ncodigo=3\n");
        QTest::newRow("names match without regard to case")
            << QByteArray("[Configuracao]\nSERVER = OLD\n") << "configuracao"
            << "server"
            << "NEW" << QByteArray("[Configuracao]\nSERVER = NEW\n");
        // The new key goes after the section's last key line and before the blank line that
        // separates it from the next section.
        QTest::newRow("missing key goes to the end of its section")
            << QByteArray("[configuracao]\nserver=A\n\n[empresa]\ncodigo=1\n") << "configuracao"
            << "base"
            << "B" << QByteArray("[configuracao]\nserver=A\nbase=B\n\n[empresa]\ncodigo=1\n");
        // A new section is appended straight after the last line, with no blank line before it.
        QTest::newRow("missing section goes to the end of the file")
            << QByteArray("[configuracao]\nserver=A\n") << "webservice"
            << "host"
            << "http://h/"
            << QByteArray("[configuracao]\nserver=A\n[webservice]\nhost=http://h/\n");
        // The missing final line break is added before the new section, so the old last line is
        // not joined to the new text.
        QTest::newRow("last line without line break")
            << QByteArray("[configuracao]\nserver=A") << "webservice"
            << "host"
            << "h" << QByteArray("[configuracao]\nserver=A\n[webservice]\nhost=h\n");
        // The line ending is taken from the file, so the inserted line also ends in CRLF.
        QTest::newRow("CRLF file stays CRLF")
            << QByteArray("[a]\r\nk=1\r\n\r\n[b]\r\nx=2\r\n") << "a"
            << "j"
            << "2" << QByteArray("[a]\r\nk=1\r\nj=2\r\n\r\n[b]\r\nx=2\r\n");
        // Section "A" and key "K" find "[a]" and "k"; the key keeps its spelling from the file and
        // only the value changes.
        QTest::newRow("CRLF file, existing key") << QByteArray("[a]\r\nk=1\r\n") << "A"
                                                 << "K"
                                                 << "9" << QByteArray("[a]\r\nk=9\r\n");
        // A line starting with ';' is a comment even when it looks like a key, so a real key line
        // is added after it.
        QTest::newRow("commented key is not the key") << QByteArray("[a]\n;k=1\n") << "a"
                                                      << "k"
                                                      << "2" << QByteArray("[a]\n;k=1\nk=2\n");
        // A key line above the first section header belongs to no section and is left as it is.
        QTest::newRow("key before any section is not the key")
            << QByteArray("k=1\n[a]\n") << "a"
            << "k"
            << "2" << QByteArray("k=1\n[a]\nk=2\n");
        QTest::newRow("same key in another section is left alone")
            << QByteArray("[b]\nhost=x\n[a]\nhost=y\n") << "a"
            << "host"
            << "z" << QByteArray("[b]\nhost=x\n[a]\nhost=z\n");
        // An empty value still writes "k=". The read-back in the test then returns "" and not the
        // default, so an empty value counts as present.
        QTest::newRow("empty value") << QByteArray("[a]\nk=1\n") << "a"
                                     << "k"
                                     << "" << QByteArray("[a]\nk=\n");
        QTest::newRow("UTF-8 mark and text kept")
            << QByteArray("\xEF\xBB\xBF; configura\xC3\xA7\xC3\xA3o\n[a]\nk=1\n") << "a"
            << "k" << QStringLiteral(u"ção")
            << QByteArray("\xEF\xBB\xBF; configura\xC3\xA7\xC3\xA3o\n[a]\nk=\xC3\xA7\xC3\xA3o\n");
        // The byte that is not valid UTF-8 makes the file read as Latin-1, and that character is
        // written back as a two-byte UTF-8 sequence.
        QTest::newRow("Latin-1 file is rewritten as UTF-8 with the same text")
            << QByteArray("; coment\xE1rio\n[a]\nk=1\n") << "a"
            << "k"
            << "2" << QByteArray("; coment\xC3\xA1rio\n[a]\nk=2\n");
        // With no file, the write creates one that holds only the section header and the key.
        QTest::newRow("no file yet") << QByteArray() << "s"
                                     << "k"
                                     << "v" << QByteArray("[s]\nk=v\n");
    }
    void writeChangesOnlyTheKeysLine() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // The "no file yet" row writes nothing here, so the IniFile opens a path that does not
        // exist.
        if (!before.isEmpty())
            writeBytes(path(), before);
        platform::IniFile ini(path());
        ini.writeString(section, key, value);
        QCOMPARE(readBytes(path()), after);
        // Reading back through the same object shows that the write is visible to later reads.
        QCOMPARE(ini.readString(section, key, QStringLiteral("missing")), value);
    }

    // Blanks around the key and the value are dropped along with the CR. The 3000-character value
    // comes back cut to MaxValueLength. The non-UTF-8 bytes in [latin] are read as Latin-1,
    // including code 255.
    void readsValuesTrimmedAndCut() {
        writeBytes(path(), "[configuracao]\n  Server =  db.local  \r\nlong=" +
                               QByteArray(3000, 'x') + "\n[latin]\nhost=S\xE3o Paulo\xFF\n");
        platform::IniFile ini(path());
        QCOMPARE(ini.readString(QStringLiteral("CONFIGURACAO"), QStringLiteral("server")),
                 QStringLiteral("db.local"));
        QCOMPARE(ini.readString(QStringLiteral("configuracao"), QStringLiteral("long")).size(),
                 platform::IniFile::MaxValueLength);
        QCOMPARE(ini.readString(QStringLiteral("configuracao"), QStringLiteral("none"),
                                QStringLiteral("def")),
                 QStringLiteral("def"));
        QCOMPARE(ini.readString(QStringLiteral("latin"), QStringLiteral("host")),
                 QStringLiteral(u"São Paulo\u00ff"));
        // Sections and keys are listed in file order with the file's spelling, even when the
        // section is asked for in another case.
        QCOMPARE(ini.sections(), QStringList({"configuracao", "latin"}));
        QCOMPARE(ini.keys(QStringLiteral("Configuracao")), QStringList({"Server", "long"}));
    }

    // A missing file is not an error: every read returns the default it was given.
    void readsMissingFileAsDefaults() {
        platform::IniFile ini(dir.filePath(QStringLiteral("absent.ini")));
        QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")),
                 QStringLiteral("d"));
        QCOMPARE(ini.readInteger(QStringLiteral("a"), QStringLiteral("b"), 3366), 3366);
    }

    // Only a whole-string match counts. Hexadecimal needs a 0x, 0X or $ prefix, so "1F" alone
    // falls back. "$FFFFFFFF" is taken as a 32-bit pattern and gives -1, while "99999999999" in
    // decimal is out of range and gives the default 777.
    void integerRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << "3306" << 3306;
        QTest::newRow("blanks around") << "  42  " << 42;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("0x hexadecimal") << "0x1F" << 31;
        QTest::newRow("0X upper case") << "0X10" << 16;
        QTest::newRow("dollar hexadecimal") << "$1f" << 31;
        QTest::newRow("32-bit pattern") << "$FFFFFFFF" << -1;
        QTest::newRow("empty") << "" << 777;
        QTest::newRow("letters") << "abc" << 777;
        QTest::newRow("trailing letters") << "12abc" << 777;
        QTest::newRow("blank inside") << "1 2" << 777;
        QTest::newRow("hex digits without prefix") << "1F" << 777;
        QTest::newRow("prefix alone") << "0x" << 777;
        QTest::newRow("too large") << "99999999999" << 777;
        QTest::newRow("decimal fraction") << "3.5" << 777;
    }
    void integerRules() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        platform::IniFile ini(path());
        // The text is stored through writeString first, so the parse is tested on the stored text,
        // blanks around it included.
        ini.writeString(QStringLiteral("s"), QStringLiteral("n"), text);
        QCOMPARE(ini.readInteger(QStringLiteral("s"), QStringLiteral("n"), 777), expected);
    }

    // The folder does not exist, so the write fails. The FileError text is "Unable to write to "
    // followed by the path exactly as it was passed.
    void failedWriteThrowsWithPath() {
        const QString unwritable = dir.filePath(QStringLiteral("no/such/folder/config.ini"));
        platform::IniFile ini(unwritable);
        try {
            ini.writeString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("v"));
            QFAIL("no error raised");
        } catch (const platform::FileError& e) {
            QCOMPARE(e.text(), QStringLiteral("Unable to write to ") + unwritable);
        }
    }

    // A value with a line break would add a new section and key to the file. writeString raises
    // FileError instead, and the bytes on disk do not change.
    void valueWithLineBreakIsRefusedAndFileKept() {
        const QByteArray before("[a]\nk=1\n");
        writeBytes(path(), before);
        platform::IniFile ini(path());
        QVERIFY_THROWS_EXCEPTION(platform::FileError,
                                 ini.writeString(QStringLiteral("a"), QStringLiteral("k"),
                                                 QStringLiteral("1\n[b]\nx=2")));
        QCOMPARE(readBytes(path()), before);
    }
};
VELUNOR_TEST(IniFileTest)
#include "tst_inifile.moc"
