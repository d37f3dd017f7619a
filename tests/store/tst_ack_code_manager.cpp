/*
 * Drives the static store of AckCodeManager, which ties expected ack codes to contact message ids
 * within an identity, and its list of confirmations that came in before their code. Remembering a
 * code also reports whether such a confirmation was waiting, and looking a code up removes the
 * entry it returns. Because this state is static and shared by the tests, setUp empties it
 * together with the captured log.
 */
#include "radio/logging/app_logger.h"
#include "store/manager/ack_code_manager.h"
#include "test_base.h"

namespace {

const QString alice = QStringLiteral("aa00000000000000000000000000000000000000000000000000000000000000");
const QString bob = QStringLiteral("bb00000000000000000000000000000000000000000000000000000000000000");

// A successful lookup removes its entry, so the order of take() calls is part of what a test
// checks, and repeating one can give another id or nothing.
std::optional<qint64> take(qint64 code, const QString &identity = alice)
{
    return AckCodeManager::findContactMessageIdByAckCode(code, identity);
}

} // namespace

class AckCodeManagerTest : public TestBase
{
    Q_OBJECT

    void setUp() override
    {
        AckCodeManager::clear();
        MemoryLogger::clear();
    }

private Q_SLOTS:
    void newestEntryOfACodeIsTakenFirstAndOnlyOnce()
    {
        AckCodeManager::rememberContactMessageAckCode(1, 0xdeadbeef, alice);
        AckCodeManager::rememberContactMessageAckCode(2, 0xdeadbeef, alice);
        AckCodeManager::rememberContactMessageAckCode(2, 0xdeadbeef, alice);   // an equal pair stands twice
        AckCodeManager::rememberContactMessageAckCode(3, 7, alice);

        // Newest first, the ids for this code are 2, 2 and 1. One take removes one entry, not both
        // equal ones, so 3 of the 4 entries remain.
        QCOMPARE(take(0xdeadbeef), 2);
        QCOMPARE(AckCodeManager::expectedAckCodes().size(), 3);
        QCOMPARE(take(0xdeadbeef), 2);
        QCOMPARE(take(0xdeadbeef), 1);
        QCOMPARE(take(0xdeadbeef), std::nullopt);
        // The other code was never touched.
        QCOMPARE(AckCodeManager::expectedAckCodes().size(), 1);
        QCOMPARE(take(7), 3);
    }

    void unknownCodeChangesNothing()
    {
        AckCodeManager::rememberContactMessageAckCode(1, 10, alice);
        // Remembering writes a log line, so the log is emptied here to leave just what taking
        // would add.
        MemoryLogger::clear();
        QCOMPARE(take(11), std::nullopt);
        QCOMPARE(AckCodeManager::expectedAckCodes().size(), 1);
        QVERIFY(MemoryLogger::lines().isEmpty());   // taking logs nothing, found or not
        QCOMPARE(take(10), 1);
        QVERIFY(MemoryLogger::lines().isEmpty());
    }

    void keepsTheNewestFifty()
    {
        // Stores ids 1 to 51 under codes 1001 to 1051, one entry more than is kept. Id 1 drops
        // out, and the list runs from 51 down to 2.
        for (qint64 i = 1; i <= 51; ++i)
            AckCodeManager::rememberContactMessageAckCode(i, 1000 + i, alice);
        const auto codes = AckCodeManager::expectedAckCodes();
        QCOMPARE(codes.size(), 50);
        QCOMPARE(codes.first().contactMessageId, 51);
        QCOMPARE(codes.last().contactMessageId, 2);
        QCOMPARE(take(1001), std::nullopt);   // pushed out by the 51st
        QCOMPARE(take(1002), 2);
        QCOMPARE(take(1051), 51);
    }

    void codeMatchesOnlyInItsIdentity()
    {
        AckCodeManager::rememberContactMessageAckCode(5, 42, alice);
        AckCodeManager::rememberContactMessageAckCode(9, 42, bob);
        AckCodeManager::rememberContactMessageAckCode(6, 42, alice);
        // Bob's entry lies between two of alice's, so taking the newest entry for code 42 without
        // checking the identity would give 6.
        QCOMPARE(take(42, bob), 9);
        QCOMPARE(take(42, bob), std::nullopt);   // alice's entries are not bob's
        QCOMPARE(take(42, alice), 6);
        QCOMPARE(take(42, alice), 5);
    }

    void aConfirmationBeforeItsCodeIsRememberedIsKeptForItsIdentityOnce()
    {
        AckCodeManager::keepUnmatchedConfirmation(42, alice);
        AckCodeManager::keepUnmatchedConfirmation(43, alice);
        // The result is true when a waiting confirmation matches both code and identity. A refusal
        // for bob must leave alice's confirmation in place for the next call.
        QVERIFY(!AckCodeManager::rememberContactMessageAckCode(1, 42, bob));   // another identity's code
        QVERIFY(AckCodeManager::rememberContactMessageAckCode(2, 42, alice));
        QVERIFY(!AckCodeManager::rememberContactMessageAckCode(3, 42, alice));   // that confirmation was taken
        QVERIFY(AckCodeManager::rememberContactMessageAckCode(4, 43, alice));
        // The codes themselves are remembered as always, for the caller's delivery to find.
        QCOMPARE(take(42), 3);
        QCOMPARE(take(42), 2);
        QCOMPARE(take(42, bob), 1);

        // Only the newest 50 confirmations are kept.
        for (qint64 code = 1000; code <= 1050; ++code)
            AckCodeManager::keepUnmatchedConfirmation(code, alice);
        // Codes 1000 to 1050 are 51 confirmations, so 1000 was pushed out and 1001 is the oldest
        // one left.
        QVERIFY(!AckCodeManager::rememberContactMessageAckCode(5, 1000, alice));
        QVERIFY(AckCodeManager::rememberContactMessageAckCode(6, 1001, alice));
        AckCodeManager::clear();
        // 1050 was the newest confirmation and still waiting, so a false here shows that clear()
        // drops confirmations as well as codes.
        QVERIFY(!AckCodeManager::rememberContactMessageAckCode(7, 1050, alice));
    }

    void rememberingLogsIdAndCode()
    {
        // The largest unsigned 32-bit value; squeezed into a signed 32-bit integer it would be
        // logged as -1.
        AckCodeManager::rememberContactMessageAckCode(17, 4294967295LL, alice);
        const QStringList lines = MemoryLogger::lines();
        QCOMPARE(lines.size(), 1);
        // Compares the end of the line, so whatever the logger puts in front of the message does
        // not matter.
        QVERIFY2(lines[0].endsWith(
                     "[AckCodeManager] rememberContactMessageAckCode: contactMessageId=17, expectedAckCode=4294967295"),
                 qPrintable(lines[0]));
    }
};

QTEST_GUILESS_MAIN(AckCodeManagerTest)
#include "tst_ack_code_manager.moc"
