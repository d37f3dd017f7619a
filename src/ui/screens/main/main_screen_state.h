#pragma once

#include "radio/packets/records.h"
#include "radio/utils/async_mutex.h"
#include "radio/utils/run_coalescer.h"
#include "services/manager/identity_restart.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>

class Connection;
class UnreadCounts;

/**
 * The home screen's state: the current identity's contacts and channels, the per-connection start-up,
 * every radio event handler, the message drain, the battery and the window title. MainScreen.qml
 * lays out the frame from these properties.
 */
class MainScreenState : public QObject, public IdentityRestart
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(int batteryIconBars READ batteryIconBars NOTIFY changed)
    Q_PROPERTY(bool showBattery READ showBattery NOTIFY changed)
    Q_PROPERTY(bool hasSelfInfo READ hasSelfInfo NOTIFY changed)
    Q_PROPERTY(bool isDeveloperMode READ isDeveloperMode NOTIFY changed)
    Q_PROPERTY(bool isPullToRefreshEnabled READ isPullToRefreshEnabled NOTIFY changed)
    Q_PROPERTY(int selectedTabIndex READ selectedTabIndex WRITE selectTab NOTIFY changed)
    Q_PROPERTY(bool anyUnreadContacts READ anyUnreadContacts NOTIFY changed)
    Q_PROPERTY(bool anyUnreadChannels READ anyUnreadChannels NOTIFY changed)
    Q_PROPERTY(int contactCount READ contactCount NOTIFY changed)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY changed)
    Q_PROPERTY(bool isSyncingContacts READ isSyncingContacts NOTIFY changed)
    Q_PROPERTY(bool isSyncingChannels READ isSyncingChannels NOTIFY changed)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY changed)
    // Shared with the two list tabs: a new connection's start-up clears the searches and the unread state.
    Q_PROPERTY(QString contactsSearchText READ contactsSearchText WRITE setContactsSearchText NOTIFY changed)
    Q_PROPERTY(QString channelsSearchText READ channelsSearchText WRITE setChannelsSearchText NOTIFY changed)
    Q_PROPERTY(QString contactsOrder READ contactsOrder WRITE setContactsOrder NOTIFY changed)
    Q_PROPERTY(QString channelsOrder READ channelsOrder WRITE setChannelsOrder NOTIFY changed)
    Q_PROPERTY(QStringList contactFilters READ contactFilters WRITE setContactFilters NOTIFY changed)
    Q_PROPERTY(bool showPublicKeys READ showPublicKeys NOTIFY changed)
    // The contacts list's multi-select mode; the frame swaps its app bar and hides the navigation.
    Q_PROPERTY(bool isContactMultiSelectMode READ isContactMultiSelectMode NOTIFY changed)
    Q_PROPERTY(int selectedContactCount READ selectedContactCount NOTIFY changed)

