#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

// The record window's list of operations, built from its filters.
namespace oplog::sql {

struct Filter {
    int codEmpresa = 0;
    QDate dataInicial;  // both days included
    QDate dataFinal;
    std::optional<int> codUsuario;
    QString operacao;  // empty: every operation
    QString chave;     // a protocol, a login or a document number; empty: any
};

struct Statement {
    QString sql;
    // Parameter names and values, in the order they are bound.
    QList<QPair<QString, QVariant>> values;
};

// Newest first. The key matches the object (protocol, login) or the data subject's document.
Statement listStatement(const Filter& filter);

// The users who appear in the company's record, for the window's user list.
inline const QString Qr_Usuarios_Registro = QStringLiteral(
    "select COD_USUARIO, NOME, LOGIN from usuario where COD_EMPRESA=:COD_EMPRESA order by NOME");

}  // namespace oplog::sql
