/*
 * Runs the direct-message queries of Database on a file of its own identity, with a clock that
 * stands still until a test moves it. Outgoing rows start as "sending", and their acknowledgement
 * code is remembered in AckCodeManager together with the row id and the database name. A later
 * acknowledgement looks the code up there and marks the row delivered, while a time-out marks it
 * failed. AckCodeManager, MemoryLogger and Clock are shared by the whole process, so setUp resets
 * them before it opens the database.
 */
#include "failing_vfs.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "store/database/database.h"
#include "store/database/sqlite_connection.h"
#include "store/manager/ack_code_manager.h"
#include "test_base.h"
#include "test_util.h"

namespace {

const QString ownHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// Differs from ownHex in the first byte only.
const QString otherIdentityHex = QStringLiteral("ff112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QByteArray own = HexUtil::hexToBytes(ownHex);
const QByteArray friendKey = QByteArray(32, '\x0f');
const QByteArray strangerKey = QByteArray(32, '\x0e');

// Sets just the key, which is enough for the intake calls below. Tests that need a stored contact
// insert one through ContactsCompanion.
Contact contactRow(const QByteArray &publicKey)
{
    Contact c;
    c.publicKey = publicKey;
    return c;
}

// Two calls with the same text give equal messages, which the duplicate tests rely on. The prefix
// is the friend's even when a test passes the stranger as contact, so the stored sender has to
// come from the contact.
ContactMessageRecvResponse received(const QString &text, uint32_t senderTimestamp = 1000, int txtType = 0)
{
    ContactMessageRecvResponse m;
    m.pubKeyPrefix = friendKey.left(6);
    m.pathLen = 1;
    m.txtType = txtType;
    m.senderTimestamp = senderTimestamp;
    m.text = text;
    m.snr = 6.5;
    return m;
}

// Stands for the radio's answer to a send; only the code differs between calls.
SentResponse sent(uint32_t ackCode)
{
    SentResponse s;
    s.sendResult = 1;
    s.expectedAckCrc = ackCode;
    s.suggestedTimeoutMillis = 5000;
    return s;
}

// Matches anywhere in a line and keeps the order of logging, so at(0) is the earliest match.
QStringList logLinesWith(const QString &part)
{
    QStringList found;
    for (const QString &line : MemoryLogger::lines())
        if (line.contains(part))
            found << line;
    return found;
}

} // namespace

class MessageStoreTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<Database> db;
    // In milliseconds, while sender timestamps are in seconds.
    qint64 now = 1700000000000;

    void setUp() override
    {
        AckCodeManager::clear();
        MemoryLogger::clear();
        now = 1700000000000;
        // The function reads the member at each call, so assigning to now is enough to move the
        // time for the open database.
        Clock::setSource([this] { return now; });
        db = std::make_unique<Database>(ownHex);
    }
    // Closing is awaited before the object goes away. The test for null covers a run in which no
    // database is open at this point.
    void tearDown() override
    {
        if (db)
            await(db->close());
        db.reset();
    }

    // Dereferences the result without a check, so the row must exist. Tests for a deleted row call
    // getContactMessageById themselves.
    ContactMessage row(qint64 id) { return *await(db->getContactMessageById(id)); }

    /** A first attempt as the conversation screen stores it, with its code remembered. */
    qint64 sendToFriend(const QString &text, uint32_t ackCode)
    {
        // The row comes first because the code is remembered with its id. Without the second step
        // an acknowledgement would not find the message; tests that need no acknowledgement insert
        // directly.
        const qint64 id = await(db->insertOutgoingContactMessage(0, friendKey, own, 1000, sent(ackCode), text, 0, 3));
        AckCodeManager::rememberContactMessageAckCode(id, ackCode, db->name());
        return id;
    }

private Q_SLOTS:
    void outgoingRowColumns_data()
    {
        QTest::addColumn<qint64>("txtType");
        QTest::addColumn<std::optional<qint64>>("maxAttempts");
        QTest::newRow("conversation message") << qint64(0) << std::optional<qint64>(3);
        QTest::newRow("command line, no attempts planned") << qint64(1) << std::optional<qint64>();
    }

