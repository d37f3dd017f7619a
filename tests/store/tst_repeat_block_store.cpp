/*
 * Checks how the store counts and lists heard repeats of channel messages, looks up stored
 * messages by their parameters, and keeps the blocked senders of a channel. Tests write through
 * the Database opened in setUp, then read back with plain selects, with lookups or with watchers
 * that collect each delivery in a local list. Stored times follow the now field, which Clock
 * reads, so expected stamps can be computed. Deliveries from watchers are waited for with
 * QTRY_COMPARE, while the store calls themselves are awaited in turn.
 */
#include "radio/utils/clock.h"
#include "store/database/database.h"
#include "test_base.h"
#include "test_util.h"

namespace {

// The Database is opened with this hex text, while rows are written and looked up with the 32
// bytes in own, so both must stand for the same key.
const QString ownHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// Must stay below ownHex: variables at namespace scope in one file are initialised in the order
// they are declared.
const QByteArray own = HexUtil::hexToBytes(ownHex);
const QByteArray otherKey = QByteArray(32, '\x0e');
// The two secrets have the same length and differ in their bytes, so a lookup in the wrong channel
// can only miss because of the value.
const QByteArray publicSecret = QByteArray(16, '\x01');
const QByteArray opsSecret = QByteArray(16, '\x02');

// Sets nothing but the secret, which is the part of the channel the lookups below ask for.
Channel channelWith(const QByteArray &secret)
{
    Channel c;
    c.secret = secret;
    return c;
}

// The defaults match the time and type used in most lookups here; a test that passes another
// timestamp has to look the message up with that one.
ChannelMessageRecvResponse heard(const QString &text, uint32_t senderTimestamp = 1700000000, int txtType = 0)
{
    ChannelMessageRecvResponse m;
    m.pathLen = 1;
    m.txtType = txtType;
    m.senderTimestamp = senderTimestamp;
    m.text = text;
    return m;
}

} // namespace

// Private slots are the tests, and a slot whose name ends in _data supplies the rows for the slot
// without that ending.
class RepeatBlockStoreTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<Database> db;
    // Milliseconds, whereas rows hold seconds, hence the now / 1000 in the comparisons.
    qint64 now = 0;

    void setUp() override
    {
        // Set anew here because some tests move the time forward.
        now = 1700000000000;
        // The lambda reads now at each call, so a test moves the clock just by changing the field.
        // It is installed before the Database is made, so a time read while opening comes from the
        // test too.
        Clock::setSource([this] { return now; });
        db = std::make_unique<Database>(ownHex);
    }
    void tearDown() override
    {
        // The close is waited for before the object is destroyed, so no work of the store is cut
        // off halfway.
        await(db->close());
        db.reset();
    }

    // Sorting by id gives a fixed order to compare with: the order in which the paths were first
    // heard.
    QList<ChannelMessageHeardRepeat> repeatsOf(qint64 id)
    {
        return await(db->select(db->channelMessageHeardRepeats(),
                                {.where = Where::eq("channel_message_id", id), .orderBy = {{"id"}}}));
    }
    // Dereferences the result directly, so the id must belong to a message that is still stored.
    qint64 repeatsHeardCount(qint64 id)
    {
        return (*await(db->selectSingleOrNull(db->channelMessages(), {.where = Where::eq("id", id)}))).repeatsHeardCount;
    }

