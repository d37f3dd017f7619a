/*
 * Expands the row and companion macros for nine tables, builds companions from plain values or
 * from an SQL expression, and lists the tables' definitions. The insert factories start from a
 * default-constructed companion and set just the fields they have parameters for. The custom
 * factories set one field, as SQL text rather than as a number. The definition list is built once
 * and then shared by its callers.
 */
#include "store/database/tables.h"

// A table takes two lines here, one for its row type and one for its companion. The list in
// allTables is written out separately, so a new table has to be added in both places.
STORE_DEFINE_ROW(Contact)
STORE_DEFINE_COMPANION(ContactsCompanion)
STORE_DEFINE_ROW(DiscoveredContact)
STORE_DEFINE_COMPANION(DiscoveredContactsCompanion)
STORE_DEFINE_ROW(ContactMessage)
STORE_DEFINE_COMPANION(ContactMessagesCompanion)
STORE_DEFINE_ROW(ContactMessagesReadStateData)
STORE_DEFINE_COMPANION(ContactMessagesReadStateCompanion)
STORE_DEFINE_ROW(Channel)
STORE_DEFINE_COMPANION(ChannelsCompanion)
STORE_DEFINE_ROW(ChannelMessage)
STORE_DEFINE_COMPANION(ChannelMessagesCompanion)
STORE_DEFINE_ROW(ChannelMessagesReadStateData)
STORE_DEFINE_COMPANION(ChannelMessagesReadStateCompanion)
STORE_DEFINE_ROW(ChannelMessageHeardRepeat)
STORE_DEFINE_COMPANION(ChannelMessageHeardRepeatsCompanion)
STORE_DEFINE_ROW(BlockedChannelMessageSender)
STORE_DEFINE_COMPANION(BlockedChannelMessageSendersCompanion)

ContactsCompanion ContactsCompanion::insert(QByteArray publicKey, qint64 type, qint64 flags, qint64 outPathLen,
                                            QByteArray outPath, QString advName, qint64 lastAdvert, qint64 advLat,
                                            qint64 advLon, qint64 lastMod)
{
    // Strings and byte arrays come in by value, so they belong to this call and can be moved on
    // into the companion.
    ContactsCompanion c;
    c.publicKey = std::move(publicKey);
    c.type = type;
    c.flags = flags;
    c.outPathLen = outPathLen;
    c.outPath = std::move(outPath);
    c.advName = std::move(advName);
    c.lastAdvert = lastAdvert;
    // Both go in as the integers given, with no scaling or range check, so the unit is the
    // caller's to keep.
    c.advLat = advLat;
    c.advLon = advLon;
    c.lastMod = lastMod;
    return c;
}

// Takes the same ten arguments in the same order as ContactsCompanion::insert, but gives a
// companion of another type. Several neighbouring arguments are qint64, so two swapped ones still
// compile.
DiscoveredContactsCompanion DiscoveredContactsCompanion::insert(QByteArray publicKey, qint64 type, qint64 flags,
                                                                qint64 outPathLen, QByteArray outPath, QString advName,
                                                                qint64 lastAdvert, qint64 advLat, qint64 advLon,
                                                                qint64 lastMod)
{
    DiscoveredContactsCompanion c;
    c.publicKey = std::move(publicKey);
    c.type = type;
    c.flags = flags;
    c.outPathLen = outPathLen;
    c.outPath = std::move(outPath);
    c.advName = std::move(advName);
    c.lastAdvert = lastAdvert;
    c.advLat = advLat;
    c.advLon = advLon;
    c.lastMod = lastMod;
    return c;
}

// The first three arguments are all strings, with to before from: insert(s, "B", "A", ...) sets to
// = "B" and from = "A". The compiler notices no mix-up.
ContactMessagesCompanion ContactMessagesCompanion::insert(QString status, QString to, QString from, qint64 txtType,
                                                          qint64 senderTimestamp, QString text_, qint64 timestamp)
{
    ContactMessagesCompanion c;
    c.status = std::move(status);
    c.to = std::move(to);
    c.from = std::move(from);
    c.txtType = txtType;
    c.senderTimestamp = senderTimestamp;
    c.text_ = std::move(text_);
    c.timestamp = timestamp;
    return c;
}

