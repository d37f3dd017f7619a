/*
 * Calls the contact screens' state objects directly, with no view, and compares three places: the
 * state's own properties, the commands logged by the fake radio, and the database rows. setUp
 * starts with one repeater, Hilltop; storeOnBoth adds further contacts to radio and database
 * alike. openDetails and openPermissions return a state that has finished loading, after which a
 * test triggers an action. Where an action waits, it is kept pending with probe or a silenced
 * command until the test answers through DialogHost or injects a reply. What was sent is then
 * checked through commandsOf and lastWrittenFlags.
 */
#include "in_process_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/contacts/contact_permissions_screen_state.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QSignalSpy>

#include <memory>

// Lets the type column be empty, which stands for a contact without a row.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// Builds a contact whose 32-byte key repeats one byte, so the key's hex text can be written down
// in the tests without a lookup.
ContactResponse record(char keyByte, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    // The length says how much of the path buffer counts. Of its 64 bytes the first two are used
    // here, which the details screen shows as "2 Hops" and "1f,a0".
    c.outPathLen = 2;
    c.outPath = QByteArray::fromHex("1fa0") + QByteArray(62, '\0');
    c.advName = name;
    c.lastAdvert = c.lastMod = 1767225600;
    return c;
}

// Switches on every optional entry, so the list tests see the full sets whatever
// availableEntries() reports.
const ContactScreenEntries everyScreen{.remoteLogin = true, .telemetry = true, .map = true};
} // namespace

/**
 * The contact details and permissions screens' states against an in-process fake radio and a real
 * database: what each type offers, the fields, the live row, the favourite and ping guards, removing,
 * and the permission bits read from and written to the radio.
 */
class ContactDetailsTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_fake;
    // Points into m_fake, which owns the radio. It is valid from setUp until tearDown resets both.
    FakeRadio *m_radio = nullptr;

    // Key of the contact that setUp puts on the radio; the byte must stay the same as in the
    // record() call there.
    const QByteArray hilltop = QByteArray(32, '\x11');

    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        UiPrompts::install();
        m_fake = std::make_unique<InProcessRadio>();
        m_radio = m_fake->radio.get();
        // Has to be in place before install(): tests open Hilltop's details and wait for its row
        // without storing that row themselves.
        m_radio->contacts = {record('\x11', 2, QStringLiteral("Hilltop \U0001F3D4\uFE0F"))};
        m_fake->install();
    }

    void tearDown() override
    {
        // An opener set by a test captures that test's local list by reference, so it must be
        // dropped before the next test runs.
        ContactScreen::setMapOpener({});
        UiPrompts::uninstall();
        m_fake->uninstall();
        m_fake.reset();
        m_radio = nullptr;
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }

    // Needs an open database. The test that shuts the database down does not call this afterwards.
    Database &db() { return *DatabaseManager::database(); }

    // Puts the contact on both sides, so an action that goes to the radio finds the same contact
    // the screen shows. The write is awaited, so the row exists on return.
    void storeOnBoth(const ContactResponse &contact)
    {
        m_radio->contacts.append(contact);
        await(db().upsertContact(contact));
    }
    // The key is set before componentComplete(), the order in which QML fills in a component. With
    // stored set to false the caller gets the state without waiting for a row that will not come.
    std::unique_ptr<ContactScreenState> openDetails(const QByteArray &key, bool stored = true)
    {
        auto state = std::make_unique<ContactScreenState>();
        state->setPublicKeyHex(HexUtil::bytesToHex(key));
        state->componentComplete();
        // QTRY_VERIFY leaves its function with a plain return when it fails, which does not
        // compile in a function that returns a value. The lambda takes that return; the failure is
        // still recorded and the state is handed back either way.
        if (stored)
            [&] { QTRY_VERIFY(state->hasContact()); }();
        return state;
    }
    // Waits for loading to end, not for it to succeed, so the timeout test can use it too. The
    // database row may still be missing at this point; tests that save wait for contact() as well.
    std::unique_ptr<ContactPermissionsScreenState> openPermissions(const QByteArray &key)
    {
        auto state = std::make_unique<ContactPermissionsScreenState>();
        state->setPublicKeyHex(HexUtil::bytesToHex(key));
        state->componentComplete();
        [&] { QTRY_VERIFY(!state->isLoading()); }();
        return state;
    }
    int commandsOf(int code) const { return m_fake->commandsOf(code); }
    /** The flags byte of the last contact record written to the radio. */
    int lastWrittenFlags() const
    {
        // Searches from the newest command backwards, so earlier writes in the same test do not
        // count. The first byte of a command is its code.
        for (qsizetype i = m_radio->commands.size() - 1; i >= 0; --i)
            if (m_radio->commands.at(i).at(0) == char(Constants::commandCodes.addUpdateContact))
                return quint8(m_radio->commands.at(i).at(34));
        // Lies outside the range 0 to 255 of a flags byte, so "nothing was written" cannot be
        // mistaken for a written 0.
        return -1;
    }

