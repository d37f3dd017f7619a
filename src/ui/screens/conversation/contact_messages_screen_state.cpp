/*
 * Runs one direct or room conversation, from opening its screen to saving the draft when it
 * closes. The view's opening properties are set first; componentComplete then takes the database,
 * starts the contact watches and launches init, which starts the message page and restores the
 * draft. Messages reach the model through m_page, and showing them also updates the read state.
 * The view's actions start detached tasks, and both sending and retrying pass through m_isSending,
 * so one send runs at a time. Code that resumes after a wait checks a QPointer before it touches
 * the screen again.
 */
#include "contact_messages_screen_state.h"

#include "conversation_actions.h"
#include "conversation_composer.h"
#include "kept_rows.h"

#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/contact_message_sender.h"
#include "services/manager/notification_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "store/utils/path_util_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"
#include "ui/screens/contacts/share_contact_sheet_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/navigation_util.h"

#include <QPointer>

QString ContactMessagesScreen::routeName(const QByteArray &publicKey)
{
    return QStringLiteral("/contacts/") + HexUtil::bytesToHex(publicKey) + QStringLiteral("/messages");
}

// An empty map stands for no login. isAdmin is written for every login, so a real login can never
// be mistaken for none when setRoomLoginMap reads the map back.
QVariantMap ContactMessagesScreen::loginToMap(const std::optional<LoginSuccessPush> &login)
{
    QVariantMap map;
    if (!login)
        return map;
    map.insert(QStringLiteral("isAdmin"), login->isAdmin);
    // A missing value is left out rather than written as 0, because permissions of 0 hide the
    // composer while missing permissions do not.
    if (login->permissions)
        map.insert(QStringLiteral("permissions"), *login->permissions);
    if (login->firmwareVerLevel)
        map.insert(QStringLiteral("firmwareVerLevel"), *login->firmwareVerLevel);
    return map;
}

QCoro::Task<> ContactMessagesScreen::open(QByteArray publicKey, std::optional<QString> infoBannerText,
                                          std::optional<LoginSuccessPush> roomLoginResponse, bool showMessageComposer)
{
    // The contact's notifications are dismissed before the view is pushed, and the push waits for
    // that to finish.
    QCoro::Task<> dismissing = NotificationManager::instance().dismissNotificationsForContact(publicKey);
    co_await std::move(dismissing);
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ContactMessagesScreen")));
    const QVariantMap properties{{QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(publicKey)},
                                 {QStringLiteral("infoBannerText"), infoBannerText.value_or(QString())},
                                 {QStringLiteral("roomLoginResponse"), loginToMap(roomLoginResponse)},
                                 {QStringLiteral("showMessageComposer"), showMessageComposer}};
    // The route name carries the whole key in hex, so each contact has a route of its own. This
    // coroutine ends when the push's task does.
    QCoro::Task<std::optional<QVariant>> pushed =
        NavigationHost::instance()->push(view, properties, routeName(publicKey));
    co_await std::move(pushed);
}

ContactMessagesScreenState::ContactMessagesScreenState(QObject *parent)
    : QObject(parent), m_page(m_model, this, [this](bool first) { onMessagesShown(first); })
{
    // Inserted and removed rows change the message count without passing through onMessagesShown,
    // so the model's own signals are forwarded too.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ContactMessagesScreenState::messagesChanged);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &ContactMessagesScreenState::messagesChanged);
}

// The key is copied into the callback, which therefore needs nothing from this object while it is
// being destroyed.
ContactMessagesScreenState::~ContactMessagesScreenState()
{
    // Leaving the screen keeps the composer's text, an empty one too, when drafts are on.
    ConversationComposer::saveDraftWhenEnabled(m_database, m_composerText,
                                               [key = m_publicKey](Database &database, QString text) {
                                                   return database.saveContactDraftMessageText(text, key);
                                               });
}

QString ContactMessagesScreenState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

// Has to be set before componentComplete, where the watches and init take the key once. Setting it
// later does not move them to another contact, although sends and deletes read the member each
// time.
void ContactMessagesScreenState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT openingChanged();
}

