/*
 * Runs the contract-signing web service. parseOptions merges config.ini with the command line, and
 * start opens the log, the database, the store, the record, the documents folder and the HTTP and
 * optional HTTPS listeners, in that order. handle sends each request, by exact path and method, to
 * one handler. Staff hold a token from login or staffLogin to download or upload contract PDFs.
 * Clients pass a gate of protocol number and birth date, get a signer cookie, and then sign or
 * revoke. Signed PDFs and signature images are written under documentsDir_ and served back by
 * document after its access checks.
 */
#include "SignatureService.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#include "ContractDocument.h"
#include "Forms.h"
#include "Pages.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "settings/SettingsFile.h"

namespace assinatura {

namespace {

// The body that jsonMessage sends: one object with the text under mensagem, made compact so the
// reply has no line breaks.
QByteArray mensagem(const QString& text) {
    return QJsonDocument(QJsonObject{{QStringLiteral("mensagem"), text}})
        .toJson(QJsonDocument::Compact);
}

HttpResponse jsonMessage(int status, const QString& text) {
    return HttpResponse::json(status, mensagem(text));
}

HttpResponse htmlMessage(int status, const QString& title, const QString& text) {
    return HttpResponse::html(status, pages::message(title, text));
}

// Callers of these two paths expect JSON, so errors on them, including refusals made by the HTTP
// layer itself, answer in JSON; every other path answers in HTML.
bool isJsonPath(const QByteArray& path) {
    return path == "/LGPD/login" || path == "/LGPD/contrato/pdf";
}

bool isProtocolNumber(const QString& text) {
    // One to fifteen ASCII digits, anchored at both ends: leading zeros are kept, while a sign, a
    // space or a sixteenth digit fails. It is checked before a number reaches the store or is put
    // back on a page.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    return digits.match(text).hasMatch();
}

bool isFormPost(const HttpRequest& request) {
    // The comparison ignores case and checks only the prefix, so a charset parameter after the
    // type is still accepted.
    return request.header("Content-Type")
        .trimmed()
        .toLower()
        .startsWith("application/x-www-form-urlencoded");
}

// Scoped to /LGPD and hidden from scripts. Strict cookies are not sent on cross-site requests; lax
// ones still go with top-level navigation. Secure is added only when the request itself came over
// TLS, so plain HTTP setups still get the cookie. Example: cookieHeader("a", "b", false, true)
// gives a=b; Path=/LGPD; HttpOnly; SameSite=Strict.
QString cookieHeader(const QString& name, const QString& value, bool secure, bool strict) {
    return QStringLiteral("%1=%2; Path=/LGPD; HttpOnly; SameSite=%3%4")
        .arg(name, value, strict ? QStringLiteral("Strict") : QStringLiteral("Lax"),
             secure ? QStringLiteral("; Secure") : QString());
}

// Renders the address the same way clientAddress does: an IPv4 address mapped into IPv6 is written
// in plain dotted form. It is used in the signing evidence and in the revocation actor.
QString peerText(const HttpRequest& request) {
    bool mapped = false;
    const quint32 v4 = request.peer.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : request.peer.toString();
}

QString stamp() {
    // UTC to the millisecond, in fixed-width fields ordered from year to millisecond. It is used
    // in the names of written files, so a folder's names sort by time and two signings a
    // millisecond apart still differ.
    return platform::Clock::now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

std::optional<QHostAddress> parseAddress(const QString& text) {
    if (text.isEmpty() || text == QLatin1String("*") || text == QLatin1String("0.0.0.0"))
        return QHostAddress(QHostAddress::Any);
    if (text == QLatin1String("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(text))
        return std::nullopt;
    return address;
}

// Holds a staff token, so stored documents can be opened in the browser without a second login.
const QString cookieToken = QStringLiteral("velunor_token");
// Holds the signer session that verify opens after the gate; sign, revokeConsent, signingGate and
// document read it back.
const QString cookieSigner = QStringLiteral("velunor_assinante");
// Serves both as the route prefix and as the start of the document addresses given to pages; the
// rest of the path is relative to documentsDir_.
const QByteArray documentsPrefix = "/LGPD/documentos/";

}  // namespace

// Returns nullopt with *error set on any failure, and also for --help, where *error holds the help
// text; the caller decides how to show it. The values are layered: built-in defaults, then
// config.ini, then any command-line option that is present.
std::optional<ServiceOptions> parseOptions(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serviço de assinatura de contratos LGPD"));
    parser.addHelpOption();
    const auto option = [&](const char* name, const char* description, const char* value) {
        parser.addOption(QCommandLineOption(
            QString::fromLatin1(name), QString::fromUtf8(description), QString::fromLatin1(value)));
    };
    option("config", "config.ini a ler (padrão: o do diretório atual)", "arquivo");
    option("listen", "endereço e porta HTTP (padrão 0.0.0.0:81)", "endereço:porta");
    option("tls-cert", "certificado PEM para servir as páginas por HTTPS", "arquivo");
    option("tls-key", "chave PEM do certificado", "arquivo");
    option("tls-port", "porta HTTPS (padrão 8443)", "porta");
    option("documents", "pasta dos documentos (padrão: documentos/ ao lado do config.ini)",
           "pasta");
    option("public-url", "endereço público do serviço, ex.: https://host/LGPD", "url");
    option("log", "arquivo do registro de acessos (padrão: saída padrão)", "arquivo");
    option("db-server", "servidor do banco", "host");
    option("db-port", "porta do banco", "porta");
    option("db-user", "usuário do banco", "usuario");
    option("db-password", "senha do banco", "senha");
    option("db-name", "nome do banco", "nome");
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *error = parser.helpText();
        return std::nullopt;
    }

    ServiceOptions o;
    // An explicit --config must exist. The default config.ini in the working directory may be
    // absent, and then the database fields keep their defaults and documentos/ is taken from the
    // working directory.
    const QString configPath = parser.isSet(QStringLiteral("config"))
                                   ? parser.value(QStringLiteral("config"))
                                   : QDir::current().filePath(QStringLiteral("config.ini"));
    if (QFileInfo(configPath).isFile()) {
        try {
            const settings::SettingsFile config(configPath);
            // These values from the file are overridden by any --db-* option that is given,
            // because the text and port helpers below run after this block.
            o.driver = config.readText(settings::Driver, o.driver);
            o.dbServer = config.read(settings::Server);
            o.dbUser = config.read(settings::User);
            o.dbPassword = config.read(settings::Password);
            o.dbName = config.read(settings::Base);
            o.dbPort = config.readInteger(settings::Port, settings::DefaultPort);
        } catch (const platform::Error& e) {
            *error = QStringLiteral("%1: %2").arg(configPath, e.text());
            return std::nullopt;
        }
        if (o.driver.isEmpty())
            o.driver = QStringLiteral("MySQL");
        // The default documents folder sits beside the config file, not in the working directory;
        // --documents still overrides it.
        o.documentsDir = QFileInfo(configPath).absoluteDir().filePath(QStringLiteral("documentos"));
    } else if (parser.isSet(QStringLiteral("config"))) {
        *error = QStringLiteral("Arquivo de configuração não encontrado: %1").arg(configPath);
        return std::nullopt;
    } else {
        o.documentsDir = QDir::current().filePath(QStringLiteral("documentos"));
    }

    // Writes the target only when the option is present, so a value from config.ini survives when
    // the option is absent.
    const auto text = [&](const char* name, QString& target) {
        if (parser.isSet(QString::fromLatin1(name)))
            target = parser.value(QString::fromLatin1(name));
    };
    text("db-server", o.dbServer);
    text("db-user", o.dbUser);
    text("db-password", o.dbPassword);
    text("db-name", o.dbName);
    text("tls-cert", o.tlsCert);
    text("tls-key", o.tlsKey);
    text("documents", o.documentsDir);
    text("public-url", o.publicUrl);
    text("log", o.logFile);
    // Generic over the target's integer type. The value is range-checked as an int first and only
    // then cast, so --tls-port 70000 is refused instead of wrapping around. Returns false with
    // *error set.
    const auto port = [&](const char* name, auto& target) {
        if (!parser.isSet(QString::fromLatin1(name)))
            return true;
        bool ok = false;
        const int value = parser.value(QString::fromLatin1(name)).toInt(&ok);
        if (!ok || value < 0 || value > 65535) {
            *error = QStringLiteral("--%1: porta inválida").arg(QString::fromLatin1(name));
            return false;
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(value);
        return true;
    };
    // The check short-circuits: a bad --db-port stops before --tls-port is read.
    if (!port("db-port", o.dbPort) || !port("tls-port", o.tlsPort))
        return std::nullopt;
    if (parser.isSet(QStringLiteral("listen"))) {
        const QString listen = parser.value(QStringLiteral("listen"));
        // Split at the last colon, so an IPv6 host keeps its own colons: [::1]:8081 gives host
        // [::1], then ::1 once the brackets are stripped, and port 8081.
        const qsizetype colon = listen.lastIndexOf(u':');
        bool ok = false;
        const int value = listen.mid(colon + 1).toInt(&ok);
        // Without a colon, mid(0) reads the whole text as the port, but colon < 0 is refused
        // below, so a bare port is not accepted. ":8081" listens on every interface, since an
        // empty host means Any.
        QString host = colon < 0 ? QString() : listen.left(colon);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        const auto address = parseAddress(host);
        if (colon < 0 || !ok || value < 0 || value > 65535 || !address) {
            *error = QStringLiteral("--listen espera ENDEREÇO:PORTA, por exemplo 127.0.0.1:8081");
            return std::nullopt;
        }
        o.listenAddress = *address;
        o.listenPort = static_cast<quint16>(value);
    }
    // TLS needs both files; giving one without the other is refused.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty()) {
        *error = QStringLiteral("--tls-cert e --tls-key vão juntos");
        return std::nullopt;
    }
    // A single trailing slash is dropped, so that signingAddress can append /assinar without
    // doubling the slash.
    if (o.publicUrl.endsWith(u'/'))
        o.publicUrl.chop(1);
    return o;
}

// The HTTP server gets four callbacks: the request handler, a body size limit for each path, a
// builder for the refusals the server issues itself (JSON or HTML by path), and the logger.
SignatureService::SignatureService(ServiceOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // Made absolute once, so stored relative paths are always joined against the same root.
    documentsDir_ = QDir(options_.documentsDir).absolutePath();
    http_ = new HttpServer(
        [this](const HttpRequest& request) { return handle(request); },
        [](const QByteArray&, const QByteArray& path) -> qint64 {
            // Upload bodies carry a Base64 PDF and get the largest limit. Every path starting with
            // /LGPD/assinar, verificar included, gets the signing limit, which has room for a
            // drawn signature. The method argument is ignored.
            if (path == "/LGPD/contrato/pdf")
                return maxUploadBodyBytes;
            if (path.startsWith("/LGPD/assinar"))
                return maxSigningBodyBytes;
            return maxOtherBodyBytes;
        },
        [](const QByteArray& path, int status, const QString& reason) {
            return isJsonPath(path)
                       ? jsonMessage(status, reason)
                       : htmlMessage(status, QStringLiteral("Requisição recusada"), reason);
        },
        [this](const QString& line) { log(line); }, this);
}

SignatureService::~SignatureService() = default;

// With a log file, each line is flushed at once so the file stays current while the service runs.
// Without one, lines go to standard output.
void SignatureService::log(const QString& line) {
    if (logFile_) {
        logFile_->write(line.toUtf8() + '\n');
        logFile_->flush();
        return;
    }
    QTextStream(stdout) << line << Qt::endl;
}

// The order matters: the database, Store, ServiceRecord, tables and documents folder are all ready
// before the listeners open, so handle never runs with store_ still null. Each failure throws with
// a message for the operator.
void SignatureService::start() {
    if (!options_.logFile.isEmpty()) {
        logFile_ = std::make_unique<QFile>(options_.logFile);
        // Append mode keeps the earlier entries across restarts.
        if (!logFile_->open(QIODevice::Append | QIODevice::Text))
            throw platform::FileError(
                QStringLiteral("Não foi possível abrir o registro %1").arg(options_.logFile));
    }
    connection_ = std::make_unique<platform::Connection>(nullptr, QStringLiteral("assinatura"));
    connection_->providerName = options_.driver;
    connection_->server = options_.dbServer;
    connection_->port = options_.dbPort;
    connection_->userName = options_.dbUser;
    connection_->password = options_.dbPassword;
    connection_->database = options_.dbName;
    // The connection's own error is wrapped with the server, port and database, so the message
    // shows which target failed.
    try {
        connection_->open();
    } catch (const platform::Error& e) {
        throw platform::DbError(QStringLiteral("Banco de dados %1:%2/%3 inacessível: %4")
                                    .arg(options_.dbServer, QString::number(options_.dbPort),
                                         options_.dbName, e.text()));
    }
    store_ = std::make_unique<Store>(*connection_);
    record_ = std::make_unique<ServiceRecord>(*connection_);
    // Runs before listening, so the first request already finds the tables.
    store_->createTables();
    if (!QDir().mkpath(documentsDir_))
        throw platform::FileError(
            QStringLiteral("Não foi possível criar a pasta de documentos %1").arg(documentsDir_));

    QString error;
    bool needsPrivilege = false;
    // Builds the hint shown when binding needs privilege, as it does for a low port. It names this
    // executable's own path in the setcap example and offers --listen on a high port instead.
    const auto privilegeHint = [](quint16 port) {
        return QStringLiteral(
                   "A porta %1 exige privilégio: dê a capacidade ao programa (sudo setcap "
                   "cap_net_bind_service=+ep %2), ou libere as portas baixas (sudo sysctl "
                   "net.ipv4.ip_unprivileged_port_start=%1), ou use --listen 0.0.0.0:8081.")
            .arg(QString::number(port), QCoreApplication::applicationFilePath());
    };
    // HTTP is always opened; HTTPS only adds a second listener on the same address.
    if (!http_->listen(options_.listenAddress, options_.listenPort, &error, &needsPrivilege))
        throw platform::Error(needsPrivilege
                                  ? privilegeHint(options_.listenPort)
                                  : QStringLiteral("Não foi possível ouvir em %1:%2: %3")
                                        .arg(options_.listenAddress.toString(),
                                             QString::number(options_.listenPort), error));
    if (!options_.tlsCert.isEmpty()) {
        QFile certFile(options_.tlsCert);
        QFile keyFile(options_.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw platform::FileError(QStringLiteral("Certificado ou chave TLS ilegível"));
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll());
        const QByteArray keyPem = keyFile.readAll();
        // The file does not say which algorithm the key uses, so RSA is tried first and elliptic
        // curve second. Any other key type stays null and is reported as invalid.
        QSslKey key(keyPem, QSsl::Rsa);
        if (key.isNull())
            key = QSslKey(keyPem, QSsl::Ec);
        if (chain.isEmpty() || key.isNull())
            throw platform::FileError(QStringLiteral("Certificado ou chave TLS inválido"));
        // Starts from the library's default protocols and ciphers. VerifyNone means clients are
        // not asked for a certificate.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (!http_->listenTls(options_.listenAddress, options_.tlsPort, tls, &error,
                              &needsPrivilege))
            throw platform::Error(needsPrivilege
                                      ? privilegeHint(options_.tlsPort)
                                      : QStringLiteral("HTTPS na porta %1: %2")
                                            .arg(QString::number(options_.tlsPort), error));
    }
}

// ensureOpen runs first on every request, so handlers can use the store directly. Paths compare
// exactly, so /LGPD/assinar and /LGPD/assinar/verificar are separate routes, and GET and POST on
// /LGPD/assinar reach different handlers.
HttpResponse SignatureService::handle(const HttpRequest& request) {
    store_->ensureOpen();
    const QByteArray& path = request.path;
    const QByteArray& method = request.method;
    const auto route = [&](const char* wanted, const char* wantedMethod) {
        return path == wanted && method == wantedMethod;
    };
    if (route("/LGPD/login", "POST"))
        return login(request);
    if (route("/LGPD/contrato/gerar", "GET"))
        return generate(request);
    if (route("/LGPD/contrato/pdf", "POST"))
        return upload(request);
    if (route("/LGPD/assinar", "GET"))
        return signingGate(request);
    if (route("/LGPD/assinar/verificar", "POST"))
        return verify(request);
    if (route("/LGPD/assinar", "POST"))
        return sign(request);
    if (route("/LGPD/entrar", "POST"))
        return staffLogin(request);
    if (route("/LGPD/revogar", "POST"))
        return revokeConsent(request);
    // Any GET below the documents prefix; document itself validates the rest of the path.
    if (path.startsWith(documentsPrefix) && method == "GET")
        return document(request);
    // A JSON path reached with the wrong method, since login and upload only accept POST.
    if (isJsonPath(path))
        return jsonMessage(405, QStringLiteral("Método não permitido: use POST."));
    return htmlMessage(404, QStringLiteral("Página não encontrada"),
                       QStringLiteral("O endereço pedido não existe neste serviço."));
}

// Answers in JSON: 400 for a malformed or incomplete form, 401 for bad credentials, otherwise a
// fresh token.
HttpResponse SignatureService::login(const HttpRequest& request) {
    const auto form = Form::parse(request.body);
    if (!isFormPost(request) || !form)
        return jsonMessage(400, QStringLiteral("Formulário malformado."));
    bool ok = false;
    // cod_empresa must parse as an integer: "abc" gets the same 400 as a missing login.
    const int codEmpresa = form->value(QStringLiteral("cod_empresa")).toInt(&ok);
    if (form->value(QStringLiteral("login")).isEmpty() ||
        form->value(QStringLiteral("senha")).isEmpty() || !ok)
        return jsonMessage(400, QStringLiteral("Informe login, senha e o código da empresa."));
    const QString login = form->value(QStringLiteral("login"));
    const auto owner = store_->checkLogin(login, form->value(QStringLiteral("senha")), codEmpresa);
    // Refused logins are recorded too, with no user code and the login as it was typed.
    if (!owner) {
        record_->record(request, codEmpresa, std::nullopt, login,
                        {lgpd::op::LoginRecusado, login, {}, {}});
        return jsonMessage(401, QStringLiteral("Login, senha ou empresa inválidos."));
    }
    QString token;
    // No token goes out without its record.
    platform::inTransaction(*connection_, [&] {
        token = store_->issueToken(*owner);
        record_->record(request, owner->codEmpresa, owner->codUsuario, login,
                        {lgpd::op::TokenEmitido, login, {}, {}});
    });
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("token"), token}})
                                       .toJson(QJsonDocument::Compact));
}

