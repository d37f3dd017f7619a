#include "fake_connection.h"
#include "fake_radio.h"
#include "notification_stand_in.h"
#include "private_bus.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/rx_memory_logger.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "services/manager/notification_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/ack_code_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "test_base.h"
#include "test_util.h"
#include "ui/host/dialog_host.h"
#include "ui/screens/main/main_screen_state.h"
#include "unreadable_preferences.h"

#include <QSignalSpy>

namespace {
// Builds a contact whose fields follow from one key byte, so that mixed-up nodes show in a
// comparison. The hops repeat 0xA0 plus that byte: for Alice, 0xA0 + 0x11 gives the path B1 B1,
// padded with zeros to 64 bytes. The path length must therefore lie between 0 and 64, and tests
// cut the path with left(outPathLen) before comparing it.
ContactResponse node(char keyByte, int type, const QString &name, int pathLength = 2)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    c.outPathLen = pathLength;
    c.outPath = QByteArray(pathLength, char(0xA0 + keyByte)) + QByteArray(64 - pathLength, '\0');
    c.advName = name;
    c.lastAdvert = 1700000000;
    return c;
}

// The frame carries just the code and the 32-byte key. A name, type or path that turns up in the
// database after such a push must have come from the radio's own contact list.
QByteArray keyPush(int code, const ContactResponse &contact)
{
    return BufferWriter().writeByte(code).writeBytes(contact.publicKey).toBytes();
}

// An overheard acknowledgement, flood-routed over two hops, as the receive log reports it.
QByteArray heardAck(uint32_t ackCode)
{
    BufferWriter packet;
    // The header byte works out as 0x0D, followed by a path length of 2, the hops A1 and B2, and
    // the code with its lowest byte first: 0xC0FFEE01 goes out as 01 EE FF C0.
    packet.writeByte((3 << 2) | 1).writeByte(2).writeByte(0xA1).writeByte(0xB2).writeUInt32LE(ackCode);
    return BufferWriter().writeByte(Constants::pushCodes.logRxData).writeByte(26).writeByte(-90).writeBytes(packet.toBytes()).toBytes();
}

// The types decide the wording of the notifications expected below: 1 is announced as a contact, 2
// as a repeater and 3 as a room server. The key bytes differ, so even the short key prefixes used
// in messages tell these nodes apart.
const ContactResponse alice = node('\x11', 1, QStringLiteral("Alice"));
const ContactResponse carol = node('\x33', 3, QStringLiteral("Carol's Room"));
const ContactResponse stranger = node('\x44', 1, QStringLiteral("Zed"));
const ContactResponse sentinel = node('\x55', 2, QStringLiteral("Last Hill"));

// The sender is identified by the first six bytes of its key, so its contact has to be known for a
// name to be shown.
ContactMessageRecvResponse messageFrom(const ContactResponse &sender, int txtType, const QString &text, uint32_t at)
{
    ContactMessageRecvResponse m;
    m.pubKeyPrefix = sender.publicKey.left(6);
    m.pathLen = 1;
    m.txtType = txtType;
    m.senderTimestamp = at;
    // A signed post comes from the room, so its writer is named separately by a four-byte key
    // prefix. The writer here is Alice, which is why the room rows expect her name although the
    // text holds just "one" or "two".
    if (txtType == Constants::txtTypes.signedPlain)
        m.roomPostAuthorPubKeyPrefix = alice.publicKey.left(4);
    m.text = text;
    return m;
}

ChannelMessageRecvResponse channelText(const QString &text, uint32_t at)
{
    ChannelMessageRecvResponse m;
    m.channelIdx = 0;
    m.pathLen = 255;
    m.senderTimestamp = at;
    m.text = text;
    return m;
}
} // namespace

