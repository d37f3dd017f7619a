#pragma once

#include "command_line_controller.h"
#include "remote_login_screen_state.h"

#include "radio/packets/pushes.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>

#include <optional>

/** Opens the management screens after a login. */
class RemoteManagementScreen
{
public:
    RemoteManagementScreen() = delete;
    /** "/RepeaterManagementScreen", "/RoomManagementScreen" or "/SensorManagementScreen". */
    static QString routeName(RemoteNodeKind kind);
    /** Admin or guest by the login's first byte; its clock and firmware level go to the tabs. */
    static QCoro::Task<std::optional<QVariant>> openRepeater(QByteArray publicKey, LoginSuccessPush login);
    static QCoro::Task<std::optional<QVariant>> openRoom(QByteArray publicKey, std::optional<int> firmwareVerLevel);
    static QCoro::Task<std::optional<QVariant>> openSensor(QByteArray publicKey);
};

/**
 * The frame of a management screen: the watched contact, its tabs and the visible one, the menus and
 * banners of that tab, the command-line controller and the frame's own actions. All tabs are made at
 * opening and kept; RemoteManagementScreen.qml lays it out.
 */
class RemoteManagementScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int kind READ kindValue WRITE setKindValue NOTIFY openingChanged)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY openingChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin WRITE setIsAdmin NOTIFY openingChanged)
    /** Unix seconds, or -1 when the login did not report the node's clock. */
    Q_PROPERTY(double remoteClock READ remoteClockValue WRITE setRemoteClockValue NOTIFY openingChanged)
    /** -1 when the login did not report it. */
    Q_PROPERTY(int firmwareLevel READ firmwareLevelValue WRITE setFirmwareLevelValue NOTIFY openingChanged)
    Q_PROPERTY(QString title READ title NOTIFY openingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contactChanged)
    /** "status", "roomStatus", "commandLine", "settings" or "guestTools", in bar order. */
    Q_PROPERTY(QStringList tabKeys READ tabKeys NOTIFY openingChanged)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY openingChanged)
    /** The bottom-bar items' icons, in the order of the labels. */
    Q_PROPERTY(QStringList tabIcons READ tabIcons NOTIFY openingChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool autoFetch READ autoFetch NOTIFY autoFetchChanged)
    Q_PROPERTY(bool showAutoFetchEntry READ showAutoFetchEntry NOTIFY tabChanged)
    Q_PROPERTY(bool showCommandHelpEntry READ showCommandHelpEntry NOTIFY tabChanged)
    Q_PROPERTY(bool showDeleteHistoryEntry READ showDeleteHistoryEntry NOTIFY tabChanged)
    Q_PROPERTY(bool showResetPathEntry READ showResetPathEntry NOTIFY tabChanged)
    Q_PROPERTY(bool showAdminBanner READ showAdminBanner NOTIFY tabChanged)
    Q_PROPERTY(bool showGuestBanner READ showGuestBanner NOTIFY tabChanged)
    Q_PROPERTY(CommandLineController *commandLine READ commandLine CONSTANT)

public:
    explicit RemoteManagementScreenState(QObject *parent = nullptr);

    RemoteNodeKind kind() const { return m_kind; }
    int kindValue() const { return int(m_kind); }
    void setKindValue(int kind);
    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    const QByteArray &publicKey() const { return m_publicKey; }
    bool isAdmin() const { return m_admin; }
    void setIsAdmin(bool admin);
    double remoteClockValue() const { return m_remoteClock ? double(*m_remoteClock) : -1.0; }
    void setRemoteClockValue(double clock);
    int firmwareLevelValue() const { return m_firmwareLevel.value_or(-1); }
    void setFirmwareLevelValue(int level);

    QString title() const;
    QString subtitle() const;
    QStringList tabKeys() const;
    QStringList tabLabels() const;
    QStringList tabIcons() const;
    /** The key of the visible tab. */
    QString tabKey() const;
    int tab() const { return m_tab; }
    void setTab(int tab);
    bool autoFetch() const { return m_autoFetch; }
    bool showAutoFetchEntry() const;
    bool showCommandHelpEntry() const;
    bool showDeleteHistoryEntry() const;
    bool showResetPathEntry() const;
    bool showAdminBanner() const;
    bool showGuestBanner() const;
    CommandLineController *commandLine() { return &m_commandLine; }
    /** Whether the opening read of the auto-fetch preference has come back. */
    bool autoFetchRead() const { return m_autoFetchRead; }

    QCoro::Task<> toggleAutoFetch();
    /** Asks, deletes every stored message with the node (a room's posts too) and says so. */
    QCoro::Task<> deleteCommandHistory();
    /** The help list; a chosen command goes into the command line's input, unsent. */
    QCoro::Task<> openCommandHelp();

    Q_INVOKABLE void autoFetchPressed();
    Q_INVOKABLE void commandHelpPressed();
    Q_INVOKABLE void deleteHistoryPressed();
    Q_INVOKABLE void resetPathPressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void openingChanged();
    void contactChanged();
    void tabChanged();
    void autoFetchChanged();

private:
    QCoro::Task<> readAutoFetch();

    RemoteNodeKind m_kind = RemoteNodeKind::Repeater;
    QByteArray m_publicKey;
    bool m_admin = false;
    std::optional<qint64> m_remoteClock;
    std::optional<int> m_firmwareLevel;
    int m_tab = 0;
    bool m_autoFetch = false;
    bool m_autoFetchRead = false;
    std::shared_ptr<Database> m_database;
    Subscription m_contactSubscription;
    std::optional<Contact> m_contact;
    CommandLineController m_commandLine;
};