private Q_SLOTS:
    // What each type offers

    void cardsAndToolsFollowTheType_data()
    {
        QTest::addColumn<std::optional<qint64>>("type");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("rows");
        // The lists are compared element by element, so these rows fix the order on screen as well
        // as the content. A chat contact gets neither a ping nor remote management.
        QTest::newRow("chat") << std::optional<qint64>(1) << QStringList{"Message", "Favourite", "Telemetry", "Share"}
                              << QStringList{"Favourite", "Send a Message", "Permissions", "View on Map",
                                             "View Telemetry", "Share", "Remove Contact"};
        QTest::newRow("repeater") << std::optional<qint64>(2) << QStringList{"Manage", "Favourite", "Telemetry", "Share"}
                                  << QStringList{"Favourite", "Ping (Zero Hop)", "Permissions", "Remote Management",
                                                 "View on Map", "View Telemetry", "Share", "Remove Contact"};
        // Telemetry is missing from both the cards and the tool rows, although the screen for it
        // is available.
        QTest::newRow("room server") << std::optional<qint64>(3) << QStringList{"Manage", "Favourite", "Share"}
                                     << QStringList{"Favourite", "Ping (Zero Hop)", "Permissions", "Remote Management",
                                                    "View on Map", "Share", "Remove Contact"};
        // The reverse of the room server: telemetry is offered, but no ping, while remote
        // management stays.
        QTest::newRow("sensor") << std::optional<qint64>(4) << QStringList{"Manage", "Favourite", "Telemetry", "Share"}
                                << QStringList{"Favourite", "Permissions", "Remote Management", "View on Map",
                                               "View Telemetry", "Share", "Remove Contact"};
        // A type without a meaning of its own keeps the entries that do not depend on the type,
        // instead of ending up with nothing.
        QTest::newRow("type 7") << std::optional<qint64>(7) << QStringList{"Favourite", "Share"}
                                << QStringList{"Favourite", "Permissions", "View on Map", "Share", "Remove Contact"};
        // Without a row there are no cards, yet the permissions and map rows stay; pressing a row
        // therefore has to cope with a missing contact.
        QTest::newRow("no row") << std::optional<qint64>() << QStringList{} << QStringList{"Permissions", "View on Map"};
    }
    void cardsAndToolsFollowTheType()
    {
        QFETCH(std::optional<qint64>, type);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, rows);
        QCOMPARE(ContactScreen::cardsFor(type, everyScreen), cards);
        QCOMPARE(ContactScreen::toolRowsFor(type, everyScreen), rows);
    }

    void entriesOfScreensNotBuiltAreLeftOut()
    {
        // Without login, telemetry and map screens a repeater keeps what works.
        const ContactScreenEntries none;
        // Manage depends on the login screen and Telemetry on the telemetry screen, so two of the
        // repeater's four cards remain. Of its eight tool rows, remote management, map and
        // telemetry go, which leaves five.
        QCOMPARE(ContactScreen::cardsFor(2, none), (QStringList{"Favourite", "Share"}));
        QCOMPARE(ContactScreen::toolRowsFor(2, none),
                 (QStringList{"Favourite", "Ping (Zero Hop)", "Permissions", "Share", "Remove Contact"}));
        QVERIFY(ContactScreen::availableEntries().telemetry);
        // The map is built: its row shows whether or not a test replaces its opener.
        QVERIFY(ContactScreen::availableEntries().map);
    }

    // The fields

    void fieldsReadTheStoredRow_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("lat");
        QTest::addColumn<qint64>("lon");
        QTest::addColumn<qint64>("lastAdvert");
        QTest::addColumn<QString>("position");
        QTest::addColumn<bool>("distanceKnown");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<bool>("advertKnown");
        // Positions are stored in millionths of a degree: -36848461 is shown as -36.848461.
        QTest::newRow("repeater with a position") << 2 << qint64(-36848461) << qint64(174763336) << qint64(1767225600)
                                                  << "-36.848461, 174.763336" << true << "Repeater" << true;
        // A latitude of 0 alone makes the distance unknown, even beside a usable longitude. The
        // position text is still shown, with trailing zeros cut but one decimal kept: 174500000
        // becomes 174.5 and 0 becomes 0.0.
        QTest::newRow("latitude 0 is no position") << 1 << qint64(0) << qint64(174500000) << qint64(1767225600)
                                                   << "0.0, 174.5" << false << "Chat Client" << true;
        // An advert time of 0 counts as no advert: the label says Unknown and the text stays
        // empty.
        QTest::newRow("never heard") << 3 << qint64(0) << qint64(0) << qint64(0) << "0.0, 0.0" << false
                                     << "Room Server" << false;
        QTest::newRow("type 7") << 7 << qint64(1000000) << qint64(2000000) << qint64(1767225600) << "1.0, 2.0" << true
                                << "Unknown Contact Type" << true;
    }
    void fieldsReadTheStoredRow()
    {
        QFETCH(int, type);
        QFETCH(qint64, lat);
        QFETCH(qint64, lon);
        QFETCH(qint64, lastAdvert);
        QFETCH(QString, position);
        QFETCH(bool, distanceKnown);
        QFETCH(QString, typeText);
        QFETCH(bool, advertKnown);
        // The own radio stands somewhere, so only the contact's position decides.
        SelfInfoResponse self = m_radio->self;
        self.advLat = -36900000;
        self.advLon = 174800000;
        await(m_fake->managers.connections->setCurrentSelfInfo(self, false));
        ContactResponse contact = record('\x44', type, QStringLiteral("Node"));
        // The columns are 64 bits wide and the record's fields narrower. Nothing is lost, since
        // 180 degrees is 180000000 and fits in 32 bits.
        contact.advLat = int32_t(lat);
        contact.advLon = int32_t(lon);
        contact.lastAdvert = uint32_t(lastAdvert);
        storeOnBoth(contact);
        auto details = openDetails(contact.publicKey);
        QCOMPARE(details->positionText(), position);
        // Checked just for known or unknown, so the test does not depend on the exact distance or
        // how it is worded.
        QCOMPARE(details->distanceText() != QStringLiteral("Unknown"), distanceKnown);
        QCOMPARE(details->typeText(), typeText);
        QCOMPARE(details->lastAdvertLabel() != QStringLiteral("Unknown"), advertKnown);
        QCOMPARE(details->lastAdvertText().isEmpty(), !advertKnown);
        if (advertKnown)
            QVERIFY(details->lastAdvertText().contains(QStringLiteral("2026")));
        // The key byte 0x44 is written "44", so 32 of them give 64 fours.
        QCOMPARE(details->publicKeyText(), QString(64, QLatin1Char('4')));
        QCOMPARE(details->hopsText(), QStringLiteral("2 Hops"));
        QCOMPARE(details->outPathText(), QStringLiteral("1f,a0"));
    }

    void withoutARowTheHeaderSaysSo()
    {
        auto details = openDetails(QByteArray(32, '\x55'), false);
        // Checked straight after opening, before the database has had time to answer: the
        // placeholder must be there from the start.
        QCOMPARE(details->displayName(), QStringLiteral("???"));
        // A read of the same table later: the watch's first (empty) answer has come by then.
        await(db().getContacts());
        QVERIFY(!details->hasContact());
        QCOMPARE(details->shortKey(), QStringLiteral("<...>"));
        QCOMPARE(details->typeText(), QStringLiteral("Unknown"));
        QCOMPARE(details->lastAdvertLabel(), QStringLiteral("Unknown"));
        QCOMPARE(details->cards(), QStringList());
        details->toolRowPressed(QStringLiteral("Remove Contact"));
        // A question that is wrongly asked could appear late, so another database read gives it
        // time before its absence is checked.
        await(db().getContacts());
        QVERIFY(!DialogHost::instance()->confirmVisible());
    }

    void theScreenFollowsTheRowAndKeepsTheLastWhenDeleted()
    {
        auto details = openDetails(hilltop);
        QCOMPARE(details->displayName(), QStringLiteral("Hilltop \U0001F3D4\uFE0F"));
        // The first and last eight hex digits, which is four bytes from each end of the key.
        QCOMPARE(details->shortKey(), QStringLiteral("<11111111...11111111>"));
        // The rename is made in the database and not through the state, so the new name can reach
        // the screen only through its watch on the row.
        await(db().renameContact(QStringLiteral("Summit"), hilltop));
        QTRY_COMPARE(details->displayName(), QStringLiteral("Summit"));
        // Created after the new name has arrived, so the rename is not counted. The deletion must
        // then announce no change at all, because the screen keeps showing the last row it had.
        QSignalSpy changed(details.get(), &ContactScreenState::contactChanged);
        await(db().deleteContactByPublicKey(hilltop));
        // A later read of the same database gives the watch time to report the deletion before the
        // state is checked.
        await(db().getContacts());
        QVERIFY(details->hasContact());
        QCOMPARE(details->displayName(), QStringLiteral("Summit"));
        QCOMPARE(changed.size(), 0);
    }

    void theAvatarTellsTheType()
    {
        auto details = openDetails(hilltop);
        details->avatarPressed();
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Repeater"));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Contact Type"));
    }

    // Actions

    void theFavouriteCardIgnoresTapsWhileUpdatingAndTheRowDoesNot()
    {
        // The radio logs this command but does not answer it, so the update stays open until the
        // test injects a reply.
        m_radio->silentCommands.insert(Constants::commandCodes.addUpdateContact);
        auto details = openDetails(hilltop);
        details->cardPressed(QStringLiteral("Favourite"));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 1);
        QVERIFY(details->isUpdatingFavourite());
        // This tap must be dropped because an update is running, while the row press right after
        // it is accepted. Three presses after all make two writes, not three.
        details->cardPressed(QStringLiteral("Favourite"));
        details->toolRowPressed(QStringLiteral("Favourite"));
        // The row's update queues behind the first and is written once the first is answered.
        m_fake->link->inject(hex("00"));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 2);
        m_fake->link->inject(hex("00"));
        // The count is taken again once both updates have ended. A card tap that had been queued
        // instead of dropped would have shown up as a third write by then.
        QTRY_VERIFY(!details->isUpdatingFavourite());
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 2);
    }

    void aFavouriteChangeShowsWhenTheRowComesBack()
    {
        auto details = openDetails(hilltop);
        QVERIFY(!details->isFavourite());
        details->cardPressed(QStringLiteral("Favourite"));
        QTRY_VERIFY(details->isFavourite());
        QTRY_VERIFY(!details->isUpdatingFavourite());
        // Hilltop starts with neither the favourite mark nor any permission, so setting the lowest
        // bit makes the whole byte 1.
        QCOMPARE(lastWrittenFlags(), 1);
    }

    void aPingRunsOneAtATime()
    {
        // Without an answer the first ping stays open, which is what lets the second press meet a
        // running one.
        m_radio->silentCommands.insert(Constants::commandCodes.sendTracePath);
        auto details = openDetails(hilltop);
        details->toolRowPressed(QStringLiteral("Ping (Zero Hop)"));
        QTRY_COMPARE(commandsOf(Constants::commandCodes.sendTracePath), 1);
        QVERIFY(details->isPinging());
        details->toolRowPressed(QStringLiteral("Ping (Zero Hop)"));
        m_fake->link->inject(hex("01 01"));   // the held ping ends only now, refused
        QTRY_VERIFY(!details->isPinging());
        // Checked after the first ping has ended: a second press that was merely queued would have
        // been sent by now and made the count 2.
        QCOMPARE(commandsOf(Constants::commandCodes.sendTracePath), 1);
    }

    void removingClosesOnlyWhenRemoved_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("dismissed") << false;
    }
    void removingClosesOnlyWhenRemoved()
    {
        QFETCH(bool, confirmed);
        const QString below = NavigationHost::instance()->topRoute();
        // Gives the removal a route to close. The pushed task ends when that route is closed, so
        // screen->done tells whether the removal closed it; the empty URL is enough because no
        // view is needed.
        auto screen = probe(NavigationHost::instance()->push(QUrl(), {}, ContactScreen::routeName()));
        auto details = openDetails(hilltop);
        auto removing = probe(details->remove());
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        DialogHost::instance()->answerConfirm(confirmed);
        QTRY_VERIFY(removing->done);
        // One flag decides all three checks: confirmed means route closed, contact gone from the
        // radio and the route below on top again, while dismissed means none of that. Hilltop is
        // the radio's only contact, so an empty list means it was removed.
        QCOMPARE(screen->done, confirmed);
        QCOMPARE(m_radio->contacts.isEmpty(), confirmed);
        QCOMPARE(NavigationHost::instance()->topRoute(), confirmed ? below : ContactScreen::routeName());
    }

    void forgettingThePositionAsksFirst()
    {
        ContactResponse placed = record('\x44', 1, QStringLiteral("Placed"));
        placed.advLat = 10000000;
        placed.advLon = 20000000;
        storeOnBoth(placed);
        auto details = openDetails(placed.publicKey);
        auto forgetting = probe(details->forgetPosition());
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmTitle(), QStringLiteral("Forget Position"));
        DialogHost::instance()->answerConfirm(true);
        QTRY_VERIFY(forgetting->done);
        // Forgetting sets both coordinates to 0. The text is polled because the screen shows the
        // change once the updated row has come back.
        QTRY_COMPARE(details->positionText(), QStringLiteral("0.0, 0.0"));
    }

    void viewOnMapNeedsAPosition_data()
    {
        QTest::addColumn<qint64>("lat");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a position") << qint64(-36848461) << true;
        QTest::newRow("latitude 0") << qint64(0) << false;
        // 95 degrees lies beyond the pole, so a value other than 0 is not enough: the range is
        // checked too. The longitude is valid in all three rows, which leaves the decision to the
        // latitude.
        QTest::newRow("latitude 95") << qint64(95000000) << false;
    }
    void viewOnMapNeedsAPosition()
    {
        QFETCH(qint64, lat);
        QFETCH(bool, opened);
        QList<std::pair<GeoPosition, double>> maps;
        // Records the calls instead of opening a map. The lambda holds a reference to the local
        // list, and tearDown clears the opener after the test.
        ContactScreen::setMapOpener([&maps](GeoPosition at, double zoom) { maps.append({at, zoom}); });
        ContactResponse contact = record('\x44', 1, QStringLiteral("Node"));
        contact.advLat = int32_t(lat);
        contact.advLon = 174763336;
        storeOnBoth(contact);
        auto details = openDetails(contact.publicKey);
        await(details->viewOnMap());
        QCOMPARE(maps.size(), opened ? 1 : 0);
        if (opened) {
            QCOMPARE(maps.first().first, (GeoPosition{-36.848461, 174.763336}));
            QCOMPARE(maps.first().second, 16.0);
        } else {
            QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("This contact doesn't have a valid position"));
        }
    }

    // Where the screens are opened from

    void entriesOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<char>("keyByte");
        QTest::addColumn<QString>("route");
        const QString details = ContactScreen::routeName();
        const QString path = SetContactPathScreen::routeName();
        QTest::newRow("a sensor's tap") << "sensor" << '\x55' << details;
        QTest::newRow("the conversation's details") << "details" << '\x66' << details;
        QTest::newRow("the conversation's path") << "path" << '\x66' << path;
        QTest::newRow("a room author") << "author" << '\x66' << details;
        // No row is stored under 0x77. An empty route in this table means that nothing may be
        // opened.
        QTest::newRow("the path of a conversation without a row") << "path" << '\x77' << QString();
        // The author's key has four hex digits instead of 64 and must not be used to open a
        // contact.
        QTest::newRow("a room author's key cut short") << "short author" << '\x66' << QString();
    }
    void entriesOpenTheirScreens()
    {
        QFETCH(QString, entry);
        QFETCH(char, keyByte);
        QFETCH(QString, route);
        // These two cover the keys 0x55 and 0x66 of the table. The room author uses 0x11, the key
        // of Hilltop, which is already stored.
        storeOnBoth(record('\x55', 4, QStringLiteral("Weather")));
        storeOnBoth(record('\x66', 3, QStringLiteral("Clubhouse")));
        const QByteArray key(32, keyByte);
        const QString below = NavigationHost::instance()->topRoute();
        QSignalSpy pushed(NavigationHost::instance(), &NavigationHost::pushRequested);
        // Built in every case but given a key and completed only when the entry comes from the
        // conversation; the sensor's tap does not use it.
        ContactMessagesScreenState conversation;
        if (entry == QLatin1String("sensor")) {
            await(NavigationUtil::navigateToContact(*await(db().getContact(key))));
        } else {
            conversation.setPublicKeyHex(HexUtil::bytesToHex(key));
            conversation.componentComplete();
            // For the key 0x77 hasContact() is false from the beginning, so waiting on that value
            // would prove nothing. This read gives the conversation's own lookup time to finish
            // first.
            await(db().getContacts());
            QTRY_COMPARE(conversation.hasContact(), keyByte != '\x77');
            if (entry == QLatin1String("details"))
                conversation.detailsPressed();
            else if (entry == QLatin1String("path"))
                conversation.setPathPressed();
            else if (entry == QLatin1String("author"))
                conversation.authorPressed(HexUtil::bytesToHex(QByteArray(32, '\x11')));
            else
                conversation.authorPressed(QStringLiteral("1111"));
        }
        // Nothing should happen here, so there is no change to wait for. A database read gives a
        // wrong push time to appear before the count is checked.
        if (route.isEmpty()) {
            await(db().getContacts());
            QCOMPARE(pushed.size(), 0);
            QCOMPARE(NavigationHost::instance()->topRoute(), below);
            return;
        }
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), route);
        const QVariantMap properties = pushed.first().at(1).toMap();
        // A room author opens the author's own details, not those of the room, so the expected key
        // is Hilltop's in that case and the conversation's or sensor's otherwise.
        if (route == ContactScreen::routeName())
            QCOMPARE(properties.value(QStringLiteral("publicKeyHex")).toString(),
                     HexUtil::bytesToHex(entry == QLatin1String("author") ? hilltop : key));
    }

    // Permissions

    void permissionsOpenFromTheRadiosFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("base");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("environment");
        // From the lowest bit upwards the flags are favourite, base, location and environment.
        // 0x0B is binary 1011, so the mark, base and environment are set and location is not.
        QTest::newRow("favourite, base, environment") << 0x0B << true << false << true;
        // The bits are shown independently: location appears as granted although base is off.
        QTest::newRow("location without base") << 0x04 << false << true << false;
        QTest::newRow("only the favourite") << 0x01 << false << false << false;
        QTest::newRow("all three") << 0x0E << true << true << true;
    }
    void permissionsOpenFromTheRadiosFlags()
    {
        QFETCH(int, flags);
        QFETCH(bool, base);
        QFETCH(bool, location);
        QFETCH(bool, environment);
        // Changed on the radio after install(), with the database row left as it was, so the right
        // values can only come from asking the radio.
        m_radio->contacts.first().flags = flags;
        auto permissions = openPermissions(hilltop);
        QCOMPARE(permissions->base(), base);
        QCOMPARE(permissions->location(), location);
        QCOMPARE(permissions->environment(), environment);
    }

    void savingWritesTheChoicesBesideTheStoredFavourite_data()
    {
        QTest::addColumn<int>("radioFlags");
        QTest::addColumn<int>("storedFlags");
        QTest::addColumn<QList<bool>>("choices");
        QTest::addColumn<int>("written");
        // An empty list of choices means that the test saves what the screen loaded without
        // touching it.
        QTest::newRow("unchanged") << 0x0B << 0x0B << QList<bool>{} << 0x0B;
        // Clears the three permission bits and keeps the lowest one, so 0x0B becomes 0x01 and the
        // contact stays a favourite.
        QTest::newRow("all off on a favourite") << 0x0B << 0x0B << QList<bool>{false, false, false} << 0x01;
        QTest::newRow("only location") << 0x00 << 0x00 << QList<bool>{false, true, false} << 0x04;
        // The radio said 0x02 when the screen opened, and the row says 0x03 by the time of saving.
        // Base comes from the choices and the mark from the row, giving 0x03; using the flags read
        // at opening would lose the mark.
        QTest::newRow("a favourite mark stored meanwhile") << 0x02 << 0x03 << QList<bool>{} << 0x03;
    }
    void savingWritesTheChoicesBesideTheStoredFavourite()
    {
        QFETCH(int, radioFlags);
        QFETCH(int, storedFlags);
        QFETCH(QList<bool>, choices);
        QFETCH(int, written);
        m_radio->contacts.first().flags = radioFlags;
        auto permissions = openPermissions(hilltop);
        // Saving needs the database row as well as the radio's flags, and openPermissions waits
        // only for the flags.
        QTRY_VERIFY(permissions->contact());
        ContactResponse stored = m_radio->contacts.first();
        stored.flags = storedFlags;
        await(db().upsertContact(stored));
        if (!choices.isEmpty()) {
            permissions->setBase(choices.at(0));
            permissions->setLocation(choices.at(1));
            permissions->setEnvironment(choices.at(2));
        }
        // The listener is attached after the first load, so that load does not count. It remembers
        // a loading state seen at any change during the save, even one that is over when the save
        // returns.
        bool loadingShown = false;
        connect(permissions.get(), &ContactPermissionsScreenState::changed, this,
                [&] { loadingShown = loadingShown || permissions->isLoading(); });
        // Opening asked the radio for the contact once, and a successful save leads to two further
        // reads, so three are expected below. A failed save adds none.
        await(permissions->save());
        QCOMPARE(lastWrittenFlags(), written);
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Permissions Saved!"));
        // Read again from the radio, without the loading display.
        QCOMPARE(commandsOf(Constants::commandCodes.getContactByKey), 3);
        QVERIFY(!loadingShown);
        // Shifting out the favourite bit leaves the three permissions: a written 0x0B gives 5 and
        // 0x04 gives 2.
        QCOMPARE(permissions->permissionValue(), (written >> 1) & 7);
    }

    void aReadThatTimesOutLeavesEveryChoiceNo()
    {
        // All three permissions are on at the radio, so a value of 0 later can only mean that the
        // read did not arrive.
        m_radio->contacts.first().flags = 0x0E;
        m_radio->silentCommands.insert(Constants::commandCodes.getContactByKey);
        // Cuts timeouts to a hundredth, so the unanswered read fails quickly. It has to be set
        // before the screen sends its request.
        Clock::setTimeoutScale(0.01);
        auto permissions = openPermissions(hilltop);
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to fetch contact info!"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("timeout"));
        QCOMPARE(permissions->permissionValue(), 0);
        m_radio->silentCommands.clear();
        // A failed read does not block saving: the choices, all still no, are written as they
        // stand. Hilltop's stored row has no favourite mark, so the byte is 0x00.
        await(permissions->save());
        QCOMPARE(lastWrittenFlags(), 0x00);
    }

    void savingWithoutAStoredRowDoesNothing()
    {
        // Closed before the screen opens, so the state finds no row while its read from the radio
        // still ends normally. That separates the missing row from a failed read as the reason for
        // not saving.
        await(DatabaseManager::shutdown());
        auto permissions = openPermissions(hilltop);
        QVERIFY(!permissions->contact());
        QVERIFY(permissions->base() == false);
        await(permissions->save());
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 0);
        // The early way out must not leave the busy flag set, or the screen would look as if it
        // were still saving.
        QVERIFY(!permissions->isSaving());
    }

    void aSaveBeforeTheFirstReadEndsWritesNothing()
    {
        m_radio->contacts.first().flags = 0x0E;
        // The read's answer is held back until the save has been tried.
        m_radio->silentCommands.insert(Constants::commandCodes.getContactByKey);
        // Built by hand because openPermissions waits for loading to end, and here that does not
        // happen until the answer is injected.
        auto permissions = std::make_unique<ContactPermissionsScreenState>();
        permissions->setPublicKeyHex(HexUtil::bytesToHex(hilltop));
        permissions->componentComplete();
        // With the row present, the unfinished read is the one thing left that can stop the save.
        // Without this wait the test could pass for the wrong reason.
        QTRY_VERIFY(permissions->contact());
        QVERIFY(permissions->isLoading());
        // The choices have not been loaded yet and all stand at no, so writing them now would wipe
        // the 0x0E held by the radio.
        await(permissions->save());
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 0);
        m_fake->link->inject(FakeRadio::contactFrame(m_radio->contacts.first()));
        // The count is checked again after the read has ended, to show that the early save was
        // dropped and not kept for later.
        QTRY_VERIFY(!permissions->isLoading());
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 0);
    }

    void aFailedSaveShowsItsTextAndReadsNothingMore()
    {
        auto permissions = openPermissions(hilltop);
        QTRY_VERIFY(permissions->contact());
        // The radio answers the write with error code 1, which the dialog has to turn into the
        // firmware text below.
        m_radio->failingCommands.insert(Constants::commandCodes.addUpdateContact, 1);
        await(permissions->save());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Error"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Unsupported Command - Please update your companion firmware."));
        // This one read is from opening the screen. After a failed write the choices are left as
        // the user set them, with no new read to replace them.
        QCOMPARE(commandsOf(Constants::commandCodes.getContactByKey), 1);
        QVERIFY(!permissions->isSaving());
    }
};

QTEST_MAIN(ContactDetailsTest)
#include "tst_contact_details.moc"