QString SignatureService::signingAddress(const HttpRequest& request,
                                         const QString& protocolo) const {
    QString base = options_.publicUrl;
    if (base.isEmpty()) {
        // Host comes from the client and ends up in a PDF, so only host-name characters, brackets
        // and colons, up to 255 of them, are accepted. Anything else falls back to the loopback
        // address on the HTTP port.
        static const QRegularExpression hostPattern(
            QStringLiteral("^[A-Za-z0-9.\\-\\[\\]:]{1,255}$"));
        QString host = QString::fromLatin1(request.header("Host"));
        if (!hostPattern.match(host).hasMatch())
            host = QStringLiteral("127.0.0.1:%1").arg(port());
        if (tlsPort() != 0) {
            const qsizetype colon = host.lastIndexOf(u':');
            // Strips a trailing port but leaves a bracketed IPv6 literal whole: [::1] ends in ]
            // and is kept, while [::1]:81 loses :81.
            if (colon > 0 && !host.endsWith(u']'))
                host = host.left(colon);
            base = QStringLiteral("https://%1:%2/LGPD").arg(host, QString::number(tlsPort()));
        } else {
            base = QStringLiteral("http://%1/LGPD").arg(host);
        }
    }
    return base + QStringLiteral("/assinar?numero_contrato=") + protocolo;
}

