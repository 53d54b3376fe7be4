/*
 * Saves a contract row, derives its protocol number, and supplies the age and pre-fill helpers for
 * a new contract. saveContract posts a new row inside platform::inTransaction, reads back the code
 * that post produced, stamps the protocol and posts again. When the answer to COMMIT is lost, it
 * asks the server through Qr_Contrato_gravado whether that code and protocol were stored. On any
 * failure it puts the typed values back into a fresh insert.
 */
#include "contracts/ContractSave.h"

#include <QList>
#include <QVariant>

#include "common/U_Classe_Cadastro.h"
#include "data/ContractStatements.h"
#include "data/U_Dm_Dados.h"
#include "platform/Connection.h"
#include "platform/Dataset.h"

namespace contracts {

namespace {

// 365.25 × 86,400,000 ms, so leap days are averaged over the count instead of counted one by one.
constexpr qint64 kMsPerYear = 31557600000LL;  // 365.25 days

// Columns are copied as text by name, so the two datasets only need to share column names, not
// types.
void copyFields(const platform::Dataset& from, platform::Dataset& to,
                std::initializer_list<const char*> columns) {
    for (const char* column : columns) {
        const QString name = QString::fromLatin1(column);
        to.fieldByName(name).setAsString(from.fieldByName(name).asString());
    }
}

// Whether the contract of that code is stored with that protocol; throws while the server is
// still away.
bool contractStored(platform::Connection& connection, int codigo, const QString& protocolo) {
    // A separate dataset on the same connection, so the check leaves the contract dataset being
    // saved untouched.
    platform::Dataset stored(&connection, nullptr, QStringLiteral("Qr_Contrato_gravado"));
    stored.setSql(sql::Qr_Contrato_gravado);
    stored.paramByName(QStringLiteral("cod_contrato")).setAsInteger(codigo);
    stored.paramByName(QStringLiteral("protocolo")).setAsString(protocolo);
    stored.open();
    return stored.fieldByName(QStringLiteral("gravados")).asInteger() > 0;
}

// The answer to COMMIT was lost: the stored data tells whether the save happened.
enum class CommitOutcome { Stored, NotStored, Unknown };
// Any platform::Error from the check, such as the server still being unreachable, becomes Unknown
// instead of escaping, so the caller can still restore the typed row.
CommitOutcome lookUpCommit(platform::Connection& connection, int codigo, const QString& protocolo) {
    try {
        return contractStored(connection, codigo, protocolo) ? CommitOutcome::Stored
                                                             : CommitOutcome::NotStored;
    } catch (const platform::Error&) {
        return CommitOutcome::Unknown;
    }
}

}  // namespace

int idade(const QDate& birth, const QDateTime& now) {
    // Wall-clock arithmetic: a daylight-saving change must not move the birthday by an hour.
    const QDateTime from(birth, QTime(0, 0), Qt::UTC);
    // The current date and time are re-read as UTC, like the birth midnight, so both ends use the
    // same clock.
    const QDateTime to(now.date(), now.time(), Qt::UTC);
    // Example: birth on a 1 March and now at noon on 29 February 24 years later gives 8765.5 days,
    // and 8765.5 / 365.25 ≈ 23.998, so the age is 23. qAbs turns a birth after now into a positive
    // count.
    return static_cast<int>(qAbs(from.msecsTo(to)) / kMsPerYear);
}

// Example: year 2024 and code 153 give the base "20240000153", and DV11 appends its mod-11 digit
// to it.
QString numeroProtocolo(int year, int codContrato) {
    const QString base = QStringLiteral("%1%2")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(codContrato, 7, 10, QLatin1Char('0'));
    return Cadastro::DV11(base);
}

QString saveContract(platform::Connection& connection, platform::Dataset& contrato, int year) {
    // A row that is not being inserted already has its code and protocol, so a plain post is
    // enough.
    if (contrato.state() != platform::Dataset::State::Insert) {
        contrato.post();
        return contrato.fieldByName(QStringLiteral("PROTOCOLO")).asString();
    }
    // The window follows the save once, after the commit or the rollback.
    const platform::Dataset::Quiet quiet(contrato);
    // User and company are set before the first post, so they are part of both the inserted row
    // and the snapshot restored on failure.
    contrato.fieldByName(QStringLiteral("COD_USUARIO")).setValue(Sessao.cod_usuario);
    contrato.fieldByName(QStringLiteral("COD_EMPRESA")).setValue(Sessao.cod_empresa);

    // Stays empty until the first post succeeds; giveBackAsTyped does nothing while it is empty.
    QList<QVariant> entered;
    QString protocolo;
    // If the failure comes before the code is read, the lost-commit lookup searches with code 0
    // and an empty protocol.
    int codigo = 0;
    const auto giveBackAsTyped = [&] {
        if (entered.isEmpty())
            return;
        // The insert was rolled back: give the user the record back as typed.
        entered[contrato.fieldByName(QStringLiteral("COD_CONTRATO")).index()] = QVariant();
        entered[contrato.fieldByName(QStringLiteral("PROTOCOLO")).index()] = QVariant();
        contrato.forgetCurrentRow();
        contrato.restoreInsert(entered);
    };
    try {
        platform::inTransaction(connection, [&] {
            // The first post is what gives COD_CONTRATO its value; the snapshot taken right after
            // it holds the typed values plus that code.
            contrato.post();
            entered = contrato.currentValues();
            // The same row is reopened, so the protocol, which depends on the new code, is written
            // by a second post in the same transaction.
            contrato.edit();
            codigo = contrato.fieldByName(QStringLiteral("COD_CONTRATO")).asInteger();
            protocolo = numeroProtocolo(year, codigo);
            contrato.fieldByName(QStringLiteral("PROTOCOLO")).setValue(protocolo);
            contrato.post();
        });
    } catch (const platform::CommitUnknown& lost) {
        // Only a lost COMMIT answer is looked up; every other error goes to the catch-all below.
        switch (lookUpCommit(connection, codigo, protocolo)) {
            case CommitOutcome::Stored:
                // The server committed; only its answer was lost. The record as posted is the
                // truth.
                return protocolo;
            case CommitOutcome::NotStored:
                giveBackAsTyped();
                throw platform::ConnectionLost(
                    lost.text() +
                    QStringLiteral("\nA conexão foi restabelecida e o contrato não foi gravado: "
                                   "pressione Salvar novamente."));
            case CommitOutcome::Unknown:
                break;
        }
        giveBackAsTyped();
        // When the outcome is unknown, the message gives the protocol so the user can check for it
        // before inserting again.
        throw platform::ConnectionLost(
            lost.text() +
            QStringLiteral("\nNão foi possível saber se o contrato foi gravado. Antes de salvar "
                           "de novo, pesquise o protocolo %1.")
                .arg(protocolo));
    } catch (...) {
        // Any other failure restores the typed row and rethrows the original error unchanged.
        giveBackAsTyped();
        throw;
    }
    return protocolo;
}

void copyPersonalData(const platform::Dataset& anterior, platform::Dataset& novo) {
    copyFields(anterior, novo,
               {"NOME_CONTRATO", "DATA_NASCIMENTO", "CIDADE", "TELEFONE", "EMAIL", "ESTADO"});
}

void copyGuardian(const platform::Dataset& anterior, platform::Dataset& novo, bool adult) {
    copyFields(anterior, novo, {"NOME_RESPONSAVEL", "CPF_RESPONSAVEL"});
    // The guardian is copied first and then cleared for an adult, so the earlier contract's
    // guardian carries over only when adult is false.
    if (!adult)
        return;
    novo.fieldByName(QStringLiteral("CPF_RESPONSAVEL")).clear();
    novo.fieldByName(QStringLiteral("NOME_RESPONSAVEL")).clear();
}

}  // namespace contracts
