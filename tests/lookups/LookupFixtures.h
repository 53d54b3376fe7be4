/*
 * Helpers shared by the look-up window tests: inserting a contract row with fixed defaults,
 * showing a window until it is active, and finding the screen point of a grid row for mouse
 * clicks.
 */
#pragma once

#include <QApplication>
#include <QDate>
#include <QTest>
#include <QWidget>

#include "platform/DbGrid.h"
#include "support/TestDb.h"

namespace lookups {

// COD_USUARIO is always 1 and HORA always 10:30:00. LOCAL_ARQUIVO is added only for a non-null
// local, so the default QString() leaves the column out while an empty but non-null string is
// stored.
inline int addContract(const vtest::TestDb& db, int empresa, const QString& cpf,
                       const QString& nome, const QDate& data, const QString& protocolo,
                       const QString& local = QString(),
                       const QDate& nascimento = QDate(1980, 5, 1)) {
    QVariantMap row{{QStringLiteral("COD_EMPRESA"), empresa},
                    {QStringLiteral("COD_USUARIO"), 1},
                    {QStringLiteral("CPF"), cpf},
                    {QStringLiteral("NOME_CONTRATO"), nome},
                    {QStringLiteral("DATA"), data},
                    {QStringLiteral("HORA"), QStringLiteral("10:30:00")},
                    {QStringLiteral("DATA_NASCIMENTO"), nascimento},
                    {QStringLiteral("PROTOCOLO"), protocolo}};
    if (!local.isNull())
        row.insert(QStringLiteral("LOCAL_ARQUIVO"), local);
    return db.addContract(row);
}

// Shows a window non-modally and waits until it is the active one.
inline bool showActive(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

inline QPoint rowCentre(platform::DbGrid* grid, int row) {
    // Centre of the row's first cell in viewport coordinates, the point QTest::mouseDClick needs
    // on the grid's viewport.
    return grid->visualRect(grid->model()->index(row, 0)).center();
}

}  // namespace lookups
