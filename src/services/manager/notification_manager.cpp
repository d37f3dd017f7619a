/*
 * Sends desktop notifications over D-Bus and turns clicks on them into navigation. The message and
 * new-node methods read a preference, build a title, a text and a JSON payload, and pass them to
 * showLocalNotification, which sends Notify and keeps the payload text under the id in the reply.
 * ActionInvoked looks that id up and leads through onNotificationResponse to
 * navigateForNotificationData, while NotificationClosed drops the entry. New nodes first pass a
 * rate limit that folds the excess into one summary. Methods that use members after a wait hold a
 * QPointer, because the manager may be destroyed while they are suspended.
 */
#include "services/manager/notification_manager.h"

#include "services/utils/message_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/completer.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/ui/navigator.h"
#include "store/database/sql_statements.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString appName = QStringLiteral("Quorvane");
// The same key is offered to the service in showLocalNotification and compared in onActionInvoked;
// if the two differed, clicks would be ignored.
const QString defaultAction = QStringLiteral("default");

/** Sends a method call without blocking and gives the answer (a reply or an error message). */
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage call)
{
    // A bus that is not there answers with an already finished call, whose watcher never signals.
    if (!bus.isConnected())
        co_return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("Not connected to the session bus"));
    QDBusPendingCall pending = bus.asyncCall(call);
    if (pending.isFinished())
        co_return pending.reply();
    Completer<QDBusMessage> answer;
    // The watcher has no parent and deletes itself in its own handler. It is also the context
    // object of the connection, so the lambda goes away with it.
    auto *watcher = new QDBusPendingCallWatcher(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answer](QDBusPendingCallWatcher *w) mutable {
        answer.complete(w->reply());
        w->deleteLater();
    });
    co_return *co_await answer.wait();
}

QDBusMessage methodCall(const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(NotificationManager::service),
                                          QLatin1String(NotificationManager::path),
                                          QLatin1String(NotificationManager::interface), QLatin1String(method));
}

/** Markup in a body is interpreted by such services: a sender's text must stay text. */
QString escapeMarkup(const QString &text)
{
    // One pass over the source text, so an ampersand added here is not escaped again: "a<b"
    // becomes "a&lt;b", and a literal "&lt;" becomes "&amp;lt;".
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// Falls back to advName only when customName is absent; a custom name that is set but empty is
// still used.
QString displayName(const Contact &contact) { return contact.customName.value_or(contact.advName); }

// The fields shared by the message and discovery notifications. The type text must match a branch
// in navigateForNotificationData; callers then add the key that names their target.
OrderedJson payload(const QString &type, const QString &groupKey)
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("group_key"), groupKey);
    return json;
}

// Any number not listed gives the general label, so 3 leads to the title "New Room Server
// Discovered" and 9 to "New Contact Discovered".
QString discoveredLabel(int type)
{
    switch (type) {
    case 2:
        return QStringLiteral("Repeater");
    case 3:
        return QStringLiteral("Room Server");
    case 4:
        return QStringLiteral("Sensor");
    default:
        return QStringLiteral("Contact");
    }
}

} // namespace

