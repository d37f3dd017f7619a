/*
 * Runs the channel part of Database against a clock the tests control: slots and their settings,
 * messages, paging, unread counts and read states. Slots are written and deleted by index, while
 * messages, drafts, notification switches and read states go by the channel's secret, so a slot
 * that changes its secret and a secret held by two slots need care. Tests await a write, then read
 * the rows back or wait with QTRY_ macros for a subscription's callback. A subscription first
 * delivers the current state, so tests wait for that before they write and count further updates
 * from there.
 */
#include "radio/utils/clock.h"
#include "store/database/database.h"
#include "store/database/paged_watch.h"
#include "test_base.h"
#include "test_util.h"

namespace {

const QString ownHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QByteArray own = HexUtil::hexToBytes(ownHex);
const QByteArray publicSecret = QByteArray(16, '\x01');
const QByteArray opsSecret = QByteArray(16, '\x02');
const QByteArray zeroSecret = QByteArray(16, '\0');

ChannelInfoResponse slot(int idx, const QString &name, const QByteArray &secret)
{
    ChannelInfoResponse r;
    r.channelIdx = idx;
    r.name = name;
    r.secret = secret;
    return r;
}

// The defaults describe a message heard over one hop with a signal reading. Tests that care about
// the path or a missing snr pass their own values.
ChannelMessageRecvResponse heard(const QString &text, int pathLen = 1, std::optional<double> snr = 4.5)
{
    ChannelMessageRecvResponse m;
    m.pathLen = pathLen;
    m.senderTimestamp = 1700000000;
    m.text = text;
    m.snr = snr;
    return m;
}

// Only the secret is filled in, which is enough because incoming messages are stored under the
// secret and not under a slot. No row in the channels table is needed either.
Channel channelWith(const QByteArray &secret)
{
    Channel c;
    c.secret = secret;
    return c;
}

// Keeps the order of the rows, so comparing the result also checks how the query sorted them.
QList<qint64> slotsOf(const QList<Channel> &rows)
{
    QList<qint64> idx;
    for (const Channel &c : rows)
        idx << c.channelIdx;
    return idx;
}

} // namespace

class ChannelStoreTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<Database> db;
    // The time Clock reports, in milliseconds. Tests assign to it to move time forwards or
    // backwards.
    qint64 now = 0;

    void setUp() override
    {
        now = 1700000000000;
        // The lambda reads the member at each call, so a later assignment to now takes effect at
        // once. It holds this, so the source must not be used after the test object is gone.
        Clock::setSource([this] { return now; });
        db = std::make_unique<Database>(ownHex);
    }
    void tearDown() override
    {
        // Closing is asynchronous and has to finish before the object is destroyed.
        await(db->close());
        db.reset();
    }