public:
    explicit MainScreenState(QObject *parent = nullptr);
    ~MainScreenState() override;

    // The frame's operations.
    Q_INVOKABLE void toggleVolts();
    Q_INVOKABLE void selectTab(int index);
    Q_INVOKABLE void sendZeroHopAdvert();
    Q_INVOKABLE void sendFloodAdvert();
    Q_INVOKABLE void exportSelfContact();
    Q_INVOKABLE void disconnectRadio();
    Q_INVOKABLE void refreshContacts();
    Q_INVOKABLE void refreshChannels();
    /**
     * The system back action: it first leaves the contacts' multi-select mode, else minimises when it
     * may (Escape may not); the home screen is never popped, and it asks before the application exits.
     */
    Q_INVOKABLE void handleBack(bool mayMinimise = true);
    Q_INVOKABLE void reloadPreferences();
    /** Opens the Bluetooth connect screen; the frame is redrawn when it closes. */
    Q_INVOKABLE void openConnectScreen();
    Q_INVOKABLE void openAddContactScreen();
    Q_INVOKABLE void openAddChannelScreen();
    Q_INVOKABLE void openDiscoverScreen();
    Q_INVOKABLE void openSettingsScreen();
    /** About; when it closes the preferences are read again, since developer mode may have changed there. */
    QCoro::Task<> openAboutScreen();
    Q_INVOKABLE void aboutPressed();
    Q_INVOKABLE void openDeveloperMenu();
    /** The own radio's contact code; nothing before the self info is known. */
    Q_INVOKABLE void openMyContactCode();
    Q_INVOKABLE void openInternetMapScreen();
    Q_INVOKABLE void openToolsScreen();

    /** Some listed chat or room-server contact has unread messages. */
    bool hasUnreadContactMessages() const;
    /** Some listed channel has unread messages. */
    bool hasUnreadChannelMessages() const;

    QString contactsSearchText() const { return m_contactsSearchText; }
    void setContactsSearchText(const QString &text);
    QString channelsSearchText() const { return m_channelsSearchText; }
    void setChannelsSearchText(const QString &text);
    QString contactsOrder() const { return m_contactsOrder; }
    /** Also stored, so the order survives a restart. */
    void setContactsOrder(const QString &order);
    QString channelsOrder() const { return m_channelsOrder; }
    void setChannelsOrder(const QString &order);
    QStringList contactFilters() const { return m_contactFilters; }
    void setContactFilters(const QStringList &filters);
    bool showPublicKeys() const { return m_showPublicKeys; }

    bool isContactMultiSelectMode() const { return m_isContactMultiSelectMode; }
    /** In the order chosen; rows are told apart by their row id, so a re-synced row stays selected. */
    const QList<Contact> &selectedContacts() const { return m_selectedContacts; }
    int selectedContactCount() const { return int(m_selectedContacts.size()); }
    bool isContactSelected(qint64 contactId) const;
    /** Turns the mode on with this contact as the only selected one; nothing when it is on already. */
    void startContactMultiSelect(const Contact &contact);
    /** Adds or removes the contact; an emptied selection leaves the mode. */
    void toggleContactSelected(const Contact &contact);
    /** Takes the contact out of the selection and stays in the mode (a deletion run's step). */
    void deselectContact(qint64 contactId);
    Q_INVOKABLE void exitContactMultiSelectMode();

    bool isConnected() const;
    QString subtitle() const;
    QString formattedSubtitle() const;
    /** 0 (empty) to 7 (full), from the battery percentage. */
    int batteryIconBars() const;
    bool showBattery() const { return isConnected() && m_batteryPercentage.has_value(); }
    bool hasSelfInfo() const { return m_selfInfo.has_value(); }
    bool isDeveloperMode() const { return m_isDeveloperMode; }
    bool isPullToRefreshEnabled() const { return m_isPullToRefreshEnabled; }
    int selectedTabIndex() const { return m_selectedTabIndex; }
    bool anyUnreadContacts() const { return hasUnreadContactMessages(); }
    bool anyUnreadChannels() const { return hasUnreadChannelMessages(); }
    int contactCount() const { return int(m_contacts.size()); }
    int channelCount() const { return int(m_channels.size()); }
    bool isSyncingContacts() const { return m_isSyncingContacts; }
    bool isSyncingChannels() const { return m_isSyncingChannels; }
    bool isSyncingMessages() const { return m_isSyncingMessages; }
    bool isSyncing() const { return m_isSyncingContacts || m_isSyncingChannels || m_isSyncingMessages; }
    const QList<Contact> &contacts() const { return m_contacts; }
    const QList<Channel> &channels() const { return m_channels; }
    /** The current file's list has been read since it was last cleared (at once without a file). */
    bool contactsRead() const { return m_contactsRead; }
    bool channelsRead() const { return m_channelsRead; }
    int maxChannels() const { return m_maxChannels; }
    std::optional<int> batteryPercentage() const { return m_batteryPercentage; }
    std::optional<double> batteryVolts() const { return m_batteryVolts; }

    /** 0 at 3000 mV or less, 100 at 4200 mV or more, floor in between. */
    static int batteryPercentageFor(int milliVolts);
    /** The battery icon's bars for a percentage: 0 (empty) to 7 (full). */
    static int batteryBarsFor(int percentage);

    /** The drain of the radio's message queue; notifications only when it is not the start-up's. */
    QCoro::Task<> syncMessages(bool isInitialSync);
    /**
     * The per-connection start-up; public so tests can await it. A failure is shown; with `failure`
     * it is also kept there for the caller.
     */
    QCoro::Task<> startUp(QPointer<Connection> connection, std::shared_ptr<std::exception_ptr> failure = {});
    /** The start-up again on the current connection, as for a new one; fails when it failed. */
    QCoro::Task<> restartForNewIdentity() override;
    QCoro::Task<> updateBatteryPercentage();
    /** Finished when the last start-up this state began has ended. */
    QCoro::Task<> waitForStartUps();
    /** Whether work for an advert, new advert, path update or messages-waiting push goes or waits. */
    bool isHandlingPushes() const;

Q_SIGNALS:
    void changed();
    /**
     * What the list tabs show from this state changed: the rows, a search, an order, the filters, the
     * selection or the connection. Sync progress and the battery do not raise it.
     */
    void listsChanged();
    /** The frame should minimise the window; the view answers with minimiseFailed() when it cannot. */
    void minimiseRequested();

public Q_SLOTS:
    void minimiseFailed();

