/*
 * Carries a node login from the request to open the screen through to whatever follows it. The
 * static opener parks an opening under a numeric token and pushes the view with that token; the
 * state takes the opening back out and builds its texts from the node's kind. A login runs as a
 * chain of coroutines: an optional path change, the guest policy for repeaters, the radio login,
 * the storing of the password, then the closing of this screen and the start of the next. The
 * screen can be destroyed at a suspension, so the chain copies what it needs into locals and tests
 * a QPointer before it goes on.
 */
#include "ui/screens/remote/remote_login_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "store/utils/path_util_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/remote/remote_management_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"
#include "ui/utils/dialog_util.h"

#include <QHash>
#include <QPointer>

namespace {
// Openings wait here between the push and the creation of the view, because the view's properties
// carry only a number. An entry leaves the map when its token is taken.
QHash<qint64, RemoteLoginScreen::Opening> &pendingOpenings()
{
    static QHash<qint64, RemoteLoginScreen::Opening> openings;
    return openings;
}
} // namespace

QString RemoteLoginScreen::routeName(RemoteNodeKind kind)
{
    switch (kind) {
    case RemoteNodeKind::Room:
        return NavigationHost::routeFor(QStringLiteral("RoomLoginScreen"));
    case RemoteNodeKind::Sensor:
        return NavigationHost::routeFor(QStringLiteral("SensorLoginScreen"));
    case RemoteNodeKind::Repeater:
        break;
    }
    return NavigationHost::routeFor(QStringLiteral("RepeaterLoginScreen"));
}

QCoro::Task<std::optional<QVariant>> RemoteLoginScreen::open(Opening opening)
{
    // Counts up before use, so the first token is 1 and a state's initial token of 0 matches no
    // opening.
    static qint64 lastToken = 0;
    const qint64 token = ++lastToken;
    // Worked out before the opening is moved into the map, since the kind is read from it.
    const QString route = routeName(opening.kind);
    // A push onto the same login is ignored, and its opening would never be taken.
    if (NavigationHost::instance()->topRoute() != route)
        pendingOpenings().insert(token, std::move(opening));
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("RemoteLoginScreen")));
    // Passed as a double to suit the QML property; whole numbers up to 2^53 survive the trip, so
    // the cast back to qint64 finds the same key.
    const QVariantMap properties{{QStringLiteral("openingToken"), double(token)}};
    return NavigationHost::instance()->push(view, properties, route);
}

std::optional<RemoteLoginScreen::Opening> RemoteLoginScreen::takeOpening(qint64 token)
{
    // QHash::take() returns a default-built opening for an unknown key, which would look like a
    // repeater with an empty contact. The test keeps "no such token" distinct from that.
    if (!pendingOpenings().contains(token))
        return std::nullopt;
    return pendingOpenings().take(token);
}

RemoteLoginScreenState::RemoteLoginScreenState(QObject *parent) : QObject(parent) {}

// Replaces the whole opening and starts the form from the contact's stored password. Sensors share
// the admin password field with repeaters; only rooms have their own. The remember switch starts
// on only when there is a non-empty stored password.
void RemoteLoginScreenState::setOpening(RemoteLoginScreen::Opening opening)
{
    m_opening = std::move(opening);
    const Contact &contact = m_opening.contact;
    const std::optional<QString> &stored =
        m_opening.kind == RemoteNodeKind::Room ? contact.roomPassword : contact.repeaterAdminPassword;
    m_password = stored.value_or(QString());
    m_remember = !m_password.isEmpty();
    Q_EMIT changed();
}

// Must run before componentComplete(), which reads the kind and the public key from the opening.
// Setting the same token twice leaves the first opening in place, because the second take finds
// nothing.
void RemoteLoginScreenState::setOpeningToken(double token)
{
    m_token = qint64(token);
    // A pushed screen whose opening is gone (a second push of the same route) keeps its empty state.
    if (std::optional<RemoteLoginScreen::Opening> opening = RemoteLoginScreen::takeOpening(m_token))
        setOpening(std::move(*opening));
}

