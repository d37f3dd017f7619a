/*
 * Drives the channel conversation with mouse and keyboard and checks what is drawn, what reaches
 * the radio and what is stored. setUp() prepares the server's radio before the window opens;
 * connectOverTcp() then connects and makes the database available, so tests change the radio's
 * contacts or channels before that call and store rows after it. openPublicChannel() goes on to
 * the conversation. Items are found by object name, and onlyVisible() also serves as the test that
 * something is absent. Most effects pass through the event loop, so checks wait with QTRY macros
 * before they look for something that must not be there.
 */
#include "conversation_window.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/utils/channel_util.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/ui/navigator.h"
#include "services/utils/contact_util.h"
#include "store/database/contact_message_tables.h"
#include "store/database/sqlite_connection.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/channels/channel_notification_settings_screen_state.h"
#include "ui/screens/channels/channel_participants_screen_state.h"
#include "ui/screens/channels/heard_repeats_screen_state.h"
#include "ui/screens/connect/connection_handover.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/navigation_util.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// The QML module's plugin is linked statically. Nothing else refers to it by symbol, so without
// this import the linker could leave it out and the QML types would be missing.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// A message as the radio hands it over for slot 0. There is no separate sender field: callers put
// the name in front, as in "Bob: hello". The path length of 1 is an ordinary repeated message, and
// tests that need a flooded one overwrite it.
ChannelMessageRecvResponse channelText(const QString &text)
{
    ChannelMessageRecvResponse m;
    m.channelIdx = 0;
    m.pathLen = 1;
    m.senderTimestamp = uint32_t(Clock::nowSeconds());
    m.text = text;
    return m;
}
} // namespace

/**
 * The channel conversation in the application's window, against the fake radio over loopback TCP,
 * as a user reaches it: the Channels tab, a tap on the public channel. With QUORVANE_SCREENSHOT_DIR
 * set it saves the empty conversation, one with a mention and a long sender name, the mention
 * suggestions and the action sheet.
 */
class ChannelMessagesViewTest : public ConversationWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Created anew in setUp(), since tests change its channels, contacts and queue. It has to
    // outlive the connection, so tearDown() destroys it last.
    std::unique_ptr<FakeRadioServer> m_server;

    // This overload hides the base class's function of the same name, so the base version must be
    // called with its class name; it takes the port, which belongs to the server of the current
    // test.
    void connectOverTcp() { ConversationWindowTest::connectOverTcp(m_server->port()); }
    // Goes from the main screen to the conversation as a user would, apart from the tab, which is
    // switched through its property. A failed check returns from this helper only, and the calling
    // test then goes on with its own checks.
    void openPublicChannel()
    {
        QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("mainTabs"));
        QVERIFY(tabs);
        tabs->setProperty("currentIndex", 1);
        QTRY_VERIFY(onlyVisible("channelsTab"));
        // Looks the row up anew on each call. The list fills after the tab appears, so the lookup
        // is repeated until the row exists, and the click uses a fresh pointer.
        const auto publicRow = [this]() -> QQuickItem * {
            for (QQuickItem *row : visibleItems("channelRow"))
                if (textOf(onlyVisible("channelName", row)) == QStringLiteral("Public"))
                    return row;
            return nullptr;
        };
        QTRY_VERIFY(publicRow());
        click(publicRow());
        waitForScreen(QStringLiteral("/channels/0"));
        QVERIFY(onlyVisible("channelMessagesScreen"));
    }
    /** The bubble showing this text. */
    QQuickItem *bubble(const QString &text) const
    {
        // Searches inside the message list alone. The action sheet's preview also contains a
        // "messageBubble" with the same text and must not be found here. A null result means that
        // the bubble is not shown, which the tests use for messages that must not appear.
        for (QQuickItem *item : visibleItems("messageBubble", onlyVisible("messageList")))
            if (textOf(onlyVisible("messageText", item)) == text)
                return item;
        return nullptr;
    }
    // Climbs from a bubble to the row that holds it. The sender's name, the time line and the
    // mention highlight are looked up under the row. A null bubble gives null.
    QQuickItem *rowOf(QQuickItem *bubbleItem) const
    {
        QQuickItem *item = bubbleItem;
        while (item && item->objectName() != QStringLiteral("messageBubbleRow"))
            item = item->parentItem();
        return item;
    }
    // Queues the messages first and then sends the one-byte push, so that the app finds all of
    // them when it starts to fetch. One push is enough for several messages.
    void drain(const QList<QString> &messages)
    {
        for (const QString &text : messages)
            m_server->radio.queueChannelMessage(channelText(text));
        m_server->radio.push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
    }
    // Leaves out text sends without a channel index, so the tests count channel messages alone.
    QList<FakeRadio::SentText> channelSends() const
    {
        QList<FakeRadio::SentText> sends;
        for (const FakeRadio::SentText &sent : m_server->radio.sentTexts)
            if (sent.channelIdx >= 0)
                sends << sent;
        return sends;
    }

