/*
 * Finds config.ini in the current directory and reads and writes its keys. Keys marked scrambled
 * go through CadastroCriptografia with the fixed settings key; the others go through as plain
 * text. Opening goes through requireSettingsFile, so a missing file ends in a message and an end
 * request instead of a SettingsFile.
 */
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "settings/Scrambling.h"

namespace settings {

// Compares section and name exactly, case included, unlike findKey; the scrambled flag plays no
// part.
bool isIntegerKey(const SettingsKey& key) {
    return (key.section == Port.section && key.name == Port.name) ||
           (key.section == Codigo.section && key.name == Codigo.name);
}

// Walks AllKeys in order and returns the first match. The time-out keys are not in AllKeys, so
// asking for them gives nothing.
std::optional<SettingsKey> findKey(const QString& section, const QString& name) {
    for (const SettingsKey& key : AllKeys) {
        if (section.compare(key.section, Qt::CaseInsensitive) == 0 &&
            name.compare(key.name, Qt::CaseInsensitive) == 0)
            return key;
    }
    return std::nullopt;
}

// Follows the working directory at the moment of the call, so a directory change between calls
// moves the file.
QString settingsPath() {
    return QDir::toNativeSeparators(QDir::currentPath() + QStringLiteral("/config.ini"));
}

bool requireSettingsFile(const QString& path) {
    if (QFileInfo(path).isFile())
        return true;
    platform::Dialogs::message(QStringLiteral("Arquivo INI não encontrado") + u'\n' +
                               QStringLiteral("Favor entrar em contato com o Suporte!") + u'\n' +
                               path);
    // Only requests the end; control still comes back here, so callers must treat false as "touch
    // nothing".
    platform::Application::terminate();
    return false;
}

std::optional<SettingsFile> SettingsFile::open() {
    const QString path = settingsPath();
    if (!requireSettingsFile(path))
        return std::nullopt;
    return SettingsFile(path);
}

SettingsFile::SettingsFile(QString path) : ini_(std::move(path)) {}

// A missing key reads as empty, and empty input unscrambles to empty without throwing. Only a
// malformed value reaches the catch, which rethrows with the key, section and path so the user
// knows which entry to retype.
QString SettingsFile::readScrambled(const SettingsKey& key) const {
    try {
        return CadastroCriptografia::descriptografa_dados(readText(key));
    } catch (const platform::ConvertError&) {
        throw platform::ConvertError(
            QStringLiteral("O valor de \"%1\" na seção [%2] de %3 não pôde ser decifrado: "
                           "digite-o de novo nas configurações.")
                .arg(QString(key.name), QString(key.section), path()));
    }
}

void SettingsFile::writeScrambled(const SettingsKey& key, const QString& value) {
    writeText(key, CadastroCriptografia::criptografa_dados(value));
}

QString SettingsFile::readText(const SettingsKey& key, const QString& defaultValue) const {
    return ini_.readString(key.section, key.name, defaultValue);
}

void SettingsFile::writeText(const SettingsKey& key, const QString& value) {
    ini_.writeString(key.section, key.name, value);
}

int SettingsFile::readInteger(const SettingsKey& key, int defaultValue) const {
    return ini_.readInteger(key.section, key.name, defaultValue);
}

// Lets callers that hold only a SettingsKey, such as one from findKey, read and write it without
// knowing whether it is scrambled.
QString SettingsFile::read(const SettingsKey& key) const {
    return key.scrambled ? readScrambled(key) : readText(key);
}

void SettingsFile::write(const SettingsKey& key, const QString& value) {
    if (key.scrambled)
        writeScrambled(key, value);
    else
        writeText(key, value);
}

}  // namespace settings