// The evidence JSON kept in assinatura names the signed PDF under documento, relative to
// documentsDir_. Evidence that is empty or does not parse gives an empty string.
QString SignatureService::signedDocumentOf(const Contract& contract) const {
    const QJsonObject evidence = QJsonDocument::fromJson(contract.assinatura.toUtf8()).object();
    return evidence.value(QLatin1String("documento")).toString();
}

// Staff download using the token in the query. A revoked contract gets a freshly rendered PDF with
// its revocation section, a signed one gets its stored file, and any other gets the unsigned term
// with its signing link. Contracts of another company are refused.
HttpResponse SignatureService::generate(const HttpRequest& request) {
    const QString token = request.queryValue(QStringLiteral("token"));
    const QString numero = request.queryValue(QStringLiteral("numero_contrato")).trimmed();
    const auto owner = store_->tokenOwner(token);
    if (!owner)
        return htmlMessage(401, QStringLiteral("Acesso negado"),
                           QStringLiteral("O token de acesso é inválido ou expirou. Entre "
                                          "novamente no Velunor e baixe o contrato outra vez."));
    // A malformed number never reaches the store and gets the same 404 as an unknown one.
    const auto contract =
        isProtocolNumber(numero) ? store_->contractByProtocol(numero) : std::nullopt;
    if (!contract)
        return htmlMessage(404, QStringLiteral("Contrato não encontrado"),
                           QStringLiteral("Nenhum contrato tem o número \"%1\".").arg(numero));
    if (contract->codEmpresa != owner->codEmpresa)
        return htmlMessage(404, QStringLiteral("Contrato de outra empresa"),
                           QStringLiteral("O contrato %1 não pertence à empresa do usuário "
                                          "conectado.")
                               .arg(numero));
    QByteArray pdf;
    const QString signedPath = contract->isSigned() ? signedDocumentOf(*contract) : QString();
    // Opened only when signedPath is non-empty, because the condition below short-circuits.
    QFile signedFile(QDir(documentsDir_).filePath(signedPath));
    const auto revocation =
        contract->isSigned() ? store_->revocation(contract->codContrato) : std::nullopt;
    if (revocation) {
        pdf = revokedDocument(*contract, *revocation, request);
    } else if (!signedPath.isEmpty() && signedFile.open(QIODevice::ReadOnly)) {
        pdf = signedFile.readAll();
    } else {
        const auto company = store_->company(contract->codEmpresa);
        // A missing company row renders with an empty Company instead of failing.
        pdf = renderContractPdf(buildTerm(*contract, company.value_or(Company{})), *contract,
                                signingAddress(request, contract->protocolo));
    }
    // inline lets the browser show the PDF instead of saving it, under the protocol number as its
    // file name.
    HttpResponse response{200, "application/pdf", pdf, {}};
    response.headers.append(
        {"Content-Disposition", "inline; filename=\"" + contract->protocolo.toLatin1() + ".pdf\""});
    // The same browser may then open the stored documents without a second login.
    response.headers.append(
        {"Set-Cookie", cookieHeader(cookieToken, token, request.secure, false).toLatin1()});
    return response;
}

