#pragma once

#include "store/database/channel_tables.h"
#include "ui/screens/main/channel_list_model.h"
#include "ui/screens/main/main_screen_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

/**
 * The home screen's Channels tab: which channels it shows, in which order, and what it shows in
 * their place when there are none. The channels, search text and order live in MainScreenState,
 * which the tab only reads and writes through.
 */
class ChannelsTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MainScreenState *home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(ChannelListModel *shownChannels READ shownChannels CONSTANT)
    Q_PROPERTY(bool showSearchBar READ showSearchBar NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(EmptyState emptyState READ emptyState NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QString emptyActionLabel READ emptyActionLabel NOTIFY changed)

public:
    /** none also while the channels are still being read (a radio connected, the list empty). */
    enum class EmptyState { none, notConnected, noResults, noChannels };
    Q_ENUM(EmptyState)

    explicit ChannelsTabState(QObject *parent = nullptr);

    MainScreenState *home() const { return m_home; }
    void setHome(MainScreenState *home);
    ChannelListModel *shownChannels() { return &m_shown; }

    /** The public channel first, the rest in the order ("a-z", "latest-messages"), then the search. */
    static QList<Channel> searchChannels(QList<Channel> channels, const QString &order, const QString &searchText);
    /** Counts every channel, whatever the search shows. */
    static QString searchLabelFor(int channelCount);

    bool showSearchBar() const;
    QString searchLabel() const;
    EmptyState emptyState() const { return m_emptyState; }
    QString emptyTitle() const;
    QString emptyMessage() const;
    /** Empty when the state offers no action. */
    QString emptyActionLabel() const;
    /** The "No Channels" state's action. */
    Q_INVOKABLE void openAddChannelScreen();
    /** Opens the conversation of the shown channel in that slot. */
    Q_INVOKABLE void openChannel(int channelIndex);

Q_SIGNALS:
    void homeChanged();
    void changed();

private:
    void update();

    QPointer<MainScreenState> m_home;
    QMetaObject::Connection m_homeChanged;
    ChannelListModel m_shown;
    EmptyState m_emptyState = EmptyState::notConnected;
};
