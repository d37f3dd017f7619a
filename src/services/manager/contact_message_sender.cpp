#include "services/manager/contact_message_sender.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/completer.h"
#include "services/manager/connection_manager.h"
#include "services/manager/firmware_version_manager.h"
#include "services/manager/request_manager.h"
#include "services/ui/dialogs.h"
#include "store/database/store_errors.h"
#include "store/manager/ack_code_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto waitBeyondSuggestedTimeout = 1000ms;

std::shared_ptr<Database> requireDatabase()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        throw StoreError(QStringLiteral("No database is open"));
    return database;
}

// A row lives in the file it was stored in: once another identity's file is open, the loop has
// nothing left to update there, and the same id in the new file is another message.
std::shared_ptr<Database> databaseOfRow(const std::shared_ptr<Database> &stored)
{
    if (!stored)
        return requireDatabase();
    if (DatabaseManager::database() != stored)
        throw DatabaseClosedError();
    return stored;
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
    ++m_running;
    std::optional<qint64> messageId;
    std::shared_ptr<Database> database;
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
            database = databaseOfRow(database);
            bool confirmedEarly = false;
            if (!messageId) {
                QCoro::Task<qint64> inserting = database->insertOutgoingContactMessage(
                    attempt, request.publicKey, ownPublicKey(), senderTimestamp, sent, request.text, 0, attempts);
                messageId = co_await std::move(inserting);
                confirmedEarly =
                    AckCodeManager::rememberContactMessageAckCode(*messageId, sent.expectedAckCrc, database->name());
                // The replaced row goes only now, so a retry the radio never took keeps it.
                if (request.replacesMessageId) {
                    QCoro::Task<> removing = database->deleteContactMessageById(*request.replacesMessageId);
                    co_await std::move(removing);
                }
                QCoro::Task<int> touching = database->updateContactLastMessageSentOrReceivedAt(request.publicKey);
                co_await std::move(touching);
                if (context && onAccepted)
                    onAccepted();
            } else {
                confirmedEarly =
                    AckCodeManager::rememberContactMessageAckCode(*messageId, sent.expectedAckCrc, database->name());
                QCoro::Task<> updating = database->updateContactMessage(attempt, sent.expectedAckCrc, *messageId);
                co_await std::move(updating);
            }
            if (confirmedEarly) {
                // The radio confirmed this attempt before its code was remembered (often in the sent
                // response's own chunk); the row read after the wait then says delivered.
                QCoro::Task<> delivering = database->setMessageDeliveredByAckCode(sent.expectedAckCrc);
                co_await std::move(delivering);
            }
            QCoro::Task<> waiting = waitForAcknowledgement(sent.suggestedTimeoutMillis);
            co_await std::move(waiting);
            database = databaseOfRow(database);
            QCoro::Task<std::optional<ContactMessage>> reading = database->getContactMessageById(*messageId);
            const std::optional<ContactMessage> row = co_await std::move(reading);
            delivered = row && row->status == QStringLiteral("delivered");
        }
        if (!delivered) {
            database = databaseOfRow(database);
            QCoro::Task<> failing = database->setMessageFailedById(*messageId);
            co_await std::move(failing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A stored row that can no longer be acknowledged by this loop reads failed and can be
        // retried; a late acknowledgement still marks it delivered.
        if (messageId && database) {
            try {
                QCoro::Task<> failing = database->setMessageFailedById(*messageId);
                co_await std::move(failing);
            } catch (const std::exception &e) {
                AppLogger::logDebug(QStringLiteral("[ContactMessageSender] marking failed: ") + errorText(e));
            }
        }
        QCoro::Task<> shown = Dialogs::errorException(failure, QStringLiteral("Failed to send message!"));
        co_await std::move(shown);
    }
    --m_running;
    if (context && onEnded)
        onEnded();
    Q_EMIT loopEnded();
}
