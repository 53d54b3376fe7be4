// The INI reader and writer on any file: reads never fail badly, and a key written reads back.
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "platform/Errors.h"
#include "platform/IniFile.h"

// Writes the fuzz input as config.ini in a temporary directory that is kept across calls. It then
// reads every section and key through IniFile, and reads the file again through readOnce and
// readInteger, where a platform::FileError is accepted. Last it writes a value holding '=' and ';'
// under configuracao/server and aborts if that IniFile reads back different text. A write refused
// with FileError ends the input quietly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    platform::IniFile ini(path);
    for (const QString& section : ini.sections())
        for (const QString& key : ini.keys(section))
            ini.readString(section, key);
    try {
        platform::IniFile once(path);
        once.readOnce();
        once.readInteger(QStringLiteral("configuracao"), QStringLiteral("port"), 0);
    } catch (const platform::FileError&) {
    }
    try {
        ini.writeString(QStringLiteral("configuracao"), QStringLiteral("server"),
                        QStringLiteral("valor=com;coisas"));
    } catch (const platform::FileError&) {
        return 0;
    }
    if (ini.readString(QStringLiteral("configuracao"), QStringLiteral("server")) !=
        QStringLiteral("valor=com;coisas"))
        std::abort();
    return 0;
}
