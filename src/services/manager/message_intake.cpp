/*
 * Takes one kept message through lookup, duplicate check, insert and last-message time in one
 * database, with a separate coroutine for each of the four kinds. store picks the coroutine by the
 * variant's index, and afterStored later uses the rows that were found to notify and re-sync.
 * Progress lives in the kept message (its key or channel, inserted, touched), so calling store
 * again after an exception skips what is done. Both kept and found are passed by reference and
 * must outlive the awaited store.
 */
#include "services/manager/message_intake.h"

#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"
#include "services/manager/notification_manager.h"
#include "services/manager/request_manager.h"
#include "store/database/database.h"
#include "store/utils/channel_util_rows.h"

namespace {
namespace intake_steps {

const QString statusSending = QStringLiteral("sending");
const QString statusDelivered = QStringLiteral("delivered");
const QString statusFailed = QStringLiteral("failed");

// Later tries find the channel by the secret copied here.
KeptChannel keptChannelOf(const Channel &row) { return {row.channelIdx, row.secret, row.name}; }

// An own row keeps the time the radio took it; an entry an older journal left has none.
std::optional<qint64> acceptedAt(qint64 ms) { return ms ? std::optional<qint64>(ms) : std::nullopt; }

/** The rows found belong to one file: a message kept for the identity's next file looks again. */
void forFile(MessageIntake::Found &found, const std::shared_ptr<Database> &database)
{
    // The same file as on the last try keeps its rows, which saves reading them again. An expired
    // pointer locks to null and so never equals an open database.
    if (found.database.lock() == database)
        return;
    // The hand-over of the row's id is the caller's, whichever file takes it.
    auto rowIn = std::move(found.rowIn);
    // This also clears rowId, since an id from another file means nothing in this one.
    found = {};
    found.database = database;
    found.rowIn = std::move(rowIn);
}

// Before the file's first contact sync a row not there yet may still come: false, the message waits.
QCoro::Task<bool> contactRowThere(MessageIntake::Found &found, std::shared_ptr<Database> database, QByteArray key,
                                  bool listsSynced)
{
    // Once the lists are synced this is true even with no contact found; the caller then goes on
    // with a Contact that holds only its key.
    if (found.contact || listsSynced)
        co_return true;
    QCoro::Task<std::optional<Contact>> lookup = database->getContact(key);
    found.contact = co_await std::move(lookup);
    co_return found.contact.has_value();
}

// By its secret: the slot it came through may hold another channel by now.
QCoro::Task<bool> channelRowThere(MessageIntake::Found &found, std::shared_ptr<Database> database, QByteArray secret,
                                  bool listsSynced)
{
    // As with contacts, true after the sync does not promise a row: the caller may go on with the
    // secret alone.
    if (found.channel || listsSynced)
        co_return true;
    QCoro::Task<std::optional<Channel>> lookup = database->getChannelBySecret(secret);
    found.channel = co_await std::move(lookup);
    co_return found.channel.has_value();
}

// The mark is set only after the update has returned, so an exception leaves it unset and the next
// try repeats just this step. The update's result is not looked at, so a contact without a row
// counts as done too.
QCoro::Task<> touchContact(KeptMessage &kept, std::shared_ptr<Database> database, QByteArray key)
{
    if (kept.touched)
        co_return;
    QCoro::Task<int> touched = database->updateContactLastMessageSentOrReceivedAt(key);
    co_await std::move(touched);
    kept.touched = true;
}

// A message belongs to either a contact or a channel, so both touch functions can share the one
// mark.
QCoro::Task<> touchChannel(KeptMessage &kept, std::shared_ptr<Database> database, QByteArray secret)
{
    if (kept.touched)
        co_return;
    QCoro::Task<int> touched = database->updateChannelLastMessageSentOrReceivedAt(secret);
    co_await std::move(touched);
    kept.touched = true;
}

// Settles the sender's full key first, then checks for a duplicate, inserts and touches. The key
// is settled once: a later try, even in another file, goes by contactKey and no longer by the
// prefix.
QCoro::Task<MessageIntake::Outcome> storeReceivedDirect(KeptMessage &kept, std::shared_ptr<Database> database,
                                                       MessageIntake::Context context, MessageIntake::Found &found)
{
    auto &direct = std::get<KeptMessage::ReceivedDirect>(kept.message);
    const ContactMessageRecvResponse message = direct.message;
    if (!direct.contactKey) {
        // std::as_const keeps the loop from detaching the shared QList, which would copy it.
        for (const Contact &row : std::as_const(context.rows.contacts))
            if (row.publicKey.startsWith(message.pubKeyPrefix)) {
                found.contact = row;
                break;
            }
        // The in-memory list may not be loaded yet (right after a start-up): the file still knows the sender.
        if (!found.contact) {
            const QByteArray prefix = message.pubKeyPrefix;
            QCoro::Task<std::optional<Contact>> lookup = database->getContactByPubKeyPrefix(prefix);
            found.contact = co_await std::move(lookup);
        }
        // Before the sync the prefix may belong to a contact still to come; after it there is
        // nothing left to wait for.
        if (!found.contact) {
            if (!context.listsSynced)
                co_return MessageIntake::Outcome::waits;
            AppLogger::logDebug(QStringLiteral("[MainScreen] couldn't find contact, received message has been dropped"));
            co_return MessageIntake::Outcome::dropped;
        }
        // Written before the insert, so if the insert throws, the next try skips the prefix
        // search.
        direct.contactKey = found.contact->publicKey;
    } else {
        // Matched in another file: its last-message time goes on the row the sync brings.
        QCoro::Task<bool> looking = contactRowThere(found, database, *direct.contactKey, context.listsSynced);
        const bool there = co_await std::move(looking);
        if (!there)
            co_return MessageIntake::Outcome::waits;
    }
    // The default Contact is used only when the key was settled earlier, the lists are synced and
    // this file still has no row for it.
    Contact sender = found.contact.value_or(Contact{});
    sender.publicKey = *direct.contactKey;
    // The identity is held as hex text, while the store calls take bytes.
    const QByteArray ownKey = HexUtil::hexToBytes(kept.identity);
    // The duplicate check belongs inside this guard. On a try after a successful insert it would
    // find the message's own row and answer dropped, and the touch and the notification would be
    // lost.
    if (!kept.inserted) {
        QCoro::Task<bool> duplicateCheck = database->hasAlreadyReceivedIncomingContactMessage(ownKey, sender, message);
        const bool duplicate = co_await std::move(duplicateCheck);
        if (duplicate) {
            AppLogger::logDebug(
                QStringLiteral("[MainScreen] duplicate message already exists in database, received message has been dropped"));
            co_return MessageIntake::Outcome::dropped;
        }
        QCoro::Task<qint64> insert = database->insertIncomingContactMessage(ownKey, sender, message);
        co_await std::move(insert);
        // Marked between insert and touch: if the touch throws, the next try goes straight to it.
        kept.inserted = true;
    }
    QCoro::Task<> touching = touchContact(kept, database, sender.publicKey);
    co_await std::move(touching);
    co_return MessageIntake::Outcome::stored;
}

// Follows the order of the direct case, with a blocked-sender check before the duplicate check.
// The slot number is used only until the channel is settled; from then on lookup, insert and touch
// go by the secret.
QCoro::Task<MessageIntake::Outcome> storeReceivedChannel(KeptMessage &kept, std::shared_ptr<Database> database,
                                                        MessageIntake::Context context, MessageIntake::Found &found)
{
    auto &received = std::get<KeptMessage::ReceivedChannel>(kept.message);
    const ChannelMessageRecvResponse message = received.message;
    if (!received.channel) {
        // An unused row is passed over here and again when read from the file, so its slot counts
        // as having no channel.
        for (const Channel &row : std::as_const(context.rows.channels))
            if (row.channelIdx == message.channelIdx && !ChannelUtil::isUnusedDatabaseChannel(row)) {
                found.channel = row;
                break;
            }
        // The keeper's later tries pass no known rows, so they depend on this read.
        if (!found.channel) {
            const qint64 index = message.channelIdx;
            QCoro::Task<std::optional<Channel>> lookup = database->getChannel(index);
            const std::optional<Channel> stored = co_await std::move(lookup);
            if (stored && !ChannelUtil::isUnusedDatabaseChannel(*stored))
                found.channel = stored;
        }
        if (!found.channel) {
            if (!context.listsSynced)
                co_return MessageIntake::Outcome::waits;
            AppLogger::logDebug(QStringLiteral("[MainScreen] couldn't find channel, received message has been dropped"));
            co_return MessageIntake::Outcome::dropped;
        }
        received.channel = keptChannelOf(*found.channel);
    } else {
        QCoro::Task<bool> looking = channelRowThere(found, database, received.channel->secret, context.listsSynced);
        const bool there = co_await std::move(looking);
        if (!there)
            co_return MessageIntake::Outcome::waits;
    }
    const QByteArray secret = received.channel->secret;
    // With no row found, the insert gets a Channel that has only its secret filled in.
    Channel row = found.channel.value_or(Channel{});
    row.secret = secret;
    if (!kept.inserted) {
        // The sender is known only by the name in the text, so a block applies to the pair of
        // secret and name: the same name in another channel is looked up separately.
        const QString sender = ChannelUtil::getChannelMessageSenderName(message.text);
        QCoro::Task<std::optional<BlockedChannelMessageSender>> blockedLookup =
            database->getBlockedChannelMessageSender(secret, sender);
        const std::optional<BlockedChannelMessageSender> blocked = co_await std::move(blockedLookup);
        if (blocked) {
            AppLogger::logDebug(QStringLiteral("[MainScreen] channel message blocked: ") + message.text);
            // If the count throws, the message is still unmarked, and the next try looks up the
            // block and counts again.
            QCoro::Task<int> counted = database->incrementBlockedChannelMessagesCount(secret, sender);
            co_await std::move(counted);
            co_return MessageIntake::Outcome::dropped;
        }
        // Stored once: the same received message (secret, sender time, text, text type) is not stored again.
        const QByteArray ownKey = HexUtil::hexToBytes(kept.identity);
        const qint64 senderTimestamp = message.senderTimestamp;
        const qint64 txtType = message.txtType;
        QCoro::Task<std::optional<ChannelMessage>> lookup =
            database->getInboundChannelMessageByParams(secret, ownKey, senderTimestamp, message.text, txtType);
        const std::optional<ChannelMessage> existing = co_await std::move(lookup);
        if (existing) {
            AppLogger::logDebug(QStringLiteral("[MainScreen] duplicate channel message, received message has been dropped"));
            co_return MessageIntake::Outcome::dropped;
        }
        QCoro::Task<qint64> insert = database->insertIncomingChannelMessage(row, message);
        co_await std::move(insert);
        kept.inserted = true;
    }
    QCoro::Task<> touching = touchChannel(kept, database, secret);
    co_await std::move(touching);
    co_return MessageIntake::Outcome::stored;
}

// Works on a copy of the send's state taken at the start. A confirmation or attempt recorded in
// kept during the awaits is therefore not in the row written here.
QCoro::Task<MessageIntake::Outcome> storeSentDirect(KeptMessage &kept, std::shared_ptr<Database> database,
                                                   MessageIntake::Context context, MessageIntake::Found &found)
{
    const KeptMessage::SentDirect sent = std::get<KeptMessage::SentDirect>(kept.message);
    const QByteArray contactKey = sent.contactKey;
    // An own row needs no contact row: it never waits for the file's lists.
    const QByteArray ownKey = HexUtil::hexToBytes(kept.identity);
    if (!kept.inserted) {
        // The row may have gone in before the end of the process cut its journal line short. (A text of
        // this run was not stored: the same text sent again in the same second is a message of its own.)
        if (context.replayed) {
            // Reached only while inserted is unset; a replayed entry that already carries the mark
            // goes straight to the touch.
            QCoro::Task<bool> existing = database->hasOutgoingContactMessage(contactKey, ownKey, sent.senderTimestamp, sent.text);
            const bool exists = co_await std::move(existing);
            if (exists)
                co_return MessageIntake::Outcome::dropped;
        }
        // The insert takes a SentResponse, so one is rebuilt from the kept values.
        SentResponse response;
        response.sendResult = int(sent.sendResult);
        // The response carries one code, so the latest attempt's is used: codes 11, 12, 13 give
        // 13. The empty case needs its own value because back() on an empty container is
        // undefined.
        response.expectedAckCrc = sent.expectedAckCodes.empty() ? 0u : uint32_t(sent.expectedAckCodes.back());
        // A remote command is sent once and never tracked: its row stays "sending", as a stored one does.
        const bool tracked = sent.txtType == Constants::txtTypes.plain;
        // Tested in order, so a confirmation wins over a send still running: confirmed and sending
        // both true give delivered, both false give failed.
        const QString status = !tracked        ? statusSending
                               : sent.confirmed ? statusDelivered
                               : sent.sending   ? statusSending
                                                : statusFailed;
        QCoro::Task<qint64> insert = database->insertKeptOutgoingContactMessage(
            sent.attempt, contactKey, ownKey, sent.senderTimestamp, response, sent.text, sent.txtType, sent.maxAttempts, status,
            acceptedAt(sent.acceptedAt));
        // The id must be in place before rowIn runs, because the keeper's hand-over does nothing
        // while rowId is empty.
        found.rowId = co_await std::move(insert);
        kept.inserted = true;
        // Told before the touch, so the sender learns of its row even when the touch throws, and
        // once only, since a later try skips this block. The test is needed because calling an
        // empty std::function throws.
        if (found.rowIn)
            found.rowIn();
    }
    // A command, stored, does not move the node in the contact list.
    if (sent.txtType == Constants::txtTypes.plain) {
        QCoro::Task<> touching = touchContact(kept, database, contactKey);
        co_await std::move(touching);
    }
    co_return MessageIntake::Outcome::stored;
}

// The insert takes no attempt, code or status, so there is no send state to translate. The id, the
// mark and rowIn follow in the same order as for a direct text.
QCoro::Task<MessageIntake::Outcome> storeSentChannel(KeptMessage &kept, std::shared_ptr<Database> database,
                                                    MessageIntake::Context context, MessageIntake::Found &found)
{
    const KeptMessage::SentChannel sent = std::get<KeptMessage::SentChannel>(kept.message);
    const QByteArray secret = sent.channel.secret;
    // Its channel is its secret: an own row never waits for the file's lists.
    const QByteArray ownKey = HexUtil::hexToBytes(kept.identity);
    if (!kept.inserted) {
        const qint64 senderTimestamp = sent.senderTimestamp;
        // Only a replayed text is searched for; one of this run is inserted without a look.
        if (context.replayed) {
            const qint64 plain = Constants::txtTypes.plain;
            QCoro::Task<std::optional<ChannelMessage>> lookup =
                database->getChannelMessageByParams(secret, ownKey, senderTimestamp, sent.text, plain);
            const std::optional<ChannelMessage> existing = co_await std::move(lookup);
            if (existing)
                co_return MessageIntake::Outcome::dropped;
        }
        QCoro::Task<qint64> insert =
            database->insertOutgoingChannelMessage(ownKey, secret, senderTimestamp, sent.text, acceptedAt(sent.acceptedAt));
        found.rowId = co_await std::move(insert);
        kept.inserted = true;
        if (found.rowIn)
            found.rowIn();
    }
    // Also runs when the insert was done on an earlier try and only this step is left.
    QCoro::Task<> touching = touchChannel(kept, database, secret);
    co_await std::move(touching);
    co_return MessageIntake::Outcome::stored;
}

} // namespace intake_steps
} // namespace

