/*
 * Tests what the connection manager publishes and stores as links and the radio's identity change,
 * and which features are derived from the firmware's protocol version. A test hands a fake link to
 * the manager, then emits events on it or lets a fake radio answer its commands. The manager's
 * streams deliver in a later task, so the tests spy on them and wait instead of checking at once.
 * Each test gets a new manager, registered as the shared instance, and the database is shut down
 * afterwards.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/connection/ble_connection.h"
#include "services/manager/connection_manager.h"
#include "services/manager/firmware_version_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>

class ConnectionManagerTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<ConnectionManager> m_manager;

    void setUp() override
    {
        m_manager = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_manager.get());
    }
    void tearDown() override
    {
        m_manager.reset();
        // A database opened by one test must not be there for the next:
        // selfInfoIsStoredAndPublished expects none when it does not ask for one.
        await(DatabaseManager::shutdown());
    }

private Q_SLOTS:
    void connectionNeedsAConnectedLink_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("none") << "none";
        QTest::newRow("link down") << "down";
        QTest::newRow("Bluetooth without a device") << "ble";
    }
    void connectionNeedsAConnectedLink()
    {
        QFETCH(QString, kind);
        FakeConnection fake;
        fake.connected = false;
        BleConnection ble(nullptr);
        // The kind "none" matches neither branch and leaves the manager without any link, the
        // third way of not being connected.
        if (kind == QLatin1String("down"))
            m_manager->setCurrentConnection(&fake);
        else if (kind == QLatin1String("ble"))
            m_manager->setCurrentConnection(&ble);
        QVERIFY(!m_manager->isConnected());
        // The exception is caught by hand because its text is checked as well as its type.
        try {
            m_manager->connection();
            QFAIL("connection() gave a link that is not connected");
        } catch (const DeviceNotConnectedException &e) {
            QCOMPARE(e.text(), QStringLiteral("Device is not connected"));
        }
        // The link's state is looked at on every call: as soon as the same object reports
        // connected, connection() gives it out, with no second hand-over.
        fake.connected = true;
        if (kind == QLatin1String("down")) {
            QCOMPARE(&m_manager->connection(), &fake);
            QVERIFY(m_manager->isConnected());
        }
    }

    void clearingPublishesAbsentAndNoState()
    {
        FakeConnection fake;
        QSignalSpy changed(m_manager.get(), &ConnectionManager::connectionChangedStream);
        QSignalSpy state(m_manager.get(), &ConnectionManager::connectionStateStream);
        // Both hand-overs happen before the event loop runs. They must still arrive as two signals
        // in this order, link first and null second, and not be merged into the latest value.
        m_manager->setCurrentConnection(&fake);
        m_manager->setCurrentConnection(nullptr);
        QCOMPARE(changed.size(), 0);   // delivered in a later task
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed[0][0].value<Connection *>(), &fake);
        QCOMPARE(changed[1][0].value<Connection *>(), nullptr);
        QVERIFY(!m_manager->currentConnection());
        // Gives a state signal the chance to arrive before the count is taken. Clearing the link
        // is not reported as a disconnect.
        QCoreApplication::processEvents();
        QCOMPARE(state.size(), 0);
    }

    void repeatedHandOverReportsEachEventPerHandOver()
    {
        FakeConnection fake;
        QList<bool> states;
        QObject::connect(m_manager.get(), &ConnectionManager::connectionStateStream, this,
                         [&states](bool connected) { states.append(connected); });
        m_manager->setCurrentConnection(&fake);
        // A second hand-over of the same link subscribes to it again and keeps the first
        // subscription. One connected event thus gives true twice, and one disconnected event
        // gives false twice.
        m_manager->setCurrentConnection(&fake);
        fake.emit("connected");
        QTRY_COMPARE(states, (QList<bool>{true, true}));
        fake.emit("disconnected", true);
        QTRY_COMPARE(states, (QList<bool>{true, true, false, false}));
    }

    // Published in a later task, as the other two streams: the connection's own later listeners of the
    // event have run by the time a subscriber hears of it.
    void theStateReachesItsSubscribersAfterTheEventsOtherListeners_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("state");
        QTest::newRow("connected") << "connected" << true;
        QTest::newRow("disconnected") << "disconnected" << false;
    }
    void theStateReachesItsSubscribersAfterTheEventsOtherListeners()
    {
        QFETCH(QString, event);
        QFETCH(bool, state);
        FakeConnection fake;
        // The hand-over comes before the test's own listener is added, so the manager hears the
        // event first. If it published at once, the order would be "on", "listener" and the
        // comparison would fail.
        m_manager->setCurrentConnection(&fake);
        QStringList order;
        fake.on(event, [&order](const std::any &) { order << QStringLiteral("listener"); });
        QObject::connect(m_manager.get(), &ConnectionManager::connectionStateStream, this,
                         [&order](bool connected) { order << (connected ? QStringLiteral("on") : QStringLiteral("off")); });
        // The connected event is emitted without a value and the disconnected one with a value,
        // hence two calls.
        if (state)
            fake.emit(event);
        else
            fake.emit(event, true);
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, (QStringList{QStringLiteral("listener"), state ? QStringLiteral("on") : QStringLiteral("off")}));
    }

    void aTransportThatIsNotCurrentLeavesTheCurrentOne()
    {
        FakeConnection current;
        BleConnection stale(nullptr);
        m_manager->setCurrentConnection(&current);
        // A link can only clear itself: since stale is not the current one, this call changes
        // nothing. A late clean-up of an old link thus cannot remove its successor.
        m_manager->clearCurrentConnection(&stale);
        QCOMPARE(m_manager->currentConnection(), &current);
        m_manager->clearCurrentConnection(&current);
        QVERIFY(!m_manager->currentConnection());
    }

    void selfInfoIsStoredAndPublished_data()
    {
        QTest::addColumn<bool>("initDatabase");
        QTest::newRow("push from the radio") << false;
        QTest::newRow("new connection") << true;
    }
    void selfInfoIsStoredAndPublished()
    {
        QFETCH(bool, initDatabase);
        FakeRadio radio;
        radio.self.name = QStringLiteral("Base");
        radio.self.publicKey = QByteArray(32, char(0xAB));
        QSignalSpy published(m_manager.get(), &ConnectionManager::selfInfoChangedStream);
        QSignalSpy databases(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream);
        await(m_manager->setCurrentSelfInfo(radio.self, initDatabase));
        QCOMPARE(m_manager->currentSelfInfo()->name, QStringLiteral("Base"));
        // Read back from the preferences, as the check above only covers what the manager holds in
        // memory.
        const auto stored = await(PreferenceReads::strict(Preferences::currentSelfInfo()));
        QVERIFY(stored);
        QCOMPARE(stored->publicKey, radio.self.publicKey);
        QTRY_COMPARE(published.size(), 1);
        QCOMPARE(published[0][0].value<SelfInfoResponse>().name, QStringLiteral("Base"));
        // Storing and publishing happen in both rows; only with initDatabase set is a database
        // opened and its change announced.
        QCOMPARE(bool(DatabaseManager::database()), initDatabase);
        QTRY_COMPARE(databases.size(), initDatabase ? 1 : 0);
        // With 0 expected, the waiting comparison above passes at once. Another round of events
        // lets a late or second signal show up before the final count.
        QCoreApplication::processEvents();
        QCOMPARE(databases.size(), initDatabase ? 1 : 0);
    }

    void disconnectWithoutConnectionStillClearsTheDeviceName()
    {
        await(Preferences::bleAutoConnectDeviceName().set(QStringLiteral("Quorvane-0001")));
        // There is no link to take down here, but the stored name has to go all the same.
        await(m_manager->disconnect());
        QCOMPARE(await(PreferenceReads::strict(Preferences::bleAutoConnectDeviceName())), std::optional<QString>());
    }

    void disconnectTakesTheCurrentLinkDown()
    {
        FakeConnection fake;
        m_manager->setCurrentConnection(&fake);
        await(m_manager->disconnect());
        QVERIFY(!fake.connected);
    }

    void firmwareFeatures_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QList<bool>>("expected");   // single fetch, unlimited retries, share position, discover
        // The rows lie around the points where a feature switches on: single fetch at 3, unlimited
        // retries at 4 and discover at 8. Sharing the position is off at 4 and on at 6. Once on, a
        // feature stays on for the higher versions.
        QTest::newRow("2") << 2 << QList<bool>{false, false, false, false};
        QTest::newRow("3") << 3 << QList<bool>{true, false, false, false};
        QTest::newRow("4") << 4 << QList<bool>{true, true, false, false};
        QTest::newRow("6") << 6 << QList<bool>{true, true, true, false};
        QTest::newRow("7") << 7 << QList<bool>{true, true, true, false};
        QTest::newRow("8") << 8 << QList<bool>{true, true, true, true};
        QTest::newRow("255") << 255 << QList<bool>{true, true, true, true};
    }
    void firmwareFeatures()
    {
        QFETCH(int, version);
        QFETCH(QList<bool>, expected);
        FakeRadio radio;
        radio.device.firmwareProtocolVersion = version;
        FakeConnection fake;
        fake.responder = radio.responder();
        m_manager->setCurrentConnection(&fake);
        // A braced list is evaluated from left to right, so each check has its answer before the
        // next one writes its command.
        const QList<bool> got{await(FirmwareVersionManager::isSingleContactFetchSupported()),
                              await(FirmwareVersionManager::isUnlimitedTextMessageRetriesSupported()),
                              await(FirmwareVersionManager::isSharePositionInAdvertSupported()),
                              await(FirmwareVersionManager::isDiscoverRequestResponseSupported())};
        QCOMPARE(got, expected);
        // Nothing is kept: every check asked the radio.
        QCOMPARE(fake.written.size(), 4);
    }

    void firmwareCheckWithoutRadioFails()
    {
        // No link has been handed over. The probe keeps the outcome of the task, so its error can
        // be compared as text once it is done.
        auto check = probe(FirmwareVersionManager::isSingleContactFetchSupported());
        QTRY_VERIFY(check->done);
        QCOMPARE(check->error, QStringLiteral("Device is not connected"));
    }
};

QTEST_GUILESS_MAIN(ConnectionManagerTest)
#include "tst_connection_manager.moc"
