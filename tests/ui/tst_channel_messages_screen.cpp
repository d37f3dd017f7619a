/*
 * Runs ChannelMessagesScreenState and ChannelMessageBubble without a window and checks the results
 * in the database, on the fake radio and in the dialogs. setUp() builds the chain from radio
 * through link to connection manager and stores the radio's channels, after which tests add rows
 * with storeReceived() and storeOwn() and create the state through open(). The state reads its
 * rows and writes its changes asynchronously, so checks on them wait with waitForRows() or a QTRY
 * macro. Tests of pure functions (limit, mentions, bubble texts) are table-driven and need no open
 * state. The clock stands at a fixed noon, which keeps stored times the same from run to run.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/conversation/channel_message_bubble.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"

#include <QSignalSpy>

#include <memory>

namespace {
// Milliseconds since the epoch for noon in the machine's local time zone. Code that needs seconds
// divides by 1000.
const qint64 noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toMSecsSinceEpoch();

// Builds a self info in which the name alone varies. The key is a fixed 32-byte filler, as the
// functions under test here look at the name.
SelfInfoResponse selfNamed(const QString &name)
{
    SelfInfoResponse self;
    self.name = name;
    self.publicKey = QByteArray(32, '\x07');
    return self;
}

// Makes a message in memory without touching the database. The two times use different units:
// senderTimestamp is in seconds and timestamp in milliseconds. The sender's time also lies 60
// seconds before the local one, so the two stand for different minutes and a line built from the
// wrong one can be told apart.
ChannelMessage received(const QString &text, std::optional<qint64> pathLen = std::nullopt,
                        std::optional<double> snr = std::nullopt)
{
    ChannelMessage m;
    m.text_ = text;
    m.senderTimestamp = noon / 1000 - 60;
    m.timestamp = noon;
    m.pathLen = pathLen;
    m.snr = snr;
    return m;
}
} // namespace

// theTimeLine_data uses this type as a column. QTest stores column values through Qt's meta-type
// system, which has to know the type first.
Q_DECLARE_METATYPE(std::optional<qint64>)

/**
 * The channel conversation's state against an in-process fake radio and a real database: the
 * byte limit and counter, the one-attempt send and its failures, "Send Again", mention
 * suggestions and choices, replies, blocking, the page of messages, and the bubble texts.
 */
class ChannelMessagesScreenTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<FakeRadio> m_radio;
    // The connection manager gets a raw pointer to this link, and the link's responder comes from
    // m_radio. Destroy the three in the order manager, link, radio.
    std::unique_ptr<FakeConnection> m_link;
    std::unique_ptr<ConnectionManager> m_connections;
    // The time that Clock reports, in milliseconds. No test in this class moves it, so rows stored
    // by one test share the same sender time and their order can't be told from it.
    qint64 m_now = noon;

    void setUp() override
    {
        // The test object outlives a single test, so the time is put back before the clock source
        // is installed.
        m_now = noon;
        Clock::setSource([this] { return m_now; });
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        UiPrompts::install();
        m_radio = std::make_unique<FakeRadio>();
        m_radio->self.name = QStringLiteral("Base5");
        m_radio->setChannelSlots(4, {0});
        m_link = std::make_unique<FakeConnection>();
        m_link->responder = m_radio->responder();
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_connections->setCurrentConnection(m_link.get());
        // The self info has to be in place before db() is used on the next line, because db()
        // dereferences the manager's database pointer without a check.
        await(m_connections->setCurrentSelfInfo(m_radio->self, true));
        // Stores the radio's channels as rows. channelRow() relies on this, since it dereferences
        // the row of slot 0 without testing that it exists.
        await(db().upsertChannels(m_radio->channels));
    }

    // Takes the chain down from the user side to the radio side: the database is shut down while
    // the manager still exists, then the global pointer is cleared before the manager it points to
    // is destroyed. The link follows the manager that refers to it, and the radio goes last of the
    // three. The clock source captures this object, so it is removed as well.
    void tearDown() override
    {
        UiPrompts::uninstall();
        await(DatabaseManager::shutdown());
        ConnectionManager::setInstance(nullptr);
        m_connections.reset();
        m_link.reset();
        m_radio.reset();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
        Clock::setSource({});
    }

    Database &db() { return *DatabaseManager::database(); }
    // Reads the row from the database again on each call, so a test sees what the state has
    // written meanwhile. Keep a copy if the earlier value is needed.
    Channel channelRow() { return *await(db().getChannel(0)); }
    QByteArray secret() { return channelRow().secret; }
    QString ownHex() const { return HexUtil::bytesToHex(m_radio->self.publicKey); }

    // Stores a message as if the radio had delivered it on slot 0 and returns its row id. The
    // channel format has no sender field, so the name is part of the text, as in "Bob: hello".
    qint64 storeReceived(const QString &text)
    {
        ChannelMessageRecvResponse message;
        message.channelIdx = 0;
        message.pathLen = 1;
        message.txtType = 0;
        message.senderTimestamp = uint32_t(m_now / 1000);
        message.text = text;
        return await(db().insertIncomingChannelMessage(channelRow(), message));
    }
    // Stores a message of the user's own and returns its row id. The text goes in without a name,
    // because an own row is marked by the public key in its "from" column instead.
    qint64 storeOwn(const QString &text)
    {
        return await(db().insertOutgoingChannelMessage(m_radio->self.publicKey, secret(), m_now / 1000, text));
    }
    // Reads the channel's rows straight from the database, independent of how many the open state
    // has loaded.
    QList<ChannelMessage> storedRows() { return await(db().select(db().channelMessages(), Database::getChannelMessagesQuery(secret()))); }

    // Creates the state as QML would: properties first, then componentComplete(), which starts the
    // first read. Returns once the first messagesLoaded has come, or after the wait has failed.
    std::unique_ptr<ChannelMessagesScreenState> open()
    {
        auto state = std::make_unique<ChannelMessagesScreenState>();
        state->setChannelMap(ChannelMessagesScreen::channelToMap(channelRow()));
        // The spy has to exist before componentComplete(), otherwise a signal sent during that
        // call would be missed.
        QSignalSpy loaded(state.get(), &ChannelMessagesScreenState::messagesLoaded);
        state->componentComplete();
        // QTRY_COMPARE contains a plain "return;", which does not compile in a function that
        // returns a value. The lambda gives it a void function to leave, so after a failed wait
        // open() still returns the state.
        [&] { QTRY_COMPARE(loaded.size(), 1); }();
        return state;
    }
    /** Waits until the open state shows exactly this many rows. */
    static void waitForRows(ChannelMessagesScreenState &state, int count)
    {
        // A failed wait returns from this helper alone. The failure is recorded, but the calling
        // test goes on to its next line.
        QTRY_COMPARE(state.messageCount(), count);
    }
    // Picks the sends that carry a channel index of 0 or more out of everything the fake radio was
    // asked to send as text.
    QList<FakeRadio::SentText> channelSends() const
    {
        QList<FakeRadio::SentText> sends;
        for (const FakeRadio::SentText &sent : m_radio->sentTexts)
            if (sent.channelIdx >= 0)
                sends << sent;
        return sends;
    }

