/*
 * Runs the home screen's state object against a fake radio and real SQLite files, and checks what
 * reaches the database, the dialogs, the log and the subtitle. A test sets up what the radio
 * holds, makes a MainScreenState and announces the fake link as the current connection, which sets
 * off the start-up. After that, messages are queued on the radio and announced with a msgWaiting
 * push, which sets off a drain. The work is asynchronous, so tests wait on conditions before they
 * compare. Many open a second SQLite connection on the same file, to lock it or to read what was
 * committed. The managers are shared singletons, replaced around each test, and the clock's scale
 * decides which time-outs run short.
 */
#include "failing_vfs.h"
#include "full_file.h"
#include "sql_column.h"
#include "fake_connection.h"
#include "in_process_radio.h"
#include "fake_radio.h"
#include "fake_radio_server.h"
#include "message_capture.h"
#include "notification_stand_in.h"
#include "private_bus.h"
#include "services/manager/notification_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "services/manager/request_manager.h"
#include "services/utils/web_title_controller.h"
#include "store/database/store_errors.h"
#include "store/journal/message_journal.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "test_base.h"
#include "test_util.h"
#include "ui/host/dialog_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/main/main_screen_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using namespace std::chrono_literals;

namespace {
// The key is one byte repeated 32 times, so a test can name a contact by that byte: '\x11' here
// and '\x11' in directFrom mean the same sender. The tests use type 1 for a chat contact and type
// 2 for a repeater.
ContactResponse contact(char keyByte, int type, const QString &name)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = type;
    c.outPathLen = -1;
    c.outPath = QByteArray(64, '\0');
    c.advName = name;
    c.lastAdvert = 1700000000;
    return c;
}

// A direct message carries the first 6 bytes of its sender's key, not all 32, so the sender has to
// be looked up among the stored contacts. Two calls with the same byte and text and the default
// time give equal messages, which the duplicate test relies on; pass another time or text where
// two rows are wanted.
ContactMessageRecvResponse directFrom(char keyByte, const QString &text, uint32_t at = 1700000100)
{
    ContactMessageRecvResponse m;
    m.pubKeyPrefix = QByteArray(6, keyByte);
    m.pathLen = 1;
    m.txtType = 0;
    m.senderTimestamp = at;
    m.text = text;
    return m;
}

// Gives an empty array when the file cannot be opened, the same result as for an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another program takes the file on the worker, right as the channel's last-message time is written.
struct HoldAtChannelTouch {
    // Borrowed from the test, as is the flag below. Both must live for as long as the trace is
    // installed on the application's connection.
    SqliteConnection *holder = nullptr;
    std::atomic<bool> *holding = nullptr;
    // Atomic because the test thread sets it while the trace callback reads and clears it on the
    // database's worker. It stays off until the start-up is over, so statements of the start-up
    // cannot take the file.
    std::atomic<bool> armed{false};

    // A callback for sqlite3_trace_v2 with SQLITE_TRACE_STMT. SQLite calls it as a statement
    // begins to run, with the statement as third argument and its SQL text as fourth, so a lock
    // taken in here is in place before that statement touches the file.
    static int onStatement(unsigned, void *context, void *, void *sql)
    {
        auto *hold = static_cast<HoldAtChannelTouch *>(context);
        const char *text = static_cast<const char *>(sql);
        if (hold->armed && std::strstr(text, "UPDATE \"channels\"")
            && std::strstr(text, "last_message_sent_or_received_at")) {
            // Disarmed before the lock is taken, so that the same UPDATE, run again once the file
            // is free, passes through without a second hold.
            hold->armed = false;
            // This lock can be had only while the application's connection has no write
            // transaction open. It therefore also shows that the message's insert was committed
            // before the last-message time is written, which is the gap the test wants.
            hold->holder->execute(QStringLiteral("BEGIN EXCLUSIVE"));
            *hold->holding = true;
        }
        return 0;
    }
};

// The sender of a channel message is known only by the name in front of the colon: "Mallory: spam"
// comes from Mallory. There is no key to look up, and the blocking tests match on that name.
ChannelMessageRecvResponse channelText(int index, const QString &text, uint32_t at = 1700000200)
{
    ChannelMessageRecvResponse m;
    m.channelIdx = index;
    m.pathLen = 255;
    m.txtType = 0;
    m.senderTimestamp = at;
    m.text = text;
    return m;
}
} // namespace

// The home screen's per-connection start-up and message intake against the fake radio.
class MainScreenTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<ConnectionManager> m_connections;
    // The singletons get bare pointers to these objects, while the fixture owns them. Hence setUp
    // registers each one after making it, and tearDown clears the instance before it releases the
    // object.
    std::unique_ptr<RequestManager> m_requests;
    std::unique_ptr<MessageKeeper> m_keeper;
    // tearDown does not release the radio; the next setUp replaces it. So it outlives the link,
    // whose responder comes from it.
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    // Asked anew on each call, because a connection or a test can make another file the current
    // one in between. Keep the returned pointer only where the object itself is compared, as the
    // held-file test does.
    std::shared_ptr<Database> database() const { return DatabaseManager::database(); }

    // The radio's answers and its pushes are wired to the link before the link is announced, since
    // the start-up begins to talk to the radio from the announcement on. Tests that wrap the
    // responder do so right after this call and before they wait for anything, so the commands
    // they look for still go through the wrapper.
    void connectRadio()
    {
        m_link->responder = m_radio->responder();
        // The link is the context object, so this connection ends when tearDown destroys the link,
        // and a push that comes later has no one to reach.
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &frame) { m_link->inject(frame); });
        m_connections->setCurrentConnection(m_link.get());
    }

    /** Connects the radio and waits until the home screen's start-up has ended. */
    void connectAndStartUp(MainScreenState &state)
    {
        connectRadio();
        // The self info arrives in the course of the start-up, so having it shows that a start-up
        // is under way. Waiting for the start-ups straight after the announcement could find none
        // begun yet.
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
    }

    /** The radio's file from an earlier session, holding its contacts and channels; gives its name. */
    QString fileFromAnEarlierSession()
    {
        // A radio's file is named by the hex form of its public key. Using the same name here
        // makes the later connection find this file instead of starting an empty one.
        const QString name = HexUtil::bytesToHex(m_radio->self.publicKey);
        // Opened beside the DatabaseManager, so the file gets its rows without becoming the
        // current database.
        Database earlier(name);
        await(earlier.upsertContacts(m_radio->contacts));
        await(earlier.upsertChannels(m_radio->channels));
        // Closed and waited for, so that no connection of this helper stands in the way when a
        // test next takes an exclusive lock on the file.
        await(earlier.close());
        return name;
    }

    /**
     * As the application's start-up does, the last radio's file is current before the home screen
     * exists; its statements wait a short busy time-out (and the held file is tried as often), the
     * radio's answers their real ones.
     */
    void openWithAShortBusyTimeout(const QString &name)
    {
        // The scale is lowered just for the opening and put back before a radio is connected. With
        // the low scale left on, an answer that is merely slow would count as a time-out.
        Clock::setTimeoutScale(0.01);
        await(DatabaseManager::setCurrentDatabase(name));
        Clock::setTimeoutScale(1.0);
    }

    // Counts the lines that contain the text since the log was last cleared, which setUp does at
    // its end. Comparing with 1 therefore says both that something happened and that it did not
    // happen again.
    static qsizetype logged(const QString &text) { return MemoryLogger::lines().filter(text).size(); }

    /** The home screen started on the radio's file of an earlier session, writes failing on demand, its messages recorded; gives the file's name. */
    QString startOnAnEarlierFile(std::unique_ptr<MainScreenState> &state, QObject *scope, QStringList &shown)
    {
        // SQLite picks the file layer when a connection is opened, so this has to come before the
        // file is. Writes go through as usual until failWrites(true).
        FailingVfs::install();
        const QString name = fileFromAnEarlierSession();
        await(DatabaseManager::setCurrentDatabase(name));
        // Recording begins before the home screen exists, so messages of the start-up are caught
        // too.
        InProcessRadio::recordMessages(scope, shown);
        state = std::make_unique<MainScreenState>();
        connectAndStartUp(*state);
        // The QTRY macros leave the function with a plain return, which does not compile in one
        // that returns a QString. The lambda gives the macro a void function to return from.
        [&] { QTRY_COMPARE(state->channels().size(), 1); }();
        return name;
    }

