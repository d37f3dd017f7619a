/*
 * Runs real contact and channel syncs and compares the rows that end up in the database with what
 * the fake radio holds. setUp builds the chain from server to connection to the two managers, and
 * tearDown takes it apart, so a test starts from a freshly filled radio. The tests drive the sync
 * through syncBoth and read the result back through db(). Where traffic matters rather than data,
 * the commands recorded by the fake radio are counted.
 */
#include "fake_radio_server.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"

#include <QSignalSpy>

#include <memory>

// The full contact and channel syncs end to end: TCPConnection against the fake radio on loopback.

namespace {

constexpr int contactCount = 350;
constexpr int slotCount = 40;

// Slots count from 0, so with 40 slots the highest index is 39. It is in this list, which makes
// the last slot a used one.
const QList<int> usedSlots{0, 1, 2, 5, 17, 39};

} // namespace

class RequestManagerSyncTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<FakeRadioServer> m_server;
    // The managers are handed plain pointers to these objects, so ownership stays here and the
    // order of teardown matters.
    std::unique_ptr<TCPConnection> m_connection;
    std::unique_ptr<ConnectionManager> m_connections;
    std::unique_ptr<RequestManager> m_requests;

    void setUp() override
    {
        m_server = std::make_unique<FakeRadioServer>();
        m_server->radio.fillContacts(contactCount);
        m_server->radio.setChannelSlots(slotCount, usedSlots);
        // Pieces of a few bytes at a time, so that frames arrive split as over a real link.
        m_server->chunkSize = 97;
        // The port comes from the running server, which is why the server is created first.
        m_connection = std::make_unique<TCPConnection>(QStringLiteral("127.0.0.1"), m_server->port());
        await(m_connection->connect());
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_connections->setCurrentConnection(m_connection.get());
        await(m_connections->setCurrentSelfInfo(await(m_connection->getSelfInfo()), true));
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
    }

    void tearDown() override
    {
        // The registered instance is a plain pointer, so it is cleared before its object is
        // destroyed.
        RequestManager::setInstance(nullptr);
        m_requests.reset();
        await(DatabaseManager::shutdown());
        m_connections.reset();
        // The server is still alive here, so the connection closes against a peer that exists.
        await(m_connection->disconnect());
        m_connection.reset();
        m_server.reset();
    }

    Database &db() { return *DatabaseManager::database(); }

    QCoro::Task<> syncBoth()
    {
        co_await m_requests->syncContacts();
        co_await m_requests->syncChannels();
    }

private Q_SLOTS:
    void fullSyncIntoAnEmptyDatabaseAndAgain()
    {
        QVERIFY(await(db().getContacts()).isEmpty());
        QVERIFY(await(db().getChannels()).isEmpty());
        await(syncBoth());

        const QList<Contact> contacts = await(db().getContacts());
        QCOMPARE(contacts.size(), contactCount);
        for (int n = 0; n < contactCount; ++n) {
            const ContactResponse expected = FakeRadio::numberedContact(n);
            // Rows are matched by position, so this also relies on getContacts() returning them in
            // the order of their numbers.
            const Contact &row = contacts[n];
            QCOMPARE(row.publicKey, expected.publicKey);
            QCOMPARE(row.advName, expected.advName);
            QCOMPARE(row.type, expected.type);
            QCOMPARE(row.outPathLen, expected.outPathLen);
            QCOMPARE(row.advLat, expected.advLat);
            QCOMPARE(row.lastMod, expected.lastMod);
        }
        const QList<Channel> channels = await(db().getChannels());
        QCOMPARE(channels.size(), slotCount);   // empty slots are stored too
        for (const Channel &row : channels) {
            const bool used = usedSlots.contains(int(row.channelIdx));
            QCOMPARE(row.name, used ? FakeRadio::numberedChannel(int(row.channelIdx)).name : QString());
            QCOMPARE(row.secret, used ? FakeRadio::numberedChannel(int(row.channelIdx)).secret : QByteArray(16, '\0'));
        }

        // A second sync of the same radio leaves every row as it was, and commits no change a watch would see.
        int contactDeliveries = 0;
        int channelDeliveries = 0;
        Subscription watchedContacts = db().watchContacts([&](const QList<Contact> &) { ++contactDeliveries; });
        Subscription watchedChannels = db().watchChannels([&](const QList<Channel> &) { ++channelDeliveries; });
        // Each watch delivers once after subscribing, without any change. Waiting for that keeps a
        // late first delivery from being taken for a change made by the second sync.
        QTRY_VERIFY(contactDeliveries == 1 && channelDeliveries == 1);
        // Set-up and the first sync have already sent commands, so the check below uses the
        // difference.
        const int commandsBefore = int(m_server->radio.commands.size());
        MemoryLogger::clear();
        await(syncBoth());
        QCOMPARE(await(db().getContacts()), contacts);
        QCOMPARE(await(db().getChannels()), channels);
        QVERIFY(MemoryLogger::lines().join('\n').contains("[syncContacts] deleted contacts: 0"));
        QVERIFY(MemoryLogger::lines().join('\n').contains("[syncChannels] deleted channels: 0"));
        // The whole list, one device query, then every slot and the refused one; no single fetches.
        QCOMPARE(int(m_server->radio.commands.size()) - commandsBefore, 1 + 1 + slotCount + 1);
        // Lets queued deliveries run; otherwise an unwanted one could arrive after the counts were
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(contactDeliveries, 1);
        QCOMPARE(channelDeliveries, 1);
    }

    void contactsRemovedOnTheRadioGoAtTheNextSync()
    {
        await(syncBoth());
        // takeAt removes the contact and hands it back, so its key can still be looked up after
        // the sync. 350 rows become 349.
        const QByteArray removed = m_server->radio.contacts.takeAt(10).publicKey;
        m_server->radio.channels.removeLast();   // the radio now has 39 slots
        await(syncBoth());
        QCOMPARE(await(db().getContacts()).size(), contactCount - 1);
        QVERIFY(!await(db().getContact(removed)));
        QCOMPARE(await(db().getChannels()).size(), slotCount - 1);
    }
};

QTEST_GUILESS_MAIN(RequestManagerSyncTest)
#include "tst_request_manager_sync.moc"
