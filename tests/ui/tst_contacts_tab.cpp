/*
 * Tests the contacts tab in two ways: the functions for filtering, sorting, searching, labels and
 * empty states run on contacts made by hand, and the live state objects run against a real
 * database and a fake radio. connectHome() links the radio to a home screen state, whose start-up
 * stores the radio's contacts; the tab and its rows then follow that state. Messages, renames and
 * read marks are written straight into the database, and the tests wait until they show up. Time
 * comes from m_now, which moves when a test adds to it, so the order of messages and read marks is
 * fixed.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "ui/host/dialog_host.h"
#include "ui/screens/main/channel_list_item_state.h"
#include "ui/screens/main/contact_list_item_state.h"
#include "ui/screens/main/contacts_tab_state.h"
#include "ui/screens/main/main_screen_state.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {
// Ids come from a counter shared by the whole run, so their values depend on which tests ran
// before and must not be written into expectations. The key repeats the low byte of the id, which
// keeps small sets of rows distinct.
Contact row(const QString &name, int type, qint64 flags = 0)
{
    Contact c;
    static qint64 nextId = 1;
    c.id = nextId++;
    c.publicKey = QByteArray(32, char(c.id));
    c.type = type;
    c.flags = flags;
    c.advName = name;
    return c;
}

// Uses the name the user sees, the custom one if set and otherwise the advertised one. Expected
// lists must therefore name a renamed contact by its custom name.
QStringList names(const QList<Contact> &contacts)
{
    QStringList out;
    for (const Contact &c : contacts)
        out << c.customName.value_or(c.advName);
    return out;
}

// Two of each kind that has a filter, and two sensors; one favourite in every kind but rooms.
QList<Contact> mixedContacts()
{
    // The second argument is the kind: 1 user, 2 repeater, 3 room server, 4 sensor. A third
    // argument of 1 marks a favourite.
    return {row(QStringLiteral("Alice"), 1),   row(QStringLiteral("Bob"), 1, 1),   row(QStringLiteral("Hilltop"), 2),
            row(QStringLiteral("Peak"), 2, 1), row(QStringLiteral("Lounge"), 3),   row(QStringLiteral("Weather"), 4),
            row(QStringLiteral("Soil"), 4, 1)};
}

// A path length of -1 means that no route is known, which the tab shows as "Flood". The
// modification time grows with the key byte, so a contact with a higher byte counts as heard more
// recently: 11 hex gives 1700000017 and 33 hex gives 1700000051.
ContactResponse radioContact(char keyByte, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(64, '\0');
    c.advName = name;
    c.lastAdvert = 1700000000;
    c.lastMod = 1700000000 + keyByte;
    return c;
}

// The message names its sender by the first six key bytes, so contacts used together must differ
// there. The sender's time is the same for every message; what tells them apart in time is m_now,
// which receive() advances.
ContactMessageRecvResponse incoming(const QByteArray &from, const QString &text)
{
    ContactMessageRecvResponse m;
    m.pubKeyPrefix = from.left(6);
    m.pathLen = 0;
    m.txtType = 0;
    m.senderTimestamp = 1700000100;
    m.text = text;
    return m;
}

// The public key decides which database is opened, so two identities with different key bytes keep
// separate contacts and messages.
SelfInfoResponse identity(char keyByte, const QString &name)
{
    SelfInfoResponse self;
    self.publicKey = QByteArray(32, keyByte);
    self.name = name;
    return self;
}
} // namespace

// Lets the data tables of orders() and search() hold whole contact lists in a column.
Q_DECLARE_METATYPE(QList<Contact>)

// The contacts tab's shown list, its rows' unread counts against a real database, and the
// multi-select mode with its deletion run against the fake radio.
class ContactsTabTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<ConnectionManager> m_connections;
    std::unique_ptr<RequestManager> m_requests;
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;
    // Milliseconds, handed to Clock by setUp(). It stands still unless a test or helper moves it.
    qint64 m_now = 1'700'000'000'000;

    // Looked up at each call and not kept, because the current database changes with the identity
    // and is null before the first one is known.
    std::shared_ptr<Database> database() const { return DatabaseManager::database(); }

    // Connects the fake radio and waits until the home screen's start-up has stored its contacts.
    void connectHome(MainScreenState &state)
    {
        // The responder is set before the link becomes current, since the start-up sends its first
        // question as soon as it is connected. The contact count is waited for at the end, because
        // the lists follow the database and may lag behind the start-up. A failed wait leaves this
        // helper only; the calling test goes on.
        m_link->responder = m_radio->responder();
        m_connections->setCurrentConnection(m_link.get());
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QTRY_COMPARE(state.contactCount(), int(m_radio->contacts.size()));
    }

    // Searches by the advertised name, even if a custom one is shown. A name that is not found
    // gives a default contact and no failure, so a misspelt name shows up later, in the caller's
    // checks.
    Contact stored(const MainScreenState &state, const QString &name) const
    {
        for (const Contact &c : state.contacts())
            if (c.advName == name)
                return c;
        return {};
    }

    // Opens the identity's database with one stored contact, as the start-up leaves it.
    Contact openDatabaseWithContact(const SelfInfoResponse &self, const ContactResponse &contact)
    {
        await(m_connections->setCurrentSelfInfo(self, true));
        await(database()->upsertContact(contact));
        // Read back because the row id is given by the database, and the message helpers and row
        // states need the contact as stored. The dereference relies on the upsert just before.
        return *await(database()->getContact(contact.publicKey));
    }

    void receive(const Contact &from, const SelfInfoResponse &self, const QString &text)
    {
        // Moves the clock first, so that each message gets a time of its own, later than earlier
        // messages and read marks.
        m_now += 1000;
        await(database()->insertIncomingContactMessage(self.publicKey, from, incoming(from.publicKey, text)));
    }

    // Stores a message from the user to the contact. The tests use it to show that such messages
    // leave the unread count alone.
    void sendOwn(const Contact &to, const SelfInfoResponse &self)
    {
        m_now += 1000;
        SentResponse sent;
        sent.expectedAckCrc = 7;
        await(database()->insertOutgoingContactMessage(0, to.publicKey, self.publicKey, 1700000200, sent,
                                                       QStringLiteral("mine"), 0));
    }

protected:
    void setUp() override
    {
        // Real radio time-outs: on a loaded machine a scaled one turns a slow answer into a failure.
        Clock::setTimeoutScale(1.0);
        Clock::setSource([this] { return m_now; });
        // A new dialog host for each test, so that no question or message from an earlier one is
        // still visible. It is a child of the test object.
        DialogHost::setInstance(new DialogHost(this));
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
        m_radio = std::make_unique<FakeRadio>();
        // The key bytes 11, 22 and 33 also set the modification times, so the default order is
        // Lounge, Hilltop, Alice, the reverse of this list.
        m_radio->contacts = {radioContact('\x11', 1, QStringLiteral("Alice")),
                             radioContact('\x22', 2, QStringLiteral("Hilltop")),
                             radioContact('\x33', 3, QStringLiteral("Lounge"))};
        // The link is made but not connected: tests first build the states that are to see the
        // connection arrive, or open a database without a radio.
        m_link = std::make_unique<FakeConnection>();
    }

    void tearDown() override
    {
        // The order matters: the connection is dropped and the database shut down while the
        // managers still exist, then the global pointers are cleared before the objects behind
        // them go. The other way round, late work could reach a destroyed manager.
        m_connections->setCurrentConnection(nullptr);
        await(DatabaseManager::shutdown());
        RequestManager::setInstance(nullptr);
        ConnectionManager::setInstance(nullptr);
        m_link.reset();
        m_requests.reset();
        m_connections.reset();
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void filters_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all, sensors too") << QStringList{"all"}
                                          << QStringList{"Alice", "Bob", "Hilltop", "Peak", "Lounge", "Weather", "Soil"};
        QTest::newRow("users") << QStringList{"chat"} << QStringList{"Alice", "Bob"};
        QTest::newRow("repeaters") << QStringList{"repeater"} << QStringList{"Hilltop", "Peak"};
        QTest::newRow("room servers") << QStringList{"room"} << QStringList{"Lounge"};
        QTest::newRow("favourites, a favourite sensor too") << QStringList{"favourite"}
                                                            << QStringList{"Bob", "Peak", "Soil"};
        // Filters are joined by "or": a contact stays if it matches one of them. With chat and
        // room that is Alice, Bob and Lounge.
        QTest::newRow("a stored list of two admits either") << QStringList{"chat", "room"}
                                                            << QStringList{"Alice", "Bob", "Lounge"};
        // "all" wins wherever it stands in the list; the other values then narrow nothing.
        QTest::newRow("all beside another value") << QStringList{"room", "all"}
                                                  << QStringList{"Alice", "Bob", "Hilltop", "Peak", "Lounge", "Weather", "Soil"};
        // A value without a rule matches no contact, and so does an empty list. Showing everything
        // needs "all".
        QTest::newRow("no filter value for sensors") << QStringList{"sensor"} << QStringList{};
        QTest::newRow("empty list") << QStringList{} << QStringList{};
    }

    void filters()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, shown);
        // "none" is not a known order, so the contacts stay as mixedContacts() lists them and the
        // row checks the filter alone.
        QCOMPARE(names(ContactsTabState::search(mixedContacts(), filters, QStringLiteral("none"), {})), shown);
    }

    void orders_data()
    {
        Contact bravo = row(QStringLiteral("bravo"), 1);
        bravo.lastMod = 100;
        bravo.lastMessageSentOrReceivedAt = 5000;
        // Has no message time, unlike the other three, and so has to come last under
        // "latest-messages".
        Contact zulu = row(QStringLiteral("Zulu"), 1);
        zulu.customName = QStringLiteral("alpha");   // sorted by the name it shows
        zulu.lastMod = 300;
        Contact charlie = row(QStringLiteral("Charlie"), 2);   // upper case sorts among the lower
        charlie.lastMod = 200;
        charlie.lastMessageSentOrReceivedAt = 9000;
        Contact delta = row(QStringLiteral("delta"), 3);
        delta.lastMod = 50;
        delta.lastMessageSentOrReceivedAt = 1000;
        const QList<Contact> contacts{bravo, zulu, charlie, delta};

        QTest::addColumn<QList<Contact>>("contacts");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a-z by shown name, any case") << contacts << QStringLiteral("a-z")
                                                     << QStringList{"alpha", "bravo", "Charlie", "delta"};
        // Newest first by modification time: 300, 200, 100, 50.
        QTest::newRow("heard recently") << contacts << QStringLiteral("heard-recently")
                                        << QStringList{"alpha", "Charlie", "bravo", "delta"};
        // Newest first by message time: 9000, 5000, 1000, then the contact without one, although
        // it was heard most recently.
        QTest::newRow("latest messages, none last") << contacts << QStringLiteral("latest-messages")
                                                    << QStringList{"Charlie", "bravo", "delta", "alpha"};
        QTest::newRow("unknown order keeps the query's") << contacts << QStringLiteral("sideways")
                                                         << QStringList{"bravo", "alpha", "Charlie", "delta"};
    }

    void orders()
    {
        QFETCH(QList<Contact>, contacts);
        QFETCH(QString, order);
        QFETCH(QStringList, shown);
        QCOMPARE(names(ContactsTabState::search(contacts, {QStringLiteral("all")}, order, {})), shown);
    }

    void search_data()
    {
        Contact alice = row(QStringLiteral("Alice"), 1);
        alice.publicKey = QByteArray(32, '\x11');
        // Alice's key now begins with ab01 and goes on in 11s; the other contact's is made of 22s
        // and ends in cdcd. The digits that the rows look for thus occur in one key, at a known
        // end.
        alice.publicKey[0] = char(0xab);
        alice.publicKey[1] = char(0x01);
        Contact camp = row(QStringLiteral("Node7"), 2);
        camp.customName = QStringLiteral("Base Camp");
        camp.publicKey = QByteArray(32, '\x22');
        camp.publicKey[30] = char(0xcd);
        camp.publicKey[31] = char(0xcd);
        const QList<Contact> contacts{alice, camp};

        QTest::addColumn<QList<Contact>>("contacts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing typed") << contacts << QString() << QStringList{"Alice", "Base Camp"};
        QTest::newRow("name in another case") << contacts << QStringLiteral("aLI") << QStringList{"Alice"};
        QTest::newRow("the custom name") << contacts << QStringLiteral("camp") << QStringList{"Base Camp"};
        // The search looks at the shown name. A user who types the hidden name finds nothing,
        // although the contact has it.
        QTest::newRow("not the advert name behind a custom one") << contacts << QStringLiteral("node7") << QStringList{};
        // A leading "<" ties the digits to the start of the key and a trailing ">" to its end,
        // matching the way keys are displayed, as "<11111111...11111111>".
        QTest::newRow("key's first digits") << contacts << QStringLiteral("<ab01") << QStringList{"Alice"};
        QTest::newRow("key's first digits in capitals") << contacts << QStringLiteral("<AB01") << QStringList{"Alice"};
        QTest::newRow("key's last digits") << contacts << QStringLiteral("cdcd>") << QStringList{"Base Camp"};
        // The key holds these digits, but at its end. The row fails if the sign is dropped and the
        // digits are looked for anywhere.
        QTest::newRow("last digits are not first digits") << contacts << QStringLiteral("<cdcd") << QStringList{};
        QTest::newRow("digits anywhere in the key") << contacts << QStringLiteral("2222") << QStringList{"Base Camp"};
    }

    void search()
    {
        QFETCH(QList<Contact>, contacts);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QCOMPARE(names(ContactsTabState::search(contacts, {QStringLiteral("all")}, QStringLiteral("none"), text)), shown);
    }

    void searchLabel_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<QString>("label");
        QTest::newRow("one contact") << 1 << QStringList{"all"} << 1 << "Search 1 Contact...";
        // Without a filter the two parts of the label use different numbers: the count is what the
        // search left, 1, while singular or plural goes by all 12 contacts.
        QTest::newRow("noun by all contacts, count by shown") << 1 << QStringList{"all"} << 12 << "Search 1 Contacts...";
        QTest::newRow("one contact, none found") << 0 << QStringList{"all"} << 1 << "Search 0 Contact...";
        // With a single filter the noun goes by the shown number, so 2 gives "Favourites" and 1
        // gives "Favourite", whatever the total.
        QTest::newRow("two favourites") << 2 << QStringList{"favourite"} << 12 << "Search 2 Favourites...";
        QTest::newRow("one favourite") << 1 << QStringList{"favourite"} << 12 << "Search 1 Favourite...";
        QTest::newRow("users") << 3 << QStringList{"chat"} << 12 << "Search 3 Users...";
        QTest::newRow("one user") << 1 << QStringList{"chat"} << 12 << "Search 1 User...";
        QTest::newRow("repeaters") << 0 << QStringList{"repeater"} << 12 << "Search 0 Repeaters...";
        QTest::newRow("one repeater") << 1 << QStringList{"repeater"} << 12 << "Search 1 Repeater...";
        QTest::newRow("one room server") << 1 << QStringList{"room"} << 12 << "Search 1 Room Server...";
        QTest::newRow("room servers") << 4 << QStringList{"room"} << 12 << "Search 4 Room Servers...";
        // Two filters have no noun of their own and fall back to "Contacts", with the plural taken
        // from the total of 5 although 1 is shown.
        QTest::newRow("two values: contacts") << 1 << QStringList{"chat", "room"} << 5 << "Search 1 Contacts...";
    }

    void searchLabel()
    {
        QFETCH(int, shown);
        QFETCH(QStringList, filters);
        QFETCH(int, contacts);
        QFETCH(QString, label);
        QCOMPARE(ContactsTabState::searchLabelFor(shown, filters, contacts), label);
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("actionLabel");
        const QStringList all{"all"};
        QTest::newRow("no radio, no contacts") << false << true << 0 << 0 << QString() << all << "Not Connected"
                                               << "Connect a Quorvane device to continue." << QString();
        // A missing radio matters only when there are no contacts either. With stored ones the
        // list still works, so an empty result is put down to the search.
        QTest::newRow("no radio, stored contacts still searchable")
            << false << true << 3 << 0 << "zz" << all << "No Results" << "No contacts match your search." << "Clear Search";
        QTest::newRow("radio without contacts") << true << true << 0 << 0 << QString() << all << "No Contacts"
                                                << "If someone Adverts, they will show up here." << QString();
        // A filter other than "all" takes precedence over the plain "No Contacts", even if the
        // radio really has none, and offers the way back to the full list.
        QTest::newRow("radio without contacts, another filter")
            << true << true << 0 << 0 << QString() << QStringList{"room"} << "No Results" << "No contacts match your filters."
            << "Show All Contacts";
        // Search text and filter can both be the cause; the search is named first, and clearing it
        // is the offered step.
        QTest::newRow("search before filters") << true << true << 5 << 0 << "zz" << QStringList{"favourite"} << "No Results"
                                               << "No contacts match your search." << "Clear Search";
        // While contacts are being read nothing is claimed, so that "No Contacts" does not flash
        // up before the list fills.
        QTest::newRow("radio, contacts still being read")
            << true << false << 0 << 0 << QString() << all << QString() << QString() << QString();
        // The missing radio is reported even during the read: this check comes before the one for
        // loading.
        QTest::newRow("no radio, contacts still being read") << false << false << 0 << 0 << QString() << all
                                                             << "Not Connected" << "Connect a Quorvane device to continue."
                                                             << QString();
        QTest::newRow("rows shown") << true << true << 5 << 2 << "a" << QStringList{"chat"} << QString() << QString() << QString();
    }

    void emptyStates()
    {
        QFETCH(bool, connected);
        QFETCH(bool, loaded);
        QFETCH(int, contacts);
        QFETCH(int, shown);
        QFETCH(QString, searchText);
        QFETCH(QStringList, filters);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, actionLabel);
        // Runs both steps, from the situation to a state and from the state to its texts, so the
        // table can be written in what the user reads.
        const auto texts = ContactsTabState::emptyTextsFor(
            ContactsTabState::emptyStateFor(connected, loaded, contacts, shown, searchText, filters));
        QCOMPARE(texts.title, title);
        QCOMPARE(texts.message, message);
        QCOMPARE(texts.actionLabel, actionLabel);
    }

    // A connected radio's empty list means "no contacts" only once the file's contacts have been read.
    void theEmptyStateWaitsForTheFirstRead_data()
    {
        QTest::addColumn<bool>("databaseOpen");
        QTest::addColumn<bool>("radioAnswers");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("title");
        QTest::newRow("before the first read") << true << false << false << QString();
        QTest::newRow("after an empty read") << true << true << true << "No Contacts";
        // With no database open there is nothing to read, so the list counts as loaded and the
        // empty state may show at once.
        QTest::newRow("without a database") << false << false << true << "No Contacts";
    }
    void theEmptyStateWaitsForTheFirstRead()
    {
        QFETCH(bool, databaseOpen);
        QFETCH(bool, radioAnswers);
        QFETCH(bool, loaded);
        QFETCH(QString, title);
        m_radio->contacts.clear();
        // Opened ahead of the connection, because in the silent case the start-up never gets as
        // far as learning the radio's identity.
        if (databaseOpen)
            await(m_connections->setCurrentSelfInfo(m_radio->self, true));
        MainScreenState home;
        ContactsTabState tab;
        tab.setMainState(&home);
        if (radioAnswers) {
            connectHome(home);
        } else {
            // A silent radio holds the start-up at its first question, after it has cleared the lists.
            m_connections->setCurrentConnection(m_link.get());
            // The first command on the link shows that the start-up has reached its question.
            // Checking earlier could see the state from before it began.
            QTRY_VERIFY(!m_link->written.isEmpty());
        }
        QVERIFY(home.isConnected());
        QCOMPARE(tab.shownContacts()->loaded(), loaded);
        QCOMPARE(tab.emptyTitle(), title);
        // The held start-up ends here, before its screen state does.
        if (!radioAnswers)
            m_link->dropLink();
    }

    void tabFollowsTheHomeScreenAndStoresItsChoices()
    {
        MainScreenState home;
        connectHome(home);
        MainScreenState *state = &home;
        // Declared after the home state it points to, so it is destroyed first. The other tests
        // keep the same order.
        ContactsTabState tab;
        tab.setMainState(state);
        QCOMPARE(tab.shownCount(), 3);
        QCOMPARE(tab.searchLabel(), QStringLiteral("Search 3 Contacts..."));
        QVERIFY(!tab.isFiltered());
        // Heard recently by default: the radio's last-modified times follow the key bytes.
        QCOMPARE(names(tab.shown()), (QStringList{"Lounge", "Hilltop", "Alice"}));
        ShownContactsModel *model = tab.shownContacts();
        // Row 1 is Hilltop, a repeater, which can be pinged; row 2 is Alice, a user, who cannot.
        // Her "Flood" comes from the path length of -1 in radioContact().
        QCOMPARE(model->data(model->index(1), ShownContactsModel::CanPingRole).toBool(), true);
        QCOMPARE(model->data(model->index(2), ShownContactsModel::CanPingRole).toBool(), false);
        QCOMPARE(model->data(model->index(2), ShownContactsModel::HopsTextRole).toString(), QStringLiteral("Flood"));
        QCOMPARE(model->data(model->index(2), ShownContactsModel::PublicKeyTextRole).toString(),
                 QStringLiteral("<11111111...11111111>"));

        // Rows move instead of being rebuilt, so each row keeps its count and subscriptions.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
        tab.setOrder(QStringLiteral("a-z"));
        QCOMPARE(names(tab.shown()), (QStringList{"Alice", "Hilltop", "Lounge"}));
        QVERIFY(moves.count() > 0);
        // Resets and removals are added up so that one comparison with 0 excludes both. Either of
        // them would throw away row states with their counts.
        QCOMPARE(resets.count() + removals.count(), 0);
        // The choice is stored in the background, so the preference is read again until it has
        // arrived.
        QTRY_COMPARE(await(PreferenceReads::strict(Preferences::orderContactsBy())).value_or(QString()), QStringLiteral("a-z"));

        state->setContactsSearchText(QStringLiteral("zz"));
        QCOMPARE(tab.shownCount(), 0);
        QCOMPARE(tab.emptyAction(), QStringLiteral("clearSearch"));
        QCOMPARE(tab.searchLabel(), QStringLiteral("Search 0 Contacts..."));
        // Cleared before the filter test: a search text takes precedence in the empty state, and
        // the action below would stay "clearSearch".
        state->setContactsSearchText(QString());

        // None of the three contacts is a favourite, so this filter empties the list without
        // needing a search.
        tab.chooseFilter(QStringLiteral("favourite"));
        QVERIFY(tab.isFiltered());
        QCOMPARE(tab.emptyTitle(), QStringLiteral("No Results"));
        QCOMPARE(tab.emptyAction(), QStringLiteral("showAll"));
        QTRY_COMPARE(await(PreferenceReads::strict(Preferences::filterContactsBy())), QStringList{"favourite"});
        tab.showAllContacts();
        QCOMPARE(tab.shownCount(), 3);
        QTRY_COMPARE(await(PreferenceReads::strict(Preferences::filterContactsBy())), QStringList{"all"});
    }

    // The shown list is kept while only other lists change, and made again whenever a contact does.
    void theShownListFollowsEveryStoredChangeOfAContact()
    {
        MainScreenState home;
        connectHome(home);
        ContactsTabState tab;
        tab.setMainState(&home);
        QCOMPARE(names(tab.shown()), (QStringList{"Lounge", "Hilltop", "Alice"}));
        // Storing a channel makes the home screen report changed lists although no contact did.
        // The wait on this spy makes sure the tab has seen that report before its list is
        // compared.
        QSignalSpy changes(&home, &MainScreenState::listsChanged);
        ChannelInfoResponse channel = FakeRadio::numberedChannel(5);
        await(database()->upsertChannel(channel));
        QTRY_VERIFY(changes.count() > 0);
        QCOMPARE(names(tab.shown()), (QStringList{"Lounge", "Hilltop", "Alice"}));

        const Contact alice = stored(home, QStringLiteral("Alice"));
        // The result is the number of rows changed. The rename leaves the contact's place under
        // "heard recently" alone, so the new name appears last, where the old one was.
        QCOMPARE(await(database()->renameContact(QStringLiteral("Aardvark"), alice.publicKey)), 1);
        QTRY_COMPARE(names(tab.shown()), (QStringList{"Lounge", "Hilltop", "Aardvark"}));
        tab.setOrder(QStringLiteral("a-z"));
        QCOMPARE(names(tab.shown()), (QStringList{"Aardvark", "Hilltop", "Lounge"}));
    }

    void unreadCountFollowsMessagesAndReadState()
    {
        const SelfInfoResponse self = identity('\x55', QStringLiteral("Base"));
        const Contact alice = openDatabaseWithContact(self, radioContact('\x11', 1, QStringLiteral("Alice")));
        receive(alice, self, QStringLiteral("one"));
        receive(alice, self, QStringLiteral("two"));
        sendOwn(alice, self);   // the user's own messages are never unread
        QList<int> reports;
        ContactListItemState item;
        item.setContact(alice);
        // Set before initState(), so that the first count to come from the database is caught as
        // well.
        item.setOnUnreadCountChanged([&reports](int count) { reports << count; });
        item.initState();
        // Without a read state every message from the contact counts.
        QTRY_COMPARE(item.unreadCount(), 2);
        // One report for two messages: both were stored before the row started, and the initial 0
        // is not reported.
        QCOMPARE(reports, QList<int>{2});
        QVERIFY(item.showsBadge());

        // The read mark must be later than the messages. With the clock standing still it would
        // get the same time as the last one.
        m_now += 1000;
        await(database()->updateContactMessagesReadState(alice.publicKey));
        QTRY_COMPARE(item.unreadCount(), 0);
        QCOMPARE(reports, (QList<int>{2, 0}));
        QVERIFY(!item.showsBadge());

        // An own message leaves the count at 0 and is not reported; the next received one is.
        sendOwn(alice, self);
        receive(alice, self, QStringLiteral("three"));
        QTRY_COMPARE(item.unreadCount(), 1);
        // The list pins the reports as well as the count: a needless one after the own message
        // would appear as a second 0.
        QCOMPARE(reports, (QList<int>{2, 0, 1}));
    }

    void rowWithoutDatabaseWaitsForOne()
    {
        const SelfInfoResponse self = identity('\x55', QStringLiteral("Base"));
        const ContactResponse aliceOnRadio = radioContact('\x11', 1, QStringLiteral("Alice"));
        QList<int> reports;
        ContactListItemState item;
        Contact alice;
        // Filled in by hand, because no database is open yet that could assign an id or return a
        // stored contact.
        alice.id = 1;
        alice.publicKey = aliceOnRadio.publicKey;
        alice.type = 1;
        item.setContact(alice);
        item.setOnUnreadCountChanged([&reports](int count) { reports << count; });
        item.initState();
        QVERIFY(!database());
        QCOMPARE(item.unreadCount(), 0);
        QVERIFY(!item.showsBadge());

        // The database opens later: the row subscribes to it and counts from its first results.
        const Contact stored = openDatabaseWithContact(self, aliceOnRadio);
        receive(stored, self, QStringLiteral("hello"));
        QTRY_COMPARE(item.unreadCount(), 1);
        QCOMPARE(reports, QList<int>{1});

        // Another identity's database replaces it: the count follows the new file.
        const SelfInfoResponse other = identity('\x66', QStringLiteral("Field"));
        // The same contact key exists in the second database but without messages, so the count
        // has to fall from 1 to 0. A row still tied to the first file would stay at 1.
        const Contact there = openDatabaseWithContact(other, aliceOnRadio);
        QTRY_COMPARE(item.unreadCount(), 0);
        QCOMPARE(reports, (QList<int>{1, 0}));
        receive(there, other, QStringLiteral("a"));
        receive(there, other, QStringLiteral("b"));
        QTRY_COMPARE(item.unreadCount(), 2);
        // Just the last report is compared: the two messages may be seen one by one, as 1 and 2,
        // or together as 2.
        QCOMPARE(reports.last(), 2);
    }

    void badgeOnlyForUsersAndRoomServers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("showUnreadCount");
        QTest::addColumn<bool>("badge");
        QTest::newRow("user") << 1 << true << true;
        QTest::newRow("room server") << 3 << true << true;
        QTest::newRow("repeater") << 2 << true << false;
        QTest::newRow("sensor") << 4 << true << false;
        // Same contact kind as the first row, but the list has switched the badge off, as during
        // multi-select.
        QTest::newRow("user while selecting") << 1 << false << false;
    }

    void badgeOnlyForUsersAndRoomServers()
    {
        QFETCH(int, type);
        QFETCH(bool, showUnreadCount);
        QFETCH(bool, badge);
        const SelfInfoResponse self = identity('\x55', QStringLiteral("Base"));
        const Contact contact = openDatabaseWithContact(self, radioContact('\x22', type, QStringLiteral("Node")));
        // A message is stored for repeaters and sensors too, so a missing badge comes from the
        // kind and not from a count of 0.
        receive(contact, self, QStringLiteral("reply"));
        QList<int> reports;
        ContactListItemState item;
        item.setContact(contact);
        item.setShowUnreadCount(showUnreadCount);
        item.setOnUnreadCountChanged([&reports](int count) { reports << count; });
        item.initState();
        // The count is reported whatever the badge does.
        QTRY_COMPARE(reports, QList<int>{1});
        QCOMPARE(item.showsBadge(), badge);
    }

    void rowsCountEveryTypeAndTheDotOnlyUsers()
    {
        MainScreenState home;
        connectHome(home);
        MainScreenState *state = &home;
        // Messages are filed under the identity that opened the database, which here is the fake
        // radio's own and not one made by identity().
        const SelfInfoResponse self = m_radio->self;
        const Contact hilltop = stored(*state, QStringLiteral("Hilltop"));
        const Contact alice = stored(*state, QStringLiteral("Alice"));
        receive(hilltop, self, QStringLiteral("pong"));
        ContactListItemState repeaterRow;
        repeaterRow.setContact(hilltop);
        repeaterRow.initState();
        QTRY_COMPARE(repeaterRow.unreadCount(), 1);
        // The row counts the repeater's message, but the tab's dot must stay off for it. Once the
        // row shows 1, the change has reached the counts, so the dot is not just late.
        QVERIFY(!state->anyUnreadContacts());

        ContactListItemState userRow;
        userRow.setContact(alice);
        userRow.initState();
        for (int i = 0; i < 3; ++i)
            receive(alice, self, QStringLiteral("hi"));
        QTRY_COMPARE(userRow.unreadCount(), 3);
        // Waited for on its own, as the row's count and the dot need not change in the same step.
        QTRY_VERIFY(state->anyUnreadContacts());
        m_now += 1000;
        await(database()->updateContactMessagesReadState(alice.publicKey));
        QTRY_VERIFY(!state->anyUnreadContacts());
    }

    void rowsReadTheSharedCountsAndWatchNothingOfTheirOwn()
    {
        MainScreenState home;
        connectHome(home);
        const SelfInfoResponse self = m_radio->self;
        // Taken after the start-up has finished, when the home screen's own watches are in place.
        // The rows created below must not raise this number.
        const qsizetype homeWatches = database()->activeWatchCount();
        std::vector<std::unique_ptr<ContactListItemState>> rows;
        // Ten copies of three contacts make 30 rows, enough that even one watch per row could not
        // go unnoticed.
        for (int copy = 0; copy < 10; ++copy) {
            for (const Contact &contact : home.contacts()) {
                rows.push_back(std::make_unique<ContactListItemState>());
                rows.back()->setContact(contact);
                rows.back()->initState();
            }
        }
        std::vector<std::unique_ptr<ChannelListItemState>> channelRows;
        for (const Channel &channel : home.channels()) {
            channelRows.push_back(std::make_unique<ChannelListItemState>());
            channelRows.back()->setChannel(channel);
        }
        // However many rows there are, a change re-runs the home screen's watches only.
        QCOMPARE(database()->activeWatchCount(), homeWatches);

        const Contact alice = stored(home, QStringLiteral("Alice"));
        receive(alice, self, QStringLiteral("hi"));
        receive(alice, self, QStringLiteral("again"));
        for (const auto &row : rows) {
            // All ten copies of Alice's row must reach 2, and the rows of the other two contacts
            // must stay at 0, which shows that the shared counts are kept by contact.
            const int expected = row->contactId() == alice.id ? 2 : 0;
            QTRY_COMPARE(row->unreadCount(), expected);
        }
    }

    void multiSelectEntersTogglesAndLeaves()
    {
        MainScreenState home;
        connectHome(home);
        MainScreenState *state = &home;
        ContactsTabState tab;
        tab.setMainState(state);
        // Ids are handed to the tab as double, which holds whole numbers exactly up to 2^53.
        const qint64 alice = stored(*state, QStringLiteral("Alice")).id;
        const qint64 hilltop = stored(*state, QStringLiteral("Hilltop")).id;
        const qint64 lounge = stored(*state, QStringLiteral("Lounge")).id;

        tab.tapContact(double(alice));   // outside the mode a tap selects nothing
        QVERIFY(!state->isContactMultiSelectMode());
        tab.longPressContact(double(alice));
        QVERIFY(state->isContactMultiSelectMode());
        QCOMPARE(state->selectedContactCount(), 1);
        // The contact is not yet selected, so a long press that also toggled would raise the count
        // to 2.
        tab.longPressContact(double(hilltop));   // a long press in the mode does nothing
        QCOMPARE(state->selectedContactCount(), 1);
        tab.tapContact(double(hilltop));
        tab.tapContact(double(lounge));
        QCOMPARE(state->selectedContactCount(), 3);
        // The row number is looked up, since it depends on the sort order. The contact is found by
        // equality, so it has to be fetched again in its stored form.
        const int selectedRow = int(tab.shown().indexOf(stored(*state, QStringLiteral("Lounge"))));
        QVERIFY(tab.shownContacts()->data(tab.shownContacts()->index(selectedRow), ShownContactsModel::IsSelectedRole).toBool());
        tab.tapContact(double(alice));
        tab.tapContact(double(hilltop));
        QVERIFY(state->isContactMultiSelectMode());
        // Removing the last selected contact ends the mode. With the first two removals, 3 to 2
        // and 2 to 1, it has to go on.
        tab.tapContact(double(lounge));
        QVERIFY(!state->isContactMultiSelectMode());
        QCOMPARE(state->selectedContactCount(), 0);

        // Back leaves the mode first and does not minimise.
        QSignalSpy minimise(state, &MainScreenState::minimiseRequested);
        tab.longPressContact(double(lounge));
        state->handleBack();
        QVERIFY(!state->isContactMultiSelectMode());
        QCOMPARE(minimise.count(), 0);
        // The first back was used up by leaving the mode; with nothing left to close, the second
        // one asks to minimise.
        state->handleBack();
        QCOMPARE(minimise.count(), 1);
    }

    void theSelectionSurvivesAReconnectButNotAnotherRadio()
    {
        MainScreenState home;
        connectHome(home);
        ContactsTabState tab;
        tab.setMainState(&home);
        tab.longPressContact(double(stored(home, QStringLiteral("Alice")).id));
        QVERIFY(home.isContactMultiSelectMode());

        // The same radio again: the selection stays, as the order and filters do.
        m_connections->setCurrentConnection(nullptr);
        FakeConnection again;
        // A new link to the same fake radio. The public key is unchanged, so it counts as the same
        // radio and opens the same database.
        again.responder = m_radio->responder();
        m_connections->setCurrentConnection(&again);
        QTRY_VERIFY(!again.written.isEmpty());   // its start-up has begun
        // Needs the wait above it: before the reconnect has begun its start-up there may be
        // nothing to wait for, and the checks would see the old state.
        await(home.waitForStartUps());
        QVERIFY(home.hasSelfInfo());
        QVERIFY(home.isContactMultiSelectMode());
        QCOMPARE(home.selectedContactCount(), 1);

        // Another radio: its database has other rows under the same ids.
        m_connections->setCurrentConnection(nullptr);
        // A changed key is what makes this another radio. Keeping the selected ids would be
        // dangerous here, since a deletion would then hit unrelated contacts.
        m_radio->self.publicKey = QByteArray(32, '\x5e');
        FakeConnection other;
        other.responder = m_radio->responder();
        m_connections->setCurrentConnection(&other);
        QTRY_VERIFY(!home.isContactMultiSelectMode());
        QTRY_VERIFY(home.hasSelfInfo());
        await(home.waitForStartUps());
        QCOMPARE(home.selectedContactCount(), 0);
        // The link is a local object and ends with this function, so it is taken out of use first.
        m_connections->setCurrentConnection(nullptr);
    }

    void deletingTheSelection_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("result");
        QTest::newRow("one") << QStringList{"Hilltop"} << "Delete 1 Contact" << "Deleted 1 Contact";
        QTest::newRow("two") << QStringList{"Alice", "Lounge"} << "Delete 2 Contacts" << "Deleted 2 Contacts";
    }

    void deletingTheSelection()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, question);
        QFETCH(QString, result);
        MainScreenState home;
        connectHome(home);
        MainScreenState *state = &home;
        ContactsTabState tab;
        tab.setMainState(state);
        // The keys are noted now, because after the deletion the contacts can no longer be looked
        // up by name.
        QHash<QString, QByteArray> keys;
        for (const QString &name : std::as_const(selected))
            keys.insert(name, stored(*state, name).publicKey);
        // The long press enters the mode and takes the first contact, the taps add the rest. The
        // order in the table is therefore the order of selection, which the check of the removals
        // relies on.
        tab.longPressContact(double(stored(*state, selected.first()).id));
        for (const QString &name : selected.mid(1))
            tab.tapContact(double(stored(*state, name).id));
        // Marks the end of the start-up's commands, so that only later ones are searched for
        // removals.
        const int commandsBefore = int(m_radio->commands.size());

        // Started by a probe and not awaited, because the deletion stops at its question until the
        // test answers it; awaiting it here would block.
        auto run = probe(tab.deleteSelection());
        auto *host = DialogHost::instance();
        QTRY_VERIFY(host->confirmVisible());
        QCOMPARE(host->confirmTitle(), question);
        QCOMPARE(host->confirmText(),
                 QStringLiteral("Are you sure you want to delete the selected contacts? This can not be undone!"));
        QVERIFY(tab.isDeletingContacts());
        QVERIFY(probe(tab.deleteSelection())->done);   // a second press while busy asks nothing
        host->answerConfirm(true);
        QTRY_VERIFY(run->done);
        QVERIFY(run->error.isEmpty());

        // Last selected first.
        QStringList removed;
        for (const QByteArray &command : m_radio->commands.mid(commandsBefore))
            if (command.at(0) == char(Constants::commandCodes.removeContact))
                removed << keys.key(command.mid(1, 32));
        // The commands must come in the reverse of the selection: Alice then Lounge selected gives
        // Lounge then Alice removed. The loop above turned the 32 key bytes after the command code
        // back into names.
        std::reverse(selected.begin(), selected.end());
        QCOMPARE(removed, selected);
        for (const QString &name : std::as_const(selected))
            QVERIFY(!await(database()->getContact(keys.value(name))).has_value());
        // Three contacts were stored, so two remain after deleting one and one after deleting two.
        // This also catches a deletion that takes too much.
        QCOMPARE(await(database()->getContacts()).size(), 3 - selected.size());
        QVERIFY(!state->isContactMultiSelectMode());
        QCOMPARE(host->messageTitle(), QStringLiteral("Success"));
        QCOMPARE(host->messageText(), result);
        QVERIFY(!tab.isDeletingContacts());
    }

    void aFailedDeletionStopsWithTheRestSelected()
    {
        MainScreenState home;
        connectHome(home);
        MainScreenState *state = &home;
        ContactsTabState tab;
        tab.setMainState(state);
        const Contact alice = stored(*state, QStringLiteral("Alice"));
        const Contact hilltop = stored(*state, QStringLiteral("Hilltop"));
        const Contact lounge = stored(*state, QStringLiteral("Lounge"));
        tab.longPressContact(double(alice.id));
        tab.tapContact(double(hilltop.id));
        // Lounge is selected last and so is deleted first. Then comes Hilltop, which the radio
        // refuses, and Alice is never reached.
        tab.tapContact(double(lounge.id));
        // The radio has forgotten Hilltop: its removal is refused.
        m_radio->contacts.removeIf([&hilltop](const ContactResponse &c) { return c.publicKey == hilltop.publicKey; });

        auto run = probe(tab.deleteSelection());
        auto *host = DialogHost::instance();
        QTRY_VERIFY(host->confirmVisible());
        QCOMPARE(host->confirmTitle(), QStringLiteral("Delete 3 Contacts"));
        host->answerConfirm(true);
        QTRY_VERIFY(run->done);

        QCOMPARE(host->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(host->messageText(), QStringLiteral("error"));   // the radio refused the command
        QVERIFY(state->isContactMultiSelectMode());
        // Each contact leaves the selection once it is deleted, so 3 becomes 2. The user can try
        // again with what is left.
        QCOMPARE(state->selectedContactCount(), 2);
        QVERIFY(state->isContactSelected(alice.id));
        QVERIFY(state->isContactSelected(hilltop.id));
        QVERIFY(!await(database()->getContact(lounge.publicKey)).has_value());
        QVERIFY(await(database()->getContact(alice.publicKey)).has_value());
        // The refusal keeps the stored row: a contact is not removed from the database unless the
        // radio has accepted its removal.
        QVERIFY(await(database()->getContact(hilltop.publicKey)).has_value());
        // Of three contacts on the radio the test itself took Hilltop and the deletion took
        // Lounge.
        QCOMPARE(m_radio->contacts.size(), 1);   // Alice was never asked for
        QVERIFY(!tab.isDeletingContacts());
    }

    void dismissedQuestionDeletesNothing()
    {
        MainScreenState home;
        connectHome(home);
        MainScreenState *state = &home;
        ContactsTabState tab;
        tab.setMainState(state);
        tab.longPressContact(double(stored(*state, QStringLiteral("Alice")).id));
        auto run = probe(tab.deleteSelection());
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        DialogHost::instance()->answerConfirm(false);
        QTRY_VERIFY(run->done);
        // Both sides are checked, the radio's list and the database, since a deletion touches
        // both.
        QCOMPARE(m_radio->contacts.size(), 3);
        QCOMPARE(await(database()->getContacts()).size(), 3);
        // Declining ends neither the mode nor the selection, so the user can change it and ask
        // again. No success or error message follows either.
        QVERIFY(state->isContactMultiSelectMode());
        QCOMPARE(state->selectedContactCount(), 1);
        QVERIFY(!DialogHost::instance()->messageVisible());
    }
};

// Runs with a core application and needs no display: the states are tested without any window. The
// .moc must be included because the Q_OBJECT class stands in this .cpp file.
QTEST_GUILESS_MAIN(ContactsTabTest)
#include "tst_contacts_tab.moc"
