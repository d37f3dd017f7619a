/*
 * Defines two tables, the heard repeats of channel messages and the blocked senders of channels,
 * in the form the typed statements work with. Reads produce the plain row structs, while writes
 * take a companion, of which only the present members reach the SQL. The spec ties both to the
 * table by pairing each column name with a member of the row and one of the companion. Its unique
 * keys are what the upserts rely on to find an existing row.
 */
#pragma once

#include "store/database/table.h"

/* Declared ahead because rows and companions name their spec, while the spec takes pointers to
   their members and so has to come after them. */
struct ChannelMessageHeardRepeatsSpec;
struct BlockedChannelMessageSendersSpec;

/** One path over which a repeat of a stored channel message was heard. */
struct ChannelMessageHeardRepeat {
    using Spec = ChannelMessageHeardRepeatsSpec;
    qint64 id = 0;
    /* Several rows can carry the same message id, one for each path. */
    qint64 channelMessageId = 0;
    QByteArray path;
    /* Belongs to the latest hearing over this path, as does heardAt; an upsert overwrites both. */
    double snr = 0;
    qint64 heardAt = 0;
    STORE_ROW_MEMBERS(ChannelMessageHeardRepeat)
};
STORE_ROW_HASH(ChannelMessageHeardRepeat)

struct ChannelMessageHeardRepeatsCompanion {
    using Spec = ChannelMessageHeardRepeatsSpec;
    /* Absent is not the same as 0: an absent member is left out of the statement, so SQLite
       assigns the id on insert and an update leaves the column alone, whereas a present 0 would be
       written. */
    Value<qint64> id;
    Value<qint64> channelMessageId;
    Value<QByteArray> path;
    Value<double> snr;
    Value<qint64> heardAt;

    static ChannelMessageHeardRepeatsCompanion insert(qint64 channelMessageId, QByteArray path, double snr, qint64 heardAt);
    STORE_COMPANION_MEMBERS(ChannelMessageHeardRepeatsCompanion)
};

struct ChannelMessageHeardRepeatsSpec {
    using Row = ChannelMessageHeardRepeat;
    using Companion = ChannelMessageHeardRepeatsCompanion;
    static constexpr const char *tableName = "channel_message_heard_repeats";
    static constexpr const char *rowName = "ChannelMessageHeardRepeat";
    static constexpr const char *companionName = "ChannelMessageHeardRepeatsCompanion";
    static const auto &columns()
    {
        using R = ChannelMessageHeardRepeat;
        using P = ChannelMessageHeardRepeatsCompanion;
        /* Built once, on the first call, and shared by reference afterwards. In each entry the two
           member pointers must name the same field, since one serves reading and the other
           writing. */
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("channel_message_id", "channelMessageId", &R::channelMessageId, &P::channelMessageId),
            column("path", "path", &R::path, &P::path),
            column("snr", "snr", &R::snr, &P::snr),
            column("heard_at", "heardAt", &R::heardAt, &P::heardAt));
        return c;
    }
    static QList<QStringList> uniqueKeys()
    {
        /* Message 5 heard over paths A and B gives two rows; A heard again for message 5 conflicts
           with the first and updates it. */
        return {{QStringLiteral("channel_message_id"), QStringLiteral("path")}};
    }
};
using ChannelMessageHeardRepeatsTable = Table<ChannelMessageHeardRepeatsSpec>;

/** A sender name whose messages are dropped in one channel. */
struct BlockedChannelMessageSender {
    using Spec = BlockedChannelMessageSendersSpec;
    qint64 id = 0;
    QByteArray channelSecret;
    QString senderName;
    /* Counts from the latest block, since blocking a name again sets it back to 0 and renews
       blockedAt. */
    qint64 blockedMessagesCount = 0;
    qint64 blockedAt = 0;
    STORE_ROW_MEMBERS(BlockedChannelMessageSender)
};
STORE_ROW_HASH(BlockedChannelMessageSender)

struct BlockedChannelMessageSendersCompanion {
    using Spec = BlockedChannelMessageSendersSpec;
    Value<qint64> id;
    Value<QByteArray> channelSecret;
    Value<QString> senderName;
    Value<qint64> blockedMessagesCount;
    Value<qint64> blockedAt;

    /* Takes every column but the id; a fresh block passes 0 as the count. */
    static BlockedChannelMessageSendersCompanion insert(QByteArray channelSecret, QString senderName,
                                                        qint64 blockedMessagesCount, qint64 blockedAt);
    /** Only `blocked_messages_count`, set to an expression of our own such as "blocked_messages_count + 1". */
    static BlockedChannelMessageSendersCompanion custom(SqlExpression blockedMessagesCount);
    STORE_COMPANION_MEMBERS(BlockedChannelMessageSendersCompanion)
};

struct BlockedChannelMessageSendersSpec {
    using Row = BlockedChannelMessageSender;
    using Companion = BlockedChannelMessageSendersCompanion;
    static constexpr const char *tableName = "blocked_channel_message_senders";
    static constexpr const char *rowName = "BlockedChannelMessageSender";
    static constexpr const char *companionName = "BlockedChannelMessageSendersCompanion";
    static const auto &columns()
    {
        using R = BlockedChannelMessageSender;
        using P = BlockedChannelMessageSendersCompanion;
        /* The names given first are those that conditions and conflict targets use as plain
           strings, so renaming one here means changing those strings too. The mark on
           channel_secret has to stay with it if the entry is rewritten. */
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("channel_secret", "channelSecret", &R::channelSecret, &P::channelSecret, {.shown = Shown::NotInText}),
            column("sender_name", "senderName", &R::senderName, &P::senderName),
            column("blocked_messages_count", "blockedMessagesCount", &R::blockedMessagesCount, &P::blockedMessagesCount),
            column("blocked_at", "blockedAt", &R::blockedAt, &P::blockedAt));
        return c;
    }
    static QList<QStringList> uniqueKeys()
    {
        /* A block holds for one channel only: the same name blocked in two channels takes two
           rows, each with its own count. This key also guarantees that a lookup by channel and
           name finds at most one row. */
        return {{QStringLiteral("channel_secret"), QStringLiteral("sender_name")}};
    }
};
using BlockedChannelMessageSendersTable = Table<BlockedChannelMessageSendersSpec>;
