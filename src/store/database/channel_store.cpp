/*
 * Implements the database's queries for channels, their messages and their read marks. A channel
 * row is addressed by its slot or by its secret, while messages and read marks are tied to the
 * secret alone, so they do not depend on the slot. The small Where helpers supply the conditions,
 * and the methods pass them to one-time queries, updates or watches that report to handlers.
 * Unread messages are found by comparing a message's stored time with the channel's read mark,
 * which updateChannelMessagesReadState sets to the current time.
 */
#include "store/database/database.h"

#include "radio/utils/channel_util.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "store/database/paged_watch.h"
#include "store/database/store_operations.h"

namespace {

Where bySlot(qint64 channelIdx) { return Where::eq(QStringLiteral("channel_idx"), channelIdx); }
Where bySecret(const QByteArray &secret) { return Where::eq(QStringLiteral("secret"), secret); }
// The secret's column is called "secret" in the channels table but "channel_secret" in the message
// and read state tables, so this condition and bySecret cannot be swapped.
Where byChannelSecret(const QByteArray &secret) { return Where::eq(QStringLiteral("channel_secret"), secret); }

/** One row by secret: the same key may stand in two slots, and then the lowest slot answers. */
SelectQuery firstSlotWith(const Where &where)
{
    // With the same secret in slots 2 and 5, the ascending order and the limit of one pick slot 2.
    return {.where = where, .orderBy = {{QStringLiteral("channel_idx")}}, .limit = 1};
}

SelectQuery channelMessagesAnd(const QByteArray &secret, const Where &more, QList<OrderBy> orderBy = {},
                               std::optional<qint64> limit = std::nullopt)
{
    // The dereference relies on getChannelMessagesQuery setting a condition in its result, which
    // it does for any secret.
    return {.where = *Database::getChannelMessagesQuery(secret).where && more,
            .orderBy = std::move(orderBy),
            .limit = limit};
}

Where storedAfter(qint64 lastReadTimestamp)
{
    // The comparison is strict: with a read mark of 1000, a message stored at 1000 is read and one
    // stored at 1001 is unread.
    return Where::raw(QStringLiteral("\"timestamp\" > ?"), {lastReadTimestamp});
}

// The conflict target for read marks: a second mark for the same secret updates the existing row.
const QStringList channelReadStateTarget{QStringLiteral("channel_secret")};

} // namespace

QCoro::Task<qint64> Database::upsertChannel(ChannelInfoResponse channel)
{
    // The slot is the conflict key, so a channel arriving for an occupied slot updates that row.
    // The companion is given just slot, name and secret.
    return insertOnConflictUpdate(channels(), ChannelsCompanion::insert(channel.channelIdx, channel.name, channel.secret),
                                  {QStringLiteral("channel_idx")});
}

QCoro::Task<> Database::upsertChannels(QList<ChannelInfoResponse> channels)
{
    QList<ChannelsCompanion> parts;
    parts.reserve(channels.size());
    for (const ChannelInfoResponse &channel : channels)
        parts.append(ChannelsCompanion::insert(channel.channelIdx, channel.name, channel.secret));
    // The parameter hides the method of the same name, hence this->channels(). The table and the
    // prepared rows are captured by value, so the work does not depend on this call's locals, and
    // one transaction covers the whole list.
    return transaction([table = this->channels(), parts](SqliteConnection &c) {
        Sql::upsertChanged(c, table, parts, QStringLiteral("channel_idx"));
    });
}

QCoro::Task<std::optional<Channel>> Database::getChannel(qint64 channelIdx)
{
    return selectSingleOrNull(channels(), {.where = bySlot(channelIdx)});
}

QCoro::Task<std::optional<Channel>> Database::getChannelBySecret(QByteArray secret)
{
    return selectSingleOrNull(channels(), firstSlotWith(bySecret(secret)));
}

QCoro::Task<QList<Channel>> Database::getChannels()
{
    return select(channels(), {.orderBy = {{QStringLiteral("channel_idx")}}});
}