void RemoteLoginScreenState::componentComplete()
{
    // The view is made as its route is pushed: the route on top is this screen's own.
    NavigationHost *navigation = NavigationHost::instance();
    // If another route is on top, m_route keeps its initial 0 rather than taking the id of a
    // screen that is not this one.
    if (navigation->topRoute() == RemoteLoginScreen::routeName(m_opening.kind))
        m_route = navigation->topRouteId();
    m_database = DatabaseManager::database();
    if (!m_database)
        return;
    QPointer<RemoteLoginScreenState> self(this);
    // Later changes of the row, such as a new path, reach the labels and the guest policy through
    // this watch. A missing row is skipped, so the screen keeps the last contact it knew. The
    // password field is left alone, so an update does not overwrite what the user is typing.
    m_contactSubscription = m_database->watchContact(m_opening.contact.publicKey, [self](const std::optional<Contact> &row) {
        if (!self || !row)
            return;
        self->m_opening.contact = *row;
        Q_EMIT self->changed();
    });
}

QString RemoteLoginScreenState::name() const
{
    // A custom name wins as soon as it is present, even if it is an empty string; the advertised
    // name is used only when there is none.
    return m_opening.contact.customName.value_or(m_opening.contact.advName);
}

QString RemoteLoginScreenState::title() const
{
    switch (m_opening.kind) {
    case RemoteNodeKind::Room:
        return QStringLiteral("Room Login");
    case RemoteNodeKind::Sensor:
        return QStringLiteral("Sensor Login");
    case RemoteNodeKind::Repeater:
        break;
    }
    return QStringLiteral("Repeater Login");
}

// A room shows its name in the heading instead, so the name appears once in either layout.
QString RemoteLoginScreenState::subtitle() const { return isRoom() ? QString() : name(); }

QString RemoteLoginScreenState::heading() const
{
    return isRoom() ? name() : QStringLiteral("Authentication Required");
}

QString RemoteLoginScreenState::iconName() const { return isRoom() ? QStringLiteral("groups") : QStringLiteral("lock"); }

QString RemoteLoginScreenState::prompt() const
{
    switch (m_opening.kind) {
    case RemoteNodeKind::Room:
        return QStringLiteral("Please log in to access this room.");
    case RemoteNodeKind::Sensor:
        return QStringLiteral("Please log in to manage this sensor.");
    case RemoteNodeKind::Repeater:
        break;
    }
    // Only a repeater login can replace this text through its opening; rooms and sensors have
    // returned above and ignore the field.
    return m_opening.prompt.value_or(QStringLiteral("Please log in to manage this repeater."));
}

QString RemoteLoginScreenState::hint() const
{
    switch (m_opening.kind) {
    case RemoteNodeKind::Room:
        // An example for the user to read; nothing ever sends it.
        return QStringLiteral("Some public rooms may allow access with the password \"pavex\".");
    case RemoteNodeKind::Sensor:
        return QString();
    case RemoteNodeKind::Repeater:
        break;
    }
    return m_opening.hint.value_or(QStringLiteral("Some repeater owners may allow guests to view metrics without a password."));
}

QString RemoteLoginScreenState::loginLabel() const
{
    return QStringLiteral("Log In • ") + PathUtilRows::getContactHopsAwayAsString(m_opening.contact);
}

QString RemoteLoginScreenState::directSubtitle() const
{
    switch (m_opening.kind) {
    case RemoteNodeKind::Room:
        return QStringLiteral("Log in directly to this room.");
    case RemoteNodeKind::Sensor:
        return QStringLiteral("Log in directly to this sensor.");
    case RemoteNodeKind::Repeater:
        break;
    }
    return QStringLiteral("Log in directly to this repeater.");
}

