/*
 * Runs a channel conversation's screen, from opening it to the actions on its messages. The
 * channel travels to the view as a map and must be set before componentComplete, which follows the
 * channel's row by its secret and starts init. From there m_page fills m_model and reports back
 * through onMessagesShown, which also updates the read state. Sending, mentions and drafts share
 * m_composerText, while actions on a message look it up in the model by id. Work that outlasts a
 * wait checks a QPointer or uses copies, since the screen may be gone by then.
 */
#include "channel_messages_screen_state.h"

#include "channel_message_bubble.h"
#include "conversation_actions.h"
#include "conversation_composer.h"
#include "kept_rows.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/channel_message_sender.h"
#include "services/manager/connection_manager.h"
#include "services/manager/notification_manager.h"
#include "services/utils/channel_notification_setting.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "store/utils/channel_util_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/channels/channel_notification_settings_screen_state.h"
#include "ui/screens/channels/channel_participants_screen_state.h"
#include "ui/screens/channels/rename_channel_screen_state.h"
#include "ui/screens/channels/share_channel_screen_state.h"
#include "ui/screens/channels/heard_repeats_screen_state.h"
#include "ui/screens/main/channel_list_item_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString ChannelMessagesScreen::routeName(qint64 channelIdx)
{
    return QStringLiteral("/channels/") + QString::number(channelIdx);
}

// The keys must match those in channelFromMap. The secret travels as hex text, and an unset
// optional is left out, not stored as 0 or an empty string, so that the way back can tell unset
// from empty.
QVariantMap ChannelMessagesScreen::channelToMap(const Channel &channel)
{
    QVariantMap map{{QStringLiteral("id"), channel.id},
                    {QStringLiteral("channelIdx"), channel.channelIdx},
                    {QStringLiteral("name"), channel.name},
                    {QStringLiteral("secretHex"), HexUtil::bytesToHex(channel.secret)},
                    {QStringLiteral("isNewMessageNotificationEnabled"), channel.isNewMessageNotificationEnabled},
                    {QStringLiteral("isSelfMentionNotificationEnabled"), channel.isSelfMentionNotificationEnabled}};
    if (channel.lastMessageSentOrReceivedAt)
        map.insert(QStringLiteral("lastMessageSentOrReceivedAt"), *channel.lastMessageSentOrReceivedAt);
    if (channel.draftMessageText)
        map.insert(QStringLiteral("draftMessageText"), *channel.draftMessageText);
    return map;
}

Channel ChannelMessagesScreen::channelFromMap(const QVariantMap &map)
{
    Channel channel;
    channel.id = map.value(QStringLiteral("id")).toLongLong();
    channel.channelIdx = map.value(QStringLiteral("channelIdx")).toLongLong();
    channel.name = map.value(QStringLiteral("name")).toString();
    channel.secret = HexUtil::hexToBytes(map.value(QStringLiteral("secretHex")).toString());
    // A map without this key means notifications are on; the same holds for mentions below.
    channel.isNewMessageNotificationEnabled = map.value(QStringLiteral("isNewMessageNotificationEnabled"), true).toBool();
    channel.isSelfMentionNotificationEnabled = map.value(QStringLiteral("isSelfMentionNotificationEnabled"), true).toBool();
    if (map.contains(QStringLiteral("lastMessageSentOrReceivedAt")))
        channel.lastMessageSentOrReceivedAt = map.value(QStringLiteral("lastMessageSentOrReceivedAt")).toLongLong();
    if (map.contains(QStringLiteral("draftMessageText")))
        channel.draftMessageText = map.value(QStringLiteral("draftMessageText")).toString();
    return channel;
}

QCoro::Task<> ChannelMessagesScreen::open(Channel channel)
{
    // Awaited before the push, so the channel's notifications are dealt with before its screen
    // appears.
    QCoro::Task<> dismissing = NotificationManager::instance().dismissNotificationsForChannel(channel.id);
    co_await std::move(dismissing);
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ChannelMessagesScreen")));
    const QVariantMap properties{{QStringLiteral("channel"), channelToMap(channel)}};
    QCoro::Task<std::optional<QVariant>> pushed =
        NavigationHost::instance()->push(view, properties, routeName(channel.channelIdx));
    co_await std::move(pushed);
}