QCoro::Task<QList<Channel>> Database::getChannelsNotInList(QList<qint64> channelIdxs)
{
    // An empty list excludes nothing, so every channel is returned without a condition.
    if (channelIdxs.isEmpty())
        return select(channels());
    QStringList marks;
    QList<SqlValue> args;
    // One placeholder is added for each argument: the slots 0 and 3 give "NOT IN (?, ?)" with 0
    // and 3 bound in that order.
    for (qint64 idx : channelIdxs) {
        marks << QStringLiteral("?");
        args << idx;
    }
    return select(channels(), {.where = Where::raw(QStringLiteral("\"channel_idx\" NOT IN (")
                                                       + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                                   args)});
}

Subscription Database::watchChannels(RowsHandler<Channel> onData, ErrorHandler onError)
{
    // No order is requested here, unlike in getChannels, so a handler that needs slot order has to
    // sort.
    return watchSelect(channels(), {}, std::move(onData), std::move(onError));
}

Subscription Database::watchChannel(QByteArray secret, RowHandler<Channel> onData, ErrorHandler onError)
{
    return watchSingleOrNull(channels(), firstSlotWith(bySecret(secret)), std::move(onData), std::move(onError));
}

QCoro::Task<std::optional<Channel>> Database::getHashtagChannel(QString name)
{
    const QByteArray key = HexUtil::hexToBytes(ChannelUtil::getHashtagChannelKey(name));
    // Both the name and the key derived from it must match; a channel that bears the hashtag name
    // with another secret is not found.
    return selectSingleOrNull(channels(), firstSlotWith(Where::eq(QStringLiteral("name"), name) && bySecret(key)));
}

QCoro::Task<int> Database::renameChannel(QByteArray secret, QString name)
{
    ChannelsCompanion part;
    part.name = std::move(name);
    // The condition is the secret, so when the same key stands in several slots, all of those rows
    // are renamed. The other updates by secret work the same way.
    return update(channels(), part, bySecret(secret));
}

QCoro::Task<int> Database::updateChannelNotifications(QByteArray secret, bool newMessages, bool selfMentions)
{
    ChannelsCompanion part;
    part.isNewMessageNotificationEnabled = newMessages;
    part.isSelfMentionNotificationEnabled = selfMentions;
    return update(channels(), part, bySecret(secret));
}

QCoro::Task<int> Database::saveChannelDraftMessageText(QByteArray secret, std::optional<QString> draft)
{
    ChannelsCompanion part;
    // Assigning an empty optional still marks the column as set, so it writes NULL and clears the
    // draft; a field never assigned is left out of the update.
    part.draftMessageText = std::move(draft);
    return update(channels(), part, bySecret(secret));
}

QCoro::Task<int> Database::clearAllChannelDraftMessages()
{
    ChannelsCompanion part;
    part.draftMessageText = std::optional<QString>();
    // Without a condition the update reaches every channel row.
    return update(channels(), part, std::nullopt);
}

QCoro::Task<int> Database::updateChannelLastMessageSentOrReceivedAt(QByteArray secret)
{
    ChannelsCompanion part;
    part.lastMessageSentOrReceivedAt = std::optional<qint64>(Clock::nowMs());
    return update(channels(), part, bySecret(secret));
}

QCoro::Task<> Database::deleteChannelByIdx(qint64 channelIdx)
{
    return StoreOperations::removeRows(*this, channels(), bySlot(channelIdx));
}

QCoro::Task<int> Database::setChannelUnusedByIdx(qint64 channelIdx)
{
    // The row stays in place, unlike with deleteChannelByIdx: its name and secret are overwritten
    // and the remaining columns are not set. Messages stored under the former secret are not
    // touched.
    ChannelsCompanion part;
    part.name = QString();
    part.secret = QByteArray(16, '\0');
    return update(channels(), part, bySlot(channelIdx));
}

