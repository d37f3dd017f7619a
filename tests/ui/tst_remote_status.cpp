/*
 * Checks the status tabs without a window, in two layers. The first tests call the row builders
 * directly with hand-made stats and compare the text of single figures and the order of rows. The
 * later ones create a tab state, let it send requests through an in-process radio, and compare its
 * view name, its texts, the dialog message and the number of status requests sent. Time-outs are
 * scaled down where a node stays silent, so three failed attempts take little time.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/time_util.h"
#include "store/preferences.h"
#include "ui/screens/remote/remote_status_tab_state.h"

#include <memory>

namespace {
using Row = RemoteStatusRows::Row;

// Gives the value of the first row with this label. The marker for a missing row differs from an
// empty value, so a failed comparison shows which of the two it was.
QString valueOf(const QList<Row> &rows, const QString &label)
{
    for (const Row &row : rows)
        if (row.label == label)
            return row.value;
    return QStringLiteral("<no row>");
}
QStringList labelsOf(const QList<Row> &rows)
{
    QStringList labels;
    for (const Row &row : rows)
        labels << row.label;
    return labels;
}
} // namespace

// Test data columns travel through QVariant, which needs these types known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(std::optional<uint32_t>)
Q_DECLARE_METATYPE(std::optional<qint64>)

/**
 * The status tabs: how each figure of a status block reads, and the requests against an in-process
 * fake repeater and room server (auto fetch, three attempts, the four states, kept stats).
 */
class RemoteStatusTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;

    void setUp() override
    {
        // The repeater is at index 0 and the room at index 1, which the accessors below rely on.
        m_fixture.radio->remoteNodes = {FakeRadio::repeaterNode(), FakeRadio::roomServerNode()};
        m_fixture.install(this);
    }
    void tearDown() override
    {
        m_fixture.uninstall();
        // A fresh fixture drops the recorded commands and the altered nodes, so request counts
        // start from zero in the next test. It is taken off the application first, while its
        // objects still exist.
        m_fixture = InProcessRadio();
    }

    FakeRadio &radio() { return *m_fixture.radio; }
    FakeRadio::RemoteNode &repeater() { return radio().remoteNodes[0]; }
    FakeRadio::RemoteNode &room() { return radio().remoteNodes[1]; }
    static DialogHost &dialogs() { return *DialogHost::instance(); }
    int statusRequests() const
    {
        // A command's first byte is its code. It is cast to unsigned because char may be signed,
        // which would make codes of 128 and above compare as negative numbers.
        return int(std::count_if(m_fixture.radio->commands.cbegin(), m_fixture.radio->commands.cend(),
                                 [](const QByteArray &c) { return uint8_t(c.at(0)) == Constants::commandCodes.sendStatusReq; }));
    }
    // Does by hand what the QML engine does for a declared item: set the properties, then call
    // componentComplete. The order matters, as the opening work starts in that last call and needs
    // the key and the kind of node. A clock of 0 counts as a real reading, so the default is
    // negative.
    std::unique_ptr<RemoteStatusTabState> open(bool isRoom, double clock = -1)
    {
        auto tab = std::make_unique<RemoteStatusTabState>();
        tab->setIsRoom(isRoom);
        tab->setPublicKeyHex(HexUtil::bytesToHex(isRoom ? room().publicKey : repeater().publicKey));
        tab->setRemoteClockValue(clock);
        tab->componentComplete();
        // Opening a repeater tab may include an automatic fetch with all its attempts, so tests
        // can count requests as soon as this returns. The wait sits in a lambda because the QTRY
        // macros leave with a plain return, which a function with a result does not allow.
        if (!isRoom)
            [&] { QTRY_VERIFY_WITH_TIMEOUT(tab->openingDone(), 10000); }();
        return tab;
    }
    static RepeaterStats stats()
    {
        RepeaterStats s;
        s.batteryMilliVolts = 4000;
        s.noiseFloor = -112;
        s.lastRssi = -87;
        s.lastSnr = 26;
        s.txAirTimeSecs = 3600;
        s.rxAirTimeSecs = 7200;
        return s;
    }