// An exception from a step passes through to the caller, with the marks in kept showing how far it
// got. The database pointer is taken by value, so the coroutine keeps the database alive until its
// steps end.
QCoro::Task<MessageIntake::Outcome> MessageIntake::store(KeptMessage &kept, std::shared_ptr<Database> database,
                                                         Context context, Found &found)
{
    // Must come before the steps, which trust what found holds: a row left from another file would
    // make them skip the lookup in this one.
    intake_steps::forFile(found, database);
    using Steps = QCoro::Task<Outcome> (*)(KeptMessage &, std::shared_ptr<Database>, Context, Found &);
    // In the order of KeptMessage's kinds.
    static constexpr Steps steps[] = {intake_steps::storeReceivedDirect, intake_steps::storeReceivedChannel,
                                      intake_steps::storeSentDirect, intake_steps::storeSentChannel};
    // A kind added without a step fails to compile. Only the count is checked, not the order: with
    // two entries swapped, std::get in the step would throw at run time.
    static_assert(std::size(steps) == std::variant_size_v<decltype(KeptMessage::message)>);
    QCoro::Task<Outcome> storing = steps[kept.message.index()](kept, database, context, found);
    const Outcome outcome = co_await std::move(storing);
    co_return outcome;
}

// Takes both arguments by value because the keeper also starts it detached, after the entry has
// left its queue. An own text matches neither branch, so nothing happens for it.
QCoro::Task<> MessageIntake::afterStored(KeptMessage kept, Found found)
{
    if (const auto *direct = std::get_if<KeptMessage::ReceivedDirect>(&kept.message)) {
        // With no key settled there is no sender to name or re-sync.
        if (!direct->contactKey)
            co_return;
        // A message can be stored without a contact row; the notification is then left out, but
        // the re-sync below still runs by key.
        if (kept.shouldNotify && found.contact) {
            const Contact sender = *found.contact;
            // A chat contact notifies for any text type, a room only for signed plain text, and
            // other contact types not at all.
            if (sender.type == Constants::advTypes.chat) {
                QCoro::Task<> notify = NotificationManager::instance().showNotificationForContactMessage(sender, direct->message.text);
                co_await std::move(notify);
            }
            if (sender.type == Constants::advTypes.room && direct->message.txtType == Constants::txtTypes.signedPlain) {
                QCoro::Task<> notify = NotificationManager::instance().showNotificationForRoomMessage(sender, direct->message);
                co_await std::move(notify);
            }
        }
        // Does not depend on shouldNotify: a message that needs no notification still has its
        // sender re-synced.
        const QByteArray senderKey = *direct->contactKey;
        QCoro::Task<> resync = RequestManager::instance().syncContact(senderKey);
        co_await std::move(resync);
    } else if (const auto *channel = std::get_if<KeptMessage::ReceivedChannel>(&kept.message)) {
        // The notification needs the channel's row, so a message stored by its secret alone shows
        // none. Channels get no re-sync.
        if (kept.shouldNotify && found.channel) {
            const Channel row = *found.channel;
            QCoro::Task<> notify = NotificationManager::instance().showNotificationForChannelMessage(row, channel->message.text);
            co_await std::move(notify);
        }
    }
}
