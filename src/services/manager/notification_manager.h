#pragma once

#include "radio/packets/records.h"
#include "radio/packets/self_info_response.h"
#include "radio/utils/ordered_json.h"
#include "store/database/channel_tables.h"
#include "store/database/contact_tables.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

/**
 * The application's desktop notifications over org.freedesktop.Notifications: received messages,
 * newly heard nodes and the launch notice. Each carries a JSON payload naming what it is about; a
 * click on its default action opens that screen through the installed Navigator. Every call to the
 * notification service is asynchronous; a missing service is logged, never fatal.
 */
class NotificationManager : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *service = "org.freedesktop.Notifications";
    static constexpr const char *path = "/org/freedesktop/Notifications";
    static constexpr const char *interface = "org.freedesktop.Notifications";

    /** The identity announced last, for the self-mention rule; absent when none is known. */
    using SelfInfoSource = std::function<std::optional<SelfInfoResponse>()>;

    NotificationManager(QDBusConnection bus, SelfInfoSource selfInfo, QObject *parent = nullptr);
    ~NotificationManager() override;

    /** The process-wide manager on the session bus, made on first use; install its identity source at start-up. */
    static NotificationManager &instance();
    /** Replaces the process-wide manager (tests put one on a bus of their own); nullptr: back to the default. */
    static void setInstance(NotificationManager *manager);
    void setSelfInfoSource(SelfInfoSource selfInfo) { m_selfInfo = std::move(selfInfo); }

    /** Asks the service for its capabilities once; completes when it has answered (or failed). */
    QCoro::Task<> setupLocalNotifications();

    QCoro::Task<> showLocalNotification(QString title, QString text, OrderedJson payload);
    QCoro::Task<> showNotificationForContactMessage(Contact contact, QString text);
    QCoro::Task<> showNotificationForRoomMessage(Contact room, ContactMessageRecvResponse message);
    QCoro::Task<> showNotificationForChannelMessage(Channel channel, QString text);
    /**
     * At most `newNodesPerSecond` of these in any second: the rest heard within the second after the
     * first one held back become one "New Nodes Discovered" notification when that second ends.
     */
    QCoro::Task<> showNotificationForNewContactDiscovered(QString advName, int type);
    static constexpr int newNodesPerSecond = 3;
    QCoro::Task<> showNotificationForAppLaunch();
    /** At start-up: the launch notification, when the developer menu's switch is on. */
    QCoro::Task<> showNotificationForAppLaunchWhenEnabled();

    QCoro::Task<> dismissNotificationsForContact(QByteArray publicKey);
    QCoro::Task<> dismissNotificationsForChannel(qint64 channelId);
    /** This desktop cannot list the active notifications, so nothing is dismissed. */
    QCoro::Task<> dismissNotificationsByGroupKey(QString groupKey);

    /** Opens the screen a payload names; unknown kinds and incomplete payloads do nothing. */
    static QCoro::Task<> navigateForNotificationData(QJsonObject payload);
    /** The tap handler: decodes the payload text and navigates without waiting. */
    static void onNotificationResponse(const QString &payload);

    static QString getGroupKeyForContact(const QByteArray &publicKey);
    static QString getGroupKeyForRoom(const QByteArray &publicKey);
    static QString getGroupKeyForChannel(qint64 channelId);

    /** The payload text of each notification still on the desktop, by the service's id. */
    const QHash<uint, QString> &shownPayloads() const { return m_payloads; }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<QStringList> capabilities();

    /** Whether a new node gets a notification of its own now; false: it is counted into the burst's summary. */
    bool takeNewNodeTurn();
    bool newNodeBurstOver(qint64 now) const;
    /** The timer's end of a burst: the summary once the burst's second is over by the Clock. */
    void endNewNodeBurst();
    void flushNewNodeBurst();

    QDBusConnection m_bus;
    // Times (Clock) of the new-node notifications shown in the last second, and the burst held back.
    QList<qint64> m_newNodeShownAt;
    int m_newNodeBurstCount = 0;
    qint64 m_newNodeBurstEndsAt = 0;
    QTimer m_newNodeBurstTimer;
    SelfInfoSource m_selfInfo;
    std::optional<QStringList> m_capabilities;
    QHash<uint, QString> m_payloads;
};
