#include "store/database/database.h"
#include "store/database/paged_watch.h"
#include "store/database/store_operations.h"

#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "store/manager/ack_code_manager.h"

#include <QSet>

#include <mutex>

namespace {

const QString statusSending = QStringLiteral("sending");
const QString statusDelivered = QStringLiteral("delivered");
const QString statusFailed = QStringLiteral("failed");
const QString statusReceived = QStringLiteral("received");

Where byId(qint64 id) { return Where::eq(QStringLiteral("id"), id); }
Where byContactKey(const QByteArray &key) { return Where::eq(QStringLiteral("public_key"), key); }
Where readStateOf(const QByteArray &contactKey)
{
    return Where::eq(QStringLiteral("contact_public_key"), HexUtil::bytesToHex(contactKey));
}

/** The conversation's select with one more condition. */
SelectQuery conversationAnd(const QByteArray &contactKey, const QByteArray &ownKey, const Where &more,
                            QList<OrderBy> orderBy = {}, std::optional<qint64> limit = std::nullopt)
{
    return {.where = *Database::getContactMessagesQuery(contactKey, ownKey).where && more,
            .orderBy = std::move(orderBy),
            .limit = limit};
}

Where sentLaterThan(qint64 lastReadTimestamp)
{
    return Where::raw(QStringLiteral("\"timestamp\" > ?"), {lastReadTimestamp});
}

const QStringList contactReadStateTarget{QStringLiteral("contact_public_key")};

QCoro::Task<> markDelivered(Database &db, QList<qint64> ids)
{
    ContactMessagesCompanion part;
    part.status = statusDelivered;
    part.error = std::optional<QString>();
    return db.transaction([table = db.contactMessages(), part, ids](SqliteConnection &c) {
        for (qint64 id : ids)
            Sql::update(c, table, part, byId(id));
    });
}

// A delivery stays pending until its write has gone through; a failed write leaves it for the next try.
QCoro::Task<> deliveriesWritten(QCoro::Task<> writing, std::shared_ptr<QSet<qint64>> pending, QList<qint64> ids)
{
    co_await std::move(writing);
    for (qint64 id : ids)
        pending->remove(id);
}

} // namespace

QCoro::Task<qint64> Database::insertOutgoingContactMessage(qint64 attempt, QByteArray contactKey, QByteArray ownKey,
                                                           qint64 senderTimestamp, SentResponse sent, QString text,
                                                           qint64 txtType, std::optional<qint64> maxAttempts)
{
    return insertKeptOutgoingContactMessage(attempt, std::move(contactKey), std::move(ownKey), senderTimestamp, sent,
                                            std::move(text), txtType, maxAttempts, statusSending);
}

QCoro::Task<qint64> Database::insertKeptOutgoingContactMessage(qint64 attempt, QByteArray contactKey, QByteArray ownKey,
                                                               qint64 senderTimestamp, SentResponse sent, QString text,
                                                               qint64 txtType, std::optional<qint64> maxAttempts,
                                                               QString status, std::optional<qint64> acceptedAt)
{
    auto part = ContactMessagesCompanion::insert(status, HexUtil::bytesToHex(contactKey), HexUtil::bytesToHex(ownKey),
                                                 txtType, senderTimestamp, std::move(text), acceptedAt.value_or(Clock::nowMs()));
    part.attempt = std::optional<qint64>(attempt);
    part.maxAttempts = maxAttempts;
    part.expectedAckCrc = std::optional<qint64>(sent.expectedAckCrc);
    part.sendResult = std::optional<qint64>(sent.sendResult);
    if (status == statusFailed)
        part.error = std::optional<QString>(QStringLiteral("timeout"));
    return insert(contactMessages(), part);
}

QCoro::Task<bool> Database::hasOutgoingContactMessage(QByteArray contactKey, QByteArray ownKey, qint64 senderTimestamp,
                                                      QString text)
{
    const Where where = Where::eq(QStringLiteral("from"), HexUtil::bytesToHex(ownKey))
                        && Where::eq(QStringLiteral("to"), HexUtil::bytesToHex(contactKey))
                        && Where::eq(QStringLiteral("sender_timestamp"), senderTimestamp)
                        && Where::eq(QStringLiteral("text"), text);
    return run([table = contactMessages(), where](SqliteConnection &c) {
        return !Sql::select(c, table, {.where = where, .limit = 1}).isEmpty();
    });
}

QCoro::Task<qint64> Database::insertIncomingContactMessage(QByteArray ownKey, Contact contact,
                                                           ContactMessageRecvResponse message)
{
    auto part = ContactMessagesCompanion::insert(statusReceived, HexUtil::bytesToHex(ownKey),
                                                 HexUtil::bytesToHex(contact.publicKey), message.txtType,
                                                 message.senderTimestamp, message.text, Clock::nowMs());
    // The radio's path byte read as signed: 255 ("no path, flood") is -1, as in the contact rows.
    part.pathLen = std::optional<qint64>(qint8(message.pathLen));
    part.roomPostAuthorPubKeyPrefix = message.roomPostAuthorPubKeyPrefix
                                          ? std::optional<QString>(HexUtil::bytesToHex(*message.roomPostAuthorPubKeyPrefix))
                                          : std::nullopt;
    part.snr = message.snr;
    return insert(contactMessages(), part);
}

