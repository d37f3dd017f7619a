#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/main/main_screen_state.h"

#include <functional>
#include <memory>

namespace {
ContactResponse chatContact()
{
    ContactResponse c;
    c.publicKey = QByteArray(32, '\x11');
    c.type = 1;
    c.outPathLen = -1;
    c.outPath = QByteArray(64, '\0');
    c.advName = QStringLiteral("Alice");
    c.lastAdvert = 1700000000;
    return c;
}
} // namespace

/** An open conversation, whichever kind. */
struct OpenConversation {
    std::unique_ptr<QObject> state;
    std::function<int()> rowCount;
    std::function<bool()> loaded;
    std::function<void()> loadOlder;
};

/**
 * A conversation, or the home screen, whose watched rows cannot be read says so once, under
 * "Failed to load messages!", and shows no empty state for rows it does not have; a file held by
 * another program keeps what is shown and adds nothing to the hold's own message.
 */
class ConversationLoadFailuresTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_radio;
    QStringList m_shown;

    void setUp() override
    {
        // The file's busy time-out, the held file's tries and the messages' durations, in milliseconds.
        Clock::setTimeoutScale(0.01);
        m_radio = std::make_unique<InProcessRadio>();
        m_radio->radio->contacts = {chatContact()};
        m_radio->radio->setChannelSlots(4, {0});
        m_radio->install(this);
        await(db().upsertChannels(m_radio->radio->channels));
        m_shown.clear();
        InProcessRadio::recordMessages(this, m_shown);
    }
    void tearDown() override
    {
        m_radio->uninstall();
        m_radio.reset();
    }

    static Database &db() { return InProcessRadio::db(); }
    QByteArray ownKey() const { return m_radio->radio->self.publicKey; }
    Channel channel() { return *await(db().getChannel(0)); }

    void storeMessage(const QString &kind, const QString &text)
    {
        if (kind == QStringLiteral("direct")) {
            ContactMessageRecvResponse m;
            m.pubKeyPrefix = QByteArray(6, '\x11');
            m.senderTimestamp = 1700000100;
            m.text = text;
            await(db().insertIncomingContactMessage(ownKey(), *await(db().getContact(chatContact().publicKey)), m));
        } else {
            ChannelMessageRecvResponse m;
            m.channelIdx = 0;
            m.pathLen = 1;
            m.senderTimestamp = 1700000100;
            m.text = QStringLiteral("Bob: ") + text;
            await(db().insertIncomingChannelMessage(channel(), m));
        }
    }

    template <typename State>
    static OpenConversation opened(State *state)
    {
        state->componentComplete();
        OpenConversation conversation;
        conversation.state.reset(state);
        conversation.rowCount = [state] { return state->messageCount(); };
        conversation.loaded = [state] { return state->messages()->loaded(); };
        conversation.loadOlder = [state] { detachTask(state->loadOlderMessages(), QStringLiteral("an older page")); };
        return conversation;
    }

    OpenConversation open(const QString &kind)
    {
        if (kind == QStringLiteral("direct")) {
            auto *state = new ContactMessagesScreenState();
            state->setPublicKeyHex(HexUtil::bytesToHex(chatContact().publicKey));
            return opened(state);
        }
        auto *state = new ChannelMessagesScreenState();
        state->setChannelMap(ChannelMessagesScreen::channelToMap(channel()));
        return opened(state);
    }

    /** Every message the failures raised has shown: the one on screen is closed, none follows it. */
    static void waitForMessagesShown()
    {
        DialogHost *host = DialogHost::instance();
        QTRY_VERIFY(host->messageFullyShown() || host->messageGone());
        host->closeMessage();
        QTRY_VERIFY(host->messageGone());
    }

    /** Two later reads: the watches' runs for the writes before them have ended. */
    static void barrier()
    {
        await(db().getContacts());
        await(db().getContacts());
    }

    QStringList shownTitled(const QString &title) const
    {
        return m_shown.filter(QStringLiteral("|") + title + QStringLiteral("|"));
    }

