/*
 * Stores audit rows in registro_operacao and builds the change lists they carry. record turns an
 * Actor and an Operation into ten values bound in the column order of kInsert, cutting text fields
 * to fixed lengths and turning empty ones into NULL, then runs the insert as a write on the given
 * connection. changes compares two JSON snapshots of a row, so a caller can put the result in
 * Operation::detalhes.
 */
#include "lgpd/OperationRecord.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "platform/Clock.h"
#include "platform/Connection.h"

namespace lgpd {

namespace {
// The ten placeholders are bound by position in record, so the order of the values list there must
// match this column list.
const QString kInsert = QStringLiteral(
    "insert into registro_operacao (COD_EMPRESA, DATA_HORA, ORIGEM, COD_USUARIO, USUARIO, "
    "MAQUINA, OPERACAO, OBJETO, CPF, DETALHES) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// An empty text becomes a typed null, so an absent login, machine, object, CPF or detail is stored
// as NULL rather than as an empty string.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}
}  // namespace

QStringList operationNames() {
    return {op::Login,
            op::LoginRecusado,
            op::Bloqueio,
            op::Desbloqueio,
            op::ContratoEmitido,
            op::ContratoAlterado,
            op::ContratoConsultado,
            op::ContratoExcluido,
            op::DocumentoBaixado,
            op::DocumentoEnviado,
            op::DocumentoAberto,
            op::ConsentimentoRevogado,
            op::UsuarioIncluido,
            op::UsuarioAlterado,
            op::UsuarioDesativado,
            op::UsuarioExcluido,
            op::TipoIncluido,
            op::TipoAlterado,
            op::TipoDesativado,
            op::TipoExcluido,
            op::ConfiguracoesAlteradas,
            op::EmpresaAlterada,
            op::RelatorioEmitido,
            op::DossieEmitido,
            op::TokenEmitido,
            op::PaginaAberta,
            op::NascimentoIncorreto,
            op::ContratoAssinado};
}

void record(platform::Connection& connection, const Actor& actor, const Operation& operation) {
    // Empty details give an empty string and then, through textOrNull, NULL. Otherwise the details
    // are written as compact JSON, such as {"nome":{"de":"A","para":"B"}}.
    const QString detalhes =
        operation.detalhes.isEmpty()
            ? QString()
            : QString::fromUtf8(QJsonDocument(operation.detalhes).toJson(QJsonDocument::Compact));
    const QVariantList values{
        actor.codEmpresa,
        platform::Clock::now(),
        actor.origem,
        actor.codUsuario ? QVariant(*actor.codUsuario) : QVariant(QMetaType::fromType<int>()),
        textOrNull(actor.usuario.left(50)),
        textOrNull(actor.maquina.left(100)),
        operation.operacao,
        textOrNull(operation.objeto.left(100)),
        textOrNull(operation.cpf.left(20)),
        textOrNull(detalhes)};
    // Both prepare and exec failures leave through throwSqlError, so a record that was not written
    // always reaches the caller as an exception.
    connection.run(platform::Connection::Kind::Write, [&](QSqlDatabase db) {
        QSqlQuery query(db);
        if (!query.prepare(kInsert))
            platform::throwSqlError(query.lastError());
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            platform::throwSqlError(query.lastError());
    });
}

// Only the keys of after are walked, so a key present only in before is not listed. Example:
// before {"a":1} and after {"a":2,"b":3} give {"a":{"de":1,"para":2},"b":{"de":null,"para":3}}.
QJsonObject changes(const QJsonObject& before, const QJsonObject& after) {
    QJsonObject changed;
    for (auto it = after.begin(); it != after.end(); ++it) {
        // A field the old row did not have was empty: a new row lists only what it holds.
        const QJsonValue old =
            before.contains(it.key()) ? before.value(it.key()) : QJsonValue(QJsonValue::Null);
        if (old != it.value())
            changed.insert(it.key(), QJsonObject{{QStringLiteral("de"), old},
                                                 {QStringLiteral("para"), it.value()}});
    }
    return changed;
}

}  // namespace lgpd