// Stores bytes at company/protocol/name under documentsDir_ and returns that relative path, which
// is what the database and the evidence keep. Example: company 7, protocol 123 and name x.pdf give
// 7/123/x.pdf. QSaveFile writes to a temporary file and only commit replaces the target, so a
// failed write leaves no partial document; any failure throws.
QString SignatureService::writeDocument(const Contract& contract, const QString& name,
                                        const QByteArray& bytes) {
    const QString relative =
        QStringLiteral("%1/%2/%3")
            .arg(QString::number(contract.codEmpresa), contract.protocolo, name);
    const QString full = QDir(documentsDir_).filePath(relative);
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        throw platform::FileError(QStringLiteral("Não foi possível criar a pasta do documento."));
    QSaveFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw platform::FileError(QStringLiteral("Não foi possível gravar o documento."));
    return relative;
}

// Staff upload of a PDF sent as Base64 in a form field. Checks run in this order: form, token,
// contract and company, revocation, presence, Base64, size, PDF header. Each failure has its own
// status: 400, 401, 404, 409, 413 or 415.
HttpResponse SignatureService::upload(const HttpRequest& request) {
    const auto form = Form::parse(request.body);
    if (!isFormPost(request) || !form)
        return jsonMessage(400, QStringLiteral("Formulário malformado."));
    const auto owner = store_->tokenOwner(form->value(QStringLiteral("token")));
    if (!owner)
        return jsonMessage(401, QStringLiteral("Token inválido ou expirado. Entre novamente no "
                                               "Velunor."));
    const QString numero = form->value(QStringLiteral("numero_contrato")).trimmed();
    const auto contract =
        isProtocolNumber(numero) ? store_->contractByProtocol(numero) : std::nullopt;
    // A contract of another company gets the same 404 as a missing one.
    if (!contract || contract->codEmpresa != owner->codEmpresa)
        return jsonMessage(404,
                           QStringLiteral("Contrato %1 não encontrado nesta empresa.").arg(numero));
    // The documents of a revoked contract are its proof: they stay as they are.
    if (const auto revocation = store_->revocation(contract->codContrato))
        return jsonMessage(
            409,
            QStringLiteral("O consentimento do contrato %1 foi revogado em %2: "
                           "nenhum documento novo pode ser enviado.")
                .arg(numero, revocation->dataHora.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
    const QByteArray arquivo = form->value(QStringLiteral("arquivo")).toLatin1();
    if (arquivo.isEmpty())
        return jsonMessage(400, QStringLiteral("Nenhum arquivo foi enviado."));
    const auto bytes = decodeMimeBase64(arquivo);
    if (!bytes)
        return jsonMessage(400, QStringLiteral("O arquivo enviado não está em Base64 válido."));
    // The decoded size is checked here; the HTTP layer's body limit only bounds the encoded form.
    if (bytes->size() > maxPdfBytes)
        return jsonMessage(413, QStringLiteral("O arquivo passa do limite de 20 MB."));
    // By content: a PDF starts with its header within its first kilobyte.
    if (!bytes->left(1024).contains("%PDF-"))
        return jsonMessage(415, QStringLiteral("O arquivo enviado não é um PDF."));
    // A new name every time: an earlier document, signed or not, stays where it was.
    const QString relative =
        writeDocument(*contract, QStringLiteral("enviado-%1.pdf").arg(stamp()), *bytes);
    // The file is written before the transaction. If storing its path or its record fails, the
    // file is deleted and the error is rethrown, so the folder keeps no upload that the database
    // does not name.
    try {
        platform::inTransaction(*connection_, [&] {
            store_->setLocalArquivo(contract->codContrato, relative);
            // The record carries the login looked up from the user code, because the owner only
            // holds codes here.
            record_->record(request, owner->codEmpresa, owner->codUsuario,
                            record_->loginOf(owner->codUsuario, owner->codEmpresa),
                            {lgpd::op::DocumentoEnviado,
                             contract->protocolo,
                             contract->documento.trimmed(),
                             {{QStringLiteral("documento"), relative}}});
        });
    } catch (...) {
        QFile::remove(QDir(documentsDir_).filePath(relative));
        throw;
    }
    return jsonMessage(200, QStringLiteral("Contrato enviado com sucesso!"));
}

// Puts the hash of the term text on the page, so that sign can check the client read the same term
// it is about to store.
HttpResponse SignatureService::termPage(const Contract& contract, int status,
                                        const QString& error) {
    const auto company = store_->company(contract.codEmpresa);
    const Term term = buildTerm(contract, company.value_or(Company{}));
    return HttpResponse::html(status,
                              pages::term(contract, term, sha256Hex(term.text().toUtf8()), error));
}

// Links to the signed PDF through the documents route; the protocol lets the page offer
// revocation.
HttpResponse SignatureService::signedPage(const Contract& contract, bool justSigned, int status,
                                          const QString& error) {
    const QString address = QString::fromLatin1(documentsPrefix) + signedDocumentOf(contract);
    return HttpResponse::html(status,
                              pages::signedDone(address, justSigned, contract.protocolo, error));
}

// GET of the signing link. Without a matching signer cookie, only the gate form is shown, and the
// number is filled in only when it is all digits.
HttpResponse SignatureService::signingGate(const HttpRequest& request) {
    const QString numero = request.queryValue(QStringLiteral("numero_contrato")).trimmed();
    // A signer who already passed the gate for this number goes straight on.
    if (const auto cod = store_->signerContract(request.cookie(cookieSigner))) {
        const auto contract = store_->contractByCode(*cod);
        // The cookie must belong to the contract in the link; a session for another protocol gets
        // the gate.
        if (contract && contract->protocolo == numero) {
            recordPageOpened(request, *contract);
            return signerPage(*contract, 200);
        }
    }
    return HttpResponse::html(200, pages::gate(isProtocolNumber(numero) ? numero : QString()));
}

// Checks the gate form in order: number format, date format, lock, then contract and birth date.
// On success it clears the failure count, records the page view, opens a signer session and sends
// it as a strict cookie along with the signer page.
HttpResponse SignatureService::verify(const HttpRequest& request) {
    const auto form = Form::parse(request.body);
    if (!isFormPost(request) || !form)
        return HttpResponse::html(400,
                                  pages::gate(QString(), QStringLiteral("Formulário malformado.")));
    const QString numero = form->value(QStringLiteral("numero_contrato")).trimmed();
    const QString nascimentoText = form->value(QStringLiteral("data_nascimento")).trimmed();
    if (!isProtocolNumber(numero))
        return HttpResponse::html(
            400, pages::gate(QString(), QStringLiteral("Informe o número do protocolo, só com "
                                                       "números.")));
    // Both checks must pass: the shape by pattern and a real calendar date, so 31/02/1990 fits the
    // pattern but is refused as invalid.
    static const QRegularExpression datePattern(QStringLiteral("^[0-9]{2}/[0-9]{2}/[0-9]{4}$"));
    const QDate nascimento = QDate::fromString(nascimentoText, QStringLiteral("dd/MM/yyyy"));
    if (!datePattern.match(nascimentoText).hasMatch() || !nascimento.isValid())
        return HttpResponse::html(
            400, pages::gate(numero, QStringLiteral("Data de nascimento inválida: use o formato "
                                                    "dd/mm/aaaa, por exemplo 05/03/1990.")));
    const QString lockedText = QStringLiteral(
        "Tentativas erradas demais para este protocolo. Aguarde 15 minutos e tente de novo.");
    // The lock is checked before any lookup, so a locked number is answered without comparing
    // anything.
    if (store_->lockedUntil(numero))
        return HttpResponse::html(423, pages::gate(numero, lockedText));
    const auto contract = store_->contractByProtocol(numero);
    if (!contract || contract->nascimento != nascimento) {
        // Failures are recorded even for unknown numbers, under company 0 and with no document.
        record_->recordClient(request, contract ? contract->codEmpresa : 0,
                              {lgpd::op::NascimentoIncorreto,
                               numero,
                               contract ? contract->documento.trimmed() : QString(),
                               {}});
        // A true result answers this very attempt with the lock page.
        if (store_->recordFailure(numero))
            return HttpResponse::html(423, pages::gate(numero, lockedText));
        // One answer for both, so the gate does not tell which numbers exist.
        return HttpResponse::html(
            401, pages::gate(numero, QStringLiteral("O número do protocolo ou a data de "
                                                    "nascimento não confere.")));
    }
    store_->clearFailures(numero);
    recordPageOpened(request, *contract);
    // The session ties this browser to the contract; signerContract later maps the cookie back to
    // the contract's code.
    const QString session = store_->openSignerSession(contract->codContrato);
    HttpResponse response = signerPage(*contract, 200);
    response.headers.append(
        {"Set-Cookie", cookieHeader(cookieSigner, session, request.secure, true).toLatin1()});
    return response;
}

// Records the client's view of the term or result page, on entry through the gate and through the
// cookie shortcut alike.
void SignatureService::recordPageOpened(const HttpRequest& request, const Contract& contract) {
    record_->recordClient(
        request, contract.codEmpresa,
        {lgpd::op::PaginaAberta, contract.protocolo, contract.documento.trimmed(), {}});
}

// Shared by sign and revokeConsent: parses the form and resolves the signer cookie to a contract.
// refusal is set when the form is malformed, the cookie maps to nothing, or the posted number
// differs from the cookie's contract, and form or contract may then be empty. Callers must return
// refusal before they touch either.
SignatureService::SignerPost SignatureService::signerPost(const HttpRequest& request) {
    SignerPost post;
    post.form = Form::parse(request.body);
    if (!isFormPost(request) || !post.form) {
        post.refusal = HttpResponse::html(
            400, pages::gate(QString(), QStringLiteral("Formulário malformado.")));
        return post;
    }
    const QString numero = post.form->value(QStringLiteral("numero_contrato")).trimmed();
    const auto cod = store_->signerContract(request.cookie(cookieSigner));
    post.contract = cod ? store_->contractByCode(*cod) : std::nullopt;
    // A posted number that differs from the session's contract is treated as an expired session,
    // so one cookie cannot act on another protocol.
    if (!post.contract || post.contract->protocolo != numero)
        post.refusal = HttpResponse::html(
            401, pages::gate(isProtocolNumber(numero) ? numero : QString(),
                             QStringLiteral("Sua sessão expirou. Informe de novo a data de "
                                            "nascimento.")));
    return post;
}

// Checks in order: session, revocation, already signed, consent box, drawing. Then one transaction
// re-reads the contract, checks the term hash, builds the evidence, writes the PDF (and a PNG when
// needed), stores the signature and records it. Files written before a failure are removed.
HttpResponse SignatureService::sign(const HttpRequest& request) {
    SignerPost post = signerPost(request);
    if (post.refusal)
        return *post.refusal;
    const auto& form = post.form;
    auto& contract = post.contract;
    // Kept apart because contract is replaced inside the transaction and may come back empty.
    const int codContrato = contract->codContrato;
    if (const auto revocation = store_->revocation(contract->codContrato))
        return revokedPage(*contract, *revocation, false, 409);
    if (contract->isSigned())
        return signedPage(*contract, false, 409);
    // The box must post exactly "sim".
    if (form->value(QStringLiteral("consentimento")) != QLatin1String("sim"))
        return termPage(*contract, 400,
                        QStringLiteral("Marque a caixa de consentimento para assinar."));
    const auto drawing = Drawing::fromJson(form->value(QStringLiteral("assinatura")).toUtf8());
    if (!drawing)
        return termPage(*contract, 400,
                        QStringLiteral("A assinatura desenhada não chegou inteira. Desenhe de "
                                       "novo."));
    // A drawing that parsed but is empty gets its own message.
    if (drawing->isEmpty())
        return termPage(*contract, 400,
                        QStringLiteral("Desenhe sua assinatura no quadro antes de assinar."));

    bool alreadySigned = false;
    bool termChanged = false;
    QStringList written;
    try {
        platform::inTransaction(*connection_, [&]() {
            // Re-read inside the transaction, so a signature made by another request since
            // signerPost is seen here. alreadySigned then leads to the signed page with 409.
            contract = store_->contractByCode(codContrato, true);
            if (!contract || contract->isSigned()) {
                alreadySigned = true;
                return;
            }
            // The term is rebuilt from current data, so any change to the contract or company
            // since the page was shown also changes its hash.
            const auto company = store_->company(contract->codEmpresa).value_or(Company{});
            const Term term = buildTerm(*contract, company);
            const QString termSha = sha256Hex(term.text().toUtf8());
            // What is signed must be what was read.
            if (form->value(QStringLiteral("termo_sha256")) != termSha) {
                termChanged = true;
                return;
            }
            const QDateTime now = platform::Clock::now();
            const QString when = stamp();
            // versao marks the layout of the evidence. assinante is the legal guardian when
            // term.minor is set, while titular holds the contract's own name and document.
            // navegador is cut to 400 characters.
            QJsonObject evidence{
                {QStringLiteral("versao"), 1},
                {QStringLiteral("protocolo"), contract->protocolo},
                {QStringLiteral("assinante"),
                 QJsonObject{
                     {QStringLiteral("nome"), term.signerName},
                     {QStringLiteral("documento"), term.signerDocument},
                     {QStringLiteral("qualidade"), term.minor ? QStringLiteral("responsável legal")
                                                              : QStringLiteral("titular")}}},
                {QStringLiteral("titular"),
                 QJsonObject{{QStringLiteral("nome"), contract->nome},
                             {QStringLiteral("documento"), contract->documento}}},
                {QStringLiteral("data_hora_utc"), now.toUTC().toString(Qt::ISODate)},
                {QStringLiteral("ip"), peerText(request)},
                {QStringLiteral("navegador"),
                 QString::fromUtf8(request.header("User-Agent")).left(400)},
                {QStringLiteral("termo_sha256"), termSha},
            };
            // The strokes go in as JSON first, tagged tracos. If the evidence would then pass
            // maxEvidenceBytes, they are replaced by a PNG file that the evidence names together
            // with its hash.
            QJsonObject strokes = drawing->toJson();
            strokes.insert(QStringLiteral("tipo"), QStringLiteral("tracos"));
            evidence.insert(QStringLiteral("assinatura"), strokes);
            const QImage picture = drawing->render();
            // Room for the document's name and hash, added below.
            if (QJsonDocument(evidence).toJson(QJsonDocument::Compact).size() + 400 >
                maxEvidenceBytes) {
                // The PNG shares the PDF's timestamp, so both files of one signing carry the same
                // when.
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                picture.save(&buffer, "PNG");
                const QString imageName = QStringLiteral("assinatura-%1.png").arg(when);
                written << writeDocument(*contract, imageName, png);
                evidence.insert(QStringLiteral("assinatura"),
                                QJsonObject{{QStringLiteral("tipo"), QStringLiteral("imagem")},
                                            {QStringLiteral("arquivo"), imageName},
                                            {QStringLiteral("sha256"), sha256Hex(png)}});
            }
            // The PDF embeds the evidence as it stands, without documento and its hash, which can
            // only exist once this PDF is written.
            const QByteArray pdf =
                renderContractPdf(term, *contract, signingAddress(request, contract->protocolo),
                                  EvidencePage{evidence, picture, {}});
            const QString relative =
                writeDocument(*contract, QStringLiteral("assinado-%1.pdf").arg(when), pdf);
            written << relative;
            evidence.insert(QStringLiteral("documento"), relative);
            evidence.insert(QStringLiteral("documento_sha256"), sha256Hex(pdf));
            const QString record =
                QString::fromUtf8(QJsonDocument(evidence).toJson(QJsonDocument::Compact));
            // A false result is handled as a signature that got there first: alreadySigned is set,
            // and the written files are removed below.
            if (!store_->recordSignature(contract->codContrato, record, now, relative)) {
                alreadySigned = true;
                return;
            }
            record_->recordClient(request, contract->codEmpresa,
                                  {lgpd::op::ContratoAssinado,
                                   contract->protocolo,
                                   contract->documento.trimmed(),
                                   {{QStringLiteral("documento"), relative},
                                    {QStringLiteral("documento_sha256"), sha256Hex(pdf)}}});
            // Updated so that signedPage below links to the new document.
            contract->assinatura = record;
        });
    } catch (...) {
        // Nothing half written: no file stays without its record.
        for (const QString& file : written)
            QFile::remove(QDir(documentsDir_).filePath(file));
        throw;
    }
    // termChanged returns before any file is written, so there is nothing to delete.
    if (termChanged)
        return termPage(*contract, 409,
                        QStringLiteral("O termo mudou desde que foi exibido. Leia-o de novo "
                                       "antes de assinar."));
    if (alreadySigned) {
        // Files from an attempt that recordSignature refused are removed here, since the
        // transaction did not throw.
        for (const QString& file : written)
            QFile::remove(QDir(documentsDir_).filePath(file));
        // Reloaded outside the transaction, to show the signature that is stored.
        contract = store_->contractByCode(codContrato);
        if (!contract)
            return htmlMessage(404, QStringLiteral("Contrato não encontrado"),
                               QStringLiteral("Este contrato não existe mais."));
        return signedPage(*contract, false, 409);
    }
    return signedPage(*contract, true, 200);
}

// Serves a stored file addressed as company/protocol/name. Access needs either a staff token of
// the same company, from the query or the cookie, or a signer session whose contract matches both
// the company and the protocol segment.
HttpResponse SignatureService::document(const HttpRequest& request) {
    // Percent-decoding happens before the checks, so %2e%2e or %2f cannot slip past them.
    const QString relative = QUrl::fromPercentEncoding(request.path.mid(documentsPrefix.size()));
    const QStringList segments = relative.split(u'/');
    bool valid = segments.size() == 3 && !relative.contains(u'\\') && !relative.contains(QChar());
    for (const QString& segment : segments)
        valid = valid && !segment.isEmpty() && segment != QLatin1String(".") &&
                segment != QLatin1String("..");
    bool numericCompany = false;
    // Example: 7/123/assinado.pdf passes, while 7/../x and abc/123/x.pdf get 404.
    const int codEmpresa = valid ? segments.at(0).toInt(&numericCompany) : 0;
    if (!valid || !numericCompany)
        return htmlMessage(404, QStringLiteral("Documento não encontrado"),
                           QStringLiteral("O endereço não aponta para um documento."));

    bool allowed = false;
    QString token = request.queryValue(QStringLiteral("token"));
    if (token.isEmpty())
        token = request.cookie(cookieToken);
    if (const auto owner = store_->tokenOwner(token))
        allowed = owner->codEmpresa == codEmpresa;
    if (!allowed) {
        if (const auto cod = store_->signerContract(request.cookie(cookieSigner))) {
            const auto contract = store_->contractByCode(*cod);
            allowed = contract && contract->codEmpresa == codEmpresa &&
                      contract->protocolo == segments.at(1);
        }
    }
    // The login page posts back to staffLogin with this path as its destination.
    if (!allowed)
        return HttpResponse::html(
            401, pages::documentLogin(QString::fromLatin1(request.path), codEmpresa));

    // Resolved through symbolic links: whatever the name, the file must lie inside the folder.
    const QString root = QFileInfo(documentsDir_).canonicalFilePath();
    const QFileInfo target(QDir(documentsDir_).filePath(relative));
    const QString real = target.canonicalFilePath();
    // Requiring root plus / stops a sibling folder whose name only starts with the root's name. An
    // empty canonical path means the file or the root does not exist.
    if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + u'/') ||
        !QFileInfo(real).isFile())
        return htmlMessage(404, QStringLiteral("Documento não encontrado"),
                           QStringLiteral("O documento pedido não existe."));
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly))
        return htmlMessage(404, QStringLiteral("Documento não encontrado"),
                           QStringLiteral("O documento pedido não pode ser lido."));
    // The type follows the extension: only .png is served as an image, and everything else as PDF.
    const QByteArray type = real.endsWith(QLatin1String(".png")) ? "image/png" : "application/pdf";
    HttpResponse response{200, type, file.readAll(), {}};
    response.headers.append(
        {"Content-Disposition", "inline; filename=\"" + target.fileName().toUtf8() + "\""});
    return response;
}

