/*
 * Exercises the contact and discovered-contact tables through the Database calls. The central rule
 * is that a record from the radio overwrites the radio's columns in an existing row, while names,
 * passwords, drafts and activity times set locally stay. Other tests cover skipping unchanged
 * writes, lookup by key prefix, exclusion lists, and conversations that outlast their contact. The
 * last two subscribe to queries and check that a report arrives when the watched result changes.
 * Each test works on the shared db member, which setUp creates and tearDown closes.
 */
#include "radio/exceptions/errors.h"
#include "radio/utils/clock.h"
#include "store/database/database.h"
#include "test_base.h"
#include "test_util.h"

#include <sqlite3.h>

namespace {

// The deletion test turns these digits back into bytes to store and query a conversation under the
// same owner.
const QString ownHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Builds a 32-byte key from a short hex prefix: "01" becomes the byte 01 followed by 31 fill
// bytes. The prefix must be at most 32 bytes, or the result is no longer key-sized.
QByteArray key(const char *hexPrefix, char fill = '\x55')
{
    QByteArray k = hex(hexPrefix);
    return k + QByteArray(32 - k.size(), fill);
}

// Gives each radio column a non-zero value, so that a later overwrite with zeros is visible. The
// path buffer is 64 bytes, 2 used and 62 zero, matching outPathLen.
ContactResponse record(const QByteArray &publicKey, const QString &name = QStringLiteral("Node"))
{
    ContactResponse r;
    r.publicKey = publicKey;
    r.type = 2;
    r.flags = 1;
    r.outPathLen = 2;
    r.outPath = QByteArray("\x0a\x0b", 2) + QByteArray(62, '\0');
    r.advName = name;
    r.lastAdvert = 1700000000;
    r.advLat = 52500000;
    r.advLon = -1250000;
    r.lastMod = 1700000100;
    return r;
}

} // namespace

class ContactStoreTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<Database> db;

    // The tests compare absolute row counts, so each has to begin with no contacts stored.
    void setUp() override { db = std::make_unique<Database>(ownHex); }
    void tearDown() override
    {
        // Closing is awaited while the object still exists; resetting first would leave nothing to
        // call close on.
        await(db->close());
        db.reset();
    }

