#include "settings/Encryp.h"

#include <QRandomGenerator>
#include <algorithm>

#include "platform/Errors.h"

namespace {

// Walks through the key, starting again after its last character.
class KeyCursor {
public:
    explicit KeyCursor(const QString& key) : key_(key) {}
    uint next() {
        position_ = position_ < key_.size() ? position_ + 1 : 1;
        return key_.at(position_ - 1).unicode();
    }

private:
    const QString& key_;
    qsizetype position_ = 0;
};

QString hexPair(uint value) {
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Reads hexadecimal digits the way a "$"-prefixed integer is read: both cases, nothing else.
uint readHex(const QString& digits) {
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        throw platform::ConvertError(
            QStringLiteral("'$%1' is not a valid integer value").arg(digits));
    return digits.toUInt(nullptr, 16);
}

}  // namespace

TVarenEncryption::TVarenEncryption(QObject* parent) : QObject(parent) {}

void TVarenEncryption::Convert() {
    if (input_.isEmpty()) {
        output_.clear();
        return;
    }
    output_ = action_ == atEncryption ? scramble(input_) : unscramble(input_);
}

QString TVarenEncryption::scramble(const QString& text) const {
    const QString key = key_.isEmpty() ? QString(DefaultKey) : key_;
    KeyCursor cursor(key);
    // The seed only varies the result; unscrambling reads it back from the first pair.
    const uint seed = QRandomGenerator::global()->bounded(256u);
    QString result = hexPair(seed);
    uint previous = seed;
    for (const QChar ch : text) {
        const uint value = ((ch.unicode() + previous) % 255) ^ cursor.next();
        result += hexPair(value);
        previous = value;
    }
    return result;
}

QString TVarenEncryption::unscramble(const QString& text) const {
    const QString key = key_.isEmpty() ? QString(DefaultKey) : key_;
    KeyCursor cursor(key);
    uint previous = readHex(text.mid(0, 2));
    QString result;
    // 0-based p; a trailing odd character is read alone, as is the third of a 3-character value.
    qsizetype p = 2;
    do {
        const uint stored = readHex(text.mid(p, 2));
        const uint value = stored ^ cursor.next();
        const uint code = previous < value ? value - previous : value + 255 - previous;
        result += QChar(static_cast<char16_t>(code));
        previous = stored;
        p += 2;
    } while (p + 1 < text.size());
    return result;
}
