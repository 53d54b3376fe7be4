/*
 * Adds two columns to a report connection without changing its statement. Each row's group key is
 * built from chosen fields and looked up in counts of revoked contracts, which a separate query
 * reads. revokedCounts and count() both build keys through keyOf, so both sides must use the same
 * key fields in the same order. ReportRevocations wraps the header and detail connections,
 * registers them by name, and load() fills the counts by report kind before the report runs.
 */
#include "reports/RevocationColumns.h"

#include <QDate>

#include "platform/Dataset.h"

namespace reports {

const QString RevocationColumns::kRevogados = QStringLiteral("REVOGADOS");
const QString RevocationColumns::kRevogado = QStringLiteral("REVOGADO");

namespace {
// A null value gives an empty part, a date uses ISO form regardless of locale, and anything else
// becomes trimmed text.
QString keyPart(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString().trimmed();
}
}  // namespace

QString RevocationColumns::keyOf(const QVariantList& values) {
    QStringList parts;
    for (const QVariant& v : values)
        parts << keyPart(v);
    // Parts are joined with a separator so neighbours can't merge: ('1','23') and ('12','3') give
    // different keys.
    return parts.join(QChar(0x1f));
}

void RevocationColumns::setCounts(const QStringList& keyFields, const QHash<QString, int>& counts) {
    counts_ = counts;
    // Looked up once per run, as the rows of a run keep their fields.
    keyIndexes_.clear();
    for (const QString& field : keyFields)
        keyIndexes_ << rows_.fieldIndex(field);
    // The wrapped fields end here, so REVOGADOS is field own_ and REVOGADO is own_ + 1. With 5 row
    // fields they are 5 and 6.
    own_ = int(rows_.fieldNames().size());
}

QStringList RevocationColumns::fieldNames() const {
    QStringList names = rows_.fieldNames();
    // own_ is refreshed here too, so the split also holds when fieldNames() is asked before
    // setCounts.
    own_ = int(names.size());
    return names << kRevogados << kRevogado;
}

int RevocationColumns::count() const {
    // No key fields or no counts (after clearCounts, or for a kind without detail) give 0, which
    // makes both columns null.
    if (keyIndexes_.isEmpty() || counts_.isEmpty())
        return 0;
    QVariantList values;
    for (int index : keyIndexes_)
        values << (index < 0 ? QVariant() : rows_.value(index));
    // A group missing from counts gives 0.
    return counts_.value(keyOf(values));
}

QVariant RevocationColumns::value(int field) const {
    if (field < own_)
        return rows_.value(field);
    const int n = count();
    // Null values keep their type, int for REVOGADOS and string for REVOGADO, so each column has
    // the same type on every row.
    if (field == own_)
        return n > 0 ? QVariant(n) : QVariant(QMetaType::fromType<int>());
    return n > 0 ? QVariant(QStringLiteral("revogado")) : QVariant(QMetaType::fromType<QString>());
}

// Kinds 0 and 1, and any kind below them, group by DATA; 2 and 3 group by CPF; every higher kind
// groups by COD_USUARIO.
QStringList headerKeyFields(int kind) {
    if (kind <= 1)
        return {QStringLiteral("DATA")};
    if (kind <= 3)
        return {QStringLiteral("CPF")};
    return {QStringLiteral("COD_USUARIO")};
}

// Kind 5 groups by date and user, kind 6 by client name and user, and every other kind by contract
// code.
QStringList detailKeyFields(int kind) {
    switch (kind) {
        case 5:
            return {QStringLiteral("DATA"), QStringLiteral("COD_USUARIO")};
        case 6:
            return {QStringLiteral("NOME_CONTRATO"), QStringLiteral("COD_USUARIO")};
        default:
            return {QStringLiteral("COD_CONTRATO")};
    }
}

QHash<QString, int> revokedCounts(const platform::Dataset& revoked, const QStringList& keyFields) {
    QVector<int> columns;
    // Columns are resolved once. Each row then adds 1 to its group, so three revoked rows with the
    // same key count 3.
    for (const QString& field : keyFields)
        columns << revoked.fieldByName(field).index();
    QHash<QString, int> counts;
    for (int row = 0; row < revoked.recordCount(); ++row) {
        QVariantList values;
        for (int column : columns)
            values << revoked.valueAt(row, column);
        ++counts[RevocationColumns::keyOf(values)];
    }
    return counts;
}

// Members are built in declaration order, so header_ and detail_ exist before the Scoped objects
// take their addresses.
ReportRevocations::ReportRevocations(reportengine::DataConnection& header,
                                     reportengine::DataConnection& detail)
    : header_(header),
      detail_(detail),
      headerName_(std::make_unique<reportengine::ConnectionRegistry::Scoped>(
          QStringLiteral("Rv_Cabecalho"), &header_)),
      detailName_(std::make_unique<reportengine::ConnectionRegistry::Scoped>(
          QStringLiteral("Dv_Detalhe"), &detail_)) {}

ReportRevocations::~ReportRevocations() = default;

void ReportRevocations::load(platform::Connection& connection, const ReportCriteria& criteria) {
    platform::Dataset revoked(&connection, nullptr, QStringLiteral("Qr_Revogados"));
    const ReportStatement statement = revokedStatement(criteria);
    revoked.setSql(statement.sql);
    for (const auto& [name, value] : statement.values)
        revoked.paramByName(name).setValue(value);
    revoked.open();
    header_.setCounts(headerKeyFields(criteria.kind),
                      revokedCounts(revoked, headerKeyFields(criteria.kind)));
    // Kinds without a detail statement get empty detail counts, so count() returns 0 on every
    // detail row.
    const bool hasDetail = detailStatement(criteria).has_value();
    detail_.setCounts(
        hasDetail ? detailKeyFields(criteria.kind) : QStringList(),
        hasDetail ? revokedCounts(revoked, detailKeyFields(criteria.kind)) : QHash<QString, int>());
}

}  // namespace reports