    void outgoingRowColumns()
    {
        QFETCH(qint64, txtType);
        QFETCH(std::optional<qint64>, maxAttempts);
        // The sender time is one second before the clock, so a mix-up of the senderTimestamp and
        // timestamp columns would show. The code is 4275878552, which would read as -19088744 in a
        // signed 32-bit number.
        const qint64 id = await(db->insertOutgoingContactMessage(0, friendKey, own, 1699999999, sent(0xfedcba98),
                                                                 QStringLiteral("hi"), txtType, maxAttempts));
        const ContactMessage m = row(id);
        QCOMPARE(m.status, QStringLiteral("sending"));
        QCOMPARE(m.from, ownHex);
        QCOMPARE(m.to, HexUtil::bytesToHex(friendKey));
        QCOMPARE(m.attempt, 0);
        QCOMPARE(m.maxAttempts, maxAttempts);
        QCOMPARE(m.senderTimestamp, 1699999999);
        QCOMPARE(m.timestamp, now);
        QCOMPARE(m.txtType, txtType);
        QCOMPARE(m.expectedAckCrc, qint64(0xfedcba98));   // unsigned 32-bit, not negative
        QCOMPARE(m.sendResult, 1);
        // These columns belong to received, delivered or failed rows and stay null on a fresh
        // send.
        QVERIFY(!m.pathLen && !m.snr && !m.rtt && !m.error && !m.roomPostAuthorPubKeyPrefix);
    }

    void incomingRowColumns_data()
    {
        QTest::addColumn<int>("pathLen");
        QTest::addColumn<std::optional<double>>("snr");
        QTest::addColumn<std::optional<QByteArray>>("author");
        QTest::addColumn<qint64>("storedPathLen");
        QTest::addColumn<std::optional<QString>>("storedAuthor");
        QTest::newRow("two hops") << 2 << std::optional<double>(7.25) << std::optional<QByteArray>() << qint64(2)
                                  << std::optional<QString>();
        // Both forms of a flooded path end up as the same stored value: -1 stays -1, and 255
        // becomes -1.
        QTest::newRow("flood as read (-1)") << -1 << std::optional<double>() << std::optional<QByteArray>() << qint64(-1)
                                            << std::optional<QString>();
        QTest::newRow("flood as the raw byte 255") << 255 << std::optional<double>() << std::optional<QByteArray>()
                                                   << qint64(-1) << std::optional<QString>();
        QTest::newRow("room post") << 0 << std::optional<double>(-3.5) << std::optional<QByteArray>(hex("a1b2c3d4"))
                                   << qint64(0) << std::optional<QString>("a1b2c3d4");
    }

    void incomingRowColumns()
    {
        QFETCH(int, pathLen);
        QFETCH(std::optional<double>, snr);
        QFETCH(std::optional<QByteArray>, author);
        QFETCH(qint64, storedPathLen);
        QFETCH(std::optional<QString>, storedAuthor);
        // A row with an author becomes a message of text type 2, the others type 0. The author
        // goes in as four bytes and is stored as hex text.
        ContactMessageRecvResponse m = received(QStringLiteral("hey"), 1234, author ? 2 : 0);
        m.pathLen = pathLen;
        m.snr = snr;
        m.roomPostAuthorPubKeyPrefix = author;
        const ContactMessage r = row(await(db->insertIncomingContactMessage(own, contactRow(friendKey), m)));
        QCOMPARE(r.status, QStringLiteral("received"));
        QCOMPARE(r.from, HexUtil::bytesToHex(friendKey));
        QCOMPARE(r.to, ownHex);
        QCOMPARE(r.pathLen, storedPathLen);
        QCOMPARE(r.snr, snr);
        QCOMPARE(r.roomPostAuthorPubKeyPrefix, storedAuthor);
        QCOMPARE(r.senderTimestamp, 1234);
        QCOMPARE(r.text_, QStringLiteral("hey"));
        QCOMPARE(r.timestamp, now);
        // The columns of the sending side stay null on a received row.
        QVERIFY(!r.attempt && !r.maxAttempts && !r.expectedAckCrc && !r.sendResult && !r.rtt && !r.error);
    }