NotificationManager::NotificationManager(QDBusConnection bus, SelfInfoSource selfInfo, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_selfInfo(std::move(selfInfo))
{
    // Single shot, because endNewNodeBurst starts the timer again itself when the burst is not
    // over yet.
    m_newNodeBurstTimer.setSingleShot(true);
    connect(&m_newNodeBurstTimer, &QTimer::timeout, this, &NotificationManager::endNewNodeBurst);
    // Only the service's owner may report clicks and closings: the match names the service.
    const QString name = QLatin1String(service);
    // Slots are given as text and matched at run time, so the parameter types must fit the
    // signal's arguments. Renaming a slot here or in the class without the other still compiles,
    // but its signals no longer arrive.
    m_bus.connect(name, QLatin1String(path), QLatin1String(interface), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(name, QLatin1String(path), QLatin1String(interface), QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

// Takes back both connections with the same arguments the constructor used; a changed argument in
// one place has to be changed in the other, or the connection is not found.
NotificationManager::~NotificationManager()
{
    const QString name = QLatin1String(service);
    m_bus.disconnect(name, QLatin1String(path), QLatin1String(interface), QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
    m_bus.disconnect(name, QLatin1String(path), QLatin1String(interface), QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
}

namespace {
// A QPointer becomes null when the manager is destroyed, so instance() then makes a new one
// instead of returning a dangling reference.
QPointer<NotificationManager> &installedManager()
{
    static QPointer<NotificationManager> manager;
    return manager;
}
} // namespace

NotificationManager &NotificationManager::instance()
{
    QPointer<NotificationManager> &manager = installedManager();
    // The application object owns the default manager. It starts with an empty identity source, so
    // the mention check gets no identity until setSelfInfoSource is called.
    if (!manager)
        manager = new NotificationManager(QDBusConnection::sessionBus(), {}, QCoreApplication::instance());
    return *manager;
}

// Only the pointer changes: the manager installed before is not deleted and stays with its owner,
// still connected to its bus.
void NotificationManager::setInstance(NotificationManager *manager) { installedManager() = manager; }

QCoro::Task<> NotificationManager::setupLocalNotifications()
{
    co_await capabilities();
}

// Gives the cached list, or asks the service. Only a successful answer is cached, so callers that
// arrive before the first answer each send their own request. An empty list makes
// showLocalNotification offer no action and send the text unescaped.
QCoro::Task<QStringList> NotificationManager::capabilities()
{
    if (m_capabilities) {
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty the cache.
        const QStringList cached = *m_capabilities;
        co_return cached;
    }
    QPointer<NotificationManager> self(this);
    const QDBusMessage call = methodCall("GetCapabilities");
    const QDBusMessage reply = co_await callAsync(m_bus, call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        AppLogger::logDebug(QStringLiteral("[NotificationManager] GetCapabilities failed: %1: %2")
                                .arg(reply.errorName(), reply.errorMessage()));
        co_return QStringList();   // asked again next time: the service may start later
    }
    // Held in a local so the caller still gets the answer when the manager was destroyed during
    // the wait; only the caching needs the manager.
    const QStringList list = reply.arguments().constFirst().toStringList();
    if (self)
        self->m_capabilities = list;
    co_return list;
}

QCoro::Task<> NotificationManager::showLocalNotification(QString title, QString text, OrderedJson payloadJson)
{
    QPointer<NotificationManager> self(this);
    const QStringList caps = co_await capabilities();
    if (!self)
        co_return;
    QStringList actions;
    // Actions are a flat list of key and label pairs; without the capability it stays empty.
    if (caps.contains(QStringLiteral("actions")))
        actions << defaultAction << QStringLiteral("Open Notification");
    // Escapes only for services that interpret markup; others would show the user the literal
    // "&lt;".
    const QString body = caps.contains(QStringLiteral("body-markup")) ? escapeMarkup(text) : text;
    const QString payloadText = QString::fromUtf8(payloadJson.toJson());

    // Arguments go by position and D-Bus type, hence the explicit uint and int. The final -1
    // leaves the display time to the service.
    QDBusMessage notify = methodCall("Notify");
    // replaces_id 0: every notification is a new one, none replaces another.
    notify << appName << uint(0) << QString() << title << body << actions << QVariantMap() << int(-1);
    const QDBusMessage reply = co_await callAsync(m_bus, notify);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        AppLogger::logDebug(QStringLiteral("[NotificationManager] Notify failed: %1: %2")
                                .arg(reply.errorName(), reply.errorMessage()));
        co_return;
    }
    // The service's signals carry this same id. Insert overwrites, so a reused id gets the newer
    // payload.
    if (self)
        self->m_payloads.insert(reply.arguments().constFirst().toUInt(), payloadText);
}

QCoro::Task<> NotificationManager::showNotificationForContactMessage(Contact contact, QString text)
{
    QPointer<NotificationManager> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isContactMessageNotificationsEnabled());
    const bool enabled = co_await std::move(reading);
    // The manager may have gone while the preference was read, so it is checked before its first
    // use.
    if (!enabled || !self)
        co_return;
    const QString key = HexUtil::bytesToHex(contact.publicKey);
    OrderedJson json = payload(QStringLiteral("contact.message"), getGroupKeyForContact(contact.publicKey));
    json.insert(QStringLiteral("contact_public_key"), key);
    const QString title = displayName(contact);
    QCoro::Task<> showing = self->showLocalNotification(title, text, std::move(json));
    co_await std::move(showing);
}

QCoro::Task<> NotificationManager::showNotificationForRoomMessage(Contact room, ContactMessageRecvResponse message)
{
    QPointer<NotificationManager> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isRoomMessageNotificationsEnabled());
    const bool enabled = co_await std::move(reading);
    if (!enabled)
        co_return;
    std::optional<Contact> author;
    // The shared pointer keeps the database alive while the lookup is suspended.
    const std::shared_ptr<Database> database = DatabaseManager::database();
    // A missing or empty prefix skips the lookup, and the author is shown as "Unknown User", just
    // as when no contact matches.
    const QByteArray prefix = message.roomPostAuthorPubKeyPrefix.value_or(QByteArray());
    if (!prefix.isEmpty() && database) {
        QCoro::Task<std::optional<Contact>> lookup = database->getContactByPubKeyPrefix(prefix);
        author = co_await std::move(lookup);
    }
    if (!self)
        co_return;
    const QString authorName = author ? displayName(*author) : QStringLiteral("Unknown User");
    OrderedJson json = payload(QStringLiteral("room.message"), getGroupKeyForRoom(room.publicKey));
    // The payload names the room, not the author, so a click opens the room. For a post "hi" by
    // Ann in Lobby, the title is "Lobby" and the text "Ann: hi".
    json.insert(QStringLiteral("contact_public_key"), HexUtil::bytesToHex(room.publicKey));
    const QString title = displayName(room);
    const QString text = authorName + QStringLiteral(": ") + message.text;
    QCoro::Task<> showing = self->showLocalNotification(title, text, std::move(json));
    co_await std::move(showing);
}

QCoro::Task<> NotificationManager::showNotificationForChannelMessage(Channel channel, QString text)
{
    QPointer<NotificationManager> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isChannelMessageNotificationsEnabled());
    const bool enabled = co_await std::move(reading);
    if (!enabled || !self)
        co_return;
    const bool mentioned = MessageUtil::isMentioningSelf(text, self->m_selfInfo ? self->m_selfInfo() : std::nullopt);
    // With new-message notifications on, every message passes. With them off, a message passes
    // only if mention notifications are on and the text mentions the user.
    if (!channel.isNewMessageNotificationEnabled && !(channel.isSelfMentionNotificationEnabled && mentioned))
        co_return;
    OrderedJson json = payload(QStringLiteral("channel.message"), getGroupKeyForChannel(channel.id));
    // Written as text because navigateForNotificationData reads it with toString(), which gives an
    // empty string for a JSON number. The group key uses the row id instead, a separate value.
    json.insert(QStringLiteral("channel_idx"), QString::number(channel.channelIdx));
    QCoro::Task<> showing = self->showLocalNotification(channel.name, text, std::move(json));
    co_await std::move(showing);
}

QCoro::Task<> NotificationManager::showNotificationForNewContactDiscovered(QString advName, int type)
{
    QPointer<NotificationManager> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isNewContactDiscoveredNotificationsEnabled());
    const bool enabled = co_await std::move(reading);
    if (!enabled || !self)
        co_return;
    // Comes after the preference check, so nodes heard while the setting is off neither use up the
    // limit nor enter a summary.
    if (!self->takeNewNodeTurn())
        co_return;
    // GCC 12 destroys temporaries of a co_await expression twice: every argument is named first.
    const QString title = QStringLiteral("New %1 Discovered").arg(discoveredLabel(type));
    OrderedJson json = payload(QStringLiteral("discover"), QStringLiteral("discover"));
    QCoro::Task<> showing = self->showLocalNotification(title, advName, std::move(json));
    co_await std::move(showing);
}

namespace {
constexpr qint64 burstSecondMs = 1000;
}

// With a limit of three, nodes at 0, 100 and 200 ms are shown. One at 300 ms opens a burst that
// ends at 1300 ms, and later ones up to 1299 ms are only counted, even once the first three are
// over a second old.
bool NotificationManager::takeNewNodeTurn()
{
    const qint64 now = Clock::nowMs();
    if (m_newNodeBurstCount > 0 && !newNodeBurstOver(now)) {
        ++m_newNodeBurstCount;
        return false;
    }
    // A node can arrive after the burst's end but before its timer fires; the old summary is sent
    // first, then this node is judged afresh.
    if (m_newNodeBurstCount > 0)
        flushNewNodeBurst();
    // A clock set back counts as a new second, so nothing is held back for the length of the jump.
    m_newNodeShownAt.removeIf([now](qint64 at) { return now - at >= burstSecondMs || at > now; });
    if (m_newNodeShownAt.size() < newNodesPerSecond) {
        m_newNodeShownAt.append(now);
        return true;
    }
    // The node that opens the burst is itself held back, so the count starts at one.
    m_newNodeBurstCount = 1;
    m_newNodeBurstEndsAt = now + burstSecondMs;
    m_newNodeBurstTimer.start(int(burstSecondMs));
    return false;
}

bool NotificationManager::newNodeBurstOver(qint64 now) const
{
    // A burst ending at 1300 runs from 300 to 1299. At 1300 it is over, and so it is at 299, which
    // can only come from a clock set back.
    return now >= m_newNodeBurstEndsAt || now < m_newNodeBurstEndsAt - burstSecondMs;
}

void NotificationManager::endNewNodeBurst()
{
    // The timer runs on real time and the burst ends by the Clock, which tests may hold still.
    const qint64 now = Clock::nowMs();
    if (!newNodeBurstOver(now)) {
        // The remaining time is between 1 and 1000 ms here, because newNodeBurstOver has ruled out
        // everything outside that range.
        m_newNodeBurstTimer.start(int(m_newNodeBurstEndsAt - now));
        return;
    }
    flushNewNodeBurst();
}

void NotificationManager::flushNewNodeBurst()
{
    // Needed when takeNewNodeTurn flushes ahead of the timer, which would otherwise still be
    // running for a finished burst.
    m_newNodeBurstTimer.stop();
    // The count is zeroed before the notification starts, so a second flush does nothing and the
    // next node is not counted into the old burst.
    const int count = std::exchange(m_newNodeBurstCount, 0);
    if (count == 0)
        return;
    const QString title = QStringLiteral("New Nodes Discovered");
    const QString text = QStringLiteral("%1 nodes heard").arg(count);
    OrderedJson json = payload(QStringLiteral("discover"), QStringLiteral("discover"));
    // Detached because the callers are ordinary functions that cannot wait. The preference is not
    // read again, as each counted node had already passed it.
    detachTask(showLocalNotification(title, text, std::move(json)), QStringLiteral("the new nodes of a burst"));
}

QCoro::Task<> NotificationManager::showNotificationForAppLaunch()
{
    const QString text = QStringLiteral("App has been restarted.");
    // Without a type, the payload matches no branch in navigateForNotificationData, so a click on
    // this notification opens nothing.
    OrderedJson empty = OrderedJson::object();
    co_await showLocalNotification(appName, text, std::move(empty));
}

QCoro::Task<> NotificationManager::showNotificationForAppLaunchWhenEnabled()
{
    QCoro::Task<bool> reading = readOrDefault(Preferences::isDeveloperNotificationForLaunchEnabled());
    const bool enabled = co_await std::move(reading);
    if (!enabled)
        co_return;
    QCoro::Task<> showing = showNotificationForAppLaunch();
    co_await std::move(showing);
}

QCoro::Task<> NotificationManager::dismissNotificationsForContact(QByteArray publicKey)
{
    // The public key alone does not tell a contact from a room, so both group keys are used.
    const QString contactGroup = getGroupKeyForContact(publicKey);
    const QString roomGroup = getGroupKeyForRoom(publicKey);
    co_await dismissNotificationsByGroupKey(contactGroup);
    co_await dismissNotificationsByGroupKey(roomGroup);
}

QCoro::Task<> NotificationManager::dismissNotificationsForChannel(qint64 channelId)
{
    // A channel the file has not taken yet has no row id, and no notification names it.
    if (channelId <= 0)
        co_return;
    const QString group = getGroupKeyForChannel(channelId);
    co_await dismissNotificationsByGroupKey(group);
}

QCoro::Task<> NotificationManager::dismissNotificationsByGroupKey(QString groupKey)
{
    AppLogger::logDebug(QStringLiteral("[NotificationManager] dismissNotificationsByGroupKey(%1): "
                                       "getActiveNotifications() has not been implemented")
                            .arg(groupKey));
    co_return;
}

QString NotificationManager::getGroupKeyForContact(const QByteArray &publicKey)
{
    // The prefix keeps a contact and a room with equal key bytes in separate groups.
    return QStringLiteral("contact:") + HexUtil::bytesToHex(publicKey);
}

QString NotificationManager::getGroupKeyForRoom(const QByteArray &publicKey)
{
    return QStringLiteral("room:") + HexUtil::bytesToHex(publicKey);
}

QString NotificationManager::getGroupKeyForChannel(qint64 channelId)
{
    // Takes the row id, so channel 7 gives "group:7".
    return QStringLiteral("group:") + QString::number(channelId);
}

void NotificationManager::onActionInvoked(uint id, const QString &actionKey)
{
    const auto found = m_payloads.constFind(id);
    // Ids without a stored payload, such as those of other programs' notifications, are ignored.
    // The entry is not removed here but when the service reports the closing.
    if (found == m_payloads.constEnd() || actionKey != defaultAction)
        return;
    onNotificationResponse(*found);
}

void NotificationManager::onNotificationClosed(uint id, uint)
{
    // The reason is ignored: however the notification closed, its payload is no longer needed. An
    // unknown id changes nothing.
    m_payloads.remove(id);
}

void NotificationManager::onNotificationResponse(const QString &payloadText)
{
    AppLogger::logDebug(QStringLiteral("[Main] onDidReceiveNotificationResponse"));
    if (payloadText.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(payloadText.toUtf8());
    // Text that is not valid JSON gives a null document, so this one test rejects both parse
    // errors and arrays.
    if (!document.isObject()) {
        AppLogger::logDebug(QStringLiteral("[Main] Error decoding notification payload"));
        return;
    }
    // The parsed object is passed by value, so navigation does not depend on the stored payload
    // text, which may be removed meanwhile.
    detachTask(navigateForNotificationData(document.object()), QStringLiteral("navigateForNotificationData"));
}

QCoro::Task<> NotificationManager::navigateForNotificationData(QJsonObject data)
{
    Navigator *navigator = Navigator::instance();
    if (!navigator) {
        AppLogger::logDebug(QStringLiteral("[NotificationManager] no navigator installed"));
        co_return;
    }
    const QString type = data.value(QStringLiteral("type")).toString();
    if (type == QStringLiteral("contact.message") || type == QStringLiteral("room.message")) {
        const QJsonValue key = data.value(QStringLiteral("contact_public_key"));
        // A missing key is not a string either, so an incomplete payload ends here without opening
        // anything.
        if (key.isString()) {
            const QByteArray publicKey = HexUtil::hexToBytes(key.toString());
            co_await navigator->openContactConversation(publicKey);
        }
    } else if (type == QStringLiteral("channel.message")) {
        bool isNumber = false;
        // The text "3" gives 3, while a missing field or other text leaves isNumber false and
        // stops the navigation.
        const qint64 channelIdx = data.value(QStringLiteral("channel_idx")).toString().toLongLong(&isNumber);
        const std::shared_ptr<Database> database = DatabaseManager::database();
        if (!isNumber || !database)
            co_return;
        QCoro::Task<std::optional<Channel>> lookup = database->getChannel(channelIdx);
        const std::optional<Channel> channel = co_await std::move(lookup);
        // The navigator is fetched again because it may have been removed or replaced during the
        // lookup. A channel that is no longer found opens nothing.
        if (channel && Navigator::instance())
            co_await Navigator::instance()->openChannelConversation(*channel);
    } else if (type == QStringLiteral("discover")) {
        // Single discoveries and burst summaries share this type, so both lead to the same screen.
        co_await navigator->openDiscoverScreen();
    }
}
