#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {

// A Windows-style INI file that reads and writes single keys in place: every other line
// (comments, blank lines, unknown keys, their order and line endings) stays as it was.
// Section and key names match without regard to case. The file is read afresh at every call
// and written at once, so an object holds nothing but the path.
class IniFile {
public:
    // Longest value a read returns; longer values are cut.
    static constexpr int MaxValueLength = 2047;

    explicit IniFile(QString path);
    ~IniFile();
    IniFile(const IniFile&);
    IniFile& operator=(const IniFile&);

    // Reads the file now, once, and serves every later read from what was read (a write
    // reads it afresh). Throws FileError naming the file when it cannot be read or is not
    // text in UTF-8 or the 8-bit code page.
    void readOnce();

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Decimal, or hexadecimal after "0x" or "$"; missing, empty or non-numeric gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    // Replaces the key's line in its section, or adds the key at the end of its section, or the
    // section at the end of the file. Throws FileError "Unable to write to <path>" on failure.
    void writeString(const QString& section, const QString& key, const QString& value);

    // Section names in file order (first spelling of each), and a section's key names.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // The integer rules of readInteger applied to one text; empty when it is not a number.
    static std::optional<int> parseInteger(const QString& text);

private:
    struct Snapshot;
    QString path_;
    std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace platform