QCoro::Task<qint64> Database::insertOutgoingChannelMessage(QByteArray ownKey, QByteArray secret, qint64 senderTimestamp,
                                                           QString text, std::optional<qint64> acceptedAt)
{
    // The stored time is the moment given by the caller, or the local clock when there is none;
    // senderTimestamp is kept separately.
    auto part = ChannelMessagesCompanion::insert(0, senderTimestamp, std::move(text), acceptedAt.value_or(Clock::nowMs()));
    part.channelSecret = std::optional<QByteArray>(std::move(secret));
    // The own key in hex marks a message as sent by this user. The unread and sender name queries
    // compare with the same hex form, so the two must stay alike.
    part.from = std::optional<QString>(HexUtil::bytesToHex(ownKey));
    part.pathLen = std::optional<qint64>();
    part.snr = std::optional<double>();
    return insert(channelMessages(), part);
}

QCoro::Task<qint64> Database::insertIncomingChannelMessage(Channel channel, ChannelMessageRecvResponse message)
{
    // The local clock supplies the stored time, so unread checks do not depend on the sender's
    // clock.
    auto part = ChannelMessagesCompanion::insert(message.txtType, message.senderTimestamp, message.text, Clock::nowMs());
    part.channelSecret = std::optional<QByteArray>(channel.secret);
    // A received message has NULL here, which is why the queries that leave out own messages use
    // IS NOT rather than "!=".
    part.from = std::optional<QString>();
    // The radio's path byte as it is: 255 is the flood mark the channel view reads.
    part.pathLen = std::optional<qint64>(quint8(message.pathLen));
    part.snr = message.snr;
    return insert(channelMessages(), part);
}

SelectQuery Database::getChannelMessagesQuery(const QByteArray &secret)
{
    return {.where = byChannelSecret(secret)};
}

Subscription Database::watchChannelMessages(QByteArray secret, RowsHandler<ChannelMessage> onData, ErrorHandler onError)
{
    SelectQuery query = getChannelMessagesQuery(secret);
    // Newest first by row id, the order in which messages were stored, rather than by a timestamp.
    query.orderBy = {{QStringLiteral("id"), true}};
    return watchSelect(channelMessages(), query, std::move(onData), std::move(onError));
}

PagedSubscription Database::watchChannelConversation(QByteArray secret, qint64 pageSize,
                                                     std::function<void(const PageUpdate<ChannelMessage> &)> onUpdate,
                                                     ErrorHandler onError)
{
    // The condition "1" is true for every row, so the whole conversation is shown. The lambda
    // captures its table and condition by value because it runs on a connection handed to it
    // later, and it yields nothing when the channel has no read mark.
    PageScan scan{.conversation = byChannelSecret(secret),
                  .shown = Where::raw(QStringLiteral("1")),
                  .lastRead = [table = channelMessagesReadState(), where = byChannelSecret(secret)](SqliteConnection &c) {
                      const auto state = Sql::selectSingleOrNull(c, table, {.where = where});
                      return state ? std::optional<qint64>(state->lastReadTimestamp) : std::nullopt;
                  }};
    return watchPaged(*this, channelMessages(), std::move(scan), pageSize, std::move(onUpdate), std::move(onError));
}

QCoro::Task<QStringList> Database::getChannelSenderNames(QByteArray secret, QByteArray ownKey)
{
    const Where conversation = byChannelSecret(secret);
    // The bubbles' name rule in SQL: the text before the first ": ", else the whole text.
    const QString sql = QStringLiteral("SELECT DISTINCT CASE WHEN instr(\"text\", ': ') > 0"
                                       " THEN substr(\"text\", 1, instr(\"text\", ': ') - 1) ELSE \"text\" END"
                                       " FROM \"%1\" WHERE %2 AND \"from\" IS NOT ?")
                            .arg(channelMessages().actualTableName(), conversation.sql);
    // The arguments follow the placeholders in the text: first those of the conversation
    // condition, then the own key.
    QList<SqlValue> args = conversation.args;
    args << HexUtil::bytesToHex(ownKey);
    return run([sql, args](SqliteConnection &c) {
        QStringList names;
        for (const SqlRow &row : c.query(sql, args))
            if (const auto *name = std::get_if<QString>(&row.at(0)))
                names << *name;
        return names;
    });
}