protected:
    void setUp() override
    {
        installHosts(m_managers);
        m_server = std::make_unique<FakeRadioServer>();
        // The name matters for the numbers and mentions below: "Base" takes four bytes from the
        // message limit, and "@[Base]" is what counts as a mention of the user.
        m_server->radio.self.name = QStringLiteral("Base");
        ChannelInfoResponse publicChannel;
        publicChannel.channelIdx = 0;
        publicChannel.name = QStringLiteral("Public");
        publicChannel.secret = Constants::publicChannelSecret();
        // Slot 1 starts without a name. The long press test turns it into the "#trail" channel
        // before it connects.
        ChannelInfoResponse empty;
        empty.channelIdx = 1;
        empty.secret = QByteArray(16, '\0');
        // Must match the length of the channel list set on the next line.
        m_server->radio.device.maxChannels = 2;
        m_server->radio.channels = {publicChannel, empty};
        // Opened last, when the hosts and the radio's data are ready.
        openWindow();
    }

    // Ends the connection while the app and the server still exist, then closes the app, removes
    // the hosts and finally destroys the server.
    void tearDown() override
    {
        // There may be no connection, as in the "no database open" row, which does not connect at
        // all.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        uninstallHosts(m_managers);
        m_server.reset();
    }

private Q_SLOTS:
    // Runs once before the first test and so before any window loads QML. Qt Quick Controls takes
    // its style only before the controls are loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    // One long visit in which the later steps build on the earlier ones: the message "hi" sent
    // first is the one repeated later, and Bob's "hello" is the bubble through which he is
    // blocked.
    void aNewUserSaysHiHearsBobAndBlocksHim()
    {
        connectOverTcp();
        openPublicChannel();
        QQuickItem *title = onlyVisible("conversationTitle");
        QCOMPARE(textOf(onlyVisible("appBarTitleText", title)), QStringLiteral("Public"));
        QVERIFY(onlyVisible("conversationEmptyState"));
        QCOMPARE(texts("emptyStateMessage", onlyVisible("conversationEmptyState")),
                 QStringList{QStringLiteral("Be the first to say hello!")});
        // The name "Base" takes four of the 147 bytes that a user without a name would have, which
        // leaves 143.
        QCOMPARE(textOf(onlyVisible("composerCounter")), QStringLiteral("0/143"));
        saveScreenshot(QStringLiteral("channel-empty.png"));

        QQuickItem *field = onlyVisible("composerField");
        click(field);
        // Key events go to the item with the focus, so typing has to wait until the field has it.
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(QStringLiteral("hi"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(channelSends().size(), 1);
        QCOMPARE(channelSends().first().channelIdx, 0);
        QCOMPARE(channelSends().first().text, QStringLiteral("hi"));
        QTRY_VERIFY(bubble(QStringLiteral("hi")));
        QTRY_COMPARE(field->property("text").toString(), QString());
        // "Sending" from memory until its row is in.
        QTRY_COMPARE(texts("repeatText"), QStringList{QStringLiteral("Sent")});

        drain({QStringLiteral("Bob: hello")});
        QTRY_VERIFY(bubble(QStringLiteral("hello")));
        // The radio delivered "Bob: hello" as one text. The bubble shows "hello" and the row shows
        // "Bob" above it.
        QQuickItem *bob = rowOf(bubble(QStringLiteral("hello")));
        QCOMPARE(textOf(onlyVisible("senderName", bob)), QStringLiteral("Bob"));
        // The name's own colour on the light page (the dark one lightens it).
        if (!AppState::instance()->dark())
            QCOMPARE(onlyVisible("senderName", bob)->property("color").value<QColor>(),
                     QColor::fromRgba(ContactUtil::getColourForName(QStringLiteral("Bob"))));
        // Received on the left, the own one on the right.
        const qreal middle = m_window->width() / 2.0;
        // Compares the outer edges in window coordinates: the left edge of the received bubble
        // lies in the left half, and the right edge of the own bubble in the right half. This also
        // holds for short bubbles.
        QVERIFY(bubble(QStringLiteral("hello"))->mapToScene({0, 0}).x() < middle);
        QVERIFY(bubble(QStringLiteral("hi"))->mapToScene({bubble(QStringLiteral("hi"))->width(), 0}).x() > middle);

        // The radio hears the own message repeated: no more "Send Again".
        Database &db = *DatabaseManager::database();
        // Own messages are the rows with a value in the "from" column. The name is quoted because
        // FROM is an SQL keyword.
        const SelectQuery ownRows{.where = Where::raw(QStringLiteral("\"from\" IS NOT NULL"))};
        const QList<ChannelMessage> own = await(db.select(db.channelMessages(), ownRows));
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.first().text_, QStringLiteral("hi"));
        longPress(bubble(QStringLiteral("hi")));
        QVERIFY(onlyVisible("sendAgainAction"));
        click(onlyVisible("sheetCloseButton"));
        // The sheet must be gone before the next long press, or the press would land on the sheet
        // and not on the bubble.
        QTRY_VERIFY(!actionSheet()->property("visible").toBool());
        // Writes the repeat straight into the database, not through the radio. The open screen
        // follows the change by itself and its line turns from "Sent" to "Heard 1 repeat".
        await(db.recordOwnChannelMessageRepeat(own.first().id, QByteArray(1, '\x42'), 7.5));
        QTRY_COMPARE(texts("repeatText"), QStringList{QStringLiteral("Heard 1 repeat")});
        longPress(bubble(QStringLiteral("hi")));
        QVERIFY(!onlyVisible("sendAgainAction"));
        // There is no reply to an own message, just as replyPressed() ignores one.
        QVERIFY(!onlyVisible("replyAction"));
        click(onlyVisible("sheetCloseButton"));
        QTRY_VERIFY(!actionSheet()->property("visible").toBool());

        // Blocking Bob drops his next message, not Carol's.
        longPress(bubble(QStringLiteral("hello")));
        // The loop variable is handed to QVERIFY2 as the message, so a failure names the missing
        // entry.
        for (const char *entry : {"copyAction", "replyAction", "blockSenderAction", "deleteAction"})
            QVERIFY2(onlyVisible(entry), entry);
        QVERIFY(!onlyVisible("sendAgainAction"));
        click(onlyVisible("blockSenderAction"));
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmTitle(), QStringLiteral("Block Bob"));
        DialogHost::instance()->answerConfirm(true);
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Bob has been blocked!"));
        // Carol's message is queued after Bob's. When hers is on the screen, his has already been
        // fetched, so its absence shows that it was dropped and not merely late.
        drain({QStringLiteral("Bob: again"), QStringLiteral("Carol: hey")});
        QTRY_VERIFY(bubble(QStringLiteral("hey")));
        QVERIFY(!bubble(QStringLiteral("again")));
    }

    // The radio took the text while another program held the file: it shows as sending, Copy its only
    // action, the composer empties, and once the file is free its stored row takes its place.
    void aTextSentWhileTheFileIsHeldShowsAsSendingUntilStored()
    {
        connectOverTcp();
        openPublicChannel();
        // A second connection to the same file plays the other program.
        SqliteConnection holder(DatabaseManager::database()->path());
        // The exclusive transaction keeps the app from writing to the file until the ROLLBACK
        // below. Sending to the radio needs no write, so the text goes out all the same.
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        QQuickItem *field = onlyVisible("composerField");
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        const QString text = QStringLiteral("Trail closed past the bridge \U0001F309");
        field->setProperty("text", text);
        QTest::keyClick(m_window, Qt::Key_Return);
        // Counts the send before the bubble is looked for: the radio has the message while its row
        // can't be stored yet.
        QTRY_COMPARE(channelSends().size(), 1);
        // Its row waits out the busy time first.
        QTRY_VERIFY_WITH_TIMEOUT(bubble(text), 20000);
        QCOMPARE(texts("repeatText"), QStringList{QStringLiteral("Sending")});
        QTRY_COMPARE(field->property("text").toString(), QString());
        longPress(bubble(text));
        QVERIFY(onlyVisible("copyAction"));
        for (const char *entry : {"sendAgainAction", "heardRepeatsAction", "replyAction", "deleteAction"})
            QVERIFY2(!onlyVisible(entry), entry);
        saveScreenshot(QStringLiteral("channel-kept-actions.png"));
        click(onlyVisible("sheetCloseButton"));
        QTRY_VERIFY(!actionSheet()->property("visible").toBool());
        saveScreenshot(QStringLiteral("channel-kept.png"));

        // Gives the file free again without having changed anything in it.
        holder.execute(QStringLiteral("ROLLBACK"));
        QTRY_COMPARE_WITH_TIMEOUT(texts("repeatText"), QStringList{QStringLiteral("Sent")}, 20000);
        // Still one send: storing the row late must not send the text over the air a second time.
        QCOMPARE(channelSends().size(), 1);
        // A late row is not a failed send, so the failure dialog must not have come up. Its text
        // is printed if it did.
        QVERIFY2(DialogHost::instance()->messageTitle() != QStringLiteral("Failed to send message!"),
                 qPrintable(DialogHost::instance()->messageText()));
    }

    void mentionsSuggestionsAndTheSheet()
    {
        connectOverTcp();
        Database &db = *DatabaseManager::database();
        const Channel channel = *await(db.getChannel(0));
        // Stores a received message directly, without the radio. The path length of 255 makes it a
        // flooded one, which the time line check below relies on.
        const auto receive = [&](const QString &text) {
            ChannelMessageRecvResponse m = channelText(text);
            m.pathLen = 255;
            await(db.insertIncomingChannelMessage(channel, m));
        };
        receive(QStringLiteral("Bob: morning all, heading to the hut"));
        receive(QStringLiteral("Carol: see @[Base]: the hut has water"));
        await(db.insertOutgoingChannelMessage(m_server->radio.self.publicKey, channel.secret, Clock::nowSeconds(),
                                              QStringLiteral("Great, thanks \U0001F44D")));
        receive(QStringLiteral("T\u0101ne \U0001F332 of the Northern Ridge Search and Rescue Team: on my way up"));
        // Set before the conversation opens, so that the hops are shown from the start.
        await(Preferences::shouldShowChannelMessageHops().set(true));
        openPublicChannel();
        // Three received rows and one own row.
        QTRY_COMPARE(visibleItems("messageBubbleRow").size(), 4);
        // With hops shown, a flooded message's time line names the flood; the own one only its time.
        QQuickItem *bobRow = rowOf(bubble(QStringLiteral("morning all, heading to the hut")));
        QTRY_VERIFY(textOf(onlyVisible("messageTime", bobRow)).endsWith(QStringLiteral(" \u2022 Flood")));
        QQuickItem *carol = rowOf(bubble(QStringLiteral("see @[Base]: the hut has water")));
        QVERIFY(carol);
        // Every row has the highlight item, and a message that does not mention the user shows it
        // fully transparent. The check is therefore on alpha, above 0 for Carol and 0 in the row
        // with the long name.
        QVERIFY(onlyVisible("mentionHighlight", carol)->property("color").value<QColor>().alpha() > 0);
        QQuickItem *tane = rowOf(bubble(QStringLiteral("on my way up")));
        QCOMPARE(onlyVisible("mentionHighlight", tane)->property("color").value<QColor>().alpha(), 0);
        saveScreenshot(QStringLiteral("channel-conversation.png"));

        // "@" offers every received sender; "@ca" offers Carol; choosing keeps the text after the cursor.
        QQuickItem *field = onlyVisible("composerField");
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(QStringLiteral("@"));
        QTRY_VERIFY(onlyVisible("mentionSuggestions"));
        // Bob, Carol and the long name. The user has a stored message too, but own rows offer no
        // name.
        QCOMPARE(texts("mentionSuggestionName").size(), 3);
        QVERIFY(!texts("mentionSuggestionName").contains(QStringLiteral("Base")));
        // A pointer chooses as well as the keyboard does.
        QQuickItem *bobEntry = nullptr;
        for (QQuickItem *entry : visibleItems("mentionSuggestion"))
            if (textOf(onlyVisible("mentionSuggestionName", entry)) == QStringLiteral("Bob"))
                bobEntry = entry;
        QVERIFY(bobEntry);
        click(bobEntry);
        // The typed "@" is replaced, not added to, and the click on the suggestion must not take
        // the focus from the field.
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("@[Bob]"));
        QVERIFY(field->hasActiveFocus());
        field->setProperty("text", QStringLiteral("hi @ca there"));
        // Set after the text, since the position has to lie within it. At 6 the cursor stands
        // right behind "@ca", so "ca" is what the suggestions match and " there" is left out.
        field->setProperty("cursorPosition", 6);
        QTRY_COMPARE(texts("mentionSuggestionName"), QStringList{QStringLiteral("Carol")});
        saveScreenshot(QStringLiteral("channel-suggestions.png"));
        // While the suggestions are open, Return chooses the entry and does not send. The check
        // for no channel sends below confirms it.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("hi @[Carol] there"));
        // "hi " has 3 characters and "@[Carol]" has 8, so the cursor stands at 11, before the
        // space that was already there.
        QCOMPARE(field->property("cursorPosition").toInt(), 11);
        QVERIFY(!onlyVisible("mentionSuggestions"));
        QVERIFY(channelSends().isEmpty());

        // The sheet's preview of a message that mentions the user is highlighted as its row is.
        const auto previewTint = [this] {
            return onlyVisible("mentionHighlight", onlyVisible("messagePreview"))->property("color").value<QColor>();
        };
        longPress(bubble(QStringLiteral("see @[Base]: the hut has water")));
        QCOMPARE(previewTint(), onlyVisible("mentionHighlight", carol)->property("color").value<QColor>());
        QVERIFY(previewTint().alpha() > 0);
        click(onlyVisible("sheetCloseButton"));
        QTRY_VERIFY(!actionSheet()->property("visible").toBool());

        // Reply to Bob puts his name first and gives the composer the focus.
        longPress(bubble(QStringLiteral("morning all, heading to the hut")));
        QCOMPARE(textOf(onlyVisible("messageText", onlyVisible("messagePreview"))),
                 QStringLiteral("morning all, heading to the hut"));
        QCOMPARE(previewTint().alpha(), 0);
        saveScreenshot(QStringLiteral("channel-actions.png"));
        click(onlyVisible("replyAction"));
        // The name goes in front of what the composer already holds, so the earlier mention of
        // Carol is kept.
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("@[Bob] hi @[Carol] there"));
        QTRY_VERIFY(field->hasActiveFocus());
    }

    // Only a damaged or edited file holds a text this long (a megabyte): the channel opens at once,
    // the bubble and the sheet's preview draw it cut, and Copy Text copies it whole. The chips of the
    // message below it keep together on their lines (screenshots at 420 and 360 px).
    void aStoredTextNoRadioCarriesIsDrawnCutAndCopiedWhole()
    {
        connectOverTcp();
        Database &db = *DatabaseManager::database();
        const Channel channel = *await(db.getChannel(0));
        QString text;
        // Adds numbered lines until the text has at least 2^20 characters. Each line holds a
        // hashtag and a mention, so there are thousands of chips to deal with as well.
        for (int i = 0; text.size() < (1 << 20); ++i)
            text += QStringLiteral("Line %1 of a file edited by hand, see #ridge and @[Ann]. ").arg(i);
        await(db.insertIncomingChannelMessage(channel, channelText(QStringLiteral("Dee: ") + text)));
        // The names contain spaces and emoji, one of them a flag made of two code points, so a
        // line break could fall inside a chip if it were not kept together.
        const QString chips = QStringLiteral("Passing the word to @[Mr \U0001F98A Fox Jr], @[Kiwi \U0001F1F3\U0001F1FF Base] and "
                                             "the #search-and-rescue team on the ridge");
        await(db.insertIncomingChannelMessage(channel, channelText(QStringLiteral("Eve: ") + chips)));
        openPublicChannel();
        QTRY_COMPARE(visibleItems("messageBubbleRow").size(), 2);
        // bubble() compares the item's text property, which holds the whole text. What is cut is
        // the drawn text, checked separately below.
        QTRY_VERIFY(bubble(text));
        // The expected text is the first shownLength characters and an ellipsis. drawnAs() puts it
        // into the form that drawnText() returns, so the two can be compared.
        const QString cut = drawnAs(text.left(AutoLinkTextState::shownLength) + QStringLiteral("\u2026"));
        QCOMPARE(drawnText(bubble(text)), cut);
        saveScreenshot(QStringLiteral("channel-long-text-and-chips.png"));
        if (!WindowProbe::screenshotDir().isEmpty()) {
            const int width = m_window->width();
            // The narrow width is needed for the second picture alone and is set back afterwards,
            // so the rest of the test runs at the same width with and without screenshots.
            m_window->setWidth(360);
            saveScreenshot(QStringLiteral("channel-long-text-and-chips-360.png"));
            m_window->setWidth(width);
        }

        // Emptied first, so that the final comparison can't be met by something copied earlier.
        QGuiApplication::clipboard()->clear();
        longPress(bubble(text));
        QCOMPARE(drawnText(onlyVisible("messagePreview")), cut);
        // The long preview can push the entry out of view, and a click needs it on the screen.
        scrollToEndOver(onlyVisible("copyAction"));
        click(onlyVisible("copyAction"));
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Copied to clipboard!"));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void aLongPressOnALinkOrChipOpensTheActionsAndATapRunsIt_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("text");
        // Two kinds of conversation times three texts gives six rows. Each text is a link or chip
        // and nothing else, so the middle of the bubble is sure to hit it.
        for (const bool direct : {true, false})
            for (const char *text : {"https://example.org/trail", "#Trail", "@[Ann]"})
                QTest::addRow("%s, %s", direct ? "direct" : "channel", text) << direct << QString::fromLatin1(text);
    }
    // A message that is only a link or a chip: held, it opens the sheet and its release runs nothing;
    // tapped, the link opens, the hashtag's channel opens, the mention toggles the time line. The
    // sheet's preview takes no actions: held, nothing; tapped, its link opens.
    void aLongPressOnALinkOrChipOpensTheActionsAndATapRunsIt()
    {
        QFETCH(bool, direct);
        QFETCH(QString, text);
        QList<QUrl> opened;
        // Records the addresses instead of handing them to the system, so no browser opens during
        // the test.
        NavigationUtil::setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
        // The opener refers to the local list "opened". The guard removes it when the test ends,
        // also when a failed check returns early, and it does so before the list is destroyed
        // because it was declared later.
        const auto noOpener = qScopeGuard([] { NavigationUtil::setUrlOpener({}); });
        ContactResponse alice;
        alice.publicKey = QByteArray(32, '\x21');
        alice.type = 1;
        alice.outPath = QByteArray(ContactResponse::outPathSize, '\0');
        alice.advName = QStringLiteral("Alice");
        alice.lastAdvert = alice.lastMod = uint32_t(Clock::nowSeconds()) - 600;
        // Contacts and channels are set before connecting, as the app reads them from the radio
        // when it connects.
        m_server->radio.contacts = {alice};
        // The message says "#Trail" and the channel is called "#trail": the tap has to find the
        // stored channel although the case differs.
        m_server->radio.channels[1].name = QStringLiteral("#trail");
        // A hashtag channel's key follows from its name. getHashtagChannelKey() returns it as hex,
        // while the radio holds bytes.
        m_server->radio.channels[1].secret = HexUtil::hexToBytes(ChannelUtil::getHashtagChannelKey(QStringLiteral("#trail")));
        connectOverTcp();
        Database &db = *DatabaseManager::database();
        if (direct) {
            const qint64 now = Clock::nowMs();
            await(db.insert(db.contactMessages(),
                            ContactMessagesCompanion::insert(QStringLiteral("received"), HexUtil::bytesToHex(m_server->radio.self.publicKey),
                                                             HexUtil::bytesToHex(alice.publicKey), 0, now / 1000, text, now)));
            QTRY_VERIFY(contactRow(QStringLiteral("Alice")));
            click(contactRow(QStringLiteral("Alice")));
            QTRY_VERIFY(onlyVisible("contactMessagesScreen"));
            // Waits for the page change to end, because the test goes on to measure positions in
            // the window.
            QTRY_VERIFY(stackIdle());
        } else {
            await(db.insertIncomingChannelMessage(*await(db.getChannel(0)), channelText(QStringLiteral("Bob: ") + text)));
            openPublicChannel();
        }
        QTRY_VERIFY(bubble(text));
        const bool mention = text.startsWith(QLatin1Char('@'));
        const bool hashtag = text.startsWith(QLatin1Char('#'));
        // Where the text is drawn: on the piece itself.
        const auto centreOf = [this](QQuickItem *under, QString *link) {
            QQuickItem *rich = onlyVisible("autoLinkRichText", under);
            const QPointF local(rich->width() / 2, rich->height() / 2);
            QMetaObject::invokeMethod(rich, "linkAt", Q_RETURN_ARG(QString, *link), Q_ARG(qreal, local.x()), Q_ARG(qreal, local.y()));
            return rich->mapToScene(local).toPoint();
        };
        QString link;
        const QPoint at = centreOf(bubble(text), &link);
        // A mention is not a link, so linkAt() gives nothing for it; the web address and the
        // hashtag both give one.
        QCOMPARE(link.isEmpty(), mention);
        // Found by name and not with onlyVisible(), because the time line may be hidden at this
        // point. Its "shown" property is what a tap on the bubble toggles.
        QObject *timeLine = rowOf(bubble(text))->findChild<QObject *>(QStringLiteral("messageTime"));
        QVERIFY(timeLine);
        const bool timeShown = timeLine->property("shown").toBool();
        auto *nav = NavigationHost::instance();
        // The depth before any press. Holding the bubble must leave it unchanged, and a tap on the
        // hashtag must add one screen.
        const int depth = nav->depth();

        // Press and release are sent apart: the button stays down until the sheet has opened,
        // which makes it a long press. The release then falls on the same spot and must not run
        // the link.
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        QTRY_VERIFY(actionSheet()->property("opened").toBool());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
        if (!mention && !hashtag) {
            QQuickItem *preview = onlyVisible("messagePreview");
            // The signal is declared in QML and has no C++ member to point to, so the spy uses the
            // string form.
            QSignalSpy held(onlyVisible("messageBubble", preview), SIGNAL(longPressed()));
            QString previewLink;
            const QPoint previewAt = centreOf(preview, &previewLink);
            QCOMPARE(previewLink, link);
            QTest::mousePress(m_window, Qt::LeftButton, {}, previewAt);
            // Waits until the preview's bubble has noticed the hold, so the release that follows
            // is the end of a long press and not a tap.
            QTRY_COMPARE(held.count(), 1);
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, previewAt);
            QTest::mouseClick(m_window, Qt::LeftButton, {}, previewAt);
            // The tap's link alone: a run at the release of either press would have come first.
            QTRY_COMPARE(opened, QList<QUrl>{QUrl(text)});
            QVERIFY(actionSheet()->property("opened").toBool());
            // Forgets the preview's tap, so that the later comparison counts the tap on the bubble
            // itself.
            opened.clear();
        }
        click(onlyVisible("sheetCloseButton"));
        QTRY_VERIFY(!actionSheet()->property("visible").toBool());
        // Neither the hold nor its release may have acted as a tap: the time line and the depth of
        // the stack are as before.
        QCOMPARE(timeLine->property("shown").toBool(), timeShown);
        QCOMPARE(nav->depth(), depth);

        // The same point as for the hold, now as a short click with the sheet closed.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at);
        if (hashtag) {
            waitForScreen(QStringLiteral("/channels/1"));
            QCOMPARE(nav->depth(), depth + 1);
        } else if (mention) {
            QTRY_COMPARE(timeLine->property("shown").toBool(), !timeShown);
            // A mention opens no screen. The tap passes to the bubble, which switches its time
            // line.
            QCOMPARE(nav->depth(), depth);
        } else {
            QTRY_COMPARE(opened, QList<QUrl>{QUrl(text)});
            // A tap that opens a link is used up by it and does not also toggle the time line.
            QCOMPARE(timeLine->property("shown").toBool(), timeShown);
        }
        if (hashtag || mention)
            QVERIFY(opened.isEmpty());
        QVERIFY(!actionSheet()->property("visible").toBool());
    }

    void theMenuAndTheSheetOpenTheChannelsOtherScreens()
    {
        connectOverTcp();
        Database &db = *DatabaseManager::database();
        const Channel channel = *await(db.getChannel(0));
        await(db.insertIncomingChannelMessage(channel, channelText(QStringLiteral("Bob: morning"))));
        const qint64 own = await(db.insertOutgoingChannelMessage(m_server->radio.self.publicKey, channel.secret,
                                                                Clock::nowSeconds(), QStringLiteral("hi")));
        // Gives the own message one repeat, so the screen opened from its sheet below has an entry
        // to count.
        await(db.recordOwnChannelMessageRepeat(own, QByteArray(1, '\x42'), 7.5));
        openPublicChannel();
        QTRY_VERIFY(bubble(QStringLiteral("morning")) && bubble(QStringLiteral("hi")));

        // Collects the visible menu entries by title. A QMap sorts its keys, so the list compared
        // below is alphabetical and says nothing about the order in the menu.
        const auto entries = [this] {
            QMap<QString, QQuickItem *> byTitle;
            for (QQuickItem *entry : visibleItems("menuEntry"))
                byTitle.insert(entry->property("entryTitle").toString(), entry);
            return byTitle;
        };
        const auto openMenu = [&] {
            // A menu that is still closing keeps its entries visible for a moment, so this waits
            // for them to go before it clicks. Otherwise the next step could take an old entry for
            // a new one.
            QTRY_VERIFY(entries().isEmpty());
            click(onlyVisible("conversationMenu"));
            QTRY_VERIFY(entries().contains(QStringLiteral("Delete Message History")));
        };
        // Waits until the conversation is the current screen again; the next menu click or long
        // press needs it in front.
        const auto backToTheChannel = [&] {
            NavigationHost::instance()->goBack();
            waitForScreen(QStringLiteral("/channels/0"));
        };

        openMenu();
        QCOMPARE(entries().keys(), (QStringList{"Blocked Senders", "Delete Message History", "Notifications", "Participants",
                                                "Rename", "Share"}));
        QCOMPARE(entries().value(QStringLiteral("Notifications"))->property("entrySubtitle").toString(), QStringLiteral("All Messages"));
        click(entries().value(QStringLiteral("Participants")));
        waitForScreen(ChannelParticipantsScreen::routeName());
        // Bob is listed because of his stored message.
        QTRY_COMPARE(texts("rowTitle", onlyVisible("channelParticipantsScreen")), QStringList{QStringLiteral("Bob")});
        backToTheChannel();

        openMenu();
        click(entries().value(QStringLiteral("Blocked Senders")));
        waitForScreen(BlockedChannelSendersScreen::routeName());
        backToTheChannel();

        // A choice saved there is what the menu reads next.
        await(db.updateChannelNotifications(channel.secret, false, true));
        openMenu();
        QTRY_COMPARE(entries().value(QStringLiteral("Notifications"))->property("entrySubtitle").toString(), QStringLiteral("Mentions Only"));
        click(entries().value(QStringLiteral("Notifications")));
        waitForScreen(ChannelNotificationSettingsScreen::routeName());
        backToTheChannel();

        // The own message's sheet lists who repeated it; a received one's, the paths it came by.
        longPress(bubble(QStringLiteral("hi")));
        // The two entries exclude each other: an own message offers its repeats, and a received
        // one the paths it came by.
        QVERIFY(!onlyVisible("viewPathsAction"));
        click(onlyVisible("heardRepeatsAction"));
        waitForScreen(HeardRepeatsScreen::routeName());
        QTRY_COMPARE(onlyVisible("screenTitle")->property("title").toString(), QStringLiteral("Heard 1 Repeat"));
        backToTheChannel();
        longPress(bubble(QStringLiteral("morning")));
        QVERIFY(!onlyVisible("heardRepeatsAction"));
        click(onlyVisible("viewPathsAction"));
        waitForScreen(HeardViaScreen::routeName());
    }

    void theEmptyStateWaitsForTheFirstRead_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("stored");
        // More rows than one page of 50, so that the first read has real work to do.
        QTest::newRow("messages stored") << true << 60;
        QTest::newRow("no messages") << true << 0;
        QTest::newRow("no database open") << false << 0;
    }
    void theEmptyStateWaitsForTheFirstRead()
    {
        QFETCH(bool, connected);
        QFETCH(int, stored);
        Channel channel;
        if (connected) {
            connectOverTcp();
            Database &db = *DatabaseManager::database();
            channel = *await(db.getChannel(0));
            for (int i = 0; i < stored; ++i)
                await(db.insertIncomingChannelMessage(channel, channelText(QStringLiteral("Bob: number %1").arg(i))));
        } else {
            // Without a connection there is no database to read the channel from, so the same
            // public channel is put together by hand.
            channel.channelIdx = 0;
            channel.name = QStringLiteral("Public");
            channel.secret = Constants::publicChannelSecret();
        }
        // The screen is made at once; its first read can only come back through the event loop.
        const QVariantMap properties{{QStringLiteral("channel"), ChannelMessagesScreen::channelToMap(channel)}};
        // Starts the push and keeps its task without waiting for it. The next two checks then run
        // before the event loop has had a turn, when no read can have come back yet.
        auto opened = probe(NavigationHost::instance()->push(QUrl(ScreenUtil::viewUrl(QStringLiteral("ChannelMessagesScreen"))),
                                                             properties, ChannelMessagesScreen::routeName(0)));
        QVERIFY(onlyVisible("channelMessagesScreen"));
        // With a database the screen must not claim to be empty before it has read anything.
        // Without one there is no read to wait for, so the empty state shows at once.
        QCOMPARE(bool(onlyVisible("conversationEmptyState")), !connected);
        waitForScreen(QStringLiteral("/channels/0"));
        if (stored > 0) {
            // The list and the empty state exclude each other, so each branch waits for the one
            // and then checks that the other is gone.
            QTRY_VERIFY(onlyVisible("messageList"));
            QVERIFY(!onlyVisible("conversationEmptyState"));
        } else {
            QTRY_VERIFY(onlyVisible("conversationEmptyState"));
            QVERIFY(!onlyVisible("messageList"));
        }
    }

    void aTappedNotificationOpensTheChannel()
    {
        connectOverTcp();
        Database &db = *DatabaseManager::database();
        const Channel channel = *await(db.getChannel(0));
        // Runs on without being awaited, as a tap on a notification would start it. The test
        // follows it by waiting for the screen.
        detachTask(Navigator::instance()->openChannelConversation(channel), QStringLiteral("a tapped notification"));
        waitForScreen(QStringLiteral("/channels/0"));
        QCOMPARE(textOf(onlyVisible("appBarTitleText", onlyVisible("conversationTitle"))), QStringLiteral("Public"));
        // Tapped again while open, the same channel is not stacked twice.
        detachTask(Navigator::instance()->openChannelConversation(channel), QStringLiteral("a tapped notification"));
        // A second copy of the screen would appear through a page change. Waiting until the stack
        // is idle makes sure that it would be counted.
        QTRY_VERIFY(stackIdle());
        QCOMPARE(visibleItems("channelMessagesScreen").size(), 1);
    }
};

// Creates the application, runs the tests and returns the result. The moc output follows because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ChannelMessagesViewTest)
#include "tst_channel_messages_view.moc"
