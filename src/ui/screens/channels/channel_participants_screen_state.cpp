/*
 * Backs two screens about the senders of one channel: the participants who wrote in it and the
 * names blocked there. The open functions hand the channel to a view as properties, its secret as
 * hex text, and the state object decodes that secret and uses it to subscribe to the stored
 * blocked senders. Each delivery replaces the shared blocked list, then rebuilds the rows through
 * the virtual showRows. Blocking and unblocking ask first and then write to the database; they
 * never touch the rows, so a change shows once the subscription delivers it. The secret has to be
 * set before start(), which reads it once.
 */
#include "ui/screens/channels/channel_participants_screen_state.h"

#include "radio/utils/channel_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

#include <algorithm>

namespace {
const QString noDatabaseText = QStringLiteral("No radio is connected, so nothing was changed.");

// Adds the two properties both screens need, under the names ChannelSendersState declares for
// them. This is a plain function that returns the task of push, not a coroutine, so its reference
// parameters are read only before it returns.
QCoro::Task<std::optional<QVariant>> pushFor(const QString &screenClass, const Channel &channel, QVariantMap properties)
{
    properties.insert(QStringLiteral("channelSecretHex"), QString::fromLatin1(channel.secret.toHex()));
    properties.insert(QStringLiteral("channelName"), channel.name);
    const QUrl view(ScreenUtil::viewUrl(screenClass));
    return NavigationHost::instance()->push(view, std::move(properties), NavigationHost::routeFor(screenClass));
}

// Names that differ only in case compare equal here, and the stable sort leaves them in the order
// they came in. A plain comparison would put "Zoe" before "adam", since capitals sort first.
void sortByLowerName(QStringList &names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
}

// Gives an empty name while no self info is known, which callers must not take for a real name.
QString ownName()
{
    const auto &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QString();
}

/** Asks, then blocks or unblocks on the open database and says so; with none open, says nothing changed. */
QCoro::Task<> changeAfterAsking(bool blocking, QByteArray secret, QString name)
{
    const QString question = blocking
        ? QStringLiteral("Are you sure you want to block this sender? You will no longer receive messages from them in "
                         "this channel. Existing messages will not be deleted.")
        : QStringLiteral("Are you sure you want to unblock this sender?");
    const QString title = (blocking ? QStringLiteral("Block ") : QStringLiteral("Unblock ")) + name;
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(question, title);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    // Fetched only after the answer, so the change goes to the database that is open then, not to
    // one that was open when the dialog appeared. The shared pointer keeps it alive across the
    // waits below.
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(noDatabaseText);
        co_await std::move(shown);
        co_return;
    }
    // A co_await is not allowed inside a catch handler, so the exception is kept here and shown
    // after the try block.
    std::exception_ptr failure;
    try {
        if (blocking) {
            QCoro::Task<qint64> writing = database->blockChannelMessageSender(secret, name);
            co_await std::move(writing);
        } else {
            QCoro::Task<> writing = database->unblockChannelMessageSender(secret, name);
            co_await std::move(writing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    const QString done = name + (blocking ? QStringLiteral(" has been blocked!") : QStringLiteral(" has been unblocked!"));
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(done);
    co_await std::move(shown);
}
} // namespace

QString ChannelParticipantsScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("ChannelParticipantsScreen"));
}

QCoro::Task<std::optional<QVariant>> ChannelParticipantsScreen::open(Channel channel, QStringList senderNames)
{
    return pushFor(QStringLiteral("ChannelParticipantsScreen"), channel,
                   {{QStringLiteral("senderNames"), senderNames}});
}

// Texts such as "Zoe: hi", "adam: yo" and "Zoe: again" give "adam", "Zoe". The own key is compared
// exactly, so a key in upper-case hex would not filter out messages stored with a lower-case one.
QStringList ChannelParticipantsScreen::senderNamesOf(const QList<ChannelMessage> &messages, const QString &ownKeyHex)
{
    QStringList names;
    for (const ChannelMessage &message : messages) {
        if (message.from == ownKeyHex)
            continue;
        const QString name = ChannelUtil::getChannelMessageSenderName(message.text_);
        // Duplicates are matched with case, so "Bob" and "bob" stay two participants, as they do
        // when showRows compares them with the blocked names.
        if (!names.contains(name))
            names.append(name);
    }
    sortByLowerName(names);
    return names;
}

QString BlockedChannelSendersScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("BlockedChannelSendersScreen"));
}

QCoro::Task<std::optional<QVariant>> BlockedChannelSendersScreen::open(Channel channel)
{
    return pushFor(QStringLiteral("BlockedChannelSendersScreen"), channel, {});
}

// Both arguments are taken by value and moved into the coroutine, so the caller's own strings may
// go away while the dialog is still open.
QCoro::Task<> ChannelSenderBlocking::block(QByteArray secret, QString name)
{
    return changeAfterAsking(true, std::move(secret), std::move(name));
}

QCoro::Task<> ChannelSenderBlocking::unblock(QByteArray secret, QString name)
{
    return changeAfterAsking(false, std::move(secret), std::move(name));
}

// The roles name the fields the model offers to the view; the maps each subclass builds in
// showRows use the same names as keys, so the two lists must change together.
ChannelSendersState::ChannelSendersState(QByteArrayList roles, QObject *parent) : QObject(parent), m_rows(std::move(roles)) {}

