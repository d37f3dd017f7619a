#include "fake_bluez.h"
#include "fake_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "radio/connection/ble_connection.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/connect/connect_screen_state.h"
#include "ui/screens/main/main_screen_state.h"

#include <QSignalSpy>

using Body = ConnectScreenState::Body;

namespace {

// Takes the place of the error prompt and only records titles, so a test can assert that no error
// was raised.
class SilentPrompt : public BleErrorMessagePrompt
{
public:
    // Not cleared between tests, so a check for an empty list also covers the tests that ran
    // before it.
    QStringList titles;
    void showErrorMessage(QString, QString title, std::chrono::milliseconds) override { titles.append(title); }
};

// Keeps the order and length of the screen's list, with an empty string for an entry without a
// name, so a position found here can be passed straight to connectToDevice.
QStringList names(const ConnectScreenState &state)
{
    QStringList list;
    for (const QVariant &result : state.scanResultList())
        list << result.toMap().value(QStringLiteral("name")).toString();
    return list;
}

// Fills just the three fields that naming depends on; the rest keep their defaults.
BluezDevice device(QString name, QString alias, QString address)
{
    BluezDevice d;
    d.name = std::move(name);
    d.alias = std::move(alias);
    d.address = std::move(address);
    return d;
}

} // namespace

// The test object outlives the single tests: what setUp creates is new each time, while the prompt
// and the radio are plain members that carry their state from one test to the next.
class ConnectScreenTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<FakeBluez> m_bluez;
    // Owned here, while the global instance is a bare pointer to it. Clearing the instance
    // therefore hides the client from the screen, yet a test can still query the object itself.
    std::unique_ptr<BluezClient> m_client;
    std::unique_ptr<ConnectionManager> m_manager;
    DialogHost *m_dialogs = nullptr;
    SilentPrompt m_prompt;
    FakeRadio m_radio;

    void setUp() override
    {
        // A failed check returns from setUp before anything is created. The resets in tearDown
        // accept null pointers, so that case needs no special handling.
        QVERIFY2(FakeBluez::onPrivateBus(), "run through tests/support/bluez/with-private-bus.sh");
        // New hosts for each test, so that a dialog left visible or a route left open does not
        // leak into the next one. They are handed this object as parent, which is why tearDown
        // only clears the instances.
        m_dialogs = new DialogHost(this);
        DialogHost::setInstance(m_dialogs);
        NavigationHost::setInstance(new NavigationHost(this));
        m_bluez = std::make_unique<FakeBluez>();
        m_manager = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_manager.get());
        BleErrorMessagePrompt::setInstance(&m_prompt);
        m_client = std::make_unique<BluezClient>(FakeBluez::bus());
        BluezClient::setInstance(m_client.get());
    }
    void tearDown() override
    {
        BleErrorMessagePrompt::setInstance(nullptr);
        m_manager.reset();
        BluezClient::setInstance(nullptr);
        m_client.reset();
        m_bluez.reset();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }

    std::unique_ptr<ConnectScreenState> openScreen()
    {
        // Returns once init has finished. The scan itself may still be coming up then, so callers
        // poll isScanning instead of checking it once.
        auto state = std::make_unique<ConnectScreenState>();
        await(state->init());
        return state;
    }

    /** A screen whose scan has listed both radios (and any other bonded device); the index of the one in range. */
    std::unique_ptr<ConnectScreenState> screenListingRadios(int *inRange, int listed = 2)
    {
        // Gives null when the list does not reach exactly the expected size within 5 s, and leaves
        // the index untouched. A QVERIFY in here could not stop the calling test, so each caller
        // has to check the pointer. The index is looked up because bonded devices come first: with
        // Quorvane-0002 at 0, Quorvane-0001 is at 1, and a further bonded device can shift it.
        auto state = openScreen();
        if (!QTest::qWaitFor([&] { return state->scanResults().size() == listed; }, 5000))
            return nullptr;
        *inRange = names(*state).indexOf(QStringLiteral("Quorvane-0001"));
        return state;
    }

    // Null when there is no current connection and also when it is of another kind. Polling checks
    // call it anew on each round, with the null test first, because the connection appears only
    // some time after the tap.
    BleConnection *currentBle() const { return qobject_cast<BleConnection *>(m_manager->currentConnection()); }