protected:
    void setUp() override
    {
        // Real radio time-outs: on a loaded machine a scaled one turns a slow answer into a failure.
        Clock::setTimeoutScale(1.0);
        DialogHost::setInstance(new DialogHost(this));
        // The services' messages show as the application's do.
        UiPrompts::install();
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
        m_keeper = std::make_unique<MessageKeeper>();
        MessageKeeper::setInstance(m_keeper.get());
        m_radio = std::make_unique<FakeRadio>();
        // The counts of 2 contacts and 1 channel in the tests come from here: Alice (0x11, a chat
        // contact), Hilltop (0x22, a repeater) and the channel below. A change here changes what
        // many tests expect.
        m_radio->contacts = {contact('\x11', 1, QStringLiteral("Alice")), contact('\x22', 2, QStringLiteral("Hilltop"))};
        ChannelInfoResponse open;
        open.channelIdx = 0;
        open.name = QStringLiteral("Public");
        // Tests that block a sender find the channel by this secret and build the same 16 bytes
        // themselves, so the two must stay equal.
        open.secret = QByteArray(16, '\x5a');
        m_radio->channels = {open};
        // Made but not announced: a test can still change contacts, queue messages or lock the
        // file before connectRadio sets the start-up off.
        m_link = std::make_unique<FakeConnection>();
        // Last, so that lines logged while the fixture was being built do not count in a test.
        MemoryLogger::clear();
    }

    void tearDown() override
    {
        // The order matters from here on. The connection goes first, so that no new command or
        // push starts work on the file. Then the database is shut down and waited for while the
        // keeper and the managers still stand, because work that is still ending may need them.
        // Only then are the objects released.
        m_connections->setCurrentConnection(nullptr);
        await(DatabaseManager::shutdown());
        MessageKeeper::setInstance(nullptr);
        m_keeper.reset();
        RequestManager::setInstance(nullptr);
        ConnectionManager::setInstance(nullptr);
        m_link.reset();
        m_requests.reset();
        m_connections.reset();
        UiPrompts::uninstall();
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void startUpSyncsEverythingIntoTheDatabase()
    {
        // Both messages wait on the radio before the connection, so it is the start-up's own drain
        // that must fetch them; no push is sent in this test.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("hello")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: hi all")));
        MainScreenState state;
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QCOMPARE(WebTitleController::instance()->title(), QStringLiteral("Quorvane - ") + m_radio->self.name);
        QCOMPARE(state.subtitle(), QStringLiteral("91% \u2022 ") + m_radio->self.name);
        QVERIFY(database());
        QCOMPARE(await(database()->getContacts()).size(), 2);
        QCOMPARE(await(database()->select(database()->contactMessages())).size(), 1);
        const auto channelMessages = await(database()->select(database()->channelMessages()));
        QCOMPARE(channelMessages.size(), 1);
        QCOMPARE(channelMessages.first().text_, QStringLiteral("Bob: hi all"));
        // The flag has to be off again once the start-up has ended, or the screen would go on
        // showing a sync.
        QVERIFY(!state.isSyncingMessages());
        // The clock was set on the way.
        QVERIFY(m_radio->deviceTime.has_value());
    }

    // A peer's text as long as a frame takes fills no log line; a short one is logged whole.
    void longPeerTextsReachTheLogBoundedOnBothSides()
    {
        // The name takes the path through the self info and the spam the path through a blocked
        // channel message. These are two places where text chosen by a peer goes into a log line.
        const QString name = QString(65527, QLatin1Char('N'));
        const QString spam = QStringLiteral("Mallory: ") + QString(65000, QLatin1Char('S'));
        m_radio->self.name = name;
        // Catches the console's output from here on. The loop below holds the memory log and the
        // console to the same bound.
        MessageCapture console;
        MemoryLogger::clear();
        MainScreenState state;
        connectAndStartUp(state);
        const QByteArray secret(16, '\x5a');
        // Blocked before the message is queued, so that the text ends in the line about a blocked
        // message, which quotes it whole.
        await(database()->blockChannelMessageSender(secret, QStringLiteral("Mallory")));
        m_radio->queueChannelMessage(channelText(0, spam));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_COMPARE(logged(QStringLiteral("[MainScreen] channel message blocked: ")), qsizetype(1));

        const qsizetype bound = AppLogger::maxLineLength;
        // Cuts off whatever the log puts in front of the message, so that the comparison starts at
        // the message itself. It gives an empty string if the text is in no line or in more than
        // one, and the comparison then fails.
        const auto lineOf = [](const QStringList &lines, const QString &start) {
            const QStringList found = lines.filter(start);
            return found.size() == 1 ? found.first().mid(found.first().indexOf(start)) : QString();
        };
        const QString selfLine = QStringLiteral("[ConnectionManager] setCurrentSelfInfo: ");
        const QString blockedLine = QStringLiteral("[MainScreen] channel message blocked: ");
        for (const QStringList &lines : {MemoryLogger::lines(), console.lines()}) {
            const QString self = lineOf(lines, selfLine);
            // The cut keeps the first maxLineLength characters and tells how many are gone. The
            // start of this line has 40 characters and the name 65527, 65567 together, so the
            // number shown must be 65567 less the bound.
            QCOMPARE(self, (selfLine + name).left(bound) + QStringLiteral("\u2026 (%1 characters left out)")
                                                                 .arg(selfLine.size() + name.size() - bound));
            // The same sum for the blocked message: 38 characters of line start and 65009 of text
            // (9 for "Mallory: " and 65000 more) make 65047, less the bound.
            const QString blocked = lineOf(lines, blockedLine);
            QCOMPARE(blocked, (blockedLine + spam).left(bound) + QStringLiteral("\u2026 (%1 characters left out)")
                                                                    .arg(blockedLine.size() + spam.size() - bound));
            // A line below the bound must come out unchanged, with no ellipsis and no count.
            QCOMPARE(lineOf(lines, QStringLiteral("[syncContacts] upsertContact: Alice")),
                     QStringLiteral("[syncContacts] upsertContact: Alice"));
            // The 50 leaves room around the bounded text: the note about left-out characters takes
            // up to 29 with a five-digit count, and 21 remain for what the log puts in front.
            for (const QString &line : lines)
                QVERIFY2(line.size() <= bound + 50, qPrintable(line.left(80)));
        }
    }

    void aSilentRadioStopsTheStartUp()
    {
        // Here the time-out is the point: it runs in milliseconds.
        Clock::setTimeoutScale(0.01);
        // The radio takes this command and never answers it, so the start-up can get no further
        // than its time-out.
        m_radio->silentCommands.insert(Constants::commandCodes.deviceQuery);
        MainScreenState state;
        connectRadio();
        auto *host = DialogHost::instance();
        QTRY_VERIFY(host->messageVisible());
        QCOMPARE(host->messageTitle(), QStringLiteral("Failed to fetch device info!"));
        // The text ends with the bare reason, here "timeout", after the advice on pairing. A
        // failure on this computer must come without that advice, which a later test checks.
        QCOMPARE(host->messageText(), QStringLiteral("You may need to forget this device from your Bluetooth settings and "
                                                     "try pairing again.\n\ntimeout"));
        QCOMPARE(host->messageDuration(), std::chrono::milliseconds(30000));
        await(state.waitForStartUps());
        // The first byte of a frame is its command code. No contact download among the commands
        // shows that the start-up stopped at the failure and did not carry on with its later
        // steps.
        for (const QByteArray &command : std::as_const(m_radio->commands))
            QVERIFY(command.at(0) != char(Constants::commandCodes.getContacts));
        QCOMPARE(state.contactCount(), 0);
        // With no listener for waiting messages, a push from this radio cannot start a drain after
        // the failed start-up.
        QCOMPARE(m_link->listenerCount(Constants::pushCodes.msgWaiting), 0);
    }

    void aDatabaseHeldByAnotherProgramIsNamedAsSuch()
    {
        // A backup tool holds the radio's file (not made yet) past the busy time-out.
        SqliteConnection holder(Database::filePath(HexUtil::bytesToHex(m_radio->self.publicKey)));
        // An immediate transaction takes the write lock at once, before anything is written, so
        // the application cannot set the file up. The clock runs at full scale here, so the real
        // busy time-out has to pass first.
        holder.execute(QStringLiteral("BEGIN IMMEDIATE"));
        MainScreenState state;
        connectRadio();
        auto *host = DialogHost::instance();
        QTRY_VERIFY(host->messageVisible());
        QCOMPARE(host->messageTitle(), QStringLiteral("Database in use"));
        QCOMPARE(host->messageText(), QStringLiteral("The database is in use by another program. Close that program: Quorvane goes on when the file is free."));
        QTRY_COMPARE(logged(QStringLiteral("the start-up waits for the database file")), 1);
        // The listener for waiting messages must not be there yet: a push would start a drain that
        // has no file to store into. The count becomes 1 when the same start-up goes on after the
        // rollback.
        QCOMPARE(m_link->listenerCount(Constants::pushCodes.msgWaiting), 0);
        holder.execute(QStringLiteral("ROLLBACK"));
        await(state.waitForStartUps());
        QCOMPARE(m_link->listenerCount(Constants::pushCodes.msgWaiting), 1);
    }

    void aConnectionMadeWhileTheFileIsHeldGoesOnWhenItIsFree()
    {
        const QString name = fileFromAnEarlierSession();
        const QString path = Database::filePath(name);
        // Taken before the lock, to compare with the file during the hold: the application must
        // not have changed a byte by then.
        const QByteArray before = fileBytes(path);
        SqliteConnection holder(path);
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        openWithAShortBusyTimeout(name);
        // Kept to show at the end that the waiting start-up went on with this same object and that
        // no second one was opened.
        const std::shared_ptr<Database> file = database();
        QStringList shown;
        QObject scope;
        InProcessRadio::recordMessages(&scope, shown);
        MainScreenState state;
        connectRadio();
        QTRY_COMPARE(logged(QStringLiteral("the start-up waits for the database file")), 1);
        // Recorded messages have the form kind|title|text, so this one string checks title and
        // text together and leaves the kind open.
        QCOMPARE(shown.filter(QStringLiteral("|Database in use|The database is in use by another program. Close that "
                                             "program: Quorvane goes on when the file is free.")).isEmpty(),
                 false);
        QCOMPARE(state.subtitle(), QStringLiteral("Connecting..."));
        QCOMPARE(state.contactCount(), 0);
        QCOMPARE(fileBytes(path), before);

        // Let go; nobody connects again.
        holder.execute(QStringLiteral("ROLLBACK"));
        // The rollback is the only thing that happened, so the lists can fill only if the
        // application found out by itself that the file is free.
        QTRY_COMPARE(state.contacts().size(), 2);
        QTRY_COMPARE(state.channels().size(), 1);
        QTRY_COMPARE(state.subtitle(), QStringLiteral("91% \u2022 ") + m_radio->self.name);
        await(state.waitForStartUps());
        QCOMPARE(database(), file);   // the same object tried the file again
        // A new message after the hold shows that the resumed start-up also put its push listener
        // in place, and did more than load the lists.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("after the hold")));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        QTRY_VERIFY(!state.isHandlingPushes());
        // The connection that held the file can read it again after its rollback. It sees what was
        // committed, apart from anything the application has in memory.
        QCOMPARE(column(holder, QStringLiteral("SELECT text FROM contact_messages")), QStringList{QStringLiteral("after the hold")});
        QVERIFY(shown.filter(QStringLiteral("Failed to")).isEmpty());
    }

    void aMessageFetchedWhileTheFileIsHeldIsStoredOnceWhenItIsFree_data()
    {
        // The strings are compared in the test's body to choose how and when the file is taken, so
        // a new row needs a branch there as well.
        QTest::addColumn<QString>("holdAt");
        QTest::newRow("the start-up's drain meets a held file") << "contact download";
        QTest::newRow("held once a direct message is fetched") << "direct fetched";
        QTest::newRow("held once a channel message is fetched") << "channel fetched";
        QTest::newRow("held between a channel message's insert and its last-message time") << "channel touch";
    }
    // The file is taken at a chosen moment: by the responder when the start-up asks for contacts
    // or when a certain fetch comes in, or by the SQL trace inside the storing of a channel
    // message. Once it is released, each of the four messages must be stored once and in order,
    // and the radio must not have been asked for another message during the hold.
    void aMessageFetchedWhileTheFileIsHeldIsStoredOnceWhenItIsFree()
    {
        QFETCH(QString, holdAt);
        const bool startUp = holdAt == QStringLiteral("contact download");
        const QString name = fileFromAnEarlierSession();
        SqliteConnection holder(Database::filePath(name));
        std::atomic<bool> holding{false};
        HoldAtChannelTouch atTouch;
        atTouch.holder = &holder;
        atTouch.holding = &holding;
        openWithAShortBusyTimeout(name);
        QStringList shown;
        QObject scope;
        InProcessRadio::recordMessages(&scope, shown);
        // Direct and channel messages take turns, so a wrong order between the two tables can show
        // as well as one within a table. The texts are all different, because the queries further
        // down find a message by its text alone.
        const auto queueMessages = [this] {
            m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("one")));
            m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: two")));
            m_radio->queueContactMessage(directFrom('\x22', QStringLiteral("three"), 1700000101));
            m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: four"), 1700000300));
        };
        MainScreenState state;
        // In this case the messages must already wait when the radio connects, so that the
        // start-up's drain is the one that meets the held file.
        if (startUp)
            queueMessages();
        connectRadio();
        // The next answer of a fetch that takes the file away: "two" is the radio's second message, "three" its third.
        const qsizetype holdWhenLeft = holdAt == QStringLiteral("direct fetched") ? 2 : holdAt == QStringLiteral("channel fetched") ? 3 : -1;
        // Counts fetches that come in while the file is already held. The fetch that takes the
        // file is not among them, since it is checked before the flag is set.
        int fetchesWhileHeld = 0;
        bool armed = startUp;
        // The original responder is copied, so that the wrapper can take the lock first and answer
        // afterwards. The answer then reaches the application when the file is already gone.
        FakeConnection::Responder answer = m_link->responder;
        m_link->responder = [&, answer](FakeConnection &link, const QByteArray &frame) {
            const int code = quint8(frame.at(0));
            const bool fetch = code == Constants::commandCodes.syncNextMessage;
            if (fetch && holding)
                ++fetchesWhileHeld;
            // The queue is measured before the answer takes a message from it. Of four messages,
            // "direct fetched" waits for 2 left: "one" and "two" are gone and this fetch brings
            // "three". "channel fetched" waits for 3 left, so this fetch brings "two". The value
            // -1 matches no queue length, which leaves the fetch condition out of the other two
            // cases.
            const bool now = armed && !holding
                             && ((startUp && code == Constants::commandCodes.getContacts)
                                 || (fetch && m_radio->waitingMessages.size() == holdWhenLeft));
            if (now) {
                holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
                holding = true;
                // One hold: the contact download that the hold's end brings again finds the file free.
                armed = false;
            }
            answer(link, frame);
        };
        if (!startUp) {
            QTRY_VERIFY(state.hasSelfInfo());
            await(state.waitForStartUps());
            QTRY_COMPARE(state.channels().size(), 1);
            if (holdAt == QStringLiteral("channel touch")) {
                // The trace belongs on the application's own connection, so it is installed by a
                // job on the database's worker. The job captures a pointer, since SQLite keeps
                // that address and passes it to the callback later.
                HoldAtChannelTouch *context = &atTouch;
                await(database()->run([context](SqliteConnection &c) {
                    sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &HoldAtChannelTouch::onStatement, context);
                }));
                atTouch.armed = true;
            }
            // In the "channel touch" case this has no effect: the wanted queue length is -1, so
            // the trace alone takes the file.
            armed = true;
            queueMessages();
            m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        }
        QTRY_COMPARE(logged(QStringLiteral("the drain waits for the database file")), 1);
        QVERIFY(holding);
        holder.execute(QStringLiteral("ROLLBACK"));
        holding = false;

        // From here the test runs no statement on the application's file until the drain is over.
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        QTRY_VERIFY(!state.isHandlingPushes());
        await(state.waitForStartUps());
        // A message leaves the radio once it is fetched, so the drain must not ask for the next
        // one while it has nowhere to store it.
        QCOMPARE(fetchesWhileHeld, 0);
        // The ids rise in the order of insertion, so this checks order and number at once. A
        // message stored again after the hold would show up as a third row.
        QCOMPARE(column(holder, QStringLiteral("SELECT text FROM contact_messages ORDER BY id")),
                 (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
        QCOMPARE(column(holder, QStringLiteral("SELECT text FROM channel_messages ORDER BY id")),
                 (QStringList{QStringLiteral("Bob: two"), QStringLiteral("Bob: four")}));
        // In the radio's order across both tables too, and each sender's last-message time written.
        for (const auto &[earlier, later] : {std::pair{"one", "Bob: two"}, {"Bob: two", "three"}, {"three", "Bob: four"}}) {
            // Each text stands in one of the two tables, so the UNION ALL gives a single timestamp
            // whichever table has it. The comparison yields 1 if the earlier message's time is not
            // later than the other's.
            const QString sql = QStringLiteral("SELECT (SELECT timestamp FROM contact_messages WHERE text = '%1' UNION ALL "
                                               "SELECT timestamp FROM channel_messages WHERE text = '%1') <= "
                                               "(SELECT timestamp FROM contact_messages WHERE text = '%2' UNION ALL "
                                               "SELECT timestamp FROM channel_messages WHERE text = '%2')");
            QCOMPARE(column(holder, sql.arg(QLatin1String(earlier), QLatin1String(later))), QStringList{QStringLiteral("1")});
        }
        // Both contacts sent a message and both must have the time written. In the "channel touch"
        // case it is the channel's time below that would be missing if only the insert were made
        // good.
        QCOMPARE(column(holder, QStringLiteral("SELECT COUNT(*) FROM contacts WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("2")});
        QCOMPARE(column(holder, QStringLiteral("SELECT COUNT(*) FROM channels WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("1")});
        // Waiting for a held file is not a failed sync. The user is told that the database is in
        // use and gets no error about messages.
        QVERIFY2(shown.filter(QStringLiteral("Failed to sync messages!")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY(!shown.filter(QStringLiteral("|Database in use|")).isEmpty());
        // The trace points to a local of this test, and the database stays open until tearDown.
        // Without this, a statement run during the shutdown would call back into an object that is
        // gone.
        if (holdAt == QStringLiteral("channel touch"))
            await(database()->run([](SqliteConnection &c) { sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr); }));
    }

    void aFileHeldDuringASessionKeepsTheListsAndSaysSoOncePerHold()
    {
        Clock::setTimeoutScale(0.01);   // the file's busy time-out only, as above
        await(DatabaseManager::setCurrentIdentity(m_radio->self.publicKey));
        Clock::setTimeoutScale(1.0);
        auto *host = DialogHost::instance();
        int inUseShown = 0;
        bool wasVisible = false;
        QObject scope;
        // The signal also comes for changes while a message is already up. Only a step from hidden
        // to visible with this title counts, so a message that merely stays up is not counted
        // twice.
        connect(host, &DialogHost::messageChanged, &scope, [&] {
            if (host->messageVisible() && !wasVisible && host->messageTitle() == QStringLiteral("Database in use"))
                ++inUseShown;
            wasVisible = host->messageVisible();
        });
        MainScreenState state;
        connectAndStartUp(state);
        QTRY_COMPARE(state.contacts().size(), 2);
        QTRY_COMPARE(state.channels().size(), 1);
        QCOMPARE(inUseShown, 0);

        // Another program takes the file; then the link comes back and the start-up reads the lists again.
        SqliteConnection holder(Database::filePath(database()->name()));
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // A new link to the same radio stands for a reconnection. The identity is the same, so the
        // current file stays the same too, and the held file is met by the reading of the lists.
        FakeConnection second;
        second.responder = m_radio->responder();
        m_connections->setCurrentConnection(&second);
        QTRY_COMPARE(inUseShown, 1);
        // The start-up's own drain waits for the file.
        QTRY_COMPARE(logged(QStringLiteral("the drain waits for the database file")), 1);
        // The lists keep what they had before the hold: a read that fails must not empty the
        // screen.
        QTRY_COMPARE(state.contacts().size(), 2);
        QCOMPARE(state.channels().size(), 1);
        // A read of the test's own fails with the same kind of error and, as the next line shows,
        // brings up no second message during the same hold.
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, await(database()->getContacts()));
        QCOMPARE(inUseShown, 1);

        // Let go: the file is found free by itself; a new hold is told again.
        holder.execute(QStringLiteral("ROLLBACK"));
        // No one tells the application that the file is free; the state has to change without a
        // further call from the screen.
        QTRY_VERIFY(!database()->isInUse());
        await(state.waitForStartUps());
        QCOMPARE(await(database()->getContacts()).size(), 2);
        // The first hold's message may still be up (it lasts 15 s): closed, the next one counts as shown.
        host->closeMessage();
        QTRY_VERIFY(!host->messageVisible());
        QCOMPARE(inUseShown, 1);
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, await(database()->getContacts()));
        QTRY_COMPARE(inUseShown, 2);
        holder.execute(QStringLiteral("ROLLBACK"));
        QCOMPARE(state.contacts().size(), 2);
        // The second link is a local, so it must stop being the current connection before it is
        // destroyed at the end of this function.
        m_connections->setCurrentConnection(nullptr);
    }

    void aFetchedMessageIsKeptWhateverTheStoreMeetsAndStoredOnceTheFileTakesIt_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("text");   // SQLite's own words
        QTest::addColumn<bool>("retried");    // else only the file's next opening takes them
        QTest::newRow("a full disk") << "full" << "database or disk is full" << true;
        QTest::newRow("an I/O error") << "io" << "disk I/O error" << true;
        QTest::newRow("a column dropped by another program") << "column" << "table contact_messages has no column named snr"
                                                             << false;
    }
    // The cause is set after the start-up, so contacts and channel are already in the file. Three
    // messages are fetched into the journal while the file refuses them, the user is told once,
    // the cause ends, and each message must then be in the file once. A last message shows that
    // normal storing goes on afterwards.
    void aFetchedMessageIsKeptWhateverTheStoreMeetsAndStoredOnceTheFileTakesIt()
    {
        QFETCH(QString, cause);
        QFETCH(QString, text);
        QFETCH(bool, retried);
        QStringList shown;
        QObject scope;
        std::unique_ptr<MainScreenState> home;
        const QString name = startOnAnEarlierFile(home, &scope, shown);
        MainScreenState &state = *home;
        SqliteConnection other(Database::filePath(name));

        // A full disk is made on the application's own database and an I/O error through the file
        // layer. The dropped column comes from the second connection, as another program would do
        // it. Of the three, turning the cause off is used for the first two; the column comes back
        // when the file is opened again.
        const auto setCause = [&](bool on) {
            if (cause == QLatin1String("full")) {
                await(on ? FullFile::fill(*database()) : FullFile::free(*database()));
            } else if (cause == QLatin1String("io")) {
                FailingVfs::failWrites(on);
            } else {
                other.execute(on ? QStringLiteral("ALTER TABLE contact_messages DROP COLUMN snr")
                                 : QStringLiteral("ALTER TABLE contact_messages ADD COLUMN snr REAL"));
            }
        };
        setCause(true);
        struct CauseEnds {
            // Runs also when a check fails and the macro leaves the function early. The switch is
            // global, so otherwise the writes of the tests that follow would fail as well.
            ~CauseEnds() { FailingVfs::failWrites(false); }
        } causeEnds;
        // The retry period is what is measured here.
        Clock::setTimeoutScale(0.05);
        // The retry interval as the keeper sees it under the shortened clock. The bound on the
        // number of tries below is worked out with it.
        const qint64 period = Clock::scaled(MessageKeeper::retryInterval).count();
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("one, the first of three")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: two")));
        m_radio->queueContactMessage(directFrom('\x22', QStringLiteral("three"), 1700000101));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));

        // The drain goes on: each message it fetched is in the journal, none lost, none in the file.
        const QString tried = QStringLiteral("[MessageKeeper] a message is kept until its file takes it: ") + text;
        QTRY_COMPARE(logged(tried), 1);
        // Started once the first try has been seen, so that try is already in the count when the
        // time begins to run.
        QElapsedTimer since;
        since.start();
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        QTRY_COMPARE(m_keeper->keptCount(), 3);
        QTRY_VERIFY(!state.isHandlingPushes());
        // Read from disk by a journal object of its own: the messages are in the journal file
        // itself and not just in the keeper's memory.
        QCOMPARE(MessageJournal(name).read().size(), 3);
        // Unsaved messages are those that the journal has not taken either. This count being zero
        // is what allows the text to say that the messages are kept.
        QCOMPARE(m_keeper->unsavedCount(), 0);
        QString failure = QStringLiteral("error|Failed to sync messages!|") + text;
        if (retried) {
            // The kept write is tried again by itself, never more than once a period.
            QTRY_VERIFY(logged(tried) >= 4);
            const qint64 tries = logged(tried);
            // The 2 stands for the try seen before the timer started and for one that may fall at
            // the edge of a period. After three and a half periods, for example, 2 + 3 = 5 tries
            // are allowed.
            QVERIFY2(tries <= 2 + since.elapsed() / period,
                     qPrintable(QStringLiteral("%1 tries in %2 ms").arg(tries).arg(since.elapsed())));
            failure += QStringLiteral("\n\nReceived messages are kept and stored once the file can be written.");
        } else {
            // No try on this file takes them: none is made, and the user is told when they go in.
            QVERIFY(!m_keeper->isRetrying());
            QCOMPARE(logged(tried), 1);
            failure += QStringLiteral("\n\nReceived messages are kept and stored when Quorvane starts again.");
        }
        // The whole list is compared, so three refused messages and several tries must still lead
        // to a single message on the screen.
        QTRY_COMPARE(shown.filter(QStringLiteral("Failed to sync messages!")), QStringList{failure});

        if (retried) {
            setCause(false);
        } else {
            // As at the next start: the file's opening adds the column again.
            await(DatabaseManager::shutdown());
            await(DatabaseManager::setCurrentDatabase(name));
            QTRY_COMPARE(logged(QStringLiteral("[Database] repaired the file: added column contact_messages.snr")), 1);
        }
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        Clock::setTimeoutScale(1.0);
        // The journal file is removed when its last message has gone into the database. If it
        // stayed, the next opening would find messages that are already stored.
        QVERIFY(!QFile::exists(MessageJournal::filePath(name)));
        // Stored once each, in the radio's order across both tables, each sender's last-message time written.
        QCOMPARE(column(other, QStringLiteral("SELECT text FROM contact_messages WHERE text != '' ORDER BY id")),
                 (QStringList{QStringLiteral("one, the first of three"), QStringLiteral("three")}));
        QCOMPARE(column(other, QStringLiteral("SELECT text FROM channel_messages WHERE text != '' ORDER BY id")),
                 QStringList{QStringLiteral("Bob: two")});
        // Both tables number their rows separately, so ids cannot tell the order between them. The
        // stored timestamps are compared instead, for both neighbouring pairs at once.
        QCOMPARE(column(other, QStringLiteral("SELECT (SELECT timestamp FROM contact_messages WHERE text = 'one, the first of three') "
                                              "<= (SELECT timestamp FROM channel_messages WHERE text = 'Bob: two') AND "
                                              "(SELECT timestamp FROM channel_messages WHERE text = 'Bob: two') <= "
                                              "(SELECT timestamp FROM contact_messages WHERE text = 'three')")),
                 QStringList{QStringLiteral("1")});
        QCOMPARE(column(other, QStringLiteral("SELECT COUNT(*) FROM contacts WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("2")});
        QCOMPARE(column(other, QStringLiteral("SELECT COUNT(*) FROM channels WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("1")});

        // The drain goes on as before, and the failure, told once, is not told again.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("four"), 1700000102));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_COMPARE(column(other, QStringLiteral("SELECT COUNT(*) FROM contact_messages WHERE text = 'four'")),
                     QStringList{QStringLiteral("1")});
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        // Still one message after a further successful drain: the failure is over and must not be
        // told again.
        QCOMPARE(shown.filter(QStringLiteral("Failed to sync messages!")).size(), 1);
    }

    // Messages neither the file nor the journal takes are said to be in memory only; once the journal
    // takes them the text says so.
    void aMessageOnlyMemoryKeepsIsToldSo()
    {
        QStringList shown;
        QObject scope;
        std::unique_ptr<MainScreenState> home;
        const QString name = startOnAnEarlierFile(home, &scope, shown);
        // Where the journal would go, a folder stands.
        QVERIFY(QDir().mkpath(MessageJournal::filePath(name)));
        // Both ways of keeping a message are now shut: the folder stands where the journal file
        // would be created, and the database file takes no writes.
        FailingVfs::failWrites(true);
        struct CauseEnds {
            ~CauseEnds() { FailingVfs::failWrites(false); }
        } causeEnds;
        Clock::setTimeoutScale(0.05);
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("only in memory")));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        // The part that both messages share. What differs is the advice after it, which depends on
        // whether the journal has the message.
        const QString told = QStringLiteral("error|Failed to sync messages!|disk I/O error\n\n");
        QTRY_COMPARE(shown.filter(QStringLiteral("Failed to sync messages!")),
                     QStringList{told + QStringLiteral("Received messages are kept only while Quorvane runs: free "
                                                       "space on the disk so that they are not lost.")});
        QCOMPARE(m_keeper->unsavedCount(), 1);

        // The database still refuses writes here. With the folder gone, the keeper's next try can
        // write the journal, so the message moves from memory to disk but not yet into its table.
        QVERIFY(QDir(MessageJournal::filePath(name)).removeRecursively());
        QTRY_COMPARE(m_keeper->unsavedCount(), 0);
        // A second message is right in this case, because the first one said that closing the
        // application would lose the message, and that no longer holds.
        QTRY_COMPARE(shown.filter(QStringLiteral("Failed to sync messages!")).size(), 2);
        QCOMPARE(shown.filter(QStringLiteral("Failed to sync messages!")).last(),
                 told + QStringLiteral("Received messages are kept and stored once the file can be written."));
        FailingVfs::failWrites(false);
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        Clock::setTimeoutScale(1.0);
        QCOMPARE(await(database()->select(database()->contactMessages())).size(), 1);
    }

    // A contact sync that met a store failure runs again once the file takes writes while the radio is
    // connected: a kept message whose sender only that sync brings is stored in this connection.
    void aSyncThatMetAStoreFailureRunsAgainOnceTheFileTakesWrites_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("another program holds the file, then lets go") << "hold";
        QTest::newRow("writes fail, then a kept message goes in") << "io";
    }
    void aSyncThatMetAStoreFailureRunsAgainOnceTheFileTakesWrites()
    {
        QFETCH(QString, cause);
        FailingVfs::install();
        const QString name = fileFromAnEarlierSession();
        // Only the file's busy time-out is short, so the "hold" case meets the locked file quickly
        // while the radio's answers keep their full time.
        openWithAShortBusyTimeout(name);
        // Carol was added on the radio since the file's last sync: only a contact sync stores her.
        m_radio->contacts.append(contact('\x33', 1, QStringLiteral("Carol")));
        // Alice is in the file from the earlier session and Carol is not. A retry alone can
        // therefore store the first message, while the second has no stored sender until a contact
        // sync succeeds.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("from Alice")));
        m_radio->queueContactMessage(directFrom('\x33', QStringLiteral("from Carol"), 1700000101));
        SqliteConnection other(Database::filePath(name));
        struct CauseEnds {
            ~CauseEnds() { FailingVfs::failWrites(false); }
        } causeEnds;
        bool begun = false;
        MainScreenState state;
        connectRadio();
        // The cause begins as the start-up asks for the contacts.
        FakeConnection::Responder answer = m_link->responder;
        m_link->responder = [&, answer](FakeConnection &link, const QByteArray &frame) {
            // Takes effect on the first contact download only. The second one, which the recovery
            // brings, must go through for Carol to be stored.
            if (!begun && quint8(frame.at(0)) == Constants::commandCodes.getContacts) {
                begun = true;
                if (cause == QLatin1String("hold"))
                    other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
                else
                    FailingVfs::failWrites(true);
            }
            answer(link, frame);
        };
        // The contact sync has to fail before the cause ends. If the file were freed earlier,
        // nothing would be left to run again.
        QTRY_COMPARE(logged(QStringLiteral("[syncContacts] exception")), 1);
        if (cause == QLatin1String("hold")) {
            // The drain fetches nothing while the file is held.
            QTRY_COMPARE(logged(QStringLiteral("the drain waits for the database file")), 1);
            other.execute(QStringLiteral("ROLLBACK"));
        } else {
            // Both are kept: Alice's write is tried again, Carol's waits for a contact sync.
            QTRY_COMPARE(m_keeper->keptCount(), 2);
            QTRY_VERIFY(!state.isHandlingPushes());
            FailingVfs::failWrites(false);
        }
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        // A kept message's retry comes at most a retry period later.
        QTRY_COMPARE_WITH_TIMEOUT(column(other, QStringLiteral("SELECT text FROM contact_messages ORDER BY id")),
                                  (QStringList{QStringLiteral("from Alice"), QStringLiteral("from Carol")}), 20000);
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        await(state.waitForStartUps());
        QTRY_VERIFY(!state.isHandlingPushes());
        // The message itself carried 6 bytes of the key. The full 32 in the row show that it was
        // matched to Carol's stored contact. The column name is quoted because "from" is an SQL
        // keyword.
        QCOMPARE(column(other, QStringLiteral("SELECT \"from\" FROM contact_messages WHERE text = 'from Carol'")),
                 QStringList{HexUtil::bytesToHex(QByteArray(32, '\x33'))});
        // Once again, not more: the start-up's download and the one the file's news brought.
        QCOMPARE(logged(QStringLiteral("its failed syncs run again")), 1);
        // Counted at the radio: the download that failed and the one repeat. A higher number would
        // mean that the news about the file sets the sync off more than once.
        QCOMPARE(std::count_if(m_radio->commands.cbegin(), m_radio->commands.cend(),
                               [](const QByteArray &c) { return quint8(c.at(0)) == Constants::commandCodes.getContacts; }),
                 2);
    }

    // The radio answered, and this computer could not keep its identity: pairing again would not help.
    void aLocalFailureAfterTheSelfInfoGetsNoPairingAdvice()
    {
        // A folder where the preferences file should be: nothing can write it.
        QVERIFY(QDir().mkpath(PreferenceStore::filePath()));
        MainScreenState state;
        connectRadio();
        auto *host = DialogHost::instance();
        QTRY_VERIFY(host->messageVisible());
        QCOMPARE(host->messageTitle(), QStringLiteral("Failed to fetch device info!"));
        // The radio has already answered in this case, so the text gives the local reason alone,
        // without the Bluetooth advice that a silent radio gets.
        QCOMPARE(host->messageText(), QStringLiteral("Could not write the preferences to ") + PreferenceStore::filePath());
        await(state.waitForStartUps());
    }

    // What fails after the row is in (here the notification, whose switch holds no boolean) is no store failure.
    void aMessageWhoseNotificationFailsAfterItsInsertIsStoredOnceAndNotKept()
    {
        MainScreenState state;
        connectAndStartUp(state);
        // Recording starts after the start-up, so what is looked at below comes from the drain of
        // this one message.
        QStringList shown;
        QObject scope;
        InProcessRadio::recordMessages(&scope, shown);
        {
            const auto store = PreferenceStore::open();
            // The switch is read as text that is neither true nor false, so the failure comes
            // while the notification is being decided, after the row was inserted.
            store->setValue(Preferences::isContactMessageNotificationsEnabled().key(), QStringLiteral("sometimes"));
            PreferenceStore::commit(*store);
        }
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("one")));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        QTRY_VERIFY(!state.isHandlingPushes());
        SqliteConnection reader(Database::filePath(database()->name()));
        QCOMPARE(column(reader, QStringLiteral("SELECT text FROM contact_messages ORDER BY id")), QStringList{QStringLiteral("one")});
        // The message must not be kept as well as stored: the keeper would try to store it a
        // second time, and the user would be told of a failure that did not happen.
        QCOMPARE(m_keeper->keptCount(), 0);
        QVERIFY(!QFile::exists(MessageJournal::filePath(database()->name())));
        QVERIFY2(shown.filter(QStringLiteral("kept")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
    }

    // Seven messages cover the ways an incoming message can go: stored, dropped as a repeat,
    // dropped for an unknown sender or channel, and counted as blocked. One direct and one channel
    // row must remain.
    void laterDrainsStoreOnceDropTheUnknownAndCountBlocked()
    {
        MainScreenState state;
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        const QByteArray secret(16, '\x5a');
        await(database()->blockChannelMessageSender(secret, QStringLiteral("Mallory")));
        // The same sender, text and time twice is one message sent again by the radio, so a single
        // row is right.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("twice")));
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("twice")));
        m_radio->queueContactMessage(directFrom('\x77', QStringLiteral("stranger")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: again")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: again")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Mallory: spam")));
        // The radio has a channel at index 0 only, so nothing matches index 5.
        m_radio->queueChannelMessage(channelText(5, QStringLiteral("Eve: elsewhere")));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        // This line comes from the last message in the queue. Once it is in the log, the drain has
        // been through the other messages, and the counts below can be compared without waiting.
        QTRY_COMPARE(MemoryLogger::lines().filter(QStringLiteral("couldn't find channel")).size(), 1);
        QTRY_COMPARE(await(database()->select(database()->contactMessages())).size(), 1);
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("duplicate message already exists")).size(), 1);
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("couldn't find contact")).size(), 1);
        QCOMPARE(await(database()->select(database()->channelMessages())).size(), 1);
        const auto blocked = await(database()->getBlockedChannelMessageSender(secret, QStringLiteral("Mallory")));
        QVERIFY(blocked);
        // A blocked message leaves no row in the channel's table; it raises the counter of its
        // sender instead.
        QCOMPARE(blocked->blockedMessagesCount, 1);
    }

    void aMessageAnsweredBehindALateRepeatIsStoredOnce_data()
    {
        // The numbers count fetches from 0 and name those whose answer comes again with the next
        // fetch. With 1, the second answer returns in front of the third, so the drain's last
        // message arrives behind a repeat.
        QTest::addColumn<QList<int>>("repeated");
        // The link hands the next fetch a late copy of these answers first; the radio's own answer follows.
        QTest::newRow("a middle message") << QList<int>{0};
        QTest::newRow("the drain's last message") << QList<int>{1};
        QTest::newRow("every answer") << QList<int>{0, 1, 2, 3};
    }
    void aMessageAnsweredBehindALateRepeatIsStoredOnce()
    {
        QFETCH(QList<int>, repeated);
        MainScreenState state;
        connectAndStartUp(state);
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("Zoë: Grüße aus München")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: on the hill")));
        m_radio->queueContactMessage(directFrom('\x22', QStringLiteral("last"), 1700000400));
        // Shared pointers, because the handler stays with the radio after this function has
        // returned and keeps its counter and its last answer there.
        auto fetches = std::make_shared<int>(0);
        auto previous = std::make_shared<QByteArray>();
        // With {0}, the first fetch gets "Zoë", the second gets "Zoë" again and then "Bob", the
        // third gets "last" alone, and the fourth hears that no message is left. A drain that took
        // the repeat for its answer would store a message twice or lose the one behind it.
        m_radio->setHandler(Constants::commandCodes.syncNextMessage, [fetches, previous, repeated](FakeRadio &r, const QByteArray &) {
            QList<QByteArray> frames;
            if (!previous->isEmpty())
                frames << *previous;
            const QByteArray answer = r.waitingMessages.isEmpty() ? QByteArray(1, char(Constants::responseCodes.noMoreMessages))
                                                                  : r.waitingMessages.takeFirst();
            *previous = repeated.contains((*fetches)++) ? answer : QByteArray();
            // The late copy stands in front of the real answer, as the first frame that the fetch
            // sees.
            return frames << answer;
        });
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        // Opens a new connection for each look, so it sees what is committed and leaves the
        // application's connection alone while the drain may still be running.
        const auto stored = [this] {
            SqliteConnection reader(Database::filePath(database()->name()));
            return column(reader, QStringLiteral("SELECT text FROM contact_messages ORDER BY text"))
                   + column(reader, QStringLiteral("SELECT text FROM channel_messages ORDER BY text"));
        };
        // SQLite sorts by bytes here, so the capital Z (0x5A) comes before the small l (0x6C). The
        // channel's text is last because its query is appended to the other.
        const QStringList all{QStringLiteral("Zoë: Grüße aus München"), QStringLiteral("last"), QStringLiteral("Bob: on the hill")};
        QTRY_COMPARE(stored(), all);
        QTRY_VERIFY(!state.isHandlingPushes());
        QTRY_VERIFY(!state.isSyncingMessages());
        // Compared again when the drain and the sync are over, since a repeat stored late would
        // not show in the first comparison.
        QCOMPARE(stored(), all);
    }

    void messagesWaitingDuringAFirstStartUpAreStoredOnce_data()
    {
        QTest::addColumn<int>("duringCommand");
        // Before the contact download: a drain would fetch every message before any sender is stored.
        QTest::newRow("while the clock is set") << Constants::commandCodes.setDeviceTime;
        QTest::newRow("during the contact download") << Constants::commandCodes.getContacts;
        QTest::newRow("during the channel download") << Constants::commandCodes.getChannel;
    }
    void messagesWaitingDuringAFirstStartUpAreStoredOnce()
    {
        QFETCH(int, duringCommand);
        // A first connection: nothing is stored yet, so a drain before the syncs would find no sender.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("one")));
        m_radio->queueContactMessage(directFrom('\x22', QStringLiteral("two")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: three")));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Bob: four"), 1700000300));
        // Taken before the connection, because the drain empties the queue. The number of fetches
        // at the end is measured against it.
        const int waiting = int(m_radio->waitingMessages.size());
        bool pushed = false;
        MainScreenState state;
        connectRadio();
        FakeConnection::Responder answer = m_link->responder;
        // Puts one push in front of the answer to the chosen command, so the application learns of
        // waiting messages in the middle of that step.
        m_link->responder = [&, answer](FakeConnection &link, const QByteArray &frame) {
            if (!pushed && quint8(frame.at(0)) == duringCommand) {
                pushed = true;
                link.inject(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
            }
            answer(link, frame);
        };
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QTRY_VERIFY(!state.isHandlingPushes());
        // Makes sure the chosen command really came by. Without the push, the test would pass
        // without having tried anything.
        QVERIFY(pushed);
        QCOMPARE(await(database()->select(database()->contactMessages())).size(), 2);
        QCOMPARE(await(database()->select(database()->channelMessages())).size(), 2);
        // A drain that ran before the contacts or channels were stored would leave such a line,
        // and the message would be lost to the user.
        QVERIFY(MemoryLogger::lines().filter(QStringLiteral("couldn't find")).isEmpty());
        // The start-up's drain served the push: no second drain asked the radio again.
        const auto asked = std::count_if(m_radio->commands.cbegin(), m_radio->commands.cend(), [](const QByteArray &c) {
            return quint8(c.at(0)) == Constants::commandCodes.syncNextMessage;
        });
        // One fetch for each waiting message and one more that hears there are none left: 4 + 1 =
        // 5.
        QCOMPARE(asked, waiting + 1);
    }

    void aMessageFromAContactNotLoadedYetIsStillStored()
    {
        MainScreenState state;
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        // A contact the database knows but the in-memory list has not caught up with.
        await(database()->upsertContact(contact('\x33', 1, QStringLiteral("Carol"))));
        m_radio->queueContactMessage(directFrom('\x33', QStringLiteral("from Carol")));
        // The drain of the start-up must be over first, so that the call below runs a drain of its
        // own.
        QTRY_VERIFY(!state.isSyncingMessages());
        // Called directly and waited for, without a push, so the row is in the table when the call
        // comes back. The sender has to be found in the database, whatever the list on the screen
        // holds.
        await(state.syncMessages(false));
        const auto rows = await(database()->select(database()->contactMessages()));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text_, QStringLiteral("from Carol"));
    }

    void secondAnnouncementRegistersNoHandlerTwice()
    {
        MainScreenState state;
        connectRadio();
        // Announces the same link again before the event loop has run, so the second start-up
        // overlaps with the first.
        m_connections->setCurrentConnection(m_link.get());
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        // The second announcement's start-up is queued by now; it is waited for too.
        QCoreApplication::processEvents();
        await(state.waitForStartUps());
        // With two listeners on one link, a single push would be handled twice.
        QCOMPARE(m_link->listenerCount(Constants::pushCodes.msgWaiting), 1);
        QCOMPARE(m_link->listenerCount(Constants::pushCodes.logRxData), 1);
    }

    void aUserConnectsOverTcpAndTheDatabaseFillsUp()
    {
        // The road a user takes: the TCP screen, the fake radio on loopback, the whole start-up.
        NavigationHost::setInstance(new NavigationHost(this));
        FakeRadioServer server;
        // This radio stands behind a real socket and gets the usual contacts and channels; the
        // fixture's own link is not used here.
        server.radio.contacts = m_radio->contacts;
        server.radio.channels = m_radio->channels;
        server.radio.queueContactMessage(directFrom('\x11', QStringLiteral("waiting for you")));
        MainScreenState home;
        ConnectTcpScreenState screen;
        await(screen.initState());
        screen.setHost(QStringLiteral("127.0.0.1"));
        screen.setPort(QString::number(server.port()));
        await(screen.connectToRadio());
        // A real connection on loopback comes before the start-up here, so the wait is twice Qt's
        // default of 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(home.hasSelfInfo(), 10000);
        await(home.waitForStartUps());
        QCOMPARE(WebTitleController::instance()->title(), QStringLiteral("Quorvane - ") + server.radio.self.name);
        // Only the end is compared. The charge in front of the name is another test's matter.
        QVERIFY(home.subtitle().endsWith(QStringLiteral(" \u2022 ") + server.radio.self.name));
        QCOMPARE(await(database()->getContacts()).size(), 2);
        QCOMPARE(await(database()->getChannels()).size(), 1);
        const auto messages = await(database()->select(database()->contactMessages()));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text_, QStringLiteral("waiting for you"));
        NavigationHost::setInstance(nullptr);
    }

    // The rows fit a straight line from 3000 mV (0%) to 4200 mV (100%), rounded down: 3600 gives
    // 600 / 1200 = 50%, and 4199 gives 99.9%, shown as 99. Values outside that range stay at 0 and
    // 100.
    void battery_data()
    {
        QTest::addColumn<int>("milliVolts");
        QTest::addColumn<int>("percent");
        QTest::newRow("3000") << 3000 << 0;
        QTest::newRow("3600") << 3600 << 50;
        QTest::newRow("4199") << 4199 << 99;
        QTest::newRow("4250") << 4250 << 100;
        QTest::newRow("2500") << 2500 << 0;
    }

    void battery()
    {
        QFETCH(int, milliVolts);
        QFETCH(int, percent);
        QCOMPARE(MainScreenState::batteryPercentageFor(milliVolts), percent);
    }

    // Each pair stands just below a threshold and on it: the first bar comes at 15%, and the step
    // from 6 to 7 bars at 90%.
    void batteryIcon()
    {
        QCOMPARE(MainScreenState::batteryBarsFor(14), 0);
        QCOMPARE(MainScreenState::batteryBarsFor(15), 1);
        QCOMPARE(MainScreenState::batteryBarsFor(89), 6);
        QCOMPARE(MainScreenState::batteryBarsFor(90), 7);
    }

    void subtitleWithoutAConnection()
    {
        MainScreenState state;
        QCOMPARE(state.subtitle(), QStringLiteral("Disconnected"));
        // Switching to volts must not matter while there is no radio and so no voltage to show.
        state.toggleVolts();
        QCOMPARE(state.subtitle(), QStringLiteral("Disconnected"));
    }

    void oneUnreadablePreferenceCostsOnlyItself_data()
    {
        // Holds the stored key that is spoiled in this row. The test compares against the same
        // strings, so they must match the keys that the preferences use.
        QTest::addColumn<QString>("unreadable");
        QTest::newRow("developer mode") << QStringLiteral("is_developer");
        QTest::newRow("contacts order") << QStringLiteral("order_contacts_by");
        QTest::newRow("channels order") << QStringLiteral("order_channels_by");
        QTest::newRow("contact filters") << QStringLiteral("filter_contacts_by");
        QTest::newRow("pull to refresh") << QStringLiteral("is_contacts_pull_to_refresh_enabled");
        QTest::newRow("public keys") << QStringLiteral("is_contacts_list_show_public_key_enabled");
    }

    void oneUnreadablePreferenceCostsOnlyItself()
    {
        QFETCH(QString, unreadable);
        {
            // The block matters: QSettings writes its file at the latest when it is destroyed, and
            // the screen made afterwards reads that file.
            QSettings file(PreferenceStore::filePath(), QSettings::IniFormat);
            // The good values all differ from what the screen starts with. A value that was read
            // can thus be told from one that was left at its default.
            file.setValue(QStringLiteral("is_developer"), QStringLiteral("true"));
            file.setValue(QStringLiteral("order_contacts_by"), QStringLiteral("a-z"));
            file.setValue(QStringLiteral("order_channels_by"), QStringLiteral("latest-messages"));
            file.setValue(QStringLiteral("filter_contacts_by"), QStringLiteral("[\"chat\"]"));
            file.setValue(QStringLiteral("is_contacts_pull_to_refresh_enabled"), QStringLiteral("false"));
            file.setValue(QStringLiteral("is_contacts_list_show_public_key_enabled"), QStringLiteral("false"));
            // A boolean that is no boolean, a list where a text belongs, a list that is no JSON.
            if (unreadable.startsWith(QLatin1String("order_")))
                file.setValue(unreadable, QStringList{QStringLiteral("a"), QStringLiteral("b")});
            else
                file.setValue(unreadable, unreadable.startsWith(QLatin1String("filter")) ? QStringLiteral("notjson") : QStringLiteral("maybe"));
        }
        MainScreenState state;
        // Every row reads at least one of the two orders, both away from where the screen starts.
        QTRY_VERIFY(state.contactsOrder() == QLatin1String("a-z") || state.channelsOrder() == QLatin1String("latest-messages"));
        // Tells whether a key was left readable, and so which value to expect. With
        // order_contacts_by spoiled, the contacts fall back to "heard-recently", while the
        // channels must still show the stored "latest-messages".
        const auto read = [&](const char *key) { return unreadable != QLatin1String(key); };
        QCOMPARE(state.isDeveloperMode(), read("is_developer"));
        QCOMPARE(state.contactsOrder(), read("order_contacts_by") ? QStringLiteral("a-z") : QStringLiteral("heard-recently"));
        QCOMPARE(state.channelsOrder(), read("order_channels_by") ? QStringLiteral("latest-messages") : QStringLiteral("a-z"));
        QCOMPARE(state.contactFilters(), read("filter_contacts_by") ? QStringList{"chat"} : QStringList{"all"});
        // These two are stored as false and are true by default, so being read means false, the
        // reverse of the developer mode above.
        QCOMPARE(state.isPullToRefreshEnabled(), !read("is_contacts_pull_to_refresh_enabled"));
        QCOMPARE(state.showPublicKeys(), !read("is_contacts_list_show_public_key_enabled"));
        const QStringList named = MemoryLogger::lines().filter(QStringLiteral("could not be read"));
        QCOMPARE(named.size(), 1);
        // The key is looked for with its quotation marks, so a longer key that contains this one
        // would not pass for it.
        QVERIFY2(named.first().contains(QLatin1Char('"') + unreadable + QLatin1Char('"')), qPrintable(named.first()));
    }

    void aNewConnectionClearsTheSearchesAndCountsTheDotsAgain()
    {
        MainScreenState state;
        connectAndStartUp(state);
        QTRY_COMPARE(state.contacts().size(), 2);
        QTRY_COMPARE(state.channels().size(), 1);
        // The radio's own key, which the insert takes as the receiver of a direct message.
        const QByteArray own = m_connections->currentSelfInfo()->publicKey;

        // A message from someone who is not listed never lights the dot; Alice's does.
        Contact stranger;
        stranger.publicKey = QByteArray(32, '\x77');
        stranger.type = 1;
        await(database()->insertIncomingContactMessage(own, stranger, directFrom('\x77', QStringLiteral("psst"))));
        // Every watch that write set off has delivered before two later reads come back.
        await(database()->getContacts());
        await(database()->getContacts());
        QVERIFY(!state.anyUnreadContacts());
        // The row as the database has it, so the message is stored for a contact that is also in
        // the screen's list.
        const Contact alice = *await(database()->getContact(QByteArray(32, '\x11')));
        await(database()->insertIncomingContactMessage(own, alice, directFrom('\x11', QStringLiteral("hi"))));
        QTRY_VERIFY(state.anyUnreadContacts());

        // The next connection's start-up clears the searches, keeps the order, and counts again.
        state.setContactsSearchText(QStringLiteral("ali"));
        state.setChannelsSearchText(QStringLiteral("pub"));
        state.setContactsOrder(QStringLiteral("a-z"));
        // The link is dropped before another takes its place, as when a radio goes away and comes
        // back. The searches and the order set above must meet a complete new start-up.
        m_connections->setCurrentConnection(nullptr);
        FakeConnection second;
        second.responder = m_radio->responder();
        m_connections->setCurrentConnection(&second);
        // The search text going empty is the first sign that the second start-up has begun, so
        // this is waited for before the self info and the end of the start-up.
        QTRY_COMPARE(state.contactsSearchText(), QString());
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QCOMPARE(state.contactsSearchText(), QString());
        QCOMPARE(state.channelsSearchText(), QString());
        QCOMPARE(state.contactsOrder(), QStringLiteral("a-z"));
        // Read from the preferences as well: the order survives because it was stored, not just
        // because this object still has it.
        QCOMPARE(await(PreferenceReads::strict(Preferences::orderContactsBy())), std::optional<QString>(QStringLiteral("a-z")));
        // Alice's message is still unread, so the dot has to come back on after the new start-up
        // has counted again.
        QTRY_VERIFY(state.anyUnreadContacts());
        QVERIFY(!state.anyUnreadChannels());
        // The second link is a local and must not stay the current connection beyond this
        // function.
        m_connections->setCurrentConnection(nullptr);
    }

    void onlyLaterDrainsRaiseNotifications()
    {
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        NotificationStandIn service(bus.connect(QStringLiteral("service")), {QStringLiteral("body")});
        QVERIFY(service.isRegistered());
        NotificationManager notifications(bus.connect(QStringLiteral("app")),
                                          [] { return ConnectionManager::instance().currentSelfInfo(); });
        NotificationManager::setInstance(&notifications);

        // What waited on the radio before the connection is stored quietly.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("while you were away")));
        MainScreenState state;
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QTRY_COMPARE(await(database()->select(database()->contactMessages())).size(), 1);

        // Other texts and times than the first message, so neither is taken for a repeat of
        // something stored.
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("are you there?"), 1700000300));
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("hello?"), 1700000400));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        // Two, although three messages are stored: the one fetched by the start-up raised none. A
        // notification for it would already be in this list and make the count 3.
        QTRY_COMPARE(service.notifications.size(), 2);
        QCOMPARE(await(database()->select(database()->contactMessages())).size(), 3);
        QStringList bodies;
        for (const auto &shown : service.notifications)
            bodies << shown.body;
        QCOMPARE(bodies, (QStringList{QStringLiteral("are you there?"), QStringLiteral("hello?")}));
        // Two more reads give anything still on its way time to arrive before the count is
        // compared again.
        await(database()->getContacts());
        await(database()->getContacts());
        QCOMPARE(service.notifications.size(), 2);
        // The manager is a local, so the instance is cleared before the object goes.
        NotificationManager::setInstance(nullptr);
    }

    // The start-up opens the last radio's file before the window exists: the home screen made after its
    // announcement shows that file's lists at once, with no radio connected.
    void aFileOpenedBeforeTheHomeScreenIsShownAtOnce()
    {
        // Makes a file current by its radio's key alone. No link is announced in this test, so the
        // list can come from the file and nowhere else.
        await(DatabaseManager::setCurrentIdentity(QByteArray(32, char(0x77))));
        await(database()->upsertContact(contact(char(0x41), 1, QStringLiteral("Alice"))));
        // Any further job comes back after the queued announcement has been delivered.
        await(database()->getContacts());
        MainScreenState state;
        QTRY_COMPARE(state.contacts().size(), 1);
        QCOMPARE(state.contacts().first().advName, QStringLiteral("Alice"));
    }

    void dotsCountEveryContactAndChannelNotOnlyRowsOnScreen()
    {
        // More contacts than any window shows; no list rows exist at all here.
        for (int i = 0; i < 60; ++i)
            m_radio->contacts.append(contact(char(0x30 + i), i % 2 ? 2 : 1, QStringLiteral("Node %1").arg(i)));
        // The keys of the added contacts run from 0x30 to 0x6b and so do not meet Alice's 0x11 or
        // Hilltop's 0x22. Even numbers are chat contacts and odd ones repeaters.
        MainScreenState state;
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        // The 60 added here and the 2 from setUp.
        QTRY_COMPARE(state.contacts().size(), 62);
        QVERIFY(!state.anyUnreadContacts());

        // A repeater's reply never lights the dot; a chat contact's message does, until it is read.
        const Contact repeater = *await(database()->getContact(QByteArray(32, char(0x30 + 59))));
        // Number 58 is even and so a chat contact, with key byte 0x6a; number 59 above is a
        // repeater. Both stand at the end of the list, where a screen with rows would not have
        // them in view.
        const Contact chat = *await(database()->getContact(QByteArray(32, char(0x30 + 58))));
        const QByteArray own = m_connections->currentSelfInfo()->publicKey;
        await(database()->insertIncomingContactMessage(own, repeater, directFrom(char(0x30 + 59), QStringLiteral("ok"))));
        // Every watch that write set off has delivered before two later reads come back.
        await(database()->getContacts());
        await(database()->getContacts());
        QVERIFY(!state.anyUnreadContacts());
        await(database()->insertIncomingContactMessage(own, chat, directFrom(char(0x30 + 58), QStringLiteral("hi"))));
        QTRY_VERIFY(state.anyUnreadContacts());
        // Reading the contact's messages must put the dot out by way of the database. Nothing is
        // called on the screen's state itself.
        await(database()->updateContactMessagesReadState(chat.publicKey));
        QTRY_VERIFY(!state.anyUnreadContacts());

        // The same for channels.
        const Channel open = state.channels().first();
        QVERIFY(!state.anyUnreadChannels());
        await(database()->insertIncomingChannelMessage(open, channelText(0, QStringLiteral("Bob: hi"))));
        QTRY_VERIFY(state.anyUnreadChannels());
        await(database()->updateChannelMessagesReadState(open.secret));
        QTRY_VERIFY(!state.anyUnreadChannels());
    }

    void theSubtitleStepsThroughTheStartUp()
    {
        m_radio->queueContactMessage(directFrom('\x11', QStringLiteral("hello")));
        MainScreenState state;
        // Takes down a subtitle only if it differs from the last one, as the signal also comes for
        // changes that leave the subtitle alone.
        QStringList seen;
        connect(&state, &MainScreenState::changed, this, [&] {
            if (seen.isEmpty() || seen.last() != state.subtitle())
                seen << state.subtitle();
        });
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QTRY_VERIFY(seen.last().endsWith(QStringLiteral(" \u2022 ") + m_radio->self.name));
        // The channel progress counts the slots of the radio and not the channels in use, so its
        // total is this number although one channel is set.
        const int maxChannels = m_radio->device.maxChannels;
        // The steps appear in this order, each progress count as the radio hands the rows over.
        const QStringList steps{QStringLiteral("Syncing Contacts: 1/2"), QStringLiteral("Syncing Contacts: 2/2"),
                                QStringLiteral("Syncing Channels: 1/%1").arg(maxChannels),
                                QStringLiteral("Syncing Messages..."),
                                QStringLiteral("91% \u2022 ") + m_radio->self.name};
        // Each search starts where the last step was found, so the steps must come in this order.
        // Other subtitles may stand between them.
        qsizetype at = 0;
        for (const QString &step : steps) {
            at = seen.indexOf(step, at);
            QVERIFY2(at >= 0, qPrintable(step + QStringLiteral(" not in order in: ") + seen.join(QStringLiteral(" | "))));
        }
        // The connection is there from the first change on, so the start-up must at no point look
        // like a lost link.
        QVERIFY(!seen.contains(QStringLiteral("Disconnected")));
    }

    void aFloodOfPushesRunsEachKindOnceAtATime()
    {
        MainScreenState state;
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        // Marks the end of what the start-up sent, so that only the commands caused by the flood
        // are counted.
        const qsizetype before = m_link->written.size();
        const QByteArray alice(32, '\x11');
        const QByteArray advert = QByteArray(1, char(Constants::pushCodes.advert)) + alice;
        const QByteArray pathUpdated = QByteArray(1, char(Constants::pushCodes.pathUpdated)) + alice;
        const QByteArray newAdvert = FakeRadio::contactFrame(contact('\x44', 1, QStringLiteral("Newcomer")),
                                                             Constants::pushCodes.newAdvert);
        const QByteArray waiting(1, char(Constants::pushCodes.msgWaiting));
        // 1200 pushes, four kinds in 300 rounds, go in without a return to the event loop. They
        // pile up while the first run of each kind is still waiting for the radio.
        for (int i = 0; i < 300; ++i) {
            for (const QByteArray &push : {advert, newAdvert, pathUpdated, waiting})
                m_link->inject(push);
            if (i == 150)
                state.refreshContacts();
        }
        // The sync asked for in the middle of the flood keeps the first check false until it ends.
        QVERIFY(state.isSyncingContacts());
        QTRY_VERIFY(!state.isHandlingPushes() && !state.isSyncingContacts());

        // Counts the frames by command code, which is the first byte of each.
        QHash<int, int> sent;
        for (qsizetype i = before; i < m_link->written.size(); ++i)
            ++sent[quint8(m_link->written[i].at(0))];
        // One run while the first goes and one more after it, per kind: not one per push.
        QVERIFY2(sent[Constants::commandCodes.getAdvertPath] <= 4, qPrintable(QString::number(sent[42])));
        QVERIFY2(sent[Constants::commandCodes.getContactByKey] <= 4, qPrintable(QString::number(sent[30])));
        // No message is queued on the radio, so a drain asks once and hears that there is none.
        // Two runs therefore make two fetches at most, against 300 pushes.
        QVERIFY2(sent[Constants::commandCodes.syncNextMessage] <= 2, qPrintable(QString::number(sent[10])));
        // The refresh asked for in round 150 is the only contact download; the pushes themselves
        // must not cause another.
        QCOMPARE(sent[Constants::commandCodes.getContacts], 1);
        // Merging the pushes must not lose their content: the newcomer from the repeated advert
        // has to be in the database.
        QVERIFY(await(database()->getDiscoveredContact(QByteArray(32, '\x44'))));
    }
};

// The test class is declared in this source file and not in a header, so the code that moc makes
// for it is included below, after the class. Without it, the slots that Qt Test runs would have no
// meta-object to be found in.
QTEST_MAIN(MainScreenTest)
#include "tst_main_screen.moc"
