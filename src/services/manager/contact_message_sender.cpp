#include "services/manager/contact_message_sender.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/completer.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/firmware_version_manager.h"
#include "services/manager/message_keeper.h"
#include "services/manager/request_manager.h"
#include "services/ui/dialogs.h"
#include "store/database/store_errors.h"
#include "store/manager/ack_code_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {
namespace direct_send {

constexpr auto waitBeyondSuggestedTimeout = 1000ms;

/** Where one send's own text is: its row in its file, or kept until a file of its identity takes it. */
struct OwnText {
    /** The file open when the radio took the first attempt: the row belongs to it. */
    std::shared_ptr<Database> database;
    QString identity;
    std::optional<qint64> rowId;
    /** Its number in the keeper while its row is not in its file. */
    quint64 kept = 0;
};

// A row lives in the file it was stored in: once another identity's file is open, the loop has
// nothing left to update there, and the same id in the new file is another message.
void requireItsFile(const OwnText &own)
{
    if (own.database && DatabaseManager::database() != own.database)
        throw DatabaseClosedError();
}

QByteArray ownPublicKey()
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    if (!self)
        throw DeviceNotConnectedException();
    return self->publicKey;
}

QCoro::Task<> resetPathQuietly(QByteArray publicKey)
{
    try {
        QCoro::Task<> reset = RequestManager::instance().resetContactPath(publicKey, false);
        co_await std::move(reset);
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[ContactMessageSender] path reset failed: ") + errorText(e));
    }
}

/** The suggested time-out plus a second, as the timers run it. */
QCoro::Task<> waitForAcknowledgement(uint32_t suggestedTimeoutMillis)
{
    Completer<bool> never;
    const auto wait = Clock::scaled(std::chrono::milliseconds(suggestedTimeoutMillis) + waitBeyondSuggestedTimeout);
    co_await never.wait(wait);
}

/** A row step once the file takes it; nothing once the row's file is no longer current. */
QCoro::Task<> whenWritable(std::shared_ptr<Database> database, std::function<QCoro::Task<>()> step)
{
    QCoro::Task<bool> storing = MessageKeeper::instance().storeWhenWritable(std::move(database), std::move(step));
    co_await std::move(storing);
}

/**
 * The first accepted attempt's text, kept at once: the conversation shows it whatever the file does,
 * and the keeper stores it behind what came before it. A row it replaces goes from the conversation
 * now, and from its file once that takes the deletion; a retry the radio never took keeps it.
 */
void keepFirst(std::shared_ptr<OwnText> own, const ContactMessageSender::Request &request, SentResponse sent,
               qint64 senderTimestamp, int attempts, qint64 acceptedAt)
{
    own->database = DatabaseManager::database();
    own->identity = own->database ? own->database->name() : HexUtil::bytesToHex(ownPublicKey());
    KeptMessage::SentDirect text;
    text.contactKey = request.publicKey;
    text.senderTimestamp = senderTimestamp;
    text.text = request.text;
    text.maxAttempts = attempts;
    text.expectedAckCodes = {qint64(sent.expectedAckCrc)};
    text.sendResult = sent.sendResult;
    text.acceptedAt = acceptedAt;
    KeptMessage kept;
    kept.identity = own->identity;
    kept.message = text;
    std::weak_ptr<OwnText> handle = own;
    own->kept = MessageKeeper::instance().keepSent(kept, &ContactMessageSender::instance(), [handle](qint64 rowId) {
        if (const std::shared_ptr<OwnText> stored = handle.lock()) {
            stored->rowId = rowId;
            // A send that began with no file open has its row in the file that took it.
            if (!stored->database)
                stored->database = DatabaseManager::database();
        }
    });
    if (request.replacesMessageId)
        MessageKeeper::instance().deleteReplaced(own->database, false, *request.replacesMessageId);
}

/** While the text's row is not in its file, the kept text takes the step: gives whether it did. */
QCoro::Task<bool> keptTakes(std::shared_ptr<OwnText> own, std::function<QCoro::Task<bool>(quint64)> step)
{
    if (own->rowId || !own->kept)
        co_return false;
    QCoro::Task<bool> taking = step(own->kept);
    const bool took = co_await std::move(taking);
    co_return took;
}

/** A later attempt: the kept text takes it, else its row is updated once the file takes it. */
QCoro::Task<> storeAttempt(std::shared_ptr<OwnText> own, qint64 attempt, SentResponse sent)
{
    const qint64 code = sent.expectedAckCrc;
    QCoro::Task<bool> taking = keptTakes(own, [attempt, code](quint64 kept) {
        return MessageKeeper::instance().updateSentAttempt(kept, attempt, code);
    });
    const bool keptTookIt = co_await std::move(taking);
    std::shared_ptr<Database> database = own->database;
    if (keptTookIt || !own->rowId || !database)
        co_return;
    const qint64 id = *own->rowId;
    const bool confirmedEarly = AckCodeManager::rememberContactMessageAckCode(id, code, own->identity);
    QCoro::Task<> updating = whenWritable(database, [database, attempt, code, id] {
        return database->updateContactMessage(attempt, code, id);
    });
    co_await std::move(updating);
    if (confirmedEarly)
        detachTask(MessageKeeper::instance().confirmationHeard(database, code), QStringLiteral("an early delivery"));
}