// The home screen's handlers of the radio's unsolicited pushes, once the start-up has run.
class MainScreenPushesTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<ConnectionManager> m_connections;
    std::unique_ptr<RequestManager> m_requests;
    // Plays the device: its contacts, channels and queued messages are what the state can fetch,
    // and changing them after the start-up imitates a change on the radio that the database has
    // not yet learned of.
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<NotificationStandIn> m_shown;
    std::unique_ptr<NotificationManager> m_notifications;
    // Created in startUp() rather than in setUp(), and destroyed first in tearDown(), while the
    // managers and the connection still exist.
    std::unique_ptr<MainScreenState> m_state;

    // Asked for anew at each use, so no member of the fixture keeps a reference to the database
    // when tearDown() shuts it down.
    std::shared_ptr<Database> database() const { return DatabaseManager::database(); }

    // Joins summary and body into one string per notification, in the order of arrival, so that
    // one list comparison checks wording, number and order together.
    QStringList shownBodies() const
    {
        QStringList bodies;
        for (const auto &shown : m_shown->notifications)
            bodies << shown.summary + QStringLiteral(": ") + shown.body;
        return bodies;
    }

    // Handlers run as detached tasks: a later push whose effect is seen shows that the earlier one has run.
    void awaitNotifiedSentinel()
    {
        // Usable once per test, since a node discovered before is not announced again. The
        // sentinel is not among the nodes the tests examine, so its line can simply be appended to
        // the expected list.
        m_radio->push(FakeRadio::contactFrame(sentinel, Constants::pushCodes.newAdvert));
        QTRY_VERIFY(shownBodies().contains(QStringLiteral("New Repeater Discovered: Last Hill")));
    }

    // Stores an outgoing message to Alice and remembers its acknowledgement code. Both halves are
    // needed: the row holds the status the tests read, and the remembered code leads from a
    // confirmation back to the row. Needs startUp() to have run, as it uses the current database
    // and the radio's own key.
    qint64 sentMessage(uint32_t ackCode)
    {
        SentResponse sent;
        sent.sendResult = 1;
        sent.expectedAckCrc = ackCode;
        const qint64 id = await(database()->insertOutgoingContactMessage(0, alice.publicKey, m_radio->self.publicKey,
                                                                         1700000500, sent, QStringLiteral("hi"), 0, 3));
        AckCodeManager::rememberContactMessageAckCode(id, ackCode, database()->name());
        return id;
    }
    // The result is dereferenced unchecked, so the id must belong to a stored message, such as one
    // returned by sentMessage().
    QString statusOf(qint64 id) const { return await(database()->getContactMessageById(id))->status; }

protected:
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
        m_bus = std::make_unique<PrivateBus>();
        // Both notification ends below talk over this bus, so the set-up stops here if it did not
        // come up.
        QVERIFY(!m_bus->address().isEmpty());
        m_shown = std::make_unique<NotificationStandIn>(m_bus->connect(QStringLiteral("service")), QStringList{QStringLiteral("body")});
        m_notifications = std::make_unique<NotificationManager>(
            m_bus->connect(QStringLiteral("app")), [] { return ConnectionManager::instance().currentSelfInfo(); });
        NotificationManager::setInstance(m_notifications.get());
        // The codes and the receive log are static and outlive a test. Without clearing them, a
        // code from an earlier test could still match, and the exact log counts checked further
        // down would be off.
        AckCodeManager::clear();
        RxMemoryLogger::clear();
        m_radio = std::make_unique<FakeRadio>();
        // Alice is the one contact a test starts with. Tests that need others on the radio either
        // replace this list before startUp() or append to it afterwards, depending on whether the
        // first sync should see them.
        m_radio->contacts = {alice};
        m_link = std::make_unique<FakeConnection>();
        m_link->responder = m_radio->responder();
        // Closes the loop from the radio to the app: whatever the radio pushes arrives as an
        // incoming frame on the connection. With the link as context object, the forwarding ends
        // when tearDown() destroys the link.
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &frame) { m_link->inject(frame); });
    }

    void tearDown() override
    {
        // The order matters. The state goes first, then the connection is detached and the
        // database shut down, and awaiting the shutdown lets it finish while the managers are
        // still there. The instance pointers are cleared before their owners are reset, so no
        // global pointer refers to a destroyed manager.
        m_state.reset();
        m_connections->setCurrentConnection(nullptr);
        await(DatabaseManager::shutdown());
        NotificationManager::setInstance(nullptr);
        RequestManager::setInstance(nullptr);
        ConnectionManager::setInstance(nullptr);
        m_link.reset();
        m_notifications.reset();
        m_shown.reset();
        m_requests.reset();
        m_connections.reset();
        DialogHost::setInstance(nullptr);
    }

    // The state has to exist before the connection is set, so that it is there to see the radio
    // arrive. Self info alone does not mean that the start-up is over; the second wait covers the
    // rest, so the tests' pushes do not mix with the first sync.
    void startUp()
    {
        m_state = std::make_unique<MainScreenState>();
        m_connections->setCurrentConnection(m_link.get());
        QTRY_VERIFY(m_state->hasSelfInfo());
        await(m_state->waitForStartUps());
    }