private Q_SLOTS:
    void deviceNames_data()
    {
        QTest::addColumn<BluezDevice>("device");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        const QString address = QStringLiteral("C0:FF:EE:00:00:09");
        // The advertised name wins over the alias once trimmed: two spaces on each side of "Base"
        // are dropped and "Alias" is ignored.
        QTest::newRow("advertised, trimmed") << device(QStringLiteral("  Base  "), QStringLiteral("Alias"), address)
                                             << QStringLiteral("Base") << true;
        // A name of one space is empty after trimming, so the alias is used, itself trimmed to
        // "Kitchen".
        QTest::newRow("platform name") << device(QStringLiteral(" "), QStringLiteral(" Kitchen "), address)
                                       << QStringLiteral("Kitchen") << true;
        // An alias that is just the address with dashes for colons tells the user nothing new, so
        // the result is the address in its usual form, as if there were no alias.
        QTest::newRow("BlueZ's address alias is no name") << device(QString(), QStringLiteral("C0-FF-EE-00-00-09"), address)
                                                          << address << true;
        QTest::newRow("nothing at all") << device(QString(), QString(), address) << address << true;
        // Naming and listing are separate decisions: this text is returned unchanged as the name,
        // but it keeps the device off the list.
        QTest::newRow("unknown device name") << device(QStringLiteral("Unknown Device Name"), QString(), address)
                                             << QStringLiteral("Unknown Device Name") << false;
    }
    void deviceNames()
    {
        QFETCH(BluezDevice, device);
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QCOMPARE(ConnectScreenState::getDeviceName(device), name);
        QCOMPARE(ConnectScreenState::isListed(device), listed);
    }

    void withoutBluetoothTheBodySaysWhy_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<Body>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("refreshButton");
        const QString turnOn = QStringLiteral("Please turn on Bluetooth to continue!");
        const QString unsupported =
            QStringLiteral("Your device doesn't have Bluetooth, or the app doesn't support it on this platform yet.");
        QTest::newRow("no Bluetooth client") << "none" << Body::unsupported << "Bluetooth Unavailable" << unsupported
                                             << "#f44336" << false;
        QTest::newRow("no BlueZ on the bus") << "no bluetoothd" << Body::unsupported << "Bluetooth Unavailable"
                                             << unsupported << "#f44336" << false;
        // The one case here that the user can put right, hence the refresh button and a body of
        // its own instead of the unsupported one.
        QTest::newRow("adapter off") << "off" << Body::turnedOff << "Bluetooth is Turned Off" << turnOn << "#9e9e9e" << true;
    }
    void withoutBluetoothTheBodySaysWhy()
    {
        QFETCH(QString, setting);
        QFETCH(Body, body);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, colour);
        QFETCH(bool, refreshButton);
        if (setting == QLatin1String("none"))
            BluezClient::setInstance(nullptr);
        if (setting == QLatin1String("off"))
            QVERIFY(m_bluez->start({QStringLiteral("--powered"), QStringLiteral("0")}));
        auto state = openScreen();
        QCOMPARE(state->body(), body);
        QCOMPARE(state->bodyTitle(), title);
        QCOMPARE(state->bodyMessage(), message);
        QCOMPARE(state->bodyIconColour(), colour);
        QCOMPARE(state->bodyActionLabel(), QString());
        QCOMPARE(state->showRefreshButton(), refreshButton);
        QVERIFY(!state->isScanning());
        // Asks the fixture's own client, which still exists in the row where the global instance
        // is null.
        QVERIFY(!m_client->isDiscovering());
        // Asking again starts no scan either, and shows nothing.
        await(state->startScanningForDevices());
        QVERIFY(!m_client->isDiscovering());
        QVERIFY(!m_dialogs->messageVisible());
    }

    void theScanListsNamedDevicesBondedFirst()
    {
        QVERIFY(m_bluez->start());
        auto state = openScreen();
        QTRY_VERIFY(state->isScanning());
        QCOMPARE(state->subtitle(), QStringLiteral("Scanning for devices..."));
        QVERIFY(!state->showRefreshButton());
        // The order is part of the check: the bonded Quorvane-0002 has to come before
        // Quorvane-0001.
        QTRY_COMPARE(names(*state), (QStringList{QStringLiteral("Quorvane-0002"), QStringLiteral("Quorvane-0001")}));
        QCOMPARE(state->body(), Body::devices);
        // The scan ends by itself after its duration; the list stays.
        QTRY_VERIFY_WITH_TIMEOUT(!state->isScanning(), 20000);
        QCOMPARE(state->subtitle(), QStringLiteral("Connect to a device"));
        QVERIFY(state->showRefreshButton());
        QCOMPARE(state->body(), Body::devices);
    }

    void aScanThatFindsNothingOffersAnother()
    {
        // The delay of 600000 ms is ten minutes, far beyond the 20 s allowed for the scan to end,
        // so the list is sure to stay empty.
        QVERIFY(m_bluez->start({QStringLiteral("--scan-delay-ms"), QStringLiteral("600000")}));
        auto state = openScreen();
        QTRY_VERIFY(state->isScanning());
        QCOMPARE(state->body(), Body::scanning);
        QCOMPARE(state->bodyTitle(), QStringLiteral("Bluetooth is Scanning"));
        QCOMPARE(state->bodyMessage(), QStringLiteral("No devices have been discovered yet!"));
        // BlueZ's replies keep their real time-outs, so the scan runs its real length too.
        QTRY_VERIFY_WITH_TIMEOUT(!state->isScanning(), 20000);
        // An ended scan gives this body only when the list is empty; with devices listed the body
        // stays on them, as the test above shows.
        QCOMPARE(state->body(), Body::stopped);
        QCOMPARE(state->bodyTitle(), QStringLiteral("Bluetooth has stopped Scanning"));
        QCOMPARE(state->bodyMessage(), QStringLiteral("No devices were discovered!"));
        QCOMPARE(state->bodyActionLabel(), QStringLiteral("Scan Again"));
        state->refreshPressed();
        QTRY_VERIFY(state->isScanning());
    }

    void aRememberedNameShowsTheWaitingViewWithoutAScan()
    {
        QVERIFY(m_bluez->start());
        // Stored before the screen opens, since init decides between waiting and scanning by this
        // value. The markup in the name has to reach the title character for character.
        await(Preferences::bleAutoConnectDeviceName().set(QStringLiteral("<b>Radio</b>")));
        auto state = openScreen();
        QCOMPARE(state->body(), Body::waiting);
        QCOMPARE(state->bodyTitle(), QStringLiteral("<b>Radio</b>"));
        QCOMPARE(state->bodyMessage(), QStringLiteral("Waiting for device to connect..."));
        QCOMPARE(state->bodyActionLabel(), QStringLiteral("Cancel"));
        // The opening has finished (init awaited), so a scan it started would have reached the stand-in already.
        const QDBusMessage starts = m_bluez->control(QStringLiteral("DiscoveryStarts"));
        // The type is checked first because an error reply could pass for a good one: a missing
        // first argument also converts to 0, the very count expected below.
        QCOMPARE(starts.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(starts.arguments().value(0).toUInt(), 0u);
        QVERIFY(!m_client->isDiscovering());
        // Cancel forgets the name and starts no scan of its own.
        await(state->cancelWaiting());
        // Compared with an empty optional, not an empty string: the value has to be gone, not
        // merely blanked.
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>());
        QCOMPARE(state->body(), Body::stopped);
        QVERIFY(!m_client->isDiscovering());
    }

    // A value of the wrong kind, as a hand edit leaves it, counts as none: the screen scans.
    void aSettingThatCannotBeReadCountsAsNone_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("the remembered device") << Preferences::bleAutoConnectDeviceName().key();
        QTest::newRow("the server's info message") << Preferences::configConnectScreenInfoMessage().key();
    }
    void aSettingThatCannotBeReadCountsAsNone()
    {
        QFETCH(QString, key);
        QVERIFY(m_bluez->start());
        // A list of two strings where a single string is expected makes the stored value
        // unreadable as that setting.
        UnreadablePreferences::store(key, QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // Cleared just before the screen opens, so that the count at the end covers this screen's
        // reads alone.
        MemoryLogger::clear();
        auto state = openScreen();
        await(state->reloadInfoMessageFromPreferences());
        QCOMPARE(state->infoMessageText(), QString());
        QTRY_COMPARE(names(*state), (QStringList{QStringLiteral("Quorvane-0002"), QStringLiteral("Quorvane-0001")}));
        QCOMPARE(state->body(), Body::devices);
        // Exactly one entry: a fallback that said nothing would give 0, and a repeated report 2 or
        // more.
        QCOMPARE(UnreadablePreferences::logged(key), 1);
    }

    void tappingADeviceConnectsHandsOverAndCloses()
    {
        // The user's headset is connected all along and stays so: only radios are dropped.
        QVERIFY(m_bluez->start({QStringLiteral("--headset")}));
        // The radio has to answer in this test, because the device info is requested over the new
        // link at the end.
        m_bluez->attachRadio(m_radio);
        // Probed and not awaited: the result arrives only when the screen closes, which the tap
        // below has to bring about.
        auto opened = probe(ConnectScreen::open());
        int inRange = -1;
        // Three entries are expected here: the two radios and the bonded headset.
        auto state = screenListingRadios(&inRange, 3);
        QVERIFY(state);
        QSignalSpy announced(m_manager.get(), &ConnectionManager::connectionChangedStream);
        auto tap = probe(state->connectToDevice(inRange));
        QTRY_VERIFY(tap->done);
        QCOMPARE(tap->error, QString());
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>(QStringLiteral("Quorvane-0001")));
        QTRY_VERIFY(currentBle() && currentBle()->isConnected());
        QTRY_VERIFY(opened->done);
        QVERIFY(opened->value && !*opened->value);   // closed, with no result
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
        QVERIFY(!m_client->isDiscovering());
        QTRY_VERIFY(!announced.isEmpty());
        // The last announcement counts, as earlier ones may have carried another value; it has to
        // name the very object the manager now holds.
        QCOMPARE(announced.last().first().value<Connection *>(), m_manager->currentConnection());
        QCOMPARE(await(currentBle()->getDeviceInfo()).firmwareProtocolVersion, m_radio.device.firmwareProtocolVersion);
        QVERIFY(m_client->device(QString::fromLatin1(FakeBluez::headsetPath))->connected);
    }

    void theHandOverHappensAfterTheScreenHasClosed()
    {
        // The 300 ms leave time to see the waiting body and destroy the screen while the link is
        // still being made.
        QVERIFY(m_bluez->start({QStringLiteral("--connect-delay-ms"), QStringLiteral("300")}));
        int inRange = -1;
        auto state = screenListingRadios(&inRange);
        QVERIFY(state);
        auto tap = probe(state->connectToDevice(inRange));
        QTRY_COMPARE(state->body(), Body::waiting);
        // Destroys the screen in the middle of the connect. Both the hand-over to the manager and
        // the tap's own task have to finish without it.
        state.reset();
        QTRY_VERIFY(currentBle() && currentBle()->isConnected());
        QTRY_VERIFY(tap->done);
    }

    void aLinkThatMayComeBackKeepsOnlyItsConnectionEvents()
    {
        QVERIFY(m_bluez->start());
        m_bluez->attachRadio(m_radio);
        int inRange = -1;
        auto state = screenListingRadios(&inRange);
        QVERIFY(state);
        await(state->connectToDevice(inRange));
        QTRY_VERIFY(currentBle() && currentBle()->isConnected());
        // A guarded pointer, because the test goes on using the connection after drops; should the
        // object be deleted, this turns null instead of dangling.
        QPointer<BleConnection> connection = currentBle();
        QList<bool> states;
        QObject::connect(m_manager.get(), &ConnectionManager::connectionStateStream, this,
                         [&states](bool connected) { states.append(connected); });
        QSignalSpy announced(m_manager.get(), &ConnectionManager::connectionChangedStream);
        int pushes = 0;
        // A listener from before the drop, which has to be removed by it. Its counter must still
        // be 0 after the radio has reconnected and pushed.
        connection->on(Constants::pushCodes.advert, [&pushes](const std::any &) { ++pushes; });

        // The link is lost without the app asking, so it may return. The disconnect call further
        // down is the app's own wish and is final, which is why the two leave different listeners
        // behind.
        m_bluez->control(QStringLiteral("DropLink"));
        QTRY_VERIFY(!states.isEmpty());
        QCOMPARE(states.first(), false);   // the manager still hears the drop
        QTRY_COMPARE(connection->listenerCount(Constants::pushCodes.advert), 0);
        // These two have to survive, or the manager would not hear of the reconnection and could
        // not announce it.
        QVERIFY(connection->listenerCount("connected") > 0);
        QVERIFY(connection->listenerCount("disconnected") > 0);

        // The reconnection is announced again.
        QTRY_VERIFY_WITH_TIMEOUT(connection->isConnected() && !announced.isEmpty(), 10000);
        QCOMPARE(announced.last().first().value<Connection *>(), connection.data());
        QTRY_VERIFY(states.contains(true));
        QCOMPARE(states.first(), false);
        // A listener added now hears the push, so by then the dropped one would have heard it too.
        int heardAfterReconnect = 0;
        connection->on(Constants::pushCodes.advert, [&heardAfterReconnect](const std::any &) { ++heardAfterReconnect; });
        // One code byte and 32 filler bytes, 33 in all; the new advert listener has to be called
        // once for it.
        m_radio.push(FakeRadio::hexBytes("80") + QByteArray(32, char(0x11)));
        QTRY_COMPARE(heardAfterReconnect, 1);
        QCOMPARE(pushes, 0);

        // A drop for good removes everything, once the manager has relayed it too.
        states.clear();
        await(connection->disconnect());
        QTRY_VERIFY(!states.isEmpty());
        // The list was emptied before the disconnect, so a true in it could only come from a link
        // that returned after being ended for good.
        QVERIFY(!states.contains(true));
        QTRY_COMPARE(connection->listenerCount("connected"), 0);
        QCOMPARE(connection->listenerCount("disconnected"), 0);
        QVERIFY(m_manager->currentConnection() == nullptr);
    }

    void anUnansweredConnectAddsTheHintAndCancelEndsIt()
    {
        // With this result BlueZ takes the connect request and does not answer it, so the screen
        // stays in the waiting view until it is cancelled.
        QVERIFY(m_bluez->start({QStringLiteral("--connect-result"), QStringLiteral("hang")}));
        int inRange = -1;
        auto state = screenListingRadios(&inRange);
        QVERIFY(state);
        auto tap = probe(state->connectToDevice(inRange));
        QTRY_COMPARE(state->body(), Body::waiting);
        QCOMPARE(state->bodyTitle(), QStringLiteral("Quorvane-0001"));
        // The hint must not be there from the start; it is added to the message only after the
        // wait has lasted a while.
        QVERIFY(!state->showConnectHint());
        QTRY_VERIFY_WITH_TIMEOUT(state->showConnectHint(), 15000);
        QCOMPARE(state->bodyMessage(), QStringLiteral("Waiting for device to connect...\n"
                                                      "Not connecting? Turn Bluetooth off for 10 seconds then try again."));
        // The tap is over once BlueZ has the request; only the link waits for its answer.
        QVERIFY(tap->done);
        QCOMPARE(tap->error, QString());
        await(state->cancelWaiting());
        // Cancelling returns to the list and not to the stopped body, because the two devices
        // found earlier are still in it. No new scan is needed for that.
        QCOMPARE(state->body(), Body::devices);
        QCOMPARE(names(*state).size(), 2);
        QVERIFY(!m_client->isDiscovering());
        // BlueZ's answer to the cancelled request shows nothing.
        QTRY_VERIFY(BleConnection::heldConnections().isEmpty());
        QVERIFY(!m_dialogs->messageVisible());
        // The abandoned attempt never becomes the current connection.
        m_bluez->control(QStringLiteral("SetConnectResult"), {QStringLiteral("ok")});
        // A fixed wait, since there is no event to poll for when nothing should happen. Requests
        // would succeed from here on, so a link that was still asking would show up as the current
        // connection.
        QTest::qWait(300);
        QVERIFY(m_manager->currentConnection() == nullptr);
        QVERIFY(!m_dialogs->messageVisible());
    }

    void aConnectWhoseCallTimedOutEndsWithCancelAndTheNextTapConnects_data()
    {
        QTest::addColumn<bool>("askedAgain");
        QTest::newRow("cancelled once the call timed out") << false;
        QTest::newRow("cancelled after BlueZ said it is still asking") << true;
    }
    void aConnectWhoseCallTimedOutEndsWithCancelAndTheNextTapConnects()
    {
        QFETCH(bool, askedAgain);
        QVERIFY(m_bluez->start({QStringLiteral("--connect-result"), QStringLiteral("hang")}));
        int inRange = -1;
        auto state = screenListingRadios(&inRange);
        QVERIFY(state);
        // The Connect call's own bound is the point: its 30 s pass in 300 ms.
        Clock::setTimeoutScale(0.01);
        // Emptied before the tap, so the error lines searched for below belong to this connect.
        MemoryLogger::clear();
        auto tap = probe(state->connectToDevice(inRange));
        QTRY_VERIFY(tap->done);
        QCOMPARE(state->body(), Body::waiting);
        // The scale may change only once the call is out with its shortened bound. At 20, the 1 s
        // pause before asking again becomes 20 s, so the cancel comes first; at 1, the second
        // request goes out in time to be refused as in progress.
        QTRY_VERIFY(m_bluez->connectCalls() >= 1u);
        // The call's bound is set. Asked again after 1 s, and then 2 s later; or not before Cancel.
        Clock::setTimeoutScale(askedAgain ? 1 : 20);
        QTRY_VERIFY_WITH_TIMEOUT(
            !MemoryLogger::lines().filter(QStringLiteral("[Bluetooth] connect failed: org.freedesktop.DBus.Error.NoReply")).isEmpty(),
            10000);
        if (askedAgain) {
            // BlueZ still works on that request: asked again, it says so.
            QTRY_VERIFY_WITH_TIMEOUT(
                !MemoryLogger::lines().filter(QStringLiteral("[Bluetooth] connect failed: org.bluez.Error.InProgress")).isEmpty(), 10000);
        }
        // Still one in both rows: the request that was turned down as in progress does not add to
        // the count.
        QCOMPARE(m_bluez->connectCalls(), 1u);

        await(state->cancelWaiting());
        QCOMPARE(state->body(), Body::devices);
        QTRY_VERIFY(BleConnection::heldConnections().isEmpty());
        // Back to normal time before the second tap, which would otherwise run with stretched
        // pauses in the row that used 20.
        Clock::setTimeoutScale(1);
        m_bluez->control(QStringLiteral("SetConnectResult"), {QStringLiteral("ok")});
        auto again = probe(state->connectToDevice(inRange));
        QTRY_VERIFY(again->done);
        QCOMPARE(again->error, QString());
        QTRY_VERIFY_WITH_TIMEOUT(currentBle() && currentBle()->isConnected(), 10000);
        // Two in all: the request that hung and the one from the new tap. A higher count would
        // mean that the cancelled link had gone on asking.
        QCOMPARE(m_bluez->connectCalls(), 2u);
        QVERIFY(m_prompt.titles.isEmpty());
    }

    void aFailedConnectKeepsWaitingUntilTheRadioAnswers_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("BlueZ gave up, then the radio answers")
            << "Quorvane-0001" << "SetConnectResult" << QVariantList{QStringLiteral("ok")};
        // The second row changes the range and not the result, so it shows that the link recovers
        // from either cause.
        QTest::newRow("out of range, then in range")
            << "Quorvane-0002" << "SetInRange" << QVariantList{QString::fromLatin1(FakeBluez::bondedPath), true};
    }
    void aFailedConnectKeepsWaitingUntilTheRadioAnswers()
    {
        QFETCH(QString, device);
        QFETCH(QString, control);
        QFETCH(QVariantList, arguments);
        QVERIFY(m_bluez->start({QStringLiteral("--connect-result"), QStringLiteral("fail")}));
        auto opened = probe(ConnectScreen::open());
        int inRange = -1;
        auto state = screenListingRadios(&inRange);
        QVERIFY(state);
        // Looked up by the row's name, since one row taps the bonded radio, which is not the one
        // whose index the helper returns.
        const int index = names(*state).indexOf(device);
        // For the radio out of range the result is set to succeed beforehand, so that its range is
        // the only thing holding the connect back.
        if (device == QLatin1String("Quorvane-0002"))
            m_bluez->control(QStringLiteral("SetConnectResult"), {QStringLiteral("ok")});
        auto tap = probe(state->connectToDevice(index));
        QTRY_VERIFY(tap->done);
        QCOMPARE(tap->error, QString());
        QCOMPARE(state->body(), Body::waiting);
        QCOMPARE(state->bodyTitle(), device);
        // BlueZ gives up on the request more than once; the link asks again each time, silently.
        QTRY_VERIFY_WITH_TIMEOUT(m_bluez->connectCalls() >= 3u, 10000);
        QCOMPARE(state->body(), Body::waiting);
        QVERIFY(!m_dialogs->messageVisible());
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>(device));
        // Until a link is up nothing is handed over, however often it has been tried.
        QVERIFY(m_manager->currentConnection() == nullptr);

        // Only the outside condition changes here. The screen is not tapped again, so the
        // connection that follows has to come from the link's own repeated requests.
        m_bluez->control(control, arguments);
        QTRY_VERIFY_WITH_TIMEOUT(currentBle() && currentBle()->isConnected(), 10000);
        QTRY_VERIFY(opened->done);
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
        QVERIFY(!m_dialogs->messageVisible());
    }

    void aConnectScreenOpenedWhileTheRadioIsAskedForClosesOnceItConnects()
    {
        QVERIFY(m_bluez->start({QStringLiteral("--connect-result"), QStringLiteral("fail")}));
        // Created before any connection exists, so that it is there to follow the manager when the
        // radio connects. No radio is attached in this test, so its start-up gets no replies and
        // the subtitle stays at "Connecting...".
        MainScreenState home;
        auto first = probe(ConnectScreen::open());
        int inRange = -1;
        auto asking = screenListingRadios(&inRange);
        QVERIFY(asking);
        await(asking->connectToDevice(inRange));
        QCOMPARE(asking->body(), Body::waiting);
        // Back home while the link keeps asking; the screen that asked is gone with its view.
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(first->done);
        // Only the link is left asking now; the second screen has to pick up the waiting state
        // without a tap of its own.
        asking.reset();

        auto second = probe(ConnectScreen::open());
        auto reopened = openScreen();
        QTRY_COMPARE(reopened->body(), Body::waiting);
        m_bluez->control(QStringLiteral("SetConnectResult"), {QStringLiteral("ok")});
        QTRY_VERIFY_WITH_TIMEOUT(currentBle() && currentBle()->isConnected(), 10000);
        QTRY_VERIFY(second->done);
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
        QTRY_COMPARE(home.subtitle(), QStringLiteral("Connecting..."));
        // The silent radio's start-up ends with this test, not in the next one.
        await(m_manager->disconnect());
        // The disconnect has to come first, as it ends the start-up that is waited for here. The
        // wait keeps that work from outliving the local home object.
        await(home.waitForStartUps());
    }

    void aLinkThatCannotBeAskedForShowsTheAdvice()
    {
        QVERIFY(m_bluez->start());
        int inRange = -1;
        auto state = screenListingRadios(&inRange);
        QVERIFY(state);
        // Without the Bluetooth client no request can be sent.
        BluezClient::setInstance(nullptr);
        // Done only after the list is complete, because the scan needed the client. The instance
        // is cleared first so that the connect finds no client instead of a destroyed one;
        // tearDown then resets a null pointer, which does nothing.
        m_client.reset();
        await(state->connectToDevice(inRange));
        QTRY_VERIFY(m_dialogs->messageVisible());
        QCOMPARE(m_dialogs->messageTitle(), QStringLiteral("Failed to connect"));
        // The general advice comes first, then a blank line and the reason given by the failed
        // connect.
        QCOMPARE(m_dialogs->messageText(),
                 QStringLiteral("You may need to forget this device from your Bluetooth settings and try pairing again.\n\n"
                                "Device is not connected"));
        QCOMPARE(m_dialogs->messageDuration(), std::chrono::milliseconds(15000));
        QVERIFY(m_manager->currentConnection() == nullptr);
        // The name stays remembered, so the waiting view stays for "Cancel".
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>(QStringLiteral("Quorvane-0001")));
        QCOMPARE(state->autoConnectDeviceNameText(), QStringLiteral("Quorvane-0001"));
    }
};

// Runs on a QCoreApplication without a GUI, which suffices because the tests use the screens'
// state objects and no views. The moc include below is needed as the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(ConnectScreenTest)
#include "tst_connect_screen.moc"
