#pragma once

#include "store/database/database.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

/**
 * The unread counts of every contact and every channel of the current database, each list from one
 * watched grouped query, shared by the home screen's dots and every list row: a database change costs
 * one query per list whatever the number of rows. One instance exists while anybody holds it.
 */
class UnreadCounts : public QObject
{
    Q_OBJECT

public:
    /** The shared instance, made on first use and subscribed to the current database. */
    static std::shared_ptr<UnreadCounts> shared();

    ~UnreadCounts() override;

    /**
     * Subscribes again when the current database or the own key differ from the ones watched; else
     * announces the results held, so a listener that dropped its copy gets them again.
     */
    void follow();

    /** Counted for the current database (no database or no own key: none). */
    bool hasContactCounts() const { return m_contacts.has_value(); }
    bool hasChannelCounts() const { return m_channels.has_value(); }
    /** Lower-case hex key to count; contacts without unread messages are absent. */
    QHash<QString, int> contactCounts() const { return m_contacts.value_or(QHash<QString, int>()); }
    /** Secret to count; channels without unread messages are absent. */
    QHash<QByteArray, int> channelCounts() const { return m_channels.value_or(QHash<QByteArray, int>()); }
    /** The latest failed count and the file it failed on. */
    std::exception_ptr lastFailure() const { return m_lastFailure; }
    std::shared_ptr<Database> failedDatabase() const { return m_database.lock(); }

Q_SIGNALS:
    /** A new result, or the results dropped for another database. */
    void contactCountsChanged();
    void channelCountsChanged();
    /** A count could not be read (lastFailure); the counts held stay. */
    void countFailed();

private:
    UnreadCounts();

    std::weak_ptr<Database> m_database;
    QByteArray m_ownKey;
    Subscription m_contactsSubscription;
    Subscription m_channelsSubscription;
    std::optional<QHash<QString, int>> m_contacts;
    std::optional<QHash<QByteArray, int>> m_channels;
    std::exception_ptr m_lastFailure;
};
