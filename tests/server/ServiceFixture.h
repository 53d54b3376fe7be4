/*
 * Helpers for tests that talk to the signature service over real HTTP. They provide a blocking
 * request and the answer it captured, form encoding, PDF text and first-page images through the
 * pdftotext and pdftoppm tools, QR decoding with ZXing, and readers for parts of the signing page.
 * ServiceSuite seeds a test database with two companies, their users and a contract template, then
 * runs the service on a free local port. A test usually constructs it, calls addContracts() and
 * start(), gets a token, then calls generate() or passGate(). base(), token(), generate() and
 * passGate() dereference the service, so they need start() first.
 */
#pragma once

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextDocument>
#include <memory>

#include "SignatureService.h"
#include "support/TestDb.h"

namespace vtest {

// One answer of the service, as the client saw it.
struct HttpAnswer {
    // Stays 0 when the reply carries no HTTP status, because the invalid attribute converts to 0.
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Header names are matched without regard to case; the first match wins, and a missing header
    // gives an empty array.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return QByteArray();
    }
    // "name=value" of a Set-Cookie, ready for a Cookie header.
    QByteArray cookie() const { return header("Set-Cookie").split(';').first(); }
    QString text() const { return QString::fromUtf8(body); }
};

// A plain request over real HTTP; redirects are not followed, cookies are the caller's.
inline HttpAnswer httpCall(const QByteArray& method, const QString& url,
                           const QByteArray& body = QByteArray(),
                           const QByteArray& cookie = QByteArray()) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // Redirects come back as they are, so a test can read a 3xx status and its Location header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("VelunorTest/1.0"));
    // Every POST gets the form content type, even with an empty body.
    if (!body.isEmpty() || method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("application/x-www-form-urlencoded"));
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    // The local loop blocks the caller until the reply finishes; the manager lives until the
    // function returns.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    // Status, body and headers are copied out before the reply is released.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return answer;
}

inline QByteArray form(const QList<QPair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are percent-encoded separately and joined with & and =; for example,
        // {"a b","x&y"} gives "a%20b=x%26y".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// Output of a command-line tool; empty when it failed.
inline QByteArray runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A tool that has not finished within 60 seconds, or exits with a non-zero code, gives an
    // empty result; only standard output is kept.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

// The PDF's text, ligatures expanded and every run of blanks made one space.
inline QString pdfText(const QByteArray& pdf) {
    // The PDF is written to a temporary folder that is removed when the function returns, after
    // the tool has run.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("doc.pdf")));
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    // The "-" argument makes pdftotext write to standard output, which runTool returns.
    const QString text = QString::fromUtf8(runTool(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file.fileName(), QStringLiteral("-")}));
    // NFKC turns ligature characters into their plain letters; simplified() trims the text and
    // turns every run of whitespace into one space.
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

// Every QR code in the picture, decoded and sorted.
inline QStringList qrCodesIn(const QImage& image) {
    // Grayscale8 matches ZXing's Lum format; the stride is passed because Qt pads each row to 4
    // bytes.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                          int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        texts << QString::fromStdString(result.text());
    // Sorting makes the result independent of where the codes sit in the image.
    texts.sort();
    return texts;
}

// The first page of a PDF as a picture.
inline QImage firstPage(const QByteArray& pdf, int dpi = 150) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("doc.pdf")));
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    // Only page 1 is rendered, and -singlefile names the output page.png with no page suffix. If
    // the tool fails, the returned image is null.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), file.fileName(), dir.filePath(QStringLiteral("page"))});
    return QImage(dir.filePath(QStringLiteral("page.png")));
}

// Every QR code on the first page, decoded.
inline QStringList qrCodesOnFirstPage(const QByteArray& pdf) {
    return qrCodesIn(firstPage(pdf));
}

