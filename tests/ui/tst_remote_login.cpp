/*
 * Exercises the state object behind the login screens without any window, calling directly what
 * the screen would call. A test prepares the fake node, the stored contact and the preferences,
 * obtains a state from open() and runs a login through it. The outcome is then read in four
 * places: the commands the radio recorded, the contact's row in the database, the pages and
 * signals of NavigationHost, and the message shown by DialogHost. Since the opening is built from
 * the stored row, passwords and paths have to be written before open() is called.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "task_probe.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/database/sqlite_connection.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/remote/remote_login_screen_state.h"
#include "ui/screens/remote/remote_management_screen_state.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

#include <memory>

namespace {
// Builds the contact record the radio would report for a node. The tests vary only the path
// length: -1 for no known path, 0 for a direct neighbour, and higher values for the number of
// hops.
ContactResponse nodeContact(const FakeRadio::RemoteNode &node, int outPathLen)
{
    ContactResponse c;
    c.publicKey = node.publicKey;
    c.type = node.type;
    c.outPathLen = outPathLen;
    // The path keeps its full fixed size whatever its length, so the loop below can assign by
    // index. A length of 2 sets the first two bytes to 0x40 and 0x41 and leaves the rest zero.
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    for (int i = 0; i < std::max(0, outPathLen); ++i)
        c.outPath[i] = char(0x40 + i);
    c.advName = node.name;
    c.lastAdvert = c.lastMod = 1767225600;
    return c;
}

} // namespace

// The columns of a QTest data table are stored by meta type. These declarations are what allow an
// enum or an optional to be used with addColumn and QFETCH.
Q_DECLARE_METATYPE(RemoteNodeKind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(RemoteLoginScreenState::LoginPath)

/**
 * The three login screens' state against an in-process fake radio whose mesh holds a repeater, a
 * room server and a sensor, with a real database: the guest policy, the login and its failures,
 * the remembered password and what opens after a login.
 */
class RemoteLoginTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;
    // Points into m_fixture, which owns the radio. tearDown replaces the fixture, so the pointer
    // is good only from one setUp to the next tearDown.
    FakeRadio *m_radio = nullptr;

    void setUp() override
    {
        m_radio = m_fixture.radio.get();
        // The order matches the values of RemoteNodeKind, because node() and setOutPath() use the
        // kind as an index into this list and into the contacts.
        m_radio->remoteNodes = {FakeRadio::repeaterNode(), FakeRadio::roomServerNode(), FakeRadio::sensorNode()};
        // Each node starts with a path of one hop, so a test has to call setOutPath() itself when
        // it needs a flood route or another length.
        for (const FakeRadio::RemoteNode &node : std::as_const(m_radio->remoteNodes))
            m_radio->contacts << nodeContact(node, 1);
        m_fixture.install(this);
        // The contacts are needed in both places: the radio holds its own list, and row() reads
        // the database to build a login's opening.
        for (const ContactResponse &contact : std::as_const(m_radio->contacts))
            await(db().upsertContact(contact));
    }

    void tearDown() override
    {
        // Uninstalling comes before the replacement, while the old objects still exist. Assigning
        // a new fixture then gives the next test a fresh radio, so failures and delays set by one
        // test do not reach another.
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

    // Asked for anew on each call and not kept, as the database may be a different one in the next
    // test.
    Database &db() { return *DatabaseManager::database(); }
    static DialogHost &dialogs() { return *DialogHost::instance(); }
    // Returns a reference into the radio's own list, so a change such as silent = true takes
    // effect on the node at once, even in the middle of a login.
    FakeRadio::RemoteNode &node(RemoteNodeKind kind) { return m_radio->remoteNodes[int(kind)]; }
    // Reads the database on each call, so it shows what is stored now and not what a state object
    // holds. The result is dereferenced unchecked, and the contact must therefore exist.
    Contact row(RemoteNodeKind kind) { return *await(db().getContact(node(kind).publicKey)); }
    // Replaces the whole contact in the radio's list and in the database. Both have to agree, or
    // the path the screen shows would differ from the one the radio has.
    void setOutPath(RemoteNodeKind kind, int outPathLen)
    {
        m_radio->contacts[int(kind)] = nodeContact(node(kind), outPathLen);
        await(db().upsertContact(m_radio->contacts[int(kind)]));
    }
    int loginCommands() const
    {
        // Counts the commands that reached the radio, so a login turned down by the application
        // itself does not appear here.
        return int(std::count_if(m_radio->commands.cbegin(), m_radio->commands.cend(), [](const QByteArray &command) {
            return uint8_t(command.at(0)) == Constants::commandCodes.sendLogin;
        }));
    }
    QString sentLoginPassword() const
    {
        for (const QByteArray &command : m_radio->commands)
            if (uint8_t(command.at(0)) == Constants::commandCodes.sendLogin)
                return QString::fromUtf8(command.mid(33));
        return QStringLiteral("<none>");
    }

    /** Pushes the login screen as the application does and builds its state from the pushed opening. */
    std::unique_ptr<RemoteLoginScreenState> open(RemoteNodeKind kind, RemoteLoginScreen::AfterLogin afterLogin = {})
    {
        // The spy must exist before the push, since it records only the signals emitted after it
        // was made.
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        RemoteLoginScreen::Opening opening{.kind = kind, .contact = row(kind), .afterLogin = std::move(afterLogin)};
        // The task is detached, not awaited, because the test carries on with the login while its
        // page stays open.
        detachTask(RemoteLoginScreen::open(std::move(opening)), QStringLiteral("the login screen"));
        auto state = std::make_unique<RemoteLoginScreenState>();
        // Without exactly one push there is no opening to read. The state is returned bare, so the
        // test fails on its own comparisons instead of reading an entry that does not exist.
        if (pushed.size() != 1)
            return state;
        // The second argument of the signal is the page's property map. The token in it leads the
        // state to its opening, so the contact and the afterLogin action reach it without being
        // properties themselves.
        state->setOpeningToken(pushed.first().at(1).toMap().value(QStringLiteral("openingToken")).toDouble());
        // The QML engine would call this once the properties are set. Here it is called by hand,
        // and only after the token, as the state needs that to find its opening.
        state->componentComplete();
        return state;
    }

    /** Logs in and waits until the login has ended, however it ended. */
    void loginAndWait(RemoteLoginScreenState &state, RemoteLoginScreenState::LoginPath path = RemoteLoginScreenState::LoginPath::Current)
    {
        // The task is kept in a variable and then moved into await, which returns when the login
        // has finished, whether it was refused, failed or succeeded.
        QCoro::Task<> login = state.login(path);
        await(std::move(login));
    }

private Q_SLOTS:
    // A contact has two password columns. Repeaters and sensors use the admin column and rooms use
    // the room column, so several rows fill the other one with a different text to show that it is
    // ignored.
    void openingFillsTheRememberedPassword_data()
    {
        QTest::addColumn<RemoteNodeKind>("kind");
        QTest::addColumn<std::optional<QString>>("adminColumn");
        QTest::addColumn<std::optional<QString>>("roomColumn");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("remember");
        QTest::newRow("repeater, nothing stored") << RemoteNodeKind::Repeater << std::optional<QString>() << std::optional<QString>()
                                                  << QString() << false;
        // A stored empty text behaves like nothing stored: the field stays empty and the remember
        // box is not ticked.
        QTest::newRow("repeater, empty text stored") << RemoteNodeKind::Repeater << std::optional<QString>(QString())
                                                     << std::optional<QString>() << QString() << false;
        QTest::newRow("repeater, admin column") << RemoteNodeKind::Repeater << std::optional<QString>(QStringLiteral("s3cret"))
                                                << std::optional<QString>(QStringLiteral("other")) << QStringLiteral("s3cret") << true;
        // The blanks around the word must survive, because a password is used exactly as it was
        // typed.
        QTest::newRow("sensor, admin column") << RemoteNodeKind::Sensor << std::optional<QString>(QStringLiteral(" pad "))
                                              << std::optional<QString>() << QStringLiteral(" pad ") << true;
        QTest::newRow("room, room column only") << RemoteNodeKind::Room << std::optional<QString>(QStringLiteral("admin"))
                                                << std::optional<QString>(QStringLiteral("hello")) << QStringLiteral("hello") << true;
        // A room with nothing in its own column must not fall back on the admin password that is
        // stored beside it.
        QTest::newRow("room, nothing in its column") << RemoteNodeKind::Room << std::optional<QString>(QStringLiteral("admin"))
                                                     << std::optional<QString>() << QString() << false;
    }
    void openingFillsTheRememberedPassword()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(std::optional<QString>, adminColumn);
        QFETCH(std::optional<QString>, roomColumn);
        // Both columns are written before open(), which reads the row again and passes it on in
        // the opening.
        await(db().setRepeaterAdminPassword(node(kind).publicKey, adminColumn));
        await(db().setRoomPassword(node(kind).publicKey, roomColumn));
        auto state = open(kind);
        // QTEST compares the value with the column of that name in the current data row.
        QTEST(state->password(), "field");
        QTEST(state->remember(), "remember");
    }

    // Covers a quick double tap. The second opening must finish at once with no result, push
    // nothing and leave the first login as it was.
    void aSecondTapOnTheSameLoginOpensNothing()
    {
        auto state = open(RemoteNodeKind::Repeater);
        // Made after the first open(), so it would record only a push caused by the second tap.
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        RemoteLoginScreen::Opening again{.kind = RemoteNodeKind::Repeater, .contact = row(RemoteNodeKind::Repeater)};
        QCoro::Task<std::optional<QVariant>> second = RemoteLoginScreen::open(std::move(again));
        QCOMPARE(await(std::move(second)), std::optional<QVariant>());
        QCOMPARE(pushed.size(), 0);
        // Two pages: the root and the one login.
        QCOMPARE(NavigationHost::instance()->depth(), 2);
        QCOMPARE(state->title(), QStringLiteral("Repeater Login"));
    }

    // Repeaters and sensors show their name as the subtitle below a general heading, whereas a
    // room has its name as the heading and no subtitle. The sensor has no hint, which is expected
    // as an empty text.
    void textsFollowTheKind_data()
    {
        QTest::addColumn<RemoteNodeKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("direct");
        QTest::newRow("repeater") << RemoteNodeKind::Repeater << "Repeater Login" << "Hilltop Repeater" << "Authentication Required"
                                  << "Please log in to manage this repeater."
                                  << "Some repeater owners may allow guests to view metrics without a password."
                                  << "Log in directly to this repeater.";
        QTest::newRow("room") << RemoteNodeKind::Room << "Room Login" << "" << "Town Room" << "Please log in to access this room."
                              << "Some public rooms may allow access with the password \"pavex\"."
                              << "Log in directly to this room.";
        QTest::newRow("sensor") << RemoteNodeKind::Sensor << "Sensor Login" << "Weather Sensor" << "Authentication Required"
                                << "Please log in to manage this sensor." << "" << "Log in directly to this sensor.";
    }
    void textsFollowTheKind()
    {
        QFETCH(RemoteNodeKind, kind);
        auto state = open(kind);
        QTEST(state->title(), "title");
        QTEST(state->subtitle(), "subtitle");
        QTEST(state->heading(), "heading");
        QTEST(state->prompt(), "prompt");
        QTEST(state->hint(), "hint");
        QTEST(state->directSubtitle(), "direct");
    }

    void theRoomsExamplePasswordIsNeverSent()
    {
        auto state = open(RemoteNodeKind::Room);
        QCOMPARE(state->password(), QString());
        loginAndWait(*state);
        QCOMPARE(sentLoginPassword(), QString());
    }

    // A login counts as a guest's when its password is in the guest list. The rows vary the list,
    // the two switches with their texts, the path and the password; an empty optional leaves that
    // setting untouched, so its default applies.
    void repeaterGuestPolicy_data()
    {
        QTest::addColumn<std::optional<QStringList>>("guestList");
        QTest::addColumn<std::optional<bool>>("guestsOn");
        QTest::addColumn<std::optional<QString>>("guestsOffText");
        QTest::addColumn<std::optional<bool>>("floodGuestsOn");
        QTest::addColumn<std::optional<QString>>("floodOffText");
        QTest::addColumn<int>("outPathLen");
        QTest::addColumn<QString>("password");
        /** The refusal shown, or none when the login goes out. */
        QTest::addColumn<std::optional<QString>>("refusal");
        const std::optional<QStringList> unset;
        // Here on is an empty optional, not true: the switch is left unset and its default lets
        // guests in. Only off writes a value.
        const std::optional<bool> on, off(false);
        // Serves two purposes: as a setting it means that no text is stored, and as the expected
        // refusal it means that the login goes out.
        const std::optional<QString> none;
        const QString guestsOff = QStringLiteral("Guest login is currently unavailable. Please try again later.");
        const QString floodOff = QStringLiteral(
            "To avoid overwhelming the mesh with flood packets, please set a path to log in to this repeater as a guest.");
        QTest::newRow("no configuration: an empty password is a guest login and goes out")
            << unset << on << none << on << none << -1 << QString() << none;
        QTest::newRow("guests off: an empty password is refused") << unset << off << none << on << none << 1 << QString()
                                                                   << std::optional<QString>(guestsOff);
        // With no list stored, the built-in one holds just the empty password. So "password" is
        // not a guest's, and the closed guest login does not apply to it.
        QTest::newRow("guests off: a password outside the list goes out")
            << unset << off << none << on << none << 1 << QStringLiteral("password") << none;
        QTest::newRow("guests off: a listed password is refused")
            << std::optional<QStringList>(QStringList{QStringLiteral("guest")}) << off << none << on << none << 1 << QStringLiteral("guest")
            << std::optional<QString>(guestsOff);
        // The list is matched exactly. "guest " with a trailing blank is not "guest", so it is no
        // guest password and goes out as typed.
        QTest::newRow("guests off: a blank is no listed password")
            << std::optional<QStringList>(QStringList{QStringLiteral("guest")}) << off << none << on << none << 1 << QStringLiteral("guest ")
            << none;
        QTest::newRow("guests off: the stored text replaces the built-in one")
            << unset << off << std::optional<QString>(QStringLiteral("Closed for 🔧")) << on << none << 1 << QString()
            << std::optional<QString>(QStringLiteral("Closed for 🔧"));
        // A stored text counts even when it is empty: the message then appears without any text,
        // and the built-in one is not used in its place.
        QTest::newRow("guests off: a stored empty text replaces it too")
            << unset << off << std::optional<QString>(QString()) << on << none << 1 << QString() << std::optional<QString>(QString());
        QTest::newRow("flood guests off: a guest without a path is refused")
            << unset << on << none << off << none << -1 << QString() << std::optional<QString>(floodOff);
        // A length of 0 is a known path without hops. It is not a flood, so the guest may log in;
        // only -1 counts as having no path.
        QTest::newRow("flood guests off: a guest with a path goes out") << unset << on << none << off << none << 0 << QString() << none;
        QTest::newRow("flood guests off: a non-guest without a path goes out")
            << unset << on << none << off << none << -1 << QStringLiteral("password") << none;
        QTest::newRow("flood guests off: the stored text")
            << unset << on << none << off << std::optional<QString>(QStringLiteral("Set a path first")) << -1 << QString()
            << std::optional<QString>(QStringLiteral("Set a path first"));
        // Both rules would refuse this login. The expected text fixes their order: the general
        // switch is checked before the flood switch.
        QTest::newRow("both off: the guest refusal comes first")
            << unset << off << none << off << none << -1 << QString() << std::optional<QString>(guestsOff);
    }
    void repeaterGuestPolicy()
    {
        QFETCH(std::optional<QStringList>, guestList);
        QFETCH(std::optional<bool>, guestsOn);
        QFETCH(std::optional<QString>, guestsOffText);
        QFETCH(std::optional<bool>, floodGuestsOn);
        QFETCH(std::optional<QString>, floodOffText);
        QFETCH(int, outPathLen);
        QFETCH(QString, password);
        QFETCH(std::optional<QString>, refusal);
        // Only the settings the row names are written. Writing defaults for the others would hide
        // a wrong default in the code under test.
        if (guestList)
            await(Preferences::configRemoteManagementRepeatersGuestLoginPasswords().set(*guestList));
        if (guestsOn)
            await(Preferences::configRemoteManagementRepeatersGuestLoginEnabled().set(*guestsOn));
        if (guestsOffText)
            await(Preferences::configRemoteManagementRepeatersGuestLoginDisabledMessage().set(*guestsOffText));
        if (floodGuestsOn)
            await(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled().set(*floodGuestsOn));
        if (floodOffText)
            await(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage().set(*floodOffText));
        // Has to happen before open(), which takes the contact and its path from the database.
        setOutPath(RemoteNodeKind::Repeater, outPathLen);
        node(RemoteNodeKind::Repeater).silent = true;   // a login that goes out ends quickly in a time-out

        auto state = open(RemoteNodeKind::Repeater);
        state->setPassword(password);
        loginAndWait(*state);
        QVERIFY(!state->busy());
        // A message comes in either case, a refusal from the policy or the failure of a login the
        // silent node never answered, so this wait suits both branches.
        QTRY_VERIFY(dialogs().messageVisible());
        if (refusal) {
            // A refusal is decided before anything is sent, so the radio must not have seen a
            // login at all. It is shown as information, not as an error.
            QCOMPARE(loginCommands(), 0);
            QCOMPARE(dialogs().messageKind(), QStringLiteral("info"));
            QCOMPARE(dialogs().messageText(), *refusal);
            QCOMPARE(dialogs().messageDuration(), std::chrono::milliseconds(15000));
        } else {
            QCOMPARE(loginCommands(), 1);
            // The password has to arrive unchanged, including the trailing blank of one of the
            // rows.
            QCOMPARE(sentLoginPassword(), password);
            QCOMPARE(dialogs().messageTitle(), QStringLiteral("Failed to log in!"));
        }
    }

    // Each setting of the policy edited by hand into a value of the wrong kind counts as its default.
    void aGuestPolicySettingThatCannotBeReadIsItsDefault_data()
    {
        // Each row names the one setting that will be unreadable and the other conditions under
        // which its default can be seen from outside.
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<std::optional<bool>>("guestsOn");
        QTest::addColumn<std::optional<bool>>("floodGuestsOn");
        QTest::addColumn<int>("outPathLen");
        QTest::addColumn<std::optional<QString>>("refusal");
        // As in the policy table, on is an empty optional. This test turns it into true with
        // value_or before it writes the setting.
        const std::optional<bool> on, off(false);
        const std::optional<QString> goesOut;
        const QString guestsOff = QStringLiteral("Guest login is currently unavailable. Please try again later.");
        const QString floodOff = QStringLiteral(
            "To avoid overwhelming the mesh with flood packets, please set a path to log in to this repeater as a guest.");
        // An unreadable list falls back to the built-in one, which holds only the empty password.
        // The test therefore logs in with an empty password, which counts as a guest's and is
        // refused while guests are off.
        QTest::newRow("the guest passwords: the empty one") << Preferences::configRemoteManagementRepeatersGuestLoginPasswords().key()
                                                            << off << on << 1 << std::optional<QString>(guestsOff);
        QTest::newRow("guests allowed: yes") << Preferences::configRemoteManagementRepeatersGuestLoginEnabled().key() << on << on << 1
                                             << goesOut;
        QTest::newRow("the guests-off text: the built-in one")
            << Preferences::configRemoteManagementRepeatersGuestLoginDisabledMessage().key() << off << on << 1
            << std::optional<QString>(guestsOff);
        // With -1 there is no path, so this login goes out only if the unreadable flood switch is
        // taken as yes.
        QTest::newRow("flood guests allowed: yes") << Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled().key()
                                                   << on << on << -1 << goesOut;
        QTest::newRow("the flood-off text: the built-in one")
            << Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage().key() << on << off << -1
            << std::optional<QString>(floodOff);
    }
    void aGuestPolicySettingThatCannotBeReadIsItsDefault()
    {
        QFETCH(QString, unreadable);
        QFETCH(std::optional<bool>, guestsOn);
        QFETCH(std::optional<bool>, floodGuestsOn);
        QFETCH(int, outPathLen);
        QFETCH(std::optional<QString>, refusal);
        // A guest password the node takes, so a login that goes out ends at once; the built-in list
        // (one empty password) stands in for a list that cannot be read.
        const bool listUnreadable = unreadable.endsWith(QLatin1String("_passwords"));
        const QString password = listUnreadable ? QString() : QStringLiteral("guest");
        node(RemoteNodeKind::Repeater).guestPassword = QStringLiteral("guest");
        // The policy is first written in readable form, and then a single setting is spoiled. The
        // result can then be traced to that setting alone.
        await(Preferences::configRemoteManagementRepeatersGuestLoginPasswords().set({QStringLiteral("guest")}));
        await(Preferences::configRemoteManagementRepeatersGuestLoginEnabled().set(guestsOn.value_or(true)));
        await(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled().set(floodGuestsOn.value_or(true)));
        // A text where a boolean belongs, a text that is no JSON list, a list where a text belongs.
        if (unreadable.endsWith(QLatin1String("_enabled")))
            UnreadablePreferences::store(unreadable, QStringLiteral("maybe"));
        else if (listUnreadable)
            UnreadablePreferences::store(unreadable, QStringLiteral("notjson"));
        else
            UnreadablePreferences::store(unreadable, QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // Cleared after the preferences were written, so the count at the end covers only what
        // opening the screen and logging in have logged.
        MemoryLogger::clear();
        setOutPath(RemoteNodeKind::Repeater, outPathLen);

        // Declared before the state, whose action holds a reference to it, so it is destroyed
        // after the state.
        std::optional<LoginSuccessPush> handed;
        // With an afterLogin action, a successful login hands over its result instead of opening a
        // management screen, and that is an easy sign of success to check.
        auto state = open(RemoteNodeKind::Repeater, [&handed](const LoginSuccessPush &login) { handed = login; });
        state->setPassword(password);
        loginAndWait(*state);
        QVERIFY(!state->busy());
        if (refusal) {
            QTRY_VERIFY(dialogs().messageVisible());
            QCOMPARE(loginCommands(), 0);
            QCOMPARE(dialogs().messageKind(), QStringLiteral("info"));
            QCOMPARE(dialogs().messageText(), *refusal);
        } else {
            QCOMPARE(loginCommands(), 1);
            QCOMPARE(sentLoginPassword(), password);
            QVERIFY(handed);
        }
        // The unreadable setting must be reported, and only once for the whole login, not each
        // time the policy looks at it.
        QCOMPARE(UnreadablePreferences::logged(unreadable), 1);
    }

    // The guest policy looks at the path after the user's choice has been applied. Direct turns -1
    // into a known path without hops, so the guest may pass; Flood drops a path of two hops, so
    // the same guest is refused.
    void aFloodGuestLoginAfterAPathChoice_data()
    {
        QTest::addColumn<RemoteLoginScreenState::LoginPath>("path");
        QTest::addColumn<int>("outPathLen");
        QTest::addColumn<int>("logins");
        QTest::addColumn<QString>("label");
        QTest::newRow("Log In • Direct sets an empty path: sent") << RemoteLoginScreenState::LoginPath::Direct << -1 << 1
                                                                 << "Log In • Direct";
        QTest::newRow("Log In • Flood forgets a known path: refused") << RemoteLoginScreenState::LoginPath::Flood << 2 << 0
                                                                      << "Log In • Flood";
    }
    void aFloodGuestLoginAfterAPathChoice()
    {
        QFETCH(RemoteLoginScreenState::LoginPath, path);
        QFETCH(int, outPathLen);
        // Only the rule for flood guests is active here. The field stays empty, and the empty
        // password is on the built-in guest list, so the login counts as a guest's.
        await(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled().set(false));
        setOutPath(RemoteNodeKind::Repeater, outPathLen);
        node(RemoteNodeKind::Repeater).silent = true;
        auto state = open(RemoteNodeKind::Repeater);
        loginAndWait(*state, path);
        QTEST(loginCommands(), "logins");
        // The label shows that the chosen path was stored, even in the row where the login itself
        // was refused.
        QTEST(state->loginLabel(), "label");
    }

    // The label is not fixed when the screen opens. It follows the stored contact, whether the
    // path is dropped through the request manager or a new contact is written to the database.
    void theButtonFollowsPathChanges()
    {
        setOutPath(RemoteNodeKind::Repeater, 2);
        auto state = open(RemoteNodeKind::Repeater);
        QCOMPARE(state->loginLabel(), QStringLiteral("Log In • 2 Hops"));
        await(RequestManager::instance().resetContactPath(node(RemoteNodeKind::Repeater).publicKey, false));
        // The change reaches the state through the event loop, so the label has to be polled. The
        // last step also covers the singular: a length of 1 reads "1 Hop".
        QTRY_COMPARE(state->loginLabel(), QStringLiteral("Log In • Flood"));
        setOutPath(RemoteNodeKind::Repeater, 1);
        QTRY_COMPARE(state->loginLabel(), QStringLiteral("Log In • 1 Hop"));
    }

    // For a repeater the text depends on whether the field is empty when the login fails, not on
    // the password that was sent. The room's row empties the field too, and shows that a room has
    // the same text either way.
    void aSilentNodeTimesOut_data()
    {
        QTest::addColumn<RemoteNodeKind>("kind");
        QTest::addColumn<bool>("emptiedDuringTheWait");
        QTest::addColumn<QString>("text");
        QTest::newRow("repeater, typed password") << RemoteNodeKind::Repeater << false
                                                  << "The password you entered may be incorrect, or this repeater may be unreachable.";
        QTest::newRow("repeater, field emptied while waiting")
            << RemoteNodeKind::Repeater << true
            << "You didn't enter a password. Guest access may be disabled, or this repeater may be unreachable.";
        QTest::newRow("room") << RemoteNodeKind::Room << true
                              << "The password you entered may be incorrect, or this room may be unreachable.";
        QTest::newRow("sensor") << RemoteNodeKind::Sensor << false
                                << "The password you entered may be incorrect, or this sensor may be unreachable.";
    }
    void aSilentNodeTimesOut()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(bool, emptiedDuringTheWait);
        node(kind).silent = true;
        const QByteArray key = node(kind).publicKey;
        // Filling both columns beforehand makes any write visible, including one to the column
        // this kind does not use.
        await(db().setRepeaterAdminPassword(key, QStringLiteral("kept")));
        await(db().setRoomPassword(key, QStringLiteral("kept")));
        auto state = open(kind);
        if (!emptiedDuringTheWait)   // emptying the field must come inside the wait: that one stays real
            Clock::setTimeoutScale(0.01);
        state->setPassword(QStringLiteral("wrong"));
        // With the box cleared, a successful login would erase the stored password. That makes it
        // a strict check that a failed one leaves it alone.
        state->setRemember(false);
        // The task is kept, not awaited, so the test can act while the login is waiting for the
        // node.
        QCoro::Task<> login = state->login();
        // The command must be out before the field is emptied, otherwise the login could be sent
        // with the empty password and the row would test something else.
        QTRY_COMPARE(loginCommands(), 1);
        QVERIFY(state->busy());
        if (emptiedDuringTheWait)
            state->setPassword(QString());
        await(std::move(login));
        QVERIFY(!state->busy());
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageKind(), QStringLiteral("error"));
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Failed to log in!"));
        QTEST(dialogs().messageText(), "text");
        // A failure never touches what is remembered.
        QCOMPARE(row(kind).repeaterAdminPassword, std::optional<QString>(QStringLiteral("kept")));
        QCOMPARE(row(kind).roomPassword, std::optional<QString>(QStringLiteral("kept")));
        // The user stays on the login screen after a failure and can try again at once.
        QCOMPARE(NavigationHost::instance()->topRoute(), RemoteLoginScreen::routeName(kind));
    }

    // Covers failures that are known without waiting for the node: there is no link, or the radio
    // itself turns the command down. Both use the same title, and the text carries the reason.
    void otherFailuresShowTheirText_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("text");
        QTest::newRow("no connection") << false << "Device is not connected";
        QTest::newRow("the radio's error") << true << "error";
    }
    void otherFailuresShowTheirText()
    {
        QFETCH(bool, connected);
        // The radio answers the login command with an error code, so the exchange ends there and
        // no login reaches the node.
        if (connected)
            m_radio->failingCommands.insert(Constants::commandCodes.sendLogin, Constants::errorCodes.notFound);
        else
            m_fixture.managers.connections->setCurrentConnection(nullptr);
        auto state = open(RemoteNodeKind::Repeater);
        state->setPassword(QStringLiteral("password"));
        loginAndWait(*state);
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Failed to log in!"));
        QTEST(dialogs().messageText(), "text");
        QVERIFY(!state->busy());
    }

    // The radio reports a command's acceptance in a sent response that does not say which command
    // it belongs to. When a login's screen closes early, its late response must still be taken by
    // the login, or the text sent next would adopt it and wait for the wrong confirmation.
    void aLoginAnsweredLateAfterItsScreenClosedLeavesTheNextSendItsOwnSentResponse()
    {
        // Real waits: the radio hands the login its sent response 3 s after the screen closed, and
        // answers what it was asked after the login behind it.
        Clock::setTimeoutScale(1.0);
        const QByteArray alice = FakeRadio::numberedContact(0).publicKey;
        // Each text is confirmed 300 ms after it was sent, so the confirmation comes as a push of
        // its own after the sent response.
        m_radio->acknowledgementDelay = [](const FakeRadio::SentText &) { return std::optional<int>(300); };
        m_radio->lateAnswers.insert(Constants::commandCodes.sendLogin, {.delayMs = 3000});
        QObject context;
        FakeConnection *link = m_fixture.link.get();
        // Passes the radio's pushes on to the link. The local context object ends the connection
        // when the test returns, so a later push can't reach a link that is gone.
        connect(m_radio, &FakeRadio::pushed, &context, [link](const QByteArray &frame) { link->inject(frame); });
        QList<uint32_t> confirmed;
        // Listens before anything is sent, so that an early or a surplus confirmation would be
        // noticed as well.
        link->on<SendConfirmedPush>(Constants::pushCodes.sendConfirmed,
                                    [&confirmed](const SendConfirmedPush &push) { confirmed << push.ackCode; });

        auto state = open(RemoteNodeKind::Repeater);
        state->setPassword(QStringLiteral("password"));
        const auto login = probe(state->login());
        // The login must already be with the radio when its screen goes away; a login that was
        // never sent would leave no late response behind.
        QTRY_COMPARE(loginCommands(), 1);
        // Destroying the state is what closing the screen does, and the login still running must
        // get by without it.
        state.reset();
        // A direct text right behind it, as a send's later attempt or a command line goes out.
        const auto sending = probe(link->sendTextMessage(alice, QStringLiteral("hello")));
        // The text's own answer waits behind the login's, which takes 3 s, so the limit is well
        // above the default of five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(sending->done, 20000);
        QVERIFY2(sending->value, qPrintable(sending->error));
        // One text at the radio shows that the send was not repeated after waiting for a wrong
        // code.
        QCOMPARE(m_radio->sentTexts.size(), 1);
        // The code given to the sender must be the one the radio made for this text. A mix-up with
        // the login's response would show here.
        QCOMPARE(sending->value->expectedAckCrc, m_radio->sentTexts.first().expectedAckCrc);
        // Its confirmation is heard under the code its sent response gave it, once.
        QTRY_COMPARE(confirmed.count(sending->value->expectedAckCrc), 1);
        QCOMPARE(confirmed.size(), 1);
        // The abandoned login must still come to an end, and without a message, as there is no
        // screen left to which it would belong.
        QTRY_VERIFY(login->done);
        QVERIFY(dialogs().messageGone());
    }

    void aLinkDropDuringTheWaitEndsTheLoginWithItsReason()
    {
        // Neither the radio's time nor ours ends this login.
        Clock::setTimeoutScale(1.0);
        // Ten minutes, far longer than the test may run, so a quick end can only come from the
        // lost link.
        m_radio->suggestedTimeoutMillis = 600000;
        node(RemoteNodeKind::Repeater).silent = true;
        auto state = open(RemoteNodeKind::Repeater);
        state->setPassword(QStringLiteral("password"));
        QCoro::Task<> login = state->login();
        // Shows only that the command has arrived. The next check waits until the radio's answer
        // to it has been handled too, so the drop falls into the wait for the node.
        QTRY_COMPARE(loginCommands(), 1);
        // The radio has accepted it: the exchange is over, the login waits for the node.
        QTRY_VERIFY(!m_fixture.link->exchangeBusy());
        QVERIFY(state->busy());
        m_fixture.link->dropLink();
        // The reason has to appear soon after the drop, before the login task is awaited, which is
        // why the message is checked first.
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Failed to log in!"));
        QCOMPARE(dialogs().messageText(), QStringLiteral("Device is not connected"));
        QVERIFY(!state->busy());
        // Awaited last so that the login has finished completely before the state it works on is
        // destroyed.
        await(std::move(login));
    }

    // The node stays silent, which keeps the first login busy while the second is started. The
    // second must return at once, leaving the first to run to its time-out with a single command
    // sent.
    void aSecondPressDuringALoginSendsNothing()
    {
        node(RemoteNodeKind::Repeater).silent = true;
        auto state = open(RemoteNodeKind::Repeater);
        state->setPassword(QStringLiteral("password"));
        QCoro::Task<> first = state->login();
        QTRY_VERIFY(state->busy());
        // Would hang or fail here if the second press began a login of its own or waited for a
        // slot behind the first.
        await(state->login());
        await(std::move(first));
        QCOMPARE(loginCommands(), 1);
    }

    // A login that succeeds writes only the column of its kind: the typed password if the box is
    // ticked, nothing if it is cleared. The other column must keep "old" in each row.
    void successRemembersOrForgets_data()
    {
        QTest::addColumn<RemoteNodeKind>("kind");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<std::optional<QString>>("admin");
        QTest::addColumn<std::optional<QString>>("room");
        const std::optional<QString> old(QStringLiteral("old")), typed(QStringLiteral("password")), none;
        QTest::newRow("repeater remembered") << RemoteNodeKind::Repeater << true << typed << old;
        QTest::newRow("repeater box cleared") << RemoteNodeKind::Repeater << false << none << old;
        QTest::newRow("room remembered") << RemoteNodeKind::Room << true << old << typed;
        QTest::newRow("room box cleared") << RemoteNodeKind::Room << false << old << none;
        QTest::newRow("sensor remembered") << RemoteNodeKind::Sensor << true << typed << old;
        QTest::newRow("sensor box cleared") << RemoteNodeKind::Sensor << false << none << old;
    }
    void successRemembersOrForgets()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(bool, remember);
        const QByteArray key = node(kind).publicKey;
        // Both columns start with the same old password, so afterwards untouched ("old"), replaced
        // ("password") and cleared (no value) are three different results.
        await(db().setRepeaterAdminPassword(key, QStringLiteral("old")));
        await(db().setRoomPassword(key, QStringLiteral("old")));
        auto state = open(kind);
        state->setPassword(QStringLiteral("password"));
        state->setRemember(remember);
        loginAndWait(*state);
        // Storing the password is part of the login that was awaited, so the row can be read
        // straight away without polling.
        QTEST(row(kind).repeaterAdminPassword, "admin");
        QTEST(row(kind).roomPassword, "room");
    }

    // Lists the exact properties handed to the next page. The number of trailing fields stands for
    // how much the node's answer contains; what is absent is passed on as -1, the mark for
    // unknown.
    void theLoginClosesBeforeTheNextScreenOpens_data()
    {
        QTest::addColumn<RemoteNodeKind>("kind");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("trailingFields");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QVariantMap>("properties");
        const FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        const QString repeaterHex = HexUtil::bytesToHex(repeater.publicKey);
        const QString roomHex = HexUtil::bytesToHex(FakeRadio::roomServerNode().publicKey);
        const QString sensorHex = HexUtil::bytesToHex(FakeRadio::sensorNode().publicKey);
        // The page receives the clock as a double, and the variants in the map have to hold the
        // same type for the maps to compare as equal.
        const double clock = repeater.clock;
        QTest::newRow("repeater admin") << RemoteNodeKind::Repeater << "password" << 3 << "/RepeaterManagementScreen"
                                        << QVariantMap{{"kind", 0}, {"publicKeyHex", repeaterHex}, {"isAdmin", true},
                                                       {"remoteClock", clock}, {"firmwareLevel", 1}};
        QTest::newRow("repeater guest") << RemoteNodeKind::Repeater << "guest" << 3 << "/RepeaterManagementScreen"
                                        << QVariantMap{{"kind", 0}, {"publicKeyHex", repeaterHex}, {"isAdmin", false},
                                                       {"remoteClock", clock}, {"firmwareLevel", 1}};
        QTest::newRow("repeater of older firmware") << RemoteNodeKind::Repeater << "password" << 0 << "/RepeaterManagementScreen"
                                                    << QVariantMap{{"kind", 0}, {"publicKeyHex", repeaterHex}, {"isAdmin", true},
                                                                   {"remoteClock", -1.0}, {"firmwareLevel", -1}};
        // With two of the three trailing fields the clock is present but the firmware level is
        // not, so only the level becomes -1.
        QTest::newRow("repeater without firmware level") << RemoteNodeKind::Repeater << "password" << 2 << "/RepeaterManagementScreen"
                                                         << QVariantMap{{"kind", 0}, {"publicKeyHex", repeaterHex}, {"isAdmin", true},
                                                                        {"remoteClock", clock}, {"firmwareLevel", -1}};
        // A room opens its conversation, not a management page. The login's result travels along
        // as a nested map, because the conversation needs the member's permissions.
        QTest::newRow("room member") << RemoteNodeKind::Room << "hello" << 3 << "/contacts/" + roomHex + "/messages"
                                     << QVariantMap{{"publicKeyHex", roomHex}, {"infoBannerText", ""}, {"showMessageComposer", true},
                                                    {"roomLoginResponse", QVariantMap{{"isAdmin", 0}, {"permissions", 1},
                                                                                      {"firmwareVerLevel", 1}}}};
        // Although the sensor sends all three fields, its page is given -1 for the clock and the
        // level.
        QTest::newRow("sensor admin") << RemoteNodeKind::Sensor << "password" << 3 << "/SensorManagementScreen"
                                      << QVariantMap{{"kind", 2}, {"publicKeyHex", sensorHex}, {"isAdmin", true},
                                                     {"remoteClock", -1.0}, {"firmwareLevel", -1}};
    }
    void theLoginClosesBeforeTheNextScreenOpens()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(QString, password);
        QFETCH(int, trailingFields);
        QFETCH(QVariantMap, properties);
        // Set on the node before the login, since the node builds its answer from it.
        node(kind).loginTrailingFields = trailingFields;
        auto state = open(kind);
        QCOMPARE(NavigationHost::instance()->depth(), 2);
        // Both spies are made after open(), so they leave out the push of the login screen itself.
        QSignalSpy popped(NavigationHost::instance(), &NavigationHost::popRequested);
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        state->setPassword(password);
        loginAndWait(*state);
        QTRY_COMPARE(pushed.size(), 1);
        QCOMPARE(popped.size(), 1);
        // One page closed and one opened brings the stack back to two: the root and the new page.
        // A login left underneath would make it three.
        QCOMPARE(NavigationHost::instance()->depth(), 2);
        QTEST(NavigationHost::instance()->topRoute(), "route");
        // Compares the whole map, so a property that is added or left out fails as much as a wrong
        // value.
        QCOMPARE(pushed.first().at(1).toMap(), properties);
        QVERIFY(!state->busy());
    }

    // The column lists what the user opened above the login while it was running, from the bottom
    // up.
    void aLoginWithScreensOpenAboveItClosesThemAll_data()
    {
        QTest::addColumn<RemoteNodeKind>("kind");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QString>("route");
        const QString roomHex = HexUtil::bytesToHex(FakeRadio::roomServerNode().publicKey);
        QTest::newRow("repeater") << RemoteNodeKind::Repeater << QStringList{"details"} << "/RepeaterManagementScreen";
        QTest::newRow("room") << RemoteNodeKind::Room << QStringList{"details"} << "/contacts/" + roomHex + "/messages";
        QTest::newRow("sensor") << RemoteNodeKind::Sensor << QStringList{"details"} << "/SensorManagementScreen";
        QTest::newRow("repeater, details and set path") << RemoteNodeKind::Repeater << QStringList{"details", "set path"}
                                                        << "/RepeaterManagementScreen";
        // The details offer a login of their own: the first login's success closes its own screen.
        QTest::newRow("repeater, details and a second login") << RemoteNodeKind::Repeater << QStringList{"details", "login"}
                                                              << "/RepeaterManagementScreen";
    }
    // The login succeeds while the user looks at what its menu opened: none of it, nor the login with
    // its password, stays behind the next screen.
    void aLoginWithScreensOpenAboveItClosesThemAll()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(QStringList, opened);
        auto *navigation = NavigationHost::instance();
        // A page below the login, with the task of its push kept by the probe. It marks how far
        // the clean-up may go: what lies above it closes, but this page must stay open.
        auto opener = probe(navigation->push(QUrl(QStringLiteral("qrc:/opener.qml")), {}, QStringLiteral("/Opener")));
        auto state = open(kind);
        state->setPassword(QStringLiteral("password"));
        // Lives until the end of the test, so that the second login's state still exists while its
        // screen is being closed.
        std::unique_ptr<RemoteLoginScreenState> second;
        for (const QString &screen : std::as_const(opened)) {
            if (screen == QLatin1String("details"))
                state->detailsPressed();
            else if (screen == QLatin1String("set path"))
                state->setPathPressed();
            else
                second = open(kind);
        }
        // The three are the root, the opener and the login. With the details and a second login
        // above them the depth is 5.
        QCOMPARE(navigation->depth(), 3 + int(opened.size()));
        QSignalSpy popped(navigation, &NavigationHost::popRequested);
        loginAndWait(*state);
        // Whatever was opened, three pages remain: the root, the opener and the screen that
        // follows the login.
        QTRY_COMPARE(navigation->depth(), 3);
        QTEST(navigation->topRoute(), "route");
        // One close for the login and one for each page above it: three pops when two were open.
        QCOMPARE(popped.size(), 1 + int(opened.size()));
        // Going back from the new page must land on the opener, which proves that no login with
        // its password is left in between.
        navigation->goBack();
        QCOMPARE(navigation->topRoute(), QStringLiteral("/Opener"));
        QVERIFY(!opener->done);
        navigation->goBack();
        // The opener's task ends only when its own page is closed, and that happens with this
        // second step back.
        QTRY_VERIFY(opener->done);
    }

    // The password is right, so the login itself succeeds, but the node grants no admin rights and
    // a sensor has no page for guests. The password is stored before that is checked, so it is
    // remembered although the access is denied.
    void aSensorLoginThatIsNoAdminsIsRefusedAfterStoring()
    {
        FakeRadio::RemoteNode &sensor = node(RemoteNodeKind::Sensor);
        // Gives the sensor a guest password, so that it accepts the login and reports a user who
        // is no admin.
        sensor.guestPassword = QStringLiteral("visitor");
        auto state = open(RemoteNodeKind::Sensor);
        state->setPassword(QStringLiteral("visitor"));
        state->setRemember(true);
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        loginAndWait(*state);
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Access Denied"));
        QCOMPARE(dialogs().messageText(), QStringLiteral("You don't have permission to access the administration panel."));
        QCOMPARE(row(RemoteNodeKind::Sensor).repeaterAdminPassword, std::optional<QString>(QStringLiteral("visitor")));
        // The login page stays on top, where another password can be tried, and no further page is
        // pushed.
        QCOMPARE(NavigationHost::instance()->topRoute(), RemoteLoginScreen::routeName(RemoteNodeKind::Sensor));
        QCOMPARE(pushed.size(), 0);
        QVERIFY(!state->busy());
    }

    // Failing to remember the password must not cost the user a session that the node has already
    // granted. The management screen opens as usual, and the error is shown over it.
    void aPasswordTheStoreRefusesStillOpensTheSession()
    {
        // The trigger aborts each update of the contacts table with an error of its own. Being
        // temporary, it belongs to this connection alone, and it is added after setUp so that the
        // contacts are already stored.
        await(db().run([](SqliteConnection &c) {
            c.execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON \"contacts\" BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        }));
        auto state = open(RemoteNodeKind::Repeater);
        state->setPassword(QStringLiteral("password"));
        state->setRemember(true);
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        loginAndWait(*state);
        QTRY_COMPARE(pushed.size(), 1);
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/RepeaterManagementScreen"));
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageKind(), QStringLiteral("error"));
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Failed to save password!"));
        QVERIFY(!state->busy());
    }

    // Lets a caller use the login for a purpose of its own: it is given the node's answer, and the
    // login closes without opening the screen that would normally follow.
    void anAfterLoginActionReplacesTheManagementScreen()
    {
        std::optional<LoginSuccessPush> handed;
        auto state = open(RemoteNodeKind::Repeater, [&handed](const LoginSuccessPush &login) { handed = login; });
        state->setPassword(QStringLiteral("password"));
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        loginAndWait(*state);
        QVERIFY(handed);
        QCOMPARE(handed->isAdmin, 1);
        QCOMPARE(pushed.size(), 0);
        QCOMPARE(NavigationHost::instance()->depth(), 1);   // the login closed, nothing else opened
    }

    // Uses the same page as a successful room login, with other properties: a banner that gives
    // the reason, no composer and an empty login response. The radio must not be asked to log in.
    void viewingARoomOfflineOpensItsConversationWithoutComposer()
    {
        auto state = open(RemoteNodeKind::Room);
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        state->viewOfflinePressed();
        QTRY_COMPARE(pushed.size(), 1);
        const QVariantMap properties = pushed.first().at(1).toMap();
        QCOMPARE(properties.value("infoBannerText").toString(), QStringLiteral("Sending disabled when viewing offline."));
        QCOMPARE(properties.value("showMessageComposer").toBool(), false);
        QCOMPARE(properties.value("roomLoginResponse").toMap(), QVariantMap());
        QCOMPARE(loginCommands(), 0);
    }

    void noPasswordReachesALogLine()
    {
        MemoryLogger::clear();
        // A text unlikely to occur by chance, so that finding it in a log line or a file can only
        // mean that the password was written there.
        const QString secret = QStringLiteral("pw-7f3a9c");
        node(RemoteNodeKind::Repeater).adminPassword = secret;
        auto state = open(RemoteNodeKind::Repeater);
        state->setPassword(secret);
        state->setRemember(true);
        loginAndWait(*state);
        // The password is stored before the next screen opens, so once this route is on top the
        // files can be searched for it.
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/RepeaterManagementScreen"));
        // Remembered, but only sealed: neither the database file nor its journal holds it in clear.
        QByteArray files;
        const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        // The trailing star also matches the files SQLite keeps beside the database, where a
        // recent write may sit before it reaches the main file.
        for (const QString &name : documents.entryList({QStringLiteral("quorvane_*.sqlite*")}, QDir::Files)) {
            QFile file(documents.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            files += file.readAll();
        }
        // Proves that the files read do hold the sealed password. Without it, the check below
        // would also pass if the wrong files, or none, had been read.
        QVERIFY(files.contains("qvpw1:"));
        QVERIFY(!files.contains(secret.toUtf8()));
        // The second login fails, so the log lines written on the way to an error are searched as
        // well as those of a success.
        node(RemoteNodeKind::Repeater).silent = true;
        auto again = open(RemoteNodeKind::Repeater);
        // The sealed password must come back as the original text, or remembering it would be of
        // no use.
        QCOMPARE(again->password(), secret);
        loginAndWait(*again);
        QTRY_VERIFY(dialogs().messageVisible());
        // An empty log would let the loop below pass without checking anything.
        QVERIFY(!MemoryLogger::lines().isEmpty());
        for (const QString &line : MemoryLogger::lines())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
};

// Supplies main and runs the private slots. The include below brings in the generated code that a
// Q_OBJECT class defined in a .cpp needs.
QTEST_MAIN(RemoteLoginTest)
#include "tst_remote_login.moc"
