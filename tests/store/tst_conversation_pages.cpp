// The conversations' paged watches, direct and channel: the opening's page and unread anchor, older
// pages below the loaded rows, and each later commit delivered as the rows it wrote, never by reading
// the loaded rows again.
#include "radio/utils/clock.h"
#include "store/database/database.h"
#include "store/database/paged_watch.h"
#include "test_base.h"
#include "test_util.h"

#include <sqlite3.h>

#include <atomic>

namespace {

const QString ownHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QByteArray own = HexUtil::hexToBytes(ownHex);
const QByteArray friendKey = QByteArray(32, '\x0f');
const QByteArray strangerKey = QByteArray(32, '\x0e');
const QByteArray publicSecret = QByteArray(16, '\x01');
const QByteArray opsSecret = QByteArray(16, '\x02');
constexpr qint64 page = 4;

// Rows the worker's statements hand back, counted while a test asks.
std::atomic<int> g_rowsRead{0};
int countRow(unsigned, void *, void *, void *)
{
    ++g_rowsRead;
    return 0;
}

// The statements' steps (each loop turn over a table's rows), counted while a test asks.
std::atomic<int> g_steps{0};
int countStep(void *)
{
    ++g_steps;
    return 0;
}

using Kind = PageUpdate<ContactMessage>::Kind;

template <typename Row>
QList<qint64> idsOf(const QList<Row> &rows)
{
    QList<qint64> ids;
    for (const Row &row : rows)
        ids << row.id;
    return ids;
}

} // namespace

class ConversationPagesTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<Database> db;
    qint64 now = 0;

    void setUp() override
    {
        now = 1700000000000;
        Clock::setSource([this] { return now; });
        db = std::make_unique<Database>(ownHex);
    }
    void tearDown() override
    {
        await(db->close());
        db.reset();
    }

    /** A message of the conversation with the friend (or with the stranger), one millisecond later each. */
    qint64 direct(int txtType = 0, bool fromFriend = true, const QByteArray &contact = friendKey)
    {
        ++now;
        const QString ownText = HexUtil::bytesToHex(own);
        const QString them = HexUtil::bytesToHex(contact);
        auto part = ContactMessagesCompanion::insert(fromFriend ? QStringLiteral("received") : QStringLiteral("sending"),
                                                     fromFriend ? ownText : them, fromFriend ? them : ownText, txtType,
                                                     1000, QStringLiteral("m%1").arg(now), now);
        return await(db->insert(db->contactMessages(), part));
    }
    qint64 channel(const QByteArray &secret = publicSecret, const QString &sender = QStringLiteral("Ann"))
    {
        ++now;
        Channel row;
        row.secret = secret;
        ChannelMessageRecvResponse m;
        m.senderTimestamp = 1000;
        m.text = sender + QStringLiteral(": hello ") + QString::number(now);
        return await(db->insertIncomingChannelMessage(row, m));
    }

    void countRows(bool on)
    {
        g_rowsRead = 0;
        await(db->run([on](SqliteConnection &c) { sqlite3_trace_v2(c.handle(), on ? SQLITE_TRACE_ROW : 0, on ? countRow : nullptr, nullptr); }));
        g_rowsRead = 0;
    }

    void countSteps(bool on)
    {
        await(db->run([on](SqliteConnection &c) { sqlite3_progress_handler(c.handle(), on ? 1 : 0, on ? countStep : nullptr, nullptr); }));
        g_steps = 0;
    }

    struct Seen {
        QList<PageUpdate<ContactMessage>> updates;
        const PageUpdate<ContactMessage> &last() const { return updates.last(); }
    };
    PagedSubscription watchFriend(Seen &seen)
    {
        return db->watchContactConversation(friendKey, own, page,
                                            [&seen](const PageUpdate<ContactMessage> &u) { seen.updates << u; });
    }

    static QList<qint64> stampsOf(const QList<QList<qint64>> &runs)
    {
        QList<qint64> stamps;
        qint64 at = 1700000000000;
        for (const QList<qint64> &run : runs) {
            at += run.at(2);
            for (qint64 i = 0; i < run.at(0); ++i, at += run.at(1))
                stamps << at;
        }
        return stamps;
    }

    /**
     * The friend's rows (or the public channel's) stamped as given, with a row of the stranger's (or of
     * another channel) `otherLag` earlier beside every third, and the read state at `lastRead`; their ids.
     */
    QList<qint64> storeHistory(const QList<qint64> &stamps, qint64 otherLag, qint64 lastRead, bool ofAChannel)
    {
        QList<qint64> ids;
        await(db->transaction([direct = db->contactMessages(), group = db->channelMessages(),
                               directRead = db->contactMessagesReadState(), groupRead = db->channelMessagesReadState(), stamps,
                               otherLag, lastRead, ofAChannel, &ids](SqliteConnection &c) {
            const QString ownText = HexUtil::bytesToHex(own);
            for (int i = 0; i < stamps.size(); ++i) {
                for (const bool other : {true, false}) {
                    if (other && i % 3 != 0)
                        continue;
                    const qint64 at = stamps.at(i) - (other ? otherLag : 0);
                    qint64 id = 0;
                    if (ofAChannel) {
                        auto part = ChannelMessagesCompanion::insert(0, 1000, QStringLiteral("Sender: m%1").arg(i), at);
                        part.channelSecret = std::optional<QByteArray>(other ? opsSecret : publicSecret);
                        id = Sql::insert(c, group, part);
                    } else {
                        id = Sql::insert(c, direct,
                                         ContactMessagesCompanion::insert(QStringLiteral("received"), ownText,
                                                                          HexUtil::bytesToHex(other ? strangerKey : friendKey),
                                                                          0, 1000, QStringLiteral("m%1").arg(i), at));
                    }
                    if (!other)
                        ids << id;
                }
            }
            if (ofAChannel)
                Sql::insert(c, groupRead, ChannelMessagesReadStateCompanion::insert(publicSecret, lastRead));
            else
                Sql::insert(c, directRead, ContactMessagesReadStateCompanion::insert(HexUtil::bytesToHex(friendKey), lastRead));
            return true;
        }));
        return ids;
    }

    /** What one pass over the conversation's table costs in steps, for scale. */
    int stepsOfOnePass(bool ofAChannel)
    {
        const QString table = ofAChannel ? db->channelMessages().actualTableName() : db->contactMessages().actualTableName();
        countSteps(true);
        await(db->run([table](SqliteConnection &c) { c.query(QStringLiteral("SELECT max(\"timestamp\") FROM \"%1\"").arg(table)); }));
        const int steps = g_steps;
        countSteps(false);
        return steps;
    }

    /** The unread anchor of an opening of the friend's conversation or of the public channel. */
    std::optional<qint64> openingAnchor(bool ofAChannel)
    {
        if (ofAChannel) {
            QList<PageUpdate<ChannelMessage>> seen;
            PagedSubscription sub =
                db->watchChannelConversation(publicSecret, page, [&](const PageUpdate<ChannelMessage> &u) { seen << u; });
            [&] { QTRY_COMPARE(seen.size(), 1); }();
            return seen.isEmpty() ? std::nullopt : seen.last().oldestUnreadId;
        }
        Seen seen;
        PagedSubscription sub = watchFriend(seen);
        [&] { QTRY_COMPARE(seen.updates.size(), 1); }();
        return seen.updates.isEmpty() ? std::nullopt : seen.last().oldestUnreadId;
    }

    /** The store's own question for the oldest unread row (a scan of the conversation). */
    std::optional<qint64> storesOwnAnchor(bool ofAChannel)
    {
        std::optional<qint64> id;
        if (ofAChannel) {
            const auto state = await(db->getChannelMessagesReadState(publicSecret));
            const auto oldest = await(db->getOldestUnreadChannelMessage(publicSecret, state->lastReadTimestamp));
            if (oldest)
                id = oldest->id;
        } else {
            const auto state = await(db->getContactMessagesReadState(friendKey));
            const auto oldest = await(db->getOldestUnreadContactMessage(friendKey, state->lastReadTimestamp, own));
            if (oldest)
                id = oldest->id;
        }
        return id;
    }

