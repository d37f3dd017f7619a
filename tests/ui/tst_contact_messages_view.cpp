/*
 * Plays a user in the real application window: connects over loopback TCP, taps a contact, types,
 * presses keys and long-presses bubbles, then reads what the visible QML items show. setUp
 * installs the hosts and managers, prepares the fake radio server and opens the window; each test
 * connects by itself, so it can store rows between connecting and opening the conversation. Items
 * are found by object name through the base class, and helpers wait for the screen stack to settle
 * before the next click. Tests on scrolling wait for whole frames, because the layout can still
 * move after the data has arrived.
 */
#include "conversation_window.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/contact_message_sender.h"
#include "services/manager/request_manager.h"
#include "store/database/sqlite_connection.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connection_handover.h"
#include "ui/screens/main/main_screen_state.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// A statically linked QML module isn't found by the engine by itself; this pulls its plugin into
// the test's binary.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
// The same shape of record as the radio sends, with the key made of one repeated byte so that
// tests can write it out again as QByteArray(32, '\x21').
ContactResponse contact(char keyByte, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    c.outPathLen = 0;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    // Ten minutes before now, so the contact was heard lately but never in the future.
    c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}
} // namespace

/**
 * The direct conversation in the application's window, against the fake radio over loopback TCP,
 * as a user reaches it: a tap on the contact. With QUORVANE_SCREENSHOT_DIR set it saves the
 * conversation with both dividers and the three states, and the action sheet.
 */
class ContactMessagesViewTest : public ConversationWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Holds the radio as well as the TCP server. Tests reach into its radio member to read sent
    // texts, hold back answers and send acknowledgements.
    std::unique_ptr<FakeRadioServer> m_server;

    // Hides the base class's function of the same name and adds the port, which the server chooses
    // and only this class knows.
    void connectOverTcp() { AppWindowTest::connectOverTcp(m_server->port()); }
    // Takes the way a user does, through the contact list. It waits for the row first, because
    // contacts arrive only after connecting, and for an idle stack last, because a click during
    // the transition could miss its target.
    void openConversationOf(const QString &name)
    {
        QTRY_VERIFY(contactRow(name));
        click(contactRow(name));
        QTRY_VERIFY(onlyVisible("contactMessagesScreen"));
        QTRY_VERIFY(stackIdle());
    }
    void goBack()
    {
        // The back button is looked up inside the conversation screen, as another screen on the
        // stack may have one of that name.
        click(onlyVisible("backButton", onlyVisible("contactMessagesScreen")));
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
        QTRY_VERIFY(stackIdle());
    }

    /** Stores a message from Alice as the radio handed it over, at local time `at` (ms). */
    void storeFromAlice(const QString &text, qint64 at)
    {
        // Needs an open database, so tests call this only after connectOverTcp().
        Database &db = *DatabaseManager::database();
        const QString alice = HexUtil::bytesToHex(QByteArray(32, '\x21'));
        const QString own = HexUtil::bytesToHex(m_server->radio.self.publicKey);
        // Own key first and Alice's second marks the row as received. The sender's time is in
        // seconds, the local time in milliseconds.
        await(db.insert(db.contactMessages(), ContactMessagesCompanion::insert(QStringLiteral("received"), own, alice, 0, at / 1000, text, at)));
    }
    /** Whether the bubble showing `text` has its lower edge inside the list's shown height. */
    bool newestBubbleEndInView(QQuickItem *list, const QString &text) const
    {
        // Searches only the items visible in the list, so a text scrolled out of view and not
        // drawn gives false, as does a text that isn't there at all.
        for (QQuickItem *shown : visibleItems("messageText", list)) {
            if (textOf(shown) != text)
                continue;
            QQuickItem *bubble = shown;
            // The text item sits somewhere inside its bubble, so this climbs the parents until the
            // bubble is reached, or gives up at the top.
            while (bubble && bubble->objectName() != QLatin1String("messageBubble"))
                bubble = bubble->parentItem();
            if (!bubble)
                return false;
            // The bubble's lower edge in the list's own coordinates. In a list 600 high, a bubble
            // at y 500 that is 80 high ends at 580 and counts; one at 560 ends at 640 and doesn't.
            const qreal bottom = bubble->mapToItem(list, QPointF(0, bubble->height())).y();
            return bottom > 0 && bottom <= list->height();
        }
        return false;
    }