private Q_SLOTS:
    // A message and a path together identify one row. Three repeats over a1b2 therefore raise the
    // count to 3 but leave a single row holding the last values: SNR -2.5 and, after three steps
    // of 1000 ms, the time 1700000003.
    void ownMessageHeardThreeTimesOverOnePath()
    {
        const qint64 id = await(db->insertOutgoingChannelMessage(own, publicSecret, 1700000000, "hello"));
        const QByteArray path = hex("a1b2");
        for (double snr : {5.0, 6.25, -2.5}) {
            now += 1000;
            await(db->recordOwnChannelMessageRepeat(id, path, snr));
        }
        QCOMPARE(repeatsHeardCount(id), 3);
        const auto rows = repeatsOf(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].path, path);
        QCOMPARE(rows[0].snr, -2.5);
        QCOMPARE(rows[0].heardAt, now / 1000);
    }

    // Does in two calls what recordOwnChannelMessageRepeat does in one. The increment returns the
    // number of messages changed, not the new count: it gives 1 both times although the count ends
    // at 2.
    void separateRaiseAndUpsertCountTheSame()
    {
        const qint64 id = await(db->insertOutgoingChannelMessage(own, publicSecret, 1, "hello"));
        QCOMPARE(await(db->incrementChannelMessageRepeatsHeardCount(id)), 1);
        await(db->upsertChannelMessageHeardRepeat(id, hex("01"), 1.0));
        QCOMPARE(await(db->incrementChannelMessageRepeatsHeardCount(id)), 1);
        await(db->upsertChannelMessageHeardRepeat(id, hex("01"), 2.0));
        QCOMPARE(repeatsHeardCount(id), 2);
        QCOMPARE(repeatsOf(id).size(), 1);
        QCOMPARE(await(db->incrementChannelMessageRepeatsHeardCount(id + 50)), 0);   // no such message: no failure
    }

    // Paths are compared whole, so a1 and a1b2 are two rows although one begins with the other,
    // and the empty path is a value like any other.
    void eachPathIsARowOfItsOwn()
    {
        const qint64 id = await(db->insertOutgoingChannelMessage(own, publicSecret, 1, "hello"));
        const qint64 otherId = await(db->insertOutgoingChannelMessage(own, publicSecret, 2, "again"));
        await(db->recordOwnChannelMessageRepeat(id, hex("a1"), 1));
        await(db->recordOwnChannelMessageRepeat(id, hex("a1b2"), 2));
        await(db->recordOwnChannelMessageRepeat(id, QByteArray(), 3));   // heard directly
        await(db->recordOwnChannelMessageRepeat(otherId, hex("a1"), 4));   // same path, other message
        QList<QByteArray> paths;
        for (const auto &r : repeatsOf(id))
            paths << r.path;
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE(paths, (QList<QByteArray>{hex("a1"), hex("a1b2"), QByteArray()}));
        QCOMPARE(repeatsHeardCount(id), 3);
        QCOMPARE(repeatsOf(otherId).size(), 1);
    }

    // The upsert alone writes only the repeat row. The count on the message stays at 0 because
    // nothing here calls the increment.
    void receivedMessageHeardGetsARowButNoCount()
    {
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("Bob: hi there")));
        const auto found = await(db->getInboundChannelMessageByParams(publicSecret, own, 1700000000, "Bob: hi there", 0));
        QVERIFY(found);
        await(db->upsertChannelMessageHeardRepeat(found->id, hex("c3"), 8.5));
        QCOMPARE(repeatsOf(found->id).size(), 1);
        QCOMPARE(repeatsHeardCount(found->id), 0);
    }

    // Starting from a lookup that matches, the rows mostly change one argument at a time, so a
    // miss can be traced to that argument. "Mine" against "mine" shows that case counts.
    void matchingAStoredMessage_data()
    {
        QTest::addColumn<QString>("which");          // "own" or "inbound" lookup
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<qint64>("senderTimestamp");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("txtType");
        QTest::addColumn<QString>("expected");       // text of the found row, "" for none
        // Typed as qint64 because the values streamed into a row must have exactly the type of
        // their column; t + 1 keeps that type.
        const qint64 t = 1700000000;
        QTest::newRow("own: all equal") << "own" << publicSecret << own << t << "mine" << qint64(0) << "mine";
        QTest::newRow("own: other channel") << "own" << opsSecret << own << t << "mine" << qint64(0) << "";
        QTest::newRow("own: other time") << "own" << publicSecret << own << t + 1 << "mine" << qint64(0) << "";
        QTest::newRow("own: other text") << "own" << publicSecret << own << t << "Mine" << qint64(0) << "";
        QTest::newRow("own: other type") << "own" << publicSecret << own << t << "mine" << qint64(1) << "";
        QTest::newRow("own: other sender") << "own" << publicSecret << otherKey << t << "mine" << qint64(0) << "";
        QTest::newRow("own: a received one is no own one") << "own" << publicSecret << own << t << "Bob: yours" << qint64(0) << "";
        QTest::newRow("inbound: received") << "inbound" << publicSecret << own << t << "Bob: yours" << qint64(0) << "Bob: yours";
        QTest::newRow("inbound: the own one is not inbound") << "inbound" << publicSecret << own << t << "mine" << qint64(0) << "";
        QTest::newRow("inbound: other channel") << "inbound" << opsSecret << own << t << "Bob: yours" << qint64(0) << "";
    }

    // Both messages are stored for each data row, so a lookup that ignored the direction would
    // find the wrong one rather than nothing.
    void matchingAStoredMessage()
    {
        QFETCH(QString, which);
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, key);
        QFETCH(qint64, senderTimestamp);
        QFETCH(QString, text);
        QFETCH(qint64, txtType);
        QFETCH(QString, expected);
        await(db->insertOutgoingChannelMessage(own, publicSecret, 1700000000, "mine"));
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("Bob: yours")));
        const auto found = which == "own"
                               ? await(db->getChannelMessageByParams(secret, key, senderTimestamp, text, txtType))
                               : await(db->getInboundChannelMessageByParams(secret, key, senderTimestamp, text, txtType));
        // Nothing found becomes a null QString, which Qt treats as equal to the empty expected
        // text.
        QCOMPARE(found ? found->text_ : QString(), expected);
    }

    void equalStoredMessagesGiveTheOldest()
    {
        // Older files may hold the same message twice; the lookup must not fail on them.
        const qint64 ownFirst = await(db->insertOutgoingChannelMessage(own, publicSecret, 5, "twice"));
        await(db->insertOutgoingChannelMessage(own, publicSecret, 5, "twice"));
        const qint64 inFirst = await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("B: twice", 5)));
        await(db->insertIncomingChannelMessage(channelWith(publicSecret), heard("B: twice", 5)));
        // Ids are compared because the two copies have the same text and could not be told apart
        // by it.
        QCOMPARE(await(db->getChannelMessageByParams(publicSecret, own, 5, "twice", 0))->id, ownFirst);
        QCOMPARE(await(db->getInboundChannelMessageByParams(publicSecret, own, 5, "B: twice", 0))->id, inFirst);
    }

    // Makes the second half of the recording fail and checks that the first half does not stay
    // behind.
    void ownRepeatIsAllOrNothing()
    {
        const qint64 id = await(db->insertOutgoingChannelMessage(own, publicSecret, 1, "hello"));
        await(db->run([](SqliteConnection &c) {
            // RAISE(ABORT) undoes only the statement that failed, so the count goes back to 0 only
            // if the raise and the upsert share a transaction that is rolled back. A TEMP trigger
            // is seen by its own connection alone, so run must hand out the one that does the
            // recording.
            c.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON \"channel_message_heard_repeats\" "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }));
        QVERIFY_THROWS_EXCEPTION(SqliteError, await(db->recordOwnChannelMessageRepeat(id, hex("01"), 1)));
        QCOMPARE(repeatsHeardCount(id), 0);   // the raise was undone with the failed upsert
    }

    // Deleting a message leaves its repeat rows in place, and new ones can still be added under
    // its id.
    void heardRepeatsOutliveTheirMessageAndAreWatched()
    {
        const qint64 id = await(db->insertOutgoingChannelMessage(own, publicSecret, 1, "hello"));
        // Declared before the subscription and so destroyed after it, which keeps the reference in
        // the callback valid.
        QList<qsizetype> counts;
        Subscription sub = db->watchChannelMessageHeardRepeats(
            id, [&](const QList<ChannelMessageHeardRepeat> &rows) { counts << rows.size(); });
        // The first delivery is awaited before anything is written; otherwise the empty list and
        // the first row could arrive as one.
        QTRY_COMPARE(counts, QList<qsizetype>{0});
        await(db->recordOwnChannelMessageRepeat(id, hex("01"), 1));
        QTRY_COMPARE(counts, (QList<qsizetype>{0, 1}));
        // No message has this id, yet recording for it must not throw. Neither this row nor the
        // deletion may cause a delivery, or the final list would hold a second 1 before the 2.
        await(db->recordOwnChannelMessageRepeat(id + 1, hex("01"), 1));   // another message's repeat
        await(db->deleteChannelMessageById(id));
        QCOMPARE(repeatsOf(id).size(), 1);
        await(db->recordOwnChannelMessageRepeat(id, hex("02"), 1));
        QTRY_COMPARE(counts, (QList<qsizetype>{0, 1, 2}));
    }

    // Blocking a name again keeps its row and id but starts the count from 0 and renews the time.
    void blockingCountsAndResets()
    {
        await(db->blockChannelMessageSender(publicSecret, "Spammer"));
        BlockedChannelMessageSender row = *await(db->getBlockedChannelMessageSender(publicSecret, "Spammer"));
        QCOMPARE(row.blockedMessagesCount, 0);
        QCOMPARE(row.blockedAt, now / 1000);
        QCOMPARE(await(db->incrementBlockedChannelMessagesCount(publicSecret, "Spammer")), 1);
        QCOMPARE(await(db->incrementBlockedChannelMessagesCount(publicSecret, "Spammer")), 1);
        QCOMPARE(await(db->getBlockedChannelMessageSender(publicSecret, "Spammer"))->blockedMessagesCount, 2);

        // One minute later, so the renewed stamp is 1700000060 and cannot be confused with the
        // first.
        now += 60000;
        await(db->blockChannelMessageSender(publicSecret, "Spammer"));
        const BlockedChannelMessageSender again = *await(db->getBlockedChannelMessageSender(publicSecret, "Spammer"));
        QCOMPARE(again.id, row.id);
        QCOMPARE(again.blockedMessagesCount, 0);
        QCOMPARE(again.blockedAt, now / 1000);
        QCOMPARE(await(db->select(db->blockedChannelMessageSenders())).size(), 1);
        QCOMPARE(await(db->incrementBlockedChannelMessagesCount(publicSecret, "Nobody")), 0);
    }

    // Names are matched exactly: neither case nor a trailing space is ignored.
    void blockIsPerChannelAndExactName_data()
    {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("same channel, same name") << publicSecret << "Bob Smith" << true;
        QTest::newRow("other channel") << opsSecret << "Bob Smith" << false;
        QTest::newRow("other case") << publicSecret << "bob smith" << false;
        QTest::newRow("extra space") << publicSecret << "Bob Smith " << false;
    }

    void blockIsPerChannelAndExactName()
    {
        QFETCH(QByteArray, secret);
        QFETCH(QString, name);
        QFETCH(bool, blocked);
        await(db->blockChannelMessageSender(publicSecret, "Bob Smith"));
        QCOMPARE(bool(await(db->getBlockedChannelMessageSender(secret, name))), blocked);
    }

    void unblockingInOneChannelLeavesTheOther()
    {
        QList<QStringList> seen;
        Subscription sub = db->watchBlockedChannelMessageSenders(opsSecret, [&](const QList<BlockedChannelMessageSender> &rows) {
            QStringList names;
            for (const auto &r : rows)
                names << r.senderName;
            seen << names;
        });
        // Without this wait, seen could still be empty when last() is called on it below.
        QTRY_COMPARE(seen.size(), 1);
        await(db->blockChannelMessageSender(publicSecret, "Bob"));
        await(db->blockChannelMessageSender(opsSecret, "Bob"));
        await(db->blockChannelMessageSender(opsSecret, "bob"));
        // Only the latest delivery is compared, as the number of deliveries in between is not
        // fixed. "Bob" and "bob" are two entries.
        QTRY_COMPARE(seen.last(), (QStringList{"Bob", "bob"}));

        await(db->unblockChannelMessageSender(publicSecret, "Bob"));
        await(db->unblockChannelMessageSender(publicSecret, "Bob"));   // not blocked any more: no failure
        QVERIFY(!await(db->getBlockedChannelMessageSender(publicSecret, "Bob")));
        QVERIFY(await(db->getBlockedChannelMessageSender(opsSecret, "Bob")));
        await(db->unblockChannelMessageSender(opsSecret, "bob"));
        QTRY_COMPARE(seen.last(), QStringList{"Bob"});
    }
};

// Gives a main with a QCoreApplication and no GUI. The moc file is included below because a class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(RepeatBlockStoreTest)
#include "tst_repeat_block_store.moc"