ChannelMessagesScreenState::ChannelMessagesScreenState(QObject *parent)
    : QObject(parent), m_page(m_model, this, [this](bool first) { onMessagesShown(first); })
{
    // These cover rows that come or go; a change inside an existing row does not raise
    // messagesChanged from here.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ChannelMessagesScreenState::messagesChanged);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &ChannelMessagesScreenState::messagesChanged);
}

ChannelMessagesScreenState::~ChannelMessagesScreenState()
{
    // The lambda holds its own copy of the secret, so the write does not need this object, which
    // is being destroyed.
    ConversationComposer::saveDraftWhenEnabled(m_database, m_composerText,
                                               [secret = m_channel.secret](Database &database, QString text) {
                                                   return database.saveChannelDraftMessageText(secret, text);
                                               });
}

void ChannelMessagesScreenState::setChannelMap(const QVariantMap &map)
{
    m_channel = ChannelMessagesScreen::channelFromMap(map);
    Q_EMIT channelChanged();
}

QString ChannelMessagesScreenState::iconName() const { return ChannelListItemState::iconNameFor(m_channel); }

bool ChannelMessagesScreenState::isHashtagChannel() const { return ChannelUtil::isHashtagChannel(m_channel); }

// The name counts in UTF-8 bytes, not characters: "Bob" takes 3 and leaves 144, "Zoë" takes 4 and
// leaves 143. The 2 is the ": " between name and text, and one more byte is held back. Without
// self info the limit is 147.
int ChannelMessagesScreenState::maxMessageBytesFor(const std::optional<SelfInfoResponse> &self)
{
    // The radio sends "name: text" in at most 150 bytes.
    const int nameBytes = self ? int(self->name.toUtf8().size()) : 0;
    return 150 - nameBytes - 2 - 1;
}

void ChannelMessagesScreenState::setComposerText(const QString &text)
{
    if (text == m_composerText)
        return;
    // Stored before the signal, so that listeners reading the text or the counter see the new
    // value. As long as the history's names are unread and no read is running, each change to a
    // text with an "@" starts a read, which also gives a failed one another try.
    m_composerText = text;
    Q_EMIT composerTextChanged();
    // The first "@" asks for the names of the whole history, beyond the loaded pages.
    if (!m_historySenderNames && !m_readingHistorySenderNames && text.contains(QLatin1Char('@')))
        detachTask(readHistorySenderNames(), QStringLiteral("the channel's sender names"));
}

QString ChannelMessagesScreenState::counterText() const
{
    return ConversationComposer::counterText(m_composerText, m_maxMessageBytes);
}

bool ChannelMessagesScreenState::composerOverLimit() const
{
    return ConversationComposer::overLimit(m_composerText, m_maxMessageBytes);
}

QStringList ChannelMessagesScreenState::mentionSuggestions(const QString &text, int cursor, const QStringList &names)
{
    if (cursor < 0 || cursor > text.size())
        return {};
    // Only the text before the cursor counts, so an "@" further on is ignored.
    const QString before = text.left(cursor);
    const qsizetype at = before.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    // Everything from the last "@" to the cursor is the query, spaces included. For "hi @bo" with
    // the cursor at 6 it is "bo", which finds "Bob" and also "Jimbo", since a match may sit
    // anywhere in the name.
    const QString query = before.mid(at + 1).toLower();
    if (query.isEmpty())
        return names;
    QStringList matching;
    for (const QString &name : names)
        if (name.toLower().contains(query))
            matching << name;
    return matching;
}

// Replaces the stretch from the last "@" up to the cursor with the full tag. For "hi @bo there",
// cursor 6 and "Bob", the "@" is at 3 and the result is "hi @[Bob] there" with the cursor at 3 + 6
// = 9, just after the tag. Without an "@" the text stays and the cursor is only brought into
// range.
ChannelMessagesScreenState::MentionChoice ChannelMessagesScreenState::applyMention(const QString &text, int cursor,
                                                                                   const QString &name)
{
    const int end = std::clamp(cursor, 0, int(text.size()));
    const qsizetype at = text.left(end).lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {text, end};
    const QString tag = QStringLiteral("@[") + name + QLatin1Char(']');
    return {text.left(at) + tag + text.mid(end), int(at + tag.size())};
}

