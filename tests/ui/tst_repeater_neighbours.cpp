/*
 * Plays a repeater's replies into the neighbours screen state and the guest tools tab, then checks
 * what they show and send. Each test shapes the fake node that setUp adds, through its neighbour
 * list, a scripted reply or silence, and then builds a state and awaits its coroutines. Results
 * are read from four places: the state itself, the recorded messages, the commands the fake radio
 * kept, and the navigation pushes. The fixture is shared by the tests but replaced after each one,
 * so nodes, commands and scripts do not carry over.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/web_mercator.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/remote/remote_settings_tab_state.h"
#include "ui/screens/remote/repeater_guest_tools_tab_state.h"
#include "ui/screens/remote/repeater_neighbours_map_screen_state.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"

#include <QSignalSpy>

#include <memory>

namespace {
/** A stored contact whose key begins with the prefix; position in degrees, 0 for none. */
ContactResponse storedContact(const QByteArray &prefix, int type, const QString &name, double lat, double lon)
{
    ContactResponse c;
    // Pads the prefix to 32 bytes with one filler byte, so 4 bytes of prefix get 28 of filler. Two
    // contacts built from the same prefix therefore have the same key unless a test changes a byte
    // afterwards.
    c.publicKey = prefix + QByteArray(32 - prefix.size(), '\x7e');
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    // Positions are stored as whole millionths of a degree: -41.29 becomes -41290000. Rounding
    // matters because the product may fall just short of the whole number, and a plain cast would
    // cut it.
    c.advLat = int32_t(qRound(lat * 1e6));
    c.advLon = int32_t(qRound(lon * 1e6));
    c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}

// Stores the fake node itself as a contact under its full key, so that the screen can find the
// repeater's own position.
ContactResponse storedRepeater(const FakeRadio::RemoteNode &node, double lat, double lon)
{
    ContactResponse c = storedContact(node.publicKey, node.type, node.name, lat, lon);
    c.publicKey = node.publicKey;
    return c;
}

// Flattens a neighbour to "key,seconds heard,advert time,snr" for comparing whole lists at once.
// An absent optional prints as "-", which keeps it distinct from a real 0.
QString entryText(const NeighbourInfo &n)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(HexUtil::bytesToHex(n.pubKeyPrefix), n.heardSecondsAgo ? QString::number(*n.heardSecondsAgo) : QStringLiteral("-"),
             n.advertTimestamp ? QString::number(*n.advertTimestamp) : QStringLiteral("-"), QString::number(n.snr, 'f', 1));
}
} // namespace

/**
 * The neighbours screen's state against the fake repeater on an in-process radio: text replies and
 * their order, paging with removals and orders, the map's lines, labels and camera, the list's rows,
 * and the guest tools tab that opens it.
 */
class RepeaterNeighboursTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;
    // Messages shown so far, each as "kind|title|text", for example "error|Error|timeout".
    QStringList m_messages;
    // Navigation requests of the current test. The tests read the parameter map from argument 1
    // and the route name from argument 2.
    std::unique_ptr<QSignalSpy> m_pushes;
    // Owned here and lent to the screen states as a raw pointer. The states are locals of the
    // tests, so they are gone before tearDown destroys the map.
    std::unique_ptr<MapView> m_map;

    // A reference into the node list: do not hold it across an append, which may move the nodes.
    FakeRadio::RemoteNode &repeater() { return m_fixture.radio->remoteNodes[0]; }
    // Gives one exact command a fixed reply and leaves the others to the stock handler. The
    // handler is replaced as a whole, so a second call drops the first script. The strings are
    // captured by value because the handler outlives this call.
    void script(const QString &command, const QString &reply)
    {
        repeater().cli = [command, reply](FakeRadio::RemoteNode &n, const QString &c) {
            return c == command ? reply : FakeRadio::stockRemoteCli(n, c);
        };
    }
    // The commands sent to the repeater as text, without anything up to the first '|'. Where there
    // is no '|', indexOf gives -1, the cut starts at 0 and the text stays whole.
    QStringList sent()
    {
        QStringList commands;
        for (const QString &text : std::as_const(repeater().cliCommands))
            commands << text.mid(text.indexOf(QLatin1Char('|')) + 1);
        return commands;
    }
    /** "offset/order" of every binary neighbours request sent. */
    QStringList pageRequests() const
    {
        QStringList pages;
        for (const QByteArray &command : std::as_const(m_fixture.radio->commands)) {
            if (command.at(0) != char(Constants::commandCodes.sendBinaryReq))
                continue;
            // The request begins at byte 33 of the command. Within it, byte 0 is the type, bytes 3
            // and 4 the offset with the low byte first, and byte 5 the order, so 9, 0, 0 reads as
            // "9/0". The casts to uint8_t keep bytes above 127 from turning negative where char is
            // signed.
            const QByteArray request = command.mid(33);
            if (uint8_t(request.at(0)) == Constants::binaryRequestTypes.getNeighbours)
                pages << QStringLiteral("%1/%2").arg(uint8_t(request.at(3)) | (uint8_t(request.at(4)) << 8)).arg(uint8_t(request.at(5)));
        }
        return pages;
    }
    // Empty when nothing was shown, which is what the "" rows of the data tables expect.
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }
    // Waits for the write, so the contacts are in the database before a screen is opened on them.
    void store(const QList<ContactResponse> &contacts) { await(InProcessRadio::db().upsertContacts(contacts)); }

    std::unique_ptr<RepeaterNeighboursMapScreenState> openScreen(QList<NeighbourInfo> neighbours, bool paginated,
                                                                 std::optional<int> total = std::nullopt)
    {
        auto state = std::make_unique<RepeaterNeighboursMapScreenState>();
        // The arguments and the map are set before componentComplete, which starts the
        // initialisation that uses them. The spy is also connected first, as initDone could
        // otherwise be emitted unseen.
        state->open({repeater().publicKey, std::move(neighbours), paginated, total});
        state->setMap(m_map.get());
        QSignalSpy inits(state.get(), &RepeaterNeighboursMapScreenState::initDone);
        state->componentComplete();
        // QTRY_VERIFY leaves its function with a bare return when it fails, which does not compile
        // in a function that returns a value; the lambda gives it a void one.
        [&] { QTRY_VERIFY(inits.size() >= 1); }();
        return state;
    }
    /** The first page as the settings tab and the guest tab fetch it. */
    std::unique_ptr<RepeaterNeighboursMapScreenState> openFirstPage()
    {
        // This sends a real request, so tests that use it find a "0/0" in pageRequests. Null means
        // the request gave no page, and callers verify the pointer before using it.
        const std::optional<RemoteToolRequest> page = await(RemoteSettingsTab::firstNeighboursPage(repeater().publicKey, {}));
        if (!page)
            return nullptr;
        return openScreen(page->neighbours, true, page->totalNeighbours);
    }
    /** A removal rebuilds the map after it has finished. */
    static void waitForInit(RepeaterNeighboursMapScreenState *state, QCoro::Task<> task)
    {
        // A QCoro task starts running when it is called, so the removal is already under way here.
        // The spy has to be connected before await lets the event loop run, or the rebuild's
        // signal could be missed.
        QSignalSpy inits(state, &RepeaterNeighboursMapScreenState::initDone);
        await(std::move(task));
        QTRY_VERIFY(inits.size() >= 1);
    }

protected:
    void setUp() override
    {
        m_fixture.radio->remoteNodes.append(FakeRadio::repeaterNode());
        m_fixture.install(this);
        m_fixture.drainWaitingMessages();
        // Recording starts only after the install and the drain, so messages from those steps
        // cannot be taken for a test's own.
        m_messages.clear();
        InProcessRadio::recordMessages(this, m_messages);
        m_pushes = std::make_unique<QSignalSpy>(NavigationHost::instance(), &NavigationHost::pushRequested);
        m_map = std::make_unique<MapView>();
        // No window lays the map out, and fitting the camera needs a size. The size and the zoom
        // range 1 to 22 are used again to compute the expected camera, and zoom 5 is the value
        // checked when the map must not move.
        m_map->setSize(QSizeF(420, 600));
        m_map->setMinZoom(1);
        m_map->setMaxZoom(22);
        m_map->moveTo(-41.383724, 172.350966, 5);
    }

    void tearDown() override
    {
        m_map.reset();
        m_pushes.reset();
        m_fixture.uninstall();
        // A new fixture drops this test's nodes, scripts and recorded commands, so the node the
        // next setUp appends is again the one repeater() returns.
        m_fixture = InProcessRadio();
    }

