#pragma once

#include <QLatin1StringView>
#include <QString>
#include <array>
#include <optional>

#include "platform/IniFile.h"

namespace settings {

// One key of the settings file; scrambled keys are stored with
// CadastroCriptografia::criptografa_dados.
struct SettingsKey {
    QLatin1StringView section;
    QLatin1StringView name;
    bool scrambled;
};

inline constexpr QLatin1StringView SectionConfiguracao{"configuracao"};
inline constexpr QLatin1StringView SectionEmpresa{"empresa"};
inline constexpr QLatin1StringView SectionWebservice{"webservice"};

inline constexpr SettingsKey Driver{SectionConfiguracao, QLatin1StringView("Driver"), false};
inline constexpr SettingsKey Server{SectionConfiguracao, QLatin1StringView("server"), true};
inline constexpr SettingsKey User{SectionConfiguracao, QLatin1StringView("user"), true};
inline constexpr SettingsKey Password{SectionConfiguracao, QLatin1StringView("password"), true};
inline constexpr SettingsKey Base{SectionConfiguracao, QLatin1StringView("base"), true};
inline constexpr SettingsKey Port{SectionConfiguracao, QLatin1StringView("port"), false};
inline constexpr SettingsKey Codigo{SectionEmpresa, QLatin1StringView("codigo"), false};
inline constexpr SettingsKey WebserviceHost{SectionWebservice, QLatin1StringView("host"), false};

// Database time-outs in seconds; optional, a new file does not hold them.
inline constexpr SettingsKey ConnectTimeout{SectionConfiguracao,
                                            QLatin1StringView("timeout_conexao"), false};
inline constexpr SettingsKey ReadTimeout{SectionConfiguracao, QLatin1StringView("timeout_leitura"),
                                         false};
inline constexpr SettingsKey WriteTimeout{SectionConfiguracao, QLatin1StringView("timeout_escrita"),
                                          false};
inline constexpr int DefaultConnectTimeout = 10;
inline constexpr int DefaultReadTimeout = 30;
inline constexpr int DefaultWriteTimeout = 30;

// Not 3306: installations run their server on 3366 unless the file says otherwise.
inline constexpr int DefaultPort = 3366;
inline constexpr int DefaultCodigo = 0;

// Every key the program reads or writes, in the order a new file holds them.
inline constexpr std::array<SettingsKey, 8> AllKeys{Driver, Server, User,   Password,
                                                    Base,   Port,   Codigo, WebserviceHost};
// The integer keys.
bool isIntegerKey(const SettingsKey& key);
// The known key of that section and name, matched without regard to case.
std::optional<SettingsKey> findKey(const QString& section, const QString& name);

// config.ini in the current directory, looked up afresh at every call.
QString settingsPath();

// True when the file is there. Otherwise tells the user, requests the end of the program and
// returns false: the caller reads and writes nothing.
bool requireSettingsFile(const QString& path);

// Typed access to the settings file. Each call opens and releases the file.
class SettingsFile {
public:
    // The current directory's settings file, or nothing when it is missing (after the
    // missing-file message and the end request of requireSettingsFile).
    static std::optional<SettingsFile> open();

    // No existence check: for tools that create the file.
    explicit SettingsFile(QString path);

    const QString& path() const { return ini_.path(); }
    // Reads the file once for all later reads; throws platform::FileError naming the file when
    // it cannot be read or is not 8-bit or UTF-8 text.
    void readOnce() { ini_.readOnce(); }

    // Missing reads as empty; a value that is not a scrambled text throws platform::ConvertError
    // naming the key, its section and the file.
    QString readScrambled(const SettingsKey& key) const;
    void writeScrambled(const SettingsKey& key, const QString& value);
    QString readText(const SettingsKey& key, const QString& defaultValue = QString()) const;
    void writeText(const SettingsKey& key, const QString& value);
    int readInteger(const SettingsKey& key, int defaultValue) const;

    // Scrambled or plain, as the key is stored.
    QString read(const SettingsKey& key) const;
    void write(const SettingsKey& key, const QString& value);

private:
    platform::IniFile ini_;
};

}  // namespace settings