// The term exactly as the signing page shows it (its escaped text, unescaped).
inline QString termShown(const QString& page) {
    // The match is non-greedy and lets the dot cross newlines, so it takes the contents of the
    // first termo div only; no match gives an empty string.
    static const QRegularExpression termo(QStringLiteral("<div id=\"termo\">(.*?)</div>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QString escaped = termo.match(page).captured(1);
    escaped.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    escaped.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    escaped.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // &amp; is replaced last, so "&amp;lt;" ends as "&lt;" and not "<".
    escaped.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return escaped;
}

inline QString hiddenValue(const QString& page, const QString& name) {
    // The name must come directly before the value attribute; an absent field gives an empty
    // string.
    const QRegularExpression input(QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(name));
    return input.match(page).captured(1);
}

// Uses every placeholder, plus a consent block holding markup and an ampersand, so both
// substitution and escaping show in the output.
inline const QString modeloCompleto = QStringLiteral(
    "Contrato de {{TIPO_CONTRATO}} nº {{NUMERO_DOCUMENTO}} entre {{NOME_EMPRESA}}, CNPJ "
    "{{CNPJ_EMPRESA}}, e {{NOME_CLIENTE}}, {{TIPO_DOCUMENTO}} {{DOCUMENTO_CLIENTE}}, nascido(a) "
    "em {{DATA_NASCIMENTO}}, morador(a) de {{CIDADE}}/{{ESTADO}}, telefone {{TELEFONE}}, "
    "e-mail {{EMAIL}}. Responsável: {{NOME_RESPONSAVEL}} {{CPF_RESPONSAVEL}}. Protocolo "
    "{{PROTOCOLO}} de {{DATA}} às {{HORA}}.\n"
    "[CONSENTIMENTO]\nAutorizo o tratamento dos meus dados <b>de saúde</b> & contato.\n"
    "[/CONSENTIMENTO]\nForo da comarca de {{CIDADE}}.");

// The service on a free port of 127.0.0.1, over a suite's own database, with two companies,
// their users and contracts of an adult, a minor and the other company.
class ServiceSuite {
public:
    // Adds two companies, then one active user for the first company, one user created with two
    // extra zero arguments, and one user of the other company, all sharing the same password.
    explicit ServiceSuite(const QString& name) : db(name) {
        empresa = db.addCompany(QStringLiteral("CLÍNICA TESTE LTDA"),
                                QStringLiteral("12.345.678/0001-95"));
        outraEmpresa =
            db.addCompany(QStringLiteral("OUTRA EMPRESA"), QStringLiteral("11.111.111/0001-11"));
        db.exec(QStringLiteral("UPDATE empresa SET MODELO_CONTRATO=?, ASSINATURA_EMPRESA=? WHERE "
                               "COD_EMPRESA=?"),
                {modeloCompleto, QStringLiteral("Dra. Ana Souza — Encarregada de dados"), empresa});
        db.addUser(empresa, login, senha, QStringLiteral("ATENDENTE"));
        db.addUser(empresa, QStringLiteral("529.982.247-25"), senha, QStringLiteral("INATIVO"), 0,
                   0);
        db.addUser(outraEmpresa, QStringLiteral("390.533.447-05"), senha, QStringLiteral("OUTRO"));
        tipo = db.addContractType(QStringLiteral("TRATAMENTO DE DADOS DE SAÚDE"));
    }

    void addContracts() {
        // Deletes all contracts first, so the call can repeat without duplicating protocols.
        db.exec(QStringLiteral("DELETE FROM contrato"));
        adulto = contract(empresa, QStringLiteral("202600000010"), QDate(1990, 3, 5), false);
        menor = contract(empresa, QStringLiteral("202600000028"), QDate(2015, 7, 20), true);
        deOutra = contract(outraEmpresa, QStringLiteral("202600000036"), QDate(1980, 1, 1), false);
    }

    // Every contract has user 1, the same date and time, and the same contact data. guardian
    // switches the name and fills in the responsible party's fields.
    int contract(int codEmpresa, const QString& protocolo, const QDate& nascimento, bool guardian) {
        return db.addContract({{"COD_EMPRESA", codEmpresa},
                               {"COD_USUARIO", 1},
                               {"DATA", QDate(2026, 12, 12)},
                               {"HORA", QTime(10, 30, 0)},
                               {"NOME_CONTRATO", guardian ? "PEDRO MENOR" : "MARIA DA SILVA"},
                               {"CPF", "123.456.789-09"},
                               {"TIPO_DOCUMENTO", "CPF"},
                               {"DATA_NASCIMENTO", nascimento},
                               {"CIDADE", "CAMPINAS"},
                               {"ESTADO", "SP"},
                               {"TELEFONE", "(19)9 1234-5678"},
                               {"EMAIL", "MARIA@EXEMPLO.COM"},
                               {"NOME_RESPONSAVEL", guardian ? "JOANA RESPONSAVEL" : ""},
                               {"CPF_RESPONSAVEL", guardian ? "390.533.447-05" : ""},
                               {"TIPO_CONTRATO", tipo},
                               {"NUMERO_GERENCIAMENTO", "DOC-77"},
                               {"PROTOCOLO", protocolo}});
    }

    void start() {
        assinatura::ServiceOptions o;
        o.dbServer = db.server().host;
        o.dbPort = db.server().port;
        o.dbUser = db.server().user;
        o.dbPassword = db.server().password;
        o.dbName = db.name();
        o.listenAddress = QHostAddress::LocalHost;
        // Port 0 lets the service take a free port; base() reads it back through port().
        o.listenPort = 0;
        o.documentsDir = documents.path();
        logPath = logs.filePath(QStringLiteral("acesso.log"));
        o.logFile = logPath;
        service = std::make_unique<assinatura::SignatureService>(o);
        service->start();
    }
    // Destroys the service; base() cannot be used again until start() runs.
    void stop() { service.reset(); }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/LGPD").arg(service->port()); }

    // A negative company code means the suite's own company. The token is empty when the body is
    // not JSON holding a token field.
    QString token(const QString& who = login, int codEmpresa = -1) {
        const HttpAnswer answer = httpCall(
            "POST", base() + QStringLiteral("/login"),
            form({{"login", who},
                  {"senha", senha},
                  {"cod_empresa", QString::number(codEmpresa < 0 ? empresa : codEmpresa)}}));
        return QJsonDocument::fromJson(answer.body)
            .object()
            .value(QLatin1String("token"))
            .toString();
    }

    // The token and number go into the query as they are given.
    HttpAnswer generate(const QString& token, const QString& numero) {
        return httpCall(
            "GET",
            base() +
                QStringLiteral("/contrato/gerar?token=%1&numero_contrato=%2").arg(token, numero));
    }

    // Passes the birth-date gate; the signer's cookie, empty when refused.
    QByteArray passGate(const QString& numero, const QString& nascimento,
                        HttpAnswer* page = nullptr) {
        const HttpAnswer answer =
            httpCall("POST", base() + QStringLiteral("/assinar/verificar"),
                     form({{"numero_contrato", numero}, {"data_nascimento", nascimento}}));
        if (page)
            *page = answer;
        // Only a 200 answer yields its cookie. The full answer is copied out when a page pointer
        // is given, even when the gate refuses.
        return answer.status == 200 ? answer.cookie() : QByteArray();
    }

    // Static so that token() can use it as a default argument.
    static inline const QString login = QStringLiteral("111.444.777-35");
    static inline const QString senha = QStringLiteral("s3nh@ forte+/=");

    TestDb db;
    QTemporaryDir documents;
    QTemporaryDir logs;
    QString logPath;
    std::unique_ptr<assinatura::SignatureService> service;
    // These stay 0 until the constructor and addContracts() fill them with the database's keys.
    int empresa = 0;
    int outraEmpresa = 0;
    int tipo = 0;
    int adulto = 0;
    int menor = 0;
    int deOutra = 0;
};

}  // namespace vtest