    // A message counts as known when identity, contact, text type, sender time and text all agree.
    // Path and SNR are left out, since the same message can arrive again by another way.
    void duplicateTest_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("known");
        QTest::newRow("same message") << "" << true;
        QTest::newRow("other path and SNR") << "path" << true;
        QTest::newRow("other sender time") << "time" << false;
        QTest::newRow("other text") << "text" << false;
        QTest::newRow("other text type") << "type" << false;
        QTest::newRow("other contact") << "contact" << false;
        QTest::newRow("for another identity") << "own" << false;
    }

    void duplicateTest()
    {
        QFETCH(QString, change);
        QFETCH(bool, known);
        await(db->insertIncomingContactMessage(own, contactRow(friendKey), received("hello")));
        // The own sent message with the same text is no received one.
        await(db->insertOutgoingContactMessage(0, friendKey, own, 1000, sent(1), "hello", 0));

        ContactMessageRecvResponse m = received("hello");
        Contact from = contactRow(friendKey);
        QByteArray to = own;
        if (change == "path") {
            m.pathLen = 5;
            m.snr = -1;
        } else if (change == "time") {
            m.senderTimestamp = 1001;
        } else if (change == "text") {
            // Differs in one capital letter only: the comparison of texts is case-sensitive.
            m.text = "Hello";
        } else if (change == "type") {
            m.txtType = 2;
        } else if (change == "contact") {
            // The message still carries the friend's prefix, so the answer must depend on the
            // contact that is passed.
            from = contactRow(strangerKey);
        } else if (change == "own") {
            to = strangerKey;
        }
        QCOMPARE(await(db->hasAlreadyReceivedIncomingContactMessage(to, from, m)), known);
    }

    void duplicateTestToleratesTwoStoredCopies()
    {
        // A file from before the test could hold the same message twice; the intake must go on.
        await(db->insertIncomingContactMessage(own, contactRow(friendKey), received("twice")));
        // The insert itself does not refuse a duplicate; callers have to ask
        // hasAlreadyReceivedIncomingContactMessage first. That query must cope with two matching
        // rows.
        await(db->insertIncomingContactMessage(own, contactRow(friendKey), received("twice")));
        QVERIFY(await(db->hasAlreadyReceivedIncomingContactMessage(own, contactRow(friendKey), received("twice"))));
    }

    void laterAttemptWritesAttemptAndCodeOnly()
    {
        const qint64 id = sendToFriend("retry me", 111);
        const ContactMessage first = row(id);
        now += 5000;
        await(db->updateContactMessage(1, 222, id));
        // Starting from the stored row and changing two fields makes the comparison cover every
        // other column too. The timestamp, for one, must stay although the clock has moved on by
        // five seconds.
        ContactMessage expected = first;
        expected.attempt = 1;
        expected.expectedAckCrc = 222;
        QCOMPARE(row(id), expected);
        await(db->updateContactMessage(2, 333, id + 100));   // no such row: nothing, no failure
    }

    void failedOnlyWhileSending()
    {
        const qint64 sending = sendToFriend("a", 1);
        const qint64 delivered = sendToFriend("b", 2);
        await(db->setMessageDeliveredByAckCode(2));
        // Drops the lines of the preparation, so that only the three calls below are counted.
        MemoryLogger::clear();

        await(db->setMessageFailedById(sending));
        await(db->setMessageFailedById(delivered));
        await(db->setMessageFailedById(999));
        QCOMPARE(row(sending).status, QStringLiteral("failed"));
        QCOMPARE(row(sending).error, QStringLiteral("timeout"));
        QCOMPARE(row(delivered).status, QStringLiteral("delivered"));
        QVERIFY(!row(delivered).error);
        // A line is logged for each call, even where the row was already delivered or does not
        // exist.
        QCOMPARE(logLinesWith("[Database] setMessageFailedById: id=").size(), 3);
        QVERIFY(logLinesWith("[Database] setMessageFailedById: id=").at(0).endsWith(
            "[Database] setMessageFailedById: id=" + QString::number(sending)));
    }

    void lateAcknowledgementMarksAFailedMessageDelivered()
    {
        // The code is 2147483649, just above the signed 32-bit range; the log line below must show
        // it unsigned.
        const qint64 id = sendToFriend("late", 0x80000001);
        await(db->setMessageFailedById(id));
        MemoryLogger::clear();
        await(db->setMessageDeliveredByAckCode(0x80000001));
        const ContactMessage m = row(id);
        QCOMPARE(m.status, QStringLiteral("delivered"));
        // The "timeout" written by the failure is removed, so a delivered row carries no error.
        QVERIFY(!m.error);
        QVERIFY(!m.rtt);
        const QStringList lines = logLinesWith("setMessageDeliveredByAckCode");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith("[Database] setMessageDeliveredByAckCode: ackCode=2147483649 contactMessageId="
                                   + QString::number(id)),
                 qPrintable(lines[0]));

        // The entry was taken: the same code again, or an unknown one, does nothing and logs nothing.
        await(db->setMessageFailedById(id));
        // Cleared after the failing call, so the empty result below speaks for the two
        // acknowledgements alone.
        MemoryLogger::clear();
        await(db->setMessageDeliveredByAckCode(0x80000001));
        await(db->setMessageDeliveredByAckCode(12345));
        QCOMPARE(row(id).status, QStringLiteral("delivered"));   // failing a delivered message changed nothing
        QVERIFY(logLinesWith("setMessageDeliveredByAckCode").isEmpty());
    }

    // A confirmation whose write the file refuses is not lost with its code: the delivery stays
    // pending (the sender reads it there) and is written once the file takes it.
    void aDeliveryTheFileRefusesStaysPendingUntilWritten_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("the file held by another program") << true;
        QTest::newRow("a disk whose writes fail") << false;
    }
    void aDeliveryTheFileRefusesStaysPendingUntilWritten()
    {
        QFETCH(bool, held);
        // Must come before the database is opened again, because an SQLite connection gets its
        // file layer when it is opened.
        FailingVfs::install();
        // A short busy time-out: a held file fails a statement at once.
        await(db->close());
        Clock::setTimeoutScale(0.01);
        db = std::make_unique<Database>(ownHex);
        // Set back at once, so the shortened time applies only around the opening of this
        // database.
        Clock::setTimeoutScale(1.0);
        const qint64 id = sendToFriend("on my way", 42);
        const qint64 other = sendToFriend("and another", 43);
        // A second connection to the same file. In the first case its exclusive transaction keeps
        // the database from writing until the rollback.
        SqliteConnection holder(db->path());
        const auto cause = [&](bool on) {
            if (held)
                holder.execute(on ? QStringLiteral("BEGIN EXCLUSIVE") : QStringLiteral("ROLLBACK"));
            else
                FailingVfs::failWrites(on);
        };
        // A failed check returns from the test early. The destructor still switches the write
        // failures off, as they would otherwise reach the tests that follow.
        struct CauseEnds {
            ~CauseEnds() { FailingVfs::failWrites(false); }
        } causeEnds;
        cause(true);
        // The caller sees the error, yet the delivery is noted for this row alone; the other
        // message stays unconfirmed.
        QVERIFY_THROWS_EXCEPTION(StoreError, await(db->setMessageDeliveredByAckCode(42)));
        QVERIFY(db->isDeliveryPending(id));
        QVERIFY(!db->isDeliveryPending(other));
        // While the file refuses, nothing is written and nothing is let go.
        QVERIFY_THROWS_EXCEPTION(StoreError, await(db->writePendingDeliveries()));
        QVERIFY(db->hasPendingDeliveries());

        cause(false);
        // Writes what was noted without a second acknowledgement. Only row 42's message changes,
        // and the one with code 43 is still "sending".
        await(db->writePendingDeliveries());
        QVERIFY(!db->hasPendingDeliveries());
        QCOMPARE(row(id).status, QStringLiteral("delivered"));
        QCOMPARE(row(other).status, QStringLiteral("sending"));
        // A delivery the file takes at once is never pending afterwards.
        await(db->setMessageDeliveredByAckCode(43));
        QVERIFY(!db->hasPendingDeliveries());
        QCOMPARE(row(other).status, QStringLiteral("delivered"));
    }

    void fiftyFirstCodePushesOutTheOldest()
    {
        QList<qint64> ids;
        // The codes run from 5001 to 5051, and the list holds 50. Remembering 5051 drops 5001, so
        // its acknowledgement below finds nothing, while 5002 is the oldest one left.
        for (uint32_t code = 1; code <= 51; ++code)
            ids << sendToFriend(QString::number(code), 5000 + code);
        await(db->setMessageDeliveredByAckCode(5001));
        await(db->setMessageDeliveredByAckCode(5002));
        QCOMPARE(row(ids[0]).status, QStringLiteral("sending"));
        QCOMPARE(row(ids[1]).status, QStringLiteral("delivered"));
    }

    void codesMatchOnlyInTheirIdentitysDatabase()
    {
        // Both files have a message with id 1; the code was remembered for this identity only.
        auto other = std::make_unique<Database>(otherIdentityHex);
        const qint64 otherId = await(other->insertOutgoingContactMessage(0, friendKey, HexUtil::hexToBytes(otherIdentityHex),
                                                                         1000, sent(77), "theirs", 0, 3));
        const qint64 id = sendToFriend("mine", 77);
        // Equal ids are what makes this test meaningful: a lookup that ignored the database name
        // would mark the wrong identity's row as delivered.
        QCOMPARE(otherId, id);

        await(other->setMessageDeliveredByAckCode(77));
        QCOMPARE(await(other->getContactMessageById(otherId))->status, QStringLiteral("sending"));
        // The foreign acknowledgement must not use up the entry, or the right database could no
        // longer match it.
        QCOMPARE(AckCodeManager::expectedAckCodes().size(), 1);   // still waiting for its own identity
        await(other->close());
        other.reset();

        // A switch away and back: the list outlives the database object.
        await(db->close());
        db = std::make_unique<Database>(ownHex);
        await(db->setMessageDeliveredByAckCode(77));
        QCOMPARE(row(id).status, QStringLiteral("delivered"));
    }

    void unreadCountsAndOldestUnread_data()
    {
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("oldestUnread");   // "" for none
        // Stored at 100 (received r1), 200 (own o1), 300 (received r2), 400 (own o2).
        QTest::newRow("never read") << qint64(0) << 2 << "r1";
        // The count takes received messages only, but the oldest unread may be an own one. With a
        // last read time of 100, r1 is read, o1 at 200 is the oldest, and only r2 at 300 is
        // counted.
        QTest::newRow("equal time is read") << qint64(100) << 1 << "o1";
        QTest::newRow("between own and received") << qint64(250) << 1 << "r2";
        QTest::newRow("only the own message is later") << qint64(300) << 0 << "o2";
        QTest::newRow("all read") << qint64(400) << 0 << "";
    }

    void unreadCountsAndOldestUnread()
    {
        QFETCH(qint64, lastRead);
        QFETCH(int, unread);
        QFETCH(QString, oldestUnread);
        // Rows are stamped with the clock when stored, so moving it before each insert places them
        // in time.
        const auto at = [this](qint64 ms) { now = ms; };
        at(100);
        await(db->insertIncomingContactMessage(own, contactRow(friendKey), received("r1", 1)));
        at(200);
        await(db->insertOutgoingContactMessage(0, friendKey, own, 2, sent(1), "o1", 0));
        at(300);
        await(db->insertIncomingContactMessage(own, contactRow(friendKey), received("r2", 3)));
        // Another conversation, later than everything: never counted here.
        await(db->insertIncomingContactMessage(own, contactRow(strangerKey), received("s1", 4)));
        at(400);
        await(db->insertOutgoingContactMessage(0, friendKey, own, 5, sent(2), "o2", 0));

        QCOMPARE(await(db->getUnreadContactMessagesCount(friendKey, lastRead, own)), unread);
        const auto oldest = await(db->getOldestUnreadContactMessage(friendKey, lastRead, own));
        QCOMPARE(oldest ? oldest->text_ : QString(), oldestUnread);

        // The one-query form agrees, for a contact with a read state and one without.
        if (lastRead > 0) {
            // Marks the friend as read at exactly lastRead. With 0 no row is written, and the
            // missing read state must count like a time of 0.
            at(lastRead);
            await(db->updateContactMessagesReadState(friendKey));
        }
        // Empty until the first callback, which tells "not called yet" from an empty result. It is
        // declared before the subscription and so outlives it, as the callback writes to it.
        std::optional<QHash<QString, int>> counts;
        Subscription sub = db->watchUnreadContactMessageCounts(own, [&](const QHash<QString, int> &c) { counts = c; });
        QTRY_VERIFY(counts.has_value());
        QHash<QString, int> expected{{HexUtil::bytesToHex(strangerKey), 1}};
        // A contact without unread messages is absent from the result; it is not listed with 0.
        if (unread > 0)
            expected.insert(HexUtil::bytesToHex(friendKey), unread);
        QCOMPARE(*counts, expected);
    }

    void readStateIsOneRowPerContact()
    {
        QList<std::optional<ContactMessagesReadStateData>> seen;
        Subscription sub = db->watchContactMessagesReadState(
            friendKey, [&](const std::optional<ContactMessagesReadStateData> &s) { seen << s; });
        QTRY_COMPARE(seen.size(), 1);
        // The first call reports the present state even when there is no row yet.
        QVERIFY(!seen[0]);

        await(db->updateContactMessagesReadState(friendKey));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1]->contactPublicKey, HexUtil::bytesToHex(friendKey));
        QCOMPARE(seen[1]->lastReadTimestamp, now);

        now += 10;
        // A change for another contact comes first: the third value seen must be the friend's own
        // update.
        await(db->updateContactMessagesReadState(strangerKey));
        await(db->updateContactMessagesReadState(friendKey));
        QTRY_COMPARE(seen.size(), 3);
        // The same id shows that the row was updated in place and not added again.
        QCOMPARE(seen[2]->id, seen[1]->id);
        QCOMPARE(seen[2]->lastReadTimestamp, now);
        QCOMPARE(await(db->select(db->contactMessagesReadState())).size(), 2);
        QCOMPARE(await(db->getContactMessagesReadState(friendKey)), seen[2]);
    }

    void watchedConversationIsNewestFirstInBothDirections()
    {
        QList<QStringList> seen;
        Subscription sub = db->watchContactMessages(friendKey, own, [&](const QList<ContactMessage> &rows) {
            QStringList texts;
            for (const ContactMessage &m : rows)
                texts << m.text_;
            seen << texts;
        });
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(seen[0].isEmpty());

        await(db->insertIncomingContactMessage(own, contactRow(friendKey), received("in", 1)));
        // Text type 1 belongs to the conversation as well. The clock stands still, so both rows
        // carry the same timestamp, and the later one must still come first.
        await(db->insertOutgoingContactMessage(0, friendKey, own, 2, sent(1), "out", 1));
        await(db->insertIncomingContactMessage(own, contactRow(strangerKey), received("elsewhere", 3)));
        await(db->insertOutgoingContactMessage(0, strangerKey, own, 4, sent(2), "elsewhere too", 0));
        // Looks at the last list and not at the number of calls, since the inserts may be reported
        // one by one or together.
        QTRY_COMPARE(seen.last(), (QStringList{"out", "in"}));
    }

    void deletingAConversationKeepsTheContactsValuesAndReadState()
    {
        Contact friendRow = contactRow(friendKey);
        // The contact must be stored first: the two updates below return the number of rows
        // changed, and each expects 1.
        await(db->insert(db->contacts(), ContactsCompanion::insert(friendKey, 1, 0, -1, QByteArray(64, '\0'), "F", 0, 0, 0, 0)));
        await(db->insertIncomingContactMessage(own, friendRow, received("in")));
        const qint64 out = await(db->insertOutgoingContactMessage(0, friendKey, own, 2, sent(1), "out", 0));
        await(db->insertIncomingContactMessage(own, contactRow(strangerKey), received("keep")));
        QCOMPARE(await(db->updateContactLastMessageSentOrReceivedAt(friendKey)), 1);
        QCOMPARE(await(db->saveContactDraftMessageText("draft", friendKey)), 1);
        await(db->updateContactMessagesReadState(friendKey));

        await(db->deleteContactMessageById(out));
        QVERIFY(!await(db->getContactMessageById(out)));
        // Removes the messages of this pair of keys, after the single one above; the stranger's
        // message is the one row that remains.
        await(db->deleteContactMessageHistory(friendKey, own));
        QVERIFY(await(db->select(db->contactMessages(), Database::getContactMessagesQuery(friendKey, own))).isEmpty());
        QCOMPARE(await(db->select(db->contactMessages())).size(), 1);
        const Contact c = *await(db->getContact(friendKey));
        // The contact's last-message time is not recalculated when its messages are gone.
        QCOMPARE(c.lastMessageSentOrReceivedAt, now);
        QCOMPARE(c.draftMessageText, QStringLiteral("draft"));
        QVERIFY(await(db->getContactMessagesReadState(friendKey)));
    }

    void draftsAreSavedPerContactAndClearedTogether()
    {
        const auto add = [&](const QByteArray &k) {
            await(db->insert(db->contacts(), ContactsCompanion::insert(k, 1, 0, -1, QByteArray(64, '\0'), "N", 0, 0, 0, 0)));
        };
        add(friendKey);
        add(strangerKey);
        await(db->saveContactDraftMessageText("one", friendKey));
        await(db->saveContactDraftMessageText("", strangerKey));   // empty is kept as empty, not null
        QCOMPARE(await(db->getContact(strangerKey))->draftMessageText, QString(""));
        QCOMPARE(await(db->getContact(friendKey))->draftMessageText, QStringLiteral("one"));
        // Both rows count as cleared, the empty draft too, because it was stored as a value.
        // Afterwards both are null.
        QCOMPARE(await(db->clearAllContactDraftMessages()), 2);
        QVERIFY(!await(db->getContact(friendKey))->draftMessageText);
        QVERIFY(!await(db->getContact(strangerKey))->draftMessageText);
    }
};

QTEST_GUILESS_MAIN(MessageStoreTest)
#include "tst_message_store.moc"
