/*
 * Finds stored channel messages by their content, counts the repeats heard of them and keeps the
 * list of blocked senders per channel. Each method builds a condition or a partial row and hands
 * it to the generic statement helpers. Counters are raised inside SQL rather than read and written
 * back. Repeats and blocks are upserted on a pair of columns, so hearing or blocking the same
 * thing again refreshes the existing row instead of adding one. A heard repeat touches two tables,
 * and recordOwnChannelMessageRepeat changes both in one transaction.
 */
#include "store/database/database.h"
#include "store/database/store_operations.h"

#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"

namespace {

// The part of the lookup that both message searches share; each adds its own test on the "from"
// column. Every value is bound, so message text with quotes or SQL in it is only compared.
Where sameMessage(const QByteArray &secret, qint64 senderTimestamp, const QString &text, qint64 txtType)
{
    return Where::eq(QStringLiteral("channel_secret"), secret)
           && Where::eq(QStringLiteral("sender_timestamp"), senderTimestamp)
           && Where::eq(QStringLiteral("txt_type"), txtType) && Where::eq(QStringLiteral("text"), text);
}

/** The oldest of equal messages: nothing keeps duplicates out of older files. */
SelectQuery oldestWith(const Where &where)
{
    // The limit is needed as well as the order: Sql::selectSingleOrNull throws when it gets more
    // than one row. If ids 4 and 9 both match, the row with id 4 is returned.
    return {.where = where, .orderBy = {{QStringLiteral("id")}}, .limit = 1};
}

Where senderPair(const QByteArray &secret, const QString &senderName)
{
    return Where::eq(QStringLiteral("channel_secret"), secret) && Where::eq(QStringLiteral("sender_name"), senderName);
}

// Must name the same columns as a unique key of the table, because SQLite rejects an ON CONFLICT
// target that no unique index covers.
const QStringList heardRepeatTarget{QStringLiteral("channel_message_id"), QStringLiteral("path")};

ChannelMessageHeardRepeatsCompanion heardNow(qint64 channelMessageId, QByteArray path, double snr)
{
    return ChannelMessageHeardRepeatsCompanion::insert(channelMessageId, std::move(path), snr, Clock::nowSeconds());
}

// The expression goes into the statement as SQL text, not as a bound value, so SQLite adds 1 to
// whatever the row holds at that moment and no increment is lost between a read and a write.
ChannelMessagesCompanion oneMoreRepeat() { return ChannelMessagesCompanion::custom({QStringLiteral("repeats_heard_count + 1")}); }

} // namespace

QCoro::Task<std::optional<ChannelMessage>> Database::getChannelMessageByParams(QByteArray secret, QByteArray senderKey,
                                                                               qint64 senderTimestamp, QString text,
                                                                               qint64 txtType)
{
    // The column holds the key as hex text, so the raw bytes are converted before the comparison.
    const Where where = sameMessage(secret, senderTimestamp, text, txtType)
                        && Where::eq(QStringLiteral("from"), HexUtil::bytesToHex(senderKey));
    return selectSingleOrNull(channelMessages(), oldestWith(where));
}

QCoro::Task<std::optional<ChannelMessage>> Database::getInboundChannelMessageByParams(QByteArray secret,
                                                                                      QByteArray ownKey,
                                                                                      qint64 senderTimestamp,
                                                                                      QString text, qint64 txtType)
{
    // IS NOT also accepts rows whose "from" is null; with <> the comparison would give null and
    // those rows would be missed. The column name needs its quotes because FROM is an SQL keyword.
    const Where where = sameMessage(secret, senderTimestamp, text, txtType)
                        && Where::raw(QStringLiteral("\"from\" IS NOT ?"), {HexUtil::bytesToHex(ownKey)});
    return selectSingleOrNull(channelMessages(), oldestWith(where));
}

QCoro::Task<int> Database::incrementChannelMessageRepeatsHeardCount(qint64 id)
{
    return update(channelMessages(), oneMoreRepeat(), Where::eq(QStringLiteral("id"), id));
}

QCoro::Task<qint64> Database::upsertChannelMessageHeardRepeat(qint64 channelMessageId, QByteArray path, double snr)
{
    return insertOnConflictUpdate(channelMessageHeardRepeats(), heardNow(channelMessageId, std::move(path), snr),
                                  heardRepeatTarget);
}

// The counter rises for every repeat, while the row is kept per path: hearing paths A, A and B
// adds 3 to the count but leaves two rows, the one for A holding the latest snr and time.
QCoro::Task<> Database::recordOwnChannelMessageRepeat(qint64 channelMessageId, QByteArray path, double snr)
{
    const ChannelMessagesTable messages = channelMessages();
    const ChannelMessageHeardRepeatsTable repeats = channelMessageHeardRepeats();
    // Built before the transaction is handed over, so heard_at is the time of this call and not of
    // a later commit. The lambda captures copies, so it does not depend on this function's locals.
    const auto heard = heardNow(channelMessageId, std::move(path), snr);
    return transaction([messages, repeats, heard, channelMessageId](SqliteConnection &c) {
        Sql::update(c, messages, oneMoreRepeat(), Where::eq(QStringLiteral("id"), channelMessageId));
        Sql::insertOnConflictUpdate(c, repeats, heard, heardRepeatTarget);
    });
}

Subscription Database::watchChannelMessageHeardRepeats(qint64 channelMessageId,
                                                       RowsHandler<ChannelMessageHeardRepeat> onData,
                                                       ErrorHandler onError)
{
    return watchSelect(channelMessageHeardRepeats(),
                       {.where = Where::eq(QStringLiteral("channel_message_id"), channelMessageId)}, std::move(onData),
                       std::move(onError));
}

QCoro::Task<qint64> Database::blockChannelMessageSender(QByteArray secret, QString senderName)
{
    // The conflict update writes the same four columns: a new block starts its count at 0.
    return insertOnConflictUpdate(
        blockedChannelMessageSenders(),
        BlockedChannelMessageSendersCompanion::insert(std::move(secret), std::move(senderName), 0, Clock::nowSeconds()),
        {QStringLiteral("channel_secret"), QStringLiteral("sender_name")});
}

QCoro::Task<> Database::unblockChannelMessageSender(QByteArray secret, QString senderName)
{
    return StoreOperations::removeRows(*this, blockedChannelMessageSenders(), senderPair(secret, senderName));
}

QCoro::Task<std::optional<BlockedChannelMessageSender>> Database::getBlockedChannelMessageSender(QByteArray secret,
                                                                                                QString senderName)
{
    // No limit is needed here, unlike in the message lookups: the unique key on channel and name
    // allows one row at most.
    return selectSingleOrNull(blockedChannelMessageSenders(), {.where = senderPair(secret, senderName)});
}

// Changes nothing when the name is not blocked in this channel: the update matches no row and
// creates none.
QCoro::Task<int> Database::incrementBlockedChannelMessagesCount(QByteArray secret, QString senderName)
{
    return update(blockedChannelMessageSenders(),
                  BlockedChannelMessageSendersCompanion::custom({QStringLiteral("blocked_messages_count + 1")}),
                  senderPair(secret, senderName));
}

Subscription Database::watchBlockedChannelMessageSenders(QByteArray secret,
                                                         RowsHandler<BlockedChannelMessageSender> onData,
                                                         ErrorHandler onError)
{
    return watchSelect(blockedChannelMessageSenders(), {.where = Where::eq(QStringLiteral("channel_secret"), secret)},
                       std::move(onData), std::move(onError));
}
