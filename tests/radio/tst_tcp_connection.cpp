/*
 * Checks TCPConnection from the bytes of its stream up to whole radio operations. The framing
 * tests push byte chunks straight into the receive step of an unconnected object and record the
 * frames that come out. The link tests open real loopback sockets, to a fake radio server or to a
 * bare QTcpServer, and watch the events, the exceptions and the log as links open, fail and close.
 * The last test runs operations against the fake radio without a socket. Listeners run from the
 * event loop, so a test must let that loop run before it compares what was recorded.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "fake_radio_server.h"
#include "restart_cases.h"
#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace {

/** Feeds the receive step directly, so a chunking is exactly what the test says it is. */
class StreamFeed : public TCPConnection
{
public:
    // The address and port only satisfy the base constructor: the tests feed this object by hand
    // and never call connect on it.
    StreamFeed() : TCPConnection(QStringLiteral("127.0.0.1"), 0) {}
    using TCPConnection::onDataReceived;
};

/** The frames a connection hands to its decoder, in order. */
struct RxRecorder {
    QList<QByteArray> frames;
    // The handler keeps a pointer to this recorder, so the recorder must stay at its address while
    // the connection can still emit. Make it before feeding data, as earlier frames are not
    // replayed.
    explicit RxRecorder(Connection &c)
    {
        c.on<QByteArray>("rx", [this](const QByteArray &frame) { frames << frame; });
    }
};

// Writes link events into one list, so a test can check their order and that none came twice. The
// flag of a disconnect becomes part of its text, which makes "disconnected:false" and
// "disconnected:true" different entries.
struct EventRecorder {
    QStringList events;
    explicit EventRecorder(Connection &c)
    {
        c.on("connected", [this](const std::any &) { events << QStringLiteral("connected"); });
        c.on<bool>("disconnected", [this](bool mayReturn) {
            events << (mayReturn ? QStringLiteral("disconnected:true") : QStringLiteral("disconnected:false"));
        });
    }
};

// Counts the log lines that contain the text anywhere. The log is shared by the whole process, so
// an exact count holds only because setUp empties it.
int logCount(const QString &text) { return int(MemoryLogger::lines().filter(text).size()); }

// Puts the three header bytes before a payload: the start byte, then the length with its low byte
// first. A payload of 300 bytes is 0x012c, so its header is 3e 2c 01. The length has 16 bits, so a
// payload may hold at most 65535 bytes.
QByteArray framed(const QByteArray &frame, char start = '>')
{
    return QByteArray(1, start) + char(frame.size() & 0xFF) + char(frame.size() >> 8) + frame;
}

// A full key of 32 bytes. Direct messages carry only its first six, c1 to c6, which is why the
// checks below compare with left(6).
const QByteArray contactKey = QByteArray::fromHex("c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0");

} // namespace

class TcpConnectionTest : public TestBase
{
    Q_OBJECT
protected:
    void setUp() override { MemoryLogger::clear(); }

