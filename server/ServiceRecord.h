#pragma once

#include <QString>
#include <optional>

#include "lgpd/OperationRecord.h"

namespace platform {
class Connection;
}

namespace assinatura {

struct HttpRequest;

// The client's address as the record keeps it (an IPv4 address without its IPv6 wrapping).
QString clientAddress(const HttpRequest& request);

// The service's side of the record of operations: the user of a token, or nobody for the client
// on the signing pages, always at the client's address.
class ServiceRecord {
public:
    explicit ServiceRecord(platform::Connection& connection) : connection_(connection) {}

    // Writes the record of an operation; throws when it cannot, so the operation fails too.
    void record(const HttpRequest& request, int codEmpresa, std::optional<int> codUsuario,
                const QString& usuario, const lgpd::Operation& operation);
    // The same for the client on the signing pages.
    void recordClient(const HttpRequest& request, int codEmpresa,
                      const lgpd::Operation& operation) {
        record(request, codEmpresa, std::nullopt, QString(), operation);
    }
    // The login of a user, for a token's records.
    QString loginOf(int codUsuario, int codEmpresa);

private:
    platform::Connection& connection_;
};

}  // namespace assinatura
