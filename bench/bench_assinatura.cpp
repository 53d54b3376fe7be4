// Times of the signature service against the local service process: 1,000 token requests and
// 200 contract-document PDFs over HTTP, median and 99th percentile, each beside the bare SQL
// the request needs; and the service's memory.
//
//   bench_assinatura [--host H] [--port P] [--user U] [--password W] [--contracts N]
//
// The server defaults to VELUNOR_TEST_DB_*. The database velunor_bench_assinatura is made
// afresh with N contracts (200,000 by default) and dropped at the end.
#include <QCommandLineParser>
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
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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

#include "data/Schema.h"
#include "support/TestDb.h"

namespace {
const QString kDatabase = QStringLiteral("velunor_bench_assinatura");

QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error((q.lastError().text() + u'\n' + sql).toStdString());
    return q;
}

struct Stats {
    double median = 0;
    double p99 = 0;
};

Stats stats(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * (ms.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99)};
}

Stats timed(int runs, const std::function<void(int)>& work) {
    std::vector<double> ms;
    ms.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return stats(ms);
}

QByteArray request(QNetworkAccessManager& manager, const QByteArray& method, const QString& url,
                   const QByteArray& body = QByteArray()) {
    QNetworkRequest r{QUrl(url)};
    if (!body.isEmpty())
        r.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArray("application/x-www-form-urlencoded"));
    QNetworkReply* reply = manager.sendCustomRequest(r, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    if (status != 200)
        throw std::runtime_error(
            ("HTTP " + QByteArray::number(status) + " " + answer.left(200)).toStdString());
    return answer;
}