private Q_SLOTS:
    void textRepliesAndTheirOrder_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("entries");
        // Taken when the table is built, a little before the row runs. The advert is then slightly
        // over an hour old, still far older than the 60 seconds it is compared with.
        const QString hourAgo = QString::number(Clock::nowSeconds() - 3600);
        // The entry the screen is opened with; it survives only where the reply must leave the
        // list alone.
        const QStringList before{"ffee,5,-,1.0"};
        // A line is "prefix:time:snr", with the signal in quarters of a dB: -22 / 4 = -5.5. The
        // small middle number is read as seconds since heard.
        QTest::newRow("seconds since heard") << "a1b2c3d4:120:-22" << "" << QStringList{"a1b2c3d4,120,-,-5.5"};
        // The same middle field, when as large as 1000000000, is kept as an advert time instead,
        // and 40 / 4 gives 10.0.
        QTest::newRow("an advert time") << "a1b2c3d4:1000000000:40" << "" << QStringList{"a1b2c3d4,-,1000000000,10.0"};
        // Dropped in turn: a prefix that is not hex, one with an odd number of digits, and a line
        // without a signal. The last line stays, since capitals are accepted and a fourth field is
        // ignored; 8 / 4 = 2.0.
        QTest::newRow("bad keys and short lines skipped") << "zz:5:4\na1b:5:4\na1b2:5\nA1B2:7:8:extra" << ""
                                                          << QStringList{"a1b2,7,-,2.0"};
        // The two kinds of time are sorted together by age: an advert 3600 s old goes behind one
        // heard 60 s ago, although the reply lists it first.
        QTest::newRow("heard 60 s ago before an advert an hour old")
            << "0a0b:" + hourAgo + ":4\n0c0d:60:8" << "" << QStringList{"0c0d,60,-,2.0", "0a0b,-," + hourAgo + ",1.0"};
        // A valid answer meaning no neighbours, matched in any case: the list is emptied and no
        // message appears.
        QTest::newRow("none in capitals empties") << "-NONE-" << "" << QStringList();
        QTest::newRow("unknown keeps the list") << "Unknown command"
                                                << "error|Error|The neighbours feature is not supported by the firmware on this repeater."
                                                << before;
        // Unlike an unknown command, a reply with no usable line still counts as an answer, so it
        // replaces the old entry with an empty list.
        QTest::newRow("every line malformed") << "a1b2:5\nzz11:5:4\n" << "" << QStringList();
    }
    void textRepliesAndTheirOrder()
    {
        QFETCH(QString, reply);
        script(QStringLiteral("neighbors"), reply);
        NeighbourInfo first;
        first.pubKeyPrefix = QByteArray::fromHex("ffee");
        first.heardSecondsAgo = 5;
        first.snr = 1;
        // Not paginated, so a reload uses the text command scripted above and not the binary
        // request.
        auto state = openScreen({first}, false);
        QCOMPARE(state->bannerText(), QStringLiteral("Only 8 recently heard neighbours can be shown."));
        await(state->reloadNeighbours());
        QCOMPARE(sent(), QStringList{QStringLiteral("neighbors")});
        QTEST(lastMessage(), "message");
        QStringList entries;
        for (const NeighbourInfo &n : state->neighbours())
            entries << entryText(n);
        QTEST(entries, "entries");
        QVERIFY(!state->loading());
        // In text mode the banner is a fixed notice and does not follow the count, which differs
        // between the rows.
        QCOMPARE(state->bannerText(), QStringLiteral("Only 8 recently heard neighbours can be shown."));
        QVERIFY(!state->showLoadMore());
    }

    void theFakeRepeaterListsAtMostEightByText()
    {
        repeater().neighbours = FakeRadio::manyNeighbours(23);
        auto state = openScreen({}, false);
        await(state->reloadNeighbours());
        QCOMPARE(state->count(), 8);
        // The eight heard last, newest first.
        QCOMPARE(entryText(state->neighbours().first()), QStringLiteral("50505050,30,-,-6.0"));
        // The prefixes count up from 50, so the eighth entry is 57.
        QCOMPARE(HexUtil::bytesToHex(state->neighbours().last().pubKeyPrefix), QStringLiteral("57575757"));
    }

    void pagesRemovalsAndTheBanner()
    {
        repeater().neighbours = FakeRadio::manyNeighbours(23);
        auto state = openFirstPage();
        QVERIFY(state);
        QCOMPARE(state->bannerText(), QStringLiteral("Showing 10 of 23 neighbours"));
        QVERIFY(state->showLoadMore());

        // The removal goes out at once, by the prefix the row shows.
        const NeighbourInfo second = state->neighbours().at(1);
        // The repeater's answer lowers both numbers in the banner, from 10 of 23 to 9 of 22.
        waitForInit(state.get(), state->removeNeighbour(second));
        QCOMPARE(sent().last(), QStringLiteral("neighbor.remove ") + HexUtil::bytesToHex(second.pubKeyPrefix));
        QCOMPARE(lastMessage(), QStringLiteral("success|Success|Neighbour has been removed"));
        DialogHost::instance()->closeMessage();   // tapped away, so the last one is not queued behind it
        QCOMPARE(state->bannerText(), QStringLiteral("Showing 9 of 22 neighbours"));
        QVERIFY(!state->neighbours().contains(second));

        await(state->loadMore());
        // The second offset is the number of rows still held, 9, not the page size of 10. The
        // repeater has closed the gap too, so entry 5a now sits at index 9, and asking from 10
        // would skip it.
        QCOMPARE(pageRequests(), (QStringList{"0/0", "9/0"}));
        QCOMPARE(state->bannerText(), QStringLiteral("Showing 19 of 22 neighbours"));
        // Page after page in the repeater's order, none lost or doubled by the removal.
        QStringList prefixes;
        for (const NeighbourInfo &n : state->neighbours())
            prefixes << HexUtil::bytesToHex(n.pubKeyPrefix.left(1));
        QCOMPARE(prefixes.join(QLatin1Char(',')), QStringLiteral("50,52,53,54,55,56,57,58,59,5a,5b,5c,5d,5e,5f,60,61,62,63"));
        // Three entries are left, 64 to 66: 19 + 3 = 22. With the count equal to the total,
        // loading more is no longer offered.
        await(state->loadMore());
        QCOMPARE(state->count(), 22);
        QVERIFY(!state->showLoadMore());
        QCOMPARE(state->bannerText(), QStringLiteral("Showing 22 of 22 neighbours"));

        // A refused removal changes nothing and shows the reply.
        script(QStringLiteral("neighbor.remove 50505050"), QStringLiteral("Err - busy"));
        await(state->removeNeighbour(state->neighbours().first()));
        QTRY_COMPARE(lastMessage(), QStringLiteral("error|Error|Err - busy"));
        QCOMPARE(state->count(), 22);
        QCOMPARE(state->total(), 22);
    }

    void anOrderChosenDuringAFetchIsOnlyRecorded()
    {
        repeater().neighbours = FakeRadio::manyNeighbours(12);
        auto state = openFirstPage();
        QVERIFY(state);
        // Forgets the "0/0" that opening the first page sent, so that the lists below hold only
        // what follows.
        m_fixture.radio->commands.clear();
        // Started but not awaited: the task runs until it first suspends, which leaves the state
        // loading while the order is changed.
        QCoro::Task<> reloading = state->reloadNeighbours();
        QVERIFY(state->loading());
        state->chooseOrder(2);
        QCOMPARE(state->order(), 2);
        QCOMPARE(state->count(), 10);   // not emptied: no fetch started
        await(std::move(reloading));
        // The request already sent keeps order 0, and no second fetch follows it for the new
        // order.
        QCOMPARE(pageRequests(), QStringList{"0/0"});

        // Idle, a new order empties the list before its request.
        state->chooseOrder(3);
        QVERIFY(state->loading());
        QCOMPARE(state->count(), 0);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(pageRequests(), (QStringList{"0/0", "0/3"}));
        QCOMPARE(state->count(), 10);
        QVERIFY(state->neighbours().first().snr <= state->neighbours().last().snr);   // weakest first
        // A later reload goes on using the order chosen last.
        await(state->reloadNeighbours());
        QCOMPARE(pageRequests().last(), QStringLiteral("0/3"));
    }

    void aFailedFetchKeepsTheListUnlessItWasReset()
    {
        repeater().neighbours = FakeRadio::manyNeighbours(3);
        auto state = openFirstPage();
        QVERIFY(state);
        // Set only after the first page has arrived, so that fetch keeps its normal time limit.
        // The small scale and the short suggested timeout make the silent repeater fail quickly.
        Clock::setTimeoutScale(0.01);
        repeater().silent = true;
        m_fixture.radio->suggestedTimeoutMillis = 100;
        await(state->reloadNeighbours());
        QCOMPARE(lastMessage(), QStringLiteral("error|Error|timeout"));
        // A plain reload replaces the list only when an answer comes, so the three rows outlive
        // the timeout.
        QCOMPARE(state->count(), 3);
        QVERIFY(!state->loading());
        // A new order empties the list before it asks, so the same timeout now leaves nothing to
        // show.
        state->chooseOrder(1);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->count(), 0);
    }

    void theListRowsFollowTheStoredRepeaters()
    {
        const QByteArray chatFirst = QByteArray::fromHex("a0a0a0a0");
        store({storedContact(chatFirst, Constants::advTypes.chat, QStringLiteral("Chatty"), 0, 0)});
        NeighbourInfo a;
        a.pubKeyPrefix = chatFirst;
        a.heardSecondsAgo = 120;
        a.snr = -5.5;
        NeighbourInfo b;
        b.pubKeyPrefix = QByteArray::fromHex("b0b0b0b0");
        b.heardSecondsAgo = 30;
        b.snr = 3;
        auto state = openScreen({a, b}, true, 2);
        // Waits until the rows are filled; after that row 0 can be read directly. It is unknown as
        // well, because a chat contact with a matching prefix does not name a neighbour.
        QTRY_COMPARE(state->rows()->valueAt(1, QStringLiteral("name")).toString(), QStringLiteral("<Unknown Repeater>"));
        QCOMPARE(state->rows()->valueAt(0, QStringLiteral("name")).toString(), QStringLiteral("<Unknown Repeater>"));
        QCOMPARE(state->rows()->valueAt(0, QStringLiteral("prefixText")).toString(), QStringLiteral("<a0a0a0a0...>"));
        QCOMPARE(state->rows()->valueAt(0, QStringLiteral("heardText")).toString(), QStringLiteral("Heard 2 minutes ago"));
        // A repeater stored later under the same prefix names the row, though the chat contact comes first in the store.
        ContactResponse later = storedContact(chatFirst, Constants::advTypes.repeater, QStringLiteral("Ridge \U0001F5FB"), 0, 0);
        // Makes the key differ from the chat contact's. With the same prefix and filler the two
        // would be equal, and the upsert would overwrite the chat contact instead of adding a
        // repeater.
        later.publicKey[31] = '\x01';
        store({later});
        // The open screen picks up the change in the store by itself, a moment later, hence the
        // retry.
        QTRY_COMPARE(state->rows()->valueAt(0, QStringLiteral("name")).toString(), QStringLiteral("Ridge \U0001F5FB"));
        QVERIFY(state->rows()->valueAt(0, QStringLiteral("matched")).toBool());
        QVERIFY(!state->rows()->valueAt(1, QStringLiteral("matched")).toBool());
        m_pushes->clear();
        // A row without a stored repeater has no contact to open, so the tap must push nothing.
        state->rowTapped(1);
        QCOMPARE(m_pushes->size(), 0);
        state->rowTapped(0);
        QTRY_COMPARE(m_pushes->size(), 1);
        QCOMPARE(m_pushes->first().at(2).toString(), ContactScreen::routeName());
        // The push carries the full key of the matched contact, not the four bytes the neighbour
        // list knows.
        QCOMPARE(m_pushes->first().at(1).toMap().value(QStringLiteral("publicKeyHex")).toString(), HexUtil::bytesToHex(later.publicKey));
    }

    void theMapDrawsPositionedRepeaterNeighbours_data()
    {
        QTest::addColumn<bool>("repeaterPlaced");
        QTest::addColumn<QStringList>("labels");
        // Of the four neighbours only two can be drawn: one has no position and one is a chat
        // contact. The labels keep the neighbours' order.
        QTest::newRow("repeater placed") << true << QStringList{"-5.50dB", "10.00dB"};
        // Lines end at the repeater, so without its position there is nothing to draw, however
        // many neighbours are placed.
        QTest::newRow("repeater without a position") << false << QStringList();
    }
    void theMapDrawsPositionedRepeaterNeighbours()
    {
        QFETCH(bool, repeaterPlaced);
        QFETCH(QStringList, labels);
        const QByteArray placed1 = QByteArray::fromHex("c1c1c1c1"), placed2 = QByteArray::fromHex("c2c2c2c2");
        const QByteArray unplaced = QByteArray::fromHex("c3c3c3c3"), chat = QByteArray::fromHex("c4c4c4c4");
        store({storedRepeater(repeater(), repeaterPlaced ? -41.29 : 0, repeaterPlaced ? 174.78 : 0),
               storedContact(placed1, Constants::advTypes.repeater, QStringLiteral("North"), -41.0, 174.9),
               storedContact(placed2, Constants::advTypes.repeater, QStringLiteral("South"), -41.6, 174.5),
               storedContact(unplaced, Constants::advTypes.repeater, QStringLiteral("Nowhere"), 0, 0),
               storedContact(chat, Constants::advTypes.chat, QStringLiteral("Walker"), -41.3, 174.7)});
        QList<NeighbourInfo> neighbours;
        // The two that cannot be drawn sit between the two that can, so the labels show that
        // skipping them keeps each signal with its own neighbour.
        for (const auto &[prefix, snr] : QList<std::pair<QByteArray, double>>{{placed1, -5.5}, {unplaced, 1}, {chat, 2}, {placed2, 10}}) {
            NeighbourInfo n;
            n.pubKeyPrefix = prefix;
            n.heardSecondsAgo = 10;
            n.snr = snr;
            neighbours << n;
        }
        auto state = openScreen(neighbours, true, 4);
        QStringList shown;
        for (const QVariant &label : state->snrLabels())
            shown << label.toMap().value(QStringLiteral("text")).toString();
        QCOMPARE(shown, labels);
        QCOMPARE(state->lines().size(), labels.size());
        QCOMPARE(state->markers().size(), labels.size());
        QTRY_COMPARE(state->ownMarker().isEmpty(), !repeaterPlaced);
        if (!repeaterPlaced) {
            QCOMPARE(m_map->zoom(), 5.0);   // left where it started
            return;
        }
        for (const QVariant &value : state->lines()) {
            const QVariantMap line = value.toMap();
            QCOMPARE(line.value(QStringLiteral("color")).value<QColor>(), QColor(0x75, 0x75, 0x75));
            QVERIFY(line.value(QStringLiteral("dashed")).toBool());
            QCOMPARE(line.value(QStringLiteral("borderWidth")).toInt(), 2);
            // The last point of each line is the repeater; the first end is the neighbour.
            QCOMPARE(line.value(QStringLiteral("points")).toList().last().toMap().value(QStringLiteral("latitude")).toDouble(), -41.29);
        }
        const QVariantMap firstLabel = state->snrLabels().first().toMap();
        // The label sits at the plain mean of both ends: -41.145 for the latitude and 174.84 for
        // the longitude.
        QCOMPARE(firstLabel.value(QStringLiteral("latitude")).toDouble(), (-41.0 + -41.29) / 2);
        QCOMPARE(firstLabel.value(QStringLiteral("longitude")).toDouble(), (174.9 + 174.78) / 2);
        // The repeater belongs to the fitted points too, beside the two placed neighbours.
        const QList<GeoPoint> points{{-41.0, 174.9}, {-41.6, 174.5}, {-41.29, 174.78}};
        const WebMercator::Camera fitted = WebMercator::fit(points, m_map->size(), MapRows::fitPadding, 1, 22);
        // The screen goes one level further out than the tight fit and stops at 19: a fit of 9
        // would give 8, and one of 22 would give 19, not 21.
        QCOMPARE(m_map->zoom(), std::min(fitted.zoom - 1, 19.0));
        for (const GeoPoint &p : points) {
            const QPointF at = m_map->toView(p.latitude, p.longitude);
            QVERIFY(QRectF(QPointF(0, 0), m_map->size()).contains(at));
        }

        // A tap on a label: the details for five seconds.
        state->detailsPressed(firstLabel.value(QStringLiteral("index")).toInt());
        QTRY_VERIFY(lastMessage().startsWith(QStringLiteral("info|Heard ")));
        // Drops the kind and the title, then splits the text into its lines. A further '|' in the
        // text would be kept.
        const QStringList details = lastMessage().section(QLatin1Char('|'), 2).split(QLatin1Char('\n'));
        QCOMPARE(details.mid(0, 2), (QStringList{"SNR: -5.50dB", "From: North"}));
        QVERIFY(details.at(2).startsWith(QStringLiteral("Distance: ")) && details.at(2).endsWith(QStringLiteral("mi")));
        QCOMPARE(DialogHost::instance()->messageDuration(), std::chrono::milliseconds(5000));

        // A removal rebuilds the map without that neighbour's line.
        script(QStringLiteral("neighbor.remove c1c1c1c1"), QStringLiteral("OK"));
        waitForInit(state.get(), state->removeNeighbour(state->neighbours().first()));
        QCOMPARE(state->lines().size(), 1);
    }

    void theGuestToolsGateTheNeighbours_data()
    {
        QTest::addColumn<int>("level");
        // "known" is how many neighbours the repeater has, and "requests" how many page requests
        // may leave the radio.
        QTest::addColumn<int>("known");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("no level") << -1 << 25 << "error|Firmware Update Required|Please update your companion firmware to access this feature." << 0;
        // Levels -1 and 0 are both turned away before anything is sent, each with its own message.
        QTest::newRow("level 0") << 0 << 25
                                 << "error|Not Supported|This repeater requires a firmware update to enable guest access to neighbours." << 0;
        QTest::newRow("level 1") << 1 << 25 << "" << 1;
        QTest::newRow("level 2") << 2 << 25 << "" << 1;
        // An empty list is only known after asking, so one request goes out, but a message takes
        // the place of the screen.
        QTest::newRow("none known") << 1 << 0 << "info|Info|The neighbours list for this repeater is empty." << 1;
    }
    void theGuestToolsGateTheNeighbours()
    {
        QFETCH(int, level);
        QFETCH(int, known);
        QFETCH(int, requests);
        repeater().neighbours = FakeRadio::manyNeighbours(known);
        RepeaterGuestToolsTabState tab;
        tab.setPublicKeyHex(HexUtil::bytesToHex(repeater().publicKey));
        tab.setFirmwareLevelValue(level);
        await(tab.openNeighbours());
        QTEST(lastMessage(), "message");
        QCOMPARE(pageRequests(), requests ? QStringList{"0/0"} : QStringList());
        QVERIFY(!tab.busy());
        // The screen opens only when the level let the request through and the answer held at
        // least one neighbour.
        const bool opens = requests && known;
        QTRY_COMPARE(m_pushes->size(), opens ? 1 : 0);
        if (!opens)
            return;
        QCOMPARE(m_pushes->first().at(2).toString(), RepeaterNeighboursMapScreen::routeName());
        RepeaterNeighboursMapScreenState screen;
        // The push carries just a number; the new state uses it to fetch the page the tab has
        // already loaded. Ten rows and the total of 25 are there at once.
        screen.setTicket(m_pushes->first().at(1).toMap().value(QStringLiteral("ticket")).toInt());
        QVERIFY(screen.paginated());
        QCOMPARE(screen.count(), 10);
        QCOMPARE(screen.total(), 25);
    }

    void aSecondGuestTapDuringTheRequestIsIgnored()
    {
        repeater().neighbours = FakeRadio::manyNeighbours(4);
        RepeaterGuestToolsTabState tab;
        tab.setPublicKeyHex(HexUtil::bytesToHex(repeater().publicKey));
        tab.setFirmwareLevelValue(1);
        // Starts the request without waiting for it, and the tab is busy straight away.
        tab.neighboursPressed();
        QVERIFY(tab.busy());
        // The second call returns without a request of its own. The first may still be running
        // then, so the busy flag is waited for separately.
        await(tab.openNeighbours());
        QTRY_VERIFY(!tab.busy());
        QCOMPARE(pageRequests().size(), 1);
        QTRY_COMPARE(m_pushes->size(), 1);
        // Accepted because the tab is no longer busy; it adds a second push.
        tab.telemetryPressed();
        QTRY_COMPARE(m_pushes->size(), 2);
        QCOMPARE(m_pushes->last().at(2).toString(), ContactTelemetryScreen::routeName());
        QCOMPARE(m_pushes->last().at(1).toMap().value(QStringLiteral("publicKeyHex")).toString(), HexUtil::bytesToHex(repeater().publicKey));
        QCOMPARE(m_pushes->last().at(1).toMap().value(QStringLiteral("isSelf")).toBool(), false);
    }
};

// Supplies main with an application object and an event loop, which the awaits and retries need.
// The .moc include has to follow because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(RepeaterNeighboursTest)
#include "tst_repeater_neighbours.moc"