QString ChannelMessagesScreenState::replyText(const QString &senderName, const QString &composerText)
{
    return QStringLiteral("@[") + senderName + QStringLiteral("] ") + composerText;
}

// Two flags move together under one signal: m_isSending for a send of either kind, m_composerWaits
// only for one that takes the composer's text. Sending a message again therefore sets the first
// and not the second, and ending a send clears both.
void ChannelMessagesScreenState::setIsSending(bool sending, bool composerText)
{
    if (sending == m_isSending && (sending && composerText) == m_composerWaits)
        return;
    m_isSending = sending;
    m_composerWaits = sending && composerText;
    Q_EMIT isSendingChanged();
}

void ChannelMessagesScreenState::componentComplete()
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    m_maxMessageBytes = maxMessageBytesFor(self);
    // The text has not changed, but the counter and the over-limit state depend on the limit just
    // set.
    Q_EMIT composerTextChanged();
    // The own identity goes in before init starts the page, so that rows are judged against it
    // from the first one on.
    m_model.setSelfInfo(self);
    m_model.setOwnKeyHex(self ? HexUtil::bytesToHex(self->publicKey) : QString());
    m_database = DatabaseManager::database();
    if (m_database) {
        QPointer<ChannelMessagesScreenState> guard(this);
        // A callback without a row keeps the last known channel, so the open screen still has a
        // name and a secret to work with. The guard covers a callback that comes after this object
        // has ended.
        m_channelSubscription = m_database->watchChannel(m_channel.secret, [guard](const std::optional<Channel> &row) {
            if (!guard || !row)
                return;
            guard->m_channel = *row;
            Q_EMIT guard->channelChanged();
        });
    }
    // Nothing will be read: the empty state shows at once.
    if (!m_database)
        m_model.markLoaded();
    // Comes last because the task may run right away, up to its first wait, and uses the model and
    // database set up above.
    detachTask(init(), QStringLiteral("opening a channel conversation"));
}

QCoro::Task<> ChannelMessagesScreenState::init()
{
    QPointer<ChannelMessagesScreenState> self(this);
    QCoro::Task<bool> readingHops = readOrDefault(Preferences::shouldShowChannelMessageHops());
    const bool hops = co_await std::move(readingHops);
    if (!self)
        co_return;
    m_showHops = hops;
    // Set before the page starts, so the first rows already appear with the right time line.
    m_model.setShowHops(hops);
    Q_EMIT showHopsChanged();
    std::shared_ptr<Database> database = m_database;
    if (!database)
        co_return;
    const QByteArray secret = m_channel.secret;
    // Copied now because the channel's watch may replace m_channel during the waits that follow.
    const std::optional<QString> draft = m_channel.draftMessageText;
    // The read state, the oldest unread message and the newest page come from one walk of the store.
    m_page.start(
        [database, secret](ConversationPage<ChannelMessage>::Handler onUpdate, Database::ErrorHandler onError) {
            return database->watchChannelConversation(secret, pageSize, std::move(onUpdate), std::move(onError));
        },
        [this](const PageUpdate<ChannelMessage> &opened) {
            m_oldestUnreadMessageId = opened.oldestUnreadId;
            m_model.setOldestUnreadMessageId(m_oldestUnreadMessageId);
        });
    // Both lookups take the database's name, and the first also the channel's secret, so they do
    // not depend on this object's fields.
    m_page.followKept([identity = database->name(), secret] { return KeptRows::channel(identity, secret); },
                      [identity = database->name()] { return KeptRows::replaced(identity, true); });
    QCoro::Task<bool> readingDrafts = readOrDefault(Preferences::shouldSaveDraftMessages());
    const bool drafts = co_await std::move(readingDrafts);
    // The object is checked first, as setComposerText touches its members. A draft comes back only
    // when the setting is on and the draft is not empty.
    if (self && drafts && draft && !draft->isEmpty())
        setComposerText(*draft);
}