private Q_SLOTS:
    void upsertReplacesRadioColumnsAndKeepsLocalOnes()
    {
        const QByteArray k = key("01");
        await(db->upsertContact(record(k)));
        // The update calls return the number of rows changed, so 1 proves that the key matched.
        QCOMPARE(await(db->renameContact(QStringLiteral("Base camp"), k)), 1);
        QCOMPARE(await(db->setRepeaterAdminPassword(k, QStringLiteral("admin-pw"))), 1);
        QCOMPARE(await(db->setRoomPassword(k, QStringLiteral("room-pw"))), 1);
        QCOMPARE(await(db->saveContactDraftMessageText(QStringLiteral("half a thought"), k)), 1);
        // A fixed clock lets the stored time be compared exactly further down.
        Clock::setSource([] { return qint64(1700000123456); });
        QCOMPARE(await(db->updateContactLastMessageSentOrReceivedAt(k)), 1);
        const Contact before = *await(db->getContact(k));

        // Each radio column except the key gets a new value, so one forgotten in the update would
        // show. The zeros and the -1 are real values and must be written, not taken as "not
        // given".
        ContactResponse changed = record(k, QStringLiteral("Renamed on air"));
        changed.type = 3;
        changed.flags = 0;
        changed.outPathLen = -1;
        changed.outPath = QByteArray(64, '\x7f');
        changed.lastAdvert = 1800000000;
        changed.advLat = 0;
        changed.advLon = 0;
        changed.lastMod = 1800000100;
        await(db->upsertContact(changed));

        const auto rows = await(db->getContacts());
        QCOMPARE(rows.size(), 1);
        const Contact &after = rows[0];
        // The same id means the row was updated in place. Deleting and inserting it again would
        // have lost the local columns checked next.
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.customName, QStringLiteral("Base camp"));
        QCOMPARE(after.repeaterAdminPassword, QStringLiteral("admin-pw"));
        QCOMPARE(after.roomPassword, QStringLiteral("room-pw"));
        QCOMPARE(after.draftMessageText, QStringLiteral("half a thought"));
        QCOMPARE(after.lastMessageSentOrReceivedAt, 1700000123456);
        QCOMPARE(after.type, 3);
        QCOMPARE(after.flags, 0);
        QCOMPARE(after.outPathLen, -1);
        QCOMPARE(after.outPath, QByteArray(64, '\x7f'));
        QCOMPARE(after.advName, QStringLiteral("Renamed on air"));
        QCOMPARE(after.lastAdvert, 1800000000);
        QCOMPARE(after.advLat, 0);
        QCOMPARE(after.advLon, 0);
        QCOMPARE(after.lastMod, 1800000100);
    }

    void listUpsertWritesEveryRecordAndKeepsLocalColumns()
    {
        const QByteArray a = key("01");
        const QByteArray b = key("02");
        await(db->upsertContact(record(a)));
        QCOMPARE(await(db->renameContact(QStringLiteral("Kept"), a)), 1);
        // One list holds both a stored contact and a new one, so update and insert happen in the
        // same call.
        await(db->upsertContacts({record(a, QStringLiteral("A again")), record(b, QStringLiteral("B"))}));
        const auto rows = await(db->getContacts());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].publicKey, a);
        QCOMPARE(rows[0].advName, QStringLiteral("A again"));
        QCOMPARE(rows[0].customName, QStringLiteral("Kept"));
        QCOMPARE(rows[1].advName, QStringLiteral("B"));
        // A list without records is accepted and removes nothing: the call adds and updates, it
        // does not make the table match the list.
        await(db->upsertContacts({}));
        QCOMPARE(await(db->getContacts()).size(), 2);
    }

    // Written again unchanged, a list writes nothing (no commit to wait for, no watch set off); any
    // changed radio column, a new contact or a repeated key is still written, the last one winning.
    void aListWrittenAgainWritesOnlyWhatChanged()
    {
        const QByteArray a = key("01");
        const QByteArray b = key("02");
        const QByteArray c = key("03");
        // SQLite's running total of rows inserted, updated or deleted on this connection. An
        // UPDATE that sets identical values still counts, so an unchanged total shows that no row
        // was written at all.
        const auto changes = [this] {
            return await(db->run([](SqliteConnection &connection) { return sqlite3_total_changes(connection.handle()); }));
        };
        // Zero coordinates must also compare as unchanged when the same record comes again.
        ContactResponse withoutPosition = record(b, QStringLiteral("B"));
        withoutPosition.advLat = 0;
        withoutPosition.advLon = 0;
        await(db->upsertContacts({record(a, QStringLiteral("A")), withoutPosition}));
        QCOMPARE(await(db->renameContact(QStringLiteral("Kept"), a)), 1);
        // Taken after the rename, so that local write is not counted. The rename also shows that a
        // differing local name does not make a contact count as changed.
        const int before = changes();
        await(db->upsertContacts({record(a, QStringLiteral("A")), withoutPosition}));
        QCOMPARE(changes(), before);

        ContactResponse heardAgain = record(a, QStringLiteral("A"));
        heardAgain.lastMod += 1;
        // Four writes are expected: heardAgain differs from the stored row, the older record for
        // the same key differs from heardAgain, the new key is inserted, and its second record
        // updates it. The record without position is skipped.
        await(db->upsertContacts({heardAgain, record(a, QStringLiteral("A")), withoutPosition,
                                  record(c, QStringLiteral("C first")), record(c, QStringLiteral("C last"))}));
        QCOMPARE(changes(), before + 4);
        const auto rows = await(db->getContacts());
        QCOMPARE(rows.size(), 3);
        // Back to the original value because the later record won. Comparing that record only with
        // the row as it stood before the list would have skipped it and left heardAgain's time in
        // place.
        QCOMPARE(rows[0].lastMod, record(a).lastMod);
        QCOMPARE(rows[0].customName, QStringLiteral("Kept"));
        QCOMPARE(rows[2].advName, QStringLiteral("C last"));
    }

    void localColumnsChangeOneAtATime()
    {
        const QByteArray k = key("01");
        await(db->upsertContact(record(k)));
        await(db->renameContact(QStringLiteral("Mine"), k));
        await(db->setRepeaterAdminPassword(k, QStringLiteral("a")));
        await(db->setRoomPassword(k, QStringLiteral("r")));

        // nullopt clears the column. The room password read back next shows that the neighbouring
        // column was not touched.
        QCOMPARE(await(db->setRepeaterAdminPassword(k, std::nullopt)), 1);
        Contact row = *await(db->getContact(k));
        QVERIFY(!row.repeaterAdminPassword);
        QCOMPARE(row.roomPassword, QStringLiteral("r"));

        // A null name removes the local name and leaves the advert name.
        QCOMPARE(await(db->renameContact(std::nullopt, k)), 1);
        row = *await(db->getContact(k));
        QVERIFY(!row.customName);
        QCOMPARE(row.advName, QStringLiteral("Node"));
        QCOMPARE(row.roomPassword, QStringLiteral("r"));

        // An unknown key changes nothing and is no failure.
        const QByteArray unknown = key("02");
        QCOMPARE(await(db->renameContact(QStringLiteral("x"), unknown)), 0);
        QCOMPARE(await(db->setRoomPassword(unknown, QStringLiteral("x"))), 0);
        QCOMPARE(await(db->saveContactDraftMessageText(QStringLiteral("x"), unknown)), 0);
    }

    void discoveredUpsertWritesAllElevenColumns()
    {
        const QByteArray k = key("0a");
        await(db->upsertDiscoveredContact(QByteArray("\x11\x22", 2), record(k)));
        const DiscoveredContact first = *await(db->getDiscoveredContact(k));
        QCOMPARE(first.advertPath, QByteArray("\x11\x22", 2));

        // The path is an argument of its own, apart from the record, so this call changes both the
        // name and the path of the existing row.
        await(db->upsertDiscoveredContact(std::nullopt, record(k, QStringLiteral("Later"))));
        const auto rows = await(db->getDiscoveredContact(k));
        QVERIFY(rows);
        QCOMPARE(rows->id, first.id);
        QVERIFY(!rows->advertPath);   // a null path replaces the stored one
        QCOMPARE(rows->advName, QStringLiteral("Later"));

        await(db->upsertDiscoveredContact(QByteArray(), record(k)));
        QCOMPARE(await(db->getDiscoveredContact(k))->advertPath, QByteArray());   // no hops is not "unknown"
        QVERIFY(!await(db->getDiscoveredContact(key("0b"))));
    }

    void prefixLookup_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QString>("expected");   // advert name, "" for none, "RangeError" for a failure

        // Both stored keys begin with these 4 bytes, so the prefix is ambiguous and the row stored
        // first wins.
        QTest::newRow("shared 4 bytes: first in table order") << hex("01020304") << "second key, stored first";
        // The fifth byte, aa, picks the key; the sixth, 55, is the fill byte that key() adds.
        QTest::newRow("6 bytes tell them apart") << hex("01020304aa55") << "first key, stored second";
        QTest::newRow("one byte") << hex("09") << "other";
        QTest::newRow("whole key") << key("01020304aa") << "first key, stored second";
        // A prefix of no bytes fits every key, so this too returns the first row instead of
        // failing.
        QTest::newRow("empty prefix: first row") << QByteArray() << "second key, stored first";
        // Four of the five bytes agree, but 05 meets neither aa nor bb; a partial match is no
        // match.
        QTest::newRow("no match") << hex("0102030405") << "";
        // The first 32 of these 33 bytes are a stored key, yet the length alone makes the lookup
        // fail with an exception instead of finding nothing.
        QTest::newRow("longer than a key") << (key("09") + QByteArray(1, '\0')) << "RangeError";
    }

    void prefixLookup()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(QString, expected);
        // Stored against key order, so that a sorted scan would answer differently.
        await(db->upsertContact(record(key("01020304bb"), QStringLiteral("second key, stored first"))));
        await(db->upsertContact(record(key("01020304aa"), QStringLiteral("first key, stored second"))));
        await(db->upsertContact(record(key("09"), QStringLiteral("other"))));

        if (expected == QLatin1String("RangeError")) {
            QVERIFY_THROWS_EXCEPTION(RangeError, await(db->getContactByPubKeyPrefix(prefix)));
            // The plain lookup below would throw again for this prefix, so the row ends here.
            return;
        }
        const auto found = await(db->getContactByPubKeyPrefix(prefix));
        QCOMPARE(found ? found->advName : QString(), expected);
    }

    void contactsNotInList_data()
    {
        QTest::addColumn<QList<QByteArray>>("listed");
        QTest::addColumn<QStringList>("expected");
        // Nothing listed means nothing excluded.
        QTest::newRow("empty list: every contact") << QList<QByteArray>{} << QStringList{"A", "B", "C"};
        QTest::newRow("one listed") << QList<QByteArray>{key("02")} << QStringList{"A", "C"};
        // Listed in another order than stored, which must not matter.
        QTest::newRow("all listed") << QList<QByteArray>{key("03"), key("01"), key("02")} << QStringList{};
        QTest::newRow("unknown key") << QList<QByteArray>{key("04")} << QStringList{"A", "B", "C"};
        // The single byte 01 starts A's key, but exclusion compares whole keys, so A is still
        // returned.
        QTest::newRow("prefix is not the key") << QList<QByteArray>{hex("01")} << QStringList{"A", "B", "C"};
    }

    void contactsNotInList()
    {
        QFETCH(QList<QByteArray>, listed);
        QFETCH(QStringList, expected);
        await(db->upsertContact(record(key("01"), "A")));
        await(db->upsertContact(record(key("02"), "B")));
        await(db->upsertContact(record(key("03"), "C")));
        QStringList names;
        for (const Contact &c : await(db->getContactsNotInList(listed)))
            names << c.advName;
        // Sorted because the order in which the query returns its rows is not part of this check.
        names.sort();
        QCOMPARE(names, expected);
    }

    void deletingAContactLeavesItsConversationAndDiscoveredEntry()
    {
        const QByteArray k = key("01");
        const QByteArray own = HexUtil::hexToBytes(ownHex);
        await(db->upsertContact(record(k)));
        await(db->upsertDiscoveredContact(std::nullopt, record(k)));
        ContactMessageRecvResponse message;
        // The message carries just the first 6 bytes of the sender's key, so the stored contact is
        // passed along with it when inserting.
        message.pubKeyPrefix = k.left(6);
        message.text = QStringLiteral("hello");
        message.senderTimestamp = 1000;
        await(db->insertIncomingContactMessage(own, *await(db->getContact(k)), message));

        await(db->deleteContactByPublicKey(k));
        await(db->deleteContactByPublicKey(k));   // gone already: no failure
        QVERIFY(!await(db->getContact(k)));
        QVERIFY(await(db->getDiscoveredContact(k)));

        // Adds the contact back after its row was deleted. The conversation is then queried by the
        // two public keys, not by a contact row id, which is why the old message is still found.
        await(db->upsertContact(record(k)));
        const auto conversation = await(db->select(db->contactMessages(), Database::getContactMessagesQuery(k, own)));
        QCOMPARE(conversation.size(), 1);
        QCOMPARE(conversation[0].text_, QStringLiteral("hello"));
    }

    void watchedContactFollowsItsRow()
    {
        const QByteArray k = key("01");
        QList<std::optional<Contact>> seen;
        // Declared after the list its callback writes to, so it is destroyed first when the test
        // ends.
        Subscription sub = db->watchContact(k, [&](const std::optional<Contact> &row) { seen << row; });
        // The first report gives the current result, here no row, without any write. Reports
        // arrive later, so the check runs the event loop until the count fits.
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(!seen[0]);

        await(db->upsertContact(record(key("02"))));   // another row: the result stays null
        await(db->upsertContact(record(k)));
        // Two writes to the table but one new report. Had the write for the other key been
        // reported as well, seen[1] would hold no contact.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1]->advName, QStringLiteral("Node"));

        await(db->renameContact(QStringLiteral("Mine"), k));
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen[2]->customName, QStringLiteral("Mine"));

        await(db->deleteContactByPublicKey(k));
        QTRY_COMPARE(seen.size(), 4);
        QVERIFY(!seen[3]);
    }

    void watchedListsFollowTheirTables()
    {
        QList<qsizetype> contactCounts, discoveredCounts;
        QList<std::optional<DiscoveredContact>> oneDiscovered;
        Subscription contacts = db->watchContacts([&](const QList<Contact> &rows) { contactCounts << rows.size(); });
        Subscription discovered =
            db->watchDiscoveredContacts([&](const QList<DiscoveredContact> &rows) { discoveredCounts << rows.size(); });
        Subscription single = db->watchDiscoveredContact(
            key("02"), [&](const std::optional<DiscoveredContact> &row) { oneDiscovered << row; });
        // The first reports are awaited before anything is written, so that each watch is known to
        // have delivered its starting result and the later counts can be exact.
        QTRY_COMPARE(contactCounts, QList<qsizetype>{0});
        QTRY_COMPARE(discoveredCounts, QList<qsizetype>{0});
        QTRY_COMPARE(oneDiscovered.size(), 1);

        await(db->upsertContact(record(key("01"))));
        QTRY_COMPARE(contactCounts, (QList<qsizetype>{0, 1}));

        await(db->upsertDiscoveredContact(std::nullopt, record(key("01"))));
        await(db->upsertDiscoveredContact(hex("aa"), record(key("02"))));
        // Only the latest count is checked, which leaves open whether the two writes arrive as one
        // report or as two.
        QTRY_COMPARE(discoveredCounts.last(), 2);
        // The write for key 01 did not alter this watch's result, so just the one for key 02 adds
        // a report.
        QTRY_COMPARE(oneDiscovered.size(), 2);
        QCOMPARE(oneDiscovered[1]->advertPath, hex("aa"));

        // Deletion here goes by row id, so the id has to be looked up from the key first.
        const qint64 firstId = (*await(db->getDiscoveredContact(key("01")))).id;
        await(db->deleteDiscoveredContactById(firstId));
        QTRY_COMPARE(discoveredCounts.last(), 1);
        QVERIFY(await(db->getDiscoveredContact(key("02"))));
        await(db->deleteAllDiscoveredContacts());
        QTRY_COMPARE(discoveredCounts.last(), 0);
        // Three reports in all: no row, the row, no row. Deleting the entry for key 01 added none.
        QTRY_COMPARE(oneDiscovered.size(), 3);
        QVERIFY(!oneDiscovered[2]);
        QCOMPARE(contactCounts.last(), 1);   // the contact list is another table
    }
};

QTEST_GUILESS_MAIN(ContactStoreTest)
#include "tst_contact_store.moc"
