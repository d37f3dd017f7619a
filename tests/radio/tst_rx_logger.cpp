/*
 * Checks the shared in-memory log of received packets, which keeps a limited number of entries,
 * stamps them with the time from Clock and publishes the whole list on each change. The tests feed
 * it numbered packets and compare both the stored list and the lists received through the signal.
 * The logger is a single instance shared by the tests, so each starts by clearing it.
 */
#include "radio/logging/rx_memory_logger.h"
#include "radio/utils/clock.h"
#include "test_base.h"
#include "test_util.h"

namespace {
// A receive-log push whose SNR numbers it, with its parsed packet.
std::pair<LogRxDataPush, Packet> heard(int n)
{
    // The decimal digits of the number follow two fixed bytes, so packets differ in content: 501
    // gives 0D 00 35 30 31.
    const QByteArray raw = hex("0D 00") + QByteArray::number(n);
    return {LogRxDataPush{double(n), raw}, Packet::fromBytes(raw)};
}

QList<int> numbers(const QList<RxLogEntry> &entries)
{
    QList<int> found;
    for (const RxLogEntry &entry : entries)
        found << int(entry.push.snr);
    return found;
}
} // namespace

class RxLoggerTest : public TestBase
{
    Q_OBJECT
    QList<QList<RxLogEntry>> published;
    // Kept so that tearDown() can end the subscription; the logger is shared and stays in place
    // between tests.
    QMetaObject::Connection subscription;

    void setUp() override
    {
        // Clearing publishes as well, so it comes before connect(). Otherwise the published counts
        // would be one too high.
        RxMemoryLogger::clear();
        published.clear();
        subscription = connect(&RxMemoryLogger::instance(), &RxMemoryLogger::logStream, this,
                               [this](const QList<RxLogEntry> &entries) { published << entries; });
    }
    void tearDown() override { disconnect(subscription); }

private Q_SLOTS:
    void keepsTheNewest500InOrder()
    {
        QList<int> expected;
        // One entry more than fits: number 1 is pushed out and 2 to 501 remain, which is 500
        // entries.
        for (int n = 1; n <= 501; ++n) {
            const auto [push, packet] = heard(n);
            RxMemoryLogger::log(push, packet);
            if (n >= 2)
                expected << n;
        }
        const QList<RxLogEntry> entries = RxMemoryLogger::memoryLogs();
        QCOMPARE(entries.size(), 500);
        QCOMPARE(numbers(entries), expected);
        QCOMPARE(entries.last().packet, heard(501).second);
        QCOMPARE(entries.last().push, heard(501).first);

        // One list per call, so index 499 holds the state after the 500th. It must stay as it was
        // when the next call drops the oldest entry.
        QCOMPARE(published.size(), 501);
        QCOMPARE(published[499].size(), 500);
        QCOMPARE(numbers(published[499]).first(), 1); // the 500th entry still kept the first
        QCOMPARE(numbers(published.last()), expected);
    }

    void entriesCarryLocalTimeAndArrivalOrder()
    {
        // Without a time zone argument this is local time. The 250 ms show that the time is not
        // cut to whole seconds.
        const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7, 250));
        Clock::setSource([at] { return at.toMSecsSinceEpoch(); });
        // The clock stands still and the numbers are unsorted, so only arrival order can produce
        // 3, 1, 2.
        for (int n : {3, 1, 2}) {
            const auto [push, packet] = heard(n);
            RxMemoryLogger::log(push, packet);
        }
        const QList<RxLogEntry> entries = RxMemoryLogger::memoryLogs();
        QCOMPARE(numbers(entries), (QList<int>{3, 1, 2}));
        for (const RxLogEntry &entry : entries) {
            // Equality of QDateTime compares the moment and not the time zone, so the local time
            // spec needs its own check.
            QCOMPARE(entry.time, at);
            QCOMPARE(entry.time.timeSpec(), Qt::LocalTime);
        }
        QCOMPARE(entries[0].packet.raw.constData(), entries[0].push.raw.constData()); // one array, shared
    }

    void clearPublishesEvenWhenEmpty()
    {
        const auto [push, packet] = heard(1);
        RxMemoryLogger::log(push, packet);
        RxMemoryLogger::clear();
        QVERIFY(RxMemoryLogger::memoryLogs().isEmpty());
        RxMemoryLogger::clear();
        // One list from log() and one from each clear(), including the second clear() that had
        // nothing to remove.
        QCOMPARE(published.size(), 3);
        QCOMPARE(published[0].size(), 1);
        QVERIFY(published[1].isEmpty());
        QVERIFY(published[2].isEmpty());
    }
};

QTEST_GUILESS_MAIN(RxLoggerTest)
#include "tst_rx_logger.moc"
