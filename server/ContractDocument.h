#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

#include "Store.h"

namespace assinatura {

// The named placeholders a company's MODELO_CONTRATO may hold, e.g. {{NOME_CLIENTE}}.
QStringList placeholderNames();
QString fillPlaceholders(const QString& modelo, const Contract& contract, const Company& company);

// Age in whole years on the contract's date; a minor's term carries the guardian's block.
bool isMinor(const Contract& contract);

struct TermSection {
    QString title;  // may be empty
    QString text;
    bool highlighted = false;  // the consent clauses, set apart from the rest
};

// The term exactly as the client reads it and the PDF prints it. Its text() is what the
// evidence record's hash covers.
struct Term {
    QList<TermSection> sections;
    QString signerName;
    QString signerDocument;
    bool minor = false;
    QString text() const;
};
Term buildTerm(const Contract& contract, const Company& company);

// A drawn signature: strokes of points in a box of width x height.
struct Drawing {
    int width = 0;
    int height = 0;
    QList<QList<QPoint>> strokes;

    // {"w":..,"h":..,"s":[[x,y,x,y,...],...]}; nothing when malformed or out of its box.
    static std::optional<Drawing> fromJson(const QByteArray& json);
    QJsonObject toJson() const;
    bool isEmpty() const;
    QImage render(int maxWidth = 600) const;
};

QImage qrImage(const QString& text, int moduleSize = 4);

// What the last page of a signed document shows.
struct EvidencePage {
    QJsonObject evidence;
    QImage signature;
    // The consent's revocation, when there is one: when, channel, by whom, reason and the
    // signed document kept unchanged.
    QJsonObject revogacao;
};

// The contract document as a PDF. The signing address goes into the second QR code.
QByteArray renderContractPdf(const Term& term, const Contract& contract,
                             const QString& signingAddress,
                             const std::optional<EvidencePage>& evidence = std::nullopt);

}  // namespace assinatura