private Q_SLOTS:
    void aConversationThatCannotBeReadSaysSoOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("droppedTable");
        QTest::newRow("direct, its read states gone") << "direct" << "contact_messages_read_state";
        QTest::newRow("channel, its read states gone") << "channel" << "channel_messages_read_state";
    }
    void aConversationThatCannotBeReadSaysSoOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, droppedTable);
        storeMessage(kind, QStringLiteral("first"));
        storeMessage(kind, QStringLiteral("second"));
        await(db().run([droppedTable](SqliteConnection &c) { c.execute(QStringLiteral("DROP TABLE ") + droppedTable); }));

        OpenConversation conversation = open(kind);
        QTRY_COMPARE(shownTitled(QStringLiteral("Failed to load messages!")).size(), 1);
        QVERIFY2(shownTitled(QStringLiteral("Failed to load messages!")).first().contains(QStringLiteral("no such table")),
                 qPrintable(m_shown.join(QLatin1Char('\n'))));
        waitForMessagesShown();
        // A new message: the conversation tries again, fails again and says nothing more.
        storeMessage(kind, QStringLiteral("third"));
        barrier();
        waitForMessagesShown();
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(conversation.rowCount(), 0);
        // Its empty state shows only once its rows are read.
        QVERIFY(!conversation.loaded());
    }

    void aHoldDuringAnOpenConversationKeepsItsRows()
    {
        for (int i = 0; i < 60; ++i)
            storeMessage(QStringLiteral("direct"), QStringLiteral("message %1").arg(i));
        MainScreenState home;   // says "Database in use" for the hold
        OpenConversation conversation = open(QStringLiteral("direct"));
        QTRY_COMPARE(conversation.rowCount(), ContactMessagesScreenState::pageSize);
        SqliteConnection holder(Database::filePath(db().name()));
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // The user scrolls up while another program holds the file.
        conversation.loadOlder();
        QTRY_VERIFY(db().isInUse());
        QTRY_COMPARE(shownTitled(QStringLiteral("Database in use")).size(), 1);
        holder.execute(QStringLiteral("ROLLBACK"));
        QTRY_VERIFY(!db().isInUse());
        barrier();
        waitForMessagesShown();
        // Nothing shown is lost (the older page may come once the file is free).
        QVERIFY(conversation.rowCount() >= ContactMessagesScreenState::pageSize);
        QVERIFY2(m_shown.size() == 1, qPrintable(m_shown.join(QLatin1Char('\n'))));
    }

    void theHomeScreenSaysOncePerFileThatItsBadgesCannotBeRead()
    {
        storeMessage(QStringLiteral("direct"), QStringLiteral("first"));
        await(db().run([](SqliteConnection &c) { c.execute(QStringLiteral("DROP TABLE contact_messages_read_state")); }));
        MainScreenState home;
        QTRY_COMPARE(shownTitled(QStringLiteral("Failed to load messages!")).size(), 1);
        waitForMessagesShown();
        storeMessage(QStringLiteral("direct"), QStringLiteral("second"));
        barrier();
        waitForMessagesShown();
        QVERIFY2(m_shown.size() == 1, qPrintable(m_shown.join(QLatin1Char('\n'))));
        QCOMPARE(home.contactCount(), 1);
    }

    void aListThatCannotBeReadShowsNoEmptyState()
    {
        await(db().run([](SqliteConnection &c) { c.execute(QStringLiteral("DROP TABLE channels")); }));
        MainScreenState home;
        QTRY_COMPARE(shownTitled(QStringLiteral("Failed to load messages!")).size(), 1);
        waitForMessagesShown();
        QVERIFY2(m_shown.size() == 1, qPrintable(m_shown.join(QLatin1Char('\n'))));
        QVERIFY(home.contactsRead());
        QVERIFY(!home.channelsRead());
    }
};

QTEST_MAIN(ConversationLoadFailuresTest)
#include "tst_conversation_load_failures.moc"
