// Times of the signature service against the local service process: 1,000 token requests and
// 200 contract-document PDFs over HTTP, median and 99th percentile, each beside the SQL the
// request needs, prepared once through the MariaDB C client (requests and statements alternate);
// and the service's memory.
//
//   bench_assinatura [--host H --port P --user U --password W] [--contracts N]
//
// The server defaults to VELUNOR_TEST_DB_*; the service runs on the shared database
// velunor_bench, generated when missing.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "BenchData.h"

namespace {
struct Stats {
    double median = 0;
    double p99 = 0;
};

// Takes the samples by value so sorting leaves the caller's vector untouched, then picks by
// nearest rank: the index q·(n−1) is rounded half up and clamped to the last element. With n =
// 1000 the median is element 500 (0.5·999 + 0.5 = 500.0) and p99 is element 989 (0.99·999 + 0.5 =
// 989.51); with n = 200, p99 is element 197.
Stats stats(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99)};
}

// Runs `velunor` and `floor` alternately, `runs` times each.
std::pair<Stats, Stats> timed(int runs, const std::function<void(int)>& velunor,
                              const std::function<void(int)>& floor) {
    // Index-aligned: v[i] and f[i] come from the same iteration, one service call and then one
    // floor call, so slow drift on the server affects both lists alike.
    std::vector<double> v, f;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        velunor(i);
        v.push_back(timer.nsecsElapsed() / 1e6);
        // Restarting here keeps the push_back and the service call out of the floor's time.
        timer.start();
        floor(i);
        f.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {stats(v), stats(f)};
}

// Makes a blocking call out of the asynchronous network API by spinning a local event loop until
// the reply finishes, then returns the body. Any status other than 200 throws, including 0, which
// is what the status attribute yields when no HTTP response arrived.
QByteArray request(QNetworkAccessManager& manager, const QByteArray& method, const QString& url,
                   const QByteArray& body = QByteArray()) {
    QNetworkRequest r{QUrl(url)};
    // Content-Type is set only when there is a body, so the GET requests go out without one.
    if (!body.isEmpty())
        r.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArray("application/x-www-form-urlencoded"));
    // sendCustomRequest takes the verb as text, letting one helper issue both the POST and the
    // GET.
    QNetworkReply* reply = manager.sendCustomRequest(r, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    // deleteLater rather than delete: the reply is freed when control next returns to an event
    // loop.
    reply->deleteLater();
    if (status != 200)
        throw std::runtime_error(
            ("HTTP " + QByteArray::number(status) + " " + answer.left(200)).toStdString());
    return answer;
}

// Reads the Linux /proc/<pid>/status file and returns the value after the key, such as "5120 kB"
// for "VmRSS:"; it returns "?" when the file cannot be opened or no line starts with the key.
QString procStatus(qint64 pid, const char* key) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(qstrlen(key) + 1).simplified());
    return QStringLiteral("?");
}

// Listening on port 0 makes the OS pick an unused port; the probe closes when it goes out of
// scope, so the port can then be handed to the service.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
}  // namespace