QCoro::Task<> Database::deleteChannelMessageById(qint64 id)
{
    return StoreOperations::removeRows(*this, channelMessages(), Where::eq(QStringLiteral("id"), id));
}

QCoro::Task<> Database::deleteChannelMessageHistory(QByteArray secret)
{
    // One transaction: a failing second statement must not leave the messages gone and the time set.
    const ChannelMessagesTable messages = channelMessages();
    const ChannelsTable channelTable = channels();
    // Table handles and the secret are captured by value, so the lambda does not reach back into
    // this object. The channel row itself and its read mark remain.
    return transaction([messages, channelTable, secret](SqliteConnection &c) {
        Sql::remove(c, messages, byChannelSecret(secret));
        ChannelsCompanion part;
        // The set but empty optional writes NULL, so the channel no longer carries a last message
        // time.
        part.lastMessageSentOrReceivedAt = std::optional<qint64>();
        Sql::update(c, channelTable, part, bySecret(secret));
    });
}

QCoro::Task<> Database::updateChannelMessagesReadState(QByteArray secret)
{
    // The first call for a secret inserts its mark and later ones move it to the current time,
    // after which messages stored up to that moment no longer count as unread.
    return StoreOperations::upsertRow(*this, channelMessagesReadState(),
                                    ChannelMessagesReadStateCompanion::insert(secret, Clock::nowMs()),
                                    channelReadStateTarget);
}

QCoro::Task<std::optional<ChannelMessagesReadStateData>> Database::getChannelMessagesReadState(QByteArray secret)
{
    return selectSingleOrNull(channelMessagesReadState(), {.where = byChannelSecret(secret)});
}

Subscription Database::watchChannelMessagesReadState(QByteArray secret, RowHandler<ChannelMessagesReadStateData> onData,
                                                     ErrorHandler onError)
{
    return watchSingleOrNull(channelMessagesReadState(), {.where = byChannelSecret(secret)}, std::move(onData),
                             std::move(onError));
}

QCoro::Task<std::optional<ChannelMessage>> Database::getOldestUnreadChannelMessage(QByteArray secret,
                                                                                   qint64 lastReadTimestamp)
{
    // Ascending id with a limit of one gives the unread message stored first. Own messages are not
    // left out here, unlike in getUnreadChannelMessagesCount.
    return selectSingleOrNull(channelMessages(),
                              channelMessagesAnd(secret, storedAfter(lastReadTimestamp), {{QStringLiteral("id")}}, 1));
}

Subscription Database::watchUnreadChannelMessageCounts(QByteArray ownKey,
                                                       std::function<void(const QHash<QByteArray, int> &)> onData,
                                                       ErrorHandler onError)
{
    const QString messages = channelMessages().actualTableName();
    const QString readStates = channelMessagesReadState().actualTableName();
    // Both statements select the secret first and the time second, so that a message's time can be
    // set against the read mark of its channel.
    const QString readTimes = QStringLiteral("SELECT channel_secret, last_read_timestamp FROM \"%1\"").arg(readStates);
    const QString received = QStringLiteral("SELECT channel_secret, \"timestamp\" FROM \"%1\" WHERE \"from\" IS NOT ?1")
                                 .arg(messages);
    // Both tables are passed because a new message and a moved read mark each change the counts.
    // The result is keyed by channel secret.
    return StoreOperations::watchUnreadCounts<QByteArray>(*this, {messages, readStates}, readTimes, received, ownKey,
                                                          std::move(onData), std::move(onError));
}

QCoro::Task<int> Database::getUnreadChannelMessagesCount(QByteArray secret, qint64 lastReadTimestamp, QByteArray ownKey)
{
    // With "!=" a NULL sender would make the comparison NULL and drop every received message; IS
    // NOT treats NULL as different from the own key and keeps them.
    const Where notOwn = Where::raw(QStringLiteral("\"from\" IS NOT ?"), {HexUtil::bytesToHex(ownKey)});
    return StoreOperations::countRows(*this, channelMessages(),
                                      channelMessagesAnd(secret, notOwn && storedAfter(lastReadTimestamp)));
}
