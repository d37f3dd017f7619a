/*
 * Maps three tables to C++: the channels, the messages sent or received in them, and a read mark
 * per channel. For each table a row struct holds plain values, a companion holds Value members
 * that a write may leave absent, and a spec ties the two to the SQL column names in one tuple that
 * Table<Spec> builds on. Messages and read marks refer to their channel by its secret, not by its
 * id or slot. No foreign key is declared for that link, so these definitions alone do not remove a
 * channel's messages along with the channel.
 */
#pragma once

#include "store/database/table.h"

/* Rows and companions name their spec, while the spec takes member pointers of both. The forward
   declaration breaks that circle, so a spec has to be defined after its row and companion. */
struct ChannelsSpec;
struct ChannelMessagesSpec;
struct ChannelMessagesReadStateSpec;

/** One channel slot of the radio. */
struct Channel {
    using Spec = ChannelsSpec;
    qint64 id = 0;
    /* UNIQUE in the spec, so two rows cannot hold the same slot, and reusing a slot means updating
       or replacing its row. */
    qint64 channelIdx = 0;
    QString name;
    /* The link to messages and read marks. It is not UNIQUE here, so two slots holding the same
       secret would point to the same messages. */
    QByteArray secret;
    std::optional<qint64> lastMessageSentOrReceivedAt{};
    /* The default stands twice: here for a row made in C++, and as defaultSql "1" in the spec for
       an insert that leaves the column out. The two have to change together. */
    bool isNewMessageNotificationEnabled = true;
    bool isSelfMentionNotificationEnabled = true;
    std::optional<QString> draftMessageText{};
    STORE_ROW_MEMBERS(Channel)
};
STORE_ROW_HASH(Channel)

struct ChannelsCompanion {
    using Spec = ChannelsSpec;
    Value<qint64> id;
    Value<qint64> channelIdx;
    Value<QString> name;
    Value<QByteArray> secret;
    Value<std::optional<qint64>> lastMessageSentOrReceivedAt;
    Value<bool> isNewMessageNotificationEnabled;
    Value<bool> isSelfMentionNotificationEnabled;
    /* A Value around an optional has three states: absent leaves the stored draft alone, present
       with nullopt writes NULL, and present with text writes the text. */
    Value<std::optional<QString>> draftMessageText;

    /* Takes the columns that have neither a default nor a null state. The id comes from
       AUTOINCREMENT and both notification flags from their SQL default of 1. */
    static ChannelsCompanion insert(qint64 channelIdx, QString name, QByteArray secret);
    STORE_COMPANION_MEMBERS(ChannelsCompanion)
};

struct ChannelsSpec {
    using Row = Channel;
    using Companion = ChannelsCompanion;
    static constexpr const char *tableName = "channels";
    static constexpr const char *rowName = "Channel";
    static constexpr const char *companionName = "ChannelsCompanion";
    /* The tuple is a function-local static, built once at the first call and shared afterwards.
       Its type depends on the column list, so the return type is deduced and the body has to stay
       in the header. */
    static const auto &columns()
    {
        using R = Channel;
        using P = ChannelsCompanion;
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("channel_idx", "channelIdx", &R::channelIdx, &P::channelIdx, {.constraint = "UNIQUE"}),
            column("name", "name", &R::name, &P::name),
            column("secret", "secret", &R::secret, &P::secret, {.shown = Shown::NotInText}),
            column("last_message_sent_or_received_at", "lastMessageSentOrReceivedAt", &R::lastMessageSentOrReceivedAt,
                   &P::lastMessageSentOrReceivedAt),
            column("is_new_message_notification_enabled", "isNewMessageNotificationEnabled",
                   &R::isNewMessageNotificationEnabled, &P::isNewMessageNotificationEnabled, {.defaultSql = "1"}),
            column("is_self_mention_notification_enabled", "isSelfMentionNotificationEnabled",
                   &R::isSelfMentionNotificationEnabled, &P::isSelfMentionNotificationEnabled, {.defaultSql = "1"}),
            column("draft_message_text", "draftMessageText", &R::draftMessageText, &P::draftMessageText));
        return c;
    }
    /* Empty because the only uniqueness besides the id is that of channel_idx, which stands in the
       column's own constraint. */
    static QList<QStringList> uniqueKeys() { return {}; }
};
using ChannelsTable = Table<ChannelsSpec>;

/** A message sent or received in a channel, tied to the channel by its secret. */
struct ChannelMessage {
    using Spec = ChannelMessagesSpec;
    qint64 id = 0;
    /* May be null. In SQL, NULL equals nothing, so a search by a channel's secret does not find
       such a message. */
    std::optional<QByteArray> channelSecret;
    /* The column has the name of an SQL keyword, so SQL written by hand must quote it. */
    std::optional<QString> from;
    std::optional<qint64> pathLen;
    qint64 txtType = 0;
    qint64 senderTimestamp = 0;
    /* The column is called "text" and only the member has the underscore, so a condition in SQL
       uses "text". */
    QString text_;
    /* The clock that Database::followClocks follows for this table. senderTimestamp is a separate
       column and is not followed. */
    qint64 timestamp = 0;
    std::optional<double> snr;
    qint64 repeatsHeardCount = 0;
    STORE_ROW_MEMBERS(ChannelMessage)
};
STORE_ROW_HASH(ChannelMessage)

