#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include "data/ReportStatements.h"
#include "reportengine/DataConnection.h"

namespace platform {
class Connection;
class Dataset;
}  // namespace platform

namespace reports {

// A report's rows with their revocations beside them, without touching the report's statement:
// REVOGADOS is the number of revoked contracts in the row's group (null when none; 1 on the row
// of a revoked contract), REVOGADO is "revogado" when there is one.
class RevocationColumns : public reportengine::DataConnection {
public:
    static const QString kRevogados;
    static const QString kRevogado;

    explicit RevocationColumns(reportengine::DataConnection& rows) : rows_(rows) {}

    // The row's group is the values of `keyFields`; counts: revoked contracts by group key.
    void setCounts(const QStringList& keyFields, const QHash<QString, int>& counts);
    void clearCounts() { setCounts({}, {}); }

    QStringList fieldNames() const override;
    bool first() override { return rows_.first(); }
    bool next() override { return rows_.next(); }
    QVariant value(int field) const override;
    bool canSeek() const override { return rows_.canSeek(); }
    bool seek(int row) override { return rows_.seek(row); }

    // The group key of values, as both sides build it.
    static QString keyOf(const QVariantList& values);

private:
    int count() const;

    reportengine::DataConnection& rows_;
    QVector<int> keyIndexes_;
    QHash<QString, int> counts_;
    mutable int own_ = 0;  // the fields of the rows; ours follow
};

// The group fields of a report kind's header and detail rows.
QStringList headerKeyFields(int kind);
QStringList detailKeyFields(int kind);

// Revoked contracts by group key, from the rows of reports::revokedStatement.
QHash<QString, int> revokedCounts(const platform::Dataset& revoked, const QStringList& keyFields);

// The report window's two connections with their revocations, registered under the same names
// (Rv_Cabecalho, Dv_Detalhe) for as long as this lives.
class ReportRevocations {
public:
    ReportRevocations(reportengine::DataConnection& header, reportengine::DataConnection& detail);
    ~ReportRevocations();

    // Reads the revoked contracts the criteria cover and counts them by the kind's groups; the
    // report's statements must be open already.
    void load(platform::Connection& connection, const ReportCriteria& criteria);

private:
    RevocationColumns header_;
    RevocationColumns detail_;
    std::unique_ptr<reportengine::ConnectionRegistry::Scoped> headerName_;
    std::unique_ptr<reportengine::ConnectionRegistry::Scoped> detailName_;
};

}  // namespace reports
