#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// Every error the platform raises carries a user-facing text; the default error report shows it.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// A database error, carrying the server's own error text.
class DbError : public Error {
public:
    using Error::Error;
};

// A text that does not convert to the wanted type ("'x' is not a valid integer value").
class ConvertError : public Error {
public:
    using Error::Error;
};

// Reading or writing a file failed.
class FileError : public Error {
public:
    using Error::Error;
};

}  // namespace platform
