#include "notification_stand_in.h"
#include "private_bus.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/notification_manager.h"
#include "services/ui/navigator.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"

#include <functional>
#include <memory>

namespace {

const QByteArray contactKey = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
// Has to stay the lowercase hex form of contactKey, because expected payloads, navigator entries
// and log lines are built from it.
const QString contactHex = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
const QByteArray roomKey(32, '\x5e');
// A 32-byte key whose first four bytes differ from the filler, so that left(4) gives a distinctive
// author prefix for room posts.
const QByteArray authorKey = QByteArray::fromHex("c0ffee00") + QByteArray(28, '\x11');
const QStringList fullCapabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};

/** Records what a tapped notification asked to open. */
class FakeNavigator : public Navigator
{
public:
    // Entries keep call order and duplicates, so comparing the whole list also reveals a screen
    // opened twice or one that should not have opened.
    QStringList opened;
    QCoro::Task<> openContactConversation(QByteArray publicKey) override
    {
        opened << QStringLiteral("contact ") + HexUtil::bytesToHex(publicKey);
        co_return;
    }
    QCoro::Task<> openChannelConversation(Channel channel) override
    {
        // Records the row id, not the slot, so a test can tell whether a slot number was resolved
        // to the stored channel.
        opened << QStringLiteral("channel %1 %2").arg(channel.id).arg(channel.name);
        co_return;
    }
    QCoro::Task<> openDiscoverScreen() override
    {
        opened << QStringLiteral("discover");
        co_return;
    }
};

// Without a custom name the advertised name is the expected title; with one, the custom name wins.
Contact contact(QByteArray key, QString advName, std::optional<QString> customName = std::nullopt)
{
    Contact c;
    c.publicKey = std::move(key);
    c.advName = std::move(advName);
    c.customName = std::move(customName);
    return c;
}

// The row id and the slot index are separate numbers and tests give them different values, so
// mixing them up shows in the payload. Both switches default to on, leaving only the tests about
// switches to set them.
Channel channel(qint64 id, qint64 idx, QString name, bool onNew = true, bool onMention = true)
{
    Channel c;
    c.id = id;
    c.channelIdx = idx;
    c.name = std::move(name);
    c.isNewMessageNotificationEnabled = onNew;
    c.isSelfMentionNotificationEnabled = onMention;
    return c;
}

// Builds a post that comes from roomKey, identified by its first six bytes. The author prefix is
// optional: std::nullopt stands for a post that names no author, which is a different case from a
// prefix that matches no stored contact.
ContactMessageRecvResponse roomPost(std::optional<QByteArray> authorPrefix, QString text)
{
    ContactMessageRecvResponse message;
    message.pubKeyPrefix = roomKey.left(6);
    message.txtType = 2;
    message.roomPostAuthorPubKeyPrefix = std::move(authorPrefix);
    message.text = std::move(text);
    return message;
}

SelfInfoResponse selfNamed(QString name)
{
    SelfInfoResponse self;
    self.name = std::move(name);
    return self;
}

// Matches a substring, so callers can pass just the stable part of a line. The log is cleared in
// setUp(), which keeps lines from an earlier test from satisfying the check.
bool logged(const QString &line)
{
    return MemoryLogger::lines().filter(line).size() > 0;
}

} // namespace

using Show = std::function<QCoro::Task<>(NotificationManager &)>;
// QTest keeps column values in meta-type storage, so the function type must be declared before
// addColumn<Show>() can use it.
Q_DECLARE_METATYPE(Show)

class NotificationManagerTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<PrivateBus> m_bus;
    // Both this and the manager talk over connections to m_bus, so they have to be released before
    // it; tearDown() does that explicitly.
    std::unique_ptr<NotificationStandIn> m_service;
    std::unique_ptr<NotificationManager> m_manager;
    FakeNavigator m_navigator;
    // Read through the callback given to the manager, so a test changes the known identity by
    // assigning here. std::nullopt means that no identity is known.
    std::optional<SelfInfoResponse> m_self;

    void setUp() override
    {
        MemoryLogger::clear();
        m_self = selfNamed(QStringLiteral("Me"));
        m_navigator.opened.clear();
        Navigator::setInstance(&m_navigator);
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY(!m_bus->address().isEmpty());
    }

    // The order matters: the manager goes first, while the bus it talks to still runs, then the
    // service, and the bus last. The navigator pointer is cleared so that nothing later reaches
    // this object's member through the global instance, and the database shutdown is awaited so
    // that the next test starts without an open one.
    void tearDown() override
    {
        m_manager.reset();
        m_service.reset();
        m_bus.reset();
        Navigator::setInstance(nullptr);
        await(DatabaseManager::shutdown());
    }

    // Puts the service on the bus under its own connection name, announcing the given
    // capabilities. Call it before the first notification unless its absence is what the test is
    // about, since the manager may ask for the capabilities as soon as it is used.
    void startService(QStringList capabilities)
    {
        m_service = std::make_unique<NotificationStandIn>(m_bus->connect(QStringLiteral("service")), capabilities);
        QVERIFY(m_service->isRegistered());
    }

    // Creates the manager on first use, so a test can decide beforehand whether a service is
    // present. Later calls return the same object, which keeps its remembered payloads and
    // capabilities through the test. The callback captures this and reads m_self when called, not
    // when the manager is built.
    NotificationManager &manager()
    {
        if (!m_manager)
            m_manager = std::make_unique<NotificationManager>(m_bus->connect(QStringLiteral("app")),
                                                              [this] { return m_self; });
        return *m_manager;
    }

    // Tests that need stored contacts or channels call this before they trigger the lookup. The
    // returned pointer is the same current database the code under test reaches through
    // DatabaseManager.
    std::shared_ptr<Database> openDatabase()
    {
        await(DatabaseManager::setCurrentDatabase(QString(64, QLatin1Char('d'))));
        return DatabaseManager::database();
    }

    /** Lets every lookup the database was asked for come back, and the coroutines behind it resume. */
    void settle()
    {
        // The rows are discarded; what counts is that this query finishes after the ones asked
        // before it. With no database open there is nothing to wait for, and just the pending
        // events are processed.
        if (auto database = DatabaseManager::database())
            await(database->select(database->channels()));
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // Uses its own manager on a connection that could not be established, instead of the fixture's
    // one on the private bus. Both awaits must return even though no reply can arrive; the log
    // then proves that the failure was noticed.
    void withoutASessionBusEverythingAnswersAtOnce()
    {
        // No bus at all (CI, a bare shell): start-up must not wait for an answer that never comes.
        NotificationManager detached(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                   QStringLiteral("no-bus")),
                                     [] { return std::optional<SelfInfoResponse>(); });
        // Drops whatever construction logged, so the line found below must come from the two
        // calls.
        MemoryLogger::clear();
        await(detached.setupLocalNotifications());
        await(detached.showNotificationForAppLaunch());
        QVERIFY(MemoryLogger::lines().filter(QStringLiteral("GetCapabilities failed")).size() >= 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }

    // Follows one notification through its whole life: shown, clicked, closed and clicked again.
    // The payload is remembered under the id the service handed out, and that id links a later
    // signal back to the conversation.
    void directMessageCarriesItsPayloadAndItsClickOpensTheConversation()
    {
        startService(fullCapabilities);
        await(manager().setupLocalNotifications());
        await(manager().showNotificationForContactMessage(contact(contactKey, QStringLiteral("Alice")),
                                                          QStringLiteral("hello")));
        QCOMPARE(m_service->notifications.size(), 1);
        const auto shown = m_service->notifications.first();
        // In the notification protocol a replaces id of 0 asks for a new notification rather than
        // an update of an existing one.
        QCOMPARE(shown.replacesId, 0u);
        QCOMPARE(shown.summary, QStringLiteral("Alice"));
        QCOMPARE(shown.body, QStringLiteral("hello"));
        // The protocol sends actions as a flat list of key and label pairs, so these two strings
        // are one action. "default" is the key for a click on the notification itself.
        QCOMPARE(shown.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open Notification")}));
        // A single arg() call fills both places marked %1, so the same key appears in group_key
        // and in contact_public_key.
        QCOMPARE(manager().shownPayloads().value(shown.id),
                 QStringLiteral("{\"type\":\"contact.message\",\"group_key\":\"contact:%1\",\"contact_public_key\":\"%1\"}")
                     .arg(contactHex));

        // Another action of the same notification and a click on a notification that is not ours do nothing.
        m_service->invokeAction(shown.id, QStringLiteral("reply"));
        // An id the service has not given out to this manager, like a click on some other
        // application's notification, which the signal also reports.
        m_service->invokeAction(shown.id + 100, QStringLiteral("default"));
        m_service->invokeAction(shown.id, QStringLiteral("default"));
        // The click comes back as a bus signal, so the result is polled for instead of being
        // compared at once.
        QTRY_COMPARE(m_navigator.opened, QStringList{QStringLiteral("contact ") + contactHex});
        QVERIFY(logged(QStringLiteral("[Main] onDidReceiveNotificationResponse")));

        // Once the desktop has closed it, its payload is gone and a late click opens nothing.
        m_service->close(shown.id);
        // Waits until the close signal has been handled, so that the click sent next really meets
        // a forgotten id.
        QTRY_VERIFY(!manager().shownPayloads().contains(shown.id));
        m_service->invokeAction(shown.id, QStringLiteral("default"));
        // Signals arrive in order: once the next notification's click is through, the late one was ignored.
        await(manager().showNotificationForNewContactDiscovered(QStringLiteral("Node"), 2));
        m_service->invokeAction(m_service->notifications.last().id, QStringLiteral("default"));
        // The list is exact: a conversation opened by the late click, or by one of the stray ones
        // above, would leave an additional "contact" entry between or before these.
        QTRY_COMPARE(m_navigator.opened, (QStringList{QStringLiteral("contact ") + contactHex, QStringLiteral("discover")}));
    }

    // Rows describe a limit of three single notifications within any second. Further nodes are
    // counted, and one summary is shown a second after the first of them was held back. Expected
    // strings join summary and body with ": ", the way the test function does.
    void newNodesInABurstBecomeOneNotificationPerSecond_data()
    {
        // When each new node is heard (ms on the clock), and every notification shown in the end.
        QTest::addColumn<QList<qint64>>("heardAt");
        QTest::addColumn<QStringList>("shown");
        const QString single = QStringLiteral("New Repeater Discovered: ");
        const QString burst = QStringLiteral("New Nodes Discovered: ");
        QList<qint64> hundred;
        // Times run from 0 to 99 * 9 = 891 ms, all inside one second, so three are shown singly
        // and 97 are counted.
        for (int i = 0; i < 100; ++i)
            hundred << i * 9;
        QTest::newRow("three in a second: each its own") << QList<qint64>{0, 0, 0}
                                                         << QStringList{single + "n0", single + "n1", single + "n2"};
        QTest::newRow("a hundred in a second") << hundred
                                               << QStringList{single + "n0", single + "n1", single + "n2", burst + "97 nodes heard"};
        // Any second, not a fixed one: the fourth within a second of the first three is held back.
        QTest::newRow("spread, never four within a second")
            << QList<qint64>{0, 400, 800, 1200, 1600, 2000}
            << QStringList{single + "n0", single + "n1", single + "n2", single + "n3", single + "n4", single + "n5"};
        QTest::newRow("the held-back second runs from the first held back")
            << QList<qint64>{0, 10, 20, 900, 1500, 1899, 1900}
            << QStringList{single + "n0", single + "n1", single + "n2", burst + "3 nodes heard", single + "n6"};
        QTest::newRow("a second burst after a quiet spell")
            << QList<qint64>{0, 0, 0, 0, 0, 5000, 5000, 5000, 5000}
            << QStringList{single + "n0", single + "n1", single + "n2", burst + "2 nodes heard",
                           single + "n5", single + "n6", single + "n7", burst + "1 nodes heard"};
    }
    void newNodesInABurstBecomeOneNotificationPerSecond()
    {
        QFETCH(QList<qint64>, heardAt);
        QFETCH(QStringList, shown);
        startService(fullCapabilities);
        const qint64 start = 1700000000000;
        // Shared with the clock source, which holds its own copy of the pointer, so the value
        // stays valid even if the source is read after this function returns.
        const auto now = std::make_shared<qint64>(start);
        Clock::setSource([now] { return *now; });
        for (int i = 0; i < heardAt.size(); ++i) {
            *now = start + heardAt[i];
            // Type 2 is what makes the single titles say "Repeater". The loop index goes into the
            // name, so a row can tell which nodes were shown and which were counted.
            await(manager().showNotificationForNewContactDiscovered(QStringLiteral("n%1").arg(i), 2));
        }
        // The held-back ones are told when their second is over.
        *now += 1000;
        // The summary is not tied to a call awaited here, so its arrival is polled for. Moving the
        // clock by a full second after the last node is enough for any held-back second that is
        // still running.
        QTRY_COMPARE(m_service->notifications.size(), shown.size());
        QStringList seen;
        for (const auto &notification : std::as_const(m_service->notifications))
            seen << notification.summary + QStringLiteral(": ") + notification.body;
        QCOMPARE(seen, shown);
        // A tap on a burst's notification opens the heard nodes, as a single one's does.
        const auto last = m_service->notifications.last();
        // The payload is kept once the service's answer is back.
        QTRY_COMPARE(manager().shownPayloads().value(last.id), QStringLiteral("{\"type\":\"discover\",\"group_key\":\"discover\"}"));
        m_service->invokeAction(last.id, QStringLiteral("default"));
        QTRY_COMPARE(m_navigator.opened, QStringList{QStringLiteral("discover")});
    }

    // Two identical messages from the same contact must not be merged, although they share a group
    // key: the service gets two requests, and both ids keep a payload.
    void everyNotificationIsANewOne()
    {
        startService(fullCapabilities);
        const Contact alice = contact(contactKey, QStringLiteral("Alice"));
        await(manager().showNotificationForContactMessage(alice, QStringLiteral("same")));
        await(manager().showNotificationForContactMessage(alice, QStringLiteral("same")));
        QCOMPARE(m_service->notifications.size(), 2);
        QCOMPARE(m_service->notifications[1].replacesId, 0u);
        QCOMPARE(manager().shownPayloads().size(), 2);
    }

    // Each row holds the call itself, which runs later in the test function once the service and
    // the database are ready. The lambdas therefore capture nothing that belongs to this
    // function's scope by reference.
    void kindsGiveTheirTitleTextAndPayload_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("payload");
        const QString room = HexUtil::bytesToHex(roomKey);
        const QString contactPayload =
            QStringLiteral("{\"type\":\"contact.message\",\"group_key\":\"contact:%1\",\"contact_public_key\":\"%1\"}").arg(contactHex);
        const QString roomPayload =
            QStringLiteral("{\"type\":\"room.message\",\"group_key\":\"room:%1\",\"contact_public_key\":\"%1\"}").arg(room);
        const QString discover = QStringLiteral("{\"type\":\"discover\",\"group_key\":\"discover\"}");

        QTest::newRow("direct message under the custom name")
            << Show([](NotificationManager &m) {
                   return m.showNotificationForContactMessage(contact(contactKey, "Alice", QStringLiteral("Ali")), "hi");
               })
            << "Ali" << "hi" << contactPayload;
        QTest::newRow("room post by a stored author")
            << Show([](NotificationManager &m) {
                   // The prefix is the first four bytes of authorKey, which the test function
                   // stores as "Bob", so the name comes from a lookup by prefix and is put before
                   // the text.
                   return m.showNotificationForRoomMessage(contact(roomKey, "Room"), roomPost(authorKey.left(4), "post"));
               })
            << "Room" << "Bob: post" << roomPayload;
        QTest::newRow("room post by an author nobody knows")
            << Show([](NotificationManager &m) {
                   // No stored contact starts with these bytes, so the lookup finds nothing and
                   // the placeholder name is used. The room's custom name still decides the title.
                   return m.showNotificationForRoomMessage(contact(roomKey, "Room", QStringLiteral("Our room")),
                                                           roomPost(QByteArray::fromHex("deadbeef"), "post"));
               })
            << "Our room" << "Unknown User: post" << roomPayload;
        QTest::newRow("room post without an author prefix")
            << Show([](NotificationManager &m) {
                   return m.showNotificationForRoomMessage(contact(roomKey, "Room"), roomPost(std::nullopt, "post"));
               })
            << "Room" << "Unknown User: post" << roomPayload;
        QTest::newRow("channel message: group by row id, open by slot")
            << Show([](NotificationManager &m) {
                   // With row id 7 and slot 3, the group key must carry 7 and channel_idx must
                   // carry 3, written as a string. The tap handler later searches by that slot.
                   return m.showNotificationForChannelMessage(channel(7, 3, "Public"), "Bob: hey");
               })
            << "Public" << "Bob: hey" << "{\"type\":\"channel.message\",\"group_key\":\"group:7\",\"channel_idx\":\"3\"}";
        // Type 9 has no label of its own and falls back to "Contact", the same as type 1.
        const QList<std::pair<int, const char *>> types{{1, "Contact"}, {2, "Repeater"}, {3, "Room Server"},
                                                        {4, "Sensor"}, {9, "Contact"}};
        for (const auto &[type, label] : types) {
            QTest::addRow("new node of type %d", type)
                << Show([type](NotificationManager &m) { return m.showNotificationForNewContactDiscovered("Node", type); })
                << QStringLiteral("New %1 Discovered").arg(QLatin1String(label)) << "Node" << discover;
        }
        QTest::newRow("launch") << Show([](NotificationManager &m) { return m.showNotificationForAppLaunch(); })
                                << "Quorvane" << "App has been restarted." << "{}";
    }
    void kindsGiveTheirTitleTextAndPayload()
    {
        QFETCH(Show, show);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, payload);
        startService(fullCapabilities);
        const auto database = openDatabase();
        // Only the room post rows depend on this contact, but it is stored for all rows to keep
        // the function uniform.
        await(database->insert(database->contacts(),
                               ContactsCompanion::insert(authorKey, 1, 0, 0, {}, QStringLiteral("Bob"), 0, 0, 0, 0)));
        await(show(manager()));
        QCOMPARE(m_service->notifications.size(), 1);
        QCOMPARE(m_service->notifications[0].summary, title);
        QCOMPARE(m_service->notifications[0].body, text);
        QCOMPARE(manager().shownPayloads().value(m_service->notifications[0].id), payload);
    }

    // Pairs a preference with a call it must be able to silence. The column holds the address of
    // the preference object itself, so the test function switches that object and not a copy.
    void eachKindHasItsSwitch_data()
    {
        QTest::addColumn<BoolPreference *>("preference");
        QTest::addColumn<Show>("show");
        QTest::newRow("direct messages") << &Preferences::isContactMessageNotificationsEnabled()
                                         << Show([](NotificationManager &m) {
                                                return m.showNotificationForContactMessage(contact(contactKey, "A"), "x");
                                            });
        QTest::newRow("room posts") << &Preferences::isRoomMessageNotificationsEnabled()
                                    << Show([](NotificationManager &m) {
                                           return m.showNotificationForRoomMessage(contact(roomKey, "R"),
                                                                                   roomPost(std::nullopt, "x"));
                                       });
        QTest::newRow("channel messages") << &Preferences::isChannelMessageNotificationsEnabled()
                                          << Show([](NotificationManager &m) {
                                                 return m.showNotificationForChannelMessage(channel(1, 0, "C"), "x");
                                             });
        QTest::newRow("new nodes") << &Preferences::isNewContactDiscoveredNotificationsEnabled()
                                   << Show([](NotificationManager &m) {
                                          return m.showNotificationForNewContactDiscovered("N", 2);
                                      });
        // Goes through the WhenEnabled variant, as that is the one tied to this preference; other
        // tests call showNotificationForAppLaunch() without touching the switch.
        QTest::newRow("the launch, switched in the developer menu")
            << &Preferences::isDeveloperNotificationForLaunchEnabled()
            << Show([](NotificationManager &m) { return m.showNotificationForAppLaunchWhenEnabled(); });
    }
    void eachKindHasItsSwitch()
    {
        QFETCH(BoolPreference *, preference);
        QFETCH(Show, show);
        startService(fullCapabilities);
        await(preference->set(false));
        await(show(manager()));
        // The call has been awaited, so an empty list here means that it ended without sending
        // anything, not that a request is still on its way.
        QCOMPARE(m_service->notifications.size(), 0);
        // Read at every notification: switching back on takes effect at once.
        await(preference->set(true));
        await(show(manager()));
        QCOMPARE(m_service->notifications.size(), 1);
    }

    // The new-message switch alone is enough to notify. With it off, the mention switch lets
    // through just texts that contain the own name in the exact "@[name]" form; with both off,
    // even a mention stays silent.
    void channelNotifiesNewMessagesOrMentionsOfTheOwnName_data()
    {
        QTest::addColumn<bool>("onNew");
        QTest::addColumn<bool>("onMention");
        QTest::addColumn<QString>("ownName");   // empty: no identity known
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("notified");
        QTest::newRow("new messages on") << true << false << "Me" << "Bob: hi" << true;
        QTest::newRow("both off, mentioned") << false << false << "Me" << "Bob: @[Me] hi" << false;
        QTest::newRow("mentions only, mentioned") << false << true << "Me" << "Bob: @[Me] hi" << true;
        // The bare name in the text is not a mention; the brackets are required.
        QTest::newRow("mentions only, not mentioned") << false << true << "Me" << "Bob: hi Me" << false;
        QTest::newRow("mentions only, another case") << false << true << "Me" << "Bob: @[me] hi" << false;
        QTest::newRow("mentions only, someone else") << false << true << "Me" << "Bob: @[Meg] hi" << false;
        QTest::newRow("mentions only, no identity") << false << true << "" << "Bob: @[] hi" << false;
    }
    void channelNotifiesNewMessagesOrMentionsOfTheOwnName()
    {
        QFETCH(bool, onNew);
        QFETCH(bool, onMention);
        QFETCH(QString, ownName);
        QFETCH(QString, text);
        QFETCH(bool, notified);
        startService(fullCapabilities);
        // Assigned before the message is handed over, since the manager asks for the identity
        // through its callback when it has to look for a mention.
        m_self = ownName.isEmpty() ? std::nullopt : std::optional(selfNamed(ownName));
        await(manager().showNotificationForChannelMessage(channel(5, 2, "Chat", onNew, onMention), text));
        QCOMPARE(m_service->notifications.size(), notified ? 1 : 0);
    }

    // With "body-markup" announced, the characters <, > and & of the message must be escaped so
    // that the sender's text is displayed and not interpreted; the quotes stay as they are.
    // Without it the body is sent raw, as escapes would be shown literally. Without "actions" the
    // action list must be empty.
    void capabilitiesShapeTheNotification_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        const QString raw = QStringLiteral("<a href=\"x\">click</a> & <b>win</b>");
        const QStringList open{QStringLiteral("default"), QStringLiteral("Open Notification")};
        QTest::newRow("markup and actions")
            << fullCapabilities << "&lt;a href=\"x\"&gt;click&lt;/a&gt; &amp; &lt;b&gt;win&lt;/b&gt;" << open;
        QTest::newRow("plain bodies") << QStringList{"actions", "body"} << raw << open;
        QTest::newRow("no actions") << QStringList{"body", "body-markup"}
                                    << "&lt;a href=\"x\"&gt;click&lt;/a&gt; &amp; &lt;b&gt;win&lt;/b&gt;" << QStringList();
    }
    void capabilitiesShapeTheNotification()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        startService(capabilities);
        // As the application runs: the capabilities are asked once at start-up, then every
        // notification of the session is shaped by the same answer.
        await(manager().setupLocalNotifications());
        // The contact's name contains tags as well, to show that the title passes through
        // unescaped whatever the capabilities say.
        const Contact eve = contact(contactKey, QStringLiteral("<i>Eve</i>"));
        for (int i = 0; i < 3; ++i)
            await(manager().showNotificationForContactMessage(eve, QStringLiteral("<a href=\"x\">click</a> & <b>win</b>")));
        QCOMPARE(m_service->notifications.size(), 3);
        for (const NotificationStandIn::Notification &shown : std::as_const(m_service->notifications)) {
            QCOMPARE(shown.body, body);
            QCOMPARE(shown.actions, actions);
            QCOMPARE(shown.summary, QStringLiteral("<i>Eve</i>"));   // summaries are never markup
        }
    }

    // The manager is used before any service exists, so the bus itself answers with
    // ServiceUnknown. Both calls must still finish, and no payload may be remembered, because no
    // id was given out.
    void noServiceOnTheBusIsLoggedAndTheNextCallTriesAgain()
    {
        await(manager().setupLocalNotifications());
        await(manager().showNotificationForAppLaunch());
        QVERIFY(logged(QStringLiteral("[NotificationManager] GetCapabilities failed: org.freedesktop.DBus.Error.ServiceUnknown")));
        QVERIFY(logged(QStringLiteral("[NotificationManager] Notify failed: org.freedesktop.DBus.Error.ServiceUnknown")));
        QVERIFY(manager().shownPayloads().isEmpty());

        startService(fullCapabilities);
        await(manager().showNotificationForAppLaunch());
        QCOMPARE(m_service->notifications.size(), 1);
        // One action is two strings, key and label. Their presence shows that the capabilities
        // were asked for again after the earlier failure, since without "actions" the list would
        // be empty.
        QCOMPARE(m_service->notifications[0].actions.size(), 2);
    }

    // Feeds payloads straight to the tap handler, without bus or service. A payload that is
    // readable but names nothing to open is ignored quietly; the last column marks those that must
    // also log a decoding error.
    void tapOpensWhatThePayloadNames_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("decodingFails");
        const QString room = HexUtil::bytesToHex(roomKey);
        // The group key is left out here: the type and the public key are enough to find the
        // conversation.
        QTest::newRow("direct message") << QStringLiteral("{\"type\":\"contact.message\",\"contact_public_key\":\"%1\"}").arg(contactHex)
                                        << QStringList{"contact " + contactHex} << false;
        QTest::newRow("room post") << QStringLiteral("{\"type\":\"room.message\",\"contact_public_key\":\"%1\"}").arg(room)
                                   << QStringList{"contact " + room} << false;
        QTest::newRow("direct message without a key") << "{\"type\":\"contact.message\"}" << QStringList() << false;
        // Slot 3 belongs to the second channel stored by the test function, so the expected entry
        // shows row id 2 and not 3.
        QTest::newRow("channel by slot index") << "{\"type\":\"channel.message\",\"channel_idx\":\"3\"}"
                                               << QStringList{"channel 2 Three"} << false;
        QTest::newRow("channel index not a number") << "{\"type\":\"channel.message\",\"channel_idx\":\"three\"}"
                                                    << QStringList() << false;
        QTest::newRow("channel slot not stored") << "{\"type\":\"channel.message\",\"channel_idx\":\"9\"}"
                                                 << QStringList() << false;
        QTest::newRow("heard nodes") << "{\"type\":\"discover\",\"group_key\":\"discover\"}" << QStringList{"discover"}
                                     << false;
        QTest::newRow("launch notification") << "{}" << QStringList() << false;
        QTest::newRow("unknown kind") << "{\"type\":\"weather\"}" << QStringList() << false;
        QTest::newRow("no payload") << "" << QStringList() << false;
        QTest::newRow("not JSON") << "{type:" << QStringList() << true;
        // Valid JSON, but an array at the top level, which is reported in the same way as text
        // that cannot be parsed.
        QTest::newRow("not an object") << "[\"discover\"]" << QStringList() << true;
    }
    void tapOpensWhatThePayloadNames()
    {
        QFETCH(QString, payload);
        QFETCH(QStringList, opened);
        QFETCH(bool, decodingFails);
        const auto database = openDatabase();
        await(database->insert(database->channels(), ChannelsCompanion::insert(1, QStringLiteral("One"), QByteArray(16, '1'))));
        await(database->insert(database->channels(), ChannelsCompanion::insert(3, QStringLiteral("Three"), QByteArray(16, '3'))));
        NotificationManager::onNotificationResponse(payload);
        // The handler returns no task to await, and many rows expect that nothing opens, which
        // polling could not prove. Finishing the outstanding lookups first makes an empty list
        // meaningful.
        settle();
        QCOMPARE(m_navigator.opened, opened);
        QCOMPARE(logged(QStringLiteral("[Main] Error decoding notification payload")), decodingFails);
    }

    // Repeated taps are not merged into one. This kind needs no lookup, so no database is opened.
    void discoverOpensANewScreenEveryTime()
    {
        NotificationManager::onNotificationResponse(QStringLiteral("{\"type\":\"discover\"}"));
        NotificationManager::onNotificationResponse(QStringLiteral("{\"type\":\"discover\"}"));
        QTRY_COMPARE(m_navigator.opened, (QStringList{"discover", "discover"}));
    }

    // Dismissing leaves both the shown notification and its remembered payload in place; the calls
    // are visible only in the log.
    void dismissingAConversationLeavesTheDesktopAlone()
    {
        startService(fullCapabilities);
        await(manager().showNotificationForContactMessage(contact(contactKey, QStringLiteral("Alice")), QStringLiteral("hi")));
        await(manager().dismissNotificationsForContact(contactKey));
        await(manager().dismissNotificationsForChannel(4));
        QVERIFY(logged(QStringLiteral("dismissNotificationsByGroupKey(contact:%1)").arg(contactHex)));
        // A public key alone does not tell a direct contact from a room, so one call covers both
        // group keys.
        QVERIFY(logged(QStringLiteral("dismissNotificationsByGroupKey(room:%1)").arg(contactHex)));
        QVERIFY(logged(QStringLiteral("dismissNotificationsByGroupKey(group:4)")));
        // The notification is still there: its click still opens the conversation.
        m_service->invokeAction(m_service->notifications[0].id, QStringLiteral("default"));
        QTRY_COMPARE(m_navigator.opened.size(), 1);
    }
};

QTEST_GUILESS_MAIN(NotificationManagerTest)
#include "tst_notification_manager.moc"
