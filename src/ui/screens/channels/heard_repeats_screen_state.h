#pragma once

#include "store/database/database.h"
#include "ui/screens/rows_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the paths by which the radio heard a received channel message. */
class HeardViaScreen
{
public:
    HeardViaScreen() = delete;
    static QString routeName();
    /** The sender name is the text before the message's first ": ". */
    static QCoro::Task<std::optional<QVariant>> open(qint64 channelMessageId, QString senderName);
};

/** Opens the repeaters the radio heard repeating an own channel message. */
class HeardRepeatsScreen
{
public:
    HeardRepeatsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(qint64 channelMessageId);
};

/**
 * Both screens' rows: each heard path of one channel message in heard order, with the repeaters of
 * its last hop byte. Watches the message's heard repeats while open. A path the own message cannot
 * have been heard over (an empty one) is left out rather than emptying the list.
 */
class HeardRepeatsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** A real, as QML carries row ids. */
    Q_PROPERTY(double channelMessageId READ channelMessageId WRITE setChannelMessageId NOTIFY changed)
    Q_PROPERTY(QString senderName MEMBER m_senderName NOTIFY changed)
    /** The received message's screen (paths heard by) rather than the own one's (repeats heard). */
    Q_PROPERTY(bool heardVia MEMBER m_heardVia NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    /**
     * Rows with isDirect, hashText, rowTitle, knownText, ambiguous, hopsText (empty below 2 hops),
     * snr.
     */
    Q_PROPERTY(RowsModel *items READ items CONSTANT)
    /** The first list is shown, or there is no database to deliver one: the empty state may show. */
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY changed)

public:
    explicit HeardRepeatsScreenState(QObject *parent = nullptr);

    double channelMessageId() const { return double(m_channelMessageId); }
    void setChannelMessageId(double id);
    QString title() const;
    QString bannerText() const;
    RowsModel *items() { return &m_items; }
    bool isLoaded() const { return m_loaded; }

    /** Subscribes to the message's heard repeats when a database is open. */
    Q_INVOKABLE void start();
    /** Builds the rows of one delivered list; completes once they are shown. */
    QCoro::Task<> rebuild(QList<ChannelMessageHeardRepeat> repeats);
    /** The row's path in the path view, with this screen's labels. */
    Q_INVOKABLE void openPath(int row);

Q_SIGNALS:
    void changed();

private:
    struct RepeatItem {
        QByteArray path;
        double snr = 0;
        QList<Contact> repeaters;
    };

    qint64 m_channelMessageId = 0;
    QString m_senderName;
    bool m_heardVia = false;
    bool m_loaded = false;
    QList<RepeatItem> m_repeatItems;
    RowsModel m_items;
    Subscription m_subscription;
    quint64 m_generation = 0;
};