private Q_SLOTS:
    // The percentage runs evenly from 3000 to 4200 mV and is held between 0 and 100, while the
    // voltage is shown as measured: 2750 gives 0% but still 2.75v.
    void battery_data()
    {
        QTest::addColumn<int>("milliVolts");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << 3000 << "0% / 3.00v";
        QTest::newRow("below empty") << 2750 << "0% / 2.75v";
        QTest::newRow("half") << 3600 << "50% / 3.60v";
        // 11 of the 1200 mV range is 0.92 percent, which is cut to 0 and not rounded to 1.
        QTest::newRow("just above empty: the percentage rounds down") << 3011 << "0% / 3.01v";
        // 1125 of 1200 is 93.75 percent, cut to 93. The voltage is exactly 4.125, a true tie,
        // which rounding half to even would turn into 4.12.
        QTest::newRow("a half millivolt step rounds away from zero") << 4125 << "93% / 4.13v";
        QTest::newRow("full") << 4200 << "100% / 4.20v";
        QTest::newRow("above full") << 4350 << "100% / 4.35v";
    }
    void battery()
    {
        QFETCH(int, milliVolts);
        QTEST(RemoteStatusRows::battery(milliVolts), "text");
    }

    // The raw figure counts quarters of a decibel, and one decimal is shown. -13 is exactly -3.25
    // and 21 is exactly 5.25, so both are ties that must go away from zero; rounding half to even
    // would give -3.2 and 5.2.
    void lastSnr_data()
    {
        QTest::addColumn<int>("quarters");
        QTest::addColumn<QString>("text");
        QTest::newRow("-3.25 rounds away from zero") << -13 << "-3.3";
        QTest::newRow("5.25 rounds up") << 21 << "5.3";
        QTest::newRow("5.5") << 22 << "5.5";
        QTest::newRow("-0.5") << -2 << "-0.5";
        QTest::newRow("zero") << 0 << "0.0";
    }
    void lastSnr()
    {
        QFETCH(int, quarters);
        QTEST(RemoteStatusRows::snr(quarters), "text");
    }

    // Only the exact value 31 stands for no measurement. Its neighbours 30 and 32 are here to show
    // that it is a marker and not a limit.
    void noiseFloor_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("not measured yet") << 31 << "???";
        QTest::newRow("30") << 30 << "30dB";
        QTest::newRow("32") << 32 << "32dB";
        QTest::newRow("a usual floor") << -112 << "-112dB";
    }
    void noiseFloor()
    {
        QFETCH(int, value);
        QTEST(RemoteStatusRows::noiseFloor(value), "text");
    }

    // Zero means different things in the two columns. A receive airtime of 0 reads as unknown,
    // just like a missing one, while a clock of 0 is a valid time and keeps its row. Only a
    // missing clock removes the row.
    void airtimeAndClockRows_data()
    {
        QTest::addColumn<std::optional<uint32_t>>("rxAirtime");
        QTest::addColumn<std::optional<qint64>>("clock");
        QTest::addColumn<QString>("airtime");
        QTest::addColumn<bool>("clockRow");
        // The expected texts use the same formatter as the rows, so this test covers how the parts
        // are put together and not how a duration is written.
        const QString tx = QStringLiteral("TX: ") + TimeUtil::formatUptimeSeconds(3600);
        QTest::newRow("both known") << std::optional<uint32_t>(7200) << std::optional<qint64>(1767225600)
                                    << tx + "\nRX: " + TimeUtil::formatUptimeSeconds(7200) << true;
        QTest::newRow("no receive airtime, clock 0") << std::optional<uint32_t>() << std::optional<qint64>(0) << tx + "\nRX: ???"
                                                     << true;
        QTest::newRow("receive airtime 0, no clock") << std::optional<uint32_t>(0) << std::optional<qint64>() << tx + "\nRX: ???"
                                                     << false;
        QTest::newRow("one second") << std::optional<uint32_t>(1) << std::optional<qint64>()
                                    << tx + "\nRX: " + TimeUtil::formatUptimeSeconds(1) << false;
    }
    void airtimeAndClockRows()
    {
        QFETCH(std::optional<uint32_t>, rxAirtime);
        QFETCH(std::optional<qint64>, clock);
        QFETCH(bool, clockRow);
        RepeaterStats s = stats();
        s.rxAirTimeSecs = rxAirtime;
        const QList<Row> rows = RemoteStatusRows::repeater(s, clock);
        QTEST(valueOf(rows, QStringLiteral("Total Airtime")), "airtime");
        QCOMPARE(labelsOf(rows).contains(QStringLiteral("Clock • At Login")), clockRow);
        // The clock is in seconds and the formatter takes milliseconds. The product needs the
        // 64-bit type, since a present-day time in milliseconds does not fit in 32 bits.
        if (clock)
            QCOMPARE(valueOf(rows, QStringLiteral("Clock • At Login")), TimeUtil::formatTimestampToDateTimeString(*clock * 1000));
    }

    void theRowsInTheirOrder()
    {
        RepeaterStats s = stats();
        // The counters all differ, so a row that picked up its neighbour's field would show a
        // wrong number.
        s.packetsSent = 30;
        s.sentFlood = 10;
        s.sentDirect = 20;
        s.packetsReceived = 7;
        s.receivedFlood = 3;
        s.receivedDirect = 4;
        s.floodDuplicates = 5;
        s.directDuplicates = 6;
        s.txQueueLength = 2;
        // Read as a signed 16-bit number this would come out as -1, so the row has to treat the
        // flags as unsigned.
        s.debugFlags = 65535;
        const QList<Row> rows = RemoteStatusRows::repeater(s, 1);
        QCOMPARE(labelsOf(rows), (QStringList{"Battery", "Clock • At Login", "Uptime", "Total Airtime", "Last RSSI", "Last SNR",
                                             "Noise Floor", "Packets Sent", "Packets Received", "Duplicate Packets Seen",
                                             "Queue Length", "Debug Flags"}));
        QCOMPARE(valueOf(rows, "Packets Sent"), QStringLiteral("Total: 30, Flood: 10, Direct: 20"));
        QCOMPARE(valueOf(rows, "Packets Received"), QStringLiteral("Total: 7, Flood: 3, Direct: 4"));
        QCOMPARE(valueOf(rows, "Duplicate Packets Seen"), QStringLiteral("Flood: 5, Direct: 6"));
        QCOMPARE(valueOf(rows, "Queue Length"), QStringLiteral("TX Queue: 2"));
        QCOMPARE(valueOf(rows, "Debug Flags"), QStringLiteral("65535"));
        QCOMPARE(valueOf(rows, "Last RSSI"), QStringLiteral("-87"));
        // With a clock given, row 1 is the clock row, the one that offers an explanation. The
        // battery row stands for those without.
        QVERIFY(rows.at(1).hasHelp);
        QVERIFY(!rows.at(0).hasHelp);

        // A room has no clock row and gives its airtime as a single figure without the TX and RX
        // parts. Its two message counters follow after the rows it shares with a repeater.
        RoomStats r;
        r.txAirTimeSecs = 3600;
        r.messagesPosted = 42;
        r.messagesPushed = 17;
        const QList<Row> roomRows = RemoteStatusRows::room(r);
        QCOMPARE(labelsOf(roomRows), (QStringList{"Battery", "Uptime", "Total Airtime", "Last RSSI", "Last SNR", "Noise Floor",
                                                 "Packets Sent", "Packets Received", "Duplicate Packets Seen", "Queue Length",
                                                 "Debug Flags", "Messages Posted", "Messages Pushed"}));
        QCOMPARE(valueOf(roomRows, "Total Airtime"), TimeUtil::formatUptimeSeconds(3600));
        QCOMPARE(valueOf(roomRows, "Messages Posted"), QStringLiteral("42"));
        QCOMPARE(valueOf(roomRows, "Messages Pushed"), QStringLiteral("17"));
    }

    void autoFetchAgainstASilentRepeater()
    {
        // The setting is read while the tab opens, so it has to be stored before that. The same
        // goes for the silence and the shorter time-outs.
        await(Preferences::isRemoteManagementAutoFetchStatusEnabled().set(true));
        repeater().silent = true;
        Clock::setTimeoutScale(0.01);
        auto tab = open(false);
        // Three attempts without an answer, all made before open returned. Only then does the tab
        // report the failure, once for the whole request.
        QCOMPARE(statusRequests(), 3);
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Failed to load repeater stats!"));
        QCOMPARE(dialogs().messageText(), QStringLiteral("Your session may have expired, or this repeater may be unreachable."));
        // With no earlier stats to fall back on, the failure replaces the whole view and the
        // button offers another try.
        QCOMPARE(tab->view(), QStringLiteral("unavailable"));
        QCOMPARE(tab->emptyTitle(), QStringLiteral("Repeater Status Unavailable"));
        QCOMPARE(tab->emptyButton(), QStringLiteral("Retry"));
        QVERIFY(!tab->busy());
    }

    void withoutAutoFetchNothingGoesOutUntilAsked()
    {
        auto tab = open(false, 0);
        QCOMPARE(statusRequests(), 0);
        QCOMPARE(tab->view(), QStringLiteral("request"));
        QCOMPARE(tab->emptyTitle(), QStringLiteral("Repeater Status"));
        QCOMPARE(tab->emptyText(), QStringLiteral("To use minimal mesh traffic, please manually request the repeater status."));
        QCOMPARE(tab->emptyButton(), QStringLiteral("Request Status"));

        // A QCoro task runs at once up to its first suspension, so the view is already "loading"
        // on the next line, although nothing has been awaited yet.
        QCoro::Task<> requesting = tab->request();
        QCOMPARE(tab->view(), QStringLiteral("loading"));
        await(tab->request());   // ignored while one runs
        await(std::move(requesting));
        // The overlapping call returned without sending anything, so both calls together made one
        // request.
        QCOMPARE(statusRequests(), 1);
        QCOMPARE(tab->view(), QStringLiteral("stats"));
        const QList<Row> rows = tab->rows();
        QCOMPARE(rows.at(1).label, QStringLiteral("Clock • At Login"));
        // The expected figures are parsed from the very block the fake node sends, so the test
        // holds whatever values the stock block contains.
        const RepeaterStats expected = RepeaterStats::read(repeater().statusData);
        QCOMPARE(valueOf(rows, "Battery"), RemoteStatusRows::battery(expected.batteryMilliVolts));

        // A later failure keeps what was shown.
        Clock::setTimeoutScale(0.01);
        repeater().silent = true;
        await(tab->request());
        // One request from the answered round plus three unanswered attempts makes four.
        QCOMPARE(statusRequests(), 4);
        QCOMPARE(tab->rows(), rows);
        QTRY_COMPARE(dialogs().messageTitle(), QStringLiteral("Failed to load repeater stats!"));
    }

    void anAutoFetchSettingThatCannotBeReadAsksNothingUntilTold()
    {
        UnreadablePreferences::store(Preferences::isRemoteManagementAutoFetchStatusEnabled());
        // Cleared after the broken value is stored and before the tab opens, so the count at the
        // end covers only what opening the tab logs.
        MemoryLogger::clear();
        auto tab = open(false, 0);
        QCOMPARE(statusRequests(), 0);
        // A setting that cannot be read counts as switched off: the tab waits for the user instead
        // of putting traffic on the mesh, and the trouble is logged a single time.
        QCOMPARE(tab->view(), QStringLiteral("request"));
        QCOMPARE(UnreadablePreferences::logged(Preferences::isRemoteManagementAutoFetchStatusEnabled().key()), 1);
    }

    void aRepeaterWithoutReceiveAirtime()
    {
        // This block yields no usable receive airtime. The row then keeps its RX part and shows
        // the unknown mark there, so the user can tell that the figure is missing.
        repeater().statusData = FakeRadio::statusBlock(48);
        auto tab = open(false);
        await(tab->request());
        QVERIFY(valueOf(tab->rows(), "Total Airtime").endsWith(QStringLiteral("\nRX: ???")));
    }

    void theRoomTabAsksOnlyWhenTold()
    {
        // Switched on to show that the setting concerns repeaters only: the room tab opens and
        // still sends nothing.
        await(Preferences::isRemoteManagementAutoFetchStatusEnabled().set(true));
        room().silent = true;
        auto tab = open(true);
        QCOMPARE(tab->view(), QStringLiteral("request"));
        QCOMPARE(tab->emptyTitle(), QStringLiteral("Request Room Status"));
        QCOMPARE(tab->emptyText(), QStringLiteral("Room server firmware v1.4.0+ is required."));
        QCOMPARE(statusRequests(), 0);

        Clock::setTimeoutScale(0.01);
        await(tab->request());
        QCOMPARE(statusRequests(), 3);
        // The title changes from a request to unavailable only after a request has failed, which
        // separates never asked from asked in vain.
        QCOMPARE(tab->emptyTitle(), QStringLiteral("Room Status Unavailable"));
        QCOMPARE(tab->emptyText(), QStringLiteral("Your session may have expired, or this room may be unreachable."));
        QCOMPARE(tab->emptyButton(), QStringLiteral("Retry"));
        QTRY_COMPARE(dialogs().messageTitle(), QStringLiteral("Failed to load room stats!"));
        QCOMPARE(dialogs().messageText(), QStringLiteral("Your session may have expired, or this room may be unreachable."));

        Clock::setTimeoutScale(1.0);   // the answered request keeps the real time-out
        room().silent = false;
        // A failed round does not block the tab: the next request goes out normally and its stats
        // replace the unavailable view.
        await(tab->request());
        QCOMPARE(tab->view(), QStringLiteral("stats"));
        const RoomStats expected = RoomStats::read(room().statusData);
        QCOMPARE(valueOf(tab->rows(), "Messages Posted"), QString::number(expected.messagesPosted));
    }

    void theClockRowExplainsItself()
    {
        auto tab = open(false, 1767225600);
        tab->clockHelpPressed();
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageKind(), QStringLiteral("info"));
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Repeater Clock"));
        QCOMPARE(dialogs().messageText(), QStringLiteral("This was the time on the repeater clock when you logged in. You will "
                                                         "need to log in again to reload it."));
    }

    // Here the attempts end with the connection's own error text, not the hint about an expired
    // session. The view also returns to "request" where a silent node leaves "unavailable", so the
    // two failures stay distinct.
    void aMissingConnectionFailsEachAttempt()
    {
        m_fixture.managers.connections->setCurrentConnection(nullptr);
        auto tab = open(false);
        await(tab->request());
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Failed to load repeater stats!"));
        QCOMPARE(dialogs().messageText(), QStringLiteral("Device is not connected"));
        QCOMPARE(tab->view(), QStringLiteral("request"));
    }
};

QTEST_MAIN(RemoteStatusTest)
#include "tst_remote_status.moc"
