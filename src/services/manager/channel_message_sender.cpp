#include "services/manager/channel_message_sender.h"

#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "services/ui/dialogs.h"
#include "store/manager/database_manager.h"

namespace ChannelMessageSender {

namespace {
/**
 * The own row, kept at once for the file the send began with: the conversation shows it whatever the
 * file does, and the keeper stores it behind what came before it. A row it replaces goes from the
 * conversation now, and from its file once that takes the deletion.
 */
void keepOwnRow(std::shared_ptr<Database> database, const Request &request, qint64 senderTimestamp, qint64 acceptedAt)
{
    KeptMessage kept;
    kept.identity = database->name();
    kept.message = KeptMessage::SentChannel{KeptChannel{request.channelIdx, request.secret, request.name}, senderTimestamp,
                                            request.text, acceptedAt};
    MessageKeeper::instance().keepSent(kept);
    if (request.replacesMessageId)
        MessageKeeper::instance().deleteReplaced(database, true, *request.replacesMessageId);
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
        if (database)
            keepOwnRow(database, request, senderTimestamp, Clock::nowMs());
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<> shown = Dialogs::errorException(failure, QStringLiteral("Failed to send message!"));
    co_await std::move(shown);
    co_return false;
}

} // namespace ChannelMessageSender