QCoro::Task<bool> Database::hasAlreadyReceivedIncomingContactMessage(QByteArray ownKey, Contact contact,
                                                                     ContactMessageRecvResponse message)
{
    const Where where = Where::eq(QStringLiteral("status"), statusReceived)
                        && Where::eq(QStringLiteral("to"), HexUtil::bytesToHex(ownKey))
                        && Where::eq(QStringLiteral("from"), HexUtil::bytesToHex(contact.publicKey))
                        && Where::eq(QStringLiteral("sender_timestamp"), qint64(message.senderTimestamp))
                        && Where::eq(QStringLiteral("text"), message.text)
                        && Where::eq(QStringLiteral("txt_type"), qint64(message.txtType));
    // Only whether one exists: a file written before the test may hold the same message twice.
    return run([table = contactMessages(), where](SqliteConnection &c) {
        return !Sql::select(c, table, {.where = where, .limit = 1}).isEmpty();
    });
}

QCoro::Task<> Database::updateContactMessage(qint64 attempt, qint64 expectedAckCode, qint64 id)
{
    ContactMessagesCompanion part;
    part.attempt = std::optional<qint64>(attempt);
    part.expectedAckCrc = std::optional<qint64>(expectedAckCode);
    return StoreOperations::updateRows(*this, contactMessages(), part, byId(id));
}

// Acknowledgement codes live only in memory, so a direct text left "sending" by an earlier run can
// never be delivered; it fails once per run, when its identity's file first opens. Later openings
// in the same run leave it, since a send loop of this run may still own it. Command-line rows (type
// 1) keep their status.
void Database::failInterruptedSends(SqliteConnection &connection)
{
    static std::mutex mutex;
    static QSet<QString> swept;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (swept.contains(m_name))
            return;
    }
    ContactMessagesCompanion part;
    part.status = statusFailed;
    part.error = std::optional<QString>(QStringLiteral("timeout"));
    Sql::update(connection, contactMessages(), part,
                Where::eq(QStringLiteral("status"), statusSending) && Where::eq(QStringLiteral("txt_type"), qint64(0)));
    // Marked only once done: an opening that failed here (the file held) sweeps at its next try.
    const std::lock_guard<std::mutex> lock(mutex);
    swept.insert(m_name);
}

QCoro::Task<> Database::setMessageFailedById(qint64 id)
{
    AppLogger::logDebug(QStringLiteral("[Database] setMessageFailedById: id=") + QString::number(id));
    ContactMessagesCompanion part;
    part.status = statusFailed;
    part.error = std::optional<QString>(QStringLiteral("timeout"));
    return StoreOperations::updateRows(*this, contactMessages(), part,
                                       byId(id) && Where::eq(QStringLiteral("status"), statusSending));
}

QCoro::Task<> Database::setMessageDeliveredByAckCode(qint64 ackCode)
{
    // Taken at the call, before anything waits, so two deliveries of one code cannot both find it.
    const std::optional<qint64> id = AckCodeManager::findContactMessageIdByAckCode(ackCode, name());
    if (!id) {
        // Its sender may still be storing the row: the code it remembers next finds this confirmation.
        AckCodeManager::keepUnmatchedConfirmation(ackCode, name());
        return StoreOperations::done();
    }
    AppLogger::logDebug(QStringLiteral("[Database] setMessageDeliveredByAckCode: ackCode=%1 contactMessageId=%2")
                            .arg(ackCode)
                            .arg(*id));
    // The code is out of the list now: until the row says so, only the pending set knows of the delivery.
    m_pendingDeliveries->insert(*id);
    return deliveriesWritten(markDelivered(*this, {*id}), m_pendingDeliveries, {*id});
}

QCoro::Task<> Database::writePendingDeliveries()
{
    const QList<qint64> ids = m_pendingDeliveries->values();
    if (ids.isEmpty())
        return StoreOperations::done();
    return deliveriesWritten(markDelivered(*this, ids), m_pendingDeliveries, ids);
}

QCoro::Task<std::optional<ContactMessage>> Database::getContactMessageById(qint64 id)
{
    return selectSingleOrNull(contactMessages(), {.where = byId(id)});
}

QCoro::Task<> Database::deleteContactMessageById(qint64 id)
{
    return StoreOperations::removeRows(*this, contactMessages(), byId(id));
}

Subscription Database::watchContactMessages(QByteArray contactKey, QByteArray ownKey, RowsHandler<ContactMessage> onData,
                                            ErrorHandler onError)
{
    SelectQuery query = getContactMessagesQuery(contactKey, ownKey);
    query.orderBy = {{QStringLiteral("id"), true}};
    return watchSelect(contactMessages(), query, std::move(onData), std::move(onError));
}

