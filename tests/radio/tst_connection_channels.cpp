/*
 * Drives the channel slot operations of a connection against a fake link and checks the bytes sent
 * and the results. A test wraps an operation in a probe, waits for its request in `written`,
 * injects an answer and reads the probe's value or error. Tests that read a run of slots install a
 * responder, which answers requests as they are written. Requests go out one at a time, so a
 * second one appears after the first is answered.
 */
#include "fake_connection.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

namespace {
// The secret repeats the index byte, so index 5 gives sixteen bytes of 05 that a test can compare.
// Other secret sizes build a frame which the reader does not take as an answer.
QByteArray channelFrame(int index, const QString &name, int secretSize = 16)
{
    return BufferWriter().writeByte(18).writeByte(index).writeCString(name).writeBytes(QByteArray(secretSize, char(index))).toBytes();
}

/** A radio with the given number of found: it answers those and refuses (or ignores) the next. */
FakeConnection::Responder radioWithSlots(int count, bool refuseBeyond)
{
    // The captures are copies because the responder runs long after this function has returned.
    return [count, refuseBeyond](FakeConnection &c, const QByteArray &frame) {
        // Frames other than the slot read (31, or 1f in hex) get no answer, which leaves the
        // battery read sent after a silent slot open.
        if (frame.at(0) != 31)
            return;
        // The cast keeps indexes from 128 up positive. With a signed char, 200 would read as -56,
        // pass the test below and be answered as a slot that exists.
        const int index = quint8(frame.at(1));
        if (index < count)
            c.inject(channelFrame(index, QStringLiteral("ch%1").arg(index)));
        else if (refuseBeyond)
            c.inject(hex("01 02"));
    };
}
} // namespace