void ContactMessagesScreenState::setInfoBannerText(const QString &text)
{
    m_infoBannerText = text;
    Q_EMIT openingChanged();
}

void ContactMessagesScreenState::setShowMessageComposer(bool show)
{
    m_showMessageComposer = show;
    // Storing the login again unchanged works out m_showComposer and emits the signal, so the two
    // properties may be set in either order. The argument is passed by value, so the member is
    // copied before it is assigned.
    setRoomLoginResponse(m_roomLoginResponse);
}

void ContactMessagesScreenState::setRoomLoginMap(const QVariantMap &map)
{
    // Reverses loginToMap: a key that is absent leaves its optional unset instead of turning it
    // into 0.
    if (map.isEmpty()) {
        setRoomLoginResponse(std::nullopt);
        return;
    }
    LoginSuccessPush login;
    login.isAdmin = map.value(QStringLiteral("isAdmin")).toInt();
    if (map.contains(QStringLiteral("permissions")))
        login.permissions = map.value(QStringLiteral("permissions")).toInt();
    if (map.contains(QStringLiteral("firmwareVerLevel")))
        login.firmwareVerLevel = map.value(QStringLiteral("firmwareVerLevel")).toInt();
    setRoomLoginResponse(login);
}

void ContactMessagesScreenState::setRoomLoginResponse(std::optional<LoginSuccessPush> login)
{
    m_roomLoginResponse = std::move(login);
    // With m_showMessageComposer true, a login with permissions 0 hides the composer; one with
    // permissions 1, one without permissions, or no login at all shows it.
    m_showComposer = m_showMessageComposer && !showNoPermissionBanner();
    Q_EMIT openingChanged();
}

bool ContactMessagesScreenState::showNoPermissionBanner() const
{
    return m_roomLoginResponse && m_roomLoginResponse->permissions && *m_roomLoginResponse->permissions == 0;
}

QString ContactMessagesScreenState::title() const
{
    // Empty until the watch delivers a contact row, and again if the row goes away.
    return m_contact ? m_contact->customName.value_or(m_contact->advName) : QString();
}

QString ContactMessagesScreenState::getSubtitle() const
{
    return m_contact ? QStringLiteral("Path: ") + PathUtilRows::getContactHopsAwayAsString(*m_contact) : QString();
}

QString ContactMessagesScreenState::getInfoText() const
{
    if (isRoomServer())
        return QStringLiteral("Messages sent to this room can be seen by other members when they log in.");
    return QStringLiteral("To send this contact a message, they must also add you as a contact.");
}

void ContactMessagesScreenState::setComposerText(const QString &text)
{
    // Equal text emits nothing, so a field that writes back the text it was just given does not
    // start another round of updates.
    if (text == m_composerText)
        return;
    m_composerText = text;
    Q_EMIT composerTextChanged();
}

QString ContactMessagesScreenState::counterText() const
{
    // The counter and composerOverLimit measure against the same maximum, so the number shown and
    // the limit agree.
    return ConversationComposer::counterText(m_composerText, getMessageTextMaxLength());
}

bool ContactMessagesScreenState::composerOverLimit() const
{
    return ConversationComposer::overLimit(m_composerText, getMessageTextMaxLength());
}

QByteArray ContactMessagesScreenState::ownKey() const
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    // Without self info the key is empty, and callers pass it on like that.
    return self ? self->publicKey : QByteArray();
}

void ContactMessagesScreenState::setIsSending(bool sending, bool composerText)
{
    // The waiting flag is compared in the form in which it will be stored: setIsSending(false,
    // true) still means not waiting. One signal announces both flags, and it is emitted only if
    // one of them changes.
    if (sending == m_isSending && (sending && composerText) == m_composerWaits)
        return;
    m_isSending = sending;
    m_composerWaits = sending && composerText;
    Q_EMIT isSendingChanged();
}

