/*
 * Checks the short commands of a connection, namely clock, adverts and battery, by exact request
 * bytes and by what an answer turns into. The table test runs an operation twice on one
 * connection, first accepted and then refused. The other tests cover optional battery fields and
 * two commands waiting at once, where an ok must end just the command it belongs to.
 */
#include "fake_connection.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

using Op = std::function<QCoro::Task<>(Connection &)>;
// Lets a data column hold the operation and QFETCH read it back.
Q_DECLARE_METATYPE(Op)

class ConnectionClockTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void framesAndTheErrorText_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("answer");
        // A lambda has a type of its own, while the column takes exactly an Op, hence the
        // conversion.
        auto wrap = [](auto f) { return Op(f); };
        // Times are little-endian: 300 is 0x12c and goes out as 2c 01 00 00.
        QTest::newRow("clock 300") << wrap([](Connection &c) { return c.setDeviceTime(300); }) << hex("06 2c010000") << hex("00");
        // A time above the signed 32-bit range must not be clipped or turned negative.
        QTest::newRow("clock 2106") << wrap([](Connection &c) { return c.setDeviceTime(0xfffffffe); }) << hex("06 feffffff")
                                    << hex("00");
        QTest::newRow("flood advert") << wrap([](Connection &c) { return c.sendFloodAdvert(); }) << hex("07 01") << hex("00");
        QTest::newRow("zero-hop advert") << wrap([](Connection &c) { return c.sendZeroHopAdvert(); }) << hex("07 00") << hex("00");
        // Awaiting inside a coroutine drops the battery result, so the operation fits the Task<>
        // of Op.
        QTest::newRow("battery") << wrap([](Connection &c) -> QCoro::Task<> { co_await c.getBatteryAndStorage(); })
                                 << hex("14") << hex("0c 1a0f");
    }

    void framesAndTheErrorText()
    {
        QFETCH(Op, op);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, answer);
        FakeConnection connection;
        auto answered = probe(op(connection));
        // Compares the whole list, so an extra frame would fail too.
        QTRY_COMPARE(connection.written, QList<QByteArray>{frame});
        connection.inject(answer);
        QTRY_VERIFY(answered->done);
        QVERIFY2(answered->value, qPrintable(answered->error));

        auto refused = probe(op(connection));
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(hex("01 06"));   // the radio's code is not passed on
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->error, QStringLiteral("error"));
    }

    void batteryWithAndWithoutStorage_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("milliVolts");
        QTest::addColumn<std::optional<uint32_t>>("used");
        QTest::addColumn<std::optional<uint32_t>>("total");
        // The voltage is little-endian: 1a 0f is 0x0f1a, or 3866.
        QTest::newRow("voltage only") << hex("0c 1a0f") << 3866 << std::optional<uint32_t>() << std::optional<uint32_t>();
        // A lone storage figure is dropped: used and total are both present or both absent.
        QTest::newRow("one storage figure") << hex("0c 1a0f 00010000") << 3866 << std::optional<uint32_t>()
                                            << std::optional<uint32_t>();
        QTest::newRow("both figures") << hex("0c 1a0f 00010000 00100000") << 3866 << std::optional<uint32_t>(256)
                                      << std::optional<uint32_t>(4096);
    }

    void batteryWithAndWithoutStorage()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, milliVolts);
        QFETCH(std::optional<uint32_t>, used);
        QFETCH(std::optional<uint32_t>, total);
        FakeConnection connection;
        auto battery = probe(connection.getBatteryAndStorage());
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(frame);
        QTRY_VERIFY(battery->done);
        QCOMPARE(battery->value->batteryMilliVolts, milliVolts);
        QCOMPARE(battery->value->storageUsedKb, used);
        QCOMPARE(battery->value->storageTotalKb, total);
    }

    void clockAndAdvertEachGetTheirOwnOk()
    {
        FakeConnection connection;
        auto clock = probe(connection.setDeviceTime(300));
        auto advert = probe(connection.sendFloodAdvert());
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(hex("00"));
        QTRY_VERIFY(clock->done);
        // Gives a wrongly shared ok time to reach the advert before the check.
        QTest::qWait(20);
        QVERIFY(!advert->done);   // the clock's ok does not end the advert too
        QCOMPARE(connection.written.last(), hex("07 01"));
        // An error without a code byte still ends the command.
        connection.inject(hex("01"));
        QTRY_VERIFY(advert->done);
        QCOMPARE(advert->error, QStringLiteral("error"));
    }
};

QTEST_GUILESS_MAIN(ConnectionClockTest)
#include "tst_connection_clock.moc"
