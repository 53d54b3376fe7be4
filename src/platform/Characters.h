#pragma once

#include <QString>
#include <QValidator>

namespace platform {

// Characters as the database counts them (utf8mb4): a pair of UTF-16 surrogates is one.
inline int characterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

// The first `limit` characters, never half of one.
inline QString leftCharacters(const QString& text, int limit) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool continues =
            text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate();
        if (continues)
            continue;
        if (count == limit)
            return text.left(i);
        ++count;
    }
    return text;
}

// Refuses an edit's text longer than a column holds, counted in characters.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    void setLimit(int limit) { limit_ = limit; }
    State validate(QString& input, int&) const override {
        return characterCount(input) <= limit_ ? Acceptable : Invalid;
    }

private:
    int limit_;
};

}  // namespace platform
