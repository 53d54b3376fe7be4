/*
 * Builds the statement behind the record window's list of operations from a Filter. The company
 * and the date window are always bound. Conditions for user, operation and key are added only when
 * set, each marker appended together with its value.
 */
#include "data/OperationLogStatements.h"

#include <QTime>

namespace oplog::sql {

Statement listStatement(const Filter& filter) {
    Statement s;
    s.sql = QStringLiteral(
        "select DATA_HORA, ORIGEM, COD_USUARIO, USUARIO, MAQUINA, OPERACAO, OBJETO, CPF, DETALHES "
        "from registro_operacao where COD_EMPRESA=:COD_EMPRESA and DATA_HORA>=:INICIO and "
        "DATA_HORA<:FIM");
    // The end bound is midnight after dataFinal, compared with a strict less-than, so the whole
    // last day is included. A dataFinal of 10 March gives DATA_HORA < 11 March 00:00.
    s.values << qMakePair(QStringLiteral("COD_EMPRESA"), QVariant(filter.codEmpresa))
             << qMakePair(QStringLiteral("INICIO"),
                          QVariant(QDateTime(filter.dataInicial, QTime(0, 0))))
             << qMakePair(QStringLiteral("FIM"),
                          QVariant(QDateTime(filter.dataFinal.addDays(1), QTime(0, 0))));
    if (filter.codUsuario) {
        s.sql += QStringLiteral(" and COD_USUARIO=:COD_USUARIO");
        s.values << qMakePair(QStringLiteral("COD_USUARIO"), QVariant(*filter.codUsuario));
    }
    if (!filter.operacao.isEmpty()) {
        s.sql += QStringLiteral(" and OPERACAO=:OPERACAO");
        s.values << qMakePair(QStringLiteral("OPERACAO"), QVariant(filter.operacao));
    }
    if (!filter.chave.isEmpty()) {
        // One value serves both markers, so a single key finds records by object or by document.
        s.sql += QStringLiteral(" and (OBJETO=:CHAVE or CPF=:CHAVE)");
        s.values << qMakePair(QStringLiteral("CHAVE"), QVariant(filter.chave));
    }
    s.sql += QStringLiteral(" order by DATA_HORA desc, COD_REGISTRO desc");
    return s;
}

}  // namespace oplog::sql