QString procStatus(qint64 pid, const char* key) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return QString::fromLatin1(line.mid(qstrlen(key) + 1).simplified());
    return QStringLiteral("?");
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const vtest::DbServer env = vtest::DbServer::fromEnvironment();
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"host", "database host", "host", env.host},
                       {"port", "database port", "port", QString::number(env.port)},
                       {"user", "database user", "user", env.user},
                       {"password", "database password", "password", env.password},
                       {"contracts", "contracts in the database", "n", "200000"}});
    parser.process(app);
    QTextStream out(stdout);
    try {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench"));
        db.setHostName(parser.value("host"));
        db.setPort(parser.value("port").toInt());
        db.setUserName(parser.value("user"));
        db.setPassword(parser.value("password"));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        run(db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDatabase));
        run(db,
            QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
                .arg(kDatabase));
        run(db, QStringLiteral("USE `%1`").arg(kDatabase));
        for (const QString& statement : data::schemaStatements())
            run(db, statement);

        const int contracts = parser.value("contracts").toInt();
        QElapsedTimer generation;
        generation.start();
        run(db,
            QStringLiteral("INSERT INTO empresa (NOME, CNPJ, MODELO_CONTRATO) VALUES (?, ?, ?), "
                           "('OUTRA', '', ''), ('TERCEIRA', '', '')"),
            {QStringLiteral("CLÍNICA BENCH LTDA"), QStringLiteral("12.345.678/0001-95"),
             QStringLiteral(
                 "Termo de {{NOME_CLIENTE}}, {{TIPO_DOCUMENTO}} {{DOCUMENTO_CLIENTE}}, de "
                 "{{CIDADE}}/{{ESTADO}}.\n"
                 "[CONSENTIMENTO]Consinto com o tratamento dos meus dados.[/CONSENTIMENTO]")});
        run(db,
            QStringLiteral("INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, NIVEL) "
                           "SELECT 1 + seq % 3, CONCAT(LPAD(seq, 3, '0'), '.444.777-', LPAD(seq % "
                           "100, 2, '0')), "
                           "PASSWORD('senha'), CONCAT('USUARIO ', seq), 1, 0 FROM seq_1_to_3000"));
        run(db,
            QStringLiteral("INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, NIVEL) "
                           "VALUES (1, '111.444.777-35', PASSWORD('senha'), 'BENCH', 1, 1)"));
        run(db,
            QStringLiteral(
                "INSERT INTO tipo_contrato (NOME, SITUACAO) VALUES ('CONSENTIMENTO GERAL', 1)"));
        run(db,
            QStringLiteral(
                "INSERT INTO contrato (COD_EMPRESA, COD_USUARIO, DATA, HORA, NOME_CONTRATO, CPF, "
                "DATA_NASCIMENTO, CIDADE, ESTADO, TELEFONE, EMAIL, TIPO_CONTRATO, PROTOCOLO) "
                "SELECT 1 + seq % 3, 1, '2026-01-01' + INTERVAL seq % 1500 DAY, '10:00:00', "
                "CONCAT('CLIENTE ', seq), CONCAT('000.', LPAD(seq % 1000, 3, '0'), '.', "
                "LPAD(seq % 997, 3, '0'), '-00'), '1980-01-01' + INTERVAL seq % 12000 DAY, "
                "'CAMPINAS', 'SP', '(19)9 1234-5678', 'C@EXEMPLO.COM', 1, "
                "CONCAT('2026', LPAD(seq, 7, '0'), seq % 10) FROM seq_1_to_%1")
                .arg(contracts));
        out << "Generated " << contracts << " contracts in " << generation.elapsed() / 1000.0
            << " s\n";

        QTemporaryDir documents;
        const quint16 port = freePort();
        QProcess service;
        service.setProgram(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../velunor-assinatura"));
        service.setArguments({"--db-server", parser.value("host"), "--db-port",
                              parser.value("port"), "--db-user", parser.value("user"),
                              "--db-password", parser.value("password"), "--db-name", kDatabase,
                              "--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--documents",
                              documents.path(), "--log", documents.filePath("acesso.log")});
        service.start();
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(100))
                break;
            QThread::msleep(50);
        }
        out << "Service memory after start: " << procStatus(service.processId(), "VmRSS:") << "\n";
        const QString base = QStringLiteral("http://127.0.0.1:%1/LGPD").arg(port);
        QNetworkAccessManager manager;

        QString token;
        const QByteArray loginBody = "login=111.444.777-35&senha=senha&cod_empresa=1";
        const Stats tokens = timed(1000, [&](int) {
            token = QJsonDocument::fromJson(request(manager, "POST", base + "/login", loginBody))
                        .object()
                        .value("token")
                        .toString();
        });
        const Stats tokensSql = timed(1000, [&](int i) {
            QSqlQuery q =
                run(db,
                    QStringLiteral("select u.COD_USUARIO from usuario u where u.login=? and "
                                   "u.senha=password(?) and u.situacao=1 and u.cod_empresa=?"),
                    {QStringLiteral("111.444.777-35"), QStringLiteral("senha"), 1});
            q.next();
            run(db,
                QStringLiteral(
                    "insert into assinatura_token (TOKEN_SHA256, COD_EMPRESA, COD_USUARIO, "
                    "EMITIDO, EXPIRA) values (sha2(?, 256), 1, 1, utc_timestamp(), "
                    "utc_timestamp() + interval 12 hour)"),
                {QStringLiteral("bench-%1").arg(i)});
        });

        // Contracts of company 1 (every third code), spread over the table.
        const int ofFirstCompany = contracts / 3;
        const auto numeroOf = [&](int i) {
            const int code = 3 * (1 + (i * 331) % (ofFirstCompany - 1));
            return QStringLiteral("2026%1%2").arg(code, 7, 10, QChar(u'0')).arg(code % 10);
        };
        const Stats pdfs = timed(200, [&](int i) {
            request(manager, "GET",
                    base + QStringLiteral("/contrato/gerar?token=%1&numero_contrato=%2")
                               .arg(token, numeroOf(i)));
        });
        const Stats pdfsSql = timed(200, [&](int i) {
            const QString numero = numeroOf(i);
            run(db,
                QStringLiteral("select COD_EMPRESA from assinatura_token where "
                               "TOKEN_SHA256=sha2(?, 256) and EXPIRA>utc_timestamp()"),
                {token})
                .next();
            run(db,
                QStringLiteral("select c.*, t.NOME from contrato c left join tipo_contrato t on "
                               "t.COD_TIPO_CONTRATO=c.TIPO_CONTRATO where c.PROTOCOLO=? order by "
                               "c.COD_CONTRATO limit 1"),
                {numero})
                .next();
            run(db, QStringLiteral("select NOME, CNPJ, MODELO_CONTRATO, ASSINATURA_EMPRESA from "
                                   "empresa where COD_EMPRESA=1"))
                .next();
        });

        const auto row = [&](const char* what, const Stats& s, const Stats& bare) {
            out << QStringLiteral("%1 | %2 | %3 | %4 | %5\n")
                       .arg(QString::fromLatin1(what), QString::number(s.median, 'f', 2),
                            QString::number(s.p99, 'f', 2), QString::number(bare.median, 'f', 2),
                            QString::number(bare.p99, 'f', 2));
        };
        out << "request | median ms | p99 ms | bare SQL median ms | bare SQL p99 ms\n";
        row("POST /LGPD/login (1,000)", tokens, tokensSql);
        row("GET /LGPD/contrato/gerar (200)", pdfs, pdfsSql);
        out << "Service memory: " << procStatus(service.processId(), "VmRSS:") << " now, "
            << procStatus(service.processId(), "VmHWM:") << " peak\n";
        service.terminate();
        service.waitForFinished(5000);
        run(db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(kDatabase));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_assinatura: %s\n", e.what());
        return 1;
    }
    return 0;
}
