#pragma once

#include "store/database/contact_tables.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>

#include <optional>

/** Opens one heard node's details by its public key. */
class DiscoveredContactScreen
{
public:
    DiscoveredContactScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey);
};

/**
 * One heard node, read-only, following its row and the stored contacts live; a deleted row leaves the
 * last one shown, and it never returns to waiting. Every action does nothing until the row has come.
 */
class DiscoveredContactScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY nodeChanged)
    Q_PROPERTY(bool hasNode READ hasNode NOTIFY nodeChanged)
    Q_PROPERTY(int nodeType READ nodeType NOTIFY nodeChanged)
    /** The advert name, "???" until the row has come. */
    Q_PROPERTY(QString title READ title NOTIFY nodeChanged)
    Q_PROPERTY(QString shortKey READ shortKey NOTIFY nodeChanged)
    Q_PROPERTY(QString nameText READ nameText NOTIFY nodeChanged)
    Q_PROPERTY(QString publicKeyText READ publicKeyText NOTIFY nodeChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY nodeChanged)
    Q_PROPERTY(QString distanceText READ distanceText NOTIFY nodeChanged)
    Q_PROPERTY(QString typeText READ typeText NOTIFY nodeChanged)
    Q_PROPERTY(QString lastAdvertLabel READ lastAdvertLabel NOTIFY nodeChanged)
    Q_PROPERTY(QString lastAdvertText READ lastAdvertText NOTIFY nodeChanged)
    Q_PROPERTY(QString hopsText READ hopsText NOTIFY nodeChanged)
    Q_PROPERTY(QString advertPathText READ advertPathText NOTIFY nodeChanged)
    /** "Add", or "Added" and "View", then "Share". */
    Q_PROPERTY(QStringList cards READ cards NOTIFY nodeChanged)

public:
    explicit DiscoveredContactScreenState(QObject *parent = nullptr);

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    const std::optional<DiscoveredContact> &node() const { return m_node; }
    bool hasNode() const { return m_node.has_value(); }
    int nodeType() const { return m_node ? int(m_node->type) : 0; }
    QString title() const;
    QString shortKey() const;
    QString nameText() const { return m_node ? m_node->advName : QString(); }
    QString publicKeyText() const { return m_publicKeyText; }
    QString positionText() const { return m_positionText; }
    QString distanceText() const { return m_distanceText; }
    QString typeText() const;
    QString lastAdvertLabel() const { return m_lastAdvertLabel; }
    QString lastAdvertText() const { return m_lastAdvertText; }
    QString hopsText() const { return m_hopsText; }
    QString advertPathText() const { return m_advertPathText; }
    QStringList cards() const;
    bool hasAddedContact() const;

    /** "lat, lon" in degrees, whole numbers with ".0" ("0.0, 0.0" without a position). */
    static QString positionTextOf(const DiscoveredContact &node);

    /** A delivery of the watched row; none (deleted) keeps the last. */
    void onNode(const std::optional<DiscoveredContact> &node);
    void onContacts(const QList<Contact> &contacts);

    QCoro::Task<> addDiscoveredContact();
    QCoro::Task<> viewAdvertPath();
    QCoro::Task<> viewOnMap();
    QCoro::Task<> removeFromDiscover();

    /** Runs the named card ("Add", "Added", "View", "Share"). */
    Q_INVOKABLE void cardPressed(const QString &card);
    /** Runs the named "Extra Tools" row. */
    Q_INVOKABLE void toolRowPressed(const QString &row);
    Q_INVOKABLE void avatarPressed();
    Q_INVOKABLE void copyKeyPressed();
    Q_INVOKABLE void copyPositionPressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void nodeChanged();

private:
    void share();

    QByteArray m_publicKey;
    std::optional<DiscoveredContact> m_node;
    QList<Contact> m_contacts;
    Subscription m_contactsSubscription;
    Subscription m_nodeSubscription;
    QString m_publicKeyText;
    QString m_positionText;
    QString m_distanceText;
    QString m_lastAdvertLabel;
    QString m_lastAdvertText;
    QString m_hopsText;
    QString m_advertPathText;
    /** From the removal's question until the screen closes, or the question is declined. */
    bool m_removing = false;
};
