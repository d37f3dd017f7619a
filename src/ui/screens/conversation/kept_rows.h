#pragma once

#include "store/database/channel_tables.h"
#include "store/database/contact_message_tables.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>

/**
 * The own texts this run's MessageKeeper keeps while their file does not take their rows, as the rows
 * the conversations show from memory until the stored rows are read: "sending", the time the radio
 * took them as their time, newest first; and the rows that a send replaced, whose deletion waits.
 */
namespace KeptRows {

/** A kept text's row under its kept id (MessageListModelBase::keptIdOf), and under its stored id once its row is in. */
template <typename Row>
struct KeptRow {
    qint64 keptId = 0;
    Row row;
    bool isStored() const { return row.id != keptId; }
};

/** The direct texts of that text type kept for the identity's conversation with the contact. */
QList<KeptRow<ContactMessage>> direct(const QString &identity, const QByteArray &contactKey, qint64 txtType);
/** The channel texts kept for the identity's channel of that secret. */
QList<KeptRow<ChannelMessage>> channel(const QString &identity, const QByteArray &secret);
/** The identity's direct (or channel) rows that a send replaced, shown nowhere while their deletion waits. */
QList<qint64> replaced(const QString &identity, bool channel);

/**
 * The kept rows to show after the keeper's list changed: those it lists, and those it let go once their
 * rows went in, until a read of the store has them (`isRead(id)`); so a text never leaves a gap.
 */
template <typename Row, typename IsRead>
QList<KeptRow<Row>> shown(const QList<KeptRow<Row>> &before, const QList<KeptRow<Row>> &listed, IsRead isRead)
{
    QList<KeptRow<Row>> next = listed;
    for (const KeptRow<Row> &row : before)
        if (row.isStored() && std::none_of(listed.cbegin(), listed.cend(), [&](const KeptRow<Row> &l) { return l.keptId == row.keptId; }))
            next.append(row);
    next.removeIf([&](const KeptRow<Row> &row) { return row.isStored() && isRead(row.row.id); });
    std::sort(next.begin(), next.end(), [](const KeptRow<Row> &a, const KeptRow<Row> &b) { return a.row.id > b.row.id; });
    return next;
}

} // namespace KeptRows
