#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "lgpd/OperationRecord.h"
#include "platform/Connection.h"

namespace platform {
class Dataset;
}

// The program's side of the record of operations: who is working (the session's user on this
// machine) and the data module's connection. Every operation on personal data writes its record
// through here, in the same transaction as the change, so nothing happens that is not recorded.
namespace oplog {

// The logged-in user on this machine.
lgpd::Actor currentActor();
// Somebody who is not (or not yet) logged in, known only by what was typed as login.
lgpd::Actor typedLoginActor(const QString& typedLogin);

// Writes the record of the session's user on the data module's connection; throws when it
// cannot be written. Inside an open transaction it is stored with that transaction.
void record(const lgpd::Operation& operation);
void record(const lgpd::Actor& actor, const lgpd::Operation& operation);

// Writes the record and runs `work` in one transaction: both are stored or neither.
void recorded(const lgpd::Operation& operation, const std::function<void()>& work);

// A record's fields as text, by name (null stays null), leaving out `omit` (passwords). `stored`
// reads the row as read from the database, otherwise the record as being entered.
QJsonObject rowOf(const platform::Dataset& dataset, bool stored, const QStringList& omit = {});

// Posts the record being entered in `dataset` and writes the operation `describe` makes of it
// (from the row as stored, empty for a new one, and as posted, both without `omit`) in one
// transaction. `alsoInside`
// runs in the same transaction after the post. When anything fails the database keeps nothing
// and the dataset is back to entering the typed values; the error goes on to the caller.
using Describe =
    std::function<lgpd::Operation(const QJsonObject& before, const QJsonObject& after)>;
void postRecorded(platform::Dataset& dataset, const QStringList& omit, const Describe& describe,
                  const std::function<void()>& alsoInside = {});

// Which a save was: a new row, an active row (SITUACAO 1) made inactive, or another change.
QString saveOperation(const QJsonObject& before, const QJsonObject& after, const QString& included,
                      const QString& changed, const QString& deactivated);

// Deletes the current row of `dataset` and writes `operacao` with a copy of the row (without
// `omit`) in one transaction.
void removeRecorded(platform::Dataset& dataset, const QString& operacao, const QString& objeto,
                    const QString& cpf = {}, const QStringList& omit = {});

// The record after a failed transaction that had posted: back to entering the typed values.
void reopenAfterRollback(platform::Dataset& dataset, bool wasInserting);

}  // namespace oplog