SelectQuery Database::getContactMessagesQuery(const QByteArray &contactKey, const QByteArray &ownKey)
{
    const QString own = HexUtil::bytesToHex(ownKey);
    const QString contact = HexUtil::bytesToHex(contactKey);
    const QString from = QStringLiteral("from");
    const QString to = QStringLiteral("to");
    return {.where = (Where::eq(from, own) && Where::eq(to, contact)) || (Where::eq(from, contact) && Where::eq(to, own))};
}

namespace {
Where shownTextTypes() { return Where::raw(QStringLiteral("\"txt_type\" IN (0, 2)")); }
} // namespace

PagedSubscription Database::watchContactConversation(QByteArray contactKey, QByteArray ownKey, qint64 pageSize,
                                                     std::function<void(const PageUpdate<ContactMessage> &)> onUpdate,
                                                     ErrorHandler onError)
{
    PageScan scan{.conversation = *getContactMessagesQuery(contactKey, ownKey).where,
                  .shown = shownTextTypes(),
                  .lastRead = [table = contactMessagesReadState(), where = readStateOf(contactKey)](SqliteConnection &c) {
                      const auto state = Sql::selectSingleOrNull(c, table, {.where = where});
                      return state ? std::optional<qint64>(state->lastReadTimestamp) : std::nullopt;
                  }};
    return watchPaged(*this, contactMessages(), std::move(scan), pageSize, std::move(onUpdate), std::move(onError));
}

QCoro::Task<> Database::deleteContactMessageHistory(QByteArray contactKey, QByteArray ownKey)
{
    return StoreOperations::removeRows(*this, contactMessages(), getContactMessagesQuery(contactKey, ownKey).where);
}

QCoro::Task<> Database::updateContactMessagesReadState(QByteArray contactKey)
{
    return StoreOperations::upsertRow(
        *this, contactMessagesReadState(),
        ContactMessagesReadStateCompanion::insert(HexUtil::bytesToHex(contactKey), Clock::nowMs()),
        contactReadStateTarget);
}

QCoro::Task<std::optional<ContactMessagesReadStateData>> Database::getContactMessagesReadState(QByteArray contactKey)
{
    return selectSingleOrNull(contactMessagesReadState(), {.where = readStateOf(contactKey)});
}

Subscription Database::watchContactMessagesReadState(QByteArray contactKey,
                                                     RowHandler<ContactMessagesReadStateData> onData,
                                                     ErrorHandler onError)
{
    return watchSingleOrNull(contactMessagesReadState(), {.where = readStateOf(contactKey)}, std::move(onData),
                             std::move(onError));
}

QCoro::Task<std::optional<ContactMessage>> Database::getOldestUnreadContactMessage(QByteArray contactKey,
                                                                                   qint64 lastReadTimestamp,
                                                                                   QByteArray ownKey)
{
    return selectSingleOrNull(contactMessages(), conversationAnd(contactKey, ownKey, sentLaterThan(lastReadTimestamp),
                                                                 {{QStringLiteral("id")}}, 1));
}

QCoro::Task<int> Database::getUnreadContactMessagesCount(QByteArray contactKey, qint64 lastReadTimestamp,
                                                         QByteArray ownKey)
{
    const Where notOwn = Where::raw(QStringLiteral("\"from\" IS NOT ?"), {HexUtil::bytesToHex(ownKey)});
    return StoreOperations::countRows(*this, contactMessages(),
                                      conversationAnd(contactKey, ownKey, notOwn && sentLaterThan(lastReadTimestamp)));
}

Subscription Database::watchUnreadContactMessageCounts(QByteArray ownKey,
                                                       std::function<void(const QHash<QString, int> &)> onData,
                                                       ErrorHandler onError)
{
    const QString messages = contactMessages().actualTableName();
    const QString readStates = contactMessagesReadState().actualTableName();
    // A message counts for its sender when it came to us after the sender's conversation was last read.
    const QString readTimes = QStringLiteral("SELECT contact_public_key, last_read_timestamp FROM \"%1\"").arg(readStates);
    const QString received = QStringLiteral("SELECT \"from\", \"timestamp\" FROM \"%1\""
                                            " WHERE \"to\" = ?1 AND \"from\" IS NOT ?1")
                                 .arg(messages);
    return StoreOperations::watchUnreadCounts<QString>(*this, {messages, readStates}, readTimes, received, ownKey,
                                                       std::move(onData), std::move(onError));
}

QCoro::Task<int> Database::updateContactLastMessageSentOrReceivedAt(QByteArray contactKey)
{
    ContactsCompanion part;
    part.lastMessageSentOrReceivedAt = std::optional<qint64>(Clock::nowMs());
    return update(contacts(), part, byContactKey(contactKey));
}

QCoro::Task<int> Database::saveContactDraftMessageText(std::optional<QString> draft, QByteArray contactKey)
{
    ContactsCompanion part;
    part.draftMessageText = std::move(draft);
    return update(contacts(), part, byContactKey(contactKey));
}

QCoro::Task<int> Database::clearAllContactDraftMessages()
{
    ContactsCompanion part;
    part.draftMessageText = std::optional<QString>();
    return update(contacts(), part, std::nullopt);
}