// Browser login for the documents. On success it redirects to destino with a token cookie; on
// failure it shows the login page again with the same destino.
HttpResponse SignatureService::staffLogin(const HttpRequest& request) {
    const auto form = Form::parse(request.body);
    if (!isFormPost(request) || !form)
        return htmlMessage(400, QStringLiteral("Requisição recusada"),
                           QStringLiteral("Formulário malformado."));
    QString destino = form->value(QStringLiteral("destino"));
    // Only back into the documents: never a redirect to somewhere else.
    static const QRegularExpression safe(QStringLiteral("^/LGPD/documentos/[A-Za-z0-9._%/-]+$"));
    // Example: //other/x or /LGPD/login fails the pattern and becomes the documents prefix.
    if (!safe.match(destino).hasMatch())
        destino = QString::fromLatin1(documentsPrefix);
    bool ok = false;
    const int codEmpresa = form->value(QStringLiteral("cod_empresa")).toInt(&ok);
    // A non-numeric company code skips checkLogin and gets the same error.
    const auto owner = ok ? store_->checkLogin(form->value(QStringLiteral("login")),
                                               form->value(QStringLiteral("senha")), codEmpresa)
                          : std::nullopt;
    if (!owner)
        return HttpResponse::html(
            401,
            pages::documentLogin(destino, codEmpresa, QStringLiteral("CPF ou senha inválidos.")));
    HttpResponse response = HttpResponse::redirect(destino.toLatin1());
    response.headers.append(
        {"Set-Cookie",
         cookieHeader(cookieToken, store_->issueToken(*owner), request.secure, false).toLatin1()});
    return response;
}

