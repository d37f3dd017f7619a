#pragma once

// Header only: the support library does not link the store.

#include "store/database/database.h"
#include "test_util.h"

/** A history of many pages: `count` received direct messages, a second apart from `from` on, in one transaction. */
inline void storeHistory(Database &database, int count, uint32_t from, const QString &text)
{
    await(database.transaction([table = database.contactMessages(), count, from, text](SqliteConnection &c) {
        for (int i = 0; i < count; ++i)
            Sql::insert(c, table,
                        ContactMessagesCompanion::insert(QStringLiteral("received"), QStringLiteral("me"),
                                                         QStringLiteral("them"), 0, from + uint32_t(i), text.arg(i),
                                                         qint64(from + uint32_t(i)) * 1000));
        return true;
    }));
}