// The contact's key is text here, while ContactsCompanion takes it as bytes, so the caller
// converts it first.
ContactMessagesReadStateCompanion ContactMessagesReadStateCompanion::insert(QString contactPublicKey,
                                                                            qint64 lastReadTimestamp)
{
    ContactMessagesReadStateCompanion c;
    c.contactPublicKey = std::move(contactPublicKey);
    c.lastReadTimestamp = lastReadTimestamp;
    return c;
}

ChannelsCompanion ChannelsCompanion::insert(qint64 channelIdx, QString name, QByteArray secret)
{
    ChannelsCompanion c;
    c.channelIdx = channelIdx;
    c.name = std::move(name);
    c.secret = std::move(secret);
    return c;
}

// Sets four fields only. Others, such as repeatsHeardCount, stay as default construction leaves
// them until the caller sets them.
ChannelMessagesCompanion ChannelMessagesCompanion::insert(qint64 txtType, qint64 senderTimestamp, QString text_,
                                                          qint64 timestamp)
{
    ChannelMessagesCompanion c;
    c.txtType = txtType;
    c.senderTimestamp = senderTimestamp;
    c.text_ = std::move(text_);
    c.timestamp = timestamp;
    return c;
}

// Moves the expression's SQL text into the field, so a count can be given as a calculation: the
// text "x + 1" is carried as it is and not computed here.
ChannelMessagesCompanion ChannelMessagesCompanion::custom(SqlExpression repeatsHeardCount)
{
    ChannelMessagesCompanion c;
    c.repeatsHeardCount = Value<qint64>::expression(std::move(repeatsHeardCount.sql));
    return c;
}

ChannelMessagesReadStateCompanion ChannelMessagesReadStateCompanion::insert(QByteArray channelSecret,
                                                                            qint64 lastReadTimestamp)
{
    ChannelMessagesReadStateCompanion c;
    c.channelSecret = std::move(channelSecret);
    c.lastReadTimestamp = lastReadTimestamp;
    return c;
}

ChannelMessageHeardRepeatsCompanion ChannelMessageHeardRepeatsCompanion::insert(qint64 channelMessageId, QByteArray path,
                                                                                double snr, qint64 heardAt)
{
    ChannelMessageHeardRepeatsCompanion c;
    c.channelMessageId = channelMessageId;
    c.path = std::move(path);
    c.snr = snr;
    c.heardAt = heardAt;
    return c;
}

BlockedChannelMessageSendersCompanion BlockedChannelMessageSendersCompanion::insert(QByteArray channelSecret,
                                                                                    QString senderName,
                                                                                    qint64 blockedMessagesCount,
                                                                                    qint64 blockedAt)
{
    BlockedChannelMessageSendersCompanion c;
    c.channelSecret = std::move(channelSecret);
    c.senderName = std::move(senderName);
    c.blockedMessagesCount = blockedMessagesCount;
    c.blockedAt = blockedAt;
    return c;
}

// Like ChannelMessagesCompanion::custom, this fills just the count. The result names no channel
// and no sender, so it says what to write, not to which row.
BlockedChannelMessageSendersCompanion BlockedChannelMessageSendersCompanion::custom(SqlExpression blockedMessagesCount)
{
    BlockedChannelMessageSendersCompanion c;
    c.blockedMessagesCount = Value<qint64>::expression(std::move(blockedMessagesCount.sql));
    return c;
}

const QList<const TableDef *> &allTables()
{
    // Built on the first call and kept until the program ends. It holds addresses, so the object
    // behind each definition() has to live as long. The order is not that of the macros above:
    // heard repeats come before the channel read state.
    static const QList<const TableDef *> tables{
        &ContactsTable::definition(),
        &DiscoveredContactsTable::definition(),
        &ContactMessagesTable::definition(),
        &ContactMessagesReadStateTable::definition(),
        &ChannelsTable::definition(),
        &ChannelMessagesTable::definition(),
        &ChannelMessageHeardRepeatsTable::definition(),
        &ChannelMessagesReadStateTable::definition(),
        &BlockedChannelMessageSendersTable::definition(),
    };
    return tables;
}