// ---------------------------------------------------------------- revocation

HttpResponse SignatureService::signerPage(const Contract& contract, int status) {
    // Chooses the client's page by state: revoked first, then signed, then the term to sign, so a
    // revocation wins even for a signed contract.
    if (const auto revocation = store_->revocation(contract.codContrato))
        return revokedPage(contract, *revocation, false, status);
    return contract.isSigned() ? signedPage(contract, false, status)
                               : termPage(contract, status, QString());
}

// The link to the signed PDF is offered only when the evidence names one; a contract revoked
// without a signature shows the page without a link.
HttpResponse SignatureService::revokedPage(const Contract& contract,
                                           const lgpd::Revocation& revocation, bool justRevoked,
                                           int status) {
    const QString signedPath = contract.isSigned() ? signedDocumentOf(contract) : QString();
    const QString address =
        signedPath.isEmpty() ? QString() : QString::fromLatin1(documentsPrefix) + signedPath;
    return HttpResponse::html(status, pages::revoked(address, revocation.dataHora, justRevoked));
}

// The client revokes their own signed contract, behind the same gate as the signing.
HttpResponse SignatureService::revokeConsent(const HttpRequest& request) {
    // Uses the same signer session as signing. The checks here give quick messages, while
    // lgpd::revoke decides with the data it reads itself, and its outcome maps back to the same
    // pages.
    const SignerPost post = signerPost(request);
    if (post.refusal)
        return *post.refusal;
    const auto& form = post.form;
    const auto& contract = post.contract;
    if (const auto revocation = store_->revocation(contract->codContrato))
        return revokedPage(*contract, *revocation, false, 409);
    const QString notSigned =
        QStringLiteral("Este contrato ainda não foi assinado: não há consentimento a revogar.");
    if (!contract->isSigned())
        return termPage(*contract, 409, notSigned);
    const QString motivo = form->value(QStringLiteral("motivo")).trimmed();
    if (motivo.isEmpty())
        return signedPage(*contract, false, 400, QStringLiteral("Informe o motivo da revogação."));
    if (form->value(QStringLiteral("confirmacao")) != QLatin1String("sim"))
        return signedPage(*contract, false, 400,
                          QStringLiteral("Marque a caixa para confirmar a revogação."));

    // No user code or name is set: the actor is the client, identified by address and the signing
    // origin.
    lgpd::Actor actor;
    actor.codEmpresa = contract->codEmpresa;
    actor.maquina = peerText(request);
    actor.origem = lgpd::OrigemAssinatura;
    const lgpd::RevokeResult result =
        lgpd::revoke(store_->connection(), contract->codContrato, lgpd::CanalOnline, motivo, actor);
    // Revoked gives 200 and the just-revoked page. AlreadyRevoked, as when a revocation lands
    // after the check above, gives 409 with the stored revocation.
    switch (result.outcome) {
        case lgpd::RevokeOutcome::Revoked:
        case lgpd::RevokeOutcome::AlreadyRevoked:
            return revokedPage(*contract, *result.revocation,
                               result.outcome == lgpd::RevokeOutcome::Revoked,
                               result.outcome == lgpd::RevokeOutcome::Revoked ? 200 : 409);
        case lgpd::RevokeOutcome::ReasonTooLong:
            return signedPage(*contract, false, 400,
                              QStringLiteral("O motivo passa de %1 caracteres: resuma-o.")
                                  .arg(lgpd::maxMotivoLength));
        case lgpd::RevokeOutcome::NoReason:
            return signedPage(*contract, false, 400,
                              QStringLiteral("Informe o motivo da revogação."));
        case lgpd::RevokeOutcome::NotSigned:
            return termPage(*contract, 409, notSigned);
        // Breaks out to the 404 after the switch.
        case lgpd::RevokeOutcome::NotFound:
            break;
    }
    return htmlMessage(404, QStringLiteral("Contrato não encontrado"),
                       QStringLiteral("Este contrato não existe mais."));
}

