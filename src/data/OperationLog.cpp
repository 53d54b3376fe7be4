/*
 * Writes entries to the LGPD operation log through the data module's connection, attributed to the
 * session user or to a typed login on this machine. postRecorded and removeRecorded run the
 * dataset change and its log entry in one transaction, so a failing entry undoes the change. rowOf
 * snapshots a row as JSON for before and after details, and saveOperation picks the operation name
 * from that pair.
 */
#include "data/OperationLog.h"

#include <QSysInfo>

#include "data/U_Dm_Dados.h"
#include "platform/Dataset.h"

namespace oplog {

namespace {
lgpd::Actor machineActor() {
    lgpd::Actor actor;
    actor.codEmpresa = Sessao.cod_empresa;
    actor.maquina = QSysInfo::machineHostName();
    actor.origem = lgpd::OrigemVelunor;
    return actor;
}
}  // namespace

lgpd::Actor currentActor() {
    lgpd::Actor actor = machineActor();
    // A user code of zero or less leaves codUsuario at its default; the login is copied
    // regardless.
    if (Sessao.cod_usuario > 0)
        actor.codUsuario = Sessao.cod_usuario;
    actor.usuario = Sessao.login;
    return actor;
}

// For actions without a session user: the machine, plus the login as typed and no user code.
lgpd::Actor typedLoginActor(const QString& typedLogin) {
    lgpd::Actor actor = machineActor();
    actor.usuario = typedLogin;
    return actor;
}

void record(const lgpd::Operation& operation) {
    record(currentActor(), operation);
}

void record(const lgpd::Actor& actor, const lgpd::Operation& operation) {
    // Database errors other than a lost connection are rethrown with a prefix saying nothing was
    // done; ConnectionLost passes through unchanged.
    try {
        lgpd::record(*Dm_Dados->Conexao, actor, operation);
    } catch (const platform::ConnectionLost&) {
        // Its own text already says what became of the operation.
        throw;
    } catch (const platform::DbError& e) {
        throw platform::DbError(
            QStringLiteral("O registro da operação não pôde ser gravado; nada foi feito.\n") +
            e.text());
    }
}

void recorded(const lgpd::Operation& operation, const std::function<void()>& work) {
    platform::inTransaction(*Dm_Dados->Conexao, [&] {
        record(operation);
        work();
    });
}

QJsonObject rowOf(const platform::Dataset& dataset, bool stored, const QStringList& omit) {
    QJsonObject row;
    // An inserted row has no stored version yet, so the snapshot is empty, which saveOperation
    // reads as an inclusion.
    if (stored && dataset.state() == platform::Dataset::State::Insert)
        return row;
    const QList<QVariant> values = stored ? QList<QVariant>() : dataset.currentValues();
    for (int i = 0; i < dataset.fieldCount(); ++i) {
        const platform::Field& field = dataset.field(i);
        if (omit.contains(field.name(), Qt::CaseInsensitive))
            continue;
        // values.value(i) gives a null QVariant past the end of the list, which becomes JSON null
        // like any null field.
        const QVariant value = stored ? dataset.valueAt(dataset.recNo(), i) : values.value(i);
        row.insert(field.name(), value.isNull()
                                     ? QJsonValue()
                                     : QJsonValue(platform::formatValue(field.type(), value)));
    }
    return row;
}

QString saveOperation(const QJsonObject& before, const QJsonObject& after, const QString& included,
                      const QString& changed, const QString& deactivated) {
    // An empty before means included. SITUACAO going from "1" to anything else, such as "0", means
    // deactivated. Every other case, including "0" to "1", means changed.
    if (before.isEmpty())
        return included;
    const QString situacao = QStringLiteral("SITUACAO");
    if (before.value(situacao).toString() == QStringLiteral("1") &&
        after.value(situacao).toString() != QStringLiteral("1"))
        return deactivated;
    return changed;
}

void removeRecorded(platform::Dataset& dataset, const QString& operacao, const QString& objeto,
                    const QString& cpf, const QStringList& omit) {
    const QJsonObject row = rowOf(dataset, true, omit);
    recorded({operacao, objeto, cpf, {{QStringLiteral("excluido"), row}}},
             [&dataset] { dataset.remove(); });
}

void reopenAfterRollback(platform::Dataset& dataset, bool wasInserting) {
    // Only an open dataset that has left edit mode is put back. An edited row simply re-enters
    // edit.
    if (!dataset.isActive() || dataset.isEditing())
        return;
    if (!wasInserting) {
        dataset.edit();
        return;
    }
    // An insert is rebuilt from its values with auto-increment fields cleared, so a retry does not
    // reuse the key from the rolled-back insert.
    QList<QVariant> values = dataset.currentValues();
    for (int i = 0; i < dataset.fieldCount() && i < values.size(); ++i)
        if (dataset.field(i).isAutoIncrement())
            values[i] = QVariant();
    dataset.forgetCurrentRow();
    dataset.restoreInsert(values);
}

void postRecorded(platform::Dataset& dataset, const QStringList& omit, const Describe& describe,
                  const std::function<void()>& alsoInside) {
    const bool inserting = dataset.state() == platform::Dataset::State::Insert;
    // The controls write what was typed before a post: the record must see it too.
    emit dataset.aboutToPost();
    // Taken before post: the stored row for an edit, empty for an insert.
    const QJsonObject before = rowOf(dataset, true, omit);
    bool posted = false;
    try {
        platform::inTransaction(*Dm_Dados->Conexao, [&] {
            dataset.post();
            // Marks that the dataset has left edit mode, so after a rollback only then must the
            // row be reopened; if post itself throws, the dataset stays as post left it.
            posted = true;
            if (alsoInside)
                alsoInside();
            // The after snapshot comes from the values as they stand after post and alsoInside.
            record(describe(before, rowOf(dataset, false, omit)));
        });
    } catch (...) {
        if (posted)
            reopenAfterRollback(dataset, inserting);
        throw;
    }
}

}  // namespace oplog
