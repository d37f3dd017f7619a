/*
 * Drives the state objects behind the heard-node list, a node's details and the heard-nodes map
 * without building their views, while a fake radio, a database and the dialog and navigation hosts
 * run in the same process. A test typically stores heard nodes with awaited database writes, opens
 * a state through componentComplete, calls the method a tap would reach, and then reads the rows,
 * the dialog, the route or the commands the radio received. Results arrive through the event loop,
 * so checks on asynchronous effects poll with the QTRY macros, while plain QCOMPARE and QVERIFY
 * mark what must hold at once. The clock is fixed to one moment, so ages and sort orders do not
 * depend on when the tests run. DialogHost and NavigationHost are shared instances, so a dialog
 * left open by one step would be seen by the next.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "services/ui/navigator.h"
#include "store/database/sqlite_connection.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_view.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/discover/discover_screen_state.h"
#include "ui/screens/discover/discovered_contact_screen_state.h"
#include "ui/screens/map/discover_map_widget_state.h"
#include "ui/screens/map/map_widget_state.h"
#include "ui/screens/paths/view_path_screen_state.h"

#include <QSignalSpy>

#include <memory>

namespace {
// In seconds, as the heard times are stored; code that wants milliseconds multiplies it by 1000.
// Tests subtract from it to give nodes a known age and order.
constexpr qint64 now = 1767225600;

// Builds a 32-byte key that is told apart by its first byte alone. With the default filler its hex
// ends in 0101..., which the search tests rely on: keyOf('\x0d') reads 0d0101...01.
QByteArray keyOf(char first, char rest = '\x01') { return QByteArray(1, first) + QByteArray(31, rest); }

// Positions are in millionths of a degree, so -41500000 is -41.5. The defaults of 0 stand for a
// node that gave no position.
ContactResponse heard(const QByteArray &key, int type, const QString &name, qint64 lastMod, int32_t lat = 0, int32_t lon = 0)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = type;
    c.outPathLen = -1;
    c.advName = name;
    // Kept 30 seconds before lastMod, so the two times differ and a test that compares an exact
    // time can tell which one was used.
    c.lastAdvert = uint32_t(lastMod - 30);
    c.lastMod = uint32_t(lastMod);
    c.advLat = lat;
    c.advLon = lon;
    return c;
}

// Keeps the model's row order, so comparing the result checks sorting as well as content.
QStringList namesOf(const RowsModel *model)
{
    QStringList names;
    for (const QVariantMap &row : model->rows())
        names << row.value("name").toString();
    return names;
}

QStringList namesOf(const QList<DiscoveredContact> &nodes)
{
    QStringList names;
    for (const DiscoveredContact &node : nodes)
        names << node.advName;
    return names;
}

// The path has three cases: nullopt is an unknown path, an empty array is a direct node, and
// otherwise the length in bytes is the number of hops. The key and id stay unset, which is enough
// for sorting but not for storing.
DiscoveredContact node(const QString &name, std::optional<QByteArray> path, qint64 lastMod = now)
{
    DiscoveredContact n;
    n.advName = name;
    n.advertPath = std::move(path);
    n.lastMod = lastMod;
    return n;
}
} // namespace

/**
 * The heard-node screens' states against an in-process fake radio and a real database: the list's
 * order, search, rows and empty states, adding, selection and removal, the back action; a node's
 * details and its actions; the heard-nodes map's filter, search order and shared last-heard choice;
 * and the notification's way in.
 */
class DiscoverScreensTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_fake;
    // The three keys start with different bytes and share the remaining 31, so a search for a
    // key's start can single one out while a search for its end cannot.
    const QByteArray threeHops = keyOf('\x3a');
    const QByteArray direct = keyOf('\x0d');
    const QByteArray unknownPath = keyOf('\x55');

    void setUp() override
    {
        // Installed before the radio and before any screen exists, so nothing created later reads
        // the real time.
        Clock::setSource([] { return now * 1000; });
        m_fake = std::make_unique<InProcessRadio>();
        // An own position of -41.0, 174.0 is needed for distances;
        // theDetailsWaitForTheRowAndKeepItWhenDeleted expects a figure measured from this point.
        m_fake->radio->self.advLat = -41000000;
        m_fake->radio->self.advLon = 174000000;
        m_fake->install(this);
    }

    void tearDown() override
    {
        // The fake is uninstalled while it still exists and destroyed afterwards; the fixed clock
        // goes last, so it holds throughout the teardown.
        m_fake->uninstall();
        m_fake.reset();
        Clock::setSource({});
    }

    static Database &db() { return InProcessRadio::db(); }

    /** Three heard nodes: 3 hops (newest), direct, and an unknown path (oldest). */
    void hearThree()
    {
        // The times run 10, 20 and 30 seconds back, so the order by recency is Tri, Dee, Nopath,
        // whatever the order of insertion or the hop count.
        await(db().upsertDiscoveredContact(QByteArray::fromHex("0a0b0c"), heard(threeHops, 1, "Tri", now - 10)));
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 2, "Dee", now - 20)));
        await(db().upsertDiscoveredContact(std::nullopt, heard(unknownPath, 3, "Nopath", now - 30)));
    }

    /** Opened as its view opens it; returns once the first lists are in. */
    std::unique_ptr<DiscoverScreenState> openList(qsizetype expected)
    {
        auto state = std::make_unique<DiscoverScreenState>();
        state->componentComplete();
        // On failure QTRY_COMPARE executes a bare return, which would not compile in a function
        // returning a pointer, hence the lambda. A timeout therefore only leaves the lambda: the
        // test is marked failed, but the caller still gets a state and goes on. With expected 0
        // the wait can end before the first read, because an unread list is empty too.
        [&] { QTRY_COMPARE(state->shown().size(), expected); }();
        return state;
    }

    // Pass stored as false when the key has no row yet; hasNode would then stay false and the wait
    // would run into its timeout.
    std::unique_ptr<DiscoveredContactScreenState> openDetails(const QByteArray &key, bool stored = true)
    {
        auto state = std::make_unique<DiscoveredContactScreenState>();
        // The key is set before componentComplete, the point at which the screen starts working
        // with it.
        state->setPublicKeyHex(HexUtil::bytesToHex(key));
        state->componentComplete();
        if (stored)
            [&] { QTRY_VERIFY(state->hasNode()); }();
        return state;
    }

    // Looks a row up by name because its index depends on the current order and search. Gives -1
    // when the name is not shown, so a caller must know that the row is there.
    static int rowOf(const DiscoverScreenState &state, const QString &name)
    {
        return int(namesOf(state.rows()).indexOf(name));
    }

    // Waits for the question, checks it and answers it. A failed check returns from this helper
    // only, leaving the dialog unanswered while the test continues. The text is compared only when
    // one is given.
    static void confirm(const QString &title, bool yes = true, const QString &text = {})
    {
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmTitle(), title);
        if (!text.isEmpty())
            QCOMPARE(DialogHost::instance()->confirmText(), text);
        DialogHost::instance()->answerConfirm(yes);
    }

    // Closes the message after checking it, so that the next wait for a message cannot be
    // satisfied by this one.
    static void expectMessage(const QString &title, const QString &text)
    {
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), title);
        QCOMPARE(DialogHost::instance()->messageText(), text);
        DialogHost::instance()->closeMessage();
    }

    /** The add commands (9) the radio was sent. */
    QList<QByteArray> addCommands() const
    {
        // The first byte of a sent command is its code, so the copies returned here still carry
        // it; a reader of the payload has to skip one byte.
        QList<QByteArray> found;
        for (const QByteArray &command : std::as_const(m_fake->radio->commands))
            if (command.at(0) == char(Constants::commandCodes.addUpdateContact))
                found << command;
        return found;
    }