QCoro::Task<> readDelivered(std::shared_ptr<Database> database, qint64 id, std::shared_ptr<bool> delivered)
{
    QCoro::Task<std::optional<ContactMessage>> reading = database->getContactMessageById(id);
    const std::optional<ContactMessage> row = co_await std::move(reading);
    *delivered = (row && row->status == QStringLiteral("delivered")) || database->isDeliveryPending(id);
}

/** Whether a confirmation of any attempt was seen: by the kept text, a delivery still being written, or the row. */
QCoro::Task<bool> isDelivered(std::shared_ptr<OwnText> own)
{
    if (!own->rowId)
        co_return own->kept && MessageKeeper::instance().isConfirmed(own->kept);
    std::shared_ptr<Database> database = own->database;
    if (!database)
        co_return false;
    const qint64 id = *own->rowId;
    // A confirmation heard during a hold is known without the file.
    if (database->isDeliveryPending(id))
        co_return true;
    auto delivered = std::make_shared<bool>(false);
    QCoro::Task<> reading = whenWritable(database, [database, id, delivered] { return readDelivered(database, id, delivered); });
    co_await std::move(reading);
    const bool result = *delivered;
    co_return result;
}

/** No attempt was confirmed: the kept text ends as failed, or the row is marked failed once the file takes it. */
QCoro::Task<> endUnconfirmed(std::shared_ptr<OwnText> own)
{
    QCoro::Task<bool> ending = keptTakes(own, [](quint64 kept) { return MessageKeeper::instance().endSent(kept); });
    const bool keptTookIt = co_await std::move(ending);
    std::shared_ptr<Database> database = own->database;
    if (keptTookIt || !own->rowId || !database)
        co_return;
    const qint64 id = *own->rowId;
    QCoro::Task<> failing = whenWritable(database, [database, id] { return database->setMessageFailedById(id); });
    co_await std::move(failing);
}

} // namespace direct_send
} // namespace

ContactMessageSender &ContactMessageSender::instance()
{
    static ContactMessageSender *sender = new ContactMessageSender;   // outlives every screen and loop
    return *sender;
}

int ContactMessageSender::attemptsFor(bool autoRetry, bool unlimitedRetries, bool pathKnown)
{
    if (!autoRetry)
        return 1;
    return unlimitedRetries && pathKnown ? 5 : 3;
}

QCoro::Task<> ContactMessageSender::send(Request request, QPointer<QObject> context, std::function<void()> onAccepted,
                                         std::function<void()> onEnded)
{
    using namespace direct_send;
    ++m_running;
    auto own = std::make_shared<OwnText>();
    bool accepted = false;
    std::exception_ptr failure;
    try {
        const qint64 senderTimestamp = Clock::nowSeconds();
        QCoro::Task<bool> autoRetryRead = readOrDefault(Preferences::shouldAutoRetryFailedMessages());
        const bool autoRetry = co_await std::move(autoRetryRead);
        QCoro::Task<bool> resetRead = readOrDefault(Preferences::shouldResetPathOnLastMessageAttempt());
        const bool resetOnLast = co_await std::move(resetRead);
        const bool pathKnown = request.contact && request.contact->outPathLen >= 0;
        QCoro::Task<bool> unlimitedRead = FirmwareVersionManager::isUnlimitedTextMessageRetriesSupported();
        const bool unlimited = co_await std::move(unlimitedRead);
        const int attempts = attemptsFor(autoRetry, unlimited, pathKnown);
        bool delivered = false;
        for (int attempt = 0; attempt < attempts && !delivered; ++attempt) {
            if (attempt + 1 == attempts && attempts > 1 && resetOnLast) {
                QCoro::Task<> reset = resetPathQuietly(request.publicKey);
                co_await std::move(reset);
            }
            Connection &connection = ConnectionManager::instance().connection();
            QCoro::Task<SentResponse> sending =
                connection.sendTextMessage(request.publicKey, request.text, attempt, senderTimestamp);
            const SentResponse sent = co_await std::move(sending);
            // From here on no store failure fails the send: the radio has the text.
            if (!accepted) {
                accepted = true;
                keepFirst(own, request, sent, senderTimestamp, attempts, Clock::nowMs());
                if (context && onAccepted)
                    onAccepted();
            } else {
                requireItsFile(*own);
                QCoro::Task<> updating = storeAttempt(own, attempt, sent);
                co_await std::move(updating);
            }
            QCoro::Task<> waiting = waitForAcknowledgement(sent.suggestedTimeoutMillis);
            co_await std::move(waiting);
            requireItsFile(*own);
            QCoro::Task<bool> reading = isDelivered(own);
            delivered = co_await std::move(reading);
        }
        if (!delivered) {
            QCoro::Task<> ending = endUnconfirmed(own);
            co_await std::move(ending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = Dialogs::errorException(failure, QStringLiteral("Failed to send message!"));
        co_await std::move(shown);
        // A text the radio took that can no longer be confirmed by this loop reads failed and can be
        // retried; a late confirmation still marks it delivered.
        if (accepted) {
            try {
                QCoro::Task<> ending = endUnconfirmed(own);
                co_await std::move(ending);
            } catch (const std::exception &e) {
                AppLogger::logDebug(QStringLiteral("[ContactMessageSender] marking failed: ") + errorText(e));
            }
        }
    }
    --m_running;
    if (context && onEnded)
        onEnded();
    Q_EMIT loopEnded();
}
