#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace platform {
class Connection;
class Dataset;
}  // namespace platform

namespace contracts {

// Whole years between a birth date and now, counted in milliseconds of 365.25 days.
int idade(const QDate& birth, const QDateTime& now);

// The protocol number of a contract: the year, the seven-digit code and its check digit.
QString numeroProtocolo(int year, int codContrato);

// Stores the contract being entered in `contrato` for the session's user and company. A new
// contract and its protocol number (of `year`) are written in one transaction, or nothing is:
// on failure the record is back in insert state with the values as typed, and the error goes
// on to the caller. An existing contract is simply posted. Returns the protocol number.
QString saveContract(platform::Connection& connection, platform::Dataset& contrato, int year);

// The pre-fill of a new contract from the newest earlier one with the same document number:
// first the client's personal data, then, once the age is known, the guardian, which an adult
// does not keep.
void copyPersonalData(const platform::Dataset& anterior, platform::Dataset& novo);
void copyGuardian(const platform::Dataset& anterior, platform::Dataset& novo, bool adult);

}  // namespace contracts
