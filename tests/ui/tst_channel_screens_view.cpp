/*
 * Clicks through the channel screens in the application's window and compares the drawn rows,
 * titles and dialogs with what was seeded, and in places the stored rows as well. setUp prepares
 * the managers, a fake radio with contacts and channels, and the window; a test that needs stored
 * data then calls connectRadio, because the database is there only once a radio has connected.
 * After that a test writes its rows, opens a screen, waits for its route and reads the labels back
 * by object name. Deliveries from the database and the interface arrive later than the call that
 * causes them, so such results are polled with the QTRY macros, while plain comparisons follow
 * once something has been waited for.
 */
#include "app_fixture.h"
#include "fake_connection.h"
#include "fake_radio.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/channels/channel_notification_settings_screen_state.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/channels/channel_participants_screen_state.h"
#include "ui/screens/channels/heard_repeats_screen_state.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/paths/view_path_screen_state.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The QML module is linked in statically, so its plugin has to be named here; otherwise nothing
// refers to it and the linker may leave it out.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
// Both the seeded radio channel and the database lookups use this secret, so the tests find the
// channel by it and not by its name.
const QByteArray familySecret(16, '\x32');

// Builds a contact whose public key begins with keyStart and is filled up to 32 bytes with 0x5c,
// so keyStart may have 32 bytes at most. The first byte is what a hop in a path is matched by:
// hex("0a02") gives the key 0a 02 5c 5c ..., a candidate for hop 0a.
ContactResponse node(const QByteArray &keyStart, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = keyStart + QByteArray(32 - keyStart.size(), '\x5c');
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    // Ten minutes ago, so the advert lies in the past whenever the test runs.
    c.lastAdvert = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}

/** What one list row shows, top to bottom. */
struct RowTexts {
    // A label that is not visible in the row leaves its field empty, so the expected {} means that
    // the row does not show that line.
    QString title;
    QString subtitle;
    QString secondLine;
    // Needed by QCOMPARE, both for one row and for whole lists of rows.
    bool operator==(const RowTexts &) const = default;
};
} // namespace

namespace QTest {
// Lets a failed QCOMPARE print the rows, for example {beta | Heard Direct | }. QTest frees the
// returned text with delete[], which is why it is made with qstrdup. The specialization has to
// stand before the first comparison that uses it.
template <>
inline char *toString(const RowTexts &row)
{
    return qstrdup(qPrintable(QStringLiteral("{%1 | %2 | %3}").arg(row.title, row.subtitle, row.secondLine)));
}
} // namespace QTest

/**
 * The channel screens in the application's window on a seeded database: the paths a message was
 * heard over, the path view and its known repeaters, participants, blocked senders and notification
 * settings. With QUORVANE_SCREENSHOT_DIR set it saves each of them (run under xvfb-run).
 */
class ChannelScreensViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Outlives m_link within a test: tearDown resets the link, while the radio stays until the
    // next setUp replaces it.
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    // Does nothing unless a screenshot directory is set, so an ordinary run does not spend time on
    // the waits below.
    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        // The picture is taken only after the screen stack has come to rest and one more frame was
        // drawn, so that it does not show a screen halfway through its transition.
        QTRY_VERIFY(stackIdle());
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }

    // Puts the fake link in place as the current connection and returns once the radio's self info
    // is in, the start-up work is done and the database is open. Tests call it before they use
    // database(), family() or the message helpers.
    void connectRadio()
    {
        // Answers and pushes are wired up before the connection becomes current, so that what the
        // application sends on connecting finds a responder.
        m_link->responder = m_radio->responder();
        // The link is the context object, so this connection ends when tearDown resets it. The
        // lambda reaches the link through this and would otherwise find a null pointer there.
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &frame) { m_link->inject(frame); });
        m_managers.connections->setCurrentConnection(m_link.get());
        QTRY_VERIFY(home() && home()->hasSelfInfo());
        await(home()->waitForStartUps());
        QTRY_VERIFY(DatabaseManager::database());
    }
    // Asks the manager on each call and keeps no copy, so the tests do not hold on to a database
    // themselves. Null until a radio has connected.
    std::shared_ptr<Database> database() const { return DatabaseManager::database(); }

    // Rows of that name as drawn, top first; each row's labels.
    QList<QQuickItem *> rowsOf(const char *name) const
    {
        // The order in which items are found need not be the order on screen, so they are sorted
        // by their height in the scene. The pointers belong to the window's items and can go stale
        // when the list changes; ask again after such a change.
        QList<QQuickItem *> rows = visibleItems(name);
        std::sort(rows.begin(), rows.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
        return rows;
    }
    // Gives an empty text when the row has no such visible label, which lets one expected list
    // cover rows with and without a second line.
    QString labelOf(QQuickItem *row, const char *label) const
    {
        QQuickItem *item = onlyVisible(label, row);
        return item ? textOf(item) : QString();
    }
    QList<RowTexts> textsOf(const char *name) const
    {
        QList<RowTexts> texts;
        for (QQuickItem *row : rowsOf(name))
            texts.append({labelOf(row, "rowTitle"), labelOf(row, "rowSubtitle"), labelOf(row, "rowSecondLine")});
        return texts;
    }
    // True when the label is drawn in the warning red. The tests expect it for a hop byte shared
    // by several repeaters and for a blocked sender. A label that is not visible counts as no
    // warning.
    bool warns(QQuickItem *row, const char *label) const
    {
        QQuickItem *item = onlyVisible(label, row);
        return item && item->property("color").value<QColor>() == QColor(0xF4, 0x43, 0x36);
    }
    // Reads the title item directly, so a screen with a title has to be showing: wait for its
    // route first.
    QString screenTitle() const { return onlyVisible("screenTitle")->property("title").toString(); }
    QString screenSubtitle() const { return onlyVisible("screenTitle")->property("subtitle").toString(); }

    QStringList menuTitles() const
    {
        QStringList titles;
        for (QQuickItem *entry : visibleItems("menuEntry"))
            titles << entry->property("entryTitle").toString();
        return titles;
    }
    // Opens the menu and clicks the entry with that title. The checks return from this helper
    // alone, so callers follow it with RETURN_IF_FAILED to stop the test itself.
    void choose(QQuickItem *menu, const QString &title)
    {
        QVERIFY(menu);
        // Entries of a menu that is still closing would be found by the same name, so they have to
        // be gone before the next menu is opened.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        click(menu);
        QTRY_VERIFY(menuTitles().contains(title));
        // Returns right at the click, so the remaining entries of the list are not touched after
        // the menu has begun to react.
        for (QQuickItem *entry : visibleItems("menuEntry"))
            if (entry->property("entryTitle").toString() == title)
                return click(entry);
    }
    // Checks the title before answering, so a different question is left unanswered and fails the
    // test instead of being confirmed by mistake.
    void answer(const QString &expectedTitle, bool yes)
    {
        auto *dialogs = DialogHost::instance();
        QTRY_VERIFY(dialogs->confirmVisible());
        QCOMPARE(dialogs->confirmTitle(), expectedTitle);
        dialogs->answerConfirm(yes);
    }
    // Waits for the text together with the visibility, because the message of an earlier step may
    // still be showing. Kind and title are then compared once, as they belong to the message
    // already found.
    void expectMessage(const QString &kind, const QString &title, const QString &text)
    {
        auto *dialogs = DialogHost::instance();
        QTRY_VERIFY(dialogs->messageVisible() && dialogs->messageText() == text);
        QCOMPARE(dialogs->messageKind(), kind);
        QCOMPARE(dialogs->messageTitle(), title);
    }
    // As its time running out would: the next taps are not taken by the bar.
    void dismissMessage()
    {
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
    }

    // Writes an incoming message straight into the database, without the radio, and returns its
    // row id, under which heard() files the paths. The family channel must already be stored,
    // since the looked-up value is dereferenced.
    qint64 receivedMessage(const QString &text)
    {
        const Channel channel = *await(database()->getChannelBySecret(familySecret));
        ChannelMessageRecvResponse message;
        message.channelIdx = int(channel.channelIdx);
        message.pathLen = 1;
        message.senderTimestamp = uint32_t(Clock::nowSeconds()) - 100;
        message.text = text;
        return await(database()->insertIncomingChannelMessage(channel, message));
    }
    // Stores a message under the radio's own public key, which makes it one the user sent. Returns
    // the row id for heard().
    qint64 ownMessage(const QString &text)
    {
        return await(database()->insertOutgoingChannelMessage(m_radio->self.publicKey, familySecret,
                                                              Clock::nowSeconds() - 50, text));
    }
    // Files one path for a message. The path is written as hex, one byte for each hop, and the
    // last byte is the hop it was heard from: "33 a1" is two hops and is listed under a1. An empty
    // text means no hop at all. heardAt decides the place in the list, not the order of the calls.
    void heard(qint64 messageId, const char *pathHex, double snr, qint64 heardAt)
    {
        await(database()->insert(database()->channelMessageHeardRepeats(),
                                 ChannelMessageHeardRepeatsCompanion::insert(messageId, hex(pathHex), snr, heardAt)));
    }
    // Reads the channel again on each call, so the notification switches are those stored at that
    // moment. The channel has to be stored, as the result is dereferenced.
    Channel family() { return *await(database()->getChannelBySecret(familySecret)); }

protected:
    void setUp() override
    {
        Clock::setTimeoutScale(1.0);
        // New hosts, so no open question, message or route of an earlier test is carried over.
        // They are set before openWindow, so the window finds them when it loads.
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        AppState::setInstance(new AppState(this));
        UiPrompts::install();
        m_managers.install();
        m_radio = std::make_unique<FakeRadio>();
        // The tests look for this name where the user is meant: as sender of own messages, as
        // receiver of others' and as the participant marked as you.
        m_radio->self.name = QStringLiteral("Base Camp");
        // Repeaters at 0xa1 (two, in this store order), 0x0a ("beta" before "Alpha") and 0x33; a room
        // server and a chat node at 0x0a and 0xf2 that never stand for a hop.
        m_radio->contacts = {
            node(hex("a1"), 2, QStringLiteral("Ridge Repeater \U0001F3D4\uFE0F")),
            node(hex("0a"), 3, QStringLiteral("Club Room")),
            node(hex("a101"), 2, QStringLiteral("Valley Repeater")),
            node(hex("0a01"), 2, QStringLiteral("beta")),
            node(hex("0a02"), 2, QStringLiteral("Alpha")),
            node(hex("f2"), 1, QStringLiteral("Kea")),
        };
        // The family channel has index 1. A test that removes it from the database does so by that
        // index.
        m_radio->channels = {{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = Constants::publicChannelSecret()},
                             {.channelIdx = 1, .name = QStringLiteral("Family \U0001F46A"), .secret = familySecret}};
        m_link = std::make_unique<FakeConnection>();
        // Comes last, so that the window starts with the hosts, managers and radio data in place.
        openWindow();
    }

    // Takes things down against the order of setUp. The application is closed while the link still
    // exists, because the connection manager was given a plain pointer to it, and the hosts go
    // only when no window uses them.
    void tearDown() override
    {
        closeApp(m_managers);
        m_link.reset();
        m_managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
    }

private Q_SLOTS:
    // Runs once before the tests, since Qt Quick Controls takes its style only before the first
    // QML that imports the controls is loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    // Seeds a received message with a direct copy, a path ending in a known hop and one ending in
    // an unknown hop, checks the rows, then lets another path arrive and opens one row.
    void heardViaListsEachPathInHeardOrder()
    {
        connectRadio();
        const qint64 id = receivedMessage(QStringLiteral("Kea \U0001F99C: anyone at the hut?"));
        // Written out of time order on purpose: the copies heard at 300, 100 and 200 have to
        // appear as the direct one, then 33 a1, then 7e.
        heard(id, "7e", 6.5, 300);
        heard(id, "", 11.25, 100);
        heard(id, "33 a1", -7, 200);
        auto screen = probe(HeardViaScreen::open(id, QStringLiteral("Kea \U0001F99C")));
        waitForScreen(HeardViaScreen::routeName());
        QTRY_COMPARE(screenTitle(), QStringLiteral("Heard 3 Times"));
        QCOMPARE(onlyVisible("heardBanner")->property("text").toString(),
                 QStringLiteral("Your companion radio heard this message via the following paths."));
        // A row is named after its last hop. For 33 a1 that is a1, which two repeaters share, so
        // the first stored one gives the title and the subtitle counts 2. No contact starts with
        // 7e, so that row is unknown with 0. The hop count is shown only from two hops on.
        QTRY_COMPARE(textsOf("heardRow"),
                     (QList<RowTexts>{{QStringLiteral("Kea \U0001F99C"), QStringLiteral("Heard Direct"), {}},
                                      {QStringLiteral("Ridge Repeater \U0001F3D4\uFE0F"), QStringLiteral("2 known repeaters"),
                                       QStringLiteral("2 Hops")},
                                      {QStringLiteral("<Unknown Repeater>"), QStringLiteral("0 known repeaters"), {}}}));
        const QList<QQuickItem *> rows = rowsOf("heardRow");
        // Two repeaters with the same first byte make the name a guess, hence the warning colour.
        // With none known there is nothing to confuse, so that row stays plain.
        QVERIFY(warns(rows[1], "rowSubtitle"));
        QVERIFY(!warns(rows[2], "rowSubtitle"));
        // The direct row shows the sender's initials; the others their last hop byte.
        QVERIFY(!onlyVisible("hashText", rows[0]));
        QCOMPARE(textOf(onlyVisible("hashText", rows[1])), QStringLiteral("a1"));
        QCOMPARE(textOf(onlyVisible("hashText", rows[2])), QStringLiteral("7e"));
        // The value given to heard() is shown as it is, with both decimals.
        QCOMPARE(textOf(onlyVisible("snrLabel", rows[0])), QStringLiteral("11.25dB"));
        saveScreenshot(QStringLiteral("heard-via.png"));

        // A path heard while the screen is open joins the list.
        heard(id, "f2", 1, 400);
        // f2 is the first byte of Kea's key, but Kea is a chat node and not a repeater, so the new
        // row has no name. Heard at 400, it comes last.
        QTRY_COMPARE(screenTitle(), QStringLiteral("Heard 4 Times"));
        QTRY_COMPARE(textsOf("heardRow").last().title, QStringLiteral("<Unknown Repeater>"));

        // A row opens its path, sent by the message's sender.
        click(rowsOf("heardRow")[1]);
        // This is the row of 33 a1, so the path view has to show two hops.
        waitForScreen(ViewPathScreen::routeName());
        QCOMPARE(screenTitle(), QStringLiteral("View Path"));
        QTRY_COMPARE(screenSubtitle(), QStringLiteral("2 Hops"));
        QCOMPARE(textsOf("pathSenderRow"),
                 (QList<RowTexts>{{QStringLiteral("Kea \U0001F99C"), QStringLiteral("Sent the message"), {}}}));
        QCOMPARE(textsOf("pathReceiverRow"),
                 (QList<RowTexts>{{QStringLiteral("Base Camp"), QStringLiteral("You received the message"), {}}}));
        // The banner is for callers that pass a text of their own, and this screen passes none.
        QVERIFY(!onlyVisible("viewPathBanner"));
    }

    // Follows an own message from the list of repeats to the path of one repeat, then to the
    // repeaters that may stand for a hop, and back again.
    void heardRepeatsOpenThePathAndItsRepeaters()
    {
        connectRadio();
        const qint64 id = ownMessage(QStringLiteral("on my way"));
        heard(id, "a1", 9.5, 100);
        heard(id, "0a f2 0a", -3.25, 200);
        // An own message heard with no hop names no repeater: left out, not the whole list.
        heard(id, "", 12, 150);
        auto screen = probe(HeardRepeatsScreen::open(id));
        waitForScreen(HeardRepeatsScreen::routeName());
        QTRY_COMPARE(screenTitle(), QStringLiteral("Heard 2 Repeats"));
        // The second row stands for 0a f2 0a and takes its name from the last 0a. Two repeaters
        // start with that byte and "beta" was stored first.
        QTRY_COMPARE(textsOf("heardRow"),
                     (QList<RowTexts>{{QStringLiteral("Ridge Repeater \U0001F3D4\uFE0F"), QStringLiteral("2 known repeaters"), {}},
                                      {QStringLiteral("beta"), QStringLiteral("2 known repeaters"), QStringLiteral("3 Hops")}}));
        QCOMPARE(onlyVisible("heardBanner")->property("text").toString(),
                 QStringLiteral("Your companion radio heard these repeaters repeating your message."));
        saveScreenshot(QStringLiteral("heard-repeats.png"));

        click(rowsOf("heardRow")[1]);
        waitForScreen(ViewPathScreen::routeName());
        QTRY_COMPARE(screenSubtitle(), QStringLiteral("3 Hops"));
        QCOMPARE(textsOf("pathSenderRow"),
                 (QList<RowTexts>{{QStringLiteral("Base Camp"), QStringLiteral("You sent the message"), {}}}));
        // One row for each byte of the path, in travel order. The byte 0a occurs twice and gets a
        // row both times; f2 belongs to a chat node, so the hop between them stays unknown.
        QTRY_COMPARE(textsOf("pathHopRow"),
                     (QList<RowTexts>{{QStringLiteral("beta"), QStringLiteral("Hop 1 \u2022 Repeated the message"),
                                       QStringLiteral("2 known repeaters")},
                                      {QStringLiteral("<Unknown Repeater>"), QStringLiteral("Hop 2 \u2022 Repeated the message"),
                                       QStringLiteral("0 known repeaters")},
                                      {QStringLiteral("beta"), QStringLiteral("Hop 3 \u2022 Repeated the message"),
                                       QStringLiteral("2 known repeaters")}}));
        QVERIFY(warns(rowsOf("pathHopRow")[0], "rowSecondLine"));
        QVERIFY(!warns(rowsOf("pathHopRow")[1], "rowSecondLine"));
        saveScreenshot(QStringLiteral("view-path.png"));

        // Emptied first, so that a text left from before cannot pass for the copied path.
        QGuiApplication::clipboard()->clear();
        choose(onlyVisible("viewPathMenu"), QStringLiteral("Copy Path"));
        RETURN_IF_FAILED();
        expectMessage(QStringLiteral("success"), QStringLiteral("Success"), QStringLiteral("Copied to clipboard!"));
        // Two hex digits for each hop, joined by commas without spaces.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0a,f2,0a"));

        // The first hop's repeaters in name order; back on the path, that hop names the first of them.
        dismissMessage();
        click(rowsOf("pathHopRow")[0]);
        waitForScreen(KnownRepeatersBottomSheet::routeName());
        QCOMPARE(screenTitle(), QStringLiteral("Known Repeaters"));
        // The sheet sorts by name, while the store has "beta" first. A key is shortened to its
        // first and last four bytes, which is enough to tell 0a02 from 0a01 here.
        QTRY_COMPARE(textsOf("knownRepeaterRow"),
                     (QList<RowTexts>{{QStringLiteral("Alpha"), QStringLiteral("<0a025c5c...5c5c5c5c>"), {}},
                                      {QStringLiteral("beta"), QStringLiteral("<0a015c5c...5c5c5c5c>"), {}}}));
        saveScreenshot(QStringLiteral("known-repeaters.png"));
        // A row opens that repeater's details above the sheet, which is still there to come back to.
        click(rowsOf("knownRepeaterRow")[0]);
        waitForScreen(ContactScreen::routeName());
        QTRY_COMPARE(textOf(onlyVisible("contactName")), QStringLiteral("Alpha"));
        click(onlyVisible("backButton"));
        waitForScreen(KnownRepeatersBottomSheet::routeName());
        click(onlyVisible("backButton"));
        waitForScreen(ViewPathScreen::routeName());
        QTRY_COMPARE(textsOf("pathHopRow")[0].title, QStringLiteral("Alpha"));
        // The third hop has the same byte but its own list, still in store order.
        QCOMPARE(textsOf("pathHopRow")[2].title, QStringLiteral("beta"));

        // The hop f2 has no repeater, so the sheet opens with its empty state instead of rows.
        click(rowsOf("pathHopRow")[1]);
        waitForScreen(KnownRepeatersBottomSheet::routeName());
        QVERIFY(visibleItems("knownRepeaterRow").isEmpty());
        QCOMPARE(textOf(onlyVisible("emptyStateTitle")), QStringLiteral("No Repeaters"));
        QCOMPARE(textOf(onlyVisible("emptyStateMessage")), QStringLiteral("There's no known repeaters for this hop."));
        saveScreenshot(QStringLiteral("known-repeaters-empty.png"));
    }

    // Goes over a real local socket instead of the fake link: an own text is sent and heard
    // repeated, a repeat arrives by a known path, and another node's text is heard and then
    // fetched.
    void ownChannelTextsAreHeardRepeatedOverTcp()
    {
        FakeRadioServer server;
        // The server starts with the same identity, contacts and channels as the fake radio, so
        // the names known from the other tests apply here too.
        server.radio.self = m_radio->self;
        server.radio.contacts = m_radio->contacts;
        server.radio.channels = m_radio->channels;
        // The server plays back a sent channel text once for each of these paths, which is where
        // the count of 2 below comes from.
        server.radio.channelRepeatPaths = {hex("a1"), hex("0a f2 0a")};
        auto tcp = probe(ConnectTcpScreen::open());
        waitForScreen(ConnectTcpScreen::routeName());
        submitTcpAddress(server.port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp->done, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(home() && home()->hasSelfInfo(), 10000);
        await(home()->waitForStartUps());
        // Contacts and channels have to be stored completely before the message is written, so the
        // syncs started on connecting are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!home()->isSyncingChannels() && !home()->isSyncingContacts(), 20000);

        // What the conversation's send does: the radio takes the text, the own row is stored.
        const QByteArray ownKey = server.radio.self.publicKey;
        const QByteArray secret = Constants::publicChannelSecret();
        const qint64 sentAt = Clock::nowSeconds();
        // Stored before it is sent, so a repeat coming back at once already finds its row. Key,
        // secret, time and text are what ties a repeat to this row, so the same sentAt goes into
        // both calls.
        const qint64 id = await(database()->insertOutgoingChannelMessage(ownKey, secret, sentAt, QStringLiteral("hi")));
        await(m_managers.connections->currentConnection()->sendChannelTextMessage(0, sentAt, QStringLiteral("hi")));
        // Reads the count from the database on each try. The -1 keeps a row that was not found
        // apart from one that was heard 0 times.
        const auto repeats = [&] {
            const auto row = await(database()->getChannelMessageByParams(secret, ownKey, sentAt, QStringLiteral("hi"), 0));
            return row ? row->repeatsHeardCount : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(repeats(), qint64(2), 10000);

        auto screen = probe(HeardRepeatsScreen::open(id));
        waitForScreen(HeardRepeatsScreen::routeName());
        QTRY_COMPARE(screenTitle(), QStringLiteral("Heard 2 Repeats"));
        QTRY_COMPARE(textsOf("heardRow").size(), 2);

        // Heard again over a path it came by already: counted, but still one row for that path.
        server.radio.push(FakeRadio::heardGroupTextFrame(secret, server.radio.self.name, uint32_t(sentAt), 0,
                                                         QStringLiteral("hi"), hex("a1"), 30));
        QTRY_COMPARE(repeats(), qint64(3));
        QCOMPARE(await(database()->getChannelMessageByParams(secret, ownKey, sentAt, QStringLiteral("hi"), 0))->repeatsHeardCount,
                 qint64(3));
        // Finds a row by the hash it shows and not by its position, since the times at which these
        // paths were heard are not set by the test. Null while no such row is drawn.
        const auto rowOfHop = [this](const QString &hash) -> QQuickItem * {
            for (QQuickItem *row : rowsOf("heardRow"))
                if (textOf(onlyVisible("hashText", row)) == hash)
                    return row;
            return nullptr;
        };
        // The row for a1 is kept and takes over the signal of the latest hearing, while the title
        // goes on counting paths: three repeats, two rows.
        QTRY_VERIFY(rowOfHop(QStringLiteral("a1")) && textOf(onlyVisible("snrLabel", rowOfHop(QStringLiteral("a1")))) == QStringLiteral("7.5dB"));
        QCOMPARE(screenTitle(), QStringLiteral("Heard 2 Repeats"));

        click(rowOfHop(QStringLiteral("a1")));
        waitForScreen(ViewPathScreen::routeName());
        QCOMPARE(screenTitle(), QStringLiteral("View Path"));
        QTRY_COMPARE(screenSubtitle(), QStringLiteral("1 Hop"));
        NavigationHost::instance()->goBack();
        waitForScreen(HeardRepeatsScreen::routeName());
        NavigationHost::instance()->goBack();
        waitForScreen(QStringLiteral("/"));

        // Another node's text, heard over a hop and then fetched: the path is kept for the stored message.
        ChannelMessageRecvResponse text{.channelIdx = 0, .pathLen = 1, .txtType = 0, .senderTimestamp = uint32_t(sentAt) + 5,
                                        .text = QStringLiteral("Kea: hello"), .snr = 4};
        server.radio.push(FakeRadio::heardGroupTextFrame(secret, QStringLiteral("Kea"), text.senderTimestamp, 0,
                                                         QStringLiteral("hello"), hex("33"), 16));
        // Queued before it is announced, so the fetch that the push sets off finds the message
        // waiting. The push consists of its code byte alone.
        server.radio.queueChannelMessage(text);
        server.radio.push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        std::optional<ChannelMessage> received;
        // Polls until the message is stored and keeps the row found, because its id is needed to
        // open the screen. The extra parentheses make the assignment itself the condition.
        QTRY_VERIFY_WITH_TIMEOUT((received = await(database()->getInboundChannelMessageByParams(
                                      secret, ownKey, text.senderTimestamp, text.text, 0))),
                                 10000);
        auto via = probe(HeardViaScreen::open(received->id, QStringLiteral("Kea")));
        waitForScreen(HeardViaScreen::routeName());
        // The radio's intake waits a moment for the message to be stored before it keeps the path.
        QTRY_COMPARE_WITH_TIMEOUT(screenTitle(), QStringLiteral("Heard 1 Time"), 10000);
        // The path was the single hop 33, and no contact's key starts with that byte.
        QTRY_COMPARE(textsOf("heardRow"), (QList<RowTexts>{{QStringLiteral("<Unknown Repeater>"), QStringLiteral("0 known repeaters"), {}}}));
        // The server is a local of this test, so the connection is ended while the server is still
        // there to talk to.
        await(m_managers.connections->currentConnection()->disconnect());
    }

    // An empty list means that nothing was heard, while a list with one empty text means one copy
    // without a hop. The second counts as heard directly for a received message, but not as a
    // repeat of an own one. An empty emptyTitle stands for a screen with rows.
    void titlesAndEmptyStates_data()
    {
        QTest::addColumn<bool>("heardVia");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("emptyTitle");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("no path heard") << true << QStringList{} << "Heard 0 Times" << "No Path Info" << "heard-via-empty.png";
        QTest::newRow("heard once, directly") << true << QStringList{""} << "Heard 1 Time" << "" << "";
        QTest::newRow("no repeat heard") << false << QStringList{} << "Heard 0 Repeats" << "No Repeats Heard"
                                         << "heard-repeats-empty.png";
        QTest::newRow("one repeat") << false << QStringList{"f2"} << "Heard 1 Repeat" << "" << "";
        QTest::newRow("only a hopless copy") << false << QStringList{""} << "Heard 0 Repeats" << "No Repeats Heard" << "";
    }

    void titlesAndEmptyStates()
    {
        QFETCH(bool, heardVia);
        QFETCH(QStringList, paths);
        QFETCH(QString, title);
        QFETCH(QString, emptyTitle);
        QFETCH(QString, screenshot);
        connectRadio();
        // Each screen gets its own kind of message: a received one for the paths it came by, an
        // own one for its repeats.
        const qint64 id = heardVia ? receivedMessage(QStringLiteral("Kea: hi")) : ownMessage(QStringLiteral("hi"));
        for (const QString &path : std::as_const(paths))
            heard(id, path.toLatin1().constData(), 2, 100);
        auto screen = heardVia ? probe(HeardViaScreen::open(id, QStringLiteral("Kea"))) : probe(HeardRepeatsScreen::open(id));
        waitForScreen(heardVia ? HeardViaScreen::routeName() : HeardRepeatsScreen::routeName());
        // A list that is still loading could pass for an empty one, so its state is asked before
        // the titles are compared. The same state type is read for both screens.
        QObject *view = m_window->findChild<QObject *>(heardVia ? QStringLiteral("heardViaScreen") : QStringLiteral("heardRepeatsScreen"));
        QVERIFY(view);
        // The first delivered list is shown once the contacts were read.
        QTRY_VERIFY(qvariant_cast<HeardRepeatsScreenState *>(view->property("state"))->isLoaded());
        QCOMPARE(screenTitle(), title);
        QCOMPARE(textOf(onlyVisible("emptyStateTitle")), emptyTitle);
        // The banner explains the rows, so it has to be there exactly when the empty state is not.
        QCOMPARE(bool(onlyVisible("heardBanner")), emptyTitle.isEmpty());
        if (!screenshot.isEmpty())
            saveScreenshot(screenshot);
    }

    // The last row has a hop of value 0, which must be counted and copied as 00 and must not end
    // the path early.
    void thePathViewWithoutARadio_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("copied");
        QTest::newRow("no hop") << QByteArray() << "Direct" << "";
        QTest::newRow("one hop") << hex("0a") << "1 Hop" << "0a";
        QTest::newRow("two hops") << hex("ff 00") << "2 Hops" << "ff,00";
    }

    // Opens the path view as it would be for an advert, with texts of the caller's own, and checks
    // what it falls back to when nothing is known about the hops or the device.
    void thePathViewWithoutARadio()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, subtitle);
        QFETCH(QString, copied);
        // No radio: no self info and no database, so no hop byte names a repeater.
        ViewPathScreen::Args args{.path = path, .originType = 2, .originName = QStringLiteral("Hilltop"),
                                  .title = QStringLiteral("Advert Path"), .bannerText = QStringLiteral("Heard 5 minutes ago"),
                                  .originLabel = QStringLiteral("Sent the advert"), .hopLabel = QStringLiteral("Repeated it"),
                                  .receiverLabel = QStringLiteral("You heard it")};
        auto screen = probe(ViewPathScreen::open(args));
        waitForScreen(ViewPathScreen::routeName());
        QCOMPARE(screenTitle(), QStringLiteral("Advert Path"));
        QTRY_COMPARE(screenSubtitle(), subtitle);
        QCOMPARE(onlyVisible("viewPathBanner")->property("text").toString(), QStringLiteral("Heard 5 minutes ago"));
        // One row for each byte, so the direct path has none and the loop below does nothing for
        // it.
        QTRY_COMPARE(visibleItems("pathHopRow").size(), path.size());
        for (const RowTexts &hop : textsOf("pathHopRow")) {
            QCOMPARE(hop.title, QStringLiteral("<Unknown Repeater>"));
            QCOMPARE(hop.secondLine, QStringLiteral("0 known repeaters"));
        }
        // The receiver's name comes from the radio's self info. Without it, a fixed text stands
        // in.
        QCOMPARE(textsOf("pathReceiverRow"),
                 (QList<RowTexts>{{QStringLiteral("<This Device>"), QStringLiteral("You heard it"), {}}}));
        // The direct path copies an empty text. With "before" in the clipboard it can be seen that
        // the copy did take place and replaced it.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        choose(onlyVisible("viewPathMenu"), QStringLiteral("Copy Path"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // Covers the participants' list in one go: blocking declined, blocking, unblocking, then a
    // search with and without a match. The steps build on each other, as Bob's state carries over.
    void participantsBlockAndSearch()
    {
        connectRadio();
        const QStringList names{QStringLiteral("Base Camp"), QStringLiteral("Bob"), QStringLiteral("Carol"),
                                QStringLiteral("Kea \U0001F99C with a very long name that does not fit on one line")};
        auto screen = probe(ChannelParticipantsScreen::open(family(), names));
        waitForScreen(ChannelParticipantsScreen::routeName());
        QCOMPARE(screenTitle(), QStringLiteral("Channel Participants"));
        QCOMPARE(screenSubtitle(), QStringLiteral("Family \U0001F46A"));
        QQuickItem *field = onlyVisible("searchField");
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Search 4 Participants..."));
        // The name equal to the radio's own is marked as you and has no menu, so users cannot
        // block themselves here.
        QTRY_COMPARE(textsOf("participantRow"),
                     (QList<RowTexts>{{names[0], QStringLiteral("This is you"), {}},
                                      {names[1], QStringLiteral("Messages Allowed"), {}},
                                      {names[2], QStringLiteral("Messages Allowed"), {}},
                                      {names[3], QStringLiteral("Messages Allowed"), {}}}));
        QVERIFY(!onlyVisible("participantMenu", rowsOf("participantRow")[0]));
        saveScreenshot(QStringLiteral("participants.png"));

        // Dismissed: nothing is written.
        choose(onlyVisible("participantMenu", rowsOf("participantRow")[1]), QStringLiteral("Block Sender"));
        RETURN_IF_FAILED();
        answer(QStringLiteral("Block Bob"), false);
        RETURN_IF_FAILED();
        QCOMPARE(await(database()->getBlockedChannelMessageSender(familySecret, QStringLiteral("Bob"))), std::nullopt);

        choose(onlyVisible("participantMenu", rowsOf("participantRow")[1]), QStringLiteral("Block Sender"));
        RETURN_IF_FAILED();
        QCOMPARE(DialogHost::instance()->confirmText(),
                 QStringLiteral("Are you sure you want to block this sender? You will no longer receive messages from "
                                "them in this channel. Existing messages will not be deleted."));
        answer(QStringLiteral("Block Bob"), true);
        RETURN_IF_FAILED();
        expectMessage(QStringLiteral("success"), QStringLiteral("Success"), QStringLiteral("Bob has been blocked!"));
        dismissMessage();
        // The row changes without the screen being opened again, so this also shows that it
        // follows the database.
        QTRY_COMPARE(textsOf("participantRow")[1].subtitle, QStringLiteral("Messages Blocked"));
        QVERIFY(warns(rowsOf("participantRow")[1], "rowSubtitle"));
        QVERIFY(await(database()->getBlockedChannelMessageSender(familySecret, QStringLiteral("Bob"))));

        // The same menu now offers the opposite entry, since its title depends on whether the
        // sender is blocked.
        choose(onlyVisible("participantMenu", rowsOf("participantRow")[1]), QStringLiteral("Unblock Sender"));
        RETURN_IF_FAILED();
        answer(QStringLiteral("Unblock Bob"), true);
        RETURN_IF_FAILED();
        expectMessage(QStringLiteral("success"), QStringLiteral("Success"), QStringLiteral("Bob has been unblocked!"));
        dismissMessage();
        QTRY_COMPARE(textsOf("participantRow")[1].subtitle, QStringLiteral("Messages Allowed"));

        // The search ignores case and matches inside names; the hint keeps counting every name.
        // The question's own window took the activation; the field's focus needs it back.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        // "ARO" is found inside "Carol" and in none of the other three names.
        replaceText(field, QStringLiteral("ARO"));
        QTRY_COMPARE(textsOf("participantRow").size(), 1);
        QCOMPARE(textsOf("participantRow")[0].title, QStringLiteral("Carol"));
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Search 4 Participants..."));
        replaceText(field, QStringLiteral("zz"));
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle")), QStringLiteral("No Results"));
        QCOMPARE(textOf(onlyVisible("emptyStateMessage")), QStringLiteral("No participants match your search."));
        // Clicked where the empty state is laid out once drawn, not where it was made.
        WindowProbe::waitForFrame(m_window);
        // The button clears the search, which brings back all four rows and leaves the field
        // empty.
        click(onlyVisible("emptyStateButton"));
        QTRY_COMPARE(textsOf("participantRow").size(), 4);
        QCOMPARE(textOf(field), QString());
    }

    // An empty hint stands for a screen without a search field, as there is nobody to search for.
    void participantsHintAndEmptyList_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("hint");
        QTest::newRow("nobody wrote") << QStringList{} << "";
        QTest::newRow("one name") << QStringList{"Bob"} << "Search 1 Participant...";
    }

    void participantsHintAndEmptyList()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, hint);
        connectRadio();
        auto screen = probe(ChannelParticipantsScreen::open(family(), names));
        waitForScreen(ChannelParticipantsScreen::routeName());
        QQuickItem *field = onlyVisible("searchField");
        // Covers both data rows: when no field is visible an empty text is compared with the empty
        // hint.
        QCOMPARE(field ? field->property("placeholderText").toString() : QString(), hint);
        if (names.isEmpty()) {
            QCOMPARE(textOf(onlyVisible("emptyStateTitle")), QStringLiteral("No Participants"));
            QCOMPARE(textOf(onlyVisible("emptyStateMessage")), QStringLiteral("No one has sent a message to this channel yet."));
            // The button belongs to a search without results. Here no search was made, so there is
            // nothing to clear.
            QVERIFY(!onlyVisible("emptyStateButton"));
            saveScreenshot(QStringLiteral("participants-empty.png"));
        } else {
            QTRY_COMPARE(textsOf("participantRow").size(), names.size());
        }
    }

    // Writes blocks straight into the database, checks names and counts, then unblocks the senders
    // one by one until the list is empty.
    void blockedSendersCountAndUnblock()
    {
        connectRadio();
        await(database()->blockChannelMessageSender(familySecret, QStringLiteral("dave")));
        await(database()->blockChannelMessageSender(familySecret, QStringLiteral("Bob \U0001F6AB")));
        // One step up from 0, which also checks the singular in "1 message blocked".
        await(database()->incrementBlockedChannelMessagesCount(familySecret, QStringLiteral("Bob \U0001F6AB")));
        // Another channel's block is not listed.
        await(database()->blockChannelMessageSender(Constants::publicChannelSecret(), QStringLiteral("Carol")));
        auto screen = probe(BlockedChannelSendersScreen::open(family()));
        waitForScreen(BlockedChannelSendersScreen::routeName());
        QCOMPARE(screenTitle(), QStringLiteral("Blocked Senders"));
        // Sorted by name: dave was blocked first but is listed second.
        QTRY_COMPARE(textsOf("blockedRow"),
                     (QList<RowTexts>{{QStringLiteral("Bob \U0001F6AB"), QStringLiteral("1 message blocked"), {}},
                                      {QStringLiteral("dave"), QStringLiteral("0 messages blocked"), {}}}));
        saveScreenshot(QStringLiteral("blocked-senders.png"));

        // Blocked again (as from a message), the count starts over.
        await(database()->blockChannelMessageSender(familySecret, QStringLiteral("Bob \U0001F6AB")));
        QTRY_COMPARE(textsOf("blockedRow")[0].subtitle, QStringLiteral("0 messages blocked"));

        // The second row is dave. After he is gone, Bob is the only one left and is found at index
        // 0.
        click(onlyVisible("unblockButton", rowsOf("blockedRow")[1]));
        answer(QStringLiteral("Unblock dave"), true);
        RETURN_IF_FAILED();
        expectMessage(QStringLiteral("success"), QStringLiteral("Success"), QStringLiteral("dave has been unblocked!"));
        dismissMessage();
        QTRY_COMPARE(textsOf("blockedRow").size(), 1);
        click(onlyVisible("unblockButton", rowsOf("blockedRow")[0]));
        answer(QStringLiteral("Unblock Bob \U0001F6AB"), true);
        RETURN_IF_FAILED();
        QTRY_VERIFY(visibleItems("blockedRow").isEmpty());
        QCOMPARE(textOf(onlyVisible("emptyStateTitle")), QStringLiteral("No Blocked Senders"));
        QCOMPARE(textOf(onlyVisible("emptyStateMessage")),
                 QStringLiteral("To block unwanted messages, long press a channel message and select \"Block Sender\"."));
        // The success message of the last unblocking would otherwise be in the picture.
        dismissMessage();
        saveScreenshot(QStringLiteral("blocked-senders-empty.png"));
    }

    // Leaves out connectRadio, so there is no database. Both screens have to report an error and
    // keep showing what was true before, even though the user confirmed the change.
    void withoutADatabaseNothingIsReportedDone()
    {
        // Opened before any radio: the screens have no database to write to.
        Channel channel;
        channel.name = QStringLiteral("Family");
        channel.secret = familySecret;
        channel.isNewMessageNotificationEnabled = false;
        auto participants = probe(ChannelParticipantsScreen::open(channel, {QStringLiteral("Bob")}));
        waitForScreen(ChannelParticipantsScreen::routeName());
        QTRY_COMPARE(textsOf("participantRow"), (QList<RowTexts>{{QStringLiteral("Bob"), QStringLiteral("Messages Allowed"), {}}}));
        choose(onlyVisible("participantMenu"), QStringLiteral("Block Sender"));
        RETURN_IF_FAILED();
        answer(QStringLiteral("Block Bob"), true);
        RETURN_IF_FAILED();
        expectMessage(QStringLiteral("error"), QStringLiteral("Error"), QStringLiteral("No radio is connected, so nothing was changed."));
        // The row must not claim a block that was never written.
        QCOMPARE(textsOf("participantRow")[0].subtitle, QStringLiteral("Messages Allowed"));
        dismissMessage();

        auto settings = probe(ChannelNotificationSettingsScreen::open(channel));
        waitForScreen(ChannelNotificationSettingsScreen::routeName());
        click(onlyVisible("saveButton"));
        expectMessage(QStringLiteral("error"), QStringLiteral("Error"),
                      QStringLiteral("No radio is connected, so the settings were not saved."));
        // A failed save leaves the settings open, so the choice is not lost.
        QCOMPARE(NavigationHost::instance()->topRoute(), ChannelNotificationSettingsScreen::routeName());
    }

    // The screen holds a copy of the channel from when it was opened. Saving after the stored row
    // is gone must neither report success nor bring the channel back.
    void savingForAChannelNoLongerStoredKeepsTheScreen()
    {
        connectRadio();
        auto screen = probe(ChannelNotificationSettingsScreen::open(family()));
        waitForScreen(ChannelNotificationSettingsScreen::routeName());
        // Removed meanwhile (another window of the radio, a sync): the update finds no row.
        await(database()->deleteChannelByIdx(1));
        click(rowsOf("notificationOption")[2]);
        click(onlyVisible("saveButton"));
        expectMessage(QStringLiteral("error"), QStringLiteral("Error"),
                      QStringLiteral("This channel is no longer stored, so the settings were not saved."));
        QCOMPARE(NavigationHost::instance()->topRoute(), ChannelNotificationSettingsScreen::routeName());
        // The update did not create the row anew.
        QCOMPARE(await(database()->getChannelBySecret(familySecret)), std::nullopt);
    }

    // Two stored switches make four cases but only three choices: once new messages are on, the
    // switch for mentions makes no difference to what is shown.
    void notificationsOpenWithTheStoredChoice_data()
    {
        QTest::addColumn<bool>("newMessages");
        QTest::addColumn<bool>("selfMentions");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both on") << true << true << "All Messages";
        QTest::newRow("new messages alone") << true << false << "All Messages";
        QTest::newRow("mentions alone") << false << true << "Mentions Only";
        QTest::newRow("both off") << false << false << "None";
    }

    void notificationsOpenWithTheStoredChoice()
    {
        QFETCH(bool, newMessages);
        QFETCH(bool, selfMentions);
        QFETCH(QString, shown);
        connectRadio();
        // Written before family() reads the channel, because the screen opens with the values of
        // the channel it is given.
        await(database()->updateChannelNotifications(familySecret, newMessages, selfMentions));
        auto screen = probe(ChannelNotificationSettingsScreen::open(family()));
        waitForScreen(ChannelNotificationSettingsScreen::routeName());
        // Collects every checked option, so comparing with a list of one also proves that no
        // second one is checked.
        QStringList checked;
        for (QQuickItem *option : rowsOf("notificationOption"))
            if (onlyVisible("notificationRadio", option)->property("checked").toBool())
                checked << textOf(onlyVisible("notificationTitle", option));
        QCOMPARE(checked, QStringList{shown});
        // Leaving without saving stores nothing.
        click(rowsOf("notificationOption").last());
        click(onlyVisible("backButton"));
        waitForScreen(QStringLiteral("/"));
        const Channel stored = family();
        QCOMPARE(stored.isNewMessageNotificationEnabled, newMessages);
        QCOMPARE(stored.isSelfMentionNotificationEnabled, selfMentions);
    }

    // Takes the way a user would: from the channel's menu in the main window to the settings and
    // back, where the menu has to show the new choice.
    void notificationsFromTheChannelRow()
    {
        connectRadio();
        QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("mainTabs"));
        tabs->setProperty("currentIndex", 1);
        // Looked up afresh on each use, because the list may replace its items while it is being
        // filled. Null as long as the row is not drawn.
        const auto familyRow = [this]() -> QQuickItem * {
            for (QQuickItem *row : visibleItems("channelRow"))
                if (textOf(onlyVisible("channelName", row)) == QStringLiteral("Family \U0001F46A"))
                    return row;
            return nullptr;
        };
        // Clicked only once the syncs have written their rows and the tab has slid into place.
        QTRY_VERIFY_WITH_TIMEOUT(!home()->isSyncingChannels() && !home()->isSyncingContacts(), 20000);
        // The public channel's row comes first once both are laid out; until then the rows move.
        QTRY_VERIFY_WITH_TIMEOUT(rowsOf("channelRow").size() == 2 && rowsOf("channelRow").last() == familyRow()
                                     && qAbs(familyRow()->mapToScene({0, 0}).x()) < 1,
                                 20000);
        WindowProbe::waitForFrame(m_window);
        // Reads the entry of the menu that is open now. Empty when there is none, so it can be
        // polled while a menu is still opening.
        const auto notificationsSubtitle = [this] {
            for (QQuickItem *entry : visibleItems("menuEntry"))
                if (entry->property("entryTitle").toString() == QStringLiteral("Notifications"))
                    return entry->property("entrySubtitle").toString();
            return QString();
        };
        click(onlyVisible("channelMenu", familyRow()));
        QTRY_COMPARE(menuTitles(), (QStringList{"Share", "Rename", "Remove Channel", "Notifications"}));
        QCOMPARE(notificationsSubtitle(), QStringLiteral("All Messages"));
        // A popup reports opened only when its opening transition is over, so the picture and the
        // click below do not meet a menu in motion.
        QObject *popup = onlyVisible("channelMenu", familyRow())->findChild<QObject *>(QStringLiteral("popupMenu"));
        QTRY_VERIFY(popup && popup->property("opened").toBool());
        saveScreenshot(QStringLiteral("channel-row-menu.png"));
        for (QQuickItem *entry : visibleItems("menuEntry"))
            if (entry->property("entryTitle").toString() == QStringLiteral("Notifications"))
                click(entry);
        waitForScreen(ChannelNotificationSettingsScreen::routeName());
        QCOMPARE(screenTitle(), QStringLiteral("Channel Notifications"));
        QCOMPARE(screenSubtitle(), QStringLiteral("Family \U0001F46A"));
        // The second option is Mentions Only. Saving it turns the switch for new messages off and
        // the one for mentions on, as checked below.
        click(rowsOf("notificationOption")[1]);
        QTRY_VERIFY(onlyVisible("notificationRadio", rowsOf("notificationOption")[1])->property("checked").toBool());
        saveScreenshot(QStringLiteral("channel-notifications.png"));

        click(onlyVisible("saveButton"));
        expectMessage(QStringLiteral("success"), QStringLiteral("Success"), QStringLiteral("Settings Saved!"));
        // A successful save closes the screen by itself; the test does not go back.
        waitForScreen(QStringLiteral("/"));
        const Channel stored = family();
        QVERIFY(!stored.isNewMessageNotificationEnabled);
        QVERIFY(stored.isSelfMentionNotificationEnabled);
        // The row follows the stored switches.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        // The main screen has to have slid back to the left edge, or the click would miss the
        // menu.
        QTRY_VERIFY(familyRow() && qAbs(familyRow()->mapToScene({0, 0}).x()) < 1);
        click(onlyVisible("channelMenu", familyRow()));
        QTRY_COMPARE(notificationsSubtitle(), QStringLiteral("Mentions Only"));
    }
};

// Provides main() and runs the private slots as tests. The class with Q_OBJECT is declared in a
// source file, so the generated moc code has to be included after it.
QTEST_MAIN(ChannelScreensViewTest)
#include "tst_channel_screens_view.moc"
