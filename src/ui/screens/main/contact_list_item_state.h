#pragma once

#include "store/database/contact_tables.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <functional>
#include <memory>


/**
 * One row of the contacts list: reads the contact's unread count by key from the list's shared counts
 * (one grouped query for every row), follows a replaced database, and reports every change of the
 * count. Before the current database has counted, the row keeps what it shows and reports nothing.
 */
class UnreadCounts;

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
    /** Called with each new count, before the row stores it. */
    void setOnUnreadCountChanged(std::function<void(int)> report);
    /** Starts reading the shared counts (QML: when the row is complete). */
    void initState();

    qint64 contactId() const { return m_contactId; }
    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    int contactType() const { return m_contactType; }
    void setContactType(int type);
    bool showUnreadCount() const { return m_showUnreadCount; }
    void setShowUnreadCount(bool show);
    int unreadCount() const { return m_unreadCount; }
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
    double contactIdValue() const { return double(m_contactId); }
    void setContactIdValue(double id);
    void setPublicKey(const QByteArray &publicKey);
    void updateUnreadMessagesCount();

    qint64 m_contactId = 0;
    QByteArray m_publicKey;
    QString m_publicKeyHex;
    int m_contactType = 0;
    bool m_showUnreadCount = true;
    int m_unreadCount = 0;
    std::function<void(int)> m_report;
    std::shared_ptr<UnreadCounts> m_counts;
};
