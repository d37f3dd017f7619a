/*
 * Drives the contact screens of the whole application through clicks, typing and menus, and checks
 * what is drawn, which route is on top and which commands the fake radio received. Each test
 * starts from a new server with the same five contacts, connects over TCP, and then moves from the
 * contact list into the screens. The private helpers share the window and the server, and each
 * waits for its result before handing back. Since a failed check inside a helper ends only that
 * helper, callers follow it with RETURN_IF_FAILED before using what it should have set up.
 */
#include "app_fixture.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/app_state.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/contacts/contact_permissions_screen_state.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/remote/remote_login_screen_state.h"
#include "ui/screens/contacts/contact_selector_state.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin is left out unless something refers to it, so this import makes
// the UI module available to the engine.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

// A helper's failed check ends only the helper; the test must not go on with what it did not find.
#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
// Builds a contact whose 32-byte key is a single byte repeated. A path names a hop by the first
// key byte, so the key byte alone decides which hop matches: 0x05 here is hop "05" in the editor.
// The path length of -1 means no path is set, shown as "Flood" in the details and as an empty
// field in the editor. An age of zero stores a timestamp of 0, meaning no known advert, rather
// than the present time.
ContactResponse heard(char keyByte, int type, const QString &name, qint64 ago = 600)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    c.lastAdvert = c.lastMod = ago ? uint32_t(Clock::nowSeconds() - ago) : 0;
    return c;
}
} // namespace

/**
 * The contact details, path editor, selector and permissions screens in the application's window
 * against the fake radio over loopback TCP, reached as a user reaches them from the Contacts tab. With
 * QUORVANE_SCREENSHOT_DIR set it saves each of them in its states.
 */
class ContactDetailsViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Lives for one test: setUp makes it and tearDown drops it, so commands recorded and contacts
    // changed in one test don't reach the next.
    std::unique_ptr<FakeRadioServer> m_server;

    // Gives null while no visible row has that name, which lets callers poll it with QTRY_VERIFY
    // until the list has drawn the row.
    QQuickItem *contactRow(const QString &name) const
    {
        for (QQuickItem *row : visibleItems("contactRow"))
            if (row->property("displayName").toString() == name)
                return row;
        return nullptr;
    }
    // Opens a screen from the menu of one contact's row. It must start on the contact list,
    // because it looks for the row there, and it returns only when the route is on top and the
    // menu is gone.
    void fromRowMenu(const QString &name, const QString &entry, const QString &route)
    {
        QTRY_VERIFY(contactRow(name));
        chooseFromMenu(onlyVisible("contactMenu", contactRow(name)), entry);
        RETURN_IF_FAILED();
        waitForScreen(route);
        RETURN_IF_FAILED();
        // The menu slides out over the new screen and would take its first click.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
    }
    // Does nothing when no directory is set, so a test must not count on it for a delay or a
    // redraw. Waiting for a frame first lets property changes made just before, such as a new
    // scroll position, show up in the grabbed image.
    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    /** The bottom message has slid all the way in. */
    void waitForMessage(const QString &text)
    {
        QTRY_COMPARE(DialogHost::instance()->messageText(), text);
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("bottomMessage"));
        QVERIFY(bar);
        // The text is set before the bar has finished moving, so the bar's lower edge is compared
        // with the window's: a bar 60 high in a window 800 high has arrived when its y is 740.
        QTRY_COMPARE(bar->y() + bar->height(), qreal(m_window->height()));
    }
    // Collects one property from the visible items of a name as strings, so a whole list can be
    // compared at once, order included. Booleans become "true" and "false", which is how the
    // "checked" comparisons work.
    QStringList texts(const char *name, const char *property = "text") const
    {
        QStringList out;
        for (QQuickItem *item : visibleItems(name))
            out << item->property(property).toString();
        return out;
    }
    // A field that isn't on screen gives an empty string instead of a crash, so it can be polled
    // while a screen is still loading. A comparison with an empty string therefore doesn't prove
    // the field is there.
    QString fieldText(const char *field) const
    {
        QQuickItem *item = onlyVisible(field);
        return item ? textOf(onlyVisible("fieldText", item)) : QString();
    }
    // Returns to the contact list with one row for each contact the radio holds. Waiting for the
    // full count matters, since the connection is reported done separately from the rows being
    // drawn, and the tests look up rows by name straight afterwards.
    void connectOverTcp()
    {
        auto tcp = probe(ConnectTcpScreen::open());
        waitForScreen(QStringLiteral("/ConnectTcpScreen"));
        RETURN_IF_FAILED();
        submitTcpAddress(m_server->port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp->done, 10000);
        waitForScreen(QStringLiteral("/"));
        QTRY_COMPARE_WITH_TIMEOUT(int(visibleItems("contactRow").size()), int(m_server->radio.contacts.size()), 10000);
    }
    // Picks the contact updates out of everything the radio received, oldest first. The first byte
    // of a command is its code, so the recorded commands must not be empty. The server is reached
    // through a pointer and stays mutable even in this const method; as_const keeps the loop from
    // detaching the list.
    QList<QByteArray> contactWrites() const
    {
        QList<QByteArray> writes;
        for (const QByteArray &command : std::as_const(m_server->radio.commands))
            if (command.at(0) == char(Constants::commandCodes.addUpdateContact))
                writes << command;
        return writes;
    }