    /** A connection to the fake radio, connected. */
    std::unique_ptr<TCPConnection> connectTo(FakeRadioServer &server)
    {
        // The client can count as connected before the server has taken the connection. Without
        // the wait below, a test that sends from the server or drops the client at once could find
        // no client there.
        auto connection = std::make_unique<TCPConnection>(QStringLiteral("127.0.0.1"), server.port());
        await(connection->connect());
        // A missing client is a warning, which fails the test.
        if (!QTest::qWaitFor([&] { return server.hasClient(); }))
            qWarning("the fake radio saw no client");
        // A recorder attached to the returned connection has missed its first "connected", so
        // those tests expect lists that begin with "disconnected:false".
        return connection;
    }

private Q_SLOTS:
    // Each row gives the chunks in the order they arrive and the frames they must yield. A chunk
    // border means nothing to the stream: a frame may span several chunks, and a chunk may hold
    // several frames.
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::newRow("ok response") << QList{hex("3e010000")} << QList{hex("00")};
        // The header announces two bytes and only 05 is there, so nothing may come out yet. The
        // next row adds the missing 06 and gets 0506.
        QTest::newRow("partial frame waits") << QList{hex("3c020005")} << QList<QByteArray>{};
        QTest::newRow("partial frame completes") << QList{hex("3c020005"), hex("06")} << QList{hex("0506")};
        QTest::newRow("noise before the start") << QList{hex("00ff3e01000a")} << QList{hex("0a")};
        // Only the start byte may be dropped here, not all that follows. The two zeros left over
        // start nothing and are skipped, and the search then reaches 3e 01 00 and its payload 0a.
        QTest::newRow("zero length drops one byte") << QList{hex("3e00003e01000a")} << QList{hex("0a")};
        QTest::newRow("zero length then a frame behind it") << QList{hex("3c0000"), hex("3c01000a")} << QList{hex("0a")};
        QTest::newRow("both start bytes") << QList{hex("3e01000a 3c01000a")} << QList{hex("0a"), hex("0a")};
        QTest::newRow("two frames in one chunk") << QList{hex("3e0100 00 3e0200 0102")} << QList{hex("00"), hex("0102")};
        // The length can't be read before all three header bytes are in. The chunks 3e and 01 must
        // therefore be kept until 00 0a completes both header and payload.
        QTest::newRow("fewer than 3 bytes wait") << QList{hex("3e"), hex("01"), hex("000a")} << QList{hex("0a")};
        // 300 needs both length bytes. A reader that took only the low one would see 0x2c and cut
        // the frame after 44 bytes.
        QTest::newRow("long frame") << QList{framed(QByteArray(300, '\x0a'))} << QList{QByteArray(300, '\x0a')};
    }

    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, frames);
        StreamFeed connection;
        RxRecorder rx(connection);
        for (const QByteArray &chunk : chunks)
            connection.onDataReceived(chunk);
        // One pass of the event loop delivers what was decoded. Retrying the comparison would
        // prove nothing for the row that expects no frames, since an empty list matches at once.
        QCoreApplication::processEvents();
        QCOMPARE(rx.frames, frames);
    }

    void aClosedLinkLeavesNoPartialFrameBehind_data()
    {
        QTest::addColumn<bool>("fromAHandler");
        QTest::newRow("closed by the owner") << false;
        QTest::newRow("closed by a handler of its own frame") << true;
    }
    void aClosedLinkLeavesNoPartialFrameBehind()
    {
        QFETCH(bool, fromAHandler);
        // The unfinished frame announces five bytes and brings 01 02. If they outlived the close,
        // the next link's 3e 02 00 would fill the gap and yield a false frame 01023e0200, and the
        // real payload 0b0c would be lost.
        StreamFeed connection;
        RxRecorder rx(connection);
        if (fromAHandler)
            connection.once("rx", [&connection](const std::any &) { connection.close(); });
        // A whole frame, then the start of one the old link never finished.
        connection.onDataReceived(framed(hex("0a")) + hex("3c0500 0102"));
        if (!fromAHandler)
            connection.close();
        // The whole frame came before the close, so it must still be delivered, also when the
        // owner closes right after feeding it.
        QTRY_COMPARE(rx.frames, QList<QByteArray>{hex("0a")});
        // The next link's stream starts afresh.
        connection.onDataReceived(framed(hex("0b0c")));
        QTRY_COMPARE(rx.frames, (QList<QByteArray>{hex("0a"), hex("0b0c")}));
    }

    // Cuts a stream of 25 bytes at every pair of places, which makes 300 chunkings. The stream
    // mixes stray bytes, a zero length and both start bytes, so the cuts also fall inside headers
    // and inside noise.
    void everyChunkingGivesTheSameFrames()
    {
        const QByteArray stream = hex("ff 3e0000 3e0100 00 07 3c0300 0a0b0c 3e0200 0506 00 3e0100 0a");
        const QList<QByteArray> frames{hex("00"), hex("0a0b0c"), hex("0506"), hex("0a")};
        for (int i = 1; i < stream.size(); ++i) {
            // Starting at i rather than i + 1 leaves the middle chunk empty in the first pass,
            // which covers the plain cut in two and an empty chunk as well.
            for (int j = i; j < stream.size(); ++j) {
                // A new connection for each cut, so bytes left over from one chunking can't help
                // or spoil the next.
                StreamFeed connection;
                RxRecorder rx(connection);
                connection.onDataReceived(stream.left(i));
                connection.onDataReceived(stream.mid(i, j - i));
                connection.onDataReceived(stream.mid(j));
                QCoreApplication::processEvents();
                QVERIFY2(rx.frames == frames, qPrintable(QStringLiteral("cut at %1 and %2").arg(i).arg(j)));
            }
        }
    }

    // Each listener notes how many frames the log shows as decoded when it runs. Both must see 2;
    // if listeners ran during decoding, the first would see 1 and the list would be 1, 2.
    void framesOfOneChunkAreDecodedBeforeAnyListenerRuns()
    {
        StreamFeed connection;
        QList<int> decodedWhenListenerRan;
        for (int code : {0, 10})
            connection.on(code, [&](const std::any &) {
                decodedWhenListenerRan << logCount(QStringLiteral("[Connection] onFrameReceived"));
            });
        connection.onDataReceived(hex("3e0100 00 3e0100 0a"));
        QTRY_COMPARE(decodedWhenListenerRan, (QList<int>{2, 2}));
    }

    void shortFrameIsLoggedAndTheFramesBehindItDecode()
    {
        // A frame the decoder can't read must cost only itself. The ok behind it in the same chunk
        // and the frame in the next chunk must both reach their listeners, and the failure is
        // logged once.
        StreamFeed connection;
        RxRecorder rx(connection);
        QList<int> codes;
        connection.on(0, [&](const std::any &) { codes << 0; });
        connection.on(10, [&](const std::any &) { codes << 10; });
        // A sent response with 2 of its 9 bytes, then an ok in the same chunk.
        connection.onDataReceived(hex("3e0300 060102 3e0100 00"));
        QTRY_COMPARE(codes, QList<int>{0});
        QCOMPARE(logCount(QStringLiteral("[TCPConnection] Failed to process frame: ")), 1);
        connection.onDataReceived(hex("3e0100 0a"));
        QTRY_COMPARE(codes, (QList<int>{0, 10}));
        // The recorder holds the short frame too, because "rx" passes on raw frames whether or not
        // they can be decoded.
        QCOMPARE(rx.frames, (QList{hex("060102"), hex("00"), hex("0a")}));
    }

    void connectEmitsConnectedAndFramesFlowBothWays()
    {
        FakeRadioServer server;
        server.chunkSize = 1;
        // Two bytes that start nothing, then a start byte with length zero: the kinds of garbage
        // that the framing rows cover, here over a real socket.
        server.noise = hex("00 ff 3e0000");
        auto connection = std::make_unique<TCPConnection>(QStringLiteral("127.0.0.1"), server.port());
        EventRecorder events(*connection);
        RxRecorder rx(*connection);
        QVERIFY(!connection->isConnected());
        await(connection->connect());
        QVERIFY(connection->isConnected());
        QCOMPARE(logCount(QStringLiteral("[TCPConnection] onConnected()")), 1);
        // The connection already reports itself connected when connect returns, while the event
        // may come a turn of the loop later, so it is awaited.
        QTRY_COMPARE(events.events, QStringList{"connected"});

        QTRY_VERIFY(server.hasClient());
        const QList<QByteArray> frames{hex("00"), hex("0a"), QByteArray(300, '\x0a')};
        for (const QByteArray &frame : frames)
            server.sendFrame(frame);
        QTRY_COMPARE(rx.frames, frames);

        await(connection->sendToRadioFrame(QByteArray(300, '\x18')));   // unknown to the radio
        // Three header bytes and 300 of payload. Frames to the radio start with 3c, and 2c 01 is
        // 300 with the low byte first.
        QTRY_COMPARE(server.received.size(), 303);
        QCOMPARE(server.received.left(3), hex("3c2c01"));
        QCOMPARE(server.radio.commands, QList{QByteArray(300, '\x18')});
    }

    void frameTooLongForTheLengthFieldIsRefused()
    {
        FakeRadioServer server;
        auto connection = connectTo(server);
        // 65536 is the first size that 16 bits can't hold; cut to them it would read as length
        // zero. The refusal must come before anything is written and must leave the link up.
        QVERIFY_THROWS_EXCEPTION(RangeError, await(connection->sendToRadioFrame(QByteArray(65536, '\x18'))));
        QVERIFY(connection->isConnected());
        await(connection->sendToRadioFrame(QByteArray(65535, '\x18')));
        // The largest frame that fits: 65535 bytes and the header. The exact total and the header
        // at the very front also show that the refused frame sent nothing.
        QTRY_COMPARE(server.received.size(), 65538);
        QCOMPARE(server.received.left(3), hex("3cffff"));
    }

    void connectToAClosedPortFails()
    {
        // The system picks a free port for a listener that the inner scope closes again, which
        // leaves a port number nobody listens on.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        TCPConnection connection(QStringLiteral("127.0.0.1"), port);
        EventRecorder events(connection);
        try {
            await(connection.connect());
            QFAIL("connect succeeded");
        } catch (const SocketException &e) {
            QCOMPARE(e.socketError(), QAbstractSocket::ConnectionRefusedError);
        }
        QVERIFY(!connection.isConnected());
        // Disconnecting a link that never came up must be harmless and silent.
        await(connection.disconnect());
        // An empty list would match at once, so the wait gives a stray event time to show up.
        QTest::qWait(10);
        QCOMPARE(events.events, QStringList{});
    }

    void connectTimesOutWhenNobodyAnswers()
    {
        // A listener whose accept queue is full drops new handshakes: the connect stays pending.
        QTcpServer server;
        // The backlog size is read when listening starts, so it has to be set before listen.
        server.setListenBacklogSize(0);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        server.pauseAccepting();
        // The system completes this handshake without the server accepting it. The filler then
        // keeps its place in the queue, so it must live until the end of the test.
        QTcpSocket filler;
        filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(filler.waitForConnected(2000));

        Clock::setTimeoutScale(0.01);
        TCPConnection connection(QStringLiteral("127.0.0.1"), server.serverPort());
        EventRecorder events(connection);
        try {
            await(connection.connect());
            QFAIL("connect succeeded");
        } catch (const SocketException &e) {
            // The error must tell a time-out from a refusal, which the test before this one
            // expects for a closed port.
            QCOMPARE(e.socketError(), QAbstractSocket::SocketTimeoutError);
        }
        QVERIFY(!connection.isConnected());
        QTest::qWait(10);
        QCOMPARE(events.events, QStringList{});
    }

    void writeFailureClosesTheLink()
    {
        // Nobody accepts, so nothing on the far side reacts; the shut write side makes the send fail.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        server.pauseAccepting();
        TCPConnection connection(QStringLiteral("127.0.0.1"), server.serverPort());
        EventRecorder events(connection);
        await(connection.connect());
        // The test reaches the socket as a child object of the connection, so it depends on the
        // connection being the socket's parent.
        auto *socket = connection.findChild<QTcpSocket *>();
        QVERIFY(socket);
        // Shutting the descriptor goes past Qt, so the socket object still believes it is
        // connected and the failure shows only at the next write.
        QCOMPARE(::shutdown(int(socket->socketDescriptor()), SHUT_WR), 0);

        // The first operation runs into the failing write while the second is queued behind it.
        // Both must end with the socket's exception, so the one that waits is not left hanging.
        auto power = probe(connection.setTxPower(10));
        auto queued = probe(connection.getDeviceInfo());
        QTRY_VERIFY(power->done && queued->done);
        QVERIFY_THROWS_EXCEPTION(SocketException, std::rethrow_exception(power->exception));
        QVERIFY_THROWS_EXCEPTION(SocketException, std::rethrow_exception(queued->exception));
        // One logged failure for two operations: the queued one ends with the link and adds no
        // failed write of its own.
        QCOMPARE(logCount(QStringLiteral("[TCPConnection] failed to write to tcp socket")), 1);
        QVERIFY(!connection.isConnected());
        QTRY_COMPARE(events.events, (QStringList{"connected", "disconnected:false"}));
        // Time for a second "disconnected" to arrive, since the same failure must not be reported
        // twice.
        QTest::qWait(10);
        QCOMPARE(events.events.size(), 2);
    }

    void peerClosingDisconnectsAndFailsWaitingOperations()
    {
        FakeRadioServer server;
        // A silent radio keeps the first operation waiting for its answer, so the drop hits one
        // operation that is already sent and one that is still queued.
        server.radio.silent = true;
        auto connection = connectTo(server);
        EventRecorder events(*connection);
        auto info = probe(connection->getDeviceInfo());
        auto queued = probe(connection->setTxPower(5));
        // The radio has seen one command although two operations were started: the second is held
        // back until the first is finished.
        QTRY_COMPARE(server.radio.commands.size(), 1);
        server.dropClient();
        QTRY_VERIFY(info->done && queued->done);
        // The operation must end because the link closed, not because its own time ran out.
        QVERIFY(info->error != QStringLiteral("timeout"));
        QVERIFY_THROWS_EXCEPTION(SocketException, std::rethrow_exception(info->exception));
        QVERIFY_THROWS_EXCEPTION(SocketException, std::rethrow_exception(queued->exception));
        QVERIFY(!connection->isConnected());
        QTRY_COMPARE(events.events, QStringList{"disconnected:false"});

        // An operation started after the close fails at once with its own message, not with the
        // exception of the old socket.
        auto late = probe(connection->setTxPower(6));
        QTRY_VERIFY(late->done);
        QCOMPARE(late->error, QStringLiteral("Device is not connected"));
        // The peer's close was already reported, so a disconnect by the owner must add no second
        // event.
        await(connection->disconnect());
        QTest::qWait(10);
        QCOMPARE(events.events, QStringList{"disconnected:false"});
    }

    // A link that came up reports its end once, however often disconnect is called, and one that
    // never came up reports nothing. The object can then be used for a new link.
    void disconnectEmitsOncePerLink()
    {
        TCPConnection never(QStringLiteral("127.0.0.1"), 1);
        EventRecorder neverEvents(never);
        await(never.disconnect());

        FakeRadioServer server;
        auto connection = connectTo(server);
        EventRecorder events(*connection);
        await(connection->disconnect());
        await(connection->disconnect());
        QVERIFY(!connection->isConnected());
        QTRY_COMPARE(events.events, QStringList{"disconnected:false"});
        QTRY_VERIFY(!server.hasClient());   // the far side sees the close
        QTest::qWait(10);
        QCOMPARE(events.events.size(), 1);
        QCOMPARE(neverEvents.events, QStringList{});

        // The same object connects again with an empty buffer.
        await(connection->connect());
        QVERIFY(connection->isConnected());
        QTRY_VERIFY(server.hasClient());
        // A full question and answer shows that the new link works in both directions, which
        // isConnected alone does not.
        auto info = probe(connection->getDeviceInfo());
        QTRY_VERIFY(info->done);
        QCOMPARE(info->value->model, server.radio.device.model);

        // Connecting a connected object takes the old link down first.
        await(connection->connect());
        // The first entry is from the disconnect above and the second from the reconnect. The last
        // two belong to connecting while connected, where the old link's end must be reported
        // before the new link.
        QTRY_COMPARE(events.events, (QStringList{"disconnected:false", "connected", "disconnected:false", "connected"}));
        QVERIFY(connection->isConnected());
    }

    void radioErrorAnswersReachTheOperation()
    {
        FakeRadioServer server;
        server.radio.failingCommands.insert(Constants::commandCodes.setTxPower, Constants::errorCodes.illegalArg);
        auto connection = connectTo(server);
        auto power = probe(connection->setTxPower(99));
        QTRY_VERIFY(power->done);
        QCOMPARE(power->error, QStringLiteral("Illegal Arg"));
        // The refused command leaves the radio's value as it was. A refusal is an answer, so the
        // link stays up too.
        QCOMPARE(server.radio.self.txPower, 20);
        QVERIFY(connection->isConnected());
    }

    void aRestartingRadioClosingTheSocketCompletesTheRestart_data() { addRestartRows("socket closes"); }
    // Losing the socket usually fails a waiting operation, but after a restart command it is the
    // expected outcome. A radio that refuses answers with an error instead and keeps its link.
    void aRestartingRadioClosingTheSocketCompletesTheRestart()
    {
        QFETCH(int, command);
        QFETCH(bool, refused);
        QFETCH(QString, error);
        // The second is far longer than the test, so the socket's end or the answer decides.
        Clock::setTimeoutScale(600);
        FakeRadioServer server;
        if (refused) {
            server.radio.failingCommands.insert(command, Constants::errorCodes.badState);
        } else {
            // As a radio does: it restarts a moment after taking the command, and the socket goes with it.
            server.radio.setHandler(command, [&server](FakeRadio &, const QByteArray &) {
                // The delay lets the command arrive before the link goes. With the server as its
                // context, the timer does nothing once the server is destroyed.
                QTimer::singleShot(200, &server, &FakeRadioServer::dropClient);
                // No frames means no answer, so only the closing socket can complete the restart.
                return QList<QByteArray>{};
            });
        }
        auto connection = connectTo(server);
        EventRecorder events(*connection);
        auto restarting = probe(restart(*connection, command));
        QTRY_VERIFY(restarting->done);
        QCOMPARE(restarting->error, error);
        // The link survives exactly in the rows where the radio refused.
        QCOMPARE(connection->isConnected(), refused);
        if (!refused)
            QTRY_COMPARE(events.events, QStringList{"disconnected:false"});
    }

    void roundTripThroughTheFakeRadio()
    {
        // Freezes the clock, which counts in milliseconds, so the sender timestamp of a direct
        // message can be checked exactly: 1700000000 in seconds.
        Clock::setSource([] { return qint64(1700000000) * 1000; });
        FakeRadioServer server;
        server.chunkSize = 7;
        server.noise = hex("00");
        server.radio.device.firmwareProtocolVersion = 1;
        auto connection = connectTo(server);

        const DeviceInfoResponse device = await(connection->getDeviceInfo());
        // Protocol version 1 has no version field and the model runs to the end of the frame.
        QCOMPARE(device, (DeviceInfoResponse{.firmwareProtocolVersion = 1, .maxContacts = 350, .maxChannels = 8,
                                             .blePin = 123456, .firmwareBuildDate = QStringLiteral("01 Jan 2026"),
                                             .model = QStringLiteral("Fake Board"), .version = std::nullopt}));
        QCOMPARE(await(connection->getSelfInfo()), server.radio.self);

        const SentResponse first = await(connection->sendTextMessage(contactKey, QStringLiteral("hello")));
        // The last argument is the attempt number, which the radio must receive as 1. Each send
        // gets its own acknowledgement code, even to the same contact.
        const SentResponse second = await(connection->sendTextMessage(contactKey, QStringLiteral("again"), 1));
        QVERIFY(first.expectedAckCrc != second.expectedAckCrc);
        QCOMPARE(first.suggestedTimeoutMillis, 3000u);
        QCOMPARE(server.radio.sentTexts.size(), 2);
        QCOMPARE(server.radio.sentTexts[0].pubKeyPrefix, contactKey.left(6));
        QCOMPARE(server.radio.sentTexts[0].text, QStringLiteral("hello"));
        QCOMPARE(server.radio.sentTexts[0].senderTimestamp, 1700000000u);
        QCOMPARE(server.radio.sentTexts[1].attempt, 1);
        await(connection->sendChannelTextMessage(2, 1700000001, QStringLiteral("all")));
        // Direct and channel texts share one list in the order sent, so the channel text is the
        // third entry.
        QCOMPARE(server.radio.sentTexts[2].channelIdx, 2);

        await(connection->setAdvertName(QStringLiteral("Renamed")));
        await(connection->setRadioParams(868000, 125000, 9, 6));
        await(connection->setTxPower(14));
        // The negative latitude shows that the sign survives encoding and decoding.
        await(connection->setAdvertLatLon(-33865143, 151209900));
        await(connection->setMuliAcks(2));
        await(connection->setDevicePin(654321));
        await(connection->setCustomVar(QStringLiteral("on")));
        // Copied after every setter was awaited, so it holds all the changes. The fields are
        // checked first on the radio's side; the later getSelfInfo must then read the same values
        // back through the link.
        const SelfInfoResponse self = server.radio.self;
        QCOMPARE(self.name, QStringLiteral("Renamed"));
        QCOMPARE(self.radioFreq, 868000u);
        QCOMPARE(self.radioBw, 125000u);
        QCOMPARE(self.radioSf, 9);
        QCOMPARE(self.radioCr, 6);
        QCOMPARE(self.txPower, 14);
        QCOMPARE(self.advLat, -33865143);
        QCOMPARE(self.advLon, 151209900);
        QCOMPARE(self.multiAcks, 2);
        QCOMPARE(server.radio.device.blePin, 654321u);
        QCOMPARE(await(connection->getCustomVars()), (CustomVars{{QStringLiteral("gps"), QStringLiteral("on")}}));
        QCOMPARE(await(connection->getSelfInfo()), self);

        server.radio.queueContactMessage({.pubKeyPrefix = contactKey.left(6), .pathLen = 2, .txtType = 0,
                                          .senderTimestamp = 1699999000, .text = QStringLiteral("hi there"), .snr = 6.25});
        server.radio.queueChannelMessage({.channelIdx = 1, .pathLen = 255, .txtType = 0, .senderTimestamp = 1699999001,
                                          .text = QStringLiteral("Bob: hi all")},
                                         false);
        // Messages come out in the order they were queued, one for each fetch, whichever kind they
        // are.
        const NextMessage direct = await(connection->syncNextMessage());
        QCOMPARE(std::get<ContactMessageRecvResponse>(direct).text, QStringLiteral("hi there"));
        QCOMPARE(std::get<ContactMessageRecvResponse>(direct).snr, std::optional<double>(6.25));
        const NextMessage channel = await(connection->syncNextMessage());
        QCOMPARE(std::get<ChannelMessageRecvResponse>(channel).text, QStringLiteral("Bob: hi all"));
        // 255 must come back as 255, not as the -1 that a signed byte would give.
        QCOMPARE(std::get<ChannelMessageRecvResponse>(channel).pathLen, 255);
        // With nothing left to hand over, a fetch still succeeds and returns the empty
        // alternative.
        QVERIFY(std::holds_alternative<std::monostate>(await(connection->syncNextMessage())));
        QVERIFY(server.radio.waitingMessages.isEmpty());
    }

    void fakeRadioAnswersInProcess()
    {
        FakeConnection connection;
        FakeRadio radio;
        // Wires the fake radio in directly, so the operations are tested without socket, chunks or
        // stream framing.
        connection.responder = radio.responder();
        radio.device.firmwareProtocolVersion = 3;
        const DeviceInfoResponse device = await(connection.getDeviceInfo());
        // With protocol version 3 the whole device record must match, unlike the round trip at
        // version 1, where the version is absent.
        QCOMPARE(device, radio.device);
        OtherParams params;
        params.manualAddContacts = 1;
        params.telemetryModes = 5;
        await(connection.setOtherParams(params));
        QCOMPARE(radio.self.manualAddContacts, 1);
        QCOMPARE(radio.self.telemetryModes, 5);
        await(connection.reboot());
        QCOMPARE(radio.rebootCount, 1);
        // The reboot command is its code followed by the word itself as plain text.
        QCOMPARE(radio.commands.last(), hex("13") + QByteArray("reboot"));
    }
};

// The tests need an event loop but no windows, so a core application is enough.
QTEST_GUILESS_MAIN(TcpConnectionTest)
#include "tst_tcp_connection.moc"