void ContactMessagesScreenState::componentComplete()
{
    // Worked out here as well, for the case where the view set none of the properties that would
    // have done it.
    m_showComposer = m_showMessageComposer && !showNoPermissionBanner();
    m_database = DatabaseManager::database();
    if (m_database) {
        // The callbacks hold a QPointer instead of this, so an update that comes after the screen
        // has gone finds null and returns.
        QPointer<ContactMessagesScreenState> self(this);
        m_contactSubscription = m_database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
            if (!self)
                return;
            // An absent contact is stored too: the title and subtitle turn empty, and the path,
            // share and details actions do nothing.
            self->m_contact = contact;
            Q_EMIT self->contactChanged();
        });
        m_contactsSubscription = m_database->watchContacts([self](const QList<Contact> &contacts) {
            if (!self)
                return;
            // The whole contact list is needed, not just this contact: a room's posts can come
            // from any of them.
            self->m_model.setContacts(contacts);
        });
    }
    // Nothing will be read: the empty state shows at once.
    if (!m_database)
        m_model.markLoaded();
    // Started last, because init returns at once unless m_database is already set.
    detachTask(init(), QStringLiteral("opening a conversation"));
}

QCoro::Task<> ContactMessagesScreenState::init()
{
    if (!m_database)
        co_return;
    // The screen can close during the waits below. The local copies of the database pointer and
    // the key stay valid in the coroutine, while members may be touched only after checking self.
    QPointer<ContactMessagesScreenState> self(this);
    std::shared_ptr<Database> database = m_database;
    const QByteArray key = m_publicKey;
    const QByteArray own = ownKey();
    // The model and the conversation watch get the same own key, read once for both.
    m_model.setOwnKeyHex(HexUtil::bytesToHex(own));
    // The read state, the oldest unread message and the newest page come from one pass of the store.
    m_page.start(
        [database, key, own](ConversationPage<ContactMessage>::Handler onUpdate, Database::ErrorHandler onError) {
            return database->watchContactConversation(key, own, pageSize, std::move(onUpdate), std::move(onError));
        },
        [this](const PageUpdate<ContactMessage> &opened) {
            // The value is kept because updateReadState changes the read state once messages are
            // shown, so the store could no longer give the same answer later.
            m_oldestUnreadMessageId = opened.oldestUnreadId;
            m_model.setOldestUnreadMessageId(m_oldestUnreadMessageId);
        });
    // Both functions own copies of the database name and the key, so they need neither this
    // coroutine's locals nor the screen's members.
    m_page.followKept([identity = database->name(), key] { return KeptRows::direct(identity, key, Constants::txtTypes.plain); },
                      [identity = database->name()] { return KeptRows::replaced(identity, false); });
    QCoro::Task<bool> readingDrafts = readOrDefault(Preferences::shouldSaveDraftMessages());
    const bool drafts = co_await std::move(readingDrafts);
    if (!drafts || !self)
        co_return;
    // Read straight from the store, so the draft does not depend on the contact watch having
    // delivered its row yet.
    QCoro::Task<std::optional<Contact>> readingContact = database->getContact(key);
    const std::optional<Contact> contact = co_await std::move(readingContact);
    // self is checked again because the screen may have closed during this second wait. A missing
    // or empty draft leaves the composer as it is.
    if (self && contact && contact->draftMessageText && !contact->draftMessageText->isEmpty())
        setComposerText(*contact->draftMessageText);
}

void ContactMessagesScreenState::onMessagesShown(bool first)
{
    Q_EMIT messagesChanged();
    if (first)
        Q_EMIT messagesLoaded();
    // Runs each time messages are shown, not only the first time, so those that arrive while the
    // conversation is open are covered too.
    detachTask(updateReadState(), QStringLiteral("the conversation's read state"));
}

QCoro::Task<> ContactMessagesScreenState::updateReadState()
{
    // The local pointer keeps the database alive until the write ends, even if the screen closes
    // meanwhile; no member is used after the wait.
    if (std::shared_ptr<Database> database = m_database) {
        QCoro::Task<> writing = database->updateContactMessagesReadState(m_publicKey);
        co_await std::move(writing);
    }
}

