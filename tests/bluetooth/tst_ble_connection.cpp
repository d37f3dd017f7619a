/*
 * Drives the Bluetooth LE connection code end to end against a fake BlueZ on a private bus, from
 * scanning and connecting through writes, lost links and restarts to the disconnect. A typical
 * test starts the fake and a client with startClient(), lets discoverRadio() make the radio known,
 * then gets a live link from connectedRadio(), or builds a BleConnection itself where the connect
 * is meant to fail. Control calls on the fake provoke the fault. The outcome is read from the
 * recorded events, the client's device state, the recorded prompts and the fake's counts of writes
 * and connect calls.
 */
#include "fake_bluez.h"
#include "fake_radio.h"
#include "restart_cases.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/connection/ble_connection.h"
#include "radio/connection/ble_connection_host.h"
#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "services/manager/ble_manager.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"

#include <QTimer>

namespace {

// One call of the prompt with its arguments, so that a test can compare title, text and duration
// separately.
struct ShownMessage {
    QString message;
    QString title;
    std::chrono::milliseconds duration;
};

// Stands in for the error prompt through BleErrorMessagePrompt::setInstance(), so a failed set-up
// leaves an entry to check and needs no user interface. Entries pile up until setUp() clears them.
class RecordingPrompt : public BleErrorMessagePrompt
{
public:
    QList<ShownMessage> shown;
    void showErrorMessage(QString message, QString title, std::chrono::milliseconds duration) override
    {
        shown.append({message, title, duration});
    }
};

/** What a connection emitted, in order: "connected", "disconnected true", "disconnected false". */
QStringList *recordEvents(Connection &connection)
{
    // The list is on the heap because the handlers go on appending after this function has
    // returned. It belongs to the connection: the returned pointer must not be read once the
    // connection is destroyed.
    auto *events = new QStringList;
    // QObject emits destroyed from its own destructor, after those of the derived classes, so an
    // event emitted while the connection is torn down still finds the list.
    QObject::connect(&connection, &QObject::destroyed, [events] { delete events; });
    connection.on("connected", [events](const std::any &) { events->append(QStringLiteral("connected")); });
    // The payload must be a bool, as any_cast throws on any other type. In these tests it is false
    // after the user's own disconnect and true when the link went down by itself.
    connection.on("disconnected", [events](const std::any &data) {
        events->append(std::any_cast<bool>(data) ? QStringLiteral("disconnected true") : QStringLiteral("disconnected false"));
    });
    return events;
}

// QString forms of the fake's object paths, for the client's lookups and for comparisons. The
// tests look the radio up only after a scan, and the headset only where the fake is started with
// --headset.
const QString radioPath = QString::fromLatin1(FakeBluez::radioPath);
const QString bondedPath = QString::fromLatin1(FakeBluez::bondedPath);
const QString headsetPath = QString::fromLatin1(FakeBluez::headsetPath);

} // namespace