private Q_SLOTS:
    void upsertKeepsTheSlotsLocalValues()
    {
        await(db->upsertChannel(slot(3, "Public", publicSecret)));
        const Channel before = *await(db->getChannel(3));
        QVERIFY(before.isNewMessageNotificationEnabled && before.isSelfMentionNotificationEnabled);
        QVERIFY(!before.draftMessageText && !before.lastMessageSentOrReceivedAt);
        await(db->insertOutgoingChannelMessage(own, publicSecret, 1, "in public"));
        // These updates return how many slots they changed: 1 here, 0 for a secret that no slot
        // holds and 2 when two slots share it.
        QCOMPARE(await(db->updateChannelNotifications(publicSecret, false, true)), 1);
        QCOMPARE(await(db->saveChannelDraftMessageText(publicSecret, QStringLiteral("unsent"))), 1);
        QCOMPARE(await(db->updateChannelLastMessageSentOrReceivedAt(publicSecret)), 1);

        // Slot 3 gets another name and secret. The row must be updated in place, not deleted and
        // inserted again, or the id, the switches, the draft and the last message time would be
        // lost.
        await(db->upsertChannel(slot(3, "#ops", opsSecret)));
        const auto rows = await(db->getChannels());
        QCOMPARE(rows.size(), 1);
        const Channel &after = rows[0];
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.name, QStringLiteral("#ops"));
        QCOMPARE(after.secret, opsSecret);
        QVERIFY(!after.isNewMessageNotificationEnabled);
        QVERIFY(after.isSelfMentionNotificationEnabled);
        QCOMPARE(after.draftMessageText, QStringLiteral("unsent"));
        QCOMPARE(after.lastMessageSentOrReceivedAt, now);
        // The previous channel's messages stay under its key.
        QCOMPARE(await(db->select(db->channelMessages(), Database::getChannelMessagesQuery(publicSecret))).size(), 1);
        // Messages belong to the secret, so the new channel in the slot starts without the old
        // one's history.
        QVERIFY(await(db->select(db->channelMessages(), Database::getChannelMessagesQuery(opsSecret))).isEmpty());
    }

    void listUpsertWritesEverySlotAndKeepsLocalValues()
    {
        await(db->upsertChannel(slot(0, "Public", publicSecret)));
        QCOMPARE(await(db->updateChannelNotifications(publicSecret, false, false)), 1);
        // Slot 0 is already stored with its notifications off, and slots 1 and 2 are new. One call
        // must update the first without resetting its switches and insert the other two.
        await(db->upsertChannels({slot(0, "Public", publicSecret), slot(1, "#ops", opsSecret), slot(2, "", QByteArray(16, '\0'))}));
        const auto rows = await(db->getChannels());
        QCOMPARE(slotsOf(rows), (QList<qint64>{0, 1, 2}));
        QVERIFY(!rows[0].isNewMessageNotificationEnabled);
        QCOMPARE(rows[1].name, QStringLiteral("#ops"));
        QCOMPARE(rows[2].name, QString());
    }

    void unusedSlotStaysListedAndDeletedSlotGoes()
    {
        // Stored as 2, 0, 1, so the sorted result below comes from the query and not from the
        // order of insertion. The secret is filled with idx + 1, which makes slot 1 the one with
        // bytes of 0x02 that the draft is saved under.
        for (int idx : {2, 0, 1})
            await(db->upsertChannel(slot(idx, QString("c%1").arg(idx), QByteArray(16, char(idx + 1)))));
        QCOMPARE(slotsOf(await(db->getChannels())), (QList<qint64>{0, 1, 2}));
        await(db->saveChannelDraftMessageText(QByteArray(16, '\x02'), "draft"));

        // Marking a slot unused rewrites its name and secret but keeps the row and its draft, so
        // the slot stays listed. Deletion removes the row, and marking the same slot afterwards
        // changes 0 rows.
        QCOMPARE(await(db->setChannelUnusedByIdx(1)), 1);
        const Channel emptied = *await(db->getChannel(1));
        QCOMPARE(emptied.name, QString(""));
        QCOMPARE(emptied.secret, zeroSecret);
        QCOMPARE(emptied.draftMessageText, QStringLiteral("draft"));
        QCOMPARE(slotsOf(await(db->getChannels())), (QList<qint64>{0, 1, 2}));

        await(db->deleteChannelByIdx(1));
        await(db->deleteChannelByIdx(9));   // no such slot: no failure
        QCOMPARE(slotsOf(await(db->getChannels())), (QList<qint64>{0, 2}));
        QVERIFY(!await(db->getChannel(1)));
        QCOMPARE(await(db->setChannelUnusedByIdx(1)), 0);
    }

    void channelsNotInList_data()
    {
        QTest::addColumn<QList<qint64>>("listed");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("empty list: every channel") << QList<qint64>{} << QList<qint64>{0, 1, 2};
        // Slots 0, 1 and 2 are stored. With 2 and 0 listed, slot 1 is left over; the order within
        // the list plays no part.
        QTest::newRow("some listed") << QList<qint64>{2, 0} << QList<qint64>{1};
        // An index that no slot has excludes nothing.
        QTest::newRow("unknown index") << QList<qint64>{7} << QList<qint64>{0, 1, 2};
        QTest::newRow("all listed") << QList<qint64>{0, 1, 2} << QList<qint64>{};
    }

    void channelsNotInList()
    {
        QFETCH(QList<qint64>, listed);
        QFETCH(QList<qint64>, expected);
        for (int idx : {0, 1, 2})
            await(db->upsertChannel(slot(idx, "c", QByteArray(16, char(idx + 1)))));
        QList<qint64> found = slotsOf(await(db->getChannelsNotInList(listed)));
        // The test does not depend on the order of this query's rows, so they are sorted before
        // comparing.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, expected);
    }

    void secretInTwoSlotsGivesTheLowestSlot()
    {
        // Stored in the opposite order, so that the table order alone would give slot 5.
        await(db->upsertChannel(slot(5, "Ops", opsSecret)));
        await(db->upsertChannel(slot(2, "Ops", opsSecret)));
        QList<std::optional<Channel>> seen;
        // The watcher must choose among slots as getChannelBySecret does, which the checks below
        // confirm for the initial state, a rename and a deletion.
        Subscription sub = db->watchChannel(opsSecret, [&](const std::optional<Channel> &c) { seen << c; });

        QCOMPARE(await(db->getChannelBySecret(opsSecret))->channelIdx, 2);
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen[0]->channelIdx, 2);

        // Updates by secret reach every slot that holds it.
        QCOMPARE(await(db->renameChannel(opsSecret, "Operations")), 2);
        // Two rows changed in one call, but the watcher expects a single update for it.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1]->name, QStringLiteral("Operations"));

        await(db->deleteChannelByIdx(2));
        QTRY_COMPARE(seen.size(), 3);
        // With slot 2 gone, slot 5 is the lowest one left holding the secret, so the watcher moves
        // on to it instead of reporting nothing.
        QCOMPARE(seen[2]->channelIdx, 5);
        QVERIFY(!await(db->getChannelBySecret(publicSecret)));
    }

    void hashtagChannel_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QByteArray>("storedKey");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        // SHA-256 of the name's UTF-8 bytes, first 16 bytes.
        const QByteArray testKey = hex("9cd8fcf22a47333b591d96a2b848b73f");      // "#test"
        const QByteArray bareKey = hex("9f86d081884c7d659a2feaa0c55ad015");      // "test"
        QTest::newRow("name and key match") << "#test" << testKey << "#test" << true;
        // Case matters: the name differs, and so does the key, since "#Test" hashes to other
        // bytes.
        QTest::newRow("other case asked") << "#test" << testKey << "#Test" << false;
        QTest::newRow("stored in other case") << "#Test" << testKey << "#test" << false;
        // The key is the right one for "#test", but the stored name must match as well.
        QTest::newRow("no leading hash stored") << "test" << testKey << "#test" << false;
        // The name is hashed as given and no '#' is put in front, so "test" is found under the
        // hash of "test".
        QTest::newRow("name without hash, its own key") << "test" << bareKey << "test" << true;
        // The name matches but the key was derived from "test". A channel that merely carries the
        // name is not the hashtag channel.
        QTest::newRow("right name, other key") << "#test" << bareKey << "#test" << false;
    }

    void hashtagChannel()
    {
        QFETCH(QString, storedName);
        QFETCH(QByteArray, storedKey);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        // A second channel in a lower slot, so a query that ignored its conditions would return
        // slot 0 instead of 4.
        await(db->upsertChannel(slot(0, "Public", publicSecret)));
        await(db->upsertChannel(slot(4, storedName, storedKey)));
        const auto channel = await(db->getHashtagChannel(asked));
        QCOMPARE(bool(channel), found);
        if (found)
            QCOMPARE(channel->channelIdx, 4);
    }

    void hashtagChannelInTwoSlotsGivesTheLowest()
    {
        const QByteArray testKey = hex("9cd8fcf22a47333b591d96a2b848b73f");
        // The higher slot is stored first, so returning the first row of the table would give 6.
        await(db->upsertChannel(slot(6, "#test", testKey)));
        await(db->upsertChannel(slot(1, "#test", testKey)));
        QCOMPARE(await(db->getHashtagChannel("#test"))->channelIdx, 1);
    }

    void slotSettingsAndDrafts()
    {
        await(db->upsertChannel(slot(0, "Public", publicSecret)));
        await(db->upsertChannel(slot(1, "Ops", opsSecret)));
        QCOMPARE(await(db->updateChannelNotifications(opsSecret, false, false)), 1);
        QCOMPARE(await(db->saveChannelDraftMessageText(opsSecret, QStringLiteral("ops draft"))), 1);
        QCOMPARE(await(db->saveChannelDraftMessageText(publicSecret, QStringLiteral("public draft"))), 1);
        // No slot holds this secret: the call changes 0 rows and does not fail or create a
        // channel.
        QCOMPARE(await(db->saveChannelDraftMessageText(QByteArray(16, '\x09'), QStringLiteral("x"))), 0);
        const Channel ops = *await(db->getChannel(1));
        QVERIFY(!ops.isNewMessageNotificationEnabled && !ops.isSelfMentionNotificationEnabled);
        QCOMPARE(ops.draftMessageText, QStringLiteral("ops draft"));
        // The switches were turned off by secret for the other channel, so slot 0 must still have
        // its default.
        QVERIFY((*await(db->getChannel(0))).isNewMessageNotificationEnabled);

        // Both slots had a draft, hence 2.
        QCOMPARE(await(db->clearAllChannelDraftMessages()), 2);
        for (const Channel &c : await(db->getChannels()))
            QVERIFY(!c.draftMessageText);
    }

    void messageRows()
    {
        await(db->upsertChannel(slot(0, "Public", publicSecret)));
        const qint64 sentId = await(db->insertOutgoingChannelMessage(own, publicSecret, 1699999999, "hello all"));
        // Moves the clock by one millisecond so that the sent row can be told from the received
        // ones: it must carry now - 1.
        now += 1;
        // No snr is given here, and the row must then hold none rather than 0.
        const qint64 floodId = await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("Bob: hi", 255, std::nullopt)));
        const qint64 hopId = await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("Eve: yo", 2, -7.25)));

        // Sorted by id, the rows come in the order of insertion: sent, flood, hop.
        const auto rows = await(db->select(db->channelMessages(), {.orderBy = {{"id"}}}));
        QCOMPARE(rows.size(), 3);
        const ChannelMessage &mine = rows[0];
        QCOMPARE(mine.id, sentId);
        QCOMPARE(mine.channelSecret, publicSecret);
        QCOMPARE(mine.from, ownHex);
        QCOMPARE(mine.txtType, 0);
        QCOMPARE(mine.senderTimestamp, 1699999999);
        QCOMPARE(mine.text_, QStringLiteral("hello all"));
        // The local time comes from Clock, while senderTimestamp is stored as it was passed in.
        // The two are independent.
        QCOMPARE(mine.timestamp, now - 1);
        QVERIFY(!mine.pathLen && !mine.snr);
        QCOMPARE(mine.repeatsHeardCount, 0);

        const ChannelMessage &flood = rows[1];
        QCOMPARE(flood.id, floodId);
        // An incoming channel message has no sender key. The name before the colon stays part of
        // the text.
        QVERIFY(!flood.from);
        QCOMPARE(flood.pathLen, 255);   // kept unsigned: the channel view reads it as a flood
        QVERIFY(!flood.snr);
        QCOMPARE(flood.text_, QStringLiteral("Bob: hi"));
        QCOMPARE(flood.senderTimestamp, 1700000000);
        QCOMPARE(flood.timestamp, now);
        QCOMPARE(rows[2].id, hopId);
        QCOMPARE(rows[2].pathLen, 2);
        QCOMPARE(rows[2].snr, -7.25);
    }

    void watchedMessagesAreNewestFirstPerSecret()
    {
        QList<QStringList> seen;
        Subscription sub = db->watchChannelMessages(publicSecret, [&](const QList<ChannelMessage> &rows) {
            QStringList texts;
            for (const ChannelMessage &m : rows)
                texts << m.text_;
            seen << texts;
        });
        QTRY_COMPARE(seen.size(), 1);
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("A: 1")));
        await(db->insertOutgoingChannelMessage(own, publicSecret, 2, "2"));
        await(db->insertIncomingChannelMessage(channelWith(opsSecret), heard("B: elsewhere")));
        // Waits for the final list instead of a number of callbacks, so it does not matter how
        // many updates the three inserts cause. The message stored under opsSecret must not show
        // up.
        QTRY_COMPARE(seen.last(), (QStringList{"2", "A: 1"}));

        // The query has no order, and the test counts on its single row being the earliest
        // message, "A: 1". The id is copied out before the temporary list is destroyed.
        const qint64 first = (*await(db->select(db->channelMessages(), {.limit = 1})).begin()).id;
        await(db->deleteChannelMessageById(first));
        QTRY_COMPARE(seen.last(), QStringList{"2"});
    }

    void theShownPageKeepsItsRowsAndLeavesOtherChannelsOut_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("firstPage");
        // Rows of the next older page; -1: there is none.
        QTest::addColumn<int>("olderPage");
        QTest::newRow("shorter than a page") << 3 << 3 << -1;
        QTest::newRow("exactly a page") << 4 << 4 << -1;
        // Of 6 messages the newest 4 make the first page, which leaves 2 for the older one.
        QTest::newRow("the rest fits in a page") << 6 << 4 << 2;
        QTest::newRow("three pages") << 12 << 4 << 4;
    }
    void theShownPageKeepsItsRowsAndLeavesOtherChannelsOut()
    {
        QFETCH(int, stored);
        QFETCH(int, firstPage);
        QFETCH(int, olderPage);
        constexpr qint64 page = 4;
        QList<qint64> ids;
        for (int i = 0; i < stored; ++i) {
            // The two channels alternate, so a page cut before filtering by secret would come out
            // about half full.
            ids << await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard(QStringLiteral("A: %1").arg(i))));
            await(db->insertIncomingChannelMessage(channelWith(opsSecret), heard(QStringLiteral("B: %1").arg(i))));
        }
        QList<PageUpdate<ChannelMessage>> seen;
        PagedSubscription sub = db->watchChannelConversation(publicSecret, page,
                                                             [&](const PageUpdate<ChannelMessage> &u) { seen << u; });
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.last().rows.size(), firstPage);
        // Rows are newest first, so the page starts with the last id stored for this channel.
        QCOMPARE(seen.last().rows.first().id, ids.last());
        for (const ChannelMessage &m : seen.last().rows)
            QCOMPARE(m.channelSecret, std::optional<QByteArray>(publicSecret));
        // A new message of the other channel reaches nothing; an own one comes in alone.
        await(db->insertIncomingChannelMessage(channelWith(opsSecret), heard("B: new")));
        const qint64 mine = await(db->insertOutgoingChannelMessage(own, publicSecret, 2, "mine"));
        QTRY_COMPARE(seen.size(), 2);
        // The update carries just the new row, not the whole page again, so a receiver has to
        // merge it with the rows it already shows.
        QCOMPARE(seen.last().rows.size(), 1);
        QCOMPARE(seen.last().rows.first().id, mine);
        // The new message must not affect this answer: with 3 or 4 stored rows the first page had
        // already reached the beginning.
        QCOMPARE(sub.hasOlder(), olderPage > 0);
        if (olderPage < 0)
            return;
        sub.loadOlder();
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen.last().rows.size(), olderPage);
        // The older page starts right below the first one. With 6 stored and 4 shown, that is
        // ids.at(1). The message inserted in between must not shift it; an offset counted from the
        // newest row would repeat ids.at(2) here.
        QCOMPARE(seen.last().rows.first().id, ids.at(stored - firstPage - 1));
        for (const ChannelMessage &m : seen.last().rows)
            QCOMPARE(m.channelSecret, std::optional<QByteArray>(publicSecret));
    }

    void historyDeletionKeepsReadStateSwitchesAndDraft()
    {
        await(db->upsertChannel(slot(0, "Public", publicSecret)));
        await(db->upsertChannel(slot(1, "Ops", opsSecret)));
        await(db->insertOutgoingChannelMessage(own, publicSecret, 1, "a"));
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("X: b")));
        await(db->insertIncomingChannelMessage(channelWith(opsSecret), heard("Y: c")));
        await(db->updateChannelLastMessageSentOrReceivedAt(publicSecret));
        await(db->updateChannelLastMessageSentOrReceivedAt(opsSecret));
        await(db->updateChannelNotifications(publicSecret, false, false));
        await(db->saveChannelDraftMessageText(publicSecret, "draft"));
        // Set before the deletion so that its survival can be checked at the end.
        await(db->updateChannelMessagesReadState(publicSecret));

        await(db->deleteChannelMessageHistory(publicSecret));
        QVERIFY(await(db->select(db->channelMessages(), Database::getChannelMessagesQuery(publicSecret))).isEmpty());
        // Without a filter the query sees the whole message table, where just the other channel's
        // message is left.
        QCOMPARE(await(db->select(db->channelMessages())).size(), 1);
        const Channel pub = *await(db->getChannel(0));
        // With no messages left the channel has no last message time, so it is cleared instead of
        // keeping a stale value.
        QVERIFY(!pub.lastMessageSentOrReceivedAt);
        QVERIFY(!pub.isNewMessageNotificationEnabled);
        QCOMPARE(pub.draftMessageText, QStringLiteral("draft"));
        QVERIFY(await(db->getChannelMessagesReadState(publicSecret)));
        // The same column of the other channel must be untouched, as the reset applies to one
        // secret.
        QCOMPARE(await(db->getChannel(1))->lastMessageSentOrReceivedAt, now);
    }

    void historyDeletionIsAllOrNothing()
    {
        await(db->upsertChannel(slot(0, "Public", publicSecret)));
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("X: b")));
        await(db->updateChannelLastMessageSentOrReceivedAt(publicSecret));
        // The second statement fails: the first must be undone with it.
        await(db->run([](SqliteConnection &c) {
            c.execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON \"channels\" BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }));
        QVERIFY_THROWS_EXCEPTION(SqliteError, await(db->deleteChannelMessageHistory(publicSecret)));
        // The message is back and the time is unchanged, so both statements ran in one
        // transaction.
        QCOMPARE(await(db->select(db->channelMessages())).size(), 1);
        QCOMPARE(await(db->getChannel(0))->lastMessageSentOrReceivedAt, now);
    }

    void unreadCountsAndOldestUnread_data()
    {
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("oldestUnread");
        // Stored at 100 (received), 200 (own), 300 (received), 400 (own).
        QTest::newRow("never read") << qint64(0) << 2 << "R: 1";
        // Later means strictly greater: the message at 100 is read and the one at 300 counts. The
        // oldest unread message may be an own one, here at 200, although own messages do not add
        // to the count.
        QTest::newRow("equal time is read") << qint64(100) << 1 << "mine 1";
        QTest::newRow("between own and received") << qint64(250) << 1 << "R: 2";
        // Only the own message at 400 is later, so the count is 0 while an oldest unread message
        // still exists.
        QTest::newRow("only the own message is later") << qint64(300) << 0 << "mine 2";
        QTest::newRow("all read") << qint64(400) << 0 << "";
    }

    void unreadCountsAndOldestUnread()
    {
        QFETCH(qint64, lastRead);
        QFETCH(int, unread);
        QFETCH(QString, oldestUnread);
        // Messages take their local time from the clock, so setting it before each insert gives
        // the times the rows above refer to.
        now = 100;
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("R: 1")));
        now = 200;
        await(db->insertOutgoingChannelMessage(own, publicSecret, 2, "mine 1"));
        now = 300;
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("R: 2")));
        await(db->insertIncomingChannelMessage(channelWith(opsSecret), heard("O: other channel")));
        now = 400;
        await(db->insertOutgoingChannelMessage(own, publicSecret, 4, "mine 2"));

        QCOMPARE(await(db->getUnreadChannelMessagesCount(publicSecret, lastRead, own)), unread);
        const auto oldest = await(db->getOldestUnreadChannelMessage(publicSecret, lastRead));
        // No later message gives an empty optional. It becomes a null QString, which Qt compares
        // equal to the empty text of the last row.
        QCOMPARE(oldest ? oldest->text_ : QString(), oldestUnread);

        // The one-query form agrees, for a channel with a read state and one without.
        if (lastRead > 0) {
            // Storing a read state stamps it with the clock's time, so the clock is set back to
            // lastRead first. For 0 no read state is stored, and a channel without one must count
            // as entirely unread.
            now = lastRead;
            await(db->updateChannelMessagesReadState(publicSecret));
        }
        std::optional<QHash<QByteArray, int>> counts;
        Subscription sub = db->watchUnreadChannelMessageCounts(own, [&](const QHash<QByteArray, int> &c) { counts = c; });
        QTRY_VERIFY(counts.has_value());
        // The other channel has no read state in any row, so its one received message is unread
        // throughout.
        QHash<QByteArray, int> expected{{opsSecret, 1}};
        // A channel with nothing unread is absent from the map; it is not listed with 0.
        if (unread > 0)
            expected.insert(publicSecret, unread);
        QCOMPARE(*counts, expected);
    }

    void readStateIsOneRowPerChannel()
    {
        QList<std::optional<ChannelMessagesReadStateData>> seen;
        Subscription sub = db->watchChannelMessagesReadState(
            opsSecret, [&](const std::optional<ChannelMessagesReadStateData> &s) { seen << s; });
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(!seen[0]);
        await(db->updateChannelMessagesReadState(opsSecret));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1]->lastReadTimestamp, now);
        now += 5;
        // Writes to the same table but for the other channel. The subscription must not report it,
        // or seen would hold four entries instead of three.
        await(db->updateChannelMessagesReadState(publicSecret));
        await(db->updateChannelMessagesReadState(opsSecret));
        QTRY_COMPARE(seen.size(), 3);
        // The same id with a newer time shows that the second write updated the row and did not
        // add another.
        QCOMPARE(seen[2]->id, seen[1]->id);
        QCOMPARE(seen[2]->lastReadTimestamp, now);
        QCOMPARE(await(db->getChannelMessagesReadState(opsSecret)), seen[2]);
        // Three writes for two channels leave two rows.
        QCOMPARE(await(db->select(db->channelMessagesReadState())).size(), 2);
    }

    void watchedChannelsFollowTheTable()
    {
        QList<QList<qint64>> seen;
        Subscription sub = db->watchChannels([&](const QList<Channel> &rows) { seen << slotsOf(rows); });
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(seen[0].isEmpty());
        await(db->upsertChannel(slot(0, "Public", publicSecret)));
        QTRY_COMPARE(seen.size(), 2);
        // The index list is {0} before and after, so a watcher that compared indexes alone would
        // miss this change of name and secret.
        await(db->setChannelUnusedByIdx(0));
        QTRY_COMPARE(seen.size(), 3);   // same slot list, another row
        QCOMPARE(seen[2], QList<qint64>{0});
    }
};

QTEST_GUILESS_MAIN(ChannelStoreTest)
#include "tst_channel_store.moc"