int main(int argc, char** argv) {
    // Set before the application object is constructed, because that is where Qt chooses its
    // platform plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const bench::Options o = bench::parseOptions(
        app, parser, QStringLiteral("The signature service beside the SQL it needs."), 1000);
    QTextStream out(stdout);
    try {
        // Creates the shared database when it is missing, before the bare connection below opens
        // it.
        bench::ensureDatabase(o);
        bench::BareConnection db(o, bench::kDatabase);

        // The service's documents and its access log live here and are removed with the directory
        // when the try block ends.
        QTemporaryDir documents;
        const quint16 port = freePort();
        QProcess service;
        // The service binary is expected one directory above the directory of this executable.
        service.setProgram(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../velunor-assinatura"));
        service.setArguments({"--db-server", o.host, "--db-port", QString::number(o.port),
                              "--db-user", o.user, "--db-password", o.password, "--db-name",
                              bench::kDatabase, "--listen",
                              QStringLiteral("127.0.0.1:%1").arg(port), "--documents",
                              documents.path(), "--log", documents.filePath("acesso.log")});
        service.start();
        // Readiness wait: at most 100 attempts, each a connect of up to 100 ms and a 50 ms pause,
        // about 15 s in all. If the port never answers the loop just ends, and the first request
        // then throws.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(100))
                break;
            QThread::msleep(50);
        }
        // Taken before any request, so it can be set against the "now" and peak figures printed at
        // the end.
        out << "Service memory after start: " << procStatus(service.processId(), "VmRSS:") << "\n";
        const QString base = QStringLiteral("http://127.0.0.1:%1/LGPD").arg(port);
        QNetworkAccessManager manager;

        // The service made its tables at start; the floor's statements are prepared now.
        bench::BareStatement login(
            db, QStringLiteral("select u.COD_USUARIO from usuario u where u.login=? and "
                               "u.senha=password(?) and u.situacao=1 and u.cod_empresa=?"));
        // Same insert the service performs for a token: only the SHA-256 of the token text is
        // stored, with company and user fixed at 1 and an expiry 12 hours after the UTC issue
        // time.
        bench::BareStatement issue(
            db, QStringLiteral("insert into assinatura_token (TOKEN_SHA256, COD_EMPRESA, "
                               "COD_USUARIO, EMITIDO, EXPIRA) values (sha2(?, 256), 1, 1, "
                               "utc_timestamp(), utc_timestamp() + interval 12 hour)"));
        // The lookup that the PDF request starts with: the token counts only while its expiry lies
        // in the future.
        bench::BareStatement owner(
            db, QStringLiteral("select COD_EMPRESA from assinatura_token where "
                               "TOKEN_SHA256=sha2(?, 256) and EXPIRA>utc_timestamp()"));
        bench::BareStatement contract(
            db, QStringLiteral("select c.*, t.NOME from contrato c left join tipo_contrato t on "
                               "t.COD_TIPO_CONTRATO=c.TIPO_CONTRATO where c.PROTOCOLO=? order by "
                               "c.COD_CONTRATO limit 1"));
        bench::BareStatement company(
            db, QStringLiteral("select NOME, CNPJ, MODELO_CONTRATO, ASSINATURA_EMPRESA from "
                               "empresa where COD_EMPRESA=?"));

        // Every login overwrites this, so the PDF loop below uses the token from the last login.
        QString token;
        const QByteArray loginBody = "login=111.444.777-35&senha=senha&cod_empresa=1";
        const auto [tokens, tokensSql] = timed(
            o.runs,
            [&](int) {
                // An answer without a "token" key leaves an empty string here; the HTTP status
                // itself was already checked in request().
                token =
                    QJsonDocument::fromJson(request(manager, "POST", base + "/login", loginBody))
                        .object()
                        .value("token")
                        .toString();
            },
            [&](int i) {
                login.run({QStringLiteral("111.444.777-35"), QStringLiteral("senha"), 1});
                // The token text is built from the process id and the run index, so it differs
                // across runs and across bench processes.
                issue.run(
                    {QStringLiteral("bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(i)});
            });

        // Contracts of company 1, spread over the table.
        std::vector<QString> protocols;
        // Takes every k-th contract of company 1, where k = max(1, contracts / 700), up to 200
        // rows; for example 140,000 contracts give k = 200.
        bench::BareStatement(db, QStringLiteral("select PROTOCOLO from contrato where "
                                                "COD_EMPRESA=1 and COD_CONTRATO mod ? = 0 "
                                                "order by COD_CONTRATO limit 200"))
            .run({std::max(1, o.contracts / 700)}, [&](const std::vector<bench::Cell>& row) {
                protocols.push_back(QString::fromStdString(row[0].text));
            });
        // Needed before the loop: the index i % protocols.size() would divide by zero with no
        // protocols.
        if (protocols.empty())
            throw std::runtime_error("no contracts of company 1");
        // 200 fixed runs; when fewer than 200 protocols were found, i % size cycles through them
        // again.
        const auto [pdfs, pdfsSql] = timed(
            200,
            [&](int i) {
                request(manager, "GET",
                        base + QStringLiteral("/contrato/gerar?token=%1&numero_contrato=%2")
                                   .arg(token, protocols[size_t(i) % protocols.size()]));
            },
            [&](int i) {
                // The floor's three reads, in the same order as the request: token owner, contract
                // with its type name, company data.
                owner.run({token});
                contract.run({protocols[size_t(i) % protocols.size()]});
                // Company 1 throughout, because the login and the protocols chosen above both
                // belong to company 1.
                company.run({1});
            });

        // Prints one Markdown table row: medians and p99 values in ms with two decimals, then the
        // service median divided by the floor median with one decimal, or 0 when the floor median
        // is 0. For example 3.00 and 1.50 give "2.0x".
        const auto row = [&](const QString& what, const Stats& s, const Stats& bare) {
            out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6x |\n")
                       .arg(what, QString::number(s.median, 'f', 2), QString::number(s.p99, 'f', 2),
                            QString::number(bare.median, 'f', 2), QString::number(bare.p99, 'f', 2),
                            QString::number(bare.median > 0 ? s.median / bare.median : 0, 'f', 1));
        };
        out << "Database `" << bench::kDatabase << "`: " << o.contracts << " contracts.\n\n"
            << "| request | Velunor median (ms) | p99 | floor median (ms) | p99 | ratio |\n"
            << "|---|---:|---:|---:|---:|---:|\n";
        row(QStringLiteral("`POST /LGPD/login` (%1)").arg(o.runs), tokens, tokensSql);
        row(QStringLiteral("`GET /LGPD/contrato/gerar` (200)"), pdfs, pdfsSql);
        // VmHWM is the peak resident size since the service started, so it covers both loops.
        out << "\nService memory: " << procStatus(service.processId(), "VmRSS:") << " now, "
            << procStatus(service.processId(), "VmHWM:") << " peak\n";
        // Stops the service and waits up to 5 s for it to exit, before the token rows are deleted.
        service.terminate();
        service.waitForFinished(5000);
        // Removes every row of the token table, the ones the service issued as well as the floor's
        // bench-… rows.
        db.query(QStringLiteral("DELETE FROM assinatura_token"));
    } catch (const std::exception& e) {
        // Any failure, an HTTP status other than 200 included, ends the run here with exit code 1
        // and no table.
        std::fprintf(stderr, "bench_assinatura: %s\n", e.what());
        return 1;
    }
    return 0;
}
