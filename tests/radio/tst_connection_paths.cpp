/*
 * Checks path tracing, path discovery, control data and node discovery at the level of single
 * frames. Most tests start a request through a probe, wait for the frame it writes, compare its
 * bytes, then inject the radio's reply and read the result. Trace and discovery need two replies
 * in order, the sent response and then the push with the data, while control data and the node
 * discover request end with a plain ok or an error. The answers to node discovery are parsed
 * directly by NodeDiscoverResponse::read, without a connection.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/io/buffer_reader.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

// Makes the optional known to Qt's meta type system, through which nodeDiscoverAnswers_data passes
// it to its test. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<NodeDiscoverResponse>)

namespace {
QByteArray sentFrame() { return FakeRadio::sentFrame({.sendResult = 0, .expectedAckCrc = 1, .suggestedTimeoutMillis = 1000}); }
} // namespace

class ConnectionPathsTest : public TestBase
{
    Q_OBJECT
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    void traceFrameAndResult()
    {
        FakeConnection connection;
        auto trace = probe(connection.tracePath(hex("a1b2")));
        QTRY_COMPARE(connection.written.size(), 1);
        const QByteArray frame = connection.written[0];
        // The 12 bytes are the code, a four-byte tag, five zero bytes and the two path bytes. The
        // tag differs from run to run, so the fixed comparison starts behind it, at offset 5.
        QCOMPARE(frame.size(), 12);
        QCOMPARE(frame.at(0), char(36));
        QCOMPARE(frame.mid(5), hex("00000000 00 a1b2"));
        // The connection picks the tag itself, so it is read back from the written frame; the push
        // must carry the same tag to be taken as the answer.
        BufferReader r(frame);
        r.readUInt8();
        const uint32_t tag = r.readUInt32LE();
        connection.inject(sentFrame());
        const TraceDataPush answer{.pathLen = 2, .tag = tag, .pathHashes = hex("a1b2"), .pathSnrs = {24, -4}, .lastSnr = 10};
        connection.inject(FakeRadio::traceDataFrame(answer));
        QTRY_VERIFY(trace->done);
        QCOMPARE(trace->value, std::optional<TraceDataPush>(answer));
    }

    void tracesDrawDifferentTags()
    {
        // The suggested 1000 ms shrink to 10 ms, so the four unanswered traces end quickly.
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        // Each is accepted as it is written, and no trace comes back: each ends by its own time-out.
        connection.responder = [](FakeConnection &c, const QByteArray &) { c.inject(sentFrame()); };
        QList<std::shared_ptr<TaskProbe<TraceDataPush>>> traces;
        for (int i = 0; i < 4; ++i)
            traces.append(probe(connection.tracePath(hex("a1"))));
        QTRY_VERIFY(std::all_of(traces.cbegin(), traces.cend(), [](const auto &t) { return t->done; }));
        QCOMPARE(connection.written.size(), 4);
        QSet<QByteArray> tags;
        for (const QByteArray &frame : std::as_const(connection.written))
            tags.insert(frame.mid(1, 4));
        // Asking for more than one distinct tag, and not for four, tolerates a chance repeat while
        // still catching a constant tag.
        QVERIFY(tags.size() > 1);
    }

    void discoveryFrameAndResult()
    {
        const QByteArray key(32, '\x5a');
        FakeConnection connection;
        auto discovery = probe(connection.sendDiscoveryRequest(key));
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], hex("34 00") + key);
        connection.inject(sentFrame());
        connection.inject(hex("8d 01") + key.left(6) + hex("00 00"));   // not a discovery answer: never seen
        const PathDiscoveryResponsePush answer{.pubKeyPrefix = key.left(6), .outPathLen = 2, .outPath = hex("1122"),
                                               .inPathLen = 1, .inPath = hex("33")};
        connection.inject(FakeRadio::pathDiscoveryFrame(answer));
        QTRY_VERIFY(discovery->done);
        QCOMPARE(discovery->value, std::optional<PathDiscoveryResponsePush>(answer));
        // The 8d frame must not even reach the discovery listener, which would log it as ignored.
        // The count can be zero because setUp clears the log before each test.
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("onPathDiscoveryResponse")).size(), 0);
    }

    void controlData_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("ok") << hex("00") << QString();
        QTest::newRow("radio error") << hex("01 06") << "Illegal Arg";
    }

    void controlData()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        FakeConnection connection;
        auto sent = probe(connection.sendControlData(hex("80 04 01000000")));
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], hex("37 80 04 01000000"));
        connection.inject(answer);
        QTRY_VERIFY(sent->done);
        QCOMPARE(sent->error, error);
        // The text alone does not tell the exception's type, so the stored exception is thrown
        // again to check it.
        if (!error.isEmpty())
            QVERIFY_THROWS_EXCEPTION(CompanionErrorException, std::rethrow_exception(sent->exception));
    }

    // Type t sets bit t of the filter byte: 2 gives 0x04, and 1 with 4 gives 0x02 + 0x10 = 0x12.
    // Types 8 and 40 have no bit in one byte and must leave the 0x08 of type 3 unchanged. The tag
    // follows low byte first, so 0xA1B2C3D4 is written as d4 c3 b2 a1.
    void nodeDiscoverFilter_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<uint32_t>("tag");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("repeaters, tag 1") << QList<int>{2} << 1u << hex("37 80 04 01000000");
        QTest::newRow("chat and sensor") << QList<int>{1, 4} << 0xA1B2C3D4u << hex("37 80 12 d4c3b2a1");
        QTest::newRow("none") << QList<int>{} << 7u << hex("37 80 00 07000000");
        QTest::newRow("types beyond 7 set nothing") << QList<int>{3, 8, 40} << 0u << hex("37 80 08 00000000");
    }

    void nodeDiscoverFilter()
    {
        QFETCH(QList<int>, types);
        QFETCH(uint32_t, tag);
        QFETCH(QByteArray, frame);
        FakeConnection connection;
        auto request = probe(connection.sendNodeDiscoverRequest(types, tag));
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], frame);
        connection.inject(hex("00"));
        QTRY_VERIFY(request->done);
        QVERIFY(request->value);
    }

    void nodeDiscoverAnswers_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<std::optional<NodeDiscoverResponse>>("answer");
        // From 0x92 comes type 2. The byte f6 is -10 as a signed number, in quarter steps -2.5.
        // Then follow the tag, low byte first, and the 32-byte key.
        QTest::newRow("repeater") << hex("92 f6 01000000") + QByteArray(32, '\x11')
                                  << std::optional<NodeDiscoverResponse>({2, -2.5, 1, QByteArray(32, '\x11')});
        // A payload of another control type is no error: the reader returns an empty optional.
        QTest::newRow("another control type") << hex("80 04 01000000") << std::optional<NodeDiscoverResponse>();
    }

    void nodeDiscoverAnswers()
    {
        QFETCH(QByteArray, payload);
        QFETCH(std::optional<NodeDiscoverResponse>, answer);
        QCOMPARE(NodeDiscoverResponse::read(payload), answer);
    }

    // A payload that ends too early throws, unlike one of another type. The second row has a valid
    // first byte but two of the four tag bytes.
    void nodeDiscoverAnswerCutShortFails_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("tag cut short") << hex("92 f6 0100");
    }

    void nodeDiscoverAnswerCutShortFails()
    {
        QFETCH(QByteArray, payload);
        QVERIFY_THROWS_EXCEPTION(RangeError, NodeDiscoverResponse::read(payload));
    }
};

QTEST_GUILESS_MAIN(ConnectionPathsTest)
#include "tst_connection_paths.moc"