protected:
    // The hosts, the prompts and the managers come before the window, since the QML in it looks
    // them up. The radio gets its name and contacts before anything can connect and ask for them.
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        AppState::setInstance(new AppState(this));
        UiPrompts::install();
        m_managers.install();
        m_server = std::make_unique<FakeRadioServer>();
        m_server->radio.self.name = QStringLiteral("Base Camp");
        m_server->radio.contacts = {contact('\x21', 1, QStringLiteral("Alice")),
                                    contact('\x42', 5, QStringLiteral("Odd Node"))};
        openWindow();
    }

    // Waits out running sends, disconnects, closes the window and only then removes managers,
    // server and hosts, so each part goes after those that use it.
    void tearDown() override
    {
        // Twenty seconds, far above the usual wait, because a send can still be waiting for an
        // acknowledgement or for the database file.
        QTRY_VERIFY_WITH_TIMEOUT(ContactMessageSender::instance().runningCount() == 0, 20000);
        // Some tests may end without a connection, so the pointer is checked before the disconnect
        // is awaited.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_managers.uninstall();
        m_server.reset();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
    }

private Q_SLOTS:
    // Runs once before any window is opened, because Qt Quick Controls takes a style only before
    // its first QML is loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    void aNewUserSendsHelloAndSeesItDelivered()
    {
        connectOverTcp();
        openConversationOf(QStringLiteral("Alice"));
        QCOMPARE(textOf(onlyVisible("appBarTitleText", onlyVisible("conversationTitle"))), QStringLiteral("Alice"));
        QVERIFY(onlyVisible("conversationEmptyState"));
        saveScreenshot(QStringLiteral("conversation-empty.png"));

        QQuickItem *field = onlyVisible("composerField");
        click(field);
        // Key events go to whichever item has the focus, so typing before this would be lost.
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(QStringLiteral("hello"));
        QCOMPARE(textOf(onlyVisible("composerCounter")), QStringLiteral("5/150"));
        QTest::keyClick(m_window, Qt::Key_Return);

        // The text has reached the radio, but the acknowledgement is sent only further down, and
        // so the status below still reads "Sending".
        QTRY_COMPARE(m_server->radio.sentTexts.size(), 1);
        QCOMPARE(m_server->radio.sentTexts.first().text, QStringLiteral("hello"));
        QTRY_COMPARE(texts("messageText"), QStringList{QStringLiteral("hello")});
        // Enter sent it and added no line; the field empties once the radio took it, after the row shows.
        QTRY_COMPARE(field->property("text").toString(), QString());
        QCOMPARE(texts("messageStatusText"), QStringList{QStringLiteral("Sending")});
        // The checksum ties the acknowledgement to this one text; the status turns to "Delivered"
        // when it matches.
        m_server->radio.acknowledge(m_server->radio.sentTexts.first().expectedAckCrc);
        QTRY_COMPARE(texts("messageStatusText"), QStringList{QStringLiteral("Delivered")});

        // Leaving and coming back builds the screen anew from the database, so the row below shows
        // that the message was stored and not just displayed.
        goBack();
        openConversationOf(QStringLiteral("Alice"));
        QTRY_COMPARE(texts("messageText"), QStringList{QStringLiteral("hello")});
        // The user's own message doesn't count as new, so there is no such divider, only the date
        // above the first row.
        QVERIFY(visibleItems("newMessagesDivider").isEmpty());
        QCOMPARE(visibleItems("dateDivider").size(), 1);
    }

    // The radio took the text while another program held the file: it shows as sending, to be copied
    // only, the composer empties, and once the file is free its row takes the bubble's place, delivered.
    void aTextSentWhileTheFileIsHeldShowsAsSendingUntilStored()
    {
        connectOverTcp();
        openConversationOf(QStringLiteral("Alice"));
        // A second connection to the same file. Its exclusive transaction locks the application's
        // own connection out until the ROLLBACK further down, without changing any data.
        SqliteConnection holder(DatabaseManager::database()->path());
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        QQuickItem *field = onlyVisible("composerField");
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Set as a property because the text holds an emoji, for which there is no plain key to
        // press.
        field->setProperty("text", QStringLiteral("Made camp below the pass \U0001F3D5"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_server->radio.sentTexts.size(), 1);
        // Its row waits out the busy time first.
        QTRY_COMPARE_WITH_TIMEOUT(texts("messageText"), QStringList{QStringLiteral("Made camp below the pass \U0001F3D5")}, 20000);
        QCOMPARE(texts("messageStatusText"), QStringList{QStringLiteral("Sending")});
        QTRY_COMPARE(field->property("text").toString(), QString());
        // Some other dialog may be up while the file is locked; only the one saying that the send
        // failed would be wrong, since the radio has the text.
        QVERIFY2(!DialogHost::instance()->messageVisible()
                     || DialogHost::instance()->messageTitle() != QStringLiteral("Failed to send message!"),
                 qPrintable(DialogHost::instance()->messageText()));

        QQuickItem *bubble = onlyVisible("messageBubble");
        QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("messageActionsSheet"));
        QVERIFY(sheet);
        const QPoint centre = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)).toPoint();
        // A long press by hand: the button stays down until the sheet has opened, and is released
        // only then. Releasing earlier would make it a plain click.
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
        QVERIFY(onlyVisible("copyAction"));
        // Retry and Delete work on a stored row, and there is none yet while the file is held.
        QVERIFY(visibleItems("retryAction").isEmpty());
        QVERIFY(visibleItems("deleteAction").isEmpty());
        saveScreenshot(QStringLiteral("conversation-kept-actions.png"));
        click(onlyVisible("copyAction"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Made camp below the pass \U0001F3D5"));
        saveScreenshot(QStringLiteral("conversation-kept.png"));

        // The acknowledgement comes while the file is still locked, before the ROLLBACK. The
        // delivery therefore has to be remembered and carried into the row once that can be
        // written.
        m_server->radio.acknowledge(m_server->radio.sentTexts.first().expectedAckCrc);
        holder.execute(QStringLiteral("ROLLBACK"));
        // The long limit allows for the application's next try at the file, which need not come
        // right after the lock is gone.
        QTRY_COMPARE_WITH_TIMEOUT(texts("messageStatusText"), QStringList{QStringLiteral("Delivered")}, 20000);
        // Still one text: the stored row replaced the bubble shown meanwhile instead of joining
        // it.
        QCOMPARE(texts("messageText"), QStringList{QStringLiteral("Made camp below the pass \U0001F3D5")});
        QVERIFY2(!DialogHost::instance()->messageVisible()
                     || DialogHost::instance()->messageTitle() != QStringLiteral("Failed to send message!"),
                 qPrintable(DialogHost::instance()->messageText()));
    }

    // A radio slow to answer: what is typed meanwhile joins nothing and Enter sends nothing more; the
    // field keeps its focus, its text drawn as disabled, and empties once the radio took the first.
    void whatIsTypedWhileTheRadioHasNotAnsweredJoinsNothing()
    {
        connectOverTcp();
        openConversationOf(QStringLiteral("Alice"));
        QQuickItem *field = onlyVisible("composerField");
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(QStringLiteral("silent40-A"));
        // Kept as the reference for the normal colour: the waiting field must be fainter than
        // this, and must return to exactly this afterwards.
        const QColor typing = field->property("color").value<QColor>();
        // Set before Enter is pressed, so the answer to the send is held back from the start. The
        // radio still records the text; only its reply waits for releaseLateAnswers().
        m_server->radio.lateAnswers.insert(Constants::commandCodes.sendTxtMsg, {.held = true});
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_server->radio.sentTexts.size(), 1);
        // Read-only and not disabled: a disabled field would lose the focus, and the user would
        // have to click again to go on typing.
        QVERIFY(field->property("readOnly").toBool());
        // Only the alpha is compared, so the test holds for whatever colour the theme uses.
        QVERIFY2(field->property("color").value<QColor>().alpha() < typing.alpha(),
                 qPrintable(field->property("color").value<QColor>().name(QColor::HexArgb)));
        // Neither these keys nor the Enter after them may have an effect. The comparison that
        // follows needs no wait, as key clicks are delivered before the call returns.
        typeText(QStringLiteral("silent40-B"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), QStringLiteral("silent40-A"));
        QVERIFY(field->hasActiveFocus());
        saveScreenshot(QStringLiteral("conversation-send-waits.png"));
        // The dark picture is taken only when screenshots are wanted; the theme is put back so
        // that the later colour comparison sees the same one.
        if (!WindowProbe::screenshotDir().isEmpty()) {
            const QString theme = AppState::instance()->appTheme();
            AppState::instance()->setAppTheme(QStringLiteral("dark"));
            saveScreenshot(QStringLiteral("conversation-send-waits-dark.png"));
            AppState::instance()->setAppTheme(theme);
        }

        m_server->radio.releaseLateAnswers();
        QTRY_COMPARE(field->property("text").toString(), QString());
        QVERIFY(!field->property("readOnly").toBool());
        // The exact colour from before the send, so the field is back to normal and not merely
        // darker again.
        QCOMPARE(field->property("color").value<QColor>(), typing);
        QVERIFY(field->hasActiveFocus());
        QTRY_COMPARE(texts("messageText"), QStringList{QStringLiteral("silent40-A")});
        m_server->radio.acknowledge(m_server->radio.sentTexts.first().expectedAckCrc);
        // Checks each recorded text and not their number: the same text may be there more than
        // once, but "silent40-B" must not be there at all.
        for (const FakeRadio::SentText &sent : std::as_const(m_server->radio.sentTexts))
            QCOMPARE(sent.text, QStringLiteral("silent40-A"));
        // Typing works again without another click, because the focus never left the field.
        typeText(QStringLiteral("next"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("next"));
    }

    // Sent while the file was held, below a full view of older rows: once the file is free and the
    // row takes the kept bubble's place, the list still ends at the just-sent row.
    void theListStaysAtTheNewestRowWhenAHeldSendIsStored()
    {
        connectOverTcp();
        const qint64 now = Clock::nowMs();
        // Thirty rows a second apart, from 60 to 31 seconds ago. They more than fill the view and
        // are all older than the message sent below.
        for (int i = 0; i < 30; ++i)
            storeFromAlice(QStringLiteral("Older %1").arg(i), now - 60000 + i * 1000);
        openConversationOf(QStringLiteral("Alice"));
        QQuickItem *list = onlyVisible("messageList");
        QVERIFY(list);
        // The starting point has to hold first: the list opens at its newest row, so a later miss
        // can only come from the send.
        QTRY_VERIFY(newestBubbleEndInView(list, QStringLiteral("Older 29")));
        SqliteConnection holder(DatabaseManager::database()->path());
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        QQuickItem *field = onlyVisible("composerField");
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // Long enough to wrap over several lines, so the bubble's height matters to where the list
        // has to end.
        const QString sent = QStringLiteral("Made camp below the pass, water at the second cairn, moving on to the hut at first light tomorrow");
        field->setProperty("text", sent);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_server->radio.sentTexts.size(), 1);
        // The bubble shows only after the attempt to store the row has waited out the lock, hence
        // the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(texts("messageStatusText").contains(QStringLiteral("Sending")), 20000);
        QTRY_VERIFY(newestBubbleEndInView(list, sent));
        m_server->radio.acknowledge(m_server->radio.sentTexts.first().expectedAckCrc);
        holder.execute(QStringLiteral("ROLLBACK"));
        QTRY_COMPARE_WITH_TIMEOUT(texts("messageStatusText"), QStringList{QStringLiteral("Delivered")}, 20000);
        // Checked once with waiting and, after a further frame, once without: swapping the kept
        // bubble for the stored row could shift the list only when it is laid out.
        QTRY_VERIFY(newestBubbleEndInView(list, sent));
        WindowProbe::waitForFrame(m_window);
        QVERIFY(newestBubbleEndInView(list, sent));

        // Scrolled up with the wheel, the user stays there when a message comes in.
        const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        // Four notches of 120 each, the unit of one wheel step in Qt. The positive sign scrolls
        // up, towards older rows.
        for (int notch = 0; notch < 4; ++notch) {
            QWheelEvent wheel(over, m_window->mapToGlobal(over), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(m_window, &wheel);
        }
        // A flick can run on after the last event; the position is noted only once the list has
        // come to rest.
        QTRY_VERIFY(!list->property("moving").toBool());
        const qreal left = list->property("contentY").toReal();
        // Makes sure the wheel did move the list away from the end; otherwise the check below
        // would prove nothing.
        QVERIFY(!newestBubbleEndInView(list, sent));
        // The count is read from the state object behind the screen and not from the drawn items,
        // since the new row lies outside the view.
        auto *state = onlyVisible("contactMessagesScreen")->property("state").value<QObject *>();
        const int shown = state->property("messageCount").toInt();
        storeFromAlice(QStringLiteral("Reached the hut"), Clock::nowMs());
        QTRY_COMPARE(state->property("messageCount").toInt(), shown + 1);
        // The model has the row by now, but a jump of the list would come with the layout, so two
        // frames go by before the position is compared.
        WindowProbe::waitForFrame(m_window);
        WindowProbe::waitForFrame(m_window);
        // The same contentY to the last fraction: the arriving row must not shift what the user is
        // reading.
        QCOMPARE(list->property("contentY").toReal(), left);
        QVERIFY(!newestBubbleEndInView(list, QStringLiteral("Reached the hut")));
    }

    void shiftEnterAddsALine()
    {
        connectOverTcp();
        openConversationOf(QStringLiteral("Alice"));
        QQuickItem *field = onlyVisible("composerField");
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(QStringLiteral("one"));
        // Shift makes the field take the key as a line break. That nothing is sent is checked at
        // the end, through the radio.
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ShiftModifier);
        typeText(QStringLiteral("two"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("one\ntwo"));
        QVERIFY(m_server->radio.sentTexts.isEmpty());
    }

    void aTooLongTextIsCountedInRedAndRefused()
    {
        connectOverTcp();
        openConversationOf(QStringLiteral("Alice"));
        QQuickItem *field = onlyVisible("composerField");
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        // 150 characters but 149 + 2 = 151 bytes in UTF-8, so only a counter that counts bytes
        // goes over.
        const QString text = QString(149, QLatin1Char('a')) + QStringLiteral("\u00e9");
        field->setProperty("text", text);
        QQuickItem *counter = onlyVisible("composerCounter");
        QCOMPARE(textOf(counter), QStringLiteral("151/150"));
        // The counter turns to the same red, DC2626, as a failed bubble.
        QCOMPARE(counter->property("color").value<QColor>(), QColor(0xdc, 0x26, 0x26));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to send message!"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Exception: Message too long. 151/150"));
        // The refused text stays in the field for the user to shorten; only a text the radio has
        // taken clears it.
        QCOMPARE(field->property("text").toString(), text);
        QVERIFY(m_server->radio.sentTexts.isEmpty());
        saveScreenshot(QStringLiteral("conversation-too-long.png"));
    }

    void anUnsupportedContactTypeSaysSo()
    {
        connectOverTcp();
        // The contact has type 5. It is listed like the others, and only the tap shows that it
        // can't be messaged.
        QTRY_VERIFY(contactRow(QStringLiteral("Odd Node")));
        click(contactRow(QStringLiteral("Odd Node")));
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Not Supported"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Messaging this contact type is not supported."));
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
    }

    void dividersStatesAndTheActionSheet()
    {
        connectOverTcp();
        // Taken only after connecting: the reference would be invalid if there were no open
        // database yet.
        Database &db = *DatabaseManager::database();
        // A local name longer than the radio's 31 bytes, with an emoji.
        const QString name = QStringLiteral("Alice \U0001F332 of the Northern Ridge Hiking Club");
        // Renamed before the conversation is opened, so the list shows the local name and
        // openConversationOf() can find the row by it.
        await(db.renameContact(name, QByteArray(32, '\x21')));
        const QString alice = HexUtil::bytesToHex(QByteArray(32, '\x21'));
        const QString own = HexUtil::bytesToHex(m_server->radio.self.publicKey);
        // Fixed at nine in the morning so that all rows of a day, a few minutes apart, keep to
        // that day, even if the test runs before nine and the times lie ahead.
        const qint64 today = QDateTime(QDate::currentDate(), QTime(9, 0)).toMSecsSinceEpoch();
        const qint64 yesterday = today - 24 * 3600 * 1000;
        // Stores a row in either direction and returns its id, which the failed row needs later.
        // Attempts count from 0 with a maximum of 3, so attempt 1 shows as "attempt 2/3".
        const auto store = [&](const QString &status, bool mine, qint64 at, const QString &text, qint64 attempt = 0) {
            auto part = ContactMessagesCompanion::insert(status, mine ? alice : own, mine ? own : alice, 0, at / 1000,
                                                         text, at);
            part.attempt = std::optional<qint64>(attempt);
            part.maxAttempts = std::optional<qint64>(3);
            return await(db.insert(db.contactMessages(), part));
        };
        store(QStringLiteral("received"), false, yesterday, QStringLiteral("Are you coming up the ridge tomorrow? \U0001F3D4"));
        store(QStringLiteral("delivered"), true, yesterday + 60000, QStringLiteral("Yes, leaving at dawn."));
        // Read up to yesterday's messages, whatever the time of day the test runs at.
        await(db.insert(db.contactMessagesReadState(), ContactMessagesReadStateCompanion::insert(alice, yesterday + 120000)));
        // The first message after the read mark and also the first of its day, so this row carries
        // both the new-messages and the date divider.
        store(QStringLiteral("received"), false, today, QStringLiteral("Great, bring the spare radio \U0001F4FB"));
        store(QStringLiteral("sending"), true, today + 60000, QStringLiteral("Will do. Battery is charged."), 1);
        const qint64 failedId = store(QStringLiteral("failed"), true, today + 120000, QStringLiteral("See you at the trailhead"), 2);

        openConversationOf(name);
        QTRY_COMPARE(visibleItems("messageBubbleRow").size(), 5);
        QCOMPARE(texts("dividerText"),
                 (QStringList{QLocale(QLocale::English).toString(QDateTime::fromMSecsSinceEpoch(yesterday).date(),
                                                                 QStringLiteral("dd MMMM yyyy")),
                              QStringLiteral("New Messages"),
                              QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("dd MMMM yyyy"))}));
        // Five rows but three texts: the two received messages have no status.
        QCOMPARE(texts("messageStatusText"),
                 (QStringList{QStringLiteral("Delivered"), QStringLiteral("Sending (attempt 2/3)"), QStringLiteral("Failed")}));
        saveScreenshot(QStringLiteral("conversation.png"));

        // A long press on the failed bubble opens its sheet with Retry Sending.
        QQuickItem *failed = nullptr;
        // Bubbles carry no id that can be looked up, so the failed one is found by its text,
        // searched for inside each bubble.
        for (QQuickItem *bubble : visibleItems("messageBubble"))
            if (textOf(onlyVisible("messageText", bubble)) == QStringLiteral("See you at the trailhead"))
                failed = bubble;
        QVERIFY(failed);
        QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("messageActionsSheet"));
        QVERIFY(sheet);
        const QPoint centre = failed->mapToScene(QPointF(failed->width() / 2, failed->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
        QVERIFY(onlyVisible("retryAction"));
        // The lookup is limited to the preview because the same text also stands in the bubble
        // behind the sheet.
        QCOMPARE(textOf(onlyVisible("messageText", onlyVisible("messagePreview"))), QStringLiteral("See you at the trailhead"));
        saveScreenshot(QStringLiteral("conversation-actions.png"));

        // Retry: the radio takes it, so the failed row makes way for the new one.
        click(onlyVisible("retryAction"));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // The retry is a new send with a row of its own, not a change to the old one.
        QTRY_COMPARE(m_server->radio.sentTexts.size(), 1);
        QTRY_VERIFY(!await(db.getContactMessageById(failedId)).has_value());
        // Five rows minus the failed one plus the new one is five again, so the wait on the old id
        // above is what shows the exchange.
        QTRY_COMPARE(visibleItems("messageBubbleRow").size(), 5);
    }
    // Only a damaged or edited file holds a text this long (a megabyte): the conversation opens at
    // once, the bubble and the sheet's preview draw it cut, and Copy Text copies it whole.
    void aStoredTextNoRadioCarriesIsDrawnCutAndCopiedWhole()
    {
        connectOverTcp();
        Database &db = *DatabaseManager::database();
        const QString alice = HexUtil::bytesToHex(QByteArray(32, '\x21'));
        const QString own = HexUtil::bytesToHex(m_server->radio.self.publicKey);
        QString text;
        // Goes on until the text has 1 << 20 = 1,048,576 UTF-16 units, ending with a whole
        // sentence. The numbers make the lines differ, and the tag and the mention give the
        // drawing something to turn into chips.
        for (int i = 0; text.size() < (1 << 20); ++i)
            text += QStringLiteral("Line %1 of a file edited by hand, see #ridge and @[Ann]. ").arg(i);
        const qint64 now = Clock::nowMs();
        await(db.insert(db.contactMessages(),
                        ContactMessagesCompanion::insert(QStringLiteral("received"), own, alice, 0, now / 1000, text, now)));
        openConversationOf(QStringLiteral("Alice"));
        QTRY_COMPARE(visibleItems("messageBubble").size(), 1);
        QQuickItem *bubble = onlyVisible("messageBubble");
        // The item still holds the whole text; only what it draws is cut, which the comparison
        // below checks separately.
        QCOMPARE(textOf(onlyVisible("messageText", bubble)), text);
        // Its first characters, with their chips, and "…".
        const QString cut = drawnAs(text.left(AutoLinkTextState::shownLength) + QStringLiteral("\u2026"));
        QCOMPARE(drawnText(bubble), cut);
        saveScreenshot(QStringLiteral("conversation-long-text.png"));

        // Emptied first, so a text left from an earlier test can't pass for the copy.
        QGuiApplication::clipboard()->clear();
        longPress(bubble);
        QCOMPARE(drawnText(onlyVisible("messagePreview")), drawnText(bubble));
        // The action may lie below the sheet's visible part, and a click there would miss it.
        scrollToEndOver(onlyVisible("copyAction"));
        click(onlyVisible("copyAction"));
        // The confirmation comes after the copying, so waiting for it makes the clipboard ready to
        // compare.
        QTRY_COMPARE(DialogHost::instance()->messageText(), QStringLiteral("Copied to clipboard!"));
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // A newest row far taller than the view (only an edited or damaged file holds one): the list opens
    // with that bubble's end in view and stays there, without a scroll.
    void aLongNewestTextOpensAtItsEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("older");
        // Adds a sentence of 55 characters until 2,500 are reached: 46 of them, 2,530 in all.
        QString words;
        while (words.size() < 2500)
            words += QStringLiteral("Camp moved below the ridge, water at the second cairn. ");
        // Each repeat is 12 UTF-16 units: a mountain, a walking man joined from several code
        // points, a flag made of two, and a space. 300 repeats give 3,600 units of tall,
        // slow-to-measure text.
        const QString emoji = QStringLiteral("\U0001F3D4\U0001F6B6\u200D\u2642\uFE0F\U0001F1F3\U0001F1FF ").repeated(300);
        // Sixty older rows are more than one page of 50, so the list opens with further pages
        // still to come.
        QTest::newRow("2,500 characters below a page") << words << 60;
        QTest::newRow("emoji-dense below a page") << emoji << 60;
        // Doubled to 5,060 characters, enough to be drawn cut. With only three older rows, nearly
        // all of the list's height comes from this one bubble.
        QTest::newRow("drawn cut, below three") << words.repeated(2) << 3;
    }
    void aLongNewestTextOpensAtItsEnd()
    {
        QFETCH(QString, text);
        QFETCH(int, older);
        connectOverTcp();
        const qint64 now = Clock::nowMs();
        // One second apart, the last of sixty a second before now, so the long text stored next is
        // the newest in each case.
        for (int i = 0; i < older; ++i)
            storeFromAlice(QStringLiteral("Short %1").arg(i), now - 60000 + i * 1000);
        storeFromAlice(text, now);
        openConversationOf(QStringLiteral("Alice"));
        QQuickItem *list = onlyVisible("messageList");
        QVERIFY(list);
        QTRY_VERIFY(newestBubbleEndInView(list, text));
        saveScreenshot(QStringLiteral("conversation-long-newest.png"));
        // The heights of rows far from the view are estimates until they are laid out; two frames
        // later the list must still end at the same place.
        WindowProbe::waitForFrame(m_window);
        WindowProbe::waitForFrame(m_window);
        QVERIFY(newestBubbleEndInView(list, text));
    }

    void olderPagesLoadWhenScrolledToTheTop()
    {
        connectOverTcp();
        Database &db = *DatabaseManager::database();
        const QString alice = HexUtil::bytesToHex(QByteArray(32, '\x21'));
        const QString own = HexUtil::bytesToHex(m_server->radio.self.publicKey);
        // Starts 200 minutes ago with one row a minute; the last of the 120 is 81 minutes old, so
        // none lies in the future.
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 200 * 60000;
        for (int i = 0; i < 120; ++i)
            await(db.insert(db.contactMessages(),
                            ContactMessagesCompanion::insert(QStringLiteral("received"), alice, own, 0,
                                                             (start + i * 60000) / 1000,
                                                             QStringLiteral("Message %1").arg(i), start + i * 60000)));
        openConversationOf(QStringLiteral("Alice"));
        auto *state = onlyVisible("contactMessagesScreen")->property("state").value<QObject *>();
        QVERIFY(state);
        // One page of the 120 rows.
        QTRY_COMPARE(state->property("messageCount").toInt(), 50);
        auto *list = onlyVisible("messageList");
        QVERIFY(list);
        // The list opens at the newest message; a settled frame later it still holds one page.
        WindowProbe::waitForFrame(m_window);
        WindowProbe::waitForFrame(m_window);
        QCOMPARE(state->property("messageCount").toInt(), 50);
        // Older rows are known to exist but haven't been fetched. The model is newest first, so
        // the view's "end" used next is the oldest loaded row, at the top of the screen.
        QVERIFY(state->property("hasOlderMessages").toBool());
        // Scrolled to the oldest loaded message, the next page comes.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        // One more page and not the remaining 70 rows: reaching the top loads a single page at a
        // time.
        QTRY_COMPARE(state->property("messageCount").toInt(), 100);
    }
    void theMenuSharesTheContact()
    {
        connectOverTcp();
        openConversationOf(QStringLiteral("Alice"));
        // Limited to the conversation's screen, since the main screen below it on the stack can
        // have a menu too.
        QQuickItem *menu = onlyVisible("conversationMenu", onlyVisible("contactMessagesScreen"));
        QVERIFY(menu);
        click(menu);
        // Looked up anew on each try, because the popup may come into being only with the click; a
        // pointer fetched once could stay null.
        const auto popup = [menu] { return menu->findChild<QObject *>(QStringLiteral("popupMenu")); };
        QTRY_VERIFY(popup() && popup()->property("opened").toBool());
        QTRY_COMPARE(texts("menuEntryTitle"), (QStringList{QStringLiteral("Details"), QStringLiteral("Share"),
                                                          QStringLiteral("Set Path"), QStringLiteral("Reset Path"),
                                                          QStringLiteral("Delete Message History")}));
        QQuickItem *share = nullptr;
        // The click has to hit the whole entry and not its label, so the entry is picked by its
        // entryTitle property.
        for (QQuickItem *entry : visibleItems("menuEntry"))
            if (entry->property("entryTitle").toString() == QStringLiteral("Share"))
                share = entry;
        QVERIFY(share);
        click(share);
        QTRY_VERIFY(onlyVisible("shareContactSheet"));
        // The sheet's subtitle names the contact, which shows that the menu passed on this
        // conversation's contact.
        QCOMPARE(onlyVisible("shareContactSheet")->property("sheetState").value<QObject *>()->property("subtitle").toString(),
                 QStringLiteral("Alice"));
    }
};

// Brings in the meta-object code of the class above, which is declared in this .cpp; the private
// slots are found through it and run as tests.
QTEST_MAIN(ContactMessagesViewTest)
#include "tst_contact_messages_view.moc"
