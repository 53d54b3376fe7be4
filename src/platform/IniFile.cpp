/*
 * Reads and edits INI files as a list of lines that keep their own endings, so a write changes or
 * adds only the lines it needs. parse splits the bytes into a Document, and save joins it back,
 * putting the byte order mark in again when the file had one. The helpers find section headers,
 * keys, and the end of a section's first block. IniFile either serves reads from the snapshot
 * taken by readOnce or loads the file at every read. Every write loads the file afresh, saves it,
 * and then replaces any snapshot with the written lines.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <limits>
#include <utility>
#include <vector>

#include "platform/Errors.h"

namespace platform {

namespace {

const QByteArray utf8Bom("\xEF\xBB\xBF");

struct Line {
    QString text;
    QString ending;  // "\r\n", "\n" or empty for a last line without one
};

// The file as lines, each with its own line ending, so a write can leave the others alone.
struct Document {
    std::vector<Line> lines;
    bool bom = false;
    QString newline = QStringLiteral("\n");
};

QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Files written by hand on Windows are often Latin-1; their bytes are not valid UTF-8.
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

Document parse(QByteArray bytes) {
    Document doc;
    if (bytes.startsWith(utf8Bom)) {
        doc.bom = true;
        bytes.remove(0, utf8Bom.size());
    }
    const QString text = decode(bytes);
    // One CRLF anywhere in the file makes every line added later end in CRLF; otherwise they end
    // in LF.
    if (text.contains(QStringLiteral("\r\n")))
        doc.newline = QStringLiteral("\r\n");
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            doc.lines.push_back({text.mid(start), QString()});
            break;
        }
        // Each line keeps its own ending: "a\r\nb\n" gives {"a","\r\n"} and {"b","\n"}, and a last
        // line without a break gets an empty ending. Empty text gives no lines, and a trailing
        // break adds no empty line.
        const bool crlf = end > start && text.at(end - 1) == QLatin1Char('\r');
        const qsizetype contentEnd = crlf ? end - 1 : end;
        doc.lines.push_back({text.mid(start, contentEnd - start),
                             crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")});
        start = end + 1;
    }
    return doc;
}

Document load(const QString& path) {
    QFile file(path);
    // A missing or unreadable file reads as empty, so a write to it starts a new file.
    if (!file.open(QIODevice::ReadOnly))
        return Document();
    return parse(file.readAll());
}

void save(const QString& path, const Document& doc) {
    QString text;
    for (const Line& line : doc.lines)
        text += line.text + line.ending;
    QByteArray bytes = text.toUtf8();
    if (doc.bom)
        bytes.prepend(utf8Bom);

    const QString error = QStringLiteral("Unable to write to %1").arg(path);
    // Outside the direct-write fallback, QSaveFile writes a temporary file that replaces the
    // target only at commit, so a failed write leaves the old file whole.
    QSaveFile file(path);
    // Where the folder is not writable but the file is, write the file itself.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(error);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(error);
}

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

// The name of a section header line, or nothing.
std::optional<QString> sectionOf(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    // The name is whatever lies between "[" and the first "]", trimmed; text after the "]" is
    // ignored, so "[ Main ] ; x" gives "Main".
    return trimmed.mid(1, close - 1).trimmed();
}

// The key name of a "key=value" line, or nothing.
std::optional<QString> keyOf(const QString& line) {
    const QString trimmed = line.trimmed();
    // Blank lines, comments starting with ";" or "#", and section headers are never keys.
    if (trimmed.isEmpty() || isComment(trimmed) || sectionOf(line))
        return std::nullopt;
    // The "=" is searched for in the untrimmed line and the key before it is trimmed, so " Name =
    // x" gives "Name" and "=x" gives nothing.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    QString key = line.left(equals).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

QString valueOf(const QString& line) {
    // This is called only on key lines, which hold an "="; the value is everything after the first
    // "=", trimmed at both ends.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Calls visit(index, section, key) for every key line; lines before the first section have none.
template <typename Visit>
void forEachKey(const Document& doc, Visit visit) {
    std::optional<QString> section;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const QString& text = doc.lines[i].text;
        if (auto header = sectionOf(text)) {
            section = header;
            continue;
        }
        if (!section)
            continue;
        if (auto key = keyOf(text)) {
            // A visit that returns false ends the walk early, as findKey does on its first match.
            if (!visit(i, *section, *key))
                return;
        }
    }
}

std::optional<size_t> findKey(const Document& doc, const QString& section, const QString& key) {
    std::optional<size_t> found;
    // Only the first match in file order counts, even when the key appears again later or in a
    // second block of the same section.
    forEachKey(doc, [&](size_t index, const QString& s, const QString& k) {
        if (sameName(s, section) && sameName(k, key)) {
            found = index;
            return false;
        }
        return true;
    });
    return found;
}

// Index of the last non-blank line of the section's first block, or nothing.
std::optional<size_t> endOfSection(const Document& doc, const QString& section) {
    std::optional<size_t> last;
    bool inside = false;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const QString& text = doc.lines[i].text;
        if (auto header = sectionOf(text)) {
            // The next header after the wanted section ends the search, so later blocks with the
            // same name are never looked at.
            if (inside)
                break;
            inside = sameName(*header, section);
            // An empty section yields the header's own index. Trailing blank lines are not
            // counted, so a new key lands before them.
            if (inside)
                last = i;
            continue;
        }
        if (inside && !text.trimmed().isEmpty())
            last = i;
    }
    return last;
}

void insertLine(Document& doc, size_t position, const QString& text) {
    // A previous line without an ending is the file's last line; it gets the file's newline so the
    // new text does not join it. The inserted line also ends with a newline.
    if (position > 0 && doc.lines[position - 1].ending.isEmpty())
        doc.lines[position - 1].ending = doc.newline;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(position),
                     Line{text, doc.newline});
}

bool breaksLine(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

struct IniFile::Snapshot {
    Document doc;
};

IniFile::IniFile(QString path) : path_(std::move(path)) {}
IniFile::~IniFile() = default;
IniFile::IniFile(const IniFile&) = default;
IniFile& IniFile::operator=(const IniFile&) = default;

void IniFile::readOnce() {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2")
                            .arg(path_, file.errorString()));
    const QByteArray bytes = file.readAll();
    // UTF-16 and other wide encodings hold NUL bytes; no 8-bit text does.
    const bool wide =
        bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0');
    // A UTF-16 byte order mark, in either byte order, or any NUL byte marks the file as wide text,
    // and the file is refused before parsing.
    if (wide)
        throw FileError(QStringLiteral("O arquivo de configuração %1 não é texto em UTF-8 nem em "
                                       "ANSI (Windows-1252): salve-o de novo numa dessas "
                                       "codificações.")
                            .arg(path_));
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->doc = parse(bytes);
    snapshot_ = std::move(snapshot);
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    Document fresh;
    // Without a snapshot, the file is loaded into the local fresh and read from there.
    const Document& doc = snapshot_ ? snapshot_->doc : (fresh = load(path_));
    const auto index = findKey(doc, section, key);
    if (!index)
        return defaultValue;
    // The value is trimmed first and then cut: a 3000-character value returns its first 2047
    // characters.
    return valueOf(doc.lines[*index].text).left(MaxValueLength);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseInteger(readString(section, key)).value_or(defaultValue);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // A line break, a "=" in the key or a "]" in the section would corrupt the file's structure.
    if (breaksLine(section) || breaksLine(key) || breaksLine(value) ||
        key.contains(QLatin1Char('=')) || section.contains(QLatin1Char(']')) ||
        key.trimmed().isEmpty())
        throw FileError(QStringLiteral("Unable to write to %1").arg(path_));

    // Writes always start from the file on disk, never from the snapshot.
    Document doc = load(path_);
    if (const auto index = findKey(doc, section, key)) {
        // Keep the key's own spelling and the spacing around "=".
        QString& text = doc.lines[*index].text;
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        qsizetype valueStart = equals + 1;
        while (valueStart < text.size() && text.at(valueStart).isSpace())
            ++valueStart;
        // Everything up to the first character of the old value is kept: "Name = old" becomes
        // "Name = new", and "Name=" becomes "Name=new".
        text = text.left(valueStart) + value;
    } else if (const auto last = endOfSection(doc, section)) {
        insertLine(doc, *last + 1, key + QLatin1Char('=') + value);
    } else {
        // With no such section, the header and then the key go at the end of the file, each on its
        // own line.
        insertLine(doc, doc.lines.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(doc, doc.lines.size(), key + QLatin1Char('=') + value);
    }
    save(path_, doc);
    // The snapshot is rebuilt from the written lines, so later reads see the new value without
    // loading the file.
    if (snapshot_)
        snapshot_ = std::make_shared<const Snapshot>(Snapshot{doc});
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Line& line : load(path_).lines) {
        const auto header = sectionOf(line.text);
        // Duplicate headers collapse without regard to case and keep the first spelling: "[Main]"
        // followed by "[MAIN]" gives "Main".
        if (header && !names.contains(*header, Qt::CaseInsensitive))
            names << *header;
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    forEachKey(load(path_), [&](size_t, const QString& s, const QString& k) {
        // Keys from every block of the section are gathered, with duplicates dropped without
        // regard to case.
        if (sameName(s, section) && !names.contains(k, Qt::CaseInsensitive))
            names << k;
        return true;
    });
    return names;
}

std::optional<int> IniFile::parseInteger(const QString& text) {
    QString digits = text.trimmed();
    bool negative = false;
    // Only one sign is allowed, and it comes before any "$" or "0x" prefix: "-$10" is -16.
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // toLongLong would accept blanks and signs of its own; only plain digits are numbers here.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    for (const QChar c : digits) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hexLetter = base == 16 && ((c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                                              (c >= QLatin1Char('A') && c <= QLatin1Char('F')));
        if (!digit && !hexLetter)
            return std::nullopt;
    }
    // With at most ten digits, as checked above, toLongLong stays well inside qint64: FFFFFFFF and
    // 4294967295 both fit.
    bool ok = false;
    qint64 magnitude = digits.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (base == 16) {
        // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFLL)
            return std::nullopt;
        // The 32-bit pattern is reinterpreted: $FFFFFFFF parses as 4294967295 and becomes -1,
        // while $7FFFFFFF stays 2147483647.
        magnitude = static_cast<qint32>(static_cast<quint32>(magnitude));
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // Decimal values outside the int range are rejected: "2147483648" gives nothing, while
    // "-2147483648" gives the minimum.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace platform
