/*
 * Maps direct messages and the read mark of each contact's conversation to C++, with a row, a
 * companion and a spec per table. A message row carries both the text and the state of its
 * delivery, so the same row is inserted first and can be updated later through a companion that
 * holds just the changed members. Optional members stand for nullable columns, where null is
 * distinct from zero or empty text. The spec's tuple is where a member, its companion counterpart
 * and its SQL column meet, so a new column needs an entry in all three places.
 */
#pragma once

#include "store/database/table.h"

struct ContactMessagesSpec;
struct ContactMessagesReadStateSpec;

/** A direct message sent to or received from a contact. */
struct ContactMessage {
    using Spec = ContactMessagesSpec;
    qint64 id = 0;
    /* Null and 0 are different states here, as for the other optional numbers of the row, so test
       for a value before using it. */
    std::optional<qint64> attempt;
    QString status;
    /* Both "to" and "from" are SQL keywords, so a condition written by hand has to quote them.
       They are text, whereas Contact::publicKey holds bytes, so a value needs converting before it
       is compared with a contact's key. */
    QString to;
    QString from;
    std::optional<qint64> pathLen;
    qint64 txtType = 0;
    qint64 senderTimestamp = 0;
    QString text_;
    std::optional<qint64> expectedAckCrc;
    std::optional<qint64> sendResult;
    std::optional<qint64> rtt;
    std::optional<QString> error;
    /* Database::followClocks follows this column, not senderTimestamp. A new clock lower than that
       of the row before it starts another run in ClockRuns. */
    qint64 timestamp = 0;
    std::optional<QString> roomPostAuthorPubKeyPrefix;
    std::optional<double> snr;
    std::optional<qint64> maxAttempts;
    STORE_ROW_MEMBERS(ContactMessage)
};
STORE_ROW_HASH(ContactMessage)

struct ContactMessagesCompanion {
    using Spec = ContactMessagesSpec;
    /* Left absent for a new row, so that SQLite assigns the next id. */
    Value<qint64> id;
    Value<std::optional<qint64>> attempt;
    Value<QString> status;
    Value<QString> to;
    Value<QString> from;
    Value<std::optional<qint64>> pathLen;
    Value<qint64> txtType;
    Value<qint64> senderTimestamp;
    Value<QString> text_;
    Value<std::optional<qint64>> expectedAckCrc;
    Value<std::optional<qint64>> sendResult;
    /* Not an argument of insert() either, and neither is error. Both are NULL in a new row unless
       they are set before it is written. */
    Value<std::optional<qint64>> rtt;
    Value<std::optional<QString>> error;
    Value<qint64> timestamp;
    Value<std::optional<QString>> roomPostAuthorPubKeyPrefix;
    Value<std::optional<double>> snr;
    Value<std::optional<qint64>> maxAttempts;

    /**
     * The seven required members in column order; the optional ones (`attempt`, `expectedAckCrc`,
     * `maxAttempts`, `pathLen`, `roomPostAuthorPubKeyPrefix`, `sendResult`, `snr`) are set afterwards.
     */
    static ContactMessagesCompanion insert(QString status, QString to, QString from, qint64 txtType,
                                           qint64 senderTimestamp, QString text_, qint64 timestamp);
    STORE_COMPANION_MEMBERS(ContactMessagesCompanion)
};

struct ContactMessagesSpec {
    using Row = ContactMessage;
    using Companion = ContactMessagesCompanion;
    static constexpr const char *tableName = "contact_messages";
    static constexpr const char *rowName = "ContactMessage";
    static constexpr const char *companionName = "ContactMessagesCompanion";
    /* Each entry names the SQL column, then the member, then the pointers into row and companion.
       The two names differ where the SQL name has underscores, and for "text", whose member is
       text_. */
    static const auto &columns()
    {
        using R = ContactMessage;
        using P = ContactMessagesCompanion;
        /* The id is the one constrained column. Messages with the same content and timestamps can
           therefore stand side by side as separate rows, and the table itself rejects no repeat. */
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("attempt", "attempt", &R::attempt, &P::attempt),
            column("status", "status", &R::status, &P::status),
            column("to", "to", &R::to, &P::to),
            column("from", "from", &R::from, &P::from),
            column("path_len", "pathLen", &R::pathLen, &P::pathLen),
            column("txt_type", "txtType", &R::txtType, &P::txtType),
            column("sender_timestamp", "senderTimestamp", &R::senderTimestamp, &P::senderTimestamp),
            column("text", "text_", &R::text_, &P::text_),
            column("expected_ack_crc", "expectedAckCrc", &R::expectedAckCrc, &P::expectedAckCrc),
            column("send_result", "sendResult", &R::sendResult, &P::sendResult),
            column("rtt", "rtt", &R::rtt, &P::rtt),
            column("error", "error", &R::error, &P::error),
            column("timestamp", "timestamp", &R::timestamp, &P::timestamp),
            column("room_post_author_pub_key_prefix", "roomPostAuthorPubKeyPrefix", &R::roomPostAuthorPubKeyPrefix,
                   &P::roomPostAuthorPubKeyPrefix),
            column("snr", "snr", &R::snr, &P::snr),
            column("max_attempts", "maxAttempts", &R::maxAttempts, &P::maxAttempts));
        return c;
    }
    static QList<QStringList> uniqueKeys() { return {}; }
};
using ContactMessagesTable = Table<ContactMessagesSpec>;

/** Up to when the user has read the conversation with one contact. */
struct ContactMessagesReadStateData {
    using Spec = ContactMessagesReadStateSpec;
    qint64 id = 0;
    /* The key as text, unlike the bytes in Contact::publicKey, so callers have to use one text
       form throughout. Another spelling of the same key would count as another contact and get its
       own row. */
    QString contactPublicKey;
    qint64 lastReadTimestamp = 0;
    STORE_ROW_MEMBERS(ContactMessagesReadStateData)
};
STORE_ROW_HASH(ContactMessagesReadStateData)

struct ContactMessagesReadStateCompanion {
    using Spec = ContactMessagesReadStateSpec;
    Value<qint64> id;
    Value<QString> contactPublicKey;
    /* To move the mark forward, a companion with just this member set is enough, and the key stays
       as stored. */
    Value<qint64> lastReadTimestamp;

    /* Both arguments are needed since neither column is nullable or has an SQL default. A second
       insert for the same key breaks its UNIQUE constraint unless the statement handles the
       conflict. */
    static ContactMessagesReadStateCompanion insert(QString contactPublicKey, qint64 lastReadTimestamp);
    STORE_COMPANION_MEMBERS(ContactMessagesReadStateCompanion)
};

struct ContactMessagesReadStateSpec {
    using Row = ContactMessagesReadStateData;
    using Companion = ContactMessagesReadStateCompanion;
    static constexpr const char *tableName = "contact_messages_read_state";
    static constexpr const char *rowName = "ContactMessagesReadStateData";
    static constexpr const char *companionName = "ContactMessagesReadStateCompanion";
    static const auto &columns()
    {
        using R = ContactMessagesReadStateData;
        using P = ContactMessagesReadStateCompanion;
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("contact_public_key", "contactPublicKey", &R::contactPublicKey, &P::contactPublicKey,
                   {.constraint = "UNIQUE"}),
            column("last_read_timestamp", "lastReadTimestamp", &R::lastReadTimestamp, &P::lastReadTimestamp));
        return c;
    }
    /* The single-column uniqueness of contact_public_key is already in its constraint, so nothing
       is listed here. */
    static QList<QStringList> uniqueKeys() { return {}; }
};
using ContactMessagesReadStateTable = Table<ContactMessagesReadStateSpec>;