QCoro::Task<> ContactMessagesScreenState::loadOlderMessages()
{
    // loadOlder gives nothing to wait for here, so the end of this task does not tell that older
    // rows have been read.
    m_page.loadOlder();
    co_return;
}

QCoro::Task<> ContactMessagesScreenState::sendTextMessage(bool clearComposer, QString text)
{
    // The task runs at once up to its first wait, so m_isSending is set before control returns to
    // the caller. A second press therefore stops at this check.
    if (text.isEmpty() || m_isSending)
        co_return;
    // Until the radio's answer nothing typed could be told from the text sent.
    setIsSending(true, clearComposer);
    QPointer<ContactMessagesScreenState> self(this);
    // The request holds copies of the key, the text and the contact as they are now; an absent
    // contact is passed on as absent.
    ContactMessageSender::Request request{.publicKey = m_publicKey, .text = text, .contact = m_contact,
                                          .replacesMessageId = std::nullopt};
    // The composer is cleared only on acceptance. If the send ends otherwise, just the sending
    // flag is reset and the text stays for another try. Both callbacks use self unchecked, so they
    // may run only while the screen exists, which is why send also gets it as a QPointer.
    const auto accepted = [self, clearComposer] {
        if (clearComposer)
            self->setComposerText(QString());
        self->setIsSending(false);
    };
    const auto ended = [self] { self->setIsSending(false); };
    QCoro::Task<> sending = ContactMessageSender::instance().send(request, QPointer<QObject>(this), accepted, ended);
    co_await std::move(sending);
}

QCoro::Task<> ContactMessagesScreenState::retryMessage(ContactMessage message)
{
    if (message.text_.isEmpty() || m_isSending || m_model.isBeingReplaced(message.id))
        co_return;
    // The composer's text is not the one being sent, so the composer is not made to wait.
    setIsSending(true);
    // Its sheet offers no second retry; once the radio took this one the row is gone, else it stays as it was.
    m_model.setBeingReplaced(message.id, true);
    QPointer<ContactMessagesScreenState> self(this);
    ContactMessageSender::Request request{.publicKey = m_publicKey, .text = message.text_, .contact = m_contact,
                                          .replacesMessageId = message.id};
    // One callback serves both outcomes, because the mark has to go either way. If it stayed, this
    // check above and CanRetryRole would refuse the row from then on.
    const auto done = [self, id = message.id] {
        self->setIsSending(false);
        self->m_model.setBeingReplaced(id, false);
    };
    QCoro::Task<> sending = ContactMessageSender::instance().send(request, QPointer<QObject>(this), done, done);
    co_await std::move(sending);
}

QCoro::Task<> ContactMessagesScreenState::sendWithMode(SendMode mode)
{
    QPointer<ContactMessagesScreenState> self(this);
    // The path change has to finish before the message is sent, so that the message goes out with
    // the new path. A mode other than Direct or Flood skips it and sends straight away.
    if (mode == SendMode::Direct) {
        // Without a contact row there is no path to set, and nothing is sent either.
        if (!m_contact)
            co_return;
        QCoro::Task<> setting = RequestManager::instance().setDirectContactPath(*m_contact);
        co_await std::move(setting);
    } else if (mode == SendMode::Flood) {
        QCoro::Task<> resetting = RequestManager::instance().resetContactPath(m_publicKey, false);
        co_await std::move(resetting);
    }
    if (!self)
        co_return;
    // The composer is read only now, so edits made while the path was being changed are sent as
    // well.
    QCoro::Task<> sending = sendTextMessage(true, m_composerText);
    co_await std::move(sending);
}

QCoro::Task<> ContactMessagesScreenState::deleteMessage(ContactMessage message)
{
    // Hands back the helper's task without being a coroutine itself. The callback takes just the
    // id, so it depends on neither the message nor the screen.
    return ConversationActions::deleteMessage(
        m_database, [id = message.id](Database &database) { return database.deleteContactMessageById(id); });
}

QCoro::Task<> ContactMessagesScreenState::deleteMessageHistory()
{
    // The own key is read when the deletion is requested, not when the callback runs.
    return ConversationActions::deleteMessageHistory(
        m_database, [key = m_publicKey, own = ownKey()](Database &database) {
            return database.deleteContactMessageHistory(key, own);
        });
}

