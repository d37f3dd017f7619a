#pragma once

#include "store/database/database.h"
#include "ui/screens/rows_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/** Opens who has written in a channel, to block or unblock them there. */
class ChannelParticipantsScreen
{
public:
    ChannelParticipantsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Channel channel, QStringList senderNames);
    /**
     * The names of the messages not sent by the own key (lower-case hex), each the text before its
     * first ": ", once each, ordered by their lower-case forms.
     */
    static QStringList senderNamesOf(const QList<ChannelMessage> &messages, const QString &ownKeyHex);
};

/** Opens the names blocked in a channel, with how many of their messages were dropped. */
class BlockedChannelSendersScreen
{
public:
    BlockedChannelSendersScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Channel channel);
};

/** Blocking and unblocking a sender name in a channel, each after asking. */
namespace ChannelSenderBlocking {
/** Asks; on yes blocks (a block set again starts its count at 0) and says so. */
QCoro::Task<> block(QByteArray secret, QString name);
QCoro::Task<> unblock(QByteArray secret, QString name);
} // namespace ChannelSenderBlocking

/** What both screens share: the channel they were opened for and its watched blocked senders. */
class ChannelSendersState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString channelSecretHex READ channelSecretHex WRITE setChannelSecretHex NOTIFY changed)
    Q_PROPERTY(QString channelName MEMBER m_channelName NOTIFY changed)
    Q_PROPERTY(RowsModel *rows READ rows CONSTANT)

public:
    QString channelSecretHex() const { return QString::fromLatin1(m_secret.toHex()); }
    void setChannelSecretHex(const QString &hex);
    RowsModel *rows() { return &m_rows; }
    const QList<BlockedChannelMessageSender> &blocked() const { return m_blocked; }

    /** Watches the channel's blocked senders when a database is open. */
    Q_INVOKABLE void start();
    Q_INVOKABLE void unblock(const QString &name);

Q_SIGNALS:
    void changed();
    /** A list of blocked senders was delivered and shown. */
    void blockedChanged();

protected:
    ChannelSendersState(QByteArrayList roles, QObject *parent);
    virtual void showRows() {}

    QByteArray m_secret;
    QString m_channelName;
    QList<BlockedChannelMessageSender> m_blocked;
    RowsModel m_rows;
    Subscription m_subscription;
};

/** The participants: the names fixed at opening, a search over them, and each name's block state. */
class ChannelParticipantsScreenState : public ChannelSendersState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList senderNames READ senderNames WRITE setSenderNames NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString searchHint READ searchHint NOTIFY changed)

public:
    explicit ChannelParticipantsScreenState(QObject *parent = nullptr);

    QStringList senderNames() const { return m_senderNames; }
    void setSenderNames(const QStringList &names);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    /** "Search 3 Participants...", counting every name. */
    QString searchHint() const;

    Q_INVOKABLE void block(const QString &name);

protected:
    void showRows() override;

private:
    QStringList m_senderNames;
    QString m_searchText;
};

/** The blocked senders in name order, each with its dropped-message count. */
class BlockedChannelSendersScreenState : public ChannelSendersState
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit BlockedChannelSendersScreenState(QObject *parent = nullptr);

protected:
    void showRows() override;
};