private Q_SLOTS:
    // An advert is announced if it leads to a contact the app did not have. Alice was synced at
    // the start-up and stays silent, Carol is fetched and announced, and the stranger, whom the
    // radio cannot supply, leaves no trace.
    void advertsRecordTheHeardPathAndAnnounceNewContacts_data()
    {
        QTest::addColumn<ContactResponse>("heard");
        QTest::addColumn<bool>("onRadio");
        QTest::addColumn<QStringList>("announced");
        QTest::newRow("a stored contact") << alice << true << QStringList{};
        QTest::newRow("a contact the radio added since") << carol << true
                                                        << QStringList{QStringLiteral("New Room Server Discovered: Carol's Room")};
        QTest::newRow("a node the radio does not hold") << stranger << false << QStringList{};
    }
    void advertsRecordTheHeardPathAndAnnounceNewContacts()
    {
        QFETCH(ContactResponse, heard);
        QFETCH(bool, onRadio);
        QFETCH(QStringList, announced);
        startUp();
        // Carol joins the radio's list after the sync, so the database does not know her yet.
        // Alice is in the list already and would be there twice.
        if (onRadio && heard.publicKey != alice.publicKey)
            m_radio->contacts.append(heard);
        m_radio->push(keyPush(Constants::pushCodes.advert, heard));
        if (onRadio) {
            QTRY_VERIFY(await(database()->getDiscoveredContact(heard.publicKey)).has_value());
            const DiscoveredContact row = *await(database()->getDiscoveredContact(heard.publicKey));
            QCOMPARE(row.advName, heard.advName);
            QCOMPARE(row.type, heard.type);
            // The path the advert came by, as the radio reports it.
            QCOMPARE(row.advertPath, std::optional<QByteArray>(heard.outPath.left(heard.outPathLen)));
            QVERIFY(await(database()->getContact(heard.publicKey)).has_value());
        }
        // For the stranger there is no effect to poll for, so the checks for absence below mean
        // something only after this wait.
        awaitNotifiedSentinel();
        QCOMPARE(shownBodies(), announced + QStringList{QStringLiteral("New Repeater Discovered: Last Hill")});
        QCOMPARE(await(database()->getDiscoveredContact(heard.publicKey)).has_value(), onRadio);
        QCOMPARE(await(database()->getContact(heard.publicKey)).has_value(), onRadio);
    }

    // Announcing depends on the discovered list, not on the radio's contacts: Carol is announced
    // in the second row although the radio holds her, and is silent in the third because she was
    // discovered earlier.
    void newAdvertsRecordTheNodeAndAnnounceOnlyUnknownOnes_data()
    {
        QTest::addColumn<bool>("discoveredBefore");
        QTest::addColumn<bool>("onRadio");
        QTest::addColumn<QStringList>("announced");
        const QString carolShown = QStringLiteral("New Room Server Discovered: Carol's Room");
        QTest::newRow("a node heard for the first time") << false << false << QStringList{carolShown};
        QTest::newRow("a contact of the radio heard for the first time") << false << true << QStringList{carolShown};
        QTest::newRow("a node discovered before") << true << false << QStringList{};
    }
    void newAdvertsRecordTheNodeAndAnnounceOnlyUnknownOnes()
    {
        QFETCH(bool, discoveredBefore);
        QFETCH(bool, onRadio);
        QFETCH(QStringList, announced);
        startUp();
        if (discoveredBefore) {
            ContactResponse earlier = carol;
            earlier.advName = QStringLiteral("Carol (old name)");
            // Written straight to the database, under another name, so that the push has something
            // visible to update.
            await(database()->upsertDiscoveredContact(std::nullopt, earlier));
        }
        if (onRadio)
            m_radio->contacts.append(carol);
        m_radio->push(FakeRadio::contactFrame(carol, Constants::pushCodes.newAdvert));
        // Polls the name rather than the presence of the row. In the third case a row exists
        // before the push, and a check for presence would pass before the handler had run.
        QTRY_COMPARE(await(database()->getDiscoveredContact(carol.publicKey)).value_or(DiscoveredContact{}).advName,
                     carol.advName);
        awaitNotifiedSentinel();
        QCOMPARE(shownBodies(), announced + QStringList{QStringLiteral("New Repeater Discovered: Last Hill")});
        const DiscoveredContact row = *await(database()->getDiscoveredContact(carol.publicKey));
        // The path comes from the radio's entry for the node: D3 D3 when the radio holds Carol,
        // and no value when it does not, which is different from an empty path.
        QCOMPARE(row.advertPath, onRadio ? std::optional<QByteArray>(carol.outPath.left(carol.outPathLen)) : std::nullopt);
        // Only the discovered list learns of it; the contacts stay the radio's.
        QVERIFY(!await(database()->getContact(carol.publicKey)).has_value());
    }

    void aBurstOfNewNodesLandsInTheHeardListWithFewNotifications()
    {
        startUp();
        // The whole burst falls within one second of the clock, however long the machine takes for it.
        const auto now = std::make_shared<qint64>(Clock::nowMs());
        // The lambda holds its own share of the counter, so the clock source stays valid after
        // this function returns, while the test can still move the time forward through the same
        // pointer.
        Clock::setSource([now] { return *now; });
        const int heard = 100;
        for (int i = 0; i < heard; ++i)
            m_radio->push(FakeRadio::contactFrame(FakeRadio::numberedContact(1000 + i), Constants::pushCodes.newAdvert));
        // All 100 nodes must be stored, even those that get no notification of their own. Waiting
        // for the handlers to finish afterwards makes the exact count that follows meaningful.
        QTRY_COMPARE(await(database()->select(database()->discoveredContacts())).size(), heard);
        QTRY_VERIFY(!m_state->isHandlingPushes());
        QCOMPARE(m_shown->notifications.size(), NotificationManager::newNodesPerSecond);
        *now += 1000;
        // With N as the limit per second, N nodes are announced singly and the other 100 - N are
        // gathered into one notification, sent once the clock has moved on by a second. That makes
        // N + 1, and the sentinel brings it to N + 2.
        QTRY_COMPARE(m_shown->notifications.size(), NotificationManager::newNodesPerSecond + 1);
        QCOMPARE(shownBodies().last(), QStringLiteral("New Nodes Discovered: %1 nodes heard").arg(heard - NotificationManager::newNodesPerSecond));
        // Nothing more follows once the next node's own notification is through.
        awaitNotifiedSentinel();
        QCOMPARE(m_shown->notifications.size(), NotificationManager::newNodesPerSecond + 2);
    }

    void aPathUpdateSyncsThatContact()
    {
        startUp();
        // Confirms the starting point: the start-up stored the two-hop path, so the length 3 seen
        // later can only come from the sync that the push sets off.
        QCOMPARE(await(database()->getContact(alice.publicKey))->outPathLen, alice.outPathLen);
        m_radio->contacts[0].outPathLen = 3;
        m_radio->contacts[0].outPath = QByteArray::fromHex("0a0b0c") + QByteArray(61, '\0');
        // The push names Alice but does not carry the new path, so the handler has to fetch her
        // contact from the radio again.
        m_radio->push(keyPush(Constants::pushCodes.pathUpdated, alice));
        QTRY_COMPARE(await(database()->getContact(alice.publicKey))->outPathLen, 3);
        QCOMPARE(await(database()->getContact(alice.publicKey))->outPath.left(3), QByteArray::fromHex("0a0b0c"));
    }

    void sendConfirmationsMarkTheirMessageDelivered_data()
    {
        QTest::addColumn<uint32_t>("confirmed");
        QTest::addColumn<QString>("status");
        // The code has its top bit set: read as signed it would miss.
        QTest::newRow("the remembered code") << uint32_t(0xC0FFEE01) << "delivered";
        QTest::newRow("an unknown code") << uint32_t(0x12345678) << "sending";
    }
    void sendConfirmationsMarkTheirMessageDelivered()
    {
        QFETCH(uint32_t, confirmed);
        QFETCH(QString, status);
        startUp();
        // Two messages wait at once. The first is the one under test; the second is confirmed in
        // every row and serves as the marker that the earlier confirmation has been dealt with.
        const qint64 waiting = sentMessage(0xC0FFEE01);
        const qint64 later = sentMessage(0x0BADF00D);
        m_radio->acknowledge(confirmed, 900);
        // Deliveries reach the database in push order, so the later one's shows the first has been handled.
        m_radio->acknowledge(0x0BADF00D, 900);
        QTRY_COMPARE(statusOf(later), QStringLiteral("delivered"));
        QCOMPARE(statusOf(waiting), status);
    }

    // A switch edited by hand into something that is no boolean counts as on, its default: the drain
    // after the start-up stores each message and goes on, and the new node is still taken in.
    void aNotificationSwitchThatCannotBeReadCountsAsOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("announced");
        QTest::newRow("direct messages") << "contact"
                                         << QStringList{QStringLiteral("Alice: one"), QStringLiteral("Alice: two")};
        QTest::newRow("room posts") << "room"
                                    << QStringList{QStringLiteral("Carol's Room: Alice: one"), QStringLiteral("Carol's Room: Alice: two")};
        QTest::newRow("channel messages") << "channel"
                                          << QStringList{QStringLiteral("Public: Bob: one"), QStringLiteral("Public: Bob: two")};
        QTest::newRow("new nodes") << "node" << QStringList{QStringLiteral("New Contact Discovered: Zed")};
    }
    void aNotificationSwitchThatCannotBeReadCountsAsOn()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, announced);
        // Set before the start-up so that the contacts and the channel are synced, and their names
        // are known when the messages arrive.
        m_radio->contacts = {alice, carol};
        ChannelInfoResponse open;
        open.channelIdx = 0;
        open.name = QStringLiteral("Public");
        open.secret = QByteArray(16, '\x5a');
        m_radio->channels = {open};
        QStringList failures;
        QObject scope;
        // Collects the title of each message dialog shown, so that a failure reported to the user
        // fails the test too. The scope object is declared after the list and is therefore
        // destroyed before it, which ends the connection while the list still exists.
        connect(DialogHost::instance(), &DialogHost::messageChanged, &scope, [&failures] {
            if (DialogHost::instance()->messageVisible())
                failures << DialogHost::instance()->messageTitle();
        });
        startUp();
        const QMap<QString, BoolPreference *> switches{
            {QStringLiteral("contact"), &Preferences::isContactMessageNotificationsEnabled()},
            {QStringLiteral("room"), &Preferences::isRoomMessageNotificationsEnabled()},
            {QStringLiteral("channel"), &Preferences::isChannelMessageNotificationsEnabled()},
            {QStringLiteral("node"), &Preferences::isNewContactDiscoveredNotificationsEnabled()}};
        // Stored once the start-up is over, so it is the handling of the following push that meets
        // the unreadable value.
        UnreadablePreferences::store(*switches.value(kind));

        if (kind == QLatin1String("node")) {
            m_radio->push(FakeRadio::contactFrame(stranger, Constants::pushCodes.newAdvert));
            QTRY_VERIFY(await(database()->getDiscoveredContact(stranger.publicKey)).has_value());
        } else {
            for (const auto &[text, at] : {std::pair{"one", 1700000600u}, {"two", 1700000700u}}) {
                const QString shown = QString::fromLatin1(text);
                if (kind == QLatin1String("channel"))
                    m_radio->queueChannelMessage(channelText(QStringLiteral("Bob: ") + shown, at));
                else if (kind == QLatin1String("room"))
                    m_radio->queueContactMessage(messageFrom(carol, Constants::txtTypes.signedPlain, shown, at));
                else
                    m_radio->queueContactMessage(messageFrom(alice, Constants::txtTypes.plain, shown, at));
            }
            // This push is a bare signal of one byte. The messages stay queued on the radio until
            // the drain fetches them one after another.
            m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
            // An empty queue shows that the radio has handed everything over, not that it was
            // saved, hence the separate wait for two stored rows.
            QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
            const auto stored = [this, kind] {
                return kind == QLatin1String("channel") ? await(database()->select(database()->channelMessages())).size()
                                                        : await(database()->select(database()->contactMessages())).size();
            };
            QTRY_COMPARE(stored(), qsizetype(2));
        }
        QTRY_COMPARE(shownBodies(), announced);
        awaitNotifiedSentinel();
        QCOMPARE(shownBodies(), announced + QStringList{QStringLiteral("New Repeater Discovered: Last Hill")});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // Shows that the unreadable value was really met: at least one log entry per announcement,
        // two for messages and one for the node. More are accepted, since the switch may be read
        // more often.
        QVERIFY(UnreadablePreferences::logged(switches.value(kind)->key()) >= announced.size());
    }

    void aMessageHandedOverAfterTheDrainsFetchGaveUpIsStoredOnce()
    {
        startUp();
        QStringList failures;
        QObject scope;
        connect(DialogHost::instance(), &DialogHost::messageChanged, &scope, [&failures] {
            if (DialogHost::instance()->messageVisible())
                failures << DialogHost::instance()->messageTitle();
        });
        m_radio->queueContactMessage(messageFrom(alice, Constants::txtTypes.plain, QStringLiteral("late"), 1700000600));
        m_radio->queueContactMessage(messageFrom(alice, Constants::txtTypes.plain, QStringLiteral("behind"), 1700000700));
        // The radio hands the first message over only once the drain's fetch has given up.
        m_radio->lateAnswers.insert(Constants::commandCodes.syncNextMessage, {.held = true});
        // The fetch's time-out is the point: 15 s as 150 ms.
        Clock::setTimeoutScale(0.01);
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        // The dialog is the visible sign that the fetch gave up. Releasing the answer before this
        // point would test an ordinary, slow delivery instead.
        QTRY_VERIFY(failures.contains(QStringLiteral("Failed to sync messages!")));
        // Normal time-outs return before the held answer is released, so the second drain is not
        // cut short by the 150 ms limit.
        Clock::setTimeoutScale(1.0);
        m_radio->releaseLateAnswers();
        m_radio->queueContactMessage(messageFrom(alice, Constants::txtTypes.plain, QStringLiteral("last"), 1700000800));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        const auto texts = [this] {
            QStringList stored;
            for (const ContactMessage &row : await(database()->select(database()->contactMessages())))
                stored << row.text_;
            return stored;
        };
        // Stored in the radio's order, each once: whatever came twice would be in before the last.
        QTRY_VERIFY(texts().contains(QStringLiteral("last")));
        QCOMPARE(texts(), (QStringList{"late", "behind", "last"}));
        // Exactly one failure is expected, from the first drain; the late answer and the second
        // drain must not raise another.
        QCOMPARE(failures, QStringList{"Failed to sync messages!"});
    }

    // The preference column describes a course of events: "turned off" starts on and "turned on"
    // starts off, each switching after the start-up. The packet is logged whatever the preference
    // says; just the message status depends on it.
    void theReceiveLogKeepsPacketsAndOverheardAcksFollowThePreference_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QByteArray>("push");
        QTest::addColumn<int>("logged");
        QTest::addColumn<QString>("status");
        const QByteArray ack = heardAck(0xC0FFEE01);
        QTest::newRow("marking on") << "on" << ack << 1 << "delivered";
        QTest::newRow("marking off before the start-up") << "off" << ack << 1 << "sending";
        QTest::newRow("marking turned off after the start-up") << "turned off" << ack << 1 << "sending";
        QTest::newRow("marking turned on after the start-up") << "turned on" << ack << 1 << "delivered";
        QTest::newRow("an unknown code") << "on" << heardAck(0x0BADF00D) << 1 << "sending";
        QTest::newRow("marking unreadable, so on") << "unreadable" << ack << 1 << "delivered";
        // A negative path length: nothing parses, nothing is logged.
        QTest::newRow("a packet that does not parse")
            << "on" << BufferWriter().writeByte(Constants::pushCodes.logRxData).writeByte(8).writeByte(-90)
                           .writeByte(0x0D).writeByte(0xFF).toBytes()
            << 0 << "sending";
    }
    void theReceiveLogKeepsPacketsAndOverheardAcksFollowThePreference()
    {
        QFETCH(QString, preference);
        QFETCH(QByteArray, push);
        QFETCH(int, logged);
        QFETCH(QString, status);
        BoolPreference &marking = Preferences::shouldMarkDeliveredForIncompleteAckPath();
        if (preference == QLatin1String("unreadable"))
            UnreadablePreferences::store(marking);
        else
            await(marking.set(preference == QLatin1String("on") || preference == QLatin1String("turned off")));
        startUp();
        const qint64 waiting = sentMessage(0xC0FFEE01);
        // One overheard acknowledgement reads the preference; later changes must still count.
        m_radio->push(heardAck(0x01010101));
        QTRY_COMPARE(RxMemoryLogger::memoryLogs().size(), 1);
        if (preference.startsWith(QLatin1String("turned"))) {
            // The spy is set up before the change so that the signal cannot be missed. Waiting for
            // it ensures that the new value has been published before the next push is handled.
            QSignalSpy published(&marking, &BoolPreference::stream);
            await(marking.set(preference == QLatin1String("turned on")));
            QTRY_COMPARE(published.size(), 1);
        }
        m_radio->push(push);
        // The confirmation of another message shows the push before it has been handled.
        const qint64 later = sentMessage(0x0BADF00D + 1);
        // The marker's code is 0x0BADF00E, one above the code used in the "unknown code" row, so
        // the overheard acknowledgement of that row cannot mark this message by itself.
        m_radio->acknowledge(0x0BADF00D + 1, 900);
        QTRY_COMPARE(statusOf(later), QStringLiteral("delivered"));
        // In the rows that expect "sending" this comparison holds from the start, so it proves
        // something only because the marker message has been confirmed first.
        QTRY_COMPARE(statusOf(waiting), status);
        QCOMPARE(RxMemoryLogger::memoryLogs().size(), 1 + logged);
        if (logged) {
            const RxLogEntry entry = RxMemoryLogger::memoryLogs().last();
            // The byte 26 in the push is read in quarters: 26 / 4 = 6.5. The path check likewise
            // shows that the two hops were split from the code behind them.
            QCOMPARE(entry.push.snr, 6.5);
            QCOMPARE(entry.packet.path, QByteArray::fromHex("a1b2"));
        }
    }
};

// A core application without a GUI is enough, as the state is driven directly and no window is
// opened. It provides the event loop on which the polling checks and the awaited tasks depend.
QTEST_GUILESS_MAIN(MainScreenPushesTest)
#include "tst_main_screen_pushes.moc"