// Worded for both causes because a timeout cannot tell a rejected password from a node that did
// not answer. Only the repeater text also depends on whether a password was entered.
QString RemoteLoginScreenState::timeoutText() const
{
    switch (m_opening.kind) {
    case RemoteNodeKind::Room:
        return QStringLiteral("The password you entered may be incorrect, or this room may be unreachable.");
    case RemoteNodeKind::Sensor:
        return QStringLiteral("The password you entered may be incorrect, or this sensor may be unreachable.");
    case RemoteNodeKind::Repeater:
        break;
    }
    // The field is read as the failure arrives: the user may have emptied it meanwhile.
    if (m_password.isEmpty())
        return QStringLiteral("You didn't enter a password. Guest access may be disabled, or this repeater may be unreachable.");
    return QStringLiteral("The password you entered may be incorrect, or this repeater may be unreachable.");
}

void RemoteLoginScreenState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void RemoteLoginScreenState::setShowPassword(bool show)
{
    if (show == m_showPassword)
        return;
    m_showPassword = show;
    Q_EMIT changed();
}

void RemoteLoginScreenState::setRemember(bool remember)
{
    if (remember == m_remember)
        return;
    m_remember = remember;
    Q_EMIT changed();
}

void RemoteLoginScreenState::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

// Finishes the chosen path change before the login starts, so the request goes out after it.
// Current skips both the change and the new read of the contact.
QCoro::Task<> RemoteLoginScreenState::login(LoginPath path)
{
    QPointer<RemoteLoginScreenState> self(this);
    if (path == LoginPath::Direct) {
        QCoro::Task<> setting = RequestManager::instance().setDirectContactPath(m_opening.contact);
        co_await std::move(setting);
    } else if (path == LoginPath::Flood) {
        QCoro::Task<> resetting = RequestManager::instance().resetContactPath(m_opening.contact.publicKey, false);
        co_await std::move(resetting);
    }
    if (!self)
        co_return;
    // The guest policy reads the path that the change left, not the row from before it.
    if (path != LoginPath::Current && m_database) {
        QCoro::Task<std::optional<Contact>> reading = m_database->getContact(m_opening.contact.publicKey);
        const std::optional<Contact> row = co_await std::move(reading);
        if (!self)
            co_return;
        if (row) {
            m_opening.contact = *row;
            Q_EMIT changed();
        }
    }
    QCoro::Task<> logging = runLogin();
    co_await std::move(logging);
}

// Decides whether a repeater login may go out. A password outside the guest list passes at once,
// so the other settings bind guests only. For a listed one, the general guest switch is tested
// first and the flood rule second, each with its stored message or a default text. The password is
// taken by value, so the coroutine owns it across its suspensions.
QCoro::Task<std::optional<QString>> RemoteLoginScreenState::guestRefusal(QString password)
{
    QCoro::Task<QStringList> readingList = readOrDefault(Preferences::configRemoteManagementRepeatersGuestLoginPasswords());
    const QStringList guestPasswords = co_await std::move(readingList);
    if (!guestPasswords.contains(password))
        co_return std::nullopt;
    QCoro::Task<bool> readingEnabled = readOrDefault(Preferences::configRemoteManagementRepeatersGuestLoginEnabled());
    const bool enabled = co_await std::move(readingEnabled);
    if (!enabled) {
        QCoro::Task<std::optional<QString>> reading = readOrDefault(Preferences::configRemoteManagementRepeatersGuestLoginDisabledMessage());
        const std::optional<QString> stored = co_await std::move(reading);
        co_return stored.value_or(QStringLiteral("Guest login is currently unavailable. Please try again later."));
    }
    QCoro::Task<bool> readingFlood = readOrDefault(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled());
    const bool floodEnabled = co_await std::move(readingFlood);
    // An outPathLen of -1 marks a contact without a set path. With flood guest logins off, a
    // listed password is refused at -1 but goes out at 0 or 2.
    if (floodEnabled || m_opening.contact.outPathLen != -1)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> reading =
        readOrDefault(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage());
    const std::optional<QString> stored = co_await std::move(reading);
    co_return stored.value_or(QStringLiteral(
        "To avoid overwhelming the mesh with flood packets, please set a path to log in to this repeater as a guest."));
}