// Each private slot is a test, and a slot ending in _data fills the rows for the slot it is named
// after. A test with rows runs once for each of them.
class BleConnectionTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<FakeBluez> m_bluez;
    // Null until startClient() or the test makes it, so a test can first decide how the fake
    // bluetoothd starts, or whether it runs at all.
    std::unique_ptr<BluezClient> m_client;
    // Owns the manager that setUp() publishes as the global instance. connectedRadio() gives it
    // the current connection, while the test keeps the ownership of that connection.
    std::unique_ptr<ConnectionManager> m_manager;
    RecordingPrompt m_prompt;
    // Answers frames only in tests that pass it to attachRadio(). The others check writes, drops
    // or connects and need no reply.
    FakeRadio m_radio;

    void setUp() override
    {
        // Comes first because QVERIFY2 returns from setUp() on failure, so without a private bus
        // no fake is created.
        QVERIFY2(FakeBluez::onPrivateBus(), "run through tests/support/bluez/with-private-bus.sh");
        m_prompt.shown.clear();
        m_bluez = std::make_unique<FakeBluez>();
        m_manager = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_manager.get());
        BleErrorMessagePrompt::setInstance(&m_prompt);
    }
    void tearDown() override
    {
        // The global pointers are withdrawn before the objects go, so nothing can fetch a
        // destroyed client through them. The client is then destroyed before the fake, so it does
        // not live to see its bluetoothd vanish.
        BleErrorMessagePrompt::setInstance(nullptr);
        BluezClient::setInstance(nullptr);
        m_client.reset();
        m_bluez.reset();
        m_manager.reset();
    }

    // The fake has to be up before load(), which finds out whether a bluetoothd is there. The
    // result is false when the fake does not start or load() finds no service; an adapter that is
    // off still gives true, as scanNeedsBluetoothOn() checks.
    bool startClient(const QStringList &standinArguments = {})
    {
        if (!m_bluez->start(standinArguments))
            return false;
        m_client = std::make_unique<BluezClient>(FakeBluez::bus());
        BluezClient::setInstance(m_client.get());
        return await(m_client->load());
    }

    // A scan makes BlueZ learn of the radio in range.
    bool discoverRadio()
    {
        await(m_client->startDiscovery());
        // The device entry alone is not enough: an RSSI shows that the radio was really heard in
        // this scan. The scan is stopped even if the wait runs out, so a failed discovery does not
        // leave it running.
        const bool seen = QTest::qWaitFor([this] { return m_client->device(radioPath) && m_client->device(radioPath)->rssi; }, 5000);
        await(m_client->stopDiscovery());
        return seen;
    }

    // Needs discoverRadio() first, because the radio's device entry is dereferenced. Returns null
    // if the link is not up within 5 seconds; the connection and its event list are gone by then,
    // so callers check the result before they read the events.
    std::unique_ptr<BleConnection> connectedRadio(QStringList **events)
    {
        auto connection = std::make_unique<BleConnection>(m_client.get());
        *events = recordEvents(*connection);
        // The end of connect() may only mean that the request was taken, as the tests of failed
        // connects show. Only the "connected" event tells that the set-up is complete, hence the
        // wait that follows.
        await(connection->connect(*m_client->device(radioPath)));
        if (!QTest::qWaitFor([&] { return (*events)->contains(QStringLiteral("connected")); }, 5000))
            return nullptr;
        m_manager->setCurrentConnection(connection.get());
        return connection;
    }

