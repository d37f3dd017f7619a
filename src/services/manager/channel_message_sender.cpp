#include "services/manager/channel_message_sender.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "services/ui/dialogs.h"
#include "store/database/store_errors.h"
#include "store/manager/database_manager.h"

namespace ChannelMessageSender {

namespace {
/** The own row in the file the send began with: stored, or kept (with the steps done) until it takes it. */
QCoro::Task<> storeOwnRow(std::shared_ptr<Database> database, Request request, qint64 senderTimestamp)
{
    KeptMessage kept;
    kept.identity = database->name();
    kept.message = KeptMessage::SentChannel{KeptChannel{request.channelIdx, request.secret, request.name}, senderTimestamp,
                                            request.text};
    // Another identity's file opened meanwhile gets nothing: the row waits for its own.
    const bool itsFile = DatabaseManager::database() == database && database->isWritable() && !database->isInUse();
    // A hold may begin just now: while the insert waits on it the text is on disk all the same.
    const quint64 ahead = itsFile ? MessageKeeper::instance().journalAhead(kept) : 0;
    try {
        if (itsFile) {
            QCoro::Task<qint64> inserting =
                database->insertOutgoingChannelMessage(HexUtil::hexToBytes(kept.identity), request.secret, senderTimestamp, request.text);
            co_await std::move(inserting);
            kept.inserted = true;
            QCoro::Task<int> touching = database->updateChannelLastMessageSentOrReceivedAt(request.secret);
            co_await std::move(touching);
            kept.touched = true;
        }
    } catch (const StoreError &e) {
        AppLogger::logDebug(QStringLiteral("[ChannelMessageSender] the sent text is kept: ") + errorText(e));
    }
    if (!kept.touched)
        MessageKeeper::instance().keepSent(kept);
    MessageKeeper::instance().endAhead(kept.identity, ahead);
    if (request.replacesMessageId) {
        const qint64 id = *request.replacesMessageId;
        QCoro::Task<> removing = MessageKeeper::instance().storeNowOrLater(
            database, [database, id] { return database->deleteChannelMessageById(id); },
            QStringLiteral("deleting a channel message sent again"));
        co_await std::move(removing);
    }
}
} // namespace

QCoro::Task<bool> send(Request request)
{
    std::exception_ptr failure;
    try {
        std::shared_ptr<Database> database = DatabaseManager::database();
        const qint64 senderTimestamp = Clock::nowSeconds();
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<> sending = connection.sendChannelTextMessage(int(request.channelIdx), senderTimestamp, request.text);
        co_await std::move(sending);
        // From here on no store failure fails the send: the radio has the text.
        if (database) {
            QCoro::Task<> storing = storeOwnRow(database, request, senderTimestamp);
            co_await std::move(storing);
        }
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<> shown = Dialogs::errorException(failure, QStringLiteral("Failed to send message!"));
    co_await std::move(shown);
    co_return false;
}

} // namespace ChannelMessageSender