class ConnectionChannelsTest : public TestBase
{
    Q_OBJECT
protected:
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    void readOneSlot()
    {
        FakeConnection connection;
        // 258 is 0x102, so its low byte 02 is what the frame carries.
        auto slot = probe(connection.getChannel(258));   // the index is one byte
        QTRY_COMPARE(connection.written, QList<QByteArray>{hex("1f 02")});
        connection.inject(channelFrame(5, QStringLiteral("Public")));   // not compared with the index asked for
        QTRY_VERIFY(slot->done);
        QCOMPARE(slot->value->channelIdx, 5);
        QCOMPARE(slot->value->name, QStringLiteral("Public"));
        QCOMPARE(slot->value->secret, QByteArray(16, '\5'));

        // The connection is free again after an answer, so the refusal is tried on the same one.
        // Error code 02 comes out as "Not Found".
        auto refused = probe(connection.getChannel(9));
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(hex("01 02"));
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->error, QStringLiteral("Not Found"));
    }

    void slotWithABadSecretEndsByTheTimeout_data()
    {
        QTest::addColumn<int>("secretSize");
        // One byte below and one above the 16 that a secret has.
        QTest::newRow("15") << 15;
        QTest::newRow("17") << 17;
    }

    void slotWithABadSecretEndsByTheTimeout()
    {
        QFETCH(int, secretSize);
        // Waits shrink to a hundredth, so the timeout falls well inside the time QTRY_VERIFY waits
        // by default.
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        auto slot = probe(connection.getChannel(0));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(channelFrame(0, QStringLiteral("x"), secretSize));
        // The malformed frame brings neither a value nor an error of its own; the read stays open
        // until its timeout.
        QTRY_VERIFY(slot->done);
        QCOMPARE(slot->error, QStringLiteral("timeout"));
    }

    void twoReadsEachGetTheirOwnSlot()
    {
        FakeConnection connection;
        auto first = probe(connection.getChannel(1));
        auto second = probe(connection.getChannel(2));
        // The second read is already started but must hold its frame back until the first has its
        // answer, or the two answers could be mixed up.
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(channelFrame(1, QStringLiteral("one")));
        QTRY_COMPARE(connection.written.size(), 2);
        QCOMPARE(connection.written[1], hex("1f 02"));
        connection.inject(channelFrame(2, QStringLiteral("two")));
        QTRY_VERIFY(second->done);
        QCOMPARE(first->value->name, QStringLiteral("one"));
        QCOMPARE(second->value->name, QStringLiteral("two"));
    }

    void readAllSlots_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refuseBeyond");
        QTest::newRow("eight, then refused") << 8 << true;
        QTest::newRow("one, then silent") << 1 << false;
        QTest::newRow("none") << 0 << true;
        // 300 is more than an index byte can tell apart, so reading stops after index 255 with 256
        // slots.
        QTest::newRow("every index") << 300 << true;
    }

    void readAllSlots()
    {
        QFETCH(int, count);
        QFETCH(bool, refuseBeyond);
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        connection.responder = radioWithSlots(count, refuseBeyond);
        QList<int> progress;
        // The callback holds a reference to `progress`, which therefore has to live until the read
        // is over.
        auto all = probe(connection.getChannels([&progress](int read) { progress.append(read); }));
        QTRY_VERIFY(all->done);
        const int expected = std::min(count, 256);
        QCOMPARE(all->value->size(), expected);
        QList<int> steps;
        for (int i = 1; i <= expected; ++i)
            steps.append(i);
        // Progress is a running count that starts at 1: eight slots give 1 to 8, and no slots give
        // no call.
        QCOMPARE(progress, steps);
        QList<QByteArray> frames;
        // The end is found by asking one index too far: 8 slots take 9 requests, 0 to 8. With 300
        // the cap is 256, as no index is left to try.
        for (int i = 0; i < std::min(count + 1, 256); ++i)
            frames.append(BufferWriter().writeByte(31).writeByte(i).toBytes());
        // A slot left unanswered is followed by a battery read, so no later command takes its late answer.
        if (!refuseBeyond && count < 256)
            frames.append(hex("14"));
        // Retried because the closing battery read may be written after the result is already
        // there.
        QTRY_COMPARE(connection.written, frames);
        // The guard keeps last() from being called on an empty list.
        if (expected > 0)
            QCOMPARE(all->value->last().name, QStringLiteral("ch%1").arg(expected - 1));
    }

    // A dropped link ends the read with the slots received so far, as a value and not as an error.
    void readAllSlotsEndsWhenTheLinkDrops()
    {
        FakeConnection connection;
        connection.responder = [](FakeConnection &c, const QByteArray &frame) {
            if (frame.at(1) == 0)
                c.inject(channelFrame(0, QStringLiteral("first")));
            else
                c.dropLink();
        };
        auto all = probe(connection.getChannels());
        QTRY_VERIFY(all->done);
        QCOMPARE(all->value->size(), 1);
    }

    void slotReadingTellsWhyItEnded_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("beyond");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("failure");
        // The enum values are cast because a row's values must have exactly the type of their
        // column, here int.
        const int refused = int(ChannelSlotsEnd::refused);
        const int failed = int(ChannelSlotsEnd::failed);
        QTest::newRow("slot 0 refused") << 0 << "refuse" << refused << "Not Found";
        QTest::newRow("slot 0 silent") << 0 << "silent" << failed << "timeout";
        QTest::newRow("slot 0 on a dropped link") << 0 << "drop" << failed << "Device is not connected";
        QTest::newRow("three, then refused") << 3 << "refuse" << refused << "Not Found";
        QTest::newRow("three, then silent") << 3 << "silent" << failed << "timeout";
        // With 256 slots no request goes beyond the last one, so "refuse" is never used and there
        // is no failure.
        QTest::newRow("every index") << 256 << "refuse" << int(ChannelSlotsEnd::lastIndex) << "";
    }

    void slotReadingTellsWhyItEnded()
    {
        QFETCH(int, count);
        QFETCH(QString, beyond);
        QFETCH(int, end);
        QFETCH(QString, failure);
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        connection.responder = [count, beyond](FakeConnection &c, const QByteArray &frame) {
            // The battery read behind a slot left unanswered goes unanswered too.
            if (frame.size() < 2)
                return;
            const int index = quint8(frame.at(1));
            if (index < count)
                c.inject(channelFrame(index, QStringLiteral("ch%1").arg(index)));
            else if (beyond == QLatin1String("refuse"))
                c.inject(hex("01 02"));
            else if (beyond == QLatin1String("drop"))
                c.dropLink();
        };
        auto found = probe(connection.getChannelSlots());
        QTRY_VERIFY(found->done);
        // Even a failed reading yields a value: the reason travels inside it, next to the slots
        // found before.
        QVERIFY(found->value);
        QCOMPARE(found->value->channels.size(), count);
        QCOMPARE(int(found->value->end), end);
        // `failure` is null when the last index was reached, and errorText is called just when
        // there is an exception to describe.
        QCOMPARE(found->value->failure ? errorText(found->value->failure) : QString(), failure);
    }

    void writeAndDeleteSlots()
    {
        FakeConnection connection;
        auto written = probe(connection.setChannel(2, QString(40, QLatin1Char('n')), QByteArray(16, '\x5a')));
        QTRY_COMPARE(connection.written.size(), 1);
        // The name field is 32 bytes: 40 letters are cut to 31 so that a zero byte still fits, and
        // the 16 secret bytes follow.
        QCOMPARE(connection.written[0], hex("20 02") + QByteArray(31, 'n') + '\0' + QByteArray(16, '\x5a'));
        connection.inject(hex("00"));
        QTRY_VERIFY(written->done);
        QVERIFY(written->value);

        auto deleted = probe(connection.deleteChannel(3));
        QTRY_COMPARE(connection.written.size(), 2);
        // Deleting is a write of an empty slot: 32 zero bytes of name and 16 of secret.
        QCOMPARE(connection.written[1], hex("20 03") + QByteArray(48, '\0'));
        connection.inject(hex("01 03"));
        QTRY_VERIFY(deleted->done);
        // A refused write gives the plain text "error", unlike a refused read.
        QCOMPARE(deleted->error, QStringLiteral("error"));
    }
};

QTEST_GUILESS_MAIN(ConnectionChannelsTest)
#include "tst_connection_channels.moc"
