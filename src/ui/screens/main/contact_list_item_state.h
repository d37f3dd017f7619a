#pragma once

#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <functional>
#include <memory>


/**
 * One row of the contacts list: counts the contact's unread messages by watching its messages and its
 * read state in the current database, follows a replaced database, and reports every change of the
 * count. The count query started last wins; a count that arrives after the row was destroyed is still
 * reported when it differs, but nothing is stored.
 */
class ContactListItemState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double contactId READ contactIdValue WRITE setContactIdValue NOTIFY contactChanged)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY contactChanged)
    Q_PROPERTY(int contactType READ contactType WRITE setContactType NOTIFY contactChanged)
    Q_PROPERTY(bool showUnreadCount READ showUnreadCount WRITE setShowUnreadCount NOTIFY contactChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)
    Q_PROPERTY(bool showsBadge READ showsBadge NOTIFY unreadCountChanged)

public:
    explicit ContactListItemState(QObject *parent = nullptr);
    ~ContactListItemState() override;

    /** Key and type of the contact; the subscriptions follow a changed key once started. */
    void setContact(const Contact &contact);
    /** Called with each new count, before the row stores it, also after the row is gone. */
    void setOnUnreadCountChanged(std::function<void(int)> report);
    /** Subscribes to the database changes and to the current database (QML: when the row is complete). */
    void initState();

    qint64 contactId() const { return m_contactId; }
    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    int contactType() const { return m_contactType; }
    void setContactType(int type);
    bool showUnreadCount() const { return m_showUnreadCount; }
    void setShowUnreadCount(bool show);
    int unreadCount() const;
    /** Only chat users and room servers show a badge, and only when the list allows it. */
    bool shouldShowUnreadIndicator() const;
    bool showsBadge() const { return unreadCount() > 0 && shouldShowUnreadIndicator(); }

    /** "<" + the first 4 key bytes in hex + "..." + the last 4 + ">". */
    static QString getPublicKeyAsString(const QByteArray &publicKey);
    /** The radio's last-modified time (Unix seconds) as a message time. */
    static QString getLastModAsString(qint64 lastMod);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void contactChanged();
    void unreadCountChanged();

private:
    struct Shared;

    double contactIdValue() const { return double(m_contactId); }
    void setContactIdValue(double id);
    void setPublicKey(const QByteArray &publicKey);
    void initDatabaseSubscriptions();
    void onMessagesUpdated();
    void onContactMessagesReadStateChange(std::optional<ContactMessagesReadStateData> readState);
    static QCoro::Task<> readStateThenCount(std::shared_ptr<Shared> shared, QPointer<ContactListItemState> self,
                                            QByteArray contactKey, QByteArray ownKey);
    static QCoro::Task<> updateUnreadMessagesCount(std::shared_ptr<Shared> shared, QPointer<ContactListItemState> self,
                                                   QByteArray contactKey, QByteArray ownKey, qint64 lastReadTimestamp);

    qint64 m_contactId = 0;
    QByteArray m_publicKey;
    int m_contactType = 0;
    bool m_showUnreadCount = true;
    bool m_started = false;
    QByteArray m_ownKey;
    std::shared_ptr<Shared> m_shared;
    QMetaObject::Connection m_databaseChanges;
    Subscription m_messagesSubscription;
    Subscription m_readStateSubscription;
};
