#pragma once

#include "ui/screens/remote/remote_node_screen_state.h"

#include <QStringList>

#include <optional>

/** Opens the screen that shows and switches a repeater's repeat mode. */
class RepeatSettingsScreen
{
public:
    RepeatSettingsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey);
};

/** Opens the screen that shows and switches whether a room server lets a blank password read. */
class RoomServerReadOnlySettingsScreen
{
public:
    RoomServerReadOnlySettingsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey);
};

/**
 * Both on/off screens: the setting's state is unknown until fetched or set; only a reply of exactly
 * "on" reads as on, and a set changes it only on a reply beginning "OK". Fetch, enable and disable
 * each have their own flag, so enable and disable may run together: the reply that arrives last
 * decides. RemoteSwitchScreen.qml lays it out.
 */
class RemoteSwitchScreenState : public RemoteNodeScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /** Set once by the view: the room's read-only mode, else the repeat mode. */
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QString header READ header NOTIFY kindChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY kindChanged)
    /** "Enabled", "Disabled" or "Unknown". */
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    /** Green while on, red while off, empty while unknown. */
    Q_PROPERTY(QString statusColour READ statusColour NOTIFY changed)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY changed)
    Q_PROPERTY(bool isEnabling READ isEnabling NOTIFY changed)
    Q_PROPERTY(bool isDisabling READ isDisabling NOTIFY changed)

public:
    explicit RemoteSwitchScreenState(QObject *parent = nullptr);

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    QString title() const;
    QString header() const;
    QString explanation() const;
    /** The node's setting these commands read and write. */
    QString setting() const;
    const std::optional<bool> &state() const { return m_state; }
    QString statusText() const;
    QString statusColour() const;
    bool isFetching() const { return m_isFetching; }
    bool isEnabling() const { return m_isEnabling; }
    bool isDisabling() const { return m_isDisabling; }

    QCoro::Task<> getSetting();
    /** Sends the wanted state under its own flag (enabling or disabling) and takes it only on a reply beginning "OK". */
    QCoro::Task<> setSetting(bool on);
    QCoro::Task<> enable();
    QCoro::Task<> disable();
    Q_INVOKABLE void getPressed();
    Q_INVOKABLE void enablePressed();
    Q_INVOKABLE void disablePressed();

Q_SIGNALS:
    void kindChanged();

private:
    bool m_readOnly = false;
    std::optional<bool> m_state;
    bool m_isFetching = false;
    bool m_isEnabling = false;
    bool m_isDisabling = false;
};
