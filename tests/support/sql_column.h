#pragma once

// Header only: the support library does not link the store.

#include "store/database/sqlite_connection.h"

#include <QStringList>

#include <variant>

/** The first value of each row the statement gives, as text: what another program reading the file sees. */
inline QStringList column(SqliteConnection &c, const QString &sql)
{
    QStringList values;
    for (const SqlRow &row : c.query(sql))
        values << (std::holds_alternative<QString>(row.at(0)) ? std::get<QString>(row.at(0))
                                                                : QString::number(std::get<qint64>(row.at(0))));
    return values;
}