private Q_SLOTS:
    void theOpeningPageAndTheUnreadAnchor_data()
    {
        QTest::addColumn<int>("stored");
        // How many stored rows came before the read state; -1: no read state.
        QTest::addColumn<int>("readAfter");
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<bool>("hasOlder");
        // The stored row that is the oldest unread; -1: none, -2: the command-line reply.
        QTest::addColumn<int>("oldestUnread");
        QTest::newRow("shorter than a page, no read state") << 3 << -1 << 3 << false << -1;
        QTest::newRow("exactly a page") << 4 << -1 << 4 << false << -1;
        QTest::newRow("one more than a page") << 5 << -1 << 4 << true << -1;
        QTest::newRow("read to the end") << 12 << 12 << 4 << true << -1;
        QTest::newRow("unread within the page") << 12 << 10 << 4 << true << 10;
        QTest::newRow("unread from below the page") << 12 << 2 << 4 << true << 2;
        QTest::newRow("an unread command-line reply is the oldest") << 12 << 1 << 4 << true << -2;
        QTest::newRow("a read state older than every row") << 6 << 0 << 4 << true << 0;
    }
    void theOpeningPageAndTheUnreadAnchor()
    {
        QFETCH(int, stored);
        QFETCH(int, readAfter);
        QFETCH(int, firstPage);
        QFETCH(bool, hasOlder);
        QFETCH(int, oldestUnread);
        QList<qint64> ids;
        qint64 reply = -1;
        for (int i = 0; i < stored; ++i) {
            if (i == readAfter)
                await(db->updateContactMessagesReadState(friendKey));
            // Another conversation's rows and a command-line reply lie between the friend's shown ones.
            direct(0, true, strangerKey);
            if (i == 1)
                reply = direct(1);
            ids << direct(i % 3 == 0 ? 2 : 0, i % 2 == 0);
        }
        if (readAfter == stored)
            await(db->updateContactMessagesReadState(friendKey));
        Seen seen;
        PagedSubscription sub = watchFriend(seen);
        QTRY_COMPARE(seen.updates.size(), 1);
        QCOMPARE(seen.last().kind, Kind::Opened);
        QList<qint64> newest = ids.mid(stored - firstPage);
        std::reverse(newest.begin(), newest.end());
        QCOMPARE(idsOf(seen.last().rows), newest);
        QCOMPARE(seen.last().hasOlder, hasOlder);
        QCOMPARE(sub.hasOlder(), hasOlder);
        const std::optional<qint64> expected = oldestUnread == -1 ? std::nullopt
                                               : std::optional<qint64>(oldestUnread == -2 ? reply : ids.at(oldestUnread));
        QCOMPARE(seen.last().oldestUnreadId, expected);
        if (readAfter >= 0) {
            // The same row as the store's own question gives.
            const qint64 lastRead = await(db->getContactMessagesReadState(friendKey))->lastReadTimestamp;
            const std::optional<ContactMessage> asked = await(db->getOldestUnreadContactMessage(friendKey, lastRead, own));
            QCOMPARE(seen.last().oldestUnreadId, asked ? std::optional<qint64>(asked->id) : std::nullopt);
        }
    }

    void olderPagesGoBelowUntilTheFirstMessage_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QList<int>>("pages");   // sizes of the opening and each older page
        QTest::newRow("the rest fits in a page") << 6 << QList<int>{4, 2};
        QTest::newRow("three whole pages") << 12 << QList<int>{4, 4, 4};
        QTest::newRow("a short last page") << 9 << QList<int>{4, 4, 1};
    }
    void olderPagesGoBelowUntilTheFirstMessage()
    {
        QFETCH(int, stored);
        QFETCH(QList<int>, pages);
        QList<qint64> ids;
        for (int i = 0; i < stored; ++i) {
            ids << direct();
            direct(0, true, strangerKey);
        }
        std::reverse(ids.begin(), ids.end());
        Seen seen;
        PagedSubscription sub = watchFriend(seen);
        QTRY_COMPARE(seen.updates.size(), 1);
        QList<qint64> all = idsOf(seen.last().rows);
        for (int p = 1; p < pages.size(); ++p) {
            QVERIFY(sub.hasOlder());
            // A second request while one waits reads nothing more.
            sub.loadOlder();
            sub.loadOlder();
            QTRY_COMPARE(seen.updates.size(), p + 1);
            QCOMPARE(seen.last().kind, Kind::Older);
            QCOMPARE(seen.last().rows.size(), pages.at(p));
            all += idsOf(seen.last().rows);
        }
        QCOMPARE(all, ids);
        QVERIFY(!sub.hasOlder());
        // With nothing below, a request reads nothing: the next update is the next message.
        sub.loadOlder();
        const qint64 fresh = direct();
        QTRY_COMPARE(seen.updates.size(), pages.size() + 1);
        QCOMPARE(seen.last().kind, Kind::Changed);
        QCOMPARE(idsOf(seen.last().rows), QList<qint64>{fresh});
    }

    void aCommitDeliversOnlyTheRowsItWrote()
    {
        QList<qint64> ids;
        for (int i = 0; i < 3 * page; ++i)
            ids << direct(0, i % 2 == 1);
        Seen seen;
        PagedSubscription sub = watchFriend(seen);
        QTRY_COMPARE(seen.updates.size(), 1);
        sub.loadOlder();
        QTRY_COMPARE(seen.updates.size(), 2);
        countRows(true);

        // A new message: only its row is read.
        const qint64 fresh = direct();
        QTRY_COMPARE(seen.updates.size(), 3);
        QCOMPARE(seen.last().kind, Kind::Changed);
        QCOMPARE(idsOf(seen.last().rows), QList<qint64>{fresh});
        QVERIFY(!seen.last().touched);
        QCOMPARE(g_rowsRead.load(), 1);

        // A delivered own message in the older page: that row alone, changed.
        g_rowsRead = 0;
        const qint64 ownOld = ids.at(page);
        ContactMessagesCompanion delivered;
        delivered.status = QStringLiteral("delivered");
        await(db->update(db->contactMessages(), delivered, Where::eq(QStringLiteral("id"), ownOld)));
        QTRY_COMPARE(seen.updates.size(), 4);
        QCOMPARE(idsOf(seen.last().rows), QList<qint64>{ownOld});
        QCOMPARE(seen.last().rows.first().status, QStringLiteral("delivered"));
        QCOMPARE(g_rowsRead.load(), 1);

        // A deleted loaded row comes back as gone; a command-line reply touches without a row.
        await(db->deleteContactMessageById(ids.last()));
        QTRY_COMPARE(seen.updates.size(), 5);
        QCOMPARE(seen.last().rows.size(), 0);
        QCOMPARE(seen.last().removedIds, QList<qint64>{ids.last()});
        direct(1);
        QTRY_COMPARE(seen.updates.size(), 6);
        QCOMPARE(seen.last().rows.size(), 0);
        QVERIFY(seen.last().touched);

        // A row below the loaded floor waits for its page; another conversation's row touches nothing.
        delivered.status = QStringLiteral("failed");
        await(db->update(db->contactMessages(), delivered, Where::eq(QStringLiteral("id"), ids.first())));
        direct(0, true, strangerKey);
        const qint64 barrier = direct();
        QTRY_COMPARE(idsOf(seen.last().rows), QList<qint64>{barrier});
        for (qsizetype k = 6; k < seen.updates.size(); ++k) {
            QCOMPARE(idsOf(seen.updates.at(k).rows), QList<qint64>{barrier});
            QVERIFY(!seen.updates.at(k).touched);
        }
        countRows(false);
        sub.loadOlder();
        QTRY_COMPARE(seen.last().kind, Kind::Older);
        QCOMPARE(seen.last().rows.last().id, ids.first());
        QCOMPARE(seen.last().rows.last().status, QStringLiteral("failed"));
    }

    void aWriteOfManyRowsReadsTheLoadedRowsAgain()
    {
        QList<qint64> ids;
        for (int i = 0; i < 3 * page; ++i)
            ids << direct();
        Seen seen;
        PagedSubscription sub = watchFriend(seen);
        QTRY_COMPARE(seen.updates.size(), 1);
        // More rows than a commit names one by one: the stranger's history, then the friend's newest row.
        await(db->transaction([table = db->contactMessages(), last = ids.last()](SqliteConnection &c) {
            const QString ownText = HexUtil::bytesToHex(own);
            for (qsizetype i = 0; i <= ChangedRows::maxIds; ++i)
                Sql::insert(c, table,
                            ContactMessagesCompanion::insert(QStringLiteral("received"), ownText,
                                                             HexUtil::bytesToHex(strangerKey), 0, 1, QStringLiteral("x"), 1));
            Sql::remove(c, table, Where::eq(QStringLiteral("id"), last));
        }));
        QTRY_COMPARE(seen.updates.size(), 2);
        QCOMPARE(seen.last().kind, Kind::Reloaded);
        QList<qint64> expected = ids.mid(2 * page, page - 1);
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(idsOf(seen.last().rows), expected);
        QVERIFY(seen.last().hasOlder);
    }

    void aChannelPageHoldsItsOwnRowsAndItsUnreadAnchor()
    {
        QList<qint64> ids;
        const QStringList senders{"Ann", "Bob", "Cy"};
        for (int i = 0; i < 3 * page; ++i) {
            ids << channel(publicSecret, senders.at(i % 3));
            channel(opsSecret, QStringLiteral("Ops%1").arg(i));
        }
        ids << await(db->insertOutgoingChannelMessage(own, publicSecret, 1, QStringLiteral("mine: not a name")));
        await(db->updateChannelMessagesReadState(publicSecret));
        ++now;
        const qint64 unread = channel(publicSecret, QStringLiteral("Dee"));
        ids << unread;
        QList<PageUpdate<ChannelMessage>> seen;
        PagedSubscription sub =
            db->watchChannelConversation(publicSecret, page, [&](const PageUpdate<ChannelMessage> &u) { seen << u; });
        QTRY_COMPARE(seen.size(), 1);
        QList<qint64> newest = ids.mid(ids.size() - page);
        std::reverse(newest.begin(), newest.end());
        QCOMPARE(idsOf(seen.last().rows), newest);
        QCOMPARE(seen.last().oldestUnreadId, std::optional<qint64>(unread));
        // The whole history's senders, the own rows naming nobody.
        QStringList names = await(db->getChannelSenderNames(publicSecret, own));
        names.sort();
        QCOMPARE(names, (QStringList{"Ann", "Bob", "Cy", "Dee"}));
        // Another channel's message reaches nothing; an own one lands alone.
        channel(opsSecret);
        const qint64 mine = await(db->insertOutgoingChannelMessage(own, publicSecret, 2, QStringLiteral("again")));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(idsOf(seen.last().rows), QList<qint64>{mine});
    }

    void theOpeningWalksOnlyNearItsPageWhateverTheReadState_data()
    {
        // How many of the newest rounds (below) are unread; -1: no read state.
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("ofAChannel");
        QTest::newRow("no read state") << -1 << false;
        QTest::newRow("read to the end") << 0 << false;
        QTest::newRow("unread within the page") << 3 << false;
        QTest::newRow("unread from far below the page") << 700 << false;
        QTest::newRow("a read state older than every row") << 1000 << false;
        QTest::newRow("a channel without a read state") << -1 << true;
        QTest::newRow("a channel read to the end") << 0 << true;
        QTest::newRow("a channel unread from far below the page") << 700 << true;
    }
    void theOpeningWalksOnlyNearItsPageWhateverTheReadState()
    {
        QFETCH(int, unread);
        QFETCH(bool, ofAChannel);
        // Each round: a stranger's row, the friend's (every tenth a command-line reply) and a channel row.
        constexpr int rounds = 1000;
        const qint64 start = now;
        await(db->transaction([direct = db->contactMessages(), group = db->channelMessages(),
                               directRead = db->contactMessagesReadState(), groupRead = db->channelMessagesReadState(),
                               unread, start](SqliteConnection &c) {
            const QString ownText = HexUtil::bytesToHex(own);
            for (int i = 0; i < rounds; ++i) {
                const qint64 at = start + i;
                for (const QByteArray &key : {strangerKey, friendKey})
                    Sql::insert(c, direct,
                                ContactMessagesCompanion::insert(QStringLiteral("received"), ownText, HexUtil::bytesToHex(key),
                                                                 i % 10 == 0 && key == friendKey ? 1 : 0, 1000,
                                                                 QStringLiteral("m%1").arg(i), at));
                auto part = ChannelMessagesCompanion::insert(0, 1000, QStringLiteral("Sender%1: hello").arg(i), at);
                part.channelSecret = std::optional<QByteArray>(publicSecret);
                Sql::insert(c, group, part);
            }
            if (unread >= 0) {
                const qint64 lastRead = start + rounds - unread - 1;
                Sql::insert(c, directRead, ContactMessagesReadStateCompanion::insert(HexUtil::bytesToHex(friendKey), lastRead));
                Sql::insert(c, groupRead, ChannelMessagesReadStateCompanion::insert(publicSecret, lastRead));
            }
        }));
        const QString table = ofAChannel ? db->channelMessages().actualTableName() : db->contactMessages().actualTableName();
        // What one pass over the table costs, for scale.
        countSteps(true);
        await(db->run([table](SqliteConnection &c) { c.query(QStringLiteral("SELECT max(\"timestamp\") FROM \"%1\"").arg(table)); }));
        const int onePass = g_steps;
        countSteps(true);
        std::optional<qint64> anchor;
        if (ofAChannel) {
            QList<PageUpdate<ChannelMessage>> seen;
            PagedSubscription sub =
                db->watchChannelConversation(publicSecret, page, [&](const PageUpdate<ChannelMessage> &u) { seen << u; });
            QTRY_COMPARE(seen.size(), 1);
            anchor = seen.last().oldestUnreadId;
        } else {
            Seen seen;
            PagedSubscription sub = watchFriend(seen);
            QTRY_COMPARE(seen.updates.size(), 1);
            anchor = seen.last().oldestUnreadId;
        }
        const int opening = g_steps;
        countSteps(false);
        QVERIFY2(opening * 8 < onePass, qPrintable(QStringLiteral("%1 steps against %2").arg(opening).arg(onePass)));
        // The anchor is the one the store's own question gives.
        std::optional<qint64> asked;
        if (unread >= 0) {
            if (ofAChannel) {
                const auto oldest = await(db->getOldestUnreadChannelMessage(
                    publicSecret, await(db->getChannelMessagesReadState(publicSecret))->lastReadTimestamp));
                asked = oldest ? std::optional<qint64>(oldest->id) : std::nullopt;
            } else {
                const auto oldest = await(db->getOldestUnreadContactMessage(
                    friendKey, await(db->getContactMessagesReadState(friendKey))->lastReadTimestamp, own));
                asked = oldest ? std::optional<qint64>(oldest->id) : std::nullopt;
            }
        }
        QCOMPARE(anchor, asked);
    }

    void theUnreadAnchorHoldsOnAnUnevenHistory_data()
    {
        // Runs of the conversation's rows: {count, milliseconds between them, milliseconds before the
        // run}; a run before which the clock went back starts below the latest time stored.
        QTest::addColumn<QList<QList<qint64>>>("runs");
        // The conversation's rows read, from the oldest: the read state is the time of the last of them.
        QTest::addColumn<int>("read");
        // How far behind the conversation's row the row of the other conversation beside it was stamped.
        QTest::addColumn<qint64>("otherLag");
        QTest::addColumn<bool>("ofAChannel");
        QTest::newRow("a burst in one tick after a long silence")
            << QList<QList<qint64>>{{500, 1, 0}, {500, 0, 10000000}} << 500 << qint64(0) << false;
        QTest::newRow("the read state inside a run of one tick")
            << QList<QList<qint64>>{{200, 1, 0}, {300, 0, 1}, {500, 1, 1}} << 350 << qint64(0) << false;
        QTest::newRow("a sparse read history, a dense unread one")
            << QList<QList<qint64>>{{900, 3600000, 0}, {100, 1, 1}} << 890 << qint64(0) << false;
        QTest::newRow("a dense read history, a sparse unread one")
            << QList<QList<qint64>>{{900, 1, 0}, {100, 3600000, 1}} << 10 << qint64(0) << false;
        QTest::newRow("only the oldest row read") << QList<QList<qint64>>{{1000, 7, 0}} << 1 << qint64(0) << false;
        QTest::newRow("all but the page read") << QList<QList<qint64>>{{1000, 7, 0}} << 995 << qint64(0) << false;
        // The clock stepped back: a row later than the read state lies below read ones.
        QTest::newRow("a step back within the page")
            << QList<QList<qint64>>{{996, 1, 0}, {1, 0, 5000}, {1, 0, -4995}, {2, 1, 5000}} << 998 << qint64(0) << false;
        QTest::newRow("a step back far below the page")
            << QList<QList<qint64>>{{300, 1, 0}, {696, 1, -10000}, {4, 1, 20000}} << 200 << qint64(0) << false;
        QTest::newRow("two steps back, the oldest run unread from its middle")
            << QList<QList<qint64>>{{300, 1, 0}, {300, 1, -10000}, {396, 1, -10000}, {4, 1, 40000}} << 150 << qint64(0)
            << false;
        // A search over a gap of ten seconds takes about twice the halving's looks: a longer history for scale.
        QTest::newRow("ahead, back, ahead: only a middle run unread")
            << QList<QList<qint64>>{{300, 1, 0}, {300, 1, 10000}, {2396, 1, -20000}, {4, 1, 40000}} << 300 << qint64(0)
            << false;
        QTest::newRow("a step back that stays later than the read state")
            << QList<QList<qint64>>{{500, 1, 0}, {500, 1, -300}} << 100 << qint64(0) << false;
        QTest::newRow("the other conversation's clock behind at every row")
            << QList<QList<qint64>>{{1000, 7, 0}} << 600 << qint64(1000000) << false;
        QTest::newRow("a channel: a step back within the page")
            << QList<QList<qint64>>{{996, 1, 0}, {1, 0, 5000}, {1, 0, -4995}, {2, 1, 5000}} << 998 << qint64(0) << true;
        QTest::newRow("a channel: a step back far below the page")
            << QList<QList<qint64>>{{300, 1, 0}, {696, 1, -10000}, {4, 1, 20000}} << 200 << qint64(0) << true;
        QTest::newRow("a channel: ahead, back, ahead")
            << QList<QList<qint64>>{{300, 1, 0}, {300, 1, 10000}, {2396, 1, -20000}, {4, 1, 40000}} << 300 << qint64(0)
            << true;
        QTest::newRow("a channel: an even history a tenth unread") << QList<QList<qint64>>{{1000, 7, 0}} << 900 << qint64(0)
                                                                   << true;
    }
    void theUnreadAnchorHoldsOnAnUnevenHistory()
    {
        QFETCH(QList<QList<qint64>>, runs);
        QFETCH(int, read);
        QFETCH(qint64, otherLag);
        QFETCH(bool, ofAChannel);
        const QList<qint64> stamps = stampsOf(runs);
        const qint64 lastRead = stamps.at(read - 1);
        const QList<qint64> ids = storeHistory(stamps, otherLag, lastRead, ofAChannel);
        // The first row later than the read state, by id: the first the badge counts.
        const qint64 firstUnread =
            ids.at(int(std::find_if(stamps.begin(), stamps.end(), [lastRead](qint64 at) { return at > lastRead; }) - stamps.begin()));
        const int onePass = stepsOfOnePass(ofAChannel);
        countSteps(true);
        QCOMPARE(openingAnchor(ofAChannel), std::optional<qint64>(firstUnread));
        const int opening = g_steps;
        countSteps(false);
        QVERIFY2(opening * 8 < onePass, qPrintable(QStringLiteral("%1 steps against %2").arg(opening).arg(onePass)));
        QCOMPARE(std::optional<qint64>(firstUnread), storesOwnAnchor(ofAChannel));
    }

    void aReopenedFileReadsItsClocksOnce_data()
    {
        QTest::addColumn<bool>("ofAChannel");
        QTest::newRow("direct") << false;
        QTest::newRow("channel") << true;
    }
    void aReopenedFileReadsItsClocksOnce()
    {
        QFETCH(bool, ofAChannel);
        const QList<qint64> stamps = stampsOf({{300, 1, 0}, {696, 1, -10000}, {4, 1, 20000}});
        const QList<qint64> ids = storeHistory(stamps, 0, stamps.at(199), ofAChannel);
        // Another run of the program: its worker has not seen these rows written.
        await(db->close());
        db = std::make_unique<Database>(ownHex);
        QCOMPARE(openingAnchor(ofAChannel), std::optional<qint64>(ids.at(200)));
        const int onePass = stepsOfOnePass(ofAChannel);
        // A new row and a later opening: the clocks read once are kept, the new row's added.
        now = stamps.last() + 1000;
        if (ofAChannel)
            channel();
        else
            direct();
        countSteps(true);
        QCOMPARE(openingAnchor(ofAChannel), std::optional<qint64>(ids.at(200)));
        const int opening = g_steps;
        countSteps(false);
        QVERIFY2(opening * 8 < onePass, qPrintable(QStringLiteral("%1 steps against %2").arg(opening).arg(onePass)));
    }

    void nothingIsDeliveredAfterCancelling()
    {
        direct();
        Seen seen;
        PagedSubscription sub = watchFriend(seen);
        QTRY_COMPARE(seen.updates.size(), 1);
        sub.cancel();
        direct();
        await(db->run([](SqliteConnection &) {}));
        QCoreApplication::processEvents();
        QCOMPARE(seen.updates.size(), 1);
        QCOMPARE(db->activeWatchCount(), 0);
    }
};

QTEST_GUILESS_MAIN(ConversationPagesTest)
#include "tst_conversation_pages.moc"
