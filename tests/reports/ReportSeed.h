/*
 * Seeds a reporting database with two companies, four users and ten contracts, and gives helpers
 * that turn a printed PDF or a file into text for assertions. seed() fills the int fields with the
 * codes the database returns, so tests must call it before reading them. Each protocol is "2022"
 * followed by the contract's number padded to eight digits, so the seventh contract gets
 * "202200000007".
 */
#pragma once

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QVariantMap>

#include "support/TestDb.h"

// A company with three users and contracts of four clients in May 2022, one contract on each
// side of the month, and a second company whose contracts must never show.
struct ReportSeed {
    int empresa = 0;
    int outraEmpresa = 0;
    int ana = 0;    // level 1
    int bruno = 0;  // level 0
    int carla = 0;  // level 0
    int outro = 0;  // user of the other company

    static constexpr const char* kEmpresa = "CLÍNICA AURORA SERVIÇOS LTDA";
    static constexpr const char* kCnpj = "12.345.678/0001-95";
    static constexpr const char* kMaria = "123.456.789-09";

    void seed(const vtest::TestDb& db) {
        empresa = db.addCompany(QString::fromUtf8(kEmpresa), QString::fromLatin1(kCnpj));
        outraEmpresa = db.addCompany(QStringLiteral("OUTRA EMPRESA LTDA"), "98.765.432/0001-10");
        ana = db.addUser(empresa, "111.111.111-11", "a", QStringLiteral("ANA ADMIN"), 1);
        bruno = db.addUser(empresa, "222.222.222-22", "b", QStringLiteral("BRUNO OPERADOR"), 0);
        carla = db.addUser(empresa, "333.333.333-33", "c", QStringLiteral("CARLA ATENDENTE"), 0);
        outro = db.addUser(outraEmpresa, "444.444.444-44", "d", QStringLiteral("EDU OUTRO"), 1);

        // Contracts differ only in company, day, user, client, CPF, birth date and number; each
        // one is stamped at 10:00 in CAMPINAS, SP, with CPF as its document type.
        const auto add = [&](int emp, const char* day, int user, const char* name, const char* cpf,
                             const char* born, int n) {
            db.addContract(
                {{"COD_EMPRESA", emp},
                 {"COD_USUARIO", user},
                 {"DATA", QDate::fromString(day, "yyyy-MM-dd")},
                 {"HORA", "10:00:00"},
                 {"NOME_CONTRATO", QString::fromUtf8(name)},
                 {"CPF", cpf},
                 {"TIPO_DOCUMENTO", "CPF"},
                 {"DATA_NASCIMENTO", QDate::fromString(born, "yyyy-MM-dd")},
                 {"CIDADE", QStringLiteral("CAMPINAS")},
                 {"ESTADO", "SP"},
                 {"PROTOCOLO", QStringLiteral("2022%1").arg(n, 8, 10, QLatin1Char('0'))}});
        };
        const char* maria = "MARIA DA SILVA";
        const char* joao = "JOÃO PEREIRA";
        const char* bia = "ANA BEATRIZ COSTA";
        const char* pedro = "PEDRO ALVES";
        // Contracts 1 to 7 fall in May 2022, on four days (2, 10, 20, 31) and for four clients by
        // CPF. Per user that is ana 2, bruno 3 and carla 2. Maria's CPF repeats on contracts 1, 4,
        // 7 and 9, so grouping by CPF joins them.
        add(empresa, "2022-05-02", ana, maria, kMaria, "1980-03-14", 1);
        add(empresa, "2022-05-02", bruno, joao, "111.444.777-35", "1975-07-01", 2);
        add(empresa, "2022-05-02", bruno, bia, "222.333.444-05", "2010-01-20", 3);
        add(empresa, "2022-05-10", carla, maria, kMaria, "1980-03-14", 4);
        add(empresa, "2022-05-10", bruno, pedro, "987.654.321-00", "1990-12-31", 5);
        add(empresa, "2022-05-20", ana, joao, "111.444.777-35", "1975-07-01", 6);
        add(empresa, "2022-05-31", carla, maria, kMaria, "1980-03-14", 7);
        // 30 April and 1 June each sit one day outside May, so a 1 to 31 May period must drop them
        // and an open period must keep them.
        add(empresa, "2022-04-30", bruno, pedro, "987.654.321-00", "1990-12-31", 8);
        add(empresa, "2022-06-01", ana, maria, kMaria, "1980-03-14", 9);
        // Falls inside May but belongs to the other company, so any statement filtered by company
        // must leave it out.
        add(outraEmpresa, "2022-05-10", outro, "ZECA DE OUTRA", "555.666.777-88", "1970-01-01", 10);
    }
};

// Keeps the layout, writes UTF-8 to standard output ("-"), waits at most 60 seconds and returns
// whatever output was gathered.
inline QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An unreadable file yields an empty string, so it shows up as a failed text comparison.
inline QString fileText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Layout spreads columns with blanks: compare with runs of blanks squeezed to one.
inline QString squeezed(QString text) {
    // Only spaces are squeezed, so "A   B\nC" becomes "A B\nC" and the line breaks stay.
    return text.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
}
