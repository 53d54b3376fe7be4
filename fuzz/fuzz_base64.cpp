// Base64 as the webservice wants it: lines of at most 76 characters joined by CRLF, and the
// text decodes to exactly the bytes given.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "webservice/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray text = webservice::codifica_base64(bytes).toLatin1();
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray content = line.endsWith('\r') ? line.chopped(1) : line;
        if (content.size() > 76 || content.contains('\r'))
            std::abort();
    }
    QByteArray joined = text;
    joined.replace("\r\n", "");
    if (QByteArray::fromBase64(joined, QByteArray::AbortOnBase64DecodingErrors) != bytes)
        std::abort();
    return 0;
}