// Rebuilds the signed PDF with a revocation section, for generate. The picture comes from the PNG
// beside the signed document when the evidence says imagem. Otherwise the stored strokes are
// remapped from largura, altura and tracos to the w, h and s keys passed to Drawing::fromJson.
QByteArray SignatureService::revokedDocument(const Contract& contract,
                                             const lgpd::Revocation& revocation,
                                             const HttpRequest& request) {
    const QJsonObject evidence = QJsonDocument::fromJson(contract.assinatura.toUtf8()).object();
    const QJsonObject drawn = evidence.value(QLatin1String("assinatura")).toObject();
    QImage picture;
    if (drawn.value(QLatin1String("tipo")).toString() == QLatin1String("imagem")) {
        // Kept beside the signed document, under the name the evidence gives.
        const QString folder =
            QFileInfo(QDir(documentsDir_).filePath(signedDocumentOf(contract))).absolutePath();
        // fileName keeps only the last part of the stored name, so the image is always read from
        // the signed document's own folder.
        picture.load(folder + u'/' +
                     QFileInfo(drawn.value(QLatin1String("arquivo")).toString()).fileName());
    } else {
        const QJsonObject strokes{{QStringLiteral("w"), drawn.value(QLatin1String("largura"))},
                                  {QStringLiteral("h"), drawn.value(QLatin1String("altura"))},
                                  {QStringLiteral("s"), drawn.value(QLatin1String("tracos"))}};
        // A drawing that does not parse leaves picture empty, and the PDF is still rendered.
        if (const auto drawing = Drawing::fromJson(QJsonDocument(strokes).toJson()))
            picture = drawing->render();
    }
    // registrada_por names the staff user when the revocation has a user code, and the client
    // otherwise. The signed document's name and hash are copied from the evidence.
    const QJsonObject revogacao{
        {QStringLiteral("data_hora"),
         revocation.dataHora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))},
        {QStringLiteral("canal"), revocation.canal},
        {QStringLiteral("registrada_por"),
         revocation.codUsuario ? revocation.nomeUsuario
                               : QStringLiteral("o próprio titular, na página de assinatura")},
        {QStringLiteral("motivo"), revocation.motivo},
        {QStringLiteral("documento"), evidence.value(QLatin1String("documento")).toString()},
        {QStringLiteral("documento_sha256"),
         evidence.value(QLatin1String("documento_sha256")).toString()}};
    // A missing company row renders with an empty Company, as in generate.
    const auto company = store_->company(contract.codEmpresa);
    return renderContractPdf(buildTerm(contract, company.value_or(Company{})), contract,
                             signingAddress(request, contract.protocolo),
                             EvidencePage{evidence, picture, revogacao});
}

}  // namespace assinatura