void ChannelSendersState::setChannelSecretHex(const QString &hex)
{
    // The decoded bytes are compared, not the text, so the same secret in other letter case counts
    // as no change and emits nothing.
    const QByteArray secret = QByteArray::fromHex(hex.toLatin1());
    if (secret == m_secret)
        return;
    m_secret = secret;
    Q_EMIT changed();
}

void ChannelSendersState::start()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    // Without a database the rows are what they will stay; with one, the blocked senders come first.
    if (!database) {
        showRows();
        return;
    }
    // The callback holds a guarded pointer, which turns null when this object is destroyed, so a
    // delivery arriving after that is dropped.
    QPointer<ChannelSendersState> self(this);
    m_subscription = database->watchBlockedChannelMessageSenders(
        m_secret, [self](const QList<BlockedChannelMessageSender> &blocked) {
            if (!self)
                return;
            // The list is stored first because showRows reads it, and the signal comes last so
            // that listeners find the rows already rebuilt.
            self->m_blocked = blocked;
            self->showRows();
            Q_EMIT self->blockedChanged();
        });
}

void ChannelSendersState::unblock(const QString &name)
{
    // The task works on its own copies of the secret and name and never uses this object, so it
    // can finish after the screen has closed.
    detachTask(ChannelSenderBlocking::unblock(m_secret, name), QStringLiteral("unblocking a sender"));
}

ChannelParticipantsScreenState::ChannelParticipantsScreenState(QObject *parent)
    : ChannelSendersState({"key", "name", "rowSubtitle", "isSelf", "isBlocked"}, parent)
{
}

void ChannelParticipantsScreenState::setSenderNames(const QStringList &names)
{
    if (names == m_senderNames)
        return;
    // Rows are rebuilt at once, without waiting for start(). Until the first delivery the blocked
    // list is empty, so the names other than the own one read "Messages Allowed".
    m_senderNames = names;
    showRows();
    Q_EMIT changed();
}

void ChannelParticipantsScreenState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    showRows();
    Q_EMIT changed();
}

QString ChannelParticipantsScreenState::searchHint() const
{
    // The search does not change this count. One name gives "Search 1 Participant...", none gives
    // "Search 0 Participants...".
    const qsizetype count = m_senderNames.size();
    return QStringLiteral("Search %1 %2...").arg(count).arg(count == 1 ? QStringLiteral("Participant")
                                                                       : QStringLiteral("Participants"));
}

void ChannelParticipantsScreenState::block(const QString &name)
{
    detachTask(ChannelSenderBlocking::block(m_secret, name), QStringLiteral("blocking a sender"));
}

// Rebuilds the whole list from the names, the search text and the blocked list, keeping the order
// of the names. It runs whenever one of the three changes.
void ChannelParticipantsScreenState::showRows()
{
    const QString own = ownName();
    const QString search = m_searchText.toLower();
    QList<QVariantMap> rows;
    for (const QString &name : std::as_const(m_senderNames)) {
        // A name matches when it contains the search text anywhere, whatever the case: "AN" finds
        // "Dana". An empty search keeps every name.
        if (!search.isEmpty() && !name.toLower().contains(search))
            continue;
        // Without the check for an empty own name, a participant with an empty name would be
        // marked as the user while no self info is known.
        const bool isSelf = !own.isEmpty() && name == own;
        const bool isBlocked = std::any_of(m_blocked.cbegin(), m_blocked.cend(),
                                           [&name](const auto &row) { return row.senderName == name; });
        // The name serves as the row key, which relies on names being unique, as senderNamesOf
        // makes them. For the user's own name the subtitle says so even if it is blocked, while
        // isBlocked still carries the real state.
        rows.append({{QStringLiteral("key"), name},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("rowSubtitle"), isSelf      ? QStringLiteral("This is you")
                                                  : isBlocked ? QStringLiteral("Messages Blocked")
                                                              : QStringLiteral("Messages Allowed")},
                     {QStringLiteral("isSelf"), isSelf},
                     {QStringLiteral("isBlocked"), isBlocked}});
    }
    m_rows.setRows(rows);
}

BlockedChannelSendersScreenState::BlockedChannelSendersScreenState(QObject *parent)
    : ChannelSendersState({"key", "name", "rowSubtitle"}, parent)
{
}

void BlockedChannelSendersScreenState::showRows()
{
    // Sorts a copy, so the shared list keeps the order in which it was delivered.
    QList<BlockedChannelMessageSender> blocked = m_blocked;
    std::stable_sort(blocked.begin(), blocked.end(),
                     [](const auto &a, const auto &b) { return a.senderName.toLower() < b.senderName.toLower(); });
    QList<QVariantMap> rows;
    for (const BlockedChannelMessageSender &sender : std::as_const(blocked)) {
        // The count also picks the word: 1 gives "1 message blocked", 0 gives "0 messages
        // blocked".
        const qint64 count = sender.blockedMessagesCount;
        rows.append({{QStringLiteral("key"), sender.senderName},
                     {QStringLiteral("name"), sender.senderName},
                     {QStringLiteral("rowSubtitle"), QStringLiteral("%1 %2 blocked")
                                                      .arg(count)
                                                      .arg(count == 1 ? QStringLiteral("message") : QStringLiteral("messages"))}});
    }
    m_rows.setRows(rows);
}
