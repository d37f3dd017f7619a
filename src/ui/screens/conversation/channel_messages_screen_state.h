#pragma once

#include "channel_messages_model.h"
#include "conversation_page.h"

#include "store/database/channel_tables.h"
#include "store/database/database.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantMap>

#include <memory>
#include <optional>

/** Opens the conversation of one channel. */
class ChannelMessagesScreen
{
public:
    ChannelMessagesScreen() = delete;
    /** "/channels/" + the channel index. */
    static QString routeName(qint64 channelIdx);
    /** Completes when the screen closes; a push onto the same channel opens nothing. */
    static QCoro::Task<> open(Channel channel);
    /** The row as the screen's view carries it (the secret as hex), and back. */
    static QVariantMap channelToMap(const Channel &channel);
    static Channel channelFromMap(const QVariantMap &map);
};

/**
 * A channel's conversation: the watched channel row and newest page of messages (older pages as
 * the user scrolls up), the read state, the draft, the composer with its byte limit and mention
 * completion, the one-attempt send, and the row and menu actions. ChannelMessagesScreen.qml lays it out.
 */
class ChannelMessagesScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantMap channel READ channelMap WRITE setChannelMap NOTIFY channelChanged)
    Q_PROPERTY(QString title READ title NOTIFY channelChanged)
    Q_PROPERTY(QString iconName READ iconName NOTIFY channelChanged)
    Q_PROPERTY(bool isHashtagChannel READ isHashtagChannel NOTIFY channelChanged)
    Q_PROPERTY(QString notificationsText READ notificationsText NOTIFY channelChanged)
    Q_PROPERTY(ChannelMessagesModel *messages READ messages CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(bool hasOlderMessages READ hasOlderMessages NOTIFY messagesChanged)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY composerTextChanged)
    Q_PROPERTY(bool composerOverLimit READ composerOverLimit NOTIFY composerTextChanged)
    Q_PROPERTY(int maxMessageBytes READ maxMessageBytes NOTIFY composerTextChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    /** The composer's text waits for the radio's answer: the composer takes no typing meanwhile. */
    Q_PROPERTY(bool composerReadOnly READ composerReadOnly NOTIFY isSendingChanged)
    Q_PROPERTY(bool showHops READ showHops NOTIFY showHopsChanged)

public:
    static constexpr int pageSize = ConversationPage<ChannelMessage>::pageSize;

    struct MentionChoice {
        QString text;
        int cursor = 0;
    };

    explicit ChannelMessagesScreenState(QObject *parent = nullptr);
    ~ChannelMessagesScreenState() override;

    QVariantMap channelMap() const { return ChannelMessagesScreen::channelToMap(m_channel); }
    void setChannelMap(const QVariantMap &map);
    const Channel &channel() const { return m_channel; }
    QString title() const { return m_channel.name; }
    QString iconName() const;
    bool isHashtagChannel() const;

    ChannelMessagesModel *messages() { return &m_model; }
    int messageCount() const { return int(m_model.rows().size()); }
    bool hasOlderMessages() const { return m_page.hasOlder(); }
    std::optional<qint64> oldestUnreadMessageId() const { return m_oldestUnreadMessageId; }
    bool isSending() const { return m_isSending; }
    bool composerReadOnly() const { return m_composerWaits; }
    bool showHops() const { return m_showHops; }

    /** 147 less the own advert name's UTF-8 bytes (147 without self info): room for "name: ". */
    static int maxMessageBytesFor(const std::optional<SelfInfoResponse> &self);
    int maxMessageBytes() const { return m_maxMessageBytes; }
    QString composerText() const { return m_composerText; }
    /** The channel's notification choice as its menu entry reads it. */
    QString notificationsText() const;

    /** Keeps the text whole: the field limits what the user types, while a reply or a draft may be longer. */
    void setComposerText(const QString &text);
    QString counterText() const;
    bool composerOverLimit() const;

    /**
     * The senders of the channel's received messages, once each, by their lower-case forms: those of
     * the loaded pages, and of the whole history once it was read (the first "@" or "Participants").
     */
    QStringList getUniqueSenderNames() const;
    /**
     * The names offered for the text before the cursor: after its last "@", every name for an
     * empty query, else those holding the query in any case; none without an "@" or a cursor.
     */
    static QStringList mentionSuggestions(const QString &text, int cursor, const QStringList &names);
    /** The text with its last "@" before the cursor up to the cursor replaced by "@[" name "]". */
    static MentionChoice applyMention(const QString &text, int cursor, const QString &name);
    /** "@[" + sender + "] " before the composer's text. */
    static QString replyText(const QString &senderName, const QString &composerText);

    QCoro::Task<> init();
    QCoro::Task<> updateReadState();
    /** One attempt; nothing while the text is empty or a send is under way. */
    QCoro::Task<> sendTextMessage(bool clearComposer, QString text,
                                  std::optional<qint64> replacesMessageId = std::nullopt);
    /** Sends an own row's text again; the row goes only once the radio took the new send. */
    QCoro::Task<> retryMessage(ChannelMessage message);
    QCoro::Task<> deleteMessage(ChannelMessage message);
    QCoro::Task<> deleteMessageHistory();
    QCoro::Task<> blockSender(ChannelMessage message);
    QCoro::Task<> loadOlderMessages();

    /** The mention row's tint and bar colours on a dark or a light theme. */
    Q_INVOKABLE static QColor mentionTint(bool dark);
    Q_INVOKABLE static QColor mentionBar(bool dark);

    // The view's actions.
    Q_INVOKABLE QStringList suggestionsFor(const QString &text, int cursor) const;
    /** Writes the chosen mention into the composer and gives the cursor's new place. */
    Q_INVOKABLE int chooseSuggestion(const QString &text, int cursor, const QString &name);
    Q_INVOKABLE void sendPressed();
    Q_INVOKABLE void sendAgainPressed(double messageId);
    Q_INVOKABLE void copyPressed(double messageId);
    Q_INVOKABLE void replyPressed(double messageId);
    Q_INVOKABLE void blockSenderPressed(double messageId);
    Q_INVOKABLE void deletePressed(double messageId);
    Q_INVOKABLE void deleteHistoryPressed();
    Q_INVOKABLE void olderMessagesWanted();
    Q_INVOKABLE void sharePressed();
    Q_INVOKABLE void renamePressed();
    Q_INVOKABLE void participantsPressed();
    Q_INVOKABLE void blockedSendersPressed();
    Q_INVOKABLE void notificationsPressed();
    Q_INVOKABLE void heardRepeatsPressed(double messageId);
    Q_INVOKABLE void viewPathsPressed(double messageId);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void channelChanged();
    void messagesChanged();
    void composerTextChanged();
    void isSendingChanged();
    void showHopsChanged();
    /** The composer should take the focus (after a reply). */
    void composerFocusWanted();
    /** The first emission of the watched messages has arrived. */
    void messagesLoaded();

private:
    /** `composerText`: the composer's own text is the one sent. */
    void setIsSending(bool sending, bool composerText = false);
    void onMessagesShown(bool first);
    QCoro::Task<> readHistorySenderNames();
    QCoro::Task<> openParticipants();

    Channel m_channel;
    std::shared_ptr<Database> m_database;
    ChannelMessagesModel m_model;
    ConversationPage<ChannelMessage> m_page;
    Subscription m_channelSubscription;
    std::optional<qint64> m_oldestUnreadMessageId;
    // The senders of the whole history, beyond the loaded pages: read once, when first wanted.
    std::optional<QStringList> m_historySenderNames;
    bool m_readingHistorySenderNames = false;
    int m_maxMessageBytes = 160;
    bool m_isSending = false;
    bool m_composerWaits = false;
    bool m_showHops = false;
    QString m_composerText;
};