void ContactMessagesScreenState::sendPressed()
{
    detachTask(sendTextMessage(true, m_composerText), QStringLiteral("sending a message"));
}

void ContactMessagesScreenState::sendModeChosen(int mode)
{
    detachTask(sendWithMode(SendMode(mode)), QStringLiteral("sending a message"));
}

// QML passes numbers as double, which holds whole ids exactly up to 9007199254740992 (2 to the
// power 53). An id that is no longer in the model does nothing.
void ContactMessagesScreenState::retryPressed(double messageId)
{
    if (MessageListModelBase::isKeptId(qint64(messageId)))
        return;
    if (const std::optional<ContactMessage> message = m_model.messageById(qint64(messageId)))
        detachTask(retryMessage(*message), QStringLiteral("retrying a message"));
}

void ContactMessagesScreenState::deletePressed(double messageId)
{
    // A text kept in memory has no row yet: it can only be copied.
    if (MessageListModelBase::isKeptId(qint64(messageId)))
        return;
    if (const std::optional<ContactMessage> message = m_model.messageById(qint64(messageId)))
        detachTask(deleteMessage(*message), QStringLiteral("deleting a message"));
}

void ContactMessagesScreenState::copyPressed(double messageId)
{
    // Kept ids are not turned away here, unlike in retryPressed and deletePressed, since copying
    // needs only the text.
    if (const std::optional<ContactMessage> message = m_model.messageById(qint64(messageId)))
        detachTask(ClipboardUtil::copy(message->text_), QStringLiteral("copying a message"));
}

void ContactMessagesScreenState::deleteHistoryPressed()
{
    detachTask(deleteMessageHistory(), QStringLiteral("deleting the message history"));
}

void ContactMessagesScreenState::resetPathPressed()
{
    // The task gets a copy of the contact's key, so a later update of m_contact does not affect
    // it.
    if (m_contact)
        detachTask(RequestManager::instance().resetContactPath(m_contact->publicKey), QStringLiteral("resetting a path"));
}

void ContactMessagesScreenState::sharePressed()
{
    if (m_contact)
        detachTask(ContactShareUtil::shareContact(*m_contact), QStringLiteral("sharing a contact"));
}

void ContactMessagesScreenState::detailsPressed()
{
    if (m_contact)
        detachTask(ContactScreen::open(m_contact->publicKey), QStringLiteral("a contact's details"));
}

void ContactMessagesScreenState::setPathPressed()
{
    if (m_contact)
        detachTask(SetContactPathScreen::open(*m_contact), QStringLiteral("the path editor"));
}

void ContactMessagesScreenState::authorPressed(const QString &authorKeyHex)
{
    const QByteArray key = QByteArray::fromHex(authorKeyHex.toLatin1());
    // A full key is 32 bytes, or 64 hex digits. The empty string that the model gives for an
    // unknown author decodes to 0 bytes and opens nothing.
    if (key.size() == 32)
        detachTask(ContactScreen::open(key), QStringLiteral("a contact's details"));
}

void ContactMessagesScreenState::remoteManagementPressed()
{
    // The room's management screen opens only after an admin login.
    if (m_roomLoginResponse && m_roomLoginResponse->isAdmin == 1) {
        // Uses m_publicKey rather than the contact's row, so it works before that row has arrived.
        // The firmware level may be unset and is passed on as it is.
        detachTask(NavigationUtil::navigateToRoomServerAdmin(m_publicKey, m_roomLoginResponse->firmwareVerLevel),
                   QStringLiteral("remote management"));
        return;
    }
    // Reached without a login as well as with one whose isAdmin is anything but 1.
    detachTask(DialogUtil::showErrorMessage(QStringLiteral("You must log in as an admin to manage this room.")),
               QStringLiteral("remote management"));
}

void ContactMessagesScreenState::olderMessagesWanted()
{
    detachTask(loadOlderMessages(), QStringLiteral("reading older messages"));
}
