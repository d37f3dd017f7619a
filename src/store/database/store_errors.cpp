#include "store/database/store_errors.h"

QStringList InvalidDataError::fields() const
{
    QStringList names;
    for (const QString &failure : m_failures)
        names << failure.section(QStringLiteral(": "), 0, 0);
    return names;
}