// The busy flag admits one run at a time: a second call returns without an error. Each way out
// that still has a live screen clears the flag, and a new one has to do so too, or the login stays
// blocked.
QCoro::Task<> RemoteLoginScreenState::runLogin()
{
    if (m_busy)
        co_return;
    setBusy(true);
    QPointer<RemoteLoginScreenState> self(this);
    // Password and key are fixed here, so edits made while the radio is waiting change neither
    // what is sent nor what is stored.
    const QString password = m_password;
    const QByteArray key = m_opening.contact.publicKey;
    if (m_opening.kind == RemoteNodeKind::Repeater) {
        std::optional<QString> refusal;
        // C++ does not allow co_await inside a catch handler, so the exception is carried out of
        // it and shown below. The login itself uses the same pattern.
        std::exception_ptr unreadable;
        try {
            QCoro::Task<std::optional<QString>> checking = guestRefusal(password);
            refusal = co_await std::move(checking);
        } catch (...) {
            unreadable = std::current_exception();
        }
        if (!self)
            co_return;
        // Settings that cannot be read decide nothing: the button comes back with the reason.
        if (unreadable) {
            setBusy(false);
            QCoro::Task<> shown = DialogUtil::showErrorException(unreadable, QStringLiteral("Failed to log in!"));
            co_await std::move(shown);
            co_return;
        }
        if (refusal) {
            // Cleared before the message is awaited, so the user can correct the password or path
            // while the text is still up. The refusal is given 15 seconds.
            setBusy(false);
            QCoro::Task<> shown = DialogUtil::showInfoMessage(*refusal, std::nullopt, refusalDuration);
            co_await std::move(shown);
            co_return;
        }
    }

    std::optional<LoginSuccessPush> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<LoginSuccessPush> logging = ConnectionManager::instance().connection().login(key, password, m_closing.token());
        result = co_await std::move(logging);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setBusy(false);
        const QString title = QStringLiteral("Failed to log in!");
        // A timeout gets the text that suits the kind of node and the password field; other
        // failures are shown through their own exception.
        if (errorText(failure) == QLatin1String("timeout")) {
            QCoro::Task<> shown = DialogUtil::showErrorMessage(timeoutText(), title);
            co_await std::move(shown);
        } else {
            QCoro::Task<> shown = DialogUtil::showErrorException(failure, title);
            co_await std::move(shown);
        }
        co_return;
    }
    // The password is the copy that was sent, while the remember switch is read now, so a change
    // to the switch during the wait still counts.
    QCoro::Task<> finishing = afterSuccess(*result, password, m_remember);
    co_await std::move(finishing);
}

