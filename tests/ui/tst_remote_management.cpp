/*
 * Tests the state object of the remote management screen directly, by setting its properties and
 * calling its methods as a page would. setUp installs an in-process radio and stores one contact;
 * the tests then build a state through open() and check it against the database, the frames the
 * radio recorded, or the shared dialog and navigation hosts. Work that needs an answer from the
 * user is started as a task, answered through a host and only then awaited. That order matters,
 * because awaiting first would leave nobody to give the answer.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/remote/remote_management_screen_state.h"
#include "ui/screens/remote/repeater_command_help_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QSignalSpy>

#include <memory>

// Lets the test data tables carry the enum through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(RemoteNodeKind)

/**
 * The management frames of the three kinds against a real database: titles, tabs, the menus and
 * banners of each tab, the auto-fetch entry, deleting the command history and the command help's
 * hand-over to the command line.
 */
class RemoteManagementTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;
    // Borrowed from m_fixture, not owned. It is good only until tearDown replaces the fixture, and
    // setUp fetches it again.
    FakeRadio *m_radio = nullptr;

    void setUp() override
    {
        // The pointer is taken from the current fixture before anything else uses it. The contact
        // is stored last, because db() needs the database to be in place.
        m_radio = m_fixture.radio.get();
        m_fixture.install(this);
        ContactResponse room;
        room.publicKey = key();
        room.type = 3;
        room.outPath = QByteArray(ContactResponse::outPathSize, '\0');
        room.advName = QStringLiteral("Town Room");
        await(db().upsertContact(room));
    }

    void tearDown() override
    {
        // Uninstalling comes first, while the installed objects still exist. Assigning a new
        // fixture then drops the recorded commands and stored state, so that nothing carries over
        // into the next setUp.
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

    Database &db() { return *DatabaseManager::database(); }
    // The one node key of this test. Repeater and sensor frames use it too: the kind comes from
    // the argument of open(), while the stored contact stays a type 3 room.
    static QByteArray key() { return FakeRadio::roomServerNode().publicKey; }

    // Builds a state in the order a QML engine would: all properties first, then
    // componentComplete(). For a repeater it also waits until the stored auto-fetch setting has
    // been read, so callers can compare autoFetch() at once.
    std::unique_ptr<RemoteManagementScreenState> open(RemoteNodeKind kind, bool admin = true)
    {
        auto state = std::make_unique<RemoteManagementScreenState>();
        state->setKindValue(int(kind));
        state->setPublicKeyHex(HexUtil::bytesToHex(key()));
        state->setIsAdmin(admin);
        state->componentComplete();
        // On failure QTRY_VERIFY executes a plain return, which would not compile in a function
        // that returns a value. The lambda gives it a void function to leave; the state is
        // returned even then, with the failure already recorded.
        if (kind == RemoteNodeKind::Repeater)
            [&] { QTRY_VERIFY(state->autoFetchRead()); }();
        return state;
    }
    /** The entries and banners of a tab as one line, e.g. "autoFetch,admin". */
    static QString extrasOf(RemoteManagementScreenState &state, int tab)
    {
        // Switches the state to the tab and leaves it there. The order of the checks below fixes
        // the order of the words, so the expected strings in the data table must follow it.
        state.setTab(tab);
        QStringList extras;
        if (state.showAutoFetchEntry())
            extras << QStringLiteral("autoFetch");
        if (state.showCommandHelpEntry())
            extras << QStringLiteral("help");
        if (state.showDeleteHistoryEntry())
            extras << QStringLiteral("deleteHistory");
        if (state.showResetPathEntry())
            extras << QStringLiteral("resetPath");
        if (state.showAdminBanner())
            extras << QStringLiteral("adminBanner");
        if (state.showGuestBanner())
            extras << QStringLiteral("guestBanner");
        return extras.join(QLatin1Char(','));
    }
    qint64 storeMessage(qint64 txtType, bool own, const QString &text)
    {
        const QString node = HexUtil::bytesToHex(key());
        const QString self = HexUtil::bytesToHex(m_radio->self.publicKey);
        // An own message has the node's key first and the radio's second; a received one swaps
        // them. The two numbers are the same instant in seconds and in milliseconds, identical for
        // every message stored here.
        auto part = ContactMessagesCompanion::insert(own ? QStringLiteral("sending") : QStringLiteral("received"),
                                                     own ? node : self, own ? self : node, txtType, 1767225600, text,
                                                     1767225600000);
        return await(db().insert(db().contactMessages(), part));
    }

private Q_SLOTS:
    // The position in "extras" is the tab index, so that list must be as long as "tabs". Room and
    // sensor both start on Settings, which is index 2 for the room but 1 for the sensor, as the
    // sensor has no Status tab.
    void eachKindsFrame_data()
    {
        QTest::addColumn<RemoteNodeKind>("kind");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("startingTab");
        QTest::addColumn<QStringList>("tabs");
        /** Per tab: the menu entries and banners it shows. */
        QTest::addColumn<QStringList>("extras");
        QTest::newRow("repeater admin") << RemoteNodeKind::Repeater << true << "Repeater Admin" << 0
                                        << QStringList{"Status", "Command Line", "Settings"}
                                        << QStringList{"autoFetch,adminBanner", "help,deleteHistory", "resetPath"};
        QTest::newRow("repeater guest") << RemoteNodeKind::Repeater << false << "Repeater Status" << 0
                                        << QStringList{"Status", "Guest Tools"}
                                        << QStringList{"autoFetch,guestBanner", "guestBanner"};
        QTest::newRow("room") << RemoteNodeKind::Room << true << "Room Admin" << 2 << QStringList{"Status", "Command Line", "Settings"}
                              << QStringList{"", "deleteHistory", "resetPath"};
        QTest::newRow("sensor") << RemoteNodeKind::Sensor << true << "Sensor Admin" << 1 << QStringList{"Command Line", "Settings"}
                                << QStringList{"deleteHistory,adminBanner", "resetPath"};
    }
    void eachKindsFrame()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(bool, admin);
        QFETCH(QStringList, extras);
        auto state = open(kind, admin);
        QTEST(state->title(), "title");
        // Has to be compared before the loop, since extrasOf() changes the tab.
        QTEST(state->tab(), "startingTab");
        QTEST(state->tabLabels(), "tabs");
        QStringList shown;
        // Ends with the last tab visible, which the final check relies on. For a room there are
        // three entries, so setTab(3) is refused and tab() remains 2.
        for (int tab = 0; tab < extras.size(); ++tab)
            shown << extrasOf(*state, tab);
        QCOMPARE(shown, extras);
        state->setTab(int(extras.size()));   // no such tab: the visible one stays
        QCOMPARE(state->tab(), int(extras.size()) - 1);
    }

    void theSubtitleIsTheWatchedName()
    {
        auto state = open(RemoteNodeKind::Room);
        QTRY_COMPARE(state->subtitle(), QStringLiteral("Town Room"));
        // Renames the row behind the open state's back. The new subtitle can only come from the
        // state following the database, hence the retrying comparison.
        await(db().renameContact(QStringLiteral("Our Room 🏠"), key()));
        QTRY_COMPARE(state->subtitle(), QStringLiteral("Our Room 🏠"));
    }

    void resetPathForgetsTheNodesPath()
    {
        auto state = open(RemoteNodeKind::Room);
        state->setTab(2);
        QVERIFY(state->showResetPathEntry());
        state->resetPathPressed();
        // The expected frame is the command code in byte 0 followed by the 32 bytes of the node's
        // key. The whole record is searched, as other commands may surround this one, and retried
        // because sending need not be finished when resetPathPressed() returns.
        QTRY_VERIFY(std::any_of(m_radio->commands.cbegin(), m_radio->commands.cend(), [](const QByteArray &command) {
            return uint8_t(command.at(0)) == Constants::commandCodes.resetPath && command.mid(1, 32) == key();
        }));
    }

    void autoFetchFlipsTheStoredSetting()
    {
        auto state = open(RemoteNodeKind::Repeater);
        QCOMPARE(state->autoFetch(), false);
        await(state->toggleAutoFetch());
        QCOMPARE(state->autoFetch(), true);
        QCOMPARE(await(PreferenceReads::strict(Preferences::isRemoteManagementAutoFetchStatusEnabled())), true);
        // A second state has no memory of the first toggle, so its true must come from the stored
        // preference. Toggling it again checks the way back to false.
        auto next = open(RemoteNodeKind::Repeater);
        QCOMPARE(next->autoFetch(), true);
        await(next->toggleAutoFetch());
        QCOMPARE(await(PreferenceReads::strict(Preferences::isRemoteManagementAutoFetchStatusEnabled())), false);
    }

    void anAutoFetchSettingThatCannotBeReadIsOffAndCanBeStored()
    {
        BoolPreference &autoFetch = Preferences::isRemoteManagementAutoFetchStatusEnabled();
        UnreadablePreferences::store(autoFetch);
        // Emptied after the unreadable value is stored and before the state opens, so that the
        // single expected entry belongs to the read made by open().
        MemoryLogger::clear();
        auto state = open(RemoteNodeKind::Repeater);
        QCOMPARE(state->autoFetch(), false);
        QCOMPARE(UnreadablePreferences::logged(autoFetch.key()), 1);
        // The write over it needs no read.
        await(state->toggleAutoFetch());
        QCOMPARE(await(PreferenceReads::strict(autoFetch)), true);
    }

    void deletingTheCommandHistory_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("dismissed") << false;
    }
    void deletingTheCommandHistory()
    {
        QFETCH(bool, confirmed);
        storeMessage(1, true, QStringLiteral("get name"));
        storeMessage(1, false, QStringLiteral("> Town Room"));
        storeMessage(0, false, QStringLiteral("a post in the room"));
        storeMessage(2, true, QStringLiteral("signed"));
        auto state = open(RemoteNodeKind::Room);
        // The task runs as far as the confirmation and waits there. It is awaited only after
        // answerConfirm(), once the dialog has been seen. When dismissed, all 4 messages stay and
        // no closing message appears.
        QCoro::Task<> deleting = state->deleteCommandHistory();
        DialogHost *dialogs = DialogHost::instance();
        QTRY_VERIFY(dialogs->confirmVisible());
        QCOMPARE(dialogs->confirmTitle(), QStringLiteral("Delete Command History"));
        QCOMPARE(dialogs->confirmText(), QStringLiteral("Are you sure you want to delete all command history?"));
        dialogs->answerConfirm(confirmed);
        await(std::move(deleting));
        const QList<ContactMessage> left =
            await(db().select(db().contactMessages(), Database::getContactMessagesQuery(key(), m_radio->self.publicKey)));
        // For a room the history is its conversation too: every text type goes.
        QCOMPARE(left.size(), confirmed ? 0 : 4);
        QCOMPARE(dialogs->messageVisible(), confirmed);
        if (confirmed)
            QCOMPARE(dialogs->messageText(), QStringLiteral("Command history deleted!"));
    }

    void theCommandHelpFillsTheCommandLine()
    {
        auto state = open(RemoteNodeKind::Repeater);
        // Until a command line takes the controller over, a command goes nowhere and breaks nothing.
        state->commandLine()->setCommandText(QStringLiteral("ignored"));
        // Collects what reaches the command line. The earlier "ignored" must not turn up here, so
        // text set before an action exists is not replayed later.
        QStringList received;
        state->commandLine()->setAction([&received](const QString &text) { received << text; });

        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        QCoro::Task<> choosing = state->openCommandHelp();
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), RepeaterCommandHelpScreen::routeName());
        // Plays the part of the pushed help page. The query narrows the list so that index 0 is
        // "set name <value>", and choosing it lets the waiting task finish.
        RepeaterCommandHelpScreenState help;
        help.setQuery(QStringLiteral("set name"));
        help.choose(0);
        await(std::move(choosing));
        QCOMPARE(received, QStringList{QStringLiteral("set name <value>")});

        // Leaving by going back must also end the task, but without a command: received stays at 1
        // entry while the spy has counted 2 pushes.
        QCoro::Task<> leaving = state->openCommandHelp();
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), RepeaterCommandHelpScreen::routeName());
        NavigationHost::instance()->goBack();
        await(std::move(leaving));
        QCOMPARE(received.size(), 1);
        QCOMPARE(pushed.size(), 2);
    }

    void contactTapsOpenTheLogins_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("route");
        QTest::newRow("repeater") << 2 << "/RepeaterLoginScreen";
        QTest::newRow("room server") << 3 << "/RoomLoginScreen";
    }
    void contactTapsOpenTheLogins()
    {
        QFETCH(int, type);
        // Relies on the row from setUp, as the result is dereferenced unchecked. Only this copy
        // gets the type under test, so one stored contact serves both rows.
        Contact contact = *await(db().getContact(key()));
        contact.type = type;
        await(NavigationUtil::navigateToContact(contact));
        QTEST(NavigationHost::instance()->topRoute(), "route");
    }
};

QTEST_MAIN(RemoteManagementTest)
#include "tst_remote_management.moc"
