/*
 * Builds a contract's consent term and renders it into an A4 PDF with QR codes and an optional
 * evidence page. buildTerm assembles a Term from fixed headings, the parties, and the company
 * template after placeholder filling and consent-clause extraction. It then adds a marked or
 * default consent clause, a guardian's consent for minors and the company signature. Drawing
 * parses, serialises and rasterises a hand-drawn signature stored as strokes of points.
 * renderContractPdf turns the Term's sections into HTML in a QTextDocument, registers the QR and
 * signature images under velunor: URLs named by its img tags, and prints to bytes through
 * QPdfWriter.
 */
#include "ContractDocument.h"

#include <qrencode.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <memory>

#include "Forms.h"

namespace assinatura {

namespace {
// An invalid date, including a null one, gives an empty string.
QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// placeholderNames and fillPlaceholders both read this one table, so a name added here is both
// listed and replaced.
QList<QPair<QString, QString>> placeholderValues(const Contract& c, const Company& company) {
    return {
        {QStringLiteral("NOME_CLIENTE"), c.nome},
        {QStringLiteral("DOCUMENTO_CLIENTE"), c.documento},
        {QStringLiteral("TIPO_DOCUMENTO"), c.tipoDocumento},
        {QStringLiteral("DATA_NASCIMENTO"), dateText(c.nascimento)},
        {QStringLiteral("NOME_RESPONSAVEL"), c.nomeResponsavel},
        {QStringLiteral("CPF_RESPONSAVEL"), c.cpfResponsavel},
        {QStringLiteral("CIDADE"), c.cidade},
        {QStringLiteral("ESTADO"), c.estado},
        {QStringLiteral("TELEFONE"), c.telefone},
        {QStringLiteral("EMAIL"), c.email},
        {QStringLiteral("TIPO_CONTRATO"), c.tipoContrato},
        {QStringLiteral("NUMERO_DOCUMENTO"), c.numeroDocumento},
        {QStringLiteral("PROTOCOLO"), c.protocolo},
        {QStringLiteral("DATA"), dateText(c.data)},
        {QStringLiteral("HORA"),
         c.hora.isValid() ? c.hora.toString(QStringLiteral("HH:mm:ss")) : QString()},
        {QStringLiteral("NOME_EMPRESA"), company.nome},
        {QStringLiteral("CNPJ_EMPRESA"), company.cnpj},
    };
}

// splitConsent matches both markers without regard to case.
const QString consentStart = QStringLiteral("[CONSENTIMENTO]");
const QString consentEnd = QStringLiteral("[/CONSENTIMENTO]");

// This clause is used only when the template marks none. An empty contract type gives a generic
// purpose in its place.
QString defaultConsent(const Contract& c, const Company& company) {
    return QStringLiteral(
               "Declaro que li este termo e dou, de forma livre, informada e inequívoca, o meu "
               "consentimento para que %1, CNPJ %2, trate os meus dados pessoais para a "
               "finalidade descrita (%3). Sei que posso revogar este consentimento a qualquer "
               "momento, mediante manifestação expressa.")
        .arg(company.nome, company.cnpj,
             c.tipoContrato.isEmpty() ? QStringLiteral("tratamento de dados pessoais")
                                      : c.tipoContrato);
}

// Splits the filled template into its body and its marked consent clause.
QPair<QString, QString> splitConsent(const QString& filled) {
    // Only the first opening marker counts. With none, the whole text is the body and the clause
    // is empty, so buildTerm falls back to defaultConsent.
    const qsizetype start = filled.indexOf(consentStart, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {filled.trimmed(), QString()};
    // A missing closing marker runs the clause to the end of the text. mid then starts past the
    // end and gives an empty tail.
    qsizetype end = filled.indexOf(consentEnd, start, Qt::CaseInsensitive);
    if (end < 0)
        end = filled.size();
    // For "A[CONSENTIMENTO]B[/CONSENTIMENTO]C", start is 1 and end is 17. The clause is mid(16, 1)
    // = "B", and the body is "A" + "\n" + mid(33) = "A\nC".
    const QString clause =
        filled.mid(start + consentStart.size(), end - start - consentStart.size());
    // Taking the clause out leaves a gap; one blank line is enough.
    static const QRegularExpression gap(QStringLiteral("\\n\\s*\\n"));
    // gap matches any run of blank lines, even ones holding spaces, and each run becomes exactly
    // one blank line.
    QString body = (filled.left(start) + QLatin1Char('\n') + filled.mid(end + consentEnd.size()))
                       .trimmed()
                       .replace(gap, QStringLiteral("\n\n"));
    return {body, clause.trimmed()};
}

// CRLF is replaced first, so "\r\n" becomes one newline and not two.
QString normalizedNewlines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
}  // namespace

// Empty Contract and Company give the table's names; their values are discarded.
QStringList placeholderNames() {
    QStringList names;
    for (const auto& [name, value] : placeholderValues(Contract{}, Company{}))
        names << name;
    return names;
}

// Each "{{NAME}}" is replaced case-sensitively, in table order; unknown names stay as typed.
QString fillPlaceholders(const QString& modelo, const Contract& contract, const Company& company) {
    QString filled = modelo;
    for (const auto& [name, value] : placeholderValues(contract, company))
        filled.replace(QStringLiteral("{{") + name + QStringLiteral("}}"), value);
    return filled;
}

// Without a birth date the holder counts as an adult.
bool isMinor(const Contract& c) {
    if (!c.nascimento.isValid())
        return false;
    // The age is taken on the contract date, or on today when the contract has none. One year is
    // subtracted when the birthday has not come yet that year, so on the day before the eighteenth
    // birthday the age is 17 and the holder is a minor.
    const QDate on = c.data.isValid() ? c.data : QDate::currentDate();
    int age = on.year() - c.nascimento.year();
    if (on.month() < c.nascimento.month() ||
        (on.month() == c.nascimento.month() && on.day() < c.nascimento.day()))
        --age;
    return age < 18;
}

// Title and text are joined by one newline, and sections by a blank line; a section with only one
// of them contributes just that.
QString Term::text() const {
    QStringList parts;
    for (const TermSection& section : sections)
        parts << (section.title.isEmpty()  ? section.text
                  : section.text.isEmpty() ? section.title
                                           : section.title + u'\n' + section.text);
    return parts.join(QStringLiteral("\n\n"));
}

Term buildTerm(const Contract& c, const Company& company) {
    Term term;
    term.minor = isMinor(c);
    // An empty document type is shown as CPF.
    const QString documentKind =
        c.tipoDocumento.isEmpty() ? QStringLiteral("CPF") : c.tipoDocumento;
    // The guardian signs only for a minor whose guardian name is given; otherwise the holder
    // signs, even as a minor.
    term.signerName = term.minor && !c.nomeResponsavel.isEmpty() ? c.nomeResponsavel : c.nome;
    term.signerDocument =
        term.minor && !c.nomeResponsavel.isEmpty() ? c.cpfResponsavel : c.documento;

    // The parties are named here whatever the company's template says or leaves out.
    QStringList parties;
    parties << QStringLiteral("Controladora: %1, CNPJ %2").arg(company.nome, company.cnpj);
    parties << QStringLiteral("Titular dos dados: %1, %2 %3, nascido(a) em %4")
                   .arg(c.nome, documentKind, c.documento, dateText(c.nascimento));
    if (term.minor)
        parties << QStringLiteral("Responsável legal: %1, CPF %2")
                       .arg(c.nomeResponsavel, c.cpfResponsavel);
    parties << QStringLiteral("Protocolo nº %1, emitido em %2 às %3")
                   .arg(c.protocolo, dateText(c.data),
                        c.hora.isValid() ? c.hora.toString(QStringLiteral("HH:mm:ss")) : QString());
    term.sections << TermSection{
        QStringLiteral("TERMO DE CONSENTIMENTO PARA TRATAMENTO DE DADOS PESSOAIS"), QString(),
        false};
    term.sections << TermSection{QStringLiteral("IDENTIFICAÇÃO DAS PARTES"), parties.join(u'\n'),
                                 false};

    // Newlines are normalised before filling, so splitConsent's gap rule sees only "\n" line
    // breaks from the template.
    const auto [body, clause] =
        splitConsent(fillPlaceholders(normalizedNewlines(company.modeloContrato), c, company));
    // The body section is left out when the template is empty or holds only the consent clause.
    if (!body.isEmpty())
        term.sections << TermSection{QString(), body, false};
    // The consent clause section is always present and always highlighted, from the template or
    // from defaultConsent.
    term.sections << TermSection{QStringLiteral("CLÁUSULA DE CONSENTIMENTO (LGPD, art. 8º, § 1º)"),
                                 clause.isEmpty() ? defaultConsent(c, company) : clause, true};
    if (term.minor)
        term.sections << TermSection{
            QStringLiteral("CONSENTIMENTO DO RESPONSÁVEL LEGAL (LGPD, art. 14, § 1º)"),
            QStringLiteral("Eu, %1, CPF %2, responsável legal pelo(a) titular %3, menor de "
                           "idade, dou o consentimento específico e em destaque para o tratamento "
                           "dos dados pessoais dele(a) descrito neste termo.")
                .arg(c.nomeResponsavel, c.cpfResponsavel, c.nome),
            true};
    // The company signature is added only when something remains after trimming.
    const QString companySignature = normalizedNewlines(company.assinaturaEmpresa).trimmed();
    if (!companySignature.isEmpty())
        term.sections << TermSection{QString(), companySignature, false};
    return term;
}

// The whole drawing is refused on bad JSON or a non-object document. It is also refused when w or
// h falls outside 1..4000 (a missing value reads as 0), or for any odd-length stroke, non-number
// coordinate or point outside 0..width by 0..height.
std::optional<Drawing> Drawing::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Drawing drawing;
    drawing.width = object.value(QLatin1String("w")).toInt(0);
    drawing.height = object.value(QLatin1String("h")).toInt(0);
    if (drawing.width < 1 || drawing.width > 4000 || drawing.height < 1 || drawing.height > 4000)
        return std::nullopt;
    // A missing "s" gives no strokes and the drawing is still accepted. A stroke that is not an
    // array reads as empty and is dropped below.
    for (const QJsonValue& strokeValue : object.value(QLatin1String("s")).toArray()) {
        const QJsonArray flat = strokeValue.toArray();
        if (flat.size() % 2 != 0)
            return std::nullopt;
        QList<QPoint> stroke;
        for (qsizetype i = 0; i + 1 < flat.size(); i += 2) {
            const QJsonValue x = flat.at(i);
            const QJsonValue y = flat.at(i + 1);
            if (!x.isDouble() || !y.isDouble())
                return std::nullopt;
            // Rounding comes before the bounds check, so x = 1200.4 with width 1200 passes as
            // 1200.
            const QPoint point(qRound(x.toDouble()), qRound(y.toDouble()));
            if (point.x() < 0 || point.y() < 0 || point.x() > drawing.width ||
                point.y() > drawing.height)
                return std::nullopt;
            stroke << point;
        }
        if (!stroke.isEmpty())
            drawing.strokes << stroke;
    }
    return drawing;
}

// The output uses the keys largura, altura and tracos, not the w, h and s that fromJson reads.
QJsonObject Drawing::toJson() const {
    QJsonArray strokesJson;
    for (const QList<QPoint>& stroke : strokes) {
        QJsonArray flat;
        for (const QPoint& point : stroke)
            flat << point.x() << point.y();
        strokesJson << flat;
    }
    return QJsonObject{{QStringLiteral("largura"), width},
                       {QStringLiteral("altura"), height},
                       {QStringLiteral("tracos"), strokesJson}};
}

bool Drawing::isEmpty() const {
    return strokes.isEmpty();
}

// The drawing only shrinks, keeping its aspect. Width 1200 with maxWidth 300 gives scale 0.25, and
// the painter scale also narrows the 2.5 pen to 0.625 px. qMax keeps each side at least one pixel.
QImage Drawing::render(int maxWidth) const {
    const double scale = width > maxWidth ? double(maxWidth) / width : 1.0;
    QImage image(qMax(1, qRound(width * scale)), qMax(1, qRound(height * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.scale(scale, scale);
    for (const QList<QPoint>& stroke : strokes) {
        // A path through a single point draws nothing, so a one-point stroke is drawn as a dot.
        if (stroke.size() == 1) {
            painter.drawPoint(stroke.first());
            continue;
        }
        QPainterPath path(stroke.first());
        for (qsizetype i = 1; i < stroke.size(); ++i)
            path.lineTo(stroke.at(i));
        painter.drawPath(path);
    }
    return image;
}

// The encoding uses automatic version (0), low error correction, 8-bit mode and case-sensitive
// text. If encoding fails, a null QImage comes back.
QImage qrImage(const QString& text, int moduleSize) {
    const QByteArray data = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return QImage();
    // A 4-module white margin surrounds the code; a 21-module code becomes 29 modules, or 29 *
    // moduleSize pixels, per side.
    constexpr int quiet = 4;
    const int size = code->width + 2 * quiet;
    QImage image(size * moduleSize, size * moduleSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Bit 0 of each libqrencode data byte marks a dark module.
    for (int row = 0; row < code->width; ++row)
        for (int column = 0; column < code->width; ++column)
            if (code->data[row * code->width + column] & 1)
                painter.fillRect((column + quiet) * moduleSize, (row + quiet) * moduleSize,
                                 moduleSize, moduleSize, Qt::black);
    return image;
}

namespace {
// Each line is escaped, then the lines are joined with <br>, so the text's line breaks survive in
// HTML.
QString paragraphs(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        lines << htmlEscape(line);
    return lines.join(QStringLiteral("<br>"));
}

// A highlighted section is boxed in a one-cell bordered grey table, followed by an empty
// paragraph.
QString sectionHtml(const TermSection& section) {
    QString html;
    if (section.highlighted)
        html += QStringLiteral(
            "<table width=\"100%\" border=\"1\" cellpadding=\"8\" "
            "cellspacing=\"0\" style=\"border-color:#333\" bgcolor=\"#f1f1f1\">"
            "<tr><td>");
    if (!section.title.isEmpty())
        html += QStringLiteral("<p><b>%1</b></p>").arg(htmlEscape(section.title));
    if (!section.text.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(paragraphs(section.text));
    if (section.highlighted)
        html += QStringLiteral("</td></tr></table><p></p>");
    return html;
}

// The evidence page starts on a new page. Missing keys show as empty cells, and the image row
// appears only when the signature's tipo is "imagem".
QString evidenceHtml(const QJsonObject& e, bool reissued) {
    const QJsonObject signer = e.value(QLatin1String("assinante")).toObject();
    const QJsonObject drawing = e.value(QLatin1String("assinatura")).toObject();
    auto row = [](const QString& label, const QString& value) {
        return QStringLiteral("<tr><td width=\"32%\"><b>%1</b></td><td>%2</td></tr>")
            .arg(htmlEscape(label), htmlEscape(value));
    };
    QString html = QStringLiteral(
        "<div style=\"page-break-before: always\"><p><b>REGISTRO DE EVIDÊNCIAS DA "
        "ASSINATURA ELETRÔNICA</b></p></div><table width=\"100%\" border=\"1\" cellpadding=\"5\" "
        "cellspacing=\"0\">");
    html += row(QStringLiteral("Protocolo"), e.value(QLatin1String("protocolo")).toString());
    html += row(QStringLiteral("Assinante"), signer.value(QLatin1String("nome")).toString());
    html += row(QStringLiteral("Documento do assinante"),
                signer.value(QLatin1String("documento")).toString());
    html += row(QStringLiteral("Qualidade"), signer.value(QLatin1String("qualidade")).toString());
    html += row(QStringLiteral("Data e hora (UTC)"),
                e.value(QLatin1String("data_hora_utc")).toString());
    html += row(QStringLiteral("Endereço IP"), e.value(QLatin1String("ip")).toString());
    html += row(QStringLiteral("Navegador"), e.value(QLatin1String("navegador")).toString());
    html += row(QStringLiteral("SHA-256 do termo exibido"),
                e.value(QLatin1String("termo_sha256")).toString());
    if (drawing.value(QLatin1String("tipo")).toString() == QLatin1String("imagem"))
        html +=
            row(QStringLiteral("Imagem da assinatura"),
                drawing.value(QLatin1String("arquivo")).toString() + QStringLiteral(", SHA-256 ") +
                    drawing.value(QLatin1String("sha256")).toString());
    // velunor:assinatura resolves only because renderContractPdf registers the signature image
    // under that URL.
    html += QStringLiteral(
        "</table><p>Assinatura desenhada:</p><p><img src=\"velunor:assinatura\" "
        "width=\"300\"></p>");
    // A copy issued after a revocation is not the signed file: that one is named below.
    html += reissued ? QStringLiteral(
                           "<p>Esta via foi emitida depois da revogação; o documento "
                           "assinado e o seu SHA-256 estão indicados abaixo.</p>")
                     : QStringLiteral(
                           "<p>O SHA-256 deste documento fica registrado no banco de "
                           "dados da controladora junto com estas evidências.</p>");
    return html;
}

// Values are read as strings by key; a missing key shows as an empty cell.
QString revocationHtml(const QJsonObject& r) {
    auto row = [](const QString& label, const QString& value) {
        return QStringLiteral("<tr><td width=\"32%\"><b>%1</b></td><td>%2</td></tr>")
            .arg(htmlEscape(label), htmlEscape(value));
    };
    const auto text = [&r](const char* key) { return r.value(QLatin1String(key)).toString(); };
    QString html = QStringLiteral(
        "<p><br><b>REVOGAÇÃO DO CONSENTIMENTO</b></p>"
        "<table width=\"100%\" border=\"1\" cellpadding=\"5\" cellspacing=\"0\">");
    html += row(QStringLiteral("Revogado em"), text("data_hora"));
    html += row(QStringLiteral("Canal"), text("canal"));
    html += row(QStringLiteral("Registrada por"), text("registrada_por"));
    html += row(QStringLiteral("Motivo"), text("motivo"));
    html += row(QStringLiteral("Documento assinado guardado"), text("documento"));
    html += row(QStringLiteral("SHA-256 do documento assinado"), text("documento_sha256"));
    html += QStringLiteral(
        "</table><p>O consentimento deixou de valer na data acima. O contrato, a assinatura e o "
        "documento assinado permanecem guardados, sem alteração, como prova.</p>");
    return html;
}
}  // namespace

QByteArray renderContractPdf(const Term& term, const Contract& contract,
                             const QString& signingAddress,
                             const std::optional<EvidencePage>& evidence) {
    // The QR images are registered under the velunor: URLs that the header table's img tags name.
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("velunor:qr-protocolo")),
                         qrImage(contract.protocolo));
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("velunor:qr-assinar")),
                         qrImage(signingAddress));
    QString html = QStringLiteral("<html><body>");
    html += QStringLiteral(
                "<table width=\"100%\" cellpadding=\"4\"><tr>"
                "<td align=\"center\"><img src=\"velunor:qr-protocolo\" width=\"90\"><br>"
                "Protocolo %1</td>"
                "<td align=\"center\"><img src=\"velunor:qr-assinar\" width=\"90\"><br>"
                "Assine pelo celular: aponte a câmera para este código</td></tr></table>")
                .arg(htmlEscape(contract.protocolo));
    for (const TermSection& section : term.sections)
        html += sectionHtml(section);
    html += QStringLiteral("<p><br>______________________________________<br>%1<br>%2</p>")
                .arg(htmlEscape(term.signerName), htmlEscape(term.signerDocument));
    // A non-empty revogacao marks this copy as reissued. That changes the evidence note and
    // appends the revocation table.
    if (evidence) {
        document.addResource(QTextDocument::ImageResource,
                             QUrl(QStringLiteral("velunor:assinatura")), evidence->signature);
        html += evidenceHtml(evidence->evidence, !evidence->revogacao.isEmpty());
        if (!evidence->revogacao.isEmpty())
            html += revocationHtml(evidence->revogacao);
    }
    html += QStringLiteral("</body></html>");
    document.setHtml(html);

    // The writer lives in its own block, so it is destroyed before bytes is returned. It prints A4
    // pages at 300 dpi with 15 mm margins.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(QStringLiteral("Contrato %1").arg(contract.protocolo));
        writer.setCreator(QStringLiteral("velunor-assinatura"));
        writer.setResolution(300);
        document.print(&writer);
    }
    return bytes;
}

}  // namespace assinatura