void ChannelMessagesScreenState::onMessagesShown(bool first)
{
    // An emptied history leaves no senders to name.
    if (m_model.rowCount() == 0)
        m_historySenderNames = QStringList();
    Q_EMIT messagesChanged();
    if (first)
        Q_EMIT messagesLoaded();
    // Runs for each report of the page, not just the first, so messages that arrive while the
    // screen is open are also covered.
    detachTask(updateReadState(), QStringLiteral("the channel's read state"));
}

QCoro::Task<> ChannelMessagesScreenState::updateReadState()
{
    // The local pointer keeps the database alive until the write has finished, even if the screen
    // closes meanwhile.
    if (std::shared_ptr<Database> database = m_database) {
        QCoro::Task<> writing = database->updateChannelMessagesReadState(m_channel.secret);
        co_await std::move(writing);
    }
}

QCoro::Task<> ChannelMessagesScreenState::loadOlderMessages()
{
    m_page.loadOlder();
    co_return;
}

// Sends one text at a time; a call during a running send is dropped, not queued. clearComposer is
// true for the composer's own text and false for a message sent again. replacesMessageId names the
// row that the new message stands in for.
QCoro::Task<> ChannelMessagesScreenState::sendTextMessage(bool clearComposer, QString text,
                                                          std::optional<qint64> replacesMessageId)
{
    if (text.isEmpty() || m_isSending || (replacesMessageId && m_model.isBeingReplaced(*replacesMessageId)))
        co_return;
    // Until the radio's answer nothing typed could be told from the text sent.
    setIsSending(true, clearComposer);
    // The row sent again offers no second "Send Again"; once the radio took it the row is gone, else it stays.
    if (replacesMessageId)
        m_model.setBeingReplaced(*replacesMessageId, true);
    QPointer<ChannelMessagesScreenState> self(this);
    // Kept in the frame until the send has finished, with copies of the channel's values, so the
    // send does not rely on this object.
    ChannelMessageSender::Request request{.channelIdx = m_channel.channelIdx, .secret = m_channel.secret,
                                          .name = m_channel.name, .text = text, .replacesMessageId = replacesMessageId};
    QCoro::Task<bool> sending = ChannelMessageSender::send(request);
    const bool sent = co_await std::move(sending);
    if (!self)
        co_return;
    // Cleared only on success, so a text that could not be sent stays in the composer for another
    // try.
    if (sent && clearComposer)
        setComposerText(QString());
    if (replacesMessageId)
        m_model.setBeingReplaced(*replacesMessageId, false);
    setIsSending(false);
}

// Passes the stored text whole, as an own row carries no sender prefix to cut off. The composer is
// left alone, so a text being typed survives.
QCoro::Task<> ChannelMessagesScreenState::retryMessage(ChannelMessage message)
{
    return sendTextMessage(false, message.text_, message.id);
}

QCoro::Task<> ChannelMessagesScreenState::deleteMessage(ChannelMessage message)
{
    // Captures the id alone, so the deletion needs neither the message nor this object later on.
    return ConversationActions::deleteMessage(
        m_database, [id = message.id](Database &database) { return database.deleteChannelMessageById(id); });
}

QCoro::Task<> ChannelMessagesScreenState::deleteMessageHistory()
{
    return ConversationActions::deleteMessageHistory(
        m_database, [secret = m_channel.secret](Database &database) { return database.deleteChannelMessageHistory(secret); });
}

QCoro::Task<> ChannelMessagesScreenState::blockSender(ChannelMessage message)
{
    std::shared_ptr<Database> database = m_database;
    // Reads the message as a received one, so the caller must not pass an own message. The name,
    // the secret and the database are taken before the dialog opens; nothing after that wait
    // touches this object, which is why no guard is needed.
    const QString name = ChannelMessageBubble::senderName(message, false);
    const QByteArray secret = m_channel.secret;
    if (!database)
        co_return;
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to block this sender? You will no longer receive messages from them in "
                       "this channel. Existing messages will not be deleted."),
        QStringLiteral("Block ") + name);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    // The block is stored by sender name within this channel's secret, not by a key of the sender.
    QCoro::Task<qint64> blocking = database->blockChannelMessageSender(secret, name);
    co_await std::move(blocking);
    const QString done = name + QStringLiteral(" has been blocked!");
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(done);
    co_await std::move(shown);
}

