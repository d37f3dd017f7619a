/*
 * Checks the telemetry screen's state object against a fake radio in the same process, and the
 * functions that turn decoded records into display lines against tables of values. setUp() gives
 * the radio one remote sensor with its stored contact, and open() builds the screen and returns
 * after its opening request has ended. A test then changes the node's bytes, makes it silent or
 * has the radio refuse, and asks again by refreshAndWait() or the auto update. The radio answers
 * from its current fields, so a change made between two requests decides the second one. Counts of
 * the commands sent show whether a request or a contact write went out.
 */
#include "in_process_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"

#include <QSignalSpy>

#include <memory>

namespace {
using Line = TelemetryLines::Line;

CayenneLppTelemetry lpp(QList<Telemetry> records) { return CayenneLppTelemetry{std::move(records)}; }

// Keeps the order of the lines, so one comparison with a label list checks both which lines exist
// and how they are sorted.
QStringList labelsOf(const QList<Line> &lines)
{
    QStringList labels;
    for (const Line &line : lines)
        labels << line.label;
    return labels;
}
// Gives the first line with the label. A missing line yields a text that no expected value uses,
// so the comparison fails with a readable message instead of passing against an empty string.
QString valueOf(const QList<Line> &lines, const QString &label)
{
    for (const Line &line : lines)
        if (line.label == label)
            return line.value;
    return QStringLiteral("<no line>");
}

} // namespace

// The data tables pass whole telemetry objects through QVariant, which needs the type declared to
// the meta-type system. The macro must stand outside the anonymous namespace.
Q_DECLARE_METATYPE(CayenneLppTelemetry)

/**
 * The telemetry screen's state against an in-process fake radio: how each value reads, the channel
 * menu, the position written back to the stored contact, the failure messages and the auto update.
 */
class ContactTelemetryTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;

    void setUp() override
    {
        // The node goes into the radio's list as a copy, so its bytes are set before that. Later
        // changes have to go through sensor().
        FakeRadio::RemoteNode sensor = FakeRadio::sensorNode();
        sensor.lppData = FakeRadio::sensorTelemetry();
        m_fixture.radio->remoteNodes = {sensor};
        // Coordinates are stored as whole millionths of a degree: 51.51 and -0.12 here. They
        // differ on purpose from the 51.5074 and -0.1278 the sensor reports, so that a position
        // write shows.
        m_fixture.radio->contacts = {FakeRadio::contactOf(sensor, QStringLiteral("Weather \U0001F326"), 51510000, -120000)};
        m_fixture.install(this);
    }
    void tearDown() override
    {
        // The fixture is uninstalled before it is replaced. The new one must bring its own radio,
        // because setUp() uses m_fixture.radio without creating it; refusals and silence set by a
        // test go away with the old one.
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

    FakeRadio &radio() { return *m_fixture.radio; }
    // A reference into the radio's list, not a copy: writing through it changes what the next
    // request gets. It relies on setUp() having put exactly one node there.
    FakeRadio::RemoteNode &sensor() { return radio().remoteNodes[0]; }
    static DialogHost &dialogs() { return *DialogHost::instance(); }
    int requests() const { return m_fixture.commandsOf(Constants::commandCodes.sendTelemetryReq); }
    // A new position reaches the radio through the command that adds or updates a contact, so a
    // count of 0 proves that no position was written.
    int positionWrites() const { return m_fixture.commandsOf(Constants::commandCodes.addUpdateContact); }

    /** Opens the screen's state and waits for its opening request to end. */
    std::unique_ptr<ContactTelemetryScreenState> open(bool isSelf)
    {
        auto screen = std::make_unique<ContactTelemetryScreenState>();
        screen->setIsSelf(isSelf);
        screen->setPublicKeyHex(HexUtil::bytesToHex(isSelf ? radio().self.publicKey : sensor().publicKey));
        // The spy must exist before componentComplete() starts the load; otherwise an end
        // signalled at once would be missed and the wait below would run into its limit.
        QSignalSpy ended(screen.get(), &ContactTelemetryScreenState::loadEnded);
        screen->componentComplete();
        // On failure the macro leaves the enclosing function by a return without a value, which
        // does not compile in a function that returns a pointer. The void lambda takes that
        // return, so after a time-out the failure is recorded and the screen is still handed back.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000); }();
        return screen;
    }
    static void refreshAndWait(ContactTelemetryScreenState &screen)
    {
        // A new spy starts at 0 and so ignores the ends of earlier requests. The press must come
        // while no request is running, since a press during a load is dropped.
        QSignalSpy ended(&screen, &ContactTelemetryScreenState::loadEnded);
        screen.refreshPressed();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    }

private Q_SLOTS:
    void lineTexts_data()
    {
        QTest::addColumn<CayenneLppTelemetry>("telemetry");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        // Rows without a battery symbol expect -1, which keeps them apart from the 0 bars of an
        // empty battery.
        QTest::addColumn<int>("batteryBars");
        // Wraps a single record, so that linesFor() has exactly one line to give and lineTexts()
        // can look at index 0.
        const auto one = [](int channel, int type, TelemetryValue value) { return lpp({{channel, type, value}}); };
        using T = LppTypes;
        // The millivolts are rounded: 4.02 V is 4019.99... mV as a product, and reads 85 % as on the home screen.
        QTest::newRow("battery 4.05") << one(1, T::voltage, 4.05) << 1 << "Battery" << "87% / 4.05v" << 6;
        // The percentages lie on a straight line from 3000 mV at 0 % to 4200 mV at 100 %. 4.05 V
        // gives 1050 / 1200 = 87.5, cut to 87; 4.02 V gives 1020 / 1200 = 85, but a product cut to
        // 4019 mV would give 84.
        QTest::newRow("battery 4.02") << one(1, T::voltage, 4.02) << 1 << "Battery" << "85% / 4.02v" << 6;
        QTest::newRow("battery 2.9 is empty") << one(1, T::voltage, 2.9) << 1 << "Battery" << "0% / 2.90v" << 0;
        QTest::newRow("battery 4.3 is full") << one(1, T::voltage, 4.3) << 1 << "Battery" << "100% / 4.30v" << 7;
        QTest::newRow("battery 3.3, two bars below 30 %") << one(1, T::voltage, 3.3) << 1 << "Battery" << "25% / 3.30v" << 2;
        // A voltage counts as the battery on channel 1 alone. The same 4.05 V on channel 2 gets
        // another label, no percentage and 7 bars instead of 6.
        QTest::newRow("voltage off channel 1") << one(2, T::voltage, 4.05) << 2 << "Voltage" << "4.05v" << 7;
        QTest::newRow("temperature") << one(1, T::temperature, 21.46) << 1 << "Temperature" << "21.5\u00B0C / 71\u00B0F" << -1;
        // -17.9 × 1.8 + 32 is -0.22, which rounds to zero from below. The row makes sure it reads
        // "0" and not "-0".
        QTest::newRow("temperature just below zero") << one(1, T::temperature, -17.9) << 1 << "Temperature"
                                                     << "-17.9\u00B0C / 0\u00B0F" << -1;
        QTest::newRow("current") << one(1, T::current, 0.5) << 1 << "Current" << "0.500A" << -1;
        QTest::newRow("power") << one(1, T::power, qint64(12)) << 1 << "Power" << "12W" << -1;
        // Feet are rounded to whole numbers: 12.5 m × 3.28084 is 41.01, shown as 41. The altitude
        // row works alike, with 100 m giving 328.
        QTest::newRow("distance") << one(3, T::distance, 12.5) << 3 << "Distance" << "12.5m / 41ft" << -1;
        QTest::newRow("energy, a whole fraction keeps .0") << one(1, T::energy, 3.0) << 1 << "Energy" << "3.0kWh" << -1;
        QTest::newRow("direction") << one(1, T::direction, qint64(270)) << 1 << "Direction" << "270\u00B0" << -1;
        QTest::newRow("unix time") << one(1, T::unixTime, qint64(1767225600)) << 1 << "Unix Time" << "1767225600" << -1;
        QTest::newRow("percentage") << one(1, T::percentage, qint64(42)) << 1 << "Percentage" << "42%" << -1;
        QTest::newRow("humidity") << one(1, T::relativeHumidity, 65.0) << 1 << "Relative Humidity" << "65.0%" << -1;
        // Pressure is rounded to one decimal, 1013.27 to 1013.3, while the analog input further
        // down keeps both decimals of -0.25.
        QTest::newRow("pressure") << one(1, T::barometricPressure, 1013.27) << 1 << "Barometric Pressure" << "1013.3hPa" << -1;
        QTest::newRow("luminosity") << one(1, T::luminosity, qint64(300)) << 1 << "Luminosity" << "300 lux" << -1;
        QTest::newRow("digital input") << one(1, T::digitalInput, qint64(1)) << 1 << "Digital Input" << "1" << -1;
        QTest::newRow("analog output") << one(1, T::analogOutput, 2.0) << 1 << "Analog Output" << "2.0" << -1;
        QTest::newRow("analog input") << one(1, T::analogInput, -0.25) << 1 << "Analog Input" << "-0.25" << -1;
        QTest::newRow("frequency") << one(1, T::frequency, qint64(868)) << 1 << "Frequency" << "868Hz" << -1;
        QTest::newRow("switch") << one(1, T::switchValue, qint64(0)) << 1 << "Switch" << "0" << -1;
        QTest::newRow("altitude") << one(1, T::altitude, qint64(100)) << 1 << "Altitude" << "100m / 328ft" << -1;
        // The altitude is a second text line inside the same value, parted by a newline, so the
        // position still counts as one entry in the list.
        QTest::newRow("position with its altitude")
            << one(1, T::gps, LatLonAlt{51.5074, -0.1278, 35}) << 1 << "Position" << "51.5074, -0.1278\nAltitude: 35.0m" << -1;
        QTest::newRow("position at sea level has no altitude line")
            << one(1, T::gps, LatLonAlt{-36.8485, 174.7633, 0}) << 1 << "Position" << "-36.8485, 174.7633" << -1;
    }
    void lineTexts()
    {
        QFETCH(CayenneLppTelemetry, telemetry);
        QFETCH(int, channel);
        const QList<Line> lines = TelemetryLines::linesFor(telemetry, channel);
        QCOMPARE(lines.size(), 1);
        QTEST(lines[0].label, "label");
        QTEST(lines[0].value, "value");
        QTEST(lines[0].batteryBars, "batteryBars");
        // One comparison covers both directions: a position must have a copy text and a line with
        // another label must have none.
        QCOMPARE(lines[0].copyText.isEmpty(), lines[0].label != QLatin1String("Position"));
    }

    void linesFollowTheTableOrderOfTheSelectedChannelOnly()
    {
        using T = LppTypes;
        // The records are out of display order on purpose, with a second temperature on channel 1
        // and a current on channel 2. A result in record order, or one that mixed the channels,
        // would fail the label comparison below.
        const CayenneLppTelemetry telemetry = lpp({{1, T::gps, LatLonAlt{1, 2, 0}},
                                                   {1, T::temperature, 20.0},
                                                   {2, T::current, 1.0},
                                                   {1, T::switchValue, qint64(1)},
                                                   {1, T::voltage, 3.9},
                                                   {1, T::temperature, 30.0}});
        const QList<Line> lines = TelemetryLines::linesFor(telemetry, 1);
        QCOMPARE(labelsOf(lines), (QStringList{"Battery", "Temperature", "Switch", "Position"}));
        // A repeated type shows its first record.
        QCOMPARE(valueOf(lines, QStringLiteral("Temperature")), QStringLiteral("20.0\u00B0C / 68\u00B0F"));
        QCOMPARE(lines.last().copyText, QStringLiteral("1.0, 2.0"));
        QCOMPARE(labelsOf(TelemetryLines::linesFor(telemetry, 2)), QStringList{"Current"});
        // A channel without records gives an empty list; there is no fall back to channel 1 at
        // this level. The screen does that itself when its selected channel disappears.
        QVERIFY(TelemetryLines::linesFor(telemetry, 3).isEmpty());
    }

    void channelMenu_data()
    {
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<QList<int>>("menu");
        // Channel 1 is put into the menu even when the answer holds nothing for it, so {2} becomes
        // {1, 2}.
        QTest::newRow("only channel 2 still offers channel 1") << QList<int>{2} << QList<int>{1, 2};
        QTest::newRow("channel 1 first, the rest ascending") << QList<int>{5, 1, 3, 2} << QList<int>{1, 2, 3, 5};
        QTest::newRow("channel 1 alone") << QList<int>{1} << QList<int>{1};
    }
    void channelMenu()
    {
        QFETCH(QList<int>, channels);
        QList<Telemetry> records;
        for (int channel : std::as_const(channels))
            records << Telemetry{channel, LppTypes::percentage, qint64(channel)};
        QTEST(TelemetryLines::menuChannels(lpp(records)), "menu");
    }

    void aSensorsValuesShowAndItsPositionMovesTheStoredContact()
    {
        auto screen = open(false);
        QCOMPARE(screen->view(), QStringLiteral("telemetry"));
        QCOMPARE(screen->title(), QStringLiteral("Telemetry"));
        // The name comes from the stored contact and may arrive after the telemetry has, so it is
        // waited for while the title is compared at once.
        QTRY_COMPARE(screen->subtitle(), QStringLiteral("Weather \U0001F326"));
        QCOMPARE(screen->channelLabels(), (QStringList{"Channel 1", "Channel 2"}));
        QCOMPARE(screen->selectedChannelIndex(), 0);
        QCOMPARE(labelsOf(screen->lines()), (QStringList{"Battery", "Temperature", "Position"}));
        QCOMPARE(valueOf(screen->lines(), QStringLiteral("Battery")), QStringLiteral("87% / 4.05v"));
        QVERIFY(screen->hasMap());
        QCOMPARE(screen->mapLatitude(), 51.5074);
        QCOMPARE(screen->mapLongitude(), -0.1278);

        // The radio's contact takes the reported position and the stored row follows it.
        const QByteArray key = sensor().publicKey;
        // 51.5074 degrees become 51507400 millionths and -0.1278 become -127800. The write runs
        // after the load has ended, hence the wait; once the latitude is there, the longitude from
        // the same write can be compared directly.
        QTRY_COMPARE(m_fixture.onRadio(key).advLat, 51507400);
        QCOMPARE(m_fixture.onRadio(key).advLon, -127800);
        // The position travels in an update of the contact, which must not damage its other
        // fields. The name with its non-ASCII character is the witness for that.
        QCOMPARE(m_fixture.onRadio(key).advName, QStringLiteral("Weather \U0001F326"));
        // The screen's own contact is waited for separately, because it follows the stored row and
        // not the radio.
        QTRY_COMPARE(screen->contact()->advLat, 51507400);

        // The argument is a position in the menu, not a channel number: index 1 is channel 2 here.
        // That channel reports no position, so the map goes away with the switch.
        screen->selectChannelAt(1);
        QCOMPARE(screen->selectedChannel(), 2);
        QCOMPARE(labelsOf(screen->lines()), QStringList{"Voltage"});
        QCOMPARE(valueOf(screen->lines(), QStringLiteral("Voltage")), QStringLiteral("3.30v"));
        QVERIFY(!screen->hasMap());
    }

    void positionsThatMoveNothing_data()
    {
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("lppData");
        QTest::addColumn<bool>("hasMap");
        // 01 88: channel 1 GPS; latitude, longitude and altitude in three bytes each.
        const QByteArray placed = FakeRadio::hexBytes("0188 07dc02 fffb02 000000");
        // The three-byte numbers are signed, high byte first, in ten-thousandths of a degree:
        // 07dc02 is 515074, so 51.5074, and fffb02 is -1278, so -0.1278. A zero in either
        // coordinate takes the map away and stops the write.
        QTest::newRow("latitude 0") << false << true << FakeRadio::hexBytes("0188 000000 fffb02 000000") << false;
        QTest::newRow("longitude 0") << false << true << FakeRadio::hexBytes("0188 07dc02 000000 000000") << false;
        // The screen opens on channel 1, which the menu offers even here, so the position on
        // channel 2 gives no map and must not move the contact either.
        QTest::newRow("a position on channel 2 only") << false << true << FakeRadio::hexBytes("0288 07dc02 fffb02 000000") << false;
        QTest::newRow("the own radio") << true << true << placed << true;
        QTest::newRow("a node without a stored contact") << false << false << placed << true;
    }
    void positionsThatMoveNothing()
    {
        QFETCH(bool, isSelf);
        QFETCH(bool, stored);
        QFETCH(QByteArray, lppData);
        // The contact has to be gone before the screen opens, so that the screen finds no stored
        // row from the start.
        if (!stored)
            await(InProcessRadio::db().deleteContactByPublicKey(sensor().publicKey));
        // The node and the own radio get the same bytes, so one test body serves both openers.
        sensor().lppData = lppData;
        radio().selfTelemetry = lppData;
        auto screen = open(isSelf);
        QCOMPARE(screen->view(), QStringLiteral("telemetry"));
        QTEST(screen->hasMap(), "hasMap");
        // A request after the first: a position write started by the first would have gone out before it.
        refreshAndWait(*screen);
        QCOMPARE(positionWrites(), 0);
        // The first byte is the channel number. Even the rows with a zero coordinate keep their
        // position line; they lose the map and the write, not the text.
        if (lppData.at(0) == 1)
            QVERIFY(labelsOf(screen->lines()).contains(QStringLiteral("Position")));
    }

    void aReplyWithoutValuesShowsNoChannelMenu()
    {
        // An empty reply is still an answer: the view stays on telemetry with nothing in it and
        // does not turn into the failure state.
        sensor().lppData.clear();
        auto screen = open(false);
        QCOMPARE(screen->view(), QStringLiteral("telemetry"));
        QVERIFY(screen->hasTelemetry());
        QVERIFY(!screen->showsChannelMenu());
        QVERIFY(screen->lines().isEmpty());
        QVERIFY(!screen->hasMap());
    }

    void aChannelMissingFromTheNextAnswerFallsBackToChannel1()
    {
        auto screen = open(false);
        screen->selectChannelAt(1);
        QCOMPARE(screen->selectedChannel(), 2);
        // Channel 1, type 74, value 0195: 405 hundredths, so 4.05 V. Channel 2, selected just
        // before, is missing from this answer.
        sensor().lppData = FakeRadio::hexBytes("01740195");
        refreshAndWait(*screen);
        QCOMPARE(screen->selectedChannel(), 1);
        QCOMPARE(screen->channelLabels(), QStringList{"Channel 1"});
    }

    void manualFailures_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("text");
        QTest::newRow("a silent node") << "silent" << "You might not have permission, or this contact may be unreachable.";
        QTest::newRow("refused by the radio") << "refused" << "error";
        QTest::newRow("no connection") << "disconnected" << "Device is not connected";
    }
    void manualFailures()
    {
        QFETCH(QString, cause);
        // The opening request must succeed before the cause is set up, since the test needs an
        // earlier answer to see that a failure does not wipe it.
        auto screen = open(false);
        const QList<Line> shown = screen->lines();
        if (cause == QLatin1String("silent")) {
            Clock::setTimeoutScale(0.01);
            sensor().silent = true;
        } else if (cause == QLatin1String("refused"))
            radio().failingCommands.insert(Constants::commandCodes.sendTelemetryReq, Constants::errorCodes.notFound);
        else
            m_fixture.managers.connections->setCurrentConnection(nullptr);
        refreshAndWait(*screen);
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Telemetry Request Failed"));
        QTEST(dialogs().messageText(), "text");
        QCOMPARE(dialogs().messageKind(), QStringLiteral("error"));
        // The last answer stays on screen.
        QCOMPARE(screen->view(), QStringLiteral("telemetry"));
        QCOMPARE(screen->lines(), shown);
        QCOMPARE(screen->consecutiveFailures(), 1);
    }

    void undecodableBytesAreAFailedRequest()
    {
        // A temperature takes two bytes after its channel and type, and here just one follows.
        sensor().lppData = FakeRadio::hexBytes("016700");   // a temperature cut short
        QString expected;
        try {
            CayenneLpp::parse(sensor().lppData);
        } catch (const std::exception &error) {
            expected = errorText(error);
        }
        // Guards the comparison below: if the parser accepted the bytes, the expected text would
        // be empty and the test would have nothing to check.
        QVERIFY(!expected.isEmpty());
        auto screen = open(false);
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Telemetry Request Failed"));
        QCOMPARE(dialogs().messageText(), expected);
        // Unlike in manualFailures() no earlier answer exists, so the failure leaves the empty
        // view.
        QCOMPARE(screen->view(), QStringLiteral("empty"));
        QCOMPARE(screen->consecutiveFailures(), 1);
    }

    void emptyStatesByOpener_data()
    {
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::newRow("own radio") << true << "Firmware Update Required"
                                   << "Please update your companion firmware to access this feature." << "update";
        QTest::newRow("remote node") << false << "Telemetry Unavailable"
                                     << "You might not have permission, or this contact may be unreachable." << "error";
    }
    void emptyStatesByOpener()
    {
        QFETCH(bool, isSelf);
        // Both rows meet the same refusal; the texts differ by whose telemetry was asked for, not
        // by the error.
        radio().failingCommands.insert(Constants::commandCodes.sendTelemetryReq, Constants::errorCodes.unsupportedCommand);
        auto screen = open(isSelf);
        QCOMPARE(screen->view(), QStringLiteral("empty"));
        QTEST(screen->emptyTitle(), "title");
        QTEST(screen->emptyText(), "text");
        QTEST(screen->emptyIcon(), "icon");
        QCOMPARE(screen->title(), isSelf ? QStringLiteral("My Telemetry") : QStringLiteral("Telemetry"));
        // "Retry" loads again and a good answer replaces the empty state.
        radio().failingCommands.clear();
        refreshAndWait(*screen);
        QCOMPARE(screen->view(), QStringLiteral("telemetry"));
        QCOMPARE(screen->consecutiveFailures(), 0);
    }

    void twoQuickPressesSendOneRequest()
    {
        auto screen = open(false);
        const int before = requests();
        QSignalSpy ended(screen.get(), &ContactTelemetryScreenState::loadEnded);
        screen->refreshPressed();
        // The flag must be set before refreshPressed() returns, because it is what makes the
        // second press a no-op.
        QVERIFY(screen->loading());
        screen->refreshPressed();
        QTRY_COMPARE(ended.count(), 1);
        // A third press after the end is a request of its own, so the count above is no artefact.
        refreshAndWait(*screen);
        // Two quick presses add one request and the later press adds another: before + 2. If the
        // second press had gone through, it would be before + 3.
        QCOMPARE(requests(), before + 2);
    }

    void autoUpdateCountsSilentFailuresUntilTheTenth()
    {
        auto screen = open(false);
        // Scaled after opening, so the opening request keeps its real time-out. From here on
        // time-outs and ticks take a hundredth: the 10 seconds between updates become 100 ms,
        // though the title still names the unscaled time.
        Clock::setTimeoutScale(0.01);
        sensor().silent = true;
        screen->startAutoUpdate();
        QVERIFY(screen->autoUpdate());
        QCOMPARE(screen->autoUpdateTitle(), QStringLiteral("Updating every 10 seconds"));
        QTRY_COMPARE(screen->consecutiveFailures(), 1);
        QVERIFY(screen->autoUpdateStatus().startsWith(QStringLiteral("Updated: ")));
        // The status counts the attempt to come, one more than the failures so far: after one
        // failure it reads 2/10.
        QVERIFY2(screen->autoUpdateStatus().endsWith(QStringLiteral(" \u2022 Attempt 2/10")), qPrintable(screen->autoUpdateStatus()));
        // A single failure of the auto update opens no dialog, unlike a manual one. The message
        // comes with the tenth, when the update switches itself off.
        QVERIFY(dialogs().messageGone());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->autoUpdate(), 20000);
        QCOMPARE(screen->consecutiveFailures(), 10);
        QTRY_VERIFY(dialogs().messageVisible());
        QCOMPARE(dialogs().messageTitle(), QStringLiteral("Telemetry Request Failed"));
        QCOMPARE(dialogs().messageText(), QStringLiteral("Auto update has been disabled. Telemetry will no longer auto update."));
        // The stopped timer sends nothing more: one more manual request is the only one.
        const int before = requests();
        refreshAndWait(*screen);
        QCOMPARE(requests(), before + 1);
        // Stopping does not clear the count; the manual request raises it from 10 to 11.
        QCOMPARE(screen->consecutiveFailures(), 11);
    }

    void aSuccessInBetweenResetsTheCount()
    {
        auto screen = open(false);
        Clock::setTimeoutScale(0.01);
        sensor().silent = true;
        screen->startAutoUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(screen->consecutiveFailures() >= 3, 10000);
        // The answered request keeps its real time-out; the ticks stay scaled.
        Clock::setTimeoutScale(1.0);
        sensor().silent = false;
        QTRY_COMPARE_WITH_TIMEOUT(screen->consecutiveFailures(), 0, 10000);
        QVERIFY(screen->autoUpdate());
        QVERIFY(!screen->autoUpdateStatus().contains(QStringLiteral("Attempt")));
        Clock::setTimeoutScale(0.01);
        sensor().silent = true;
        // With the three or more failures before the success, at least eleven have happened by
        // now. The update would have stopped at ten if the success had not set the count back.
        QTRY_VERIFY_WITH_TIMEOUT(screen->consecutiveFailures() >= 8, 20000);
        QVERIFY(screen->autoUpdate());
    }

    void startingAutoUpdateForgetsFailuresAndLoadsAtOnce()
    {
        // Here the scale comes before open(), because the opening request itself is meant to time
        // out quickly and leave one failure to forget.
        Clock::setTimeoutScale(0.01);
        sensor().silent = true;
        auto screen = open(false);
        QCOMPARE(screen->consecutiveFailures(), 1);
        Clock::setTimeoutScale(1.0);
        sensor().silent = false;
        const int before = requests();
        screen->startAutoUpdate();
        // The count is cleared by the start itself: the request is still running, so no answer can
        // have reset it. The request must also have gone out before startAutoUpdate() returns.
        QCOMPARE(screen->consecutiveFailures(), 0);
        QVERIFY(screen->loading());
        QCOMPARE(requests(), before + 1);
        screen->startAutoUpdate();   // already running: no second timer, no second request
        QCOMPARE(requests(), before + 1);
        screen->applicationPaused();
        QVERIFY(!screen->autoUpdate());
    }

    void aScreenClosedDuringARequestShowsNothing()
    {
        auto screen = open(false);
        Clock::setTimeoutScale(0.01);
        sensor().silent = true;
        screen->refreshPressed();
        // Destroys the screen while its request waits for the silent node, so the time-out arrives
        // with no screen left to report it.
        screen.reset();
        // A request sent after it times out after it too.
        const auto later = probe(m_fixture.managers.connections->connection().getTelemetry(sensor().publicKey));
        QTRY_VERIFY(later->done);
        QCOMPARE(later->error, QStringLiteral("timeout"));
        // By now the closed screen's request has run out too, so a dialog it might open would
        // already be showing.
        QVERIFY(dialogs().messageGone());
    }
};

// Supplies main(). The class with Q_OBJECT stands in a .cpp file, so its generated .moc has to be
// included below for the test slots to exist.
QTEST_MAIN(ContactTelemetryTest)
#include "tst_contact_telemetry.moc"