private:
    void onConnectionChanged(Connection *connection);
    void resetPerConnectionFields();
    void initDatabaseSubscriptions();
    /** "Database in use", once per hold of that file (a start-up that meets a hold says it once more). */
    void showDatabaseInUse(const std::shared_ptr<Database> &database);
    /** A list's read failed: while the file is held, the rows shown before the start-up's reset come back. */
    void onListReadFailed(const std::weak_ptr<Database> &database, std::exception_ptr failure);
    /** A list or badge watch failed: said once per file; a held file's own message says enough. */
    void showLoadFailure(const std::shared_ptr<Database> &database, std::exception_ptr failure);
    /**
     * A file whose writes stopped, or that could not be opened, named with the cause and the way on,
     * once per file (a start-up that meets it says it once more); a damaged one is offered a new file.
     */
    void showDatabaseFailure(const std::shared_ptr<Database> &database, std::exception_ptr failure);
    /** Asks whether to start a new file for the damaged one; on yes the new file is synced at once. */
    QCoro::Task<> offerNewFile(std::weak_ptr<Database> damaged);
    /** The start-up's steps after its database is ready: subscriptions, handlers, syncs and the drain. */
    QCoro::Task<> afterDatabaseReady(QPointer<Connection> connection, bool newConnection);
    /** The radio's device and self info are known: the subtitle, title and selection follow it. */
    void takeSelfInfo(const DeviceInfoResponse &device, const SelfInfoResponse &selfInfo);
    void emitListsChanged();
    /** Both lists are what they will stay until the next read: their empty states may show. */
    void markListsRead();
    QCoro::Task<> initCurrentDatabase();
    QCoro::Task<> loadPreferences();
    void registerHandlers(Connection *connection);
    QCoro::Task<> syncContacts();
    QCoro::Task<> syncChannels();
    QCoro::Task<> onAdvert(QByteArray publicKey);
    QCoro::Task<> onNewAdvert(ContactResponse contact);
    QCoro::Task<> onReceiveLog(LogRxDataPush push);
    QCoro::Task<> handleRxLogGroupTxt(QByteArray secret, qint64 senderTimestamp, int flags, QString text,
                                      QByteArray path, double snr);
    /**
     * Until the file is free (true; also when it closes or another file becomes current), or, when
     * asked, until the connection ends or another is announced (false).
     */
    QCoro::Task<bool> waitForFile(std::shared_ptr<Database> database, bool untilConnectionEnds);
    /** The start-up's database step: while another program holds the file, it waits for it. */
    QCoro::Task<> openCurrentDatabase();
    QCoro::Task<std::optional<QByteArray>> advertPathFor(QByteArray publicKey);
    QCoro::Task<bool> markDeliveredForIncompleteAckPath();
    QCoro::Task<> sendAdvert(bool flood);

    bool m_isDeveloperMode = false;
    int m_maxChannels = 0;
    std::optional<SelfInfoResponse> m_selfInfo;
    // The identity whose database the lists show; the selection belongs to it.
    QByteArray m_identityKey;
    Subscription m_contactsSubscription;
    Subscription m_channelsSubscription;
    std::weak_ptr<Database> m_subscribedDatabase;
    QMetaObject::Connection m_inUseConnection;
    std::weak_ptr<Database> m_loadFailureShownFor;
    QMetaObject::Connection m_writesStoppedConnection;
    std::weak_ptr<Database> m_databaseFailureShownFor;
    std::weak_ptr<Database> m_newFileAskedFor;
    std::weak_ptr<Database> m_inUseShownFor;
    int m_inUseShownHold = 0;
    // The lists as they were before a start-up's reset, and their file.
    std::weak_ptr<Database> m_keptRowsDatabase;
    QList<Contact> m_keptContacts;
    QList<Channel> m_keptChannels;
    // Rows exist only for what is on screen; these counts cover every contact and channel.
    std::shared_ptr<UnreadCounts> m_unreadCounts;
    QHash<QString, int> m_unreadByContactKey;
    QHash<QByteArray, int> m_unreadByChannelSecret;
    // Overheard acknowledgements come with every packet: the preference is read once, then followed.
    std::optional<bool> m_markDeliveredForIncompleteAckPath;
    bool m_isPullToRefreshEnabled = true;
    bool m_showPublicKeys = true;
    int m_selectedTabIndex = 0;
    QString m_contactsOrder = QStringLiteral("heard-recently");
    QString m_channelsOrder = QStringLiteral("a-z");
    QStringList m_contactFilters{QStringLiteral("all")};
    QList<Contact> m_contacts;
    QList<Channel> m_channels;
    bool m_contactsRead = false;
    bool m_channelsRead = false;
    QString m_contactsSearchText;
    bool m_isContactMultiSelectMode = false;
    QList<Contact> m_selectedContacts;
    QString m_channelsSearchText;
    bool m_isSyncingContacts = false;
    bool m_isSyncingChannels = false;
    bool m_isSyncingMessages = false;
    int m_contactsTotal = 0;
    int m_contactsReceived = 0;
    int m_channelsReceived = 0;
    bool m_showVolts = false;
    std::optional<double> m_batteryVolts;
    std::optional<int> m_batteryPercentage;
    QTimer m_batteryTimer;
    // One start-up at a time: a second announcement waits for the first, so no handler is registered twice.
    std::shared_ptr<AsyncMutex> m_startUpMutex = std::make_shared<AsyncMutex>();
    int m_startUpsRunning = 0;
    QList<QPointer<Connection>> m_handlersOn;
    // The connection whose start-up syncs run: its "messages waiting" are left to that start-up's own drain.
    QPointer<Connection> m_syncingConnection;
    // Pushes may come thousands a second: each kind runs once at a time, a key waits at most once.
    RunCoalescer<> m_advertRuns;
    RunCoalescer<ContactResponse> m_newAdvertRuns;
    RunCoalescer<> m_pathUpdateRuns;
    RunCoalescer<> m_drainRuns;
};