QColor ChannelMessagesScreenState::mentionTint(bool dark)
{
    // fromRgba keeps the alpha in the top byte; building the colour from the plain number would
    // make it opaque.
    return QColor::fromRgba(ChannelMessageBubble::mentionTint(dark));
}

QColor ChannelMessagesScreenState::mentionBar(bool dark) { return QColor::fromRgba(ChannelMessageBubble::mentionBar(dark)); }

QStringList ChannelMessagesScreenState::getUniqueSenderNames() const
{
    // Until the history has been read this offers the senders of the loaded rows alone.
    return m_model.uniqueSenderNames(m_historySenderNames.value_or(QStringList()));
}

QCoro::Task<> ChannelMessagesScreenState::readHistorySenderNames()
{
    std::shared_ptr<Database> database = m_database;
    // A reference into the manager, so it is used only before the wait below.
    const std::optional<SelfInfoResponse> &own = ConnectionManager::instance().currentSelfInfo();
    // Without an own key every row would name a sender, the user's own too.
    if (m_historySenderNames || !database || !own)
        co_return;
    QPointer<ChannelMessagesScreenState> self(this);
    // Keeps setComposerText from starting another read for each letter typed after the "@".
    m_readingHistorySenderNames = true;
    QCoro::Task<QStringList> reading = database->getChannelSenderNames(m_channel.secret, own->publicKey);
    QStringList names;
    try {
        names = co_await std::move(reading);
    } catch (...) {
        // Cleared on failure too, or typing an "@" would never start a read again. The error still
        // goes on to the caller, which decides what to do with it.
        if (self)
            m_readingHistorySenderNames = false;
        throw;
    }
    if (!self)
        co_return;
    m_readingHistorySenderNames = false;
    // The history may have been emptied during the read, in which case onMessagesShown has already
    // set an empty list that these older names must not replace.
    if (!m_historySenderNames)
        m_historySenderNames = names;
    // The offered names follow the message count.
    Q_EMIT messagesChanged();
}

QStringList ChannelMessagesScreenState::suggestionsFor(const QString &text, int cursor) const
{
    return mentionSuggestions(text, cursor, getUniqueSenderNames());
}

int ChannelMessagesScreenState::chooseSuggestion(const QString &text, int cursor, const QString &name)
{
    const MentionChoice choice = applyMention(text, cursor, name);
    setComposerText(choice.text);
    // Setting the text raises a signal whose listeners may change it again, so the cursor is
    // capped by what the composer holds now.
    return std::min(choice.cursor, int(m_composerText.size()));
}

void ChannelMessagesScreenState::sendPressed()
{
    detachTask(sendTextMessage(true, m_composerText), QStringLiteral("sending a channel message"));
}

// The id comes as a double, the number type of QML's JavaScript, which holds whole numbers exactly
// up to 2^53. A kept row is skipped, and an id no longer in the model does nothing.
void ChannelMessagesScreenState::sendAgainPressed(double messageId)
{
    if (MessageListModelBase::isKeptId(qint64(messageId)))
        return;
    if (const std::optional<ChannelMessage> message = m_model.messageById(qint64(messageId)))
        detachTask(retryMessage(*message), QStringLiteral("sending a channel message again"));
}

void ChannelMessagesScreenState::copyPressed(double messageId)
{
    // Copies what the bubble shows: for a received "Bob: hi" that is "hi", without the sender.
    if (const std::optional<ChannelMessage> message = m_model.messageById(qint64(messageId)))
        detachTask(ClipboardUtil::copy(ChannelMessageBubble::text(*message, m_model.isOutgoing(*message))),
                   QStringLiteral("copying a message"));
}

