#include "services/manager/channel_message_sender.h"

#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "services/ui/dialogs.h"
#include "store/database/store_errors.h"
#include "store/manager/database_manager.h"

namespace ChannelMessageSender {

QCoro::Task<bool> send(Request request)
{
    std::exception_ptr failure;
    try {
        std::shared_ptr<Database> database = DatabaseManager::database();
        const qint64 senderTimestamp = Clock::nowSeconds();
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<> sending = connection.sendChannelTextMessage(int(request.channelIdx), senderTimestamp, request.text);
        co_await std::move(sending);
        if (!database)
            co_return true;
        // The row belongs to the identity it was sent as: another file opened meanwhile gets nothing.
        if (DatabaseManager::database() != database)
            throw DatabaseClosedError();
        const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
        if (!self)
            throw DeviceNotConnectedException();
        QCoro::Task<qint64> inserting =
            database->insertOutgoingChannelMessage(self->publicKey, request.secret, senderTimestamp, request.text);
        co_await std::move(inserting);
        if (request.replacesMessageId) {
            QCoro::Task<> removing = database->deleteChannelMessageById(*request.replacesMessageId);
            co_await std::move(removing);
        }
        QCoro::Task<int> touching = database->updateChannelLastMessageSentOrReceivedAt(request.secret);
        co_await std::move(touching);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<> shown = Dialogs::errorException(failure, QStringLiteral("Failed to send message!"));
    co_await std::move(shown);
    co_return false;
}

} // namespace ChannelMessageSender