protected:
    // The hosts come first and the window last, so the radio is fully described before anything
    // can connect to it. A test that needs different contact data must change it before
    // connectOverTcp.
    void setUp() override
    {
        installHosts(m_managers);
        m_server = std::make_unique<FakeRadioServer>();
        m_server->radio.self.name = QStringLiteral("Base Camp");
        m_server->radio.self.advLat = -36900000;
        m_server->radio.self.advLon = 174800000;
        ContactResponse hilltop = heard('\x7e', 2, QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"));
        // Positions are whole millionths of a degree: -36848461 is shown as "-36.848461". The
        // radio's own position above uses the same scale, -36.9 and 174.8.
        hilltop.advLat = -36848461;
        hilltop.advLon = 174763336;
        hilltop.flags = 1;
        hilltop.outPathLen = 2;
        // Only the first outPathLen bytes count as hops, here 05 and a1; the 62 zeros fill the
        // path up to 64 bytes. Hop 05 matches Harbour's key, while a1 matches no contact, which
        // gives the editor one known and one unknown hop.
        hilltop.outPath = QByteArray::fromHex("05a1") + QByteArray(62, '\0');
        ContactResponse alice = heard('\x21', 1, QStringLiteral("Alice \U0001F680"));
        alice.advLat = -36850000;
        alice.advLon = 174770000;
        // The order matters: the permissions test changes Hilltop by its index, 1. It also differs
        // from the selector's order, where Harbour comes before Hilltop.
        m_server->radio.contacts = {alice, hilltop, heard('\x05', 2, QStringLiteral("Harbour")),
                                    heard('\x33', 3, QStringLiteral("Clubhouse")),
                                    heard('\x44', 1, QStringLiteral("Quiet Ranger Far North \U0001F332"), 0)};
        openWindow();
    }

    // Disconnects while the server still exists and waits for that to finish, then closes the
    // application, and only then drops the server and the hosts. The connection may be null, for
    // instance when a test failed before connecting.
    void tearDown() override
    {
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_server.reset();
        uninstallHosts(m_managers);
    }

private Q_SLOTS:
    // Qt Test runs this once, ahead of the first test function, so the style is chosen before the
    // tests use the screens.
    void initTestCase() { QmlSetup::setStyle(); }

    void aPathTypedInTheEditorReachesTheRadioAndTheDetails()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        const QString alice = QStringLiteral("Alice \U0001F680");
        fromRowMenu(alice, QStringLiteral("Set Path"), SetContactPathScreen::routeName());
        RETURN_IF_FAILED();
        QCOMPARE(textOf(onlyVisible("pathField")), QString());
        replaceText(onlyVisible("pathField"), QStringLiteral("1f"));
        // No contact's key starts with 1f, so the hop is listed but has no name.
        QTRY_COMPARE(texts("hopTitle"), QStringList{QStringLiteral("<Unknown Repeater>")});
        click(onlyVisible("saveButton"));

        QTRY_COMPARE(contactWrites().size(), 1);
        const QByteArray written = contactWrites().first();
        // In the written command the key fills bytes 1 to 32, the path length is byte 35 and the
        // path starts at byte 36. The cast to quint8 keeps the length from being read as a signed
        // char.
        QCOMPARE(written.mid(1, 32), QByteArray(32, '\x21'));
        QCOMPARE(int(quint8(written.at(35))), 1);
        QCOMPARE(written.at(36), '\x1f');
        waitForMessage(QStringLiteral("Path has been set!"));
        RETURN_IF_FAILED();
        // A successful save closes the editor by itself, so the list is on top again without a
        // goBack.
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));

        fromRowMenu(alice, QStringLiteral("Details"), ContactScreen::routeName());
        RETURN_IF_FAILED();
        // Reads the saved path back through another screen, which shows that the application's own
        // contact changed along with the radio's: length 1 becomes "1 Hop".
        QTRY_COMPARE(fieldText("hopsField"), QStringLiteral("1 Hop"));
        QCOMPARE(fieldText("outPathField"), QStringLiteral("1f"));
    }

    void theDetailsOfEachKindLookFinished()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        fromRowMenu(QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"), QStringLiteral("Details"), ContactScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("contactName")), QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"));
        // The parentheses around a list with several entries are required: without them the
        // preprocessor would take the commas inside the braces as separating macro arguments.
        QCOMPARE(texts("contactCard", "label"), (QStringList{"Manage", "Favourite", "Telemetry", "Share"}));
        QCOMPARE(texts("contactToolRow", "title"), (QStringList{"Favourite", "Ping (Zero Hop)", "Permissions", "Remote Management",
                                                                "View on Map", "View Telemetry", "Share", "Remove Contact"}));
        QCOMPARE(fieldText("positionField"), QStringLiteral("-36.848461, 174.763336"));
        QVERIFY(fieldText("distanceField").endsWith(QStringLiteral("mi")));
        QCOMPARE(fieldText("outPathField"), QStringLiteral("05,a1"));
        saveScreenshot(QStringLiteral("contact-repeater.png"));
        click(onlyVisible("contactAvatar"));
        QTRY_COMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Contact Type"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Repeater"));
        // The tools at the foot of the screen, scrolled to.
        QQuickItem *scroll = onlyVisible("contactScroll");
        QVERIFY(scroll);
        // The content height less the visible height is the furthest scroll position, so the last
        // tools end at the foot of the view.
        scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
        saveScreenshot(QStringLiteral("contact-repeater-tools.png"));
        // Two steps back are needed: the first closes the contact type message and the second
        // leaves the details.
        NavigationHost::instance()->goBack();
        NavigationHost::instance()->goBack();
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();

        // "Manage" opens the repeater's login, whose menu leads back to the details and the path editor.
        fromRowMenu(QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"), QStringLiteral("Details"), ContactScreen::routeName());
        RETURN_IF_FAILED();
        QQuickItem *manage = nullptr;
        // QTRY_VERIFY evaluates its expression again on each attempt, so the search is repeated
        // until the card is drawn, and the assignment leaves the card found in manage.
        QTRY_VERIFY((manage = [this]() -> QQuickItem * {
            for (QQuickItem *card : visibleItems("contactCard"))
                if (card->property("label").toString() == QStringLiteral("Manage"))
                    return card;
            return nullptr;
        }()));
        click(manage);
        waitForScreen(RemoteLoginScreen::routeName(RemoteNodeKind::Repeater));
        RETURN_IF_FAILED();
        chooseFromMenu(onlyVisible("loginMenu"), QStringLiteral("Set Path"));
        RETURN_IF_FAILED();
        waitForScreen(SetContactPathScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        NavigationHost::instance()->goBack();
        waitForScreen(RemoteLoginScreen::routeName(RemoteNodeKind::Repeater));
        RETURN_IF_FAILED();
        chooseFromMenu(onlyVisible("loginMenu"), QStringLiteral("Details"));
        RETURN_IF_FAILED();
        waitForScreen(ContactScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("contactName")), QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"));
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        // The stack is now list, details, login, details, so three steps lead back to the list.
        NavigationHost::instance()->goBack();
        NavigationHost::instance()->goBack();
        NavigationHost::instance()->goBack();
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();

        fromRowMenu(QStringLiteral("Alice \U0001F680"), QStringLiteral("Details"), ContactScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_COMPARE(texts("contactCard", "label"), (QStringList{"Message", "Favourite", "Telemetry", "Share"}));
        saveScreenshot(QStringLiteral("contact-chat.png"));
        // The conversation opens from the card.
        for (QQuickItem *card : visibleItems("contactCard"))
            if (card->property("label").toString() == QStringLiteral("Message"))
                click(card);
        // The conversation's route holds the contact's key in hex, here "21" repeated 32 times.
        waitForScreen(QStringLiteral("/contacts/") + HexUtil::bytesToHex(QByteArray(32, '\x21')) + QStringLiteral("/messages"));
        RETURN_IF_FAILED();
        NavigationHost::instance()->goBack();
        NavigationHost::instance()->goBack();
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();

        fromRowMenu(QStringLiteral("Quiet Ranger Far North \U0001F332"), QStringLiteral("Details"),
                    ContactScreen::routeName());
        RETURN_IF_FAILED();
        // This contact has no position and no advert time. Zero coordinates are still printed, but
        // the distance becomes "Unknown" instead of being measured from 0, 0. For the advert the
        // word "Unknown" is the label and the text beneath stays empty, so both are checked.
        QTRY_COMPARE(fieldText("positionField"), QStringLiteral("0.0, 0.0"));
        QCOMPARE(fieldText("distanceField"), QStringLiteral("Unknown"));
        QCOMPARE(onlyVisible("lastAdvertField")->property("label").toString(), QStringLiteral("Unknown"));
        QCOMPARE(fieldText("lastAdvertField"), QString());
        QCOMPARE(fieldText("hopsField"), QStringLiteral("Flood"));
        saveScreenshot(QStringLiteral("contact-no-position.png"));
    }

    void thePathEditorShowsItsHopsAndPicksRepeaters()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        fromRowMenu(QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"), QStringLiteral("Set Path"),
                    SetContactPathScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("pathField")), QStringLiteral("05,a1"));
        // Each hop is looked up by key byte among the contacts: 05 finds Harbour, a1 finds
        // nothing. The subtitles count the matches, hence one and none.
        QTRY_COMPARE(texts("hopTitle"), (QStringList{"Harbour", "<Unknown Repeater>"}));
        QCOMPARE(texts("hopSubtitle"), (QStringList{"1 known repeater", "0 known repeaters"}));

        click(onlyVisible("addRepeatersButton"));
        waitForScreen(ContactSelectorBottomSheet::routeName());
        RETURN_IF_FAILED();
        // Only the two repeaters are offered; the chat contacts and Clubhouse, which have other
        // types, are left out.
        QTRY_COMPARE(texts("selectorRowName"),
                     (QStringList{"Harbour", "Hilltop Repeater \U0001F3D4\uFE0F"}));
        // Row 1 is Hilltop, whose key starts with 7e, so confirming adds 7e after the existing
        // hops and turns "05,a1" into "05,a1,7e". The contact whose path is being edited can
        // itself be picked.
        click(visibleItems("selectorRow").at(1));
        QTRY_COMPARE(texts("selectorRowCheckBox", "checked"), (QStringList{"false", "true"}));
        saveScreenshot(QStringLiteral("contact-selector.png"));
        click(onlyVisible("selectorConfirmButton"));
        waitForScreen(SetContactPathScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("pathField")), QStringLiteral("05,a1,7e"));
        QTRY_COMPARE(texts("hopTitle"), (QStringList{"Harbour", "<Unknown Repeater>", "Hilltop Repeater \U0001F3D4\uFE0F"}));
        saveScreenshot(QStringLiteral("set-path.png"));

        // A hop row's menu takes the hop out.
        chooseFromMenu(onlyVisible("hopMenu", visibleItems("hopRow").at(1)), QStringLiteral("Remove from Path"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("pathField")), QStringLiteral("05,7e"));

        // The menu has slid away, so the field takes the click.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        // The single b leaves five hex digits, which can't be split into whole bytes. The hop list
        // empties as soon as the text stops being valid, before any attempt to save.
        replaceText(onlyVisible("pathField"), QStringLiteral("05,7e,b"));
        QTRY_VERIFY(visibleItems("hopRow").isEmpty());
        click(onlyVisible("saveButton"));
        waitForMessage(QStringLiteral("Invalid input length, must be even."));
        RETURN_IF_FAILED();
        QCOMPARE(NavigationHost::instance()->topRoute(), SetContactPathScreen::routeName());
        // A refused save must leave the editor open and send nothing. The list covers the whole
        // test, so it also shows that picking and removing hops wrote nothing to the radio.
        QVERIFY(contactWrites().isEmpty());
        saveScreenshot(QStringLiteral("set-path-error.png"));
    }

    void escapeClearsTheSelectorsSearchBeforeItClosesTheSelector()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        fromRowMenu(QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"), QStringLiteral("Set Path"),
                    SetContactPathScreen::routeName());
        RETURN_IF_FAILED();
        click(onlyVisible("addRepeatersButton"));
        waitForScreen(ContactSelectorBottomSheet::routeName());
        RETURN_IF_FAILED();
        QQuickItem *search = onlyVisible("searchField", onlyVisible("selectorSearchBar"));
        // Key clicks are sent to the window and end up at whichever item has focus, so typing has
        // to wait until the search field has it.
        QTRY_VERIFY(search->hasActiveFocus());
        QTest::keyClick(m_window, 'h');
        QTest::keyClick(m_window, 'i');
        QCOMPARE(textOf(search), QStringLiteral("hi"));
        // The lower-case "hi" finds "Hilltop", so case is ignored, and Harbour drops out.
        QTRY_COMPARE(texts("selectorRowName"), QStringList{"Hilltop Repeater \U0001F3D4\uFE0F"});

        QTest::keyClick(m_window, Qt::Key_Escape);
        // The text is compared at once, since the key is handled before keyClick returns, while
        // the rows may take a moment to be rebuilt. The selector must still be on top here; only
        // the second Escape, with the search empty, closes it.
        QCOMPARE(textOf(search), QString());
        QTRY_COMPARE(texts("selectorRowName"), (QStringList{"Harbour", "Hilltop Repeater \U0001F3D4\uFE0F"}));
        QCOMPARE(NavigationHost::instance()->topRoute(), ContactSelectorBottomSheet::routeName());

        QTest::keyClick(m_window, Qt::Key_Escape);
        waitForScreen(SetContactPathScreen::routeName());
    }

    void thePermissionsScreenLoadsFailsAndSaves()
    {
        // Has to be set before connecting, because the contacts are loaded from the radio at that
        // point. In binary 0x0B is 1011: bits 0, 1 and 3 are set and bit 2 is clear.
        m_server->radio.contacts[1].flags = 0x0B;
        connectOverTcp();
        RETURN_IF_FAILED();
        // From here on the radio ignores requests for a single contact, which holds the
        // permissions screen in its loading state until the request times out. It is added after
        // connecting so that the connection itself gets normal answers.
        m_server->radio.silentCommands.insert(Constants::commandCodes.getContactByKey);
        fromRowMenu(QStringLiteral("Hilltop Repeater \U0001F3D4\uFE0F"), QStringLiteral("Details"), ContactScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_VERIFY(!visibleItems("contactToolRow").isEmpty());
        QQuickItem *scroll = onlyVisible("contactScroll");
        qreal scrolledTo = 0;
        for (QQuickItem *row : visibleItems("contactToolRow"))
            if (row->property("title").toString() == QStringLiteral("Permissions")) {
                scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
                WindowProbe::waitForFrame(m_window);
                scrolledTo = scroll->property("contentY").toReal();
                // A position above zero proves that the content is taller than the view. Otherwise
                // the later check that the position was kept would also pass on a screen that had
                // gone back to the top.
                QVERIFY(scrolledTo > 0);
                click(row);
            }
        waitForScreen(ContactPermissionsScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("permissionsLoading"));
        saveScreenshot(QStringLiteral("permissions-loading.png"));
        // The radio's own 5 s time-out.
        QTRY_COMPARE_WITH_TIMEOUT(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to fetch contact info!"), 15000);
        waitForMessage(QStringLiteral("timeout"));
        RETURN_IF_FAILED();
        QTRY_VERIFY(!onlyVisible("permissionsLoading"));
        saveScreenshot(QStringLiteral("permissions-failed.png"));
        // The radio must answer again before the screen is opened a second time below.
        m_server->radio.silentCommands.clear();
        NavigationHost::instance()->goBack();
        NavigationHost::instance()->goBack();
        waitForScreen(ContactScreen::routeName());
        RETURN_IF_FAILED();
        // Back where it was left: the tool rows under the same places as before.
        QCOMPARE(scroll->property("contentY").toReal(), scrolledTo);

        auto opened = probe(ContactPermissionsScreen::open(QByteArray(32, '\x7e')));
        waitForScreen(ContactPermissionsScreen::routeName());
        RETURN_IF_FAILED();
        QTRY_VERIFY(!onlyVisible("permissionsLoading"));
        QTRY_COMPARE(visibleItems("permissionRadio").size(), 6);
        // The six buttons form three pairs, the second button of a pair being on when its bit is
        // set. With 0x0B, bits 1, 2 and 3 are 1, 0 and 1, which gives false true, true false,
        // false true.
        QTRY_COMPARE(texts("permissionRadio", "checked"), (QStringList{"false", "true", "true", "false", "false", "true"}));
        saveScreenshot(QStringLiteral("permissions-loaded.png"));
        // Choice 3 is the second button of the middle pair, so it sets bit 2, and its partner goes
        // off without being clicked.
        click(visibleItems("permissionChoice").at(3));
        QTRY_COMPARE(texts("permissionRadio", "checked"), (QStringList{"false", "true", "false", "true", "false", "true"}));
        click(onlyVisible("saveButton"));
        waitForMessage(QStringLiteral("Permissions Saved!"));
        RETURN_IF_FAILED();
        // Byte 34 of the command holds the flags: 0x0B with bit 2 (0x04) added is 0x0F. Bit 0 has
        // no button on this screen, and the save must carry it over unchanged.
        QCOMPARE(int(quint8(contactWrites().last().at(34))), 0x0F);
    }
};

// Supplies the main function that runs the slots above. The moc file is included below it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ContactDetailsViewTest)
#include "tst_contact_details_view.moc"