private Q_SLOTS:
    // The list

    void theOrderSortsTheHeardNodes_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("names");
        // This order matches the times given in hearThree and is the one a new screen starts with,
        // which is why isOrdered is false for it alone.
        QTest::newRow("heard recently") << "heard-recently" << QStringList{"Tri", "Dee", "Nopath"};
        QTest::newRow("least hops: no path last") << "least-hops" << QStringList{"Dee", "Tri", "Nopath"};
        // No path counts as 0 hops, among the direct nodes, whose order among themselves is open.
        QTest::newRow("most hops") << "most-hops" << QStringList{"Tri"};
    }
    void theOrderSortsTheHeardNodes()
    {
        // Only as many leading rows as the expected list has names are compared. For most hops
        // that is one row, Tri, leaving the two rows behind it unchecked.
        QFETCH(QString, order);
        QFETCH(QStringList, names);
        hearThree();
        auto state = openList(3);
        state->setOrder(order);
        QCOMPARE(namesOf(state->rows()).mid(0, names.size()), names);
        QCOMPARE(state->isOrdered(), order != "heard-recently");
    }

    // Calls the static sort directly, so no database or screen is involved. Least hops puts the
    // unknown path after the longest known one. Most hops counts it as 0, so three nodes tie
    // behind "two" and recency decides: 1, 5 and 50 seconds ago give new direct, none, old direct.
    void theSortLeavesUnequalKeysInOrderAndTiesByRecency()
    {
        // The input order matches neither expected result, so returning the list unsorted would
        // fail both comparisons.
        const QList<DiscoveredContact> nodes{node("old direct", QByteArray(), now - 50), node("none", std::nullopt, now - 5),
                                             node("new direct", QByteArray(), now - 1), node("two", QByteArray(2, 'x'), now - 9)};
        QCOMPARE(namesOf(DiscoverScreenState::sortedNodes(nodes, "least-hops")),
                 (QStringList{"new direct", "old direct", "two", "none"}));
        QCOMPARE(namesOf(DiscoverScreenState::sortedNodes(nodes, "most-hops")),
                 (QStringList{"two", "new direct", "none", "old direct"}));
    }

    void aRowShowsItsHopsOnlyWhenThePathIsKnown()
    {
        hearThree();
        auto state = openList(3);
        // The expected time comes from the same formatter as the row's, so the check does not
        // depend on the machine's time zone or locale. The formatter takes milliseconds.
        const QString time = TimeUtil::formatTimestamp((now - 10) * 1000);
        QCOMPARE(state->rows()->valueAt(rowOf(*state, "Tri"), "heardText").toString(), time + " • 3 Hops");
        QVERIFY(state->rows()->valueAt(rowOf(*state, "Dee"), "heardText").toString().endsWith(" • Direct"));
        // With an unknown path the separator must go along with the hop text, so the row shows the
        // time alone.
        QVERIFY(!state->rows()->valueAt(rowOf(*state, "Nopath"), "heardText").toString().contains("•"));
        QCOMPARE(state->rows()->valueAt(rowOf(*state, "Tri"), "shortKey").toString(), ContactUtil::formatPublicKeyShort(threeHops));
    }

    void theHopTextCountsTheBytes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("text");
        // Length 0 has its own word and length 1 the singular; the plural begins at 2.
        QTest::newRow("direct") << 0 << "Direct";
        QTest::newRow("one") << 1 << "1 Hop";
        QTest::newRow("two") << 2 << "2 Hops";
        QTest::newRow("most a path holds") << 64 << "64 Hops";
    }
    void theHopTextCountsTheBytes()
    {
        QFETCH(int, length);
        QFETCH(QString, text);
        QCOMPARE(DiscoverScreenState::formatAdvertPathHopsAway(length), text);
    }

    // A leading < ties the search to the start of the key in hex and a trailing > to its end; both
    // together ask for the whole key. Without either, these rows match against the name.
    void theSearchMatchesNamesAndKeys_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name, any case") << "tR" << QStringList{"Tri"};
        QTest::newRow("a bare < matches every key") << "<" << QStringList{"Tri", "Dee", "Nopath"};
        QTest::newRow("key start") << "<0d" << QStringList{"Dee"};
        // The three keys share the filler byte 01 at their end, so this matches them all, while
        // "<0d" above fits only the direct node.
        QTest::newRow("key end") << "0101>" << QStringList{"Tri", "Dee", "Nopath"};
        QTest::newRow("whole key") << "<" + HexUtil::bytesToHex(keyOf('\x55')) + ">" << QStringList{"Nopath"};
        // The leading space is part of the search, and no name contains " tri".
        QTest::newRow("not trimmed") << " tri" << QStringList{};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }
    void theSearchMatchesNamesAndKeys()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, names);
        hearThree();
        auto state = openList(3);
        // The search applies at once, so the checks that follow need no waiting.
        state->setSearchText(search);
        QCOMPARE(namesOf(state->rows()), names);
        QCOMPARE(state->emptyState(), names.isEmpty() ? "noResults" : "");
        // The label counts every heard node, not the rows the search leaves.
        QCOMPARE(state->searchLabel(), "Search 3 Nodes...");
        // Clearing the text must bring the three nodes back from what is already loaded, without
        // another read.
        state->setSearchText({});
        QCOMPARE(state->shown().size(), 3);
    }

    void theLabelAndTheEmptyStateFollowTheTable()
    {
        auto state = openList(0);
        // Polled because openList(0) may return before the first read, when the empty state is
        // still blank.
        QTRY_COMPARE(state->emptyState(), "noAdverts");
        QCOMPARE(state->searchLabel(), "Search 0 Nodes...");
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 2, "Dee", now)));
        // The open screen picks up the new row through its watch on the table. The label switches
        // to the singular at exactly 1.
        QTRY_COMPARE(state->searchLabel(), "Search 1 Node...");
        QCOMPARE(state->emptyState(), "");
    }

    // "No Adverts Received" and "No Results" wait for the heard nodes' first read; without a file they show at once.
    void theEmptyStateWaitsForTheFirstRead_data()
    {
        QTest::addColumn<bool>("databaseOpen");
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QString>("read");
        QTest::newRow("no heard nodes") << true << QString() << "noAdverts";
        QTest::newRow("no heard nodes, searching") << true << "zz" << "noResults";
        QTest::newRow("without a database") << false << QString() << "noAdverts";
    }
    void theEmptyStateWaitsForTheFirstRead()
    {
        QFETCH(bool, databaseOpen);
        QFETCH(QString, searchText);
        QFETCH(QString, read);
        // The database has to be closed before the screen is created, since the screen decides on
        // opening whether there is anything to wait for.
        if (!databaseOpen)
            await(DatabaseManager::shutdown());
        // Built by hand rather than with openList, which would run the event loop and let the
        // first read arrive before the blank state could be checked.
        DiscoverScreenState screen;
        QSignalSpy delivered(&screen, &DiscoverScreenState::nodesDelivered);
        screen.componentComplete();
        screen.setSearchText(searchText);
        if (databaseOpen) {
            // Before the first read, and after the other list's (the contacts) alone.
            QCOMPARE(screen.emptyState(), QString());
            // Hands over an empty contact list directly. That alone must not count as loaded, or
            // "noAdverts" would flash up before the heard nodes are known.
            screen.onContacts({});
            QCOMPARE(screen.emptyState(), QString());
            QVERIFY(!screen.rows()->loaded());
            QTRY_COMPARE(delivered.size(), 1);
        }
        // Reached after the first delivery, or straight after opening when there is no database;
        // in the second case the list must count as loaded without any event being processed.
        QVERIFY(screen.rows()->loaded());
        QCOMPARE(screen.emptyState(), read);
    }

    void theBannerShowsWhileTheRadioAddsByItself_data()
    {
        QTest::addColumn<int>("manualAdd");
        QTest::addColumn<bool>("shown");
        QTest::newRow("auto add") << 0 << true;
        QTest::newRow("manual add") << 1 << false;
    }
    void theBannerShowsWhileTheRadioAddsByItself()
    {
        QFETCH(int, manualAdd);
        QFETCH(bool, shown);
        SelfInfoResponse self = m_fake->radio->self;
        // With 0 the radio adds contacts by itself and the banner shows; with 1 the user adds them
        // and it is hidden.
        self.manualAddContacts = manualAdd;
        await(ConnectionManager::instance().setCurrentSelfInfo(self, true));
        auto state = openList(0);
        QCOMPARE(state->showAutoAddBanner(), shown);
        // An open screen follows a new self info.
        QSignalSpy changes(state.get(), &DiscoverScreenState::changed);
        // Turns 0 into 1 and 1 into 0, so each data row also tests the opposite change on a screen
        // that is already open.
        self.manualAddContacts = 1 - manualAdd;
        await(ConnectionManager::instance().setCurrentSelfInfo(self));
        QTRY_VERIFY(!changes.isEmpty());
        QCOMPARE(state->showAutoAddBanner(), !shown);
    }

    // Adding

    void addSendsTheNodeWithItsPositionAndThenShowsTheCheckMark()
    {
        // The name holds a character of several UTF-8 bytes and the latitude is negative, so both
        // the text encoding and the sign have to survive the trip to the radio.
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Kiwi 🥝", now, -41500000, 174250000)));
        auto state = openList(1);
        QCOMPARE(state->rows()->valueAt(0, "trailing").toString(), "add");
        state->addPressed(0);
        expectMessage("Success", "Contact has been added!");
        const QList<QByteArray> commands = addCommands();
        QCOMPARE(commands.size(), 1);
        // Drops the command code, leaving the payload: the key first, then the type, with name and
        // position further on.
        BufferReader in(commands.first().mid(1));
        QCOMPARE(in.readBytes(32), direct);
        QCOMPARE(in.readByte(), 1);
        // Skips the 66 bytes between the type and the 32-byte name field. The reads run in
        // sequence, so a wrong count here would shift every check below.
        in.readBytes(3 + 64 - 1);
        QCOMPARE(in.readCString(32), "Kiwi 🥝");
        // Read only to step over the four bytes between the name and the latitude.
        in.readUInt32LE();
        QCOMPARE(in.readInt32LE(), -41500000);
        QCOMPARE(in.readInt32LE(), 174250000);
        // The row turns to "added" once the stored contact reaches the list, which may be after
        // the success message; hence the polling.
        QTRY_COMPARE(state->rows()->valueAt(0, "trailing").toString(), "added");
        QVERIFY(state->keysBeingAdded().isEmpty());
        state->addedPressed();
        expectMessage("Info", "This node is already in your contacts");
    }

    // The node carries the radio's own key. The refusal comes before anything is sent, and
    // pressing a second time shows that the key was released: if it were still held, no second
    // message would appear.
    void theOwnKeyFailsAndTheButtonWorksAgain()
    {
        await(db().upsertDiscoveredContact(QByteArray(), heard(m_fake->radio->self.publicKey, 1, "Me", now)));
        auto state = openList(1);
        state->addPressed(0);
        expectMessage("Failed to add contact!", "You can't add yourself as a contact 👻");
        QVERIFY(state->keysBeingAdded().isEmpty());
        QCOMPARE(state->rows()->valueAt(0, "isAdding").toBool(), false);
        state->addPressed(0);
        expectMessage("Failed to add contact!", "You can't add yourself as a contact 👻");
        QVERIFY(addCommands().isEmpty());
    }

    void aSecondPressWhileAddingSendsNothingAndAFailureReleasesTheKey()
    {
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now)));
        // The radio takes the add command but does not answer it, which keeps the add running for
        // as long as the test needs.
        m_fake->radio->silentCommands.insert(Constants::commandCodes.addUpdateContact);
        auto state = openList(1);
        state->addPressed(0);
        QTRY_VERIFY(state->rows()->valueAt(0, "isAdding").toBool());
        // The key is still being added, so this press must be ignored; the count of one command
        // below confirms it.
        state->addPressed(0);
        m_fake->link->inject(hex("01 01"));   // the held write ends only now, refused
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), "Failed to add contact!");
        QCOMPARE(addCommands().size(), 1);
        QVERIFY(!state->rows()->valueAt(0, "isAdding").toBool());
    }

    void anExistingContactIsOverwrittenOnlyWhenConfirmed_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }
    void anExistingContactIsOverwrittenOnlyWhenConfirmed()
    {
        QFETCH(bool, yes);
        // The same key is stored as a contact and as a heard node, and that is what makes the add
        // ask before overwriting.
        const ContactResponse stored = heard(direct, 1, "Dee", now - 100);
        await(db().upsertContact(stored));
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now)));
        auto state = openList(1);
        QCOMPARE(state->rows()->valueAt(0, "trailing").toString(), "added");
        // Called directly although the row shows "added", because the question belongs to the add
        // itself and not to the button.
        state->addPressed(0);
        confirm("Contact Already Exists", yes,
                "Are you sure you want to add this contact? The existing contact will be overwritten!");
        // A declined add ends without any message, so the release of the key is the only sign that
        // it is over. Checking the command count earlier could miss a late send.
        if (yes)
            expectMessage("Success", "Contact has been added!");
        else
            QTRY_VERIFY(state->keysBeingAdded().isEmpty());
        QCOMPARE(addCommands().size(), yes ? 1 : 0);
    }

    void anAddRunningWhenTheScreenClosesStillCompletes_data()
    {
        QTest::addColumn<bool>("fromDetails");
        QTest::newRow("the list") << false;
        QTest::newRow("a node's details") << true;
    }
    void anAddRunningWhenTheScreenClosesStillCompletes()
    {
        QFETCH(bool, fromDetails);
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now)));
        // Held as QObject so that one variable can own either kind of state and destroy it at a
        // chosen moment.
        std::unique_ptr<QObject> screen;
        if (fromDetails) {
            auto details = openDetails(direct);
            details->cardPressed("Add");
            screen = std::move(details);
        } else {
            auto list = openList(1);
            list->addPressed(0);
            screen = std::move(list);
        }
        // Closed while the add still reads the store, before anything reached the radio.
        QVERIFY(addCommands().isEmpty());
        // Destroys the state while its add is in progress. The add must not depend on the screen
        // any more: the command, the stored contact and the message all have to follow without it.
        screen.reset();
        QTRY_COMPARE(addCommands().size(), 1);
        QTRY_VERIFY(await(db().getContact(direct)).has_value());
        expectMessage("Success", "Contact has been added!");
    }

    // Selection and removal

    void aLongPressSelectsOneRowAndUntickingItLeaves()
    {
        hearThree();
        auto state = openList(3);
        // A long press enters selection mode with that row ticked. In this mode a tap ticks or
        // unticks a row, and unticking the last one ends the mode.
        state->rowLongPressed(rowOf(*state, "Dee"));
        QVERIFY(state->isSelectionMode());
        QCOMPARE(state->selectionTitle(), "1 Selected");
        QCOMPARE(state->rows()->valueAt(rowOf(*state, "Dee"), "trailing").toString(), "checkbox");
        QVERIFY(state->rows()->valueAt(rowOf(*state, "Dee"), "isSelected").toBool());
        // A second long press changes nothing.
        state->rowLongPressed(rowOf(*state, "Tri"));
        QCOMPARE(state->selection().size(), 1);
        state->rowTapped(rowOf(*state, "Dee"));
        QVERIFY(!state->isSelectionMode());
        // Outside selection mode the checkbox gives way to the add button again.
        QCOMPARE(state->rows()->valueAt(0, "trailing").toString(), "add");
    }

    void removingTwoDeletesBothAndLeavesSelectionMode()
    {
        hearThree();
        auto state = openList(3);
        state->rowLongPressed(rowOf(*state, "Dee"));
        // Only the first row needs a long press; once the mode is on, a tap extends the selection.
        state->rowTapped(rowOf(*state, "Tri"));
        QCOMPARE(state->selectionTitle(), "2 Selected");
        state->removePressed();
        confirm("Remove 2 Nodes");
        expectMessage("Success", "Removed 2 Nodes");
        QVERIFY(!state->isSelectionMode());
        // The rows follow the table through the watch, so they may change after the message has
        // been shown.
        QTRY_COMPARE(namesOf(state->rows()), QStringList{"Nopath"});
        QVERIFY(!await(db().getDiscoveredContact(direct)));
    }

    void aDeclinedRemovalKeepsTheSelection()
    {
        hearThree();
        auto state = openList(3);
        state->rowLongPressed(rowOf(*state, "Dee"));
        state->removePressed();
        // Declining must keep the mode, the selection and the stored row, and must also release
        // the removal; otherwise the second removePressed below would do nothing.
        confirm("Remove 1 Node", false);
        QTRY_VERIFY(!DialogHost::instance()->confirmVisible());
        QVERIFY(state->isSelectionMode());
        QCOMPARE(state->selection().size(), 1);
        QVERIFY(await(db().getDiscoveredContact(direct)).has_value());
        // The button works again.
        state->removePressed();
        confirm("Remove 1 Node");
        expectMessage("Success", "Removed 1 Node");
    }

    void aSecondPressWhileRemovingAsksNothingMore()
    {
        hearThree();
        auto state = openList(3);
        state->rowLongPressed(rowOf(*state, "Dee"));
        state->removePressed();
        // Pressed while the question is still open: after the one answer no second dialog may be
        // waiting.
        state->removePressed();
        confirm("Remove 1 Node");
        QVERIFY(!DialogHost::instance()->confirmVisible());
        // Pressed again after the answer, while the removal is still under way; this must not ask
        // either.
        state->removePressed();
        expectMessage("Success", "Removed 1 Node");
        QVERIFY(!DialogHost::instance()->confirmVisible());
        QTRY_COMPARE(namesOf(state->rows()), (QStringList{"Tri", "Nopath"}));
    }

    // The selection is worked through from its end. With Dee, Tri, Nopath selected in that order,
    // Nopath is deleted, Tri fails and Dee is not reached. What has been deleted leaves the
    // selection, so a retry covers just the rest.
    void removalTakesTheLastSelectedFirstAndStopsAtAFailure()
    {
        hearThree();
        auto state = openList(3);
        state->rowLongPressed(rowOf(*state, "Dee"));
        state->rowTapped(rowOf(*state, "Tri"));
        state->rowTapped(rowOf(*state, "Nopath"));
        // The store refuses Tri, the second one taken.
        const qint64 refused = state->shown().at(rowOf(*state, "Tri")).id;
        // A TEMP trigger exists only on the connection that created it, so it is made through the
        // store's own run and not over a separate connection. RAISE(ABORT) fails the delete of
        // this one id, and its text "refused" is what the error dialog must contain.
        await(db().run([refused](SqliteConnection &c) {
            c.execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE DELETE ON \"discovered_contacts\" WHEN old.id = %1 "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                          .arg(refused));
        }));
        state->removePressed();
        confirm("Remove 3 Nodes");
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), "Error");
        QVERIFY(DialogHost::instance()->messageText().contains("refused"));
        DialogHost::instance()->closeMessage();
        // Nopath went; Dee, selected first, was never tried; both stay selected.
        QTRY_COMPARE(namesOf(state->rows()), (QStringList{"Tri", "Dee"}));
        QVERIFY(state->isSelectionMode());
        // The selection keeps the order of ticking, whereas the rows above are ordered by recency;
        // the two lists therefore differ.
        QCOMPARE(namesOf(state->selection()), (QStringList{"Dee", "Tri"}));
        QCOMPARE(state->selectionTitle(), "2 Selected");
    }

    void aReheardRowShowsUnselectedButIsStillRemovedByItsId()
    {
        hearThree();
        auto state = openList(3);
        state->rowLongPressed(rowOf(*state, "Dee"));
        // Hearing the node again updates its row but keeps its id. The selection still holds the
        // earlier version, so the new row is drawn unticked while the title goes on counting it.
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 2, "Dee", now)));
        // Its time of now is later than Tri's now - 10, so the updated row moves to the top, and
        // waiting for that shows the update has arrived.
        QTRY_COMPARE(namesOf(state->rows()).first(), "Dee");
        QVERIFY(!state->rows()->valueAt(0, "isSelected").toBool());
        QCOMPARE(state->selectionTitle(), "1 Selected");
        state->removePressed();
        confirm("Remove 1 Node");
        expectMessage("Success", "Removed 1 Node");
        // Removal goes by id, so the updated row is deleted even though the selected copy is out
        // of date.
        QTRY_VERIFY(!await(db().getDiscoveredContact(direct)));
    }

    void clearingAllAsksFirst()
    {
        hearThree();
        auto state = openList(3);
        state->clearAllPressed();
        confirm("Clear Discover List", false);
        // The second press also proves that a declined question leaves the button usable.
        state->clearAllPressed();
        confirm("Clear Discover List");
        QTRY_COMPARE(state->emptyState(), "noAdverts");
    }

    void backInSelectionModeOnlyLeavesIt()
    {
        hearThree();
        // Puts a real route on the stack, so the test can tell a back action the state consumed
        // from one that closed the screen.
        detachTask(DiscoverScreen::open(), "test");
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), DiscoverScreen::routeName());
        auto state = openList(3);
        state->rowLongPressed(0);
        // The first back is taken by the selecting state and leaves the route alone; the second
        // finds no selection and pops to the root.
        NavigationHost::instance()->systemBack();
        QVERIFY(!state->isSelectionMode());
        QCOMPARE(NavigationHost::instance()->topRoute(), DiscoverScreen::routeName());
        NavigationHost::instance()->systemBack();
        QCOMPARE(NavigationHost::instance()->topRoute(), "/");
    }

    void choosingATabLeavesSelectionMode()
    {
        hearThree();
        auto state = openList(3);
        state->rowLongPressed(0);
        // Changing tabs has to drop the selection too, or ticks would remain on rows that are no
        // longer in view.
        state->selectTab(1);
        QCOMPARE(state->tabIndex(), 1);
        QVERIFY(!state->isSelectionMode());
        QVERIFY(state->selection().isEmpty());
    }

    void theNotificationOpensANewScreenUnlessOneIsOnTop()
    {
        Navigator *navigator = Navigator::instance();
        QVERIFY(navigator);
        detachTask(navigator->openDiscoverScreen(), "test");
        // Depth counts the root, so 2 means one pushed screen.
        QTRY_COMPARE(NavigationHost::instance()->depth(), 2);
        detachTask(navigator->openDiscoverScreen(), "test");
        // Gives an unwanted push the chance to happen. A polling check would pass at once here,
        // since the depth is 2 already.
        QCoreApplication::processEvents();
        QCOMPARE(NavigationHost::instance()->depth(), 2);
        // Covers the list with a node's details. The list is then open but not on top, so the next
        // request pushes a second one and the depth becomes 4.
        detachTask(DiscoveredContactScreen::open(direct), "test");
        QTRY_COMPARE(NavigationHost::instance()->depth(), 3);
        detachTask(navigator->openDiscoverScreen(), "test");
        QTRY_COMPARE(NavigationHost::instance()->depth(), 4);
        QCOMPARE(NavigationHost::instance()->topRoute(), DiscoverScreen::routeName());
    }

    // A node's details

    void theDetailsWaitForTheRowAndKeepItWhenDeleted()
    {
        // No row exists for this key yet, so the screen must show placeholders and offer only what
        // works without a node.
        auto state = openDetails(direct, false);
        QCOMPARE(state->title(), "???");
        QCOMPARE(state->shortKey(), "<...>");
        QCOMPARE(state->typeText(), "Unknown");
        QCOMPARE(state->cards(), QStringList{"Share"});
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 2, "Dee", now, -41000000, 175000000)));
        QTRY_VERIFY(state->hasNode());
        QCOMPARE(state->title(), "Dee");
        QCOMPARE(state->cards(), (QStringList{"Add", "Share"}));
        QCOMPARE(state->hopsText(), "Direct");
        QCOMPARE(state->advertPathText(), "");
        QCOMPARE(state->positionText(), "-41.0, 175.0");
        // Own position -41.0, 174.0 and node -41.0, 175.0 lie one degree of longitude apart, about
        // 84 km at this latitude.
        QCOMPARE(state->distanceText(), "84.01km / 52.20mi");
        QCOMPARE(state->typeText(), "Repeater");
        // A watch made after the screen's hears the deletion after it.
        bool gone = false;
        // The callback writes to gone by reference; gone is declared first and so outlives the
        // subscription.
        const Subscription after = db().watchDiscoveredContact(direct, [&gone](const std::optional<DiscoveredContact> &row) {
            gone = !row;
        });
        await(db().deleteAllDiscoveredContacts());
        QTRY_VERIFY(gone);
        // The deletion is known to have passed the screen's own watch by now, so a node that is
        // still present was kept deliberately and not merely not yet cleared.
        QVERIFY(state->hasNode());
        QCOMPARE(state->title(), "Dee");
    }

    void theFieldsOfAPath_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("path");
        QTest::addColumn<QString>("hops");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << std::optional<QByteArray>() << "Unknown" << "";
        QTest::newRow("one") << std::optional<QByteArray>(QByteArray::fromHex("0a")) << "1 Hop" << "0a";
        // One byte is one hop, and the text lists the bytes in hex with commas: 0a and f2 give
        // "0a,f2" and 2 hops.
        QTest::newRow("two") << std::optional<QByteArray>(QByteArray::fromHex("0af2")) << "2 Hops" << "0a,f2";
    }
    void theFieldsOfAPath()
    {
        QFETCH(std::optional<QByteArray>, path);
        QFETCH(QString, hops);
        QFETCH(QString, text);
        await(db().upsertDiscoveredContact(path, heard(direct, 1, "Dee", now)));
        auto state = openDetails(direct);
        QCOMPARE(state->hopsText(), hops);
        QCOMPARE(state->advertPathText(), text);
    }

    void theDistanceNeedsBothPositions_data()
    {
        QTest::addColumn<int>("ownLat");
        QTest::addColumn<int>("nodeLat");
        QTest::addColumn<int>("nodeLon");
        QTest::addColumn<QString>("position");
        QTest::newRow("own radio without a position") << 0 << -41000000 << 175000000 << "-41.0, 175.0";
        // A latitude of 0 alone makes the position invalid for distance and map, even with a
        // longitude set; the position text is still written out.
        QTest::newRow("node at latitude 0") << -41000000 << 0 << 175000000 << "0.0, 175.0";
        QTest::newRow("node without a position") << -41000000 << 0 << 0 << "0.0, 0.0";
        // Up to six decimals are shown and trailing zeros dropped, down to one: 174000001 gives
        // 174.000001, while -41000000 gives -41.0.
        QTest::newRow("fractions") << -41000000 << -41123456 << 174000001 << "-41.123456, 174.000001";
    }
    void theDistanceNeedsBothPositions()
    {
        QFETCH(int, ownLat);
        QFETCH(int, nodeLat);
        QFETCH(int, nodeLon);
        QFETCH(QString, position);
        // A copy is changed and handed to the connection, which leaves the fake radio's own data
        // as set up.
        SelfInfoResponse self = m_fake->radio->self;
        self.advLat = ownLat;
        await(ConnectionManager::instance().setCurrentSelfInfo(self, true));
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now, nodeLat, nodeLon)));
        auto state = openDetails(direct);
        // Compares two conditions: the distance must be "Unknown" exactly when one of the
        // latitudes is 0. In the fractions row both are set, so some distance must appear,
        // whatever its value.
        QCOMPARE(state->distanceText() == "Unknown", ownLat == 0 || nodeLat == 0);
        QCOMPARE(state->positionText(), position);
        if (nodeLat == 0) {
            state->toolRowPressed("View on Discover Map");
            expectMessage("Info", "This node doesn't have a valid position");
        }
    }

    void anAddedNodeOffersAddedAndView()
    {
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now)));
        auto state = openDetails(direct);
        state->cardPressed("Add");
        expectMessage("Success", "Contact has been added!");
        // The cards change when the stored contact arrives through the watch, which may be after
        // the message.
        QTRY_COMPARE(state->cards(), (QStringList{"Added", "View", "Share"}));
        state->cardPressed("Added");
        expectMessage("Info", "You've already added this node as a contact!");
        state->cardPressed("View");
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), ContactScreen::routeName());
    }

    void theAdvertPathOpensThePathViewOrSaysItIsUnknown_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("path");
        QTest::newRow("unknown") << std::optional<QByteArray>();
        // An empty path is a known one, so the path view must open with an empty pathHex; only
        // nullopt leads to the message.
        QTest::newRow("direct: no hop rows") << std::optional<QByteArray>(QByteArray());
        QTest::newRow("two hops") << std::optional<QByteArray>(QByteArray::fromHex("0af2"));
    }
    void theAdvertPathOpensThePathViewOrSaysItIsUnknown()
    {
        QFETCH(std::optional<QByteArray>, path);
        await(db().upsertDiscoveredContact(path, heard(direct, 2, "Dee 🐝", now)));
        auto state = openDetails(direct);
        // The spy is set up before the press so that it catches the request. Argument 1 holds the
        // screen's properties and argument 2 its route name.
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        state->toolRowPressed("View Advert Path");
        if (!path) {
            expectMessage("Dee 🐝", "The advert path for this contact is unknown.");
            QCOMPARE(pushed.size(), 0);
            // No push took place, so reading the first recorded one below would be out of range.
            return;
        }
        QTRY_COMPARE(pushed.size(), 1);
        QCOMPARE(pushed.first().at(2).toString(), ViewPathScreen::routeName());
        const QVariantMap properties = pushed.first().at(1).toMap();
        QCOMPARE(properties.value("pathHex").toString(), QString::fromLatin1(path->toHex()));
        QCOMPARE(properties.value("originType").toInt(), 2);
        QCOMPARE(properties.value("originName").toString(), "Dee 🐝");
        QCOMPARE(properties.value("screenTitle").toString(), "View Advert Path");
        QCOMPARE(properties.value("bannerText").toString(), "Your companion radio received this advert via the following path.");
        QCOMPARE(properties.value("originLabel").toString(), "Sent the advert");
        QCOMPARE(properties.value("hopLabel").toString(), "Repeated the advert");
        QCOMPARE(properties.value("receiverLabel").toString(), "You received the advert");
    }

    void theMapEntryOpensTheHeardNodesMapOnTheNode()
    {
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now, -41000000, 175500000)));
        auto state = openDetails(direct);
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        state->toolRowPressed("View on Discover Map");
        QTRY_COMPARE(pushed.size(), 1);
        QCOMPARE(pushed.first().at(2).toString(), DiscoverMapScreen::routeName());
        const QVariantMap properties = pushed.first().at(1).toMap();
        // The map opens zoomed in on the node, with the stored millionths turned into degrees:
        // 175500000 becomes 175.5.
        QCOMPARE(properties.value("initialZoom").toDouble(), 16.0);
        const QVariantMap centre = properties.value("initialCentre").toMap();
        QCOMPARE(centre.value("latitude").toDouble(), -41.0);
        QCOMPARE(centre.value("longitude").toDouble(), 175.5);
    }

    void removingFromDiscoverAsksDeletesAndCloses()
    {
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee 🐝", now)));
        // A details route is pushed as well, because the removal has to close the screen on top
        // and the state under test has no view of its own.
        detachTask(DiscoveredContactScreen::open(direct), "test");
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), DiscoveredContactScreen::routeName());
        auto state = openDetails(direct);
        state->toolRowPressed("Remove from Discover");
        // The repeated press must be swallowed while the first question is open; one answer leaves
        // no dialog behind.
        state->toolRowPressed("Remove from Discover");
        confirm("Remove from Discover", true, "Are you sure you want to remove 'Dee 🐝'?");
        QVERIFY(!DialogHost::instance()->confirmVisible());
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), "/");
        QTRY_VERIFY(!await(db().getDiscoveredContact(direct)));
    }

    // The heard-nodes map

    void theMapFiltersTypesAndSortsResultsWithoutCase_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<QString>("label");
        // Five nodes are stored but four are counted: "nowhere" lies at latitude 0, gets no marker
        // and is left out of the label. For the same reason the users row expects 2 although three
        // nodes have type 1.
        QTest::newRow("all") << "all" << QStringList{"beta", "Charlie", "Alpha", "Gauge"} << "Search 4 Nodes...";
        QTest::newRow("users") << "chat" << QStringList{"beta", "Alpha"} << "Search 2 Users...";
        QTest::newRow("repeaters") << "repeater" << QStringList{"Charlie"} << "Search 1 Repeater...";
        QTest::newRow("rooms") << "room" << QStringList{} << "Search 0 Room Servers...";
    }
    void theMapFiltersTypesAndSortsResultsWithoutCase()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, markers);
        QFETCH(QString, label);
        await(db().upsertDiscoveredContact(QByteArray(), heard(keyOf('\x0a'), 1, "Alpha", now - 30, -41100000, 174100000)));
        await(db().upsertDiscoveredContact(QByteArray(), heard(keyOf('\x0c'), 2, "Charlie", now - 20, -41200000, 174200000)));
        await(db().upsertDiscoveredContact(QByteArray(), heard(keyOf('\x0b'), 1, "beta", now - 10, -41300000, 174300000)));
        await(db().upsertDiscoveredContact(QByteArray(), heard(keyOf('\x0e'), 4, "Gauge", now - 40, -41400000, 174400000)));
        await(db().upsertDiscoveredContact(QByteArray(), heard(keyOf('\x0f'), 1, "nowhere", now - 50, 0, 174400000)));
        // Declared before the state so that it is destroyed after it, as the state is given a
        // pointer to this view. It gets a size by hand because no window lays it out.
        MapView view;
        view.setSize(QSizeF(420, 600));
        DiscoverMapWidgetState state;
        state.setMap(&view);
        // Connected before componentComplete, so the first delivery cannot be missed.
        QSignalSpy delivered(&state, &NodeMapState::contactsDelivered);
        state.componentComplete();
        QVERIFY(delivered.wait(20000));
        state.setFilter(filter);
        QCOMPARE(state.isFiltered(), filter != "all");
        const QStringList drawn = namesOf(state.markers());
        // Compared as sets, since the drawing order of the markers is not part of this test.
        QCOMPARE(QSet<QString>(drawn.cbegin(), drawn.cend()), QSet<QString>(markers.cbegin(), markers.cend()));
        QCOMPARE(state.searchLabel(), label);
        if (filter == "all") {
            state.setSearchText("<");
            // A bare < matches any key, so the results list every stored node, including the one
            // without a marker. Ignoring case puts beta between Alpha and Charlie; a plain
            // comparison would sort it after Gauge.
            QCOMPARE(namesOf(state.results()), (QStringList{"Alpha", "beta", "Charlie", "Gauge", "nowhere"}));
            QCOMPARE(state.results()->valueAt(4, "hasPosition").toBool(), false);
            // Row 4 is "nowhere". Search can find it, but there is no place to move the map to, so
            // tapping it must explain this instead.
            state.resultTapped(state.results()->valueAt(4, "key").toString());
            expectMessage("Can't Navigate Map", "Node doesn't have a valid position.");
            state.markerTapped(HexUtil::bytesToHex(keyOf('\x0a')));
            QTRY_COMPARE(NavigationHost::instance()->topRoute(), DiscoveredContactScreen::routeName());
        }
    }

    void lastHeardTurnedOffHereIsOffOnTheContactsMapNextTime()
    {
        // 7200 seconds before the fixed clock, which the marker shows as "2h".
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now - 7200, -41000000, 175000000)));
        DiscoverMapWidgetState heardMap;
        QSignalSpy delivered(&heardMap, &NodeMapState::contactsDelivered);
        heardMap.componentComplete();
        QTRY_VERIFY(heardMap.showLastHeard());
        // The first delivery may already have come during the wait above; waiting for another one
        // would then time out.
        QVERIFY(delivered.count() > 0 || delivered.wait(20000));
        QTRY_COMPARE(heardMap.markers()->valueAt(0, "trailingText").toString(), "2h");
        MapWidgetState contactsMap;
        contactsMap.componentComplete();
        QTRY_VERIFY(contactsMap.showLastHeard());
        // Awaited so that the choice has been stored before a later map reads it.
        await(heardMap.toggleShowLastHeard());
        QVERIFY(!heardMap.showLastHeard());
        QCOMPARE(heardMap.markers()->valueAt(0, "trailingText").toString(), "");
        // The open contacts map does not follow; the next one reads the choice.
        QVERIFY(contactsMap.showLastHeard());
        MapWidgetState nextContactsMap;
        nextContactsMap.componentComplete();
        // Awaits the read itself: without it the check below could pass merely because the choice
        // had not been loaded yet.
        await(nextContactsMap.loadPreferences());
        QVERIFY(!nextContactsMap.showLastHeard());
    }

    void aLastHeardSwitchThatCannotBeReadIsOn()
    {
        // The damaged value must be in place before the map opens and reads its preferences.
        UnreadablePreferences::store(Preferences::isMapLastHeardEnabled());
        // Empties the log so that the count of one further down covers only this map's read.
        MemoryLogger::clear();
        await(db().upsertDiscoveredContact(QByteArray(), heard(direct, 1, "Dee", now - 7200, -41000000, 175000000)));
        DiscoverMapWidgetState heardMap;
        heardMap.componentComplete();
        QTRY_VERIFY(heardMap.showLastHeard());
        QTRY_COMPARE(heardMap.markers()->valueAt(0, "trailingText").toString(), "2h");
        // The failed read is reported once and handled where it happens; the switch then falls
        // back to on and the map keeps working.
        QCOMPARE(UnreadablePreferences::logged(Preferences::isMapLastHeardEnabled().key()), 1);
        QCOMPARE(UnreadablePreferences::unhandledFailures(), 0);
    }

    void theMapFollowsOnlyTheDatabaseOpenAtOpening()
    {
        DiscoverMapWidgetState state;
        state.componentComplete();
        QVERIFY(state.isSubscribed());
        // Closing the database affects only maps opened afterwards: the later one finds nothing to
        // subscribe to and stays empty rather than failing.
        await(DatabaseManager::shutdown());
        DiscoverMapWidgetState later;
        later.componentComplete();
        QVERIFY(!later.isSubscribed());
        QVERIFY(later.nodes().isEmpty());
    }
};

// Creates the application object and runs the private slots, pairing each test with the slot of
// the same name ending in _data. As the Q_OBJECT class is defined in a source file, the moc output
// has to be included after it.
QTEST_MAIN(DiscoverScreensTest)
#include "tst_discover_screens.moc"