private Q_SLOTS:
    void scanListsBondedDevicesFirst()
    {
        QVERIFY(startClient());
        auto scan = await(BleManager::scanDevices(std::chrono::seconds(10)));
        QList<QList<BleScanResult>> lists;
        QObject::connect(scan.get(), &BleScan::results, this, [&lists](const QList<BleScanResult> &l) { lists.append(l); });
        QVERIFY(!m_client->isDiscovering());   // nothing before the caller listens
        scan->listen();
        // The list is published anew as devices become known, so an early one may hold a single
        // device. Only the last list counts, once it has both.
        QTRY_VERIFY_WITH_TIMEOUT(!lists.isEmpty() && lists.last().size() == 2, 5000);
        const QList<BleScanResult> list = lists.last();
        QCOMPARE(list[0].device.path, bondedPath);
        QCOMPARE(list[0].advName, QStringLiteral("ok"));
        // The bonded device is listed without a signal reading: its RSSI is 0, yet it counts as
        // connectable.
        QCOMPARE(list[0].rssi, 0);
        QVERIFY(list[0].connectable);
        QCOMPARE(list[1].device.path, radioPath);
        QCOMPARE(list[1].advName, QStringLiteral("Quorvane-0001"));
        // The RSSI keeps changing while the scan runs, so either value may be the current one. The
        // wait for another list below relies on that change.
        QVERIFY(list[1].rssi == -60 || list[1].rssi == -64);
        // RSSI changes publish the whole list again.
        const int before = lists.size();
        QTRY_VERIFY_WITH_TIMEOUT(lists.size() > before, 5000);
        scan->cancel();
        QTRY_VERIFY(!m_client->isDiscovering());
    }

    void destroyingAScanStopsIt()
    {
        QVERIFY(startClient());
        auto scan = await(BleManager::scanDevices(std::chrono::seconds(10)));
        scan->listen();
        QTRY_VERIFY(m_client->isDiscovering());
        // There is no cancel() here: destroying the scan must be enough to end the discovery. The
        // client learns of the end over the bus, so the check has to wait for it.
        scan.reset();
        QTRY_VERIFY(!m_client->isDiscovering());
    }

    void scanNeedsBluetoothOn_data()
    {
        QTest::addColumn<bool>("bluez");
        QTest::newRow("adapter off") << true;
        QTest::newRow("no bluetoothd") << false;
    }
    void scanNeedsBluetoothOn()
    {
        QFETCH(bool, bluez);
        if (bluez) {
            QVERIFY(m_bluez->start({QStringLiteral("--powered"), QStringLiteral("0")}));
        }
        // The client is made by hand because startClient() would also start the fake, and the
        // second row needs a bus without one.
        m_client = std::make_unique<BluezClient>(FakeBluez::bus());
        BluezClient::setInstance(m_client.get());
        // load() tells only whether bluetoothd is there: true with the adapter off, false without
        // the service. The scan fails with the same text in both rows.
        QCOMPARE(await(m_client->load()), bluez);
        auto scan = probe(BleManager::scanDevices(std::chrono::seconds(10)));
        QTRY_VERIFY(scan->done);
        QCOMPARE(scan->error, QStringLiteral("Exception: Bluetooth must be turned on"));
        // Nothing to disconnect either, and the name is still cleared.
        await(Preferences::bleAutoConnectDeviceName().set(QStringLiteral("x")));
        await(BleManager::disconnect());
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>());
    }

    void disconnectingDropsOnlyRadios_data()
    {
        // The rows differ in what is left to tell a radio by: a BleConnection that holds it, the
        // same with its service list emptied, or only the service it offers when another client
        // connected it.
        QTest::addColumn<QString>("how");
        QTest::newRow("through a BleConnection") << "connection";
        QTest::newRow("through a BleConnection, services unlisted") << "unlisted";
        QTest::newRow("by another client, offering the service") << "other client";
    }
    void disconnectingDropsOnlyRadios()
    {
        QFETCH(QString, how);
        QVERIFY(startClient({QStringLiteral("--headset")}));
        // The headset is connected from the start. It is the bystander that the disconnect must
        // leave alone.
        QVERIFY(m_client->device(headsetPath) && m_client->device(headsetPath)->connected);
        QVERIFY(discoverRadio());
        std::unique_ptr<BleConnection> connection;
        if (how == QLatin1String("other client")) {
            await(m_client->connectDevice(radioPath));
            // No BleConnection exists in this row, so the test waits until BlueZ has resolved the
            // services that mark the device as a radio.
            QTRY_VERIFY(m_client->device(radioPath)->servicesResolved);
        } else {
            QStringList *events = nullptr;
            connection = connectedRadio(&events);
            QVERIFY(connection);
        }
        if (how == QLatin1String("unlisted")) {
            m_bluez->control(QStringLiteral("ForgetRadioUuids"));
            QTRY_VERIFY(m_client->device(radioPath)->uuids.isEmpty());
        }
        // A held radio may reconnect by itself afterwards, so the drops are counted as they happen.
        QStringList dropped;
        // Declared after the list, so it is destroyed first and ends the signal connection before
        // the list that the lambda refers to goes.
        QObject watching;
        QObject::connect(m_client.get(), &BluezClient::deviceChanged, &watching, [this, &dropped](const QString &path) {
            const std::optional<BluezDevice> device = m_client->device(path);
            // deviceChanged comes for other changes too, such as RSSI, so a path is added only
            // when it is seen disconnected, and once at most. A path without a device entry is
            // passed over.
            if (device && !device->connected && !dropped.contains(path))
                dropped.append(path);
        });
        await(Preferences::bleAutoConnectDeviceName().set(QStringLiteral("Quorvane-0001")));
        await(BleManager::disconnect());
        // Comparing with the whole list checks two things at once: the radio was dropped, and no
        // other device was.
        QTRY_COMPARE(dropped, QStringList{radioPath});
        QVERIFY(m_client->device(headsetPath)->connected);
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>());
    }

    void commandRoundTripThroughTheRadio()
    {
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        m_bluez->attachRadio(m_radio);
        // The 8 set on the radio has to come back in the decoded answer, which shows that the
        // reply travelled over the link and through the parser.
        m_radio.device.firmwareProtocolVersion = 8;
        QStringList *events = nullptr;
        auto connection = connectedRadio(&events);
        QVERIFY(connection);
        QVERIFY(connection->isConnected());
        QVERIFY(m_manager->isConnected());
        QList<QByteArray> received;
        connection->on("rx", [&received](const std::any &data) { received.append(std::any_cast<QByteArray>(data)); });
        const DeviceInfoResponse info = await(connection->getDeviceInfo());
        QCOMPARE(info.firmwareProtocolVersion, 8);
        const auto writes = m_bluez->writes();
        // One command makes exactly one write, with the same bytes the radio got, and one "rx"
        // frame. A repeated write or a doubled notification would fail these comparisons.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0].first, m_radio.commands.last());
        QCOMPARE(writes[0].second, QStringLiteral("request"));
        QCOMPARE(received, QList<QByteArray>{FakeRadio::deviceInfoFrame(m_radio.device)});
    }

    void writesGoOutOneAtATime()
    {
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        QStringList *events = nullptr;
        auto connection = connectedRadio(&events);
        QVERIFY(connection);
        // The delay keeps each write open long enough for the next to overlap it. The three sends
        // are started without waiting for each other, so without a queue the second would reach
        // the fake before the first is answered.
        m_bluez->control(QStringLiteral("SetWriteDelay"), {QVariant::fromValue(30u)});
        const QList<QByteArray> frames{hex("16 01"), hex("16 02"), hex("16 03")};
        QList<std::shared_ptr<TaskProbe<bool>>> sends;
        for (const QByteArray &frame : frames)
            sends.append(probe(connection->sendToRadioFrame(frame)));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(sends.cbegin(), sends.cend(), [](const auto &s) { return s->done; }), 5000);
        for (const auto &send : sends)
            QCOMPARE(send->error, QString());
        QList<QByteArray> written;
        for (const auto &w : m_bluez->writes())
            written.append(w.first);
        QCOMPARE(written, frames);
        // The order of the frames alone would not prove that they were queued. The fake's highest
        // count of open writes does: it must stay at 1.
        QCOMPARE(m_bluez->control(QStringLiteral("MaxWritesInFlight")).arguments().value(0).toUInt(), 1u);
    }

    void aFailedWriteFailsTheSendAndKeepsTheLink_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("errorPart");
        // In the first row BlueZ answers the write with an error. In the second it never answers,
        // so the call ends by its own time limit with a NoReply error.
        QTest::newRow("refused") << "fail" << "ATT error";
        QTest::newRow("unanswered past its bound") << "hang" << "NoReply";
    }
    void aFailedWriteFailsTheSendAndKeepsTheLink()
    {
        QFETCH(QString, result);
        QFETCH(QString, errorPart);
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        QStringList *events = nullptr;
        auto connection = connectedRadio(&events);
        QVERIFY(connection);
        if (result == QLatin1String("hang"))
            Clock::setTimeoutScale(0.1);   // the write's own bound is the point
        m_bluez->control(QStringLiteral("SetWriteResult"), {result});
        auto send = probe(connection->sendToRadioFrame(hex("16")));
        QTRY_VERIFY_WITH_TIMEOUT(send->done, 10000);
        QVERIFY2(send->error.contains(errorPart), qPrintable(send->error));
        QVERIFY(connection->isConnected());
        // A failed write is not a link event: the list still holds only the first connect.
        QCOMPARE(*events, QStringList{QStringLiteral("connected")});
    }

    void eachDropHasItsReason_data()
    {
        // "user", "off" and "stop" are handled by the test itself. The other values are names of
        // the fake's control calls and are passed on as they stand, so a new row needs either such
        // a name or its own branch.
        QTest::addColumn<QString>("how");
        QTest::addColumn<BleDisconnectReason>("reason");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("exchangeError");
        QTest::newRow("user") << "user" << BleDisconnectReason::localRequest << "disconnected false"
                              << "Device is not connected";
        QTest::newRow("link lost") << "DropLink" << BleDisconnectReason::linkLost << "disconnected true"
                                   << "The Bluetooth link was lost";
        QTest::newRow("adapter off") << "off" << BleDisconnectReason::adapterOff << "disconnected true"
                                     << "Bluetooth was turned off";
        QTest::newRow("device removed") << "RemoveRadio" << BleDisconnectReason::deviceRemoved << "disconnected true"
                                        << "The Bluetooth device was removed";
        QTest::newRow("bluetoothd gone") << "stop" << BleDisconnectReason::bluetoothdGone << "disconnected true"
                                         << "The Bluetooth service stopped";
    }
    void eachDropHasItsReason()
    {
        QFETCH(QString, how);
        QFETCH(BleDisconnectReason, reason);
        QFETCH(QString, event);
        QFETCH(QString, exchangeError);
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        await(Preferences::bleAutoConnectDeviceName().set(QStringLiteral("Quorvane-0001")));
        QStringList *events = nullptr;
        auto connection = connectedRadio(&events);
        QVERIFY(connection);
        // A drop may delete the link, so it is held by a QPointer and its reason is compared only
        // while it still exists.
        QPointer<BleLink> link = connection->device();
        // An unanswered write keeps the query open, so that the drop finds an exchange to fail.
        m_bluez->control(QStringLiteral("SetWriteResult"), {QStringLiteral("hang")});
        // An exchange in flight fails with the reason of the drop.
        auto query = probe(connection->getDeviceInfo());
        // Waits until the command has reached BlueZ. Otherwise the drop could come before the
        // write, and the query would fail for another cause.
        QTRY_COMPARE(m_bluez->writes().size(), 1);
        if (how == QLatin1String("user"))
            await(connection->disconnect());
        else if (how == QLatin1String("off"))
            m_bluez->control(QStringLiteral("SetAdapterPowered"), {false});
        else if (how == QLatin1String("stop"))
            m_bluez->stop();
        else
            m_bluez->control(how);
        QTRY_VERIFY_WITH_TIMEOUT(events->contains(event), 5000);
        QTRY_VERIFY(query->done);
        QCOMPARE(query->error, exchangeError);
        if (link)
            QCOMPARE(link->disconnectReason(), reason);
        // The events seen on the way down, of the link, the device or the service, must lead to
        // one report and not to one each.
        QCOMPARE(events->count(event), 1);
        QVERIFY(!connection->isConnected());
        QVERIFY(!m_manager->isConnected());
        const bool user = how == QLatin1String("user");
        // Only the user's disconnect forgets the device name and the current connection.
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())).has_value(), !user);
        QCOMPARE(m_manager->currentConnection() == nullptr, user);
    }

    void aLostLinkComesBackWithFramesFlowing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("link lost") << "DropLink";
        QTest::newRow("adapter off and on") << "power";
        QTest::newRow("bluetoothd restarted") << "restart";
    }
    void aLostLinkComesBackWithFramesFlowing()
    {
        QFETCH(QString, how);
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        m_bluez->attachRadio(m_radio);
        QStringList *events = nullptr;
        auto connection = connectedRadio(&events);
        QVERIFY(connection);
        if (how == QLatin1String("DropLink")) {
            m_bluez->control(how);
        } else if (how == QLatin1String("power")) {
            m_bluez->control(QStringLiteral("SetAdapterPowered"), {false});
            // The drop must have been noticed before the power returns, or a quick off and on
            // could pass without the event this test counts.
            QTRY_VERIFY(events->contains(QStringLiteral("disconnected true")));
            m_bluez->control(QStringLiteral("SetAdapterPowered"), {true});
        } else {
            m_bluez->stop();
            QTRY_VERIFY(events->contains(QStringLiteral("disconnected true")));
            QVERIFY(m_bluez->start());
            // The restarted fake needs its radio attached again before a command can be answered.
            // The client is the same object throughout and must find the new service by itself.
            m_bluez->attachRadio(m_radio);
            QTRY_VERIFY(m_client->isAvailable());
            // The new bluetoothd learns of the radio again from a scan.
            QVERIFY(discoverRadio());
        }
        // No connect() is called after the drop: the connection comes back by itself. The full
        // sequence is compared, so a second drop or a repeated "connected" fails the test.
        QTRY_COMPARE_WITH_TIMEOUT(*events, (QStringList{QStringLiteral("connected"), QStringLiteral("disconnected true"),
                                                        QStringLiteral("connected")}),
                                  10000);
        QVERIFY(connection->isConnected());
        // Changed only after the reconnection, so a 6 can come only from an exchange over the new
        // link.
        m_radio.device.firmwareProtocolVersion = 6;
        QCOMPARE(await(connection->getDeviceInfo()).firmwareProtocolVersion, 6);
        // One fresh notification subscription after the reconnection, so one copy of each frame.
        QList<QByteArray> received;
        connection->on("rx", [&received](const std::any &data) { received.append(std::any_cast<QByteArray>(data)); });
        m_radio.push(hex("83"));
        QTRY_COMPARE(received.size(), 1);
        // The wait above ends with the first frame. A copy from a leftover subscription would come
        // right after it, so the count is taken again a little later.
        QTest::qWait(50);
        QCOMPARE(received.size(), 1);
    }

    void aFailedSetUpShowsWhyAndForgetsTheDevice_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no service") << "no-service" << "Exception: Failed to find BLE Service";
        QTest::newRow("no TX") << "no-tx" << "Exception: Failed to find BLE TX Characteristic";
        // With both characteristics missing, the RX message is the one shown; the TX message
        // appears only when TX alone is missing.
        QTest::newRow("neither characteristic") << "no-chars" << "Exception: Failed to find BLE RX Characteristic";
    }
    void aFailedSetUpShowsWhyAndForgetsTheDevice()
    {
        QFETCH(QString, layout);
        QFETCH(QString, failure);
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        // The layout is set before connecting, because the connection looks for the service and
        // its characteristics as part of its set-up.
        m_bluez->control(QStringLiteral("SetGattLayout"), {layout});
        await(Preferences::bleAutoConnectDeviceName().set(QStringLiteral("Quorvane-0001")));
        BleConnection connection(m_client.get());
        QStringList *events = recordEvents(connection);
        await(connection.connect(*m_client->device(radioPath)));
        // connect() ends without an error here, so the prompt is what tells the user of the
        // failure. It comes once, with fixed advice followed by a blank line and the cause.
        QTRY_COMPARE_WITH_TIMEOUT(m_prompt.shown.size(), 1, 5000);
        QCOMPARE(m_prompt.shown[0].title, QStringLiteral("Failed to connect!"));
        QCOMPARE(m_prompt.shown[0].duration, std::chrono::milliseconds(30000));
        QCOMPARE(m_prompt.shown[0].message,
                 QStringLiteral("- The PIN you entered may be wrong.\n- Otherwise, try rebooting your Quorvane device and "
                                "forgetting it from your Bluetooth settings.\n\n")
                     + failure);
        QVERIFY(!connection.allowAutoReconnect());
        QVERIFY(!connection.device());
        // BlueZ itself connected without trouble; it was the set-up that failed. The connection
        // therefore has to drop the link again, or the unusable radio would stay connected.
        QTRY_VERIFY(!m_client->device(radioPath)->connected);
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>());
        QVERIFY(!m_manager->currentConnection());
        QTest::qWait(50);
        // The set-up never completed, so neither "connected" nor "disconnected" may be emitted.
        // The short wait gives a late event time to show.
        QCOMPARE(*events, QStringList());
    }

    void withoutReconnectionARefusedConnectFailsWithBlueZText()
    {
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        m_bluez->control(QStringLiteral("SetConnectResult"), {QStringLiteral("fail")});
        BleConnection connection(m_client.get());
        QStringList *events = recordEvents(connection);
        // A disconnect without reconnection leaves the object asking only once.
        await(connection.disconnect());
        QVERIFY(!connection.allowAutoReconnect());
        auto attempt = probe(connection.connect(*m_client->device(radioPath)));
        QTRY_VERIFY_WITH_TIMEOUT(attempt->done, 5000);
        // With reconnection off, connect() itself fails, and its error is BlueZ's error name
        // followed by its message. Compare the next test, where connect() succeeds and the reason
        // is found on the link.
        QCOMPARE(attempt->error, QStringLiteral("org.bluez.Error.Failed: le-connection-abort-by-local"));
        QCOMPARE(connection.device()->disconnectReason(), BleDisconnectReason::connectFailed);
        QTest::qWait(50);
        QCOMPARE(*events, QStringList());   // no set-up happened, so nothing is emitted
        QVERIFY(m_prompt.shown.isEmpty());
        // The radio goes on refusing, so a retry would raise this count above 1.
        QCOMPARE(m_bluez->connectCalls(), 1u);
    }

    void aFailedConnectIsAskedAgainUntilTheRadioAnswers_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("control");
        // Holds two settings for the same control: the first makes the connect fail before it is
        // asked for, and the last lets the radio answer.
        QTest::addColumn<QVariantList>("afterwards");
        QTest::newRow("BlueZ gave up, then the radio answers")
            << radioPath << "SetConnectResult" << QVariantList{QStringLiteral("fail"), QStringLiteral("ok")};
        QTest::newRow("out of range, then in range")
            << bondedPath << "SetInRange" << QVariantList{QVariantList{bondedPath, false}, QVariantList{bondedPath, true}};
    }
    void aFailedConnectIsAskedAgainUntilTheRadioAnswers()
    {
        QFETCH(QString, device);
        QFETCH(QString, control);
        QFETCH(QVariantList, afterwards);
        // Turns one setting into the argument list of the control call: "fail" becomes a list of
        // one, while the path and false of the out of range row are already a list of two and stay
        // as they are.
        const auto arguments = [](const QVariant &value) {
            return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
        };
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        Clock::setTimeoutScale(0.1);   // the pauses between the attempts are the point
        m_bluez->control(control, arguments(afterwards.first()));
        BleConnection connection(m_client.get());
        QStringList *events = recordEvents(connection);
        // The request is taken at once; BlueZ's answer comes later.
        auto attempt = probe(connection.connect(*m_client->device(device)));
        // With reconnection on, the probe ends without an error even though the radio cannot be
        // reached yet. The failure of each attempt shows only on the link.
        QTRY_VERIFY(attempt->done);
        QCOMPARE(attempt->error, QString());
        QPointer<BleLink> link = connection.device();
        QVERIFY(link);
        QTRY_COMPARE_WITH_TIMEOUT(link->disconnectReason(), BleDisconnectReason::connectFailed, 5000);
        QCOMPARE(link->disconnectText(), QStringLiteral("org.bluez.Error.Failed: le-connection-abort-by-local"));
        // Three calls show that the asking goes on; two could be a single retry. All the while
        // nothing is emitted and no prompt is shown.
        QTRY_VERIFY_WITH_TIMEOUT(m_bluez->connectCalls() >= 3u, 10000);
        QCOMPARE(*events, QStringList());
        QVERIFY(m_prompt.shown.isEmpty());
        // The attempts share one link object, so the pointer taken after the first is still the
        // right one when the radio answers.
        QCOMPARE(connection.device(), link.data());
        m_bluez->control(control, arguments(afterwards.last()));
        QTRY_COMPARE_WITH_TIMEOUT(*events, QStringList{QStringLiteral("connected")}, 10000);
        QVERIFY(connection.isConnected());
        QCOMPARE(link->path(), device);
    }

    void aConnectStillAskedForEndsWithItsDisconnect_data()
    {
        // "hang" leaves the Connect call open, "fail" ends each attempt at once, and "timed out"
        // is made by the test. The second column picks the connection's own disconnect or the one
        // for every radio.
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("how");
        QTest::newRow("unanswered, the connection's disconnect") << "hang" << "connection";
        QTest::newRow("unanswered, every radio's disconnect") << "hang" << "manager";
        QTest::newRow("between two attempts, every radio's disconnect") << "fail" << "manager";
        // The call gave up here while BlueZ goes on asking: only Disconnect ends BlueZ's attempt.
        QTest::newRow("its call timed out, the connection's disconnect") << "timed out" << "connection";
        QTest::newRow("its call timed out, every radio's disconnect") << "timed out" << "manager";
    }
    void aConnectStillAskedForEndsWithItsDisconnect()
    {
        QFETCH(QString, result);
        QFETCH(QString, how);
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        const bool timesOut = result == QLatin1String("timed out");
        // The fake knows no "timed out" result. It is a call that hangs, together with a time
        // limit cut to 0.01 of 30 s, or 0.3 s, so that the caller gives up first.
        m_bluez->control(QStringLiteral("SetConnectResult"), {timesOut ? QStringLiteral("hang") : result});
        if (timesOut)
            Clock::setTimeoutScale(0.01);   // the Connect call's 30 s bound is the point
        BleConnection connection(m_client.get());
        QStringList *events = recordEvents(connection);
        auto attempt = probe(connection.connect(*m_client->device(radioPath)));
        QTRY_VERIFY(attempt->done);
        QCOMPARE(attempt->error, QString());
        QPointer<BleLink> link = connection.device();
        QTRY_VERIFY(m_bluez->connectCalls() >= 1u);
        // The call's bound is set; the pause before asking again now outlasts the test, so the
        // disconnect comes while nothing of ours is in flight.
        if (timesOut)
            Clock::setTimeoutScale(20);
        // Waits until the attempt has ended, so that the disconnect falls into the pause between
        // two attempts. In the "hang" rows the call is meant to be still open.
        if (result != QLatin1String("hang"))
            QTRY_COMPARE_WITH_TIMEOUT(link->disconnectReason(), BleDisconnectReason::connectFailed, 10000);
        // NoReply shows that the caller's own limit ended the call. A refusal by BlueZ would carry
        // an org.bluez error instead.
        if (timesOut)
            QVERIFY2(link->disconnectText().startsWith(QStringLiteral("org.freedesktop.DBus.Error.NoReply")),
                     qPrintable(link->disconnectText()));
        if (how == QLatin1String("connection"))
            await(connection.disconnect());
        else
            await(BleManager::disconnect());
        // Back to normal before the next connect, whose limits and pauses would otherwise be
        // stretched twentyfold in the timed out rows.
        Clock::setTimeoutScale(1);
        QVERIFY(!connection.device());
        QVERIFY(BleConnection::heldConnections().isEmpty());
        // The link that asked is gone, so nothing asks again.
        QTRY_VERIFY(!link);
        QCOMPARE(*events, QStringList());
        QVERIFY(m_prompt.shown.isEmpty());
        QVERIFY(!m_client->device(radioPath)->connected);

        // Nor does BlueZ: the next connect is its own request, and it goes through.
        m_bluez->control(QStringLiteral("SetConnectResult"), {QStringLiteral("ok")});
        BleConnection next(m_client.get());
        QStringList *nextEvents = recordEvents(next);
        await(next.connect(*m_client->device(radioPath)));
        QTRY_COMPARE_WITH_TIMEOUT(*nextEvents, QStringList{QStringLiteral("connected")}, 10000);
    }

    // The shared rows give the restart command, whether the radio refuses it and the error to
    // expect.
    void aRadioThatDropsTheLinkAsItRestartsCompletesTheRestart_data() { addRestartRows("link drops"); }
    void aRadioThatDropsTheLinkAsItRestartsCompletesTheRestart()
    {
        QFETCH(int, command);
        QFETCH(bool, refused);
        QFETCH(QString, error);
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        m_bluez->attachRadio(m_radio);
        if (refused) {
            // A refusal is an answer over a link that stays up, so the operation ends with the
            // row's error and no drop follows.
            m_radio.failingCommands.insert(command, Constants::errorCodes.badState);
        } else {
            // The radio takes the command, sends nothing back and loses the link 200 ms later, so
            // the drop is the only sign of the restart. The fake is the timer's context, so the
            // timer does not fire once the fake is gone.
            m_radio.setHandler(command, [this](FakeRadio &, const QByteArray &) {
                QTimer::singleShot(200, m_bluez.get(), [this] { m_bluez->control(QStringLiteral("DropLink")); });
                return QList<QByteArray>{};
            });
        }
        QStringList *events = nullptr;
        auto connection = connectedRadio(&events);
        QVERIFY(connection);
        // The second outlasts the test, so only the drop or the answer can end the operation.
        Clock::setTimeoutScale(600);
        auto restarting = probe(restart(*connection, command));
        QTRY_VERIFY_WITH_TIMEOUT(restarting->done, 5000);
        QCOMPARE(restarting->error, error);
        // The link drops in just the rows where the radio accepted the command; a refused restart
        // must leave it up.
        QCOMPARE(events->contains(QStringLiteral("disconnected true")), !refused);
    }

    void sendingWithoutALinkFailsButRebootStillCompletes()
    {
        QVERIFY(startClient());
        QVERIFY(discoverRadio());
        QStringList *events = nullptr;
        auto connection = connectedRadio(&events);
        QVERIFY(connection);
        // The user's disconnect also turns reconnection off, so the link does not come back while
        // the test sends.
        await(connection->disconnect());
        const int before = m_bluez->writes().size();
        auto send = probe(connection->sendToRadioFrame(hex("16")));
        QTRY_VERIFY(send->done);
        QCOMPARE(send->error, QStringLiteral("Device is not connected"));
        // Reboot answers nothing and does not depend on its write.
        auto reboot = probe(connection->reboot());
        QTRY_VERIFY_WITH_TIMEOUT(reboot->done, 5000);
        QCOMPARE(reboot->error, QString());
        // Neither the failed send nor the reboot may reach BlueZ without a link, although the
        // reboot reports success.
        QCOMPARE(m_bluez->writes().size(), before);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// here because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(BleConnectionTest)
#include "tst_ble_connection.moc"
