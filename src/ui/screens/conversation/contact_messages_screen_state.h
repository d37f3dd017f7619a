#pragma once

#include "contact_messages_model.h"
#include "conversation_page.h"

#include "radio/packets/pushes.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantMap>

#include <memory>
#include <optional>

/** Opens the direct conversation with one contact or room server. */
class ContactMessagesScreen
{
public:
    ContactMessagesScreen() = delete;
    /** "/contacts/" + the key's lower-case hex + "/messages". */
    static QString routeName(const QByteArray &publicKey);
    /** Completes when the screen closes; a push onto the same conversation opens nothing. */
    static QCoro::Task<> open(QByteArray publicKey, std::optional<QString> infoBannerText = std::nullopt,
                              std::optional<LoginSuccessPush> roomLoginResponse = std::nullopt,
                              bool showMessageComposer = true);
    /** The room login as the screen's view carries it. */
    static QVariantMap loginToMap(const std::optional<LoginSuccessPush> &login);
};

/**
 * The direct conversation: the watched contact, contacts and newest page of messages (older pages
 * as the user scrolls up), the read state, the draft, the composer and its sends, and the menu's
 * actions. Sends run in the process-wide ContactMessageSender and reach this state only while it
 * exists. ContactMessagesScreen.qml lays it out.
 */
class ContactMessagesScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY openingChanged)
    Q_PROPERTY(QString infoBannerText READ infoBannerText WRITE setInfoBannerText NOTIFY openingChanged)
    Q_PROPERTY(bool showMessageComposer READ showMessageComposer WRITE setShowMessageComposer NOTIFY openingChanged)
    /** "isAdmin", and "permissions" and "firmwareVerLevel" when reported; empty without a room login. */
    Q_PROPERTY(QVariantMap roomLoginResponse READ roomLoginMap WRITE setRoomLoginMap NOTIFY openingChanged)
    Q_PROPERTY(ContactMessagesModel *messages READ messages CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(bool hasContact READ hasContact NOTIFY contactChanged)
    Q_PROPERTY(QString title READ title NOTIFY contactChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contactChanged)
    Q_PROPERTY(int contactType READ contactType NOTIFY contactChanged)
    Q_PROPERTY(bool isRoomServer READ isRoomServer NOTIFY contactChanged)
    Q_PROPERTY(QString infoText READ infoText NOTIFY contactChanged)
    Q_PROPERTY(bool showComposer READ showComposer NOTIFY openingChanged)
    Q_PROPERTY(bool showNoPermissionBanner READ showNoPermissionBanner NOTIFY openingChanged)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY composerTextChanged)
    Q_PROPERTY(bool composerOverLimit READ composerOverLimit NOTIFY composerTextChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    /** The composer's text waits for the radio's answer: the composer takes no typing meanwhile. */
    Q_PROPERTY(bool composerReadOnly READ composerReadOnly NOTIFY isSendingChanged)
    Q_PROPERTY(bool hasOlderMessages READ hasOlderMessages NOTIFY messagesChanged)
    Q_PROPERTY(int maxLength READ getMessageTextMaxLength CONSTANT)

public:
    static constexpr int pageSize = ConversationPage<ContactMessage>::pageSize;

    explicit ContactMessagesScreenState(QObject *parent = nullptr);
    ~ContactMessagesScreenState() override;

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    const QByteArray &publicKey() const { return m_publicKey; }
    QString infoBannerText() const { return m_infoBannerText; }
    void setInfoBannerText(const QString &text);
    bool showMessageComposer() const { return m_showMessageComposer; }
    void setShowMessageComposer(bool show);
    QVariantMap roomLoginMap() const { return ContactMessagesScreen::loginToMap(m_roomLoginResponse); }
    void setRoomLoginMap(const QVariantMap &map);
    void setRoomLoginResponse(std::optional<LoginSuccessPush> login);

    ContactMessagesModel *messages() { return &m_model; }
    int messageCount() const { return int(m_model.rows().size()); }
    const std::optional<Contact> &contact() const { return m_contact; }
    bool hasContact() const { return m_contact.has_value(); }
    QString title() const;
    QString getSubtitle() const;
    QString subtitle() const { return getSubtitle(); }
    int contactType() const { return m_contact ? int(m_contact->type) : 0; }
    bool isRoomServer() const { return contactType() == 3; }
    QString getInfoText() const;
    QString infoText() const { return getInfoText(); }
    bool showComposer() const { return m_showComposer; }
    bool showNoPermissionBanner() const;
    std::optional<qint64> oldestUnreadMessageId() const { return m_oldestUnreadMessageId; }
    bool isSending() const { return m_isSending; }
    bool composerReadOnly() const { return m_composerWaits; }
    bool hasOlderMessages() const { return m_page.hasOlder(); }
    static int getMessageTextMaxLength() { return 150; }

    QString composerText() const { return m_composerText; }
    /** Keeps the text whole: the field limits what the user types, while a reply or a draft may be longer. */
    void setComposerText(const QString &text);
    /** The UTF-8 byte count, "/" and 150. */
    QString counterText() const;
    bool composerOverLimit() const;


    /** The opening's steps; run by componentComplete. */
    QCoro::Task<> init();
    QCoro::Task<> updateReadState();
    /** Starts a send of the text (nothing while empty or a send is starting). */
    QCoro::Task<> sendTextMessage(bool clearComposer, QString text);
    /** Sends a failed row again as a new message; the row goes once the radio took the new send. */
    QCoro::Task<> retryMessage(ContactMessage message);
    QCoro::Task<> deleteMessage(ContactMessage message);
    QCoro::Task<> deleteMessageHistory();
    /** Asks for the next older page; it lands below the loaded rows once read. */
    QCoro::Task<> loadOlderMessages();

    enum class SendMode { Auto, Direct, Flood };
    Q_ENUM(SendMode)
    /** A send-mode menu entry: its path step, then the send of the composer text. */
    QCoro::Task<> sendWithMode(SendMode mode);

    // The view's actions.
    Q_INVOKABLE void sendPressed();
    Q_INVOKABLE void sendModeChosen(int mode);
    Q_INVOKABLE void retryPressed(double messageId);
    Q_INVOKABLE void deletePressed(double messageId);
    Q_INVOKABLE void copyPressed(double messageId);
    Q_INVOKABLE void deleteHistoryPressed();
    Q_INVOKABLE void resetPathPressed();
    Q_INVOKABLE void sharePressed();
    Q_INVOKABLE void detailsPressed();
    Q_INVOKABLE void setPathPressed();
    /** A room post's known author opens its details. */
    Q_INVOKABLE void authorPressed(const QString &authorKeyHex);
    Q_INVOKABLE void remoteManagementPressed();
    Q_INVOKABLE void olderMessagesWanted();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void openingChanged();
    void contactChanged();
    void messagesChanged();
    void composerTextChanged();
    void isSendingChanged();
    /** The first emission of the watched messages has arrived. */
    void messagesLoaded();

private:
    /** `composerText`: the composer's own text is the one sent. */
    void setIsSending(bool sending, bool composerText = false);
    void onMessagesShown(bool first);
    QByteArray ownKey() const;

    QByteArray m_publicKey;
    QString m_infoBannerText;
    bool m_showMessageComposer = true;
    std::optional<LoginSuccessPush> m_roomLoginResponse;

    std::shared_ptr<Database> m_database;
    std::optional<Contact> m_contact;
    ContactMessagesModel m_model;
    ConversationPage<ContactMessage> m_page;
    Subscription m_contactSubscription;
    Subscription m_contactsSubscription;
    std::optional<qint64> m_oldestUnreadMessageId;
    bool m_isSending = false;
    bool m_composerWaits = false;
    bool m_showComposer = true;
    QString m_composerText;
};
