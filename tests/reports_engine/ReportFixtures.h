#pragma once
// In-memory data shaped like the report criteria window's queries, and helpers
// to write project files and read rendered output.

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTime>
#include <algorithm>
#include <functional>
#include <map>

#include "reportengine/ReportEngine.h"

namespace rtest {

using reportengine::MemoryConnection;

// Column names in the same order, and the same count of 22, as the values Contract::row returns;
// the two must change together.
inline QStringList contratoFields() {
    return {"COD_CONTRATO",    "COD_EMPRESA",   "COD_USUARIO",
            "COD_DISPOSITIVO", "DATA",          "HORA",
            "NOME_CONTRATO",   "CPF",           "TIPO_DOCUMENTO",
            "DATA_NASCIMENTO", "CIDADE",        "TELEFONE",
            "EMAIL",           "ESTADO",        "NOME_RESPONSAVEL",
            "CPF_RESPONSAVEL", "TIPO_CONTRATO", "NUMERO_GERENCIAMENTO",
            "PROTOCOLO",       "ASSINATURA",    "DATA_HORA_ASSINATURA",
            "LOCAL_ARQUIVO"};
}

struct Contract {
    int cod;
    int usuario;
    QDate data;
    QTime hora;
    QString nome;
    QString cpf;
    QDate nascimento;
    QString cidade;
    QString uf;
    QString responsavel;