private Q_SLOTS:
    void theLimitLeavesRoomForTheOwnName_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<int>("limit");
        // The limit is 147 bytes less the UTF-8 size of the own name: 147 - 5 = 142 here, and 147
        // - 20 = 127 in the next row.
        QTest::newRow("five one-byte characters") << std::optional<QString>(QStringLiteral("Base5")) << 142;
        QTest::newRow("twenty bytes") << std::optional<QString>(QString(20, QLatin1Char('n'))) << 127;
        // The accented letter takes two bytes in UTF-8 and the tree four, so 147 - 6 = 141.
        // Counting QString's UTF-16 units would subtract 3 and give 144.
        QTest::newRow("bytes, not characters") << std::optional<QString>(QStringLiteral("\u00e9\U0001F332")) << 141;
        // Without self info there is no name to subtract, so the full 147 bytes remain.
        QTest::newRow("no self info") << std::optional<QString>() << 147;
    }
    void theLimitLeavesRoomForTheOwnName()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(int, limit);
        const std::optional<SelfInfoResponse> self = name ? std::optional(selfNamed(*name)) : std::nullopt;
        QCOMPARE(ChannelMessagesScreenState::maxMessageBytesFor(self), limit);
    }

    // The field limits what the user types; a text the screen is given (a reply, a draft) it keeps whole.
    void theCounterTurnsRedPastTheLimitAndAGivenTextStaysWhole()
    {
        auto state = open();
        QCOMPARE(state->maxMessageBytes(), 142);
        // 140 one-byte letters and one two-byte letter make 142 bytes, exactly the limit for
        // "Base5". Reaching the limit does not yet count as over it; one more letter, 143 bytes,
        // does.
        state->setComposerText(QString(140, QLatin1Char('a')) + QStringLiteral("\u00e9"));
        QCOMPARE(state->counterText(), QStringLiteral("142/142"));
        QVERIFY(!state->composerOverLimit());
        state->setComposerText(QString(141, QLatin1Char('a')) + QStringLiteral("\u00e9"));
        QCOMPARE(state->counterText(), QStringLiteral("143/142"));
        QVERIFY(state->composerOverLimit());
        // setComposerText() does not cut: all 150 letters stay and the counter shows how far over
        // the text is.
        state->setComposerText(QString(150, QLatin1Char('a')));
        QCOMPARE(state->composerText(), QString(150, QLatin1Char('a')));
        QCOMPARE(state->counterText(), QStringLiteral("150/142"));
        QVERIFY(state->composerOverLimit());
    }

    // The text is passed to sendTextMessage() as an argument, so what goes out does not depend on
    // the composer. The radio and the database both get the bare text, without the own name in
    // front.
    void aSendGoesOutOnTheSlotAndStoresTheOwnTextAlone()
    {
        auto state = open();
        // Over the counter's limit but within the radio's 160 bytes: still sent.
        const QString text = QString(148, QLatin1Char('a')) + QStringLiteral("\u00e9");
        QCOMPARE(text.toUtf8().size(), 150);
        // The composer holds a different text from the one sent. A successful send empties it all
        // the same, as the check further down shows.
        state->setComposerText(QStringLiteral("left alone"));
        await(state->sendTextMessage(true, text));
        QCOMPARE(channelSends().size(), 1);
        QCOMPARE(channelSends().first().channelIdx, 0);
        QCOMPARE(channelSends().first().text, text);
        const QList<ChannelMessage> rows = storedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text_, text);
        // The own public key in hex marks the row as sent by the user. received() leaves this
        // column alone, and names are taken from rows that lack it.
        QCOMPARE(rows.first().from, std::optional<QString>(ownHex()));
        QCOMPARE(rows.first().repeatsHeardCount, 0);
        QVERIFY(channelRow().lastMessageSentOrReceivedAt.has_value());
        QCOMPARE(state->composerText(), QString());
        QVERIFY(!state->isSending());
        // The open state picks up the stored row by itself; nothing here asks it to reload.
        waitForRows(*state, 1);
    }

    // Each row pairs a text and a radio behaviour with the dialog text expected. An empty "shown"
    // means that the wording is not checked, as in the row without a radio.
    void aFailedSendStoresNothingAndKeepsTheComposer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("radio");   // "takes", "refuses", or "silent" till the exchange bound
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("shown");
        // 161 bytes is one more than the 160 allowed. The radio would take it, so the refusal has
        // to come from the sending side, and the test checks that nothing reached the radio.
        QTest::newRow("161 bytes") << QString(161, QLatin1Char('b')) << "takes" << true
                                   << QStringLiteral("Exception: Message too long. 161/160");
        QTest::newRow("the radio refuses") << QStringLiteral("hello") << "refuses" << true << QStringLiteral("error");
        QTest::newRow("no answer till the exchange bound")
            << QStringLiteral("hello") << "silent" << true
            << QStringLiteral("timeout: the radio did not answer, but it may have sent the message");
        QTest::newRow("no radio") << QStringLiteral("hello") << "takes" << false << QString();
    }
    void aFailedSendStoresNothingAndKeepsTheComposer()
    {
        QFETCH(QString, text);
        QFETCH(QString, radio);
        QFETCH(bool, connected);
        QFETCH(QString, shown);
        auto state = open();
        // The faults are set after open(), so the state opens the same way in every row and the
        // send is what meets the fault.
        if (radio == QLatin1String("refuses"))
            m_radio->failingCommands.insert(3, 1);
        if (radio == QLatin1String("silent")) {
            Clock::setTimeoutScale(0.01);   // the 30 s bound in 300 ms
            m_radio->silentCommands.insert(3);
        }
        if (!connected)
            m_connections->clearCurrentConnection(m_link.get());
        state->setComposerText(QStringLiteral("draft"));
        await(state->sendTextMessage(true, text));
        // The dialog may appear after the awaited send has finished, hence the wait rather than a
        // plain check.
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to send message!"));
        if (!shown.isEmpty())
            QCOMPARE(DialogHost::instance()->messageText(), shown);
        QVERIFY(storedRows().isEmpty());
        // The draft stays so that the user does not lose it when a send fails; compare the
        // successful send, which clears the composer.
        QCOMPARE(state->composerText(), QStringLiteral("draft"));
        QVERIFY(!state->isSending());
        if (text.toUtf8().size() > 160)
            QVERIFY(channelSends().isEmpty());
    }

    void sendAgainReplacesTheRowOnlyOnceTheRadioTookIt_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("accepted") << QStringLiteral("ok") << true;
        QTest::newRow("refused") << QStringLiteral("refuses") << false;
        QTest::newRow("gone") << QStringLiteral("gone") << false;
        QTest::newRow("a send under way") << QStringLiteral("busy") << false;
    }
    void sendAgainReplacesTheRowOnlyOnceTheRadioTookIt()
    {
        QFETCH(QString, radio);
        QFETCH(bool, replaced);
        // The id of the row to be sent again. Whether this id is still there afterwards tells a
        // replaced row from an untouched one, since the text is the same in both cases.
        const qint64 old = storeOwn(QStringLiteral("anyone there?"));
        auto state = open();
        // retryMessage() below is given the message as the state holds it, so the row has to be
        // loaded before messageById() is dereferenced.
        waitForRows(*state, 1);
        if (radio == QStringLiteral("refuses"))
            m_radio->failingCommands.insert(3, 1);
        if (radio == QStringLiteral("gone"))
            m_connections->clearCurrentConnection(m_link.get());
        // Holds the unfinished send of the "busy" row. It must stay alive until it is awaited at
        // the end of the test.
        std::optional<QCoro::Task<>> first;
        if (radio == QStringLiteral("busy")) {
            m_radio->silentCommands.insert(3);
            // A QCoro task starts running when it is created and goes on to its first real wait.
            // The radio stays silent, so the send is stuck there and isSending() is already true
            // on the next line.
            first.emplace(state->sendTextMessage(true, QStringLiteral("held")));
            QVERIFY(state->isSending());
        }
        await(state->retryMessage(*state->messages()->messageById(old)));
        const QList<ChannelMessage> rows = storedRows();
        // One row remains in all four cases: a retry that works puts the new row in place of the
        // old one, and a retry that fails leaves the old one. The id check below tells which it
        // was.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text_, QStringLiteral("anyone there?"));
        QCOMPARE(rows.first().id != old, replaced);
        if (replaced)
            QCOMPARE(channelSends().last().text, QStringLiteral("anyone there?"));
        if (first) {
            // The held send is refused only now; its failure changes nothing here.
            m_link->inject(hex("01 01"));
            // Awaiting the held send lets its failure run to the end before the database is read
            // again, and before the state it works on is destroyed.
            await(std::move(*first));
            QCOMPARE(storedRows().first().id, old);
        }
    }

    void mentionSuggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QStringList>("offered");
        const QStringList both{QStringLiteral("Bob"), QStringLiteral("Carol")};
        QTest::newRow("an @ alone") << QStringLiteral("hi @") << 4 << both;
        QTest::newRow("two letters, any case") << QStringLiteral("@cA") << 3 << QStringList{QStringLiteral("Carol")};
        // The letters after the "@" may stand anywhere in a name: "o" is in both Bob and Carol.
        QTest::newRow("a letter inside a name") << QStringLiteral("@o") << 2 << both;
        QTest::newRow("no match") << QStringLiteral("@z") << 2 << QStringList();
        // Text after the cursor does not count. With the cursor at 2 the part looked at is "hi",
        // which has no "@".
        QTest::newRow("the @ after the cursor") << QStringLiteral("hi @") << 2 << QStringList();
        QTest::newRow("no @") << QStringLiteral("hello") << 5 << QStringList();
        // The cursor at 11 is the end of the text. The search starts from the "@" nearest before
        // it, so the letters to match are "c" and not "bob and @c".
        QTest::newRow("the last @ counts") << QStringLiteral("@bob and @c") << 11 << QStringList{QStringLiteral("Carol")};
        QTest::newRow("no cursor") << QStringLiteral("@") << -1 << QStringList();
    }
    void mentionSuggestions()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QStringList, offered);
        const QStringList names{QStringLiteral("Bob"), QStringLiteral("Carol")};
        QCOMPARE(ChannelMessagesScreenState::mentionSuggestions(text, cursor, names), offered);
    }

    void choosingAMention_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("cursorAfter");
        // The six characters "hi @ca" become "hi @[Carol]", and the text after the cursor stays.
        // The new cursor is 3 + 8 = 11, right behind the bracket; no space is added.
        QTest::newRow("in the middle") << QStringLiteral("hi @ca there") << 6 << QStringLiteral("hi @[Carol] there") << 11;
        QTest::newRow("at the end") << QStringLiteral("@") << 1 << QStringLiteral("@[Carol]") << 8;
        // The "@" inside "a@b" is left as it is. The replaced part starts at index 4, so the
        // cursor ends at 4 + 8 = 12.
        QTest::newRow("only the last @") << QStringLiteral("a@b @c") << 6 << QStringLiteral("a@b @[Carol]") << 12;
    }
    void choosingAMention()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, result);
        QFETCH(int, cursorAfter);
        const ChannelMessagesScreenState::MentionChoice choice =
            ChannelMessagesScreenState::applyMention(text, cursor, QStringLiteral("Carol"));
        QCOMPARE(choice.text, result);
        QCOMPARE(choice.cursor, cursorAfter);
    }

    // Bob's two rows give one name, a text without ": " counts as a name as a whole, and the own
    // row adds nothing even though its text looks like "name: text".
    void namesComeFromReceivedRowsOnly()
    {
        storeReceived(QStringLiteral("carol: hi"));
        storeReceived(QStringLiteral("Bob: hello"));
        storeReceived(QStringLiteral("Bob: again"));
        storeReceived(QStringLiteral("alice"));
        storeOwn(QStringLiteral("Base5: mine"));
        auto state = open();
        waitForRows(*state, 5);
        // The order ignores case. A plain comparison would put "Bob" before "alice", as capitals
        // sort first.
        QCOMPARE(state->getUniqueSenderNames(),
                 (QStringList{QStringLiteral("alice"), QStringLiteral("Bob"), QStringLiteral("carol")}));
        QCOMPARE(state->suggestionsFor(QStringLiteral("@"), 1), state->getUniqueSenderNames());
    }

    void namesReachBeyondTheLoadedPages()
    {
        storeReceived(QStringLiteral("Zed: long ago"));
        storeReceived(QStringLiteral("nobody but the name"));
        storeOwn(QStringLiteral("Base5: mine"));
        // With the three rows above this makes 58. The page holds the newest 50, all from Bob, so
        // Zed and the nameless text lie among the 8 rows not loaded.
        for (int i = 0; i < 55; ++i)
            storeReceived(QStringLiteral("Bob: %1").arg(i));
        auto state = open();
        waitForRows(*state, 50);
        QVERIFY(state->hasOlderMessages());
        // The opening reads only its page; the first "@" asks for the whole history's senders.
        QCOMPARE(state->getUniqueSenderNames(), QStringList{QStringLiteral("Bob")});
        // Putting an "@" into the composer is what starts the wider read. Its answer comes later,
        // so the next check waits.
        state->setComposerText(QStringLiteral("hi @"));
        QTRY_COMPARE(state->suggestionsFor(QStringLiteral("hi @"), 4),
                     (QStringList{QStringLiteral("Bob"), QStringLiteral("nobody but the name"), QStringLiteral("Zed")}));
        // A sender first heard after the opening joins; an emptied history names nobody.
        storeReceived(QStringLiteral("Amy: hello"));
        QTRY_COMPARE(state->getUniqueSenderNames().first(), QStringLiteral("Amy"));
        await(DatabaseManager::database()->deleteChannelMessageHistory(channelRow().secret));
        waitForRows(*state, 0);
        QCOMPARE(state->getUniqueSenderNames(), QStringList());
    }

    void aReplyPutsTheSenderBeforeTheComposerText()
    {
        const qint64 bob = storeReceived(QStringLiteral("Bob: hello"));
        const qint64 own = storeOwn(QStringLiteral("mine"));
        auto state = open();
        waitForRows(*state, 2);
        QSignalSpy focus(state.get(), &ChannelMessagesScreenState::composerFocusWanted);
        state->setComposerText(QStringLiteral("hi"));
        // Row ids are passed as double, the type of a QML number. The conversion is exact for ids
        // up to 2^53.
        state->replyPressed(double(bob));
        QCOMPARE(state->composerText(), QStringLiteral("@[Bob] hi"));
        QCOMPARE(focus.size(), 1);
        // A reply to an own message does nothing: there is no sender to address, and the composer
        // keeps the text from the first reply.
        state->replyPressed(double(own));
        QCOMPARE(state->composerText(), QStringLiteral("@[Bob] hi"));
    }

    void blockingASenderAsksThenStoresTheName()
    {
        const qint64 bob = storeReceived(QStringLiteral("Bob: hello"));
        auto state = open();
        waitForRows(*state, 1);
        // The call returns while the question is still open. The name is stored after
        // answerConfirm(true), and a second dialog then reports it.
        state->blockSenderPressed(double(bob));
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmTitle(), QStringLiteral("Block Bob"));
        DialogHost::instance()->answerConfirm(true);
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Bob has been blocked!"));
        QVERIFY(await(db().getBlockedChannelMessageSender(secret(), QStringLiteral("Bob"))).has_value());
        // Blocking leaves the rows that are already stored in place; Bob's earlier message is
        // still there.
        QCOMPARE(storedRows().size(), 1);
    }

    void deletingTheHistoryClearsTheLastMessageTime()
    {
        storeReceived(QStringLiteral("Bob: hello"));
        // Gives the channel a last message time first. Without it the check at the end could pass
        // although deleting had cleared nothing.
        await(db().updateChannelLastMessageSentOrReceivedAt(secret()));
        auto state = open();
        waitForRows(*state, 1);
        state->deleteHistoryPressed();
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmText(), QStringLiteral("Are you sure you want to delete all message history?"));
        DialogHost::instance()->answerConfirm(true);
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Messages deleted!"));
        QVERIFY(storedRows().isEmpty());
        QVERIFY(!channelRow().lastMessageSentOrReceivedAt.has_value());
        waitForRows(*state, 0);
    }

    void theDraftComesBackAndIsStoredOnLeaving()
    {
        // The preference has to be on before the state opens.
        await(Preferences::shouldSaveDraftMessages().set(true));
        await(db().saveChannelDraftMessageText(secret(), QStringLiteral("half written")));
        {
            // The inner block is the visit to the screen: when the state is destroyed at its end,
            // that counts as leaving. The draft is written then, and as a destructor can't be
            // awaited, the check after the block waits for the row.
            auto state = open();
            QTRY_COMPARE(state->composerText(), QStringLiteral("half written"));
            state->setComposerText(QString());
        }
        // The emptied draft is stored as an empty string, not as null: the expected optional holds
        // a value, so a missing one would not compare equal.
        QTRY_COMPARE(channelRow().draftMessageText, std::optional<QString>(QString()));
    }

    void aNewMessageExtendsThePageAndOlderPagesComeOnRequest()
    {
        // 60 rows with a page of 50 leave 10 older ones.
        for (int i = 0; i < 60; ++i)
            storeReceived(QStringLiteral("Bob: %1").arg(i));
        auto state = open();
        waitForRows(*state, 50);
        QVERIFY(state->hasOlderMessages());
        storeReceived(QStringLiteral("Carol: new"));
        // The new message makes the loaded range longer, 50 + 1, and does not push the oldest row
        // out. rows() has the newest message first.
        waitForRows(*state, 51);
        QCOMPARE(state->messages()->rows().first().text_, QStringLiteral("Carol: new"));
        await(state->loadOlderMessages());
        // The 51 loaded rows and the 10 older ones make 61, the whole history, so nothing older
        // remains.
        waitForRows(*state, 61);
        QVERIFY(!state->hasOlderMessages());
    }

    void bubbleTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mention");
        // The text is split at its first ": " only. The second one, behind the mention, stays in
        // the message.
        QTest::newRow("a mention keeps every later ': '") << QStringLiteral("Bob: see @[Base]: ok") << false
                                                         << QStringLiteral("Bob") << QStringLiteral("see @[Base]: ok") << true;
        // Without ": " the whole text is taken as the sender's name and the message itself is
        // empty.
        QTest::newRow("no ': '") << QStringLiteral("Bob") << false << QStringLiteral("Bob") << QString() << false;
        QTest::newRow("the own text mentions no one") << QStringLiteral("see @[Base]: ok") << true << QString()
                                                      << QStringLiteral("see @[Base]: ok") << false;
        // The closing bracket is part of the match: "@[Basement]" begins like "@[Base]" but names
        // someone else.
        QTest::newRow("another name") << QStringLiteral("Bob: hi @[Basement]") << false << QStringLiteral("Bob")
                                      << QStringLiteral("hi @[Basement]") << false;
        QTest::newRow("case matters") << QStringLiteral("Bob: @[base]") << false << QStringLiteral("Bob")
                                      << QStringLiteral("@[base]") << false;
    }
    void bubbleTexts()
    {
        QFETCH(QString, stored);
        QFETCH(bool, own);
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(bool, mention);
        const ChannelMessage m = received(stored);
        QCOMPARE(ChannelMessageBubble::senderName(m, own), sender);
        QCOMPARE(ChannelMessageBubble::text(m, own), text);
        QCOMPARE(ChannelMessageBubble::mentionsSelf(m, own, selfNamed(QStringLiteral("Base"))), mention);
        // Without self info there is no name to look for, so no text counts as a mention of the
        // user.
        QVERIFY(!ChannelMessageBubble::mentionsSelf(m, own, std::nullopt));
    }

    void repeatsAndSendAgain_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("sendAgain");
        // A count of zero reads "Sent" and is the one case that offers "Send Again". Once a repeat
        // was heard, the message is known to have got through.
        QTest::newRow("none heard") << qint64(0) << QStringLiteral("Sent") << true;
        QTest::newRow("one") << qint64(1) << QStringLiteral("Heard 1 repeat") << false;
        QTest::newRow("two") << qint64(2) << QStringLiteral("Heard 2 repeats") << false;
    }
    void repeatsAndSendAgain()
    {
        QFETCH(qint64, count);
        QFETCH(QString, line);
        QFETCH(bool, sendAgain);
        ChannelMessage m = received(QStringLiteral("hello"));
        m.repeatsHeardCount = count;
        QCOMPARE(ChannelMessageBubble::repeatText(count), line);
        QCOMPARE(ChannelMessageBubble::canSendAgain(m, true), sendAgain);
        // The second argument says whether the message is the user's own. A received message can't
        // be sent again, whatever its count.
        QVERIFY(!ChannelMessageBubble::canSendAgain(m, false));
    }

    void theTimeLine_data()
    {
        QTest::addColumn<std::optional<qint64>>("pathLen");
        QTest::addColumn<bool>("showHops");
        QTest::addColumn<QString>("suffix");
        // A path length of 255 stands for a flooded message and not for 255 hops, so it gets a
        // word of its own, as 0 does.
        QTest::newRow("flood") << std::optional<qint64>(255) << true << QStringLiteral(" \u2022 Flood");
        QTest::newRow("direct") << std::optional<qint64>(0) << true << QStringLiteral(" \u2022 Direct");
        QTest::newRow("three hops") << std::optional<qint64>(3) << true << QStringLiteral(" \u2022 3 Hops");
        QTest::newRow("no path length") << std::optional<qint64>() << true << QString();
        QTest::newRow("hops not shown") << std::optional<qint64>(3) << false << QString();
    }
    void theTimeLine()
    {
        QFETCH(std::optional<qint64>, pathLen);
        QFETCH(bool, showHops);
        QFETCH(QString, suffix);
        const ChannelMessage m = received(QStringLiteral("Bob: hi"), pathLen);
        // senderTimestamp is in seconds and formatTimestamp() takes milliseconds, as the unscaled
        // m.timestamp in the last check shows.
        const QString time = TimeUtil::formatTimestamp(m.senderTimestamp * 1000);
        QCOMPARE(ChannelMessageBubble::bottomText(m, false, showHops, false), time + suffix);
        // An own message's line is its local time, and never its hops.
        QCOMPARE(ChannelMessageBubble::bottomText(m, true, showHops, false), TimeUtil::formatTimestamp(m.timestamp));
    }

    void thePreviewsDetailLines()
    {
        // A message without path length and SNR gets just the two time lines; missing values leave
        // no empty line behind.
        const ChannelMessage bare = received(QStringLiteral("Bob: hi"));
        QCOMPARE(ChannelMessageBubble::bottomText(bare, false, true, true).split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("Sent: ") + TimeUtil::formatTimestamp(bare.senderTimestamp * 1000),
                              QStringLiteral("Received: ") + TimeUtil::formatTimestamp(bare.timestamp)}));
        const ChannelMessage full = received(QStringLiteral("Bob: hi"), 2, 6.25);
        const QStringList lines = ChannelMessageBubble::bottomText(full, false, false, true).split(QLatin1Char('\n'));
        // mid(2) skips the "Sent" and "Received" lines. The hops appear although showHops is false
        // here, so the detail lines do not follow that setting.
        QCOMPARE(lines.mid(2), (QStringList{QStringLiteral("SNR: 6.25 dB"), QStringLiteral("Hops: 2")}));
        // An own message has no detail lines, even if it carries a path length and an SNR.
        QCOMPARE(ChannelMessageBubble::bottomText(full, true, false, true), QString());
    }

    void mentionColoursFollowTheTheme()
    {
        // These are alpha values from 0 to 255, so the tint stays faint (40 or 25) and the bar
        // stands out more (200 or 150).
        QCOMPARE(qAlpha(ChannelMessageBubble::mentionTint(false)), 40);
        QCOMPARE(qAlpha(ChannelMessageBubble::mentionTint(true)), 25);
        QCOMPARE(qAlpha(ChannelMessageBubble::mentionBar(false)), 200);
        QCOMPARE(qAlpha(ChannelMessageBubble::mentionBar(true)), 150);
        // A QRgb holds its alpha in the top eight bits. The mask removes them, which leaves the
        // colour itself to be compared.
        QCOMPARE(ChannelMessageBubble::mentionBar(true) & 0xFFFFFFu, ChannelMessageBubble::amber700 & 0xFFFFFFu);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(ChannelMessagesScreenTest)
#include "tst_channel_messages_screen.moc"