void ChannelMessagesScreenState::replyPressed(double messageId)
{
    const std::optional<ChannelMessage> message = m_model.messageById(qint64(messageId));
    if (!message || m_model.isOutgoing(*message))
        return;
    // The mention goes in front of what is already typed, so replying to Bob and then to Ann with
    // "hi" in the composer gives "@[Ann] @[Bob] hi".
    setComposerText(replyText(ChannelMessageBubble::senderName(*message, false), m_composerText));
    Q_EMIT composerFocusWanted();
}

void ChannelMessagesScreenState::blockSenderPressed(double messageId)
{
    const std::optional<ChannelMessage> message = m_model.messageById(qint64(messageId));
    // Own messages are left out here, as blockSender would read their text as if it held a
    // sender's name.
    if (message && !m_model.isOutgoing(*message))
        detachTask(blockSender(*message), QStringLiteral("blocking a sender"));
}

void ChannelMessagesScreenState::deletePressed(double messageId)
{
    if (MessageListModelBase::isKeptId(qint64(messageId)))
        return;
    if (const std::optional<ChannelMessage> message = m_model.messageById(qint64(messageId)))
        detachTask(deleteMessage(*message), QStringLiteral("deleting a message"));
}

void ChannelMessagesScreenState::deleteHistoryPressed()
{
    detachTask(deleteMessageHistory(), QStringLiteral("deleting the message history"));
}

void ChannelMessagesScreenState::olderMessagesWanted()
{
    detachTask(loadOlderMessages(), QStringLiteral("reading older messages"));
}

QString ChannelMessagesScreenState::notificationsText() const
{
    return ChannelNotificationSetting::fromChannel(m_channel).toString();
}

void ChannelMessagesScreenState::sharePressed()
{
    detachTask(ShareChannelScreen::open(m_channel), QStringLiteral("sharing a channel"));
}

void ChannelMessagesScreenState::renamePressed()
{
    detachTask(RenameChannelScreen::open(m_channel), QStringLiteral("renaming a channel"));
}

QCoro::Task<> ChannelMessagesScreenState::openParticipants()
{
    QPointer<ChannelMessagesScreenState> self(this);
    try {
        // Awaited so that the list can include senders beyond the loaded pages; it returns at once
        // when the names have been read before.
        QCoro::Task<> reading = readHistorySenderNames();
        co_await std::move(reading);
    } catch (...) {
        // The list still opens, with the senders of the loaded pages.
        AppLogger::logDebug(QStringLiteral("[ChannelMessages] the history's senders could not be read: ")
                            + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    QCoro::Task<std::optional<QVariant>> opening = ChannelParticipantsScreen::open(m_channel, getUniqueSenderNames());
    co_await std::move(opening);
}

void ChannelMessagesScreenState::participantsPressed()
{
    detachTask(openParticipants(), QStringLiteral("the participants"));
}

void ChannelMessagesScreenState::blockedSendersPressed()
{
    detachTask(BlockedChannelSendersScreen::open(m_channel), QStringLiteral("the blocked senders"));
}

void ChannelMessagesScreenState::notificationsPressed()
{
    detachTask(ChannelNotificationSettingsScreen::open(m_channel), QStringLiteral("the channel's notifications"));
}

void ChannelMessagesScreenState::heardRepeatsPressed(double messageId)
{
    if (MessageListModelBase::isKeptId(qint64(messageId)))
        return;
    const std::optional<ChannelMessage> message = m_model.messageById(qint64(messageId));
    // Repeats belong to own messages only; for a received one viewPathsPressed is the counterpart.
    if (message && m_model.isOutgoing(*message))
        detachTask(HeardRepeatsScreen::open(message->id), QStringLiteral("the heard repeats"));
}

void ChannelMessagesScreenState::viewPathsPressed(double messageId)
{
    const std::optional<ChannelMessage> message = m_model.messageById(qint64(messageId));
    if (message && !m_model.isOutgoing(*message))
        detachTask(HeardViaScreen::open(message->id, ChannelMessageBubble::senderName(*message, false)), QStringLiteral("the message's paths"));
}