    // The protocol joins the year, the code padded to seven digits and the code's last digit: code
    // 104 in 2022 gives "202200001044". Codes divisible by 3, such as 102, get a null signature
    // and signing time. The others are signed at 9:00 the day after.
    QVariantList row() const {
        const QString protocolo = QStringLiteral("%1%2%3")
                                      .arg(data.year())
                                      .arg(cod, 7, 10, QLatin1Char('0'))
                                      .arg(cod % 10);
        return {cod,
                1,
                usuario,
                QVariant(),
                data,
                hora,
                nome,
                cpf,
                QStringLiteral("CPF"),
                nascimento,
                cidade,
                QStringLiteral("(11)9 8765-4321"),
                nome.section(' ', 0, 0) + QStringLiteral("@EXEMPLO.COM.BR"),
                uf,
                responsavel,
                responsavel.isEmpty() ? QString() : QStringLiteral("111.222.333-44"),
                1,
                QStringLiteral("DOC-%1").arg(cod),
                protocolo,
                cod % 3 == 0 ? QVariant() : QVariant(QStringLiteral("assinado")),
                cod % 3 == 0 ? QVariant() : QVariant(QDateTime(data.addDays(1), QTime(9, 0))),
                QVariant()};
    }
};

// Two signed contracts whose consent was revoked; the window reads these from table revogacao.
inline bool revoked(const Contract& c) {
    // Both codes are not divisible by 3, so both contracts carry a signature.
    return c.cod == 104 || c.cod == 110;
}

// The two columns the report window puts beside every row: the group's revoked contracts
// (null when none) and a mark.
inline void appendRevocations(QVariantList& row, int revogados) {
    // Zero revocations become null rather than 0 in both columns.
    row << (revogados > 0 ? QVariant(revogados) : QVariant());
    row << (revogados > 0 ? QVariant(QStringLiteral("revogado")) : QVariant());
}

inline int revokedIn(const QList<Contract>& group) {
    return int(std::count_if(group.begin(), group.end(), revoked));
}

// Any code other than 1 or 2 maps to the third user.
inline QString userName(int cod) {
    switch (cod) {
        case 1:
            return QStringLiteral("ANA ADMINISTRADORA");
        case 2:
            return QStringLiteral("BRUNO OPERADOR");
        default:
            return QStringLiteral("CARLA ATENDENTE");
    }
}

// 14 contracts over four days of May 2022, five clients, three users.
inline QList<Contract> sampleContracts() {
    // Each plan entry is day of May, user code, index into clients. Day 2 has five contracts, day
    // 3 two, day 5 four and day 9 three.
    struct Client {
        QString nome, cpf, cidade, uf, responsavel;
        QDate nasc;
    };
    const Client clients[] = {
        {"MARIA DA SILVA", "123.456.789-09", "SÃO PAULO", "SP", "", QDate(1980, 3, 14)},
        {"JOÃO PEREIRA SANTOS", "987.654.321-00", "CAMPINAS", "SP", "", QDate(1975, 11, 2)},
        {"ANA BEATRIZ COSTA", "111.444.777-35", "SANTOS", "SP", "PAULA COSTA", QDate(2012, 6, 20)},
        {"CARLOS EDUARDO LIMA", "222.333.444-05", "SOROCABA", "SP", "", QDate(1990, 1, 30)},
        {"BEATRIZ ALMEIDA ROCHA", "555.666.777-88", "JUNDIAÍ", "SP", "", QDate(1968, 9, 9)},
    };
    // day, user, client
    const int plan[][3] = {{2, 1, 0}, {2, 2, 1}, {2, 2, 2}, {2, 3, 0}, {2, 1, 3},
                           {3, 2, 4}, {3, 2, 0}, {5, 3, 1}, {5, 1, 2}, {5, 1, 4},
                           {5, 2, 3}, {9, 3, 0}, {9, 3, 4}, {9, 2, 1}};
    QList<Contract> list;
    int cod = 101;
    for (const auto& p : plan) {
        const Client& c = clients[p[2]];
        // Codes start at 101. Code 101 gets hour 8 + 101 % 9 = 10 and minute 707 % 60 = 47, so
        // 10:47.
        list.append(Contract{cod, p[1], QDate(2022, 5, p[0]), QTime(8 + cod % 9, (cod * 7) % 60),
                             c.nome, c.cpf, c.nasc, c.cidade, c.uf, c.responsavel});
        ++cod;
    }
    return list;
}

// What one run of the criteria window hands the report: header and detail rows.
struct KindData {
    // Rows of one per group with the group's count.
    MemoryConnection header;
    MemoryConnection detail;
    // Left false for kinds 1, 3 and 4, which have no detail dataset.
    bool hasDetail = false;
};

// Groups like "GROUP by key ORDER by order", taking the other columns from the group's first row.
inline KindData buildKind(int kind, const QList<Contract>& all) {
    KindData d;
    // std::map yields the groups in key order; the stable sorts that follow keep that order among
    // ties.
    auto groupBy = [](const QList<Contract>& list, auto keyOf) {
        std::map<QString, QList<Contract>> groups;
        for (const Contract& c : list)
            groups[keyOf(c)].append(c);
        QList<QList<Contract>> out;
        for (auto& g : groups)
            out.append(g.second);
        return out;
    };
    auto sorted = [](QList<Contract> list, auto less) {
        std::stable_sort(list.begin(), list.end(), less);
        return list;
    };
    const auto byDate = [](const Contract& a, const Contract& b) { return a.data < b.data; };
    const auto byName = [](const Contract& a, const Contract& b) { return a.nome < b.nome; };

    QList<QList<Contract>> groups;
    QStringList fields = contratoFields();
    // Kinds 0–1 group by day, 2–3 by CPF ordered by client name, and 4 and above by user.
    if (kind <= 1) {
        groups = groupBy(all, [](const Contract& c) { return c.data.toString(Qt::ISODate); });
        std::stable_sort(groups.begin(), groups.end(),
                         [](auto& a, auto& b) { return a.first().data < b.first().data; });
    } else if (kind <= 3) {
        groups = groupBy(all, [](const Contract& c) { return c.cpf; });
        std::stable_sort(groups.begin(), groups.end(),
                         [](auto& a, auto& b) { return a.first().nome < b.first().nome; });
    } else {
        groups = groupBy(all, [](const Contract& c) { return QString::number(c.usuario); });
        // The "any row" of a group is its last contract here: users come in an order unlike
        // their codes, as they may from the server.
        std::stable_sort(groups.begin(), groups.end(),
                         [](auto& a, auto& b) { return a.last().data < b.last().data; });
        // Matches the user name that the row loop prepends for these kinds.
        fields.prepend("NOME_USUARIO");
    }
    // The total and the two revocation columns, in the order the row loop and appendRevocations
    // append them.
    fields.append("total");
    fields << "REVOGADOS"
           << "REVOGADO";
    d.header.setFields(fields);
    for (const auto& g : groups) {
        // Kinds 4 and up take the last contract's columns, matching the sort above. The user name
        // comes from the first, since every contract in a user group shares the user.
        QVariantList row = (kind >= 4 ? g.last() : g.first()).row();
        if (kind >= 4)
            row.prepend(userName(g.first().usuario));
        row.append(qlonglong(g.size()));
        appendRevocations(row, revokedIn(g));
        d.header.addRow(row);
    }

    // Kinds 0, 2 and 7 list single contracts with their own mark; kinds 5 and 6 list counts per
    // day or client name and user.
    switch (kind) {
        case 0:
        case 2:
        case 7: {
            d.hasDetail = true;
            d.detail.setFields(contratoFields() << "REVOGADOS"
                                                << "REVOGADO");
            QList<Contract> rows =
                kind == 0   ? sorted(all, byDate)
                : kind == 2 ? sorted(all, byName)
                            : sorted(all, [](const Contract& a, const Contract& b) {
                                  // Kind 7 orders by client name, then by date within a client.
                                  return a.nome != b.nome ? a.nome < b.nome : a.data < b.data;
                              });
            for (const Contract& c : rows) {
                QVariantList row = c.row();
                appendRevocations(row, revoked(c) ? 1 : 0);
                d.detail.addRow(row);
            }
            break;
        }
        case 5:
        case 6: {
            d.hasDetail = true;
            d.detail.setFields(
                kind == 5 ? QStringList{"data", "COD_USUARIO", "total", "REVOGADOS", "REVOGADO"}
                          : QStringList{"NOME_CONTRATO", "COD_USUARIO", "total", "REVOGADOS",
                                        "REVOGADO"});
            // Keys such as "2022-05-02|1" keep one group per day or client and user.
            auto g = groupBy(all, [kind](const Contract& c) {
                return (kind == 5 ? c.data.toString(Qt::ISODate) : c.nome) + "|" +
                       QString::number(c.usuario);
            });
            // Only the first contract's date orders the groups; groups of equal date stay in key
            // order.
            std::stable_sort(g.begin(), g.end(),
                             [](auto& a, auto& b) { return a.first().data < b.first().data; });
            for (const auto& grp : g) {
                const Contract& c = grp.first();
                QVariantList row{kind == 5 ? QVariant(c.data) : QVariant(c.nome), c.usuario,
                                 qlonglong(grp.size())};
                appendRevocations(row, revokedIn(grp));
                d.detail.addRow(row);
            }
            break;
        }
        default:
            break;
    }
    return d;
}

inline MemoryConnection* company() {
    // A function-local static, so every caller gets the same record and the returned pointer stays
    // valid.
    static MemoryConnection empresa(
        {"COD_EMPRESA", "NOME", "CNPJ", "MODELO_CONTRATO", "ASSINATURA_EMPRESA"},
        {{1, QStringLiteral("CLÍNICA SÃO LUCAS SERVIÇOS MÉDICOS LTDA"),
          QStringLiteral("12.345.678/0001-95"), QStringLiteral("Modelo"), QVariant()}});
    return &empresa;
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QString& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // Truncate replaces any earlier content of the same name; the text is written as UTF-8.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return path;
}

// The text of a PDF as pdftotext -layout gives it.
inline QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Waits up to 60 seconds; "-" makes pdftotext write to standard output, which is read once it
    // finishes.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// All texts of the laid-out pages, in drawing order.
inline QStringList texts(const reportengine::PageSet& pages) {
    QStringList list;
    for (const auto& page : pages.pages) {
        for (const auto& c : page.commands) {
            if (c.type == reportengine::DrawCommand::Type::Text)
                list.append(c.text);
        }
    }
    return list;
}

}  // namespace rtest
