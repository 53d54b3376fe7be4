/*
 * Handles the setup tool's "config show" and "config set" commands on the settings INI file. show
 * prints every section/name=value pair, unscrambling the keys flagged as scrambled and masking a
 * non-empty password unless show-password is set. set checks that the key is known and that the
 * value would read back unchanged, and only then opens the file and writes through SettingsFile.
 * Both commands locate the file with existingFile() and return Ok, Usage or Failed.
 */
#include <QDir>
#include <QFileInfo>
#include <optional>

#include "SetupCommands.h"
#include "common/U_Classe_Cadastro.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "settings/SettingsFile.h"

namespace setup {

namespace {

// FILE when given, else config.ini in the current directory; nothing when it does not exist.
std::optional<QString> existingFile(const QStringList& arguments, qsizetype fileArguments,
                                    Streams io) {
    // fileArguments counts the arguments that are not the file, so one extra argument means the
    // first one is the file: set with FILE KEY VALUE uses FILE, while set with KEY VALUE uses
    // settingsPath().
    const QString path =
        arguments.size() > fileArguments ? arguments.first() : settings::settingsPath();
    // isFile() is false both for a missing path and for a directory.
    if (!QFileInfo(path).isFile()) {
        io.err << QStringLiteral("%1 does not exist\n").arg(path);
        return std::nullopt;
    }
    return path;
}

bool isPassword(const settings::SettingsKey& key) {
    // A key counts as the password only when both its section and its name match
    // settings::Password.
    return key.section == settings::Password.section && key.name == settings::Password.name;
}

// Why the stored form of value would not read back as value, or nothing when it would.
std::optional<QString> whyNotStorable(const settings::SettingsKey& key, const QString& value) {
    // Losslessness is checked on the plain value; the checks that follow apply to the stored form,
    // which for a scrambled key is the scrambled text.
    if (key.scrambled && !Cadastro::scramblesLosslessly(value))
        return QStringLiteral(
            "only characters of codes 1 to 254 come back unchanged from a "
            "scrambled value");
    const QString stored = key.scrambled ? Cadastro::criptografa_dados(value) : value;
    if (stored.contains(u'\n') || stored.contains(u'\r'))
        return QStringLiteral("a value cannot hold a line break");
    // The value is rejected when its stored form starts or ends with whitespace, since such blanks
    // are not kept.
    if (stored != stored.trimmed())
        return QStringLiteral("blanks at the start or end of a value are not kept");
    if (stored.size() > platform::IniFile::MaxValueLength)
        return QStringLiteral("the stored value would be longer than %1 characters")
            .arg(platform::IniFile::MaxValueLength);
    // The number check runs on the plain value, not on the stored form.
    if (settings::isIntegerKey(key) && !platform::IniFile::parseInteger(value))
        return QStringLiteral("the value is not a number");
    return std::nullopt;
}

}  // namespace

int runConfigShow(const QCommandLineParser& parser, const QStringList& arguments, Streams io) {
    // show takes at most one argument, the file.
    if (arguments.size() > 1)
        return Usage;
    const auto path = existingFile(arguments, 0, io);
    if (!path)
        return Failed;
    const bool showPassword = parser.isSet(QStringLiteral("show-password"));

    const platform::IniFile ini(*path);
    int status = Ok;
    for (const QString& section : ini.sections()) {
        for (const QString& name : ini.keys(section)) {
            QString value = ini.readString(section, name);
            const auto key = settings::findKey(section, name);
            if (key && key->scrambled) {
                try {
                    // When unscrambling fails, the key is reported and skipped and the exit status
                    // becomes Failed, but the remaining keys are still printed.
                    value = Cadastro::descriptografa_dados(value);
                } catch (const platform::Error& e) {
                    io.err << QStringLiteral("%1/%2: cannot unscramble the stored value: %3\n")
                                  .arg(section, name, e.text());
                    status = Failed;
                    continue;
                }
                // The mask is applied only inside the scrambled branch and only to a non-empty
                // value, so an empty password prints as empty.
                if (isPassword(*key) && !showPassword && !value.isEmpty())
                    value = QStringLiteral("********");
            }
            io.out << section << u'/' << name << u'=' << value << u'\n';
        }
    }
    return status;
}

int runConfigSet(const QStringList& arguments, Streams io) {
    if (arguments.size() != 2 && arguments.size() != 3)
        return Usage;
    // The key and value are always the last two arguments, so an optional file comes first.
    const QString keyText = arguments.at(arguments.size() - 2);
    const QString value = arguments.last();

    const qsizetype slash = keyText.indexOf(u'/');
    // The key text is split at its first slash; text without a slash matches no key.
    const auto key =
        slash < 0 ? std::nullopt : settings::findKey(keyText.left(slash), keyText.mid(slash + 1));
    if (!key) {
        io.err << QStringLiteral("%1 is not a key of the settings file\n").arg(keyText);
        return Usage;
    }
    // The value is checked before the file's existence, so a bad value is reported even when the
    // file is missing.
    if (const auto reason = whyNotStorable(*key, value)) {
        io.err << QStringLiteral("%1 not written: %2\n").arg(keyText, *reason);
        return Failed;
    }
    const auto path = existingFile(arguments, 2, io);
    if (!path)
        return Failed;
    try {
        settings::SettingsFile(*path).write(*key, value);
    } catch (const platform::Error& e) {
        io.err << e.text() << u'\n';
        return Failed;
    }
    return Ok;
}

}  // namespace setup