struct ChannelMessagesCompanion {
    using Spec = ChannelMessagesSpec;
    Value<qint64> id;
    Value<std::optional<QByteArray>> channelSecret;
    Value<std::optional<QString>> from;
    Value<std::optional<qint64>> pathLen;
    Value<qint64> txtType;
    Value<qint64> senderTimestamp;
    Value<QString> text_;
    Value<qint64> timestamp;
    Value<std::optional<double>> snr;
    /* Can carry an SQL expression through custom(). With "repeats_heard_count + 1" SQLite adds to
       the stored number, so two updates take 0 to 2 without the row being read in between. */
    Value<qint64> repeatsHeardCount;

    /** The four required members; `channelSecret`, `from`, `pathLen` and `snr` are set afterwards. */
    static ChannelMessagesCompanion insert(qint64 txtType, qint64 senderTimestamp, QString text_, qint64 timestamp);
    /** Only `repeats_heard_count`, set to an expression of our own such as "repeats_heard_count + 1". */
    static ChannelMessagesCompanion custom(SqlExpression repeatsHeardCount);
    STORE_COMPANION_MEMBERS(ChannelMessagesCompanion)
};

struct ChannelMessagesSpec {
    using Row = ChannelMessage;
    using Companion = ChannelMessagesCompanion;
    static constexpr const char *tableName = "channel_messages";
    static constexpr const char *rowName = "ChannelMessage";
    static constexpr const char *companionName = "ChannelMessagesCompanion";
    static const auto &columns()
    {
        using R = ChannelMessage;
        using P = ChannelMessagesCompanion;
        /* AUTOINCREMENT does not hand out a deleted row's id again, so ids keep growing in the
           order of insertion. The runs of clocks by id rest on that. */
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("channel_secret", "channelSecret", &R::channelSecret, &P::channelSecret, {.shown = Shown::NotInText}),
            column("from", "from", &R::from, &P::from),
            column("path_len", "pathLen", &R::pathLen, &P::pathLen),
            column("txt_type", "txtType", &R::txtType, &P::txtType),
            column("sender_timestamp", "senderTimestamp", &R::senderTimestamp, &P::senderTimestamp),
            column("text", "text_", &R::text_, &P::text_),
            column("timestamp", "timestamp", &R::timestamp, &P::timestamp),
            column("snr", "snr", &R::snr, &P::snr),
            column("repeats_heard_count", "repeatsHeardCount", &R::repeatsHeardCount, &P::repeatsHeardCount,
                   {.defaultSql = "0"}));
        return c;
    }
    static QList<QStringList> uniqueKeys() { return {}; }
};
using ChannelMessagesTable = Table<ChannelMessagesSpec>;

/** When the conversation of one channel was last read. */
struct ChannelMessagesReadStateData {
    using Spec = ChannelMessagesReadStateSpec;
    qint64 id = 0;
    /* UNIQUE, so a channel secret has at most one read mark. Marking it read again has to update
       that row, as a second plain insert would fail. */
    QByteArray channelSecret;
    qint64 lastReadTimestamp = 0;
    STORE_ROW_MEMBERS(ChannelMessagesReadStateData)
};
STORE_ROW_HASH(ChannelMessagesReadStateData)

struct ChannelMessagesReadStateCompanion {
    using Spec = ChannelMessagesReadStateSpec;
    Value<qint64> id;
    Value<QByteArray> channelSecret;
    Value<qint64> lastReadTimestamp;

    static ChannelMessagesReadStateCompanion insert(QByteArray channelSecret, qint64 lastReadTimestamp);
    STORE_COMPANION_MEMBERS(ChannelMessagesReadStateCompanion)
};

struct ChannelMessagesReadStateSpec {
    using Row = ChannelMessagesReadStateData;
    using Companion = ChannelMessagesReadStateCompanion;
    static constexpr const char *tableName = "channel_messages_read_state";
    static constexpr const char *rowName = "ChannelMessagesReadStateData";
    static constexpr const char *companionName = "ChannelMessagesReadStateCompanion";
    static const auto &columns()
    {
        using R = ChannelMessagesReadStateData;
        using P = ChannelMessagesReadStateCompanion;
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("channel_secret", "channelSecret", &R::channelSecret, &P::channelSecret,
                   {.constraint = "UNIQUE", .shown = Shown::NotInText}),
            column("last_read_timestamp", "lastReadTimestamp", &R::lastReadTimestamp, &P::lastReadTimestamp));
        return c;
    }
    static QList<QStringList> uniqueKeys() { return {}; }
};
using ChannelMessagesReadStateTable = Table<ChannelMessagesReadStateSpec>;