// Stores the password first, then closes this screen, then opens the next one. A failure to store
// is held back and does not end the session.
QCoro::Task<> RemoteLoginScreenState::afterSuccess(LoginSuccessPush login, QString password, bool remember)
{
    QPointer<RemoteLoginScreenState> self(this);
    // Key and kind are copied because closing the screen further down may destroy this object
    // while both are still needed.
    const QByteArray key = m_opening.contact.publicKey;
    const RemoteNodeKind kind = m_opening.kind;
    // With remember off, the store is given no value in place of the password. A remembered empty
    // password is passed on as an empty string, and the next opening then starts with the switch
    // off.
    const std::optional<QString> kept = remember ? std::optional<QString>(password) : std::nullopt;
    std::exception_ptr notStored;
    // The local shared_ptr keeps the database alive during the write, even if the screen and its
    // own pointer go meanwhile.
    if (std::shared_ptr<Database> database = m_database) {
        try {
            QCoro::Task<int> storing =
                kind == RemoteNodeKind::Room ? database->setRoomPassword(key, kept) : database->setRepeaterAdminPassword(key, kept);
            co_await std::move(storing);
        } catch (...) {
            notStored = std::current_exception();
        }
    }
    // The session is open all the same: the user goes on and is told once the login has closed.
    const auto tellNotStored = [notStored] {
        // Called on each of the three ways out below, so the failure is reported whether the
        // screen has gone, access is denied or the next screen opens. It captures the exception by
        // value and needs nothing from the state.
        if (notStored)
            detachTask(DialogUtil::showErrorException(notStored, QStringLiteral("Failed to save password!")),
                       QStringLiteral("a password that was not stored"));
    };
    if (!self) {
        tellNotStored();
        co_return;
    }
    // A sensor has only an admin panel, so a login with other rights stops here. The login screen
    // stays open for another password, though the accepted one has already been handled by the
    // store.
    if (kind == RemoteNodeKind::Sensor && login.isAdmin != 1) {
        setBusy(false);
        tellNotStored();
        QCoro::Task<> shown = DialogUtil::showErrorMessage(
            QStringLiteral("You don't have permission to access the administration panel."), QStringLiteral("Access Denied"));
        co_await std::move(shown);
        co_return;
    }
    // Copied before the close for the same reason as the key and kind: m_opening may go with the
    // screen.
    const RemoteLoginScreen::AfterLogin afterLogin = m_opening.afterLogin;
    // Closed first, with what was opened from it (Details, Set Path), so that back from the next
    // screen returns to the login's opener and no typed password stays behind it.
    NavigationHost::instance()->closeWithScreensAbove(m_route);
    // From here on only locals are used until self is tested again. The next screens are detached
    // because the task of a pushed screen completes when that screen closes; awaiting it would
    // hold back the report about the password.
    switch (kind) {
    case RemoteNodeKind::Room:
        detachTask(ContactMessagesScreen::open(key, std::nullopt, login), QStringLiteral("opening a room"));
        break;
    case RemoteNodeKind::Sensor:
        detachTask(RemoteManagementScreen::openSensor(key), QStringLiteral("opening a sensor's management"));
        break;
    case RemoteNodeKind::Repeater:
        // A caller's own continuation replaces the management screen, and for repeaters only; the
        // other kinds do not look at it.
        if (afterLogin)
            afterLogin(login);
        else
            detachTask(RemoteManagementScreen::openRepeater(key, login), QStringLiteral("opening a repeater's management"));
        break;
    }
    tellNotStored();
    if (self)
        setBusy(false);
}

void RemoteLoginScreenState::loginPressed(int path)
{
    // The view passes the LoginPath value as a number: 0 for Current, 1 for Direct, 2 for Flood.
    detachTask(login(LoginPath(path)), QStringLiteral("a remote login"));
}

void RemoteLoginScreenState::detailsPressed()
{
    detachTask(ContactScreen::open(m_opening.contact.publicKey), QStringLiteral("a node's details"));
}

void RemoteLoginScreenState::setPathPressed()
{
    detachTask(SetContactPathScreen::open(m_opening.contact), QStringLiteral("a node's path editor"));
}

void RemoteLoginScreenState::resetPathPressed()
{
    // Uses the default second argument of resetContactPath(), where the flood login passes false.
    detachTask(RequestManager::instance().resetContactPath(m_opening.contact.publicKey), QStringLiteral("resetting a path"));
}

void RemoteLoginScreenState::viewOfflinePressed()
{
    // Opens the room's messages without a login result and with a notice that sending is off. This
    // screen is not closed.
    detachTask(ContactMessagesScreen::open(m_opening.contact.publicKey, QStringLiteral("Sending disabled when viewing offline."),
                                           std::nullopt, false),
               QStringLiteral("opening a room offline"));
}
