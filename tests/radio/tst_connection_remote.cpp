/*
 * Runs requests to remote nodes, which are answered in two steps: the radio's sent response, then
 * a push with the node's answer. remoteOp turns a name into functions that start a request and
 * build its answer, so one test body can check a shared rule for several kinds of request. The
 * usual path is to start, wait for the written frame, inject the sent response and then the push;
 * the order matters because a second request stays unwritten until the first has its sent
 * response. Later tests fix frame bytes, status layouts and self telemetry, which goes without a
 * sent response.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include <QElapsedTimer>

#include <functional>
#include <stop_token>

namespace {

// Gives 32 consecutive byte values, so 0x40 yields 0x40 to 0x5f and 0x60 yields 0x60 to 0x7f. The
// two node keys share no byte, and a wrong slice of a key is easy to see.
QByteArray key(char first)
{
    QByteArray k;
    for (int i = 0; i < 32; ++i)
        k.append(char(first + i));
    return k;
}
// The order of these constants matters: nearA is built from nodeA, and constants in one source
// file are initialised from top to bottom.
const QByteArray nodeA = key(0x40);
const QByteArray nodeB = key(0x60);
// Shares the first five bytes with nodeA: the sixth tells them apart.
const QByteArray nearA = nodeA.left(5) + QByteArray(1, '\x7f') + nodeA.mid(6);

// The ack value doubles as the tag that a binary answer has to repeat. The suggested time is in
// milliseconds, before any scaling by Clock.
QByteArray sentFrame(uint32_t ack, uint32_t timeoutMs = 1000)
{
    return FakeRadio::sentFrame({.sendResult = 0, .expectedAckCrc = ack, .suggestedTimeoutMillis = timeoutMs});
}

// Counts the log lines that contain the text, so a line with more around it counts too.
int countLines(const QString &text) { return int(MemoryLogger::lines().filter(text).size()); }

template <typename T>
std::shared_ptr<TaskProbe<bool>> started(QCoro::Task<T> task)
{
    // The task is handed over as a parameter and so moves into the coroutine's frame. As a capture
    // it would die with the temporary lambda while the request is still waiting. A failed task
    // throws at the co_await, which leaves value empty and hands the error to the probe.
    return probe([](QCoro::Task<T> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

/**
 * One remote request as the common rules see it: how to start it towards a node, and the push that
 * answers it, built from the frame it wrote and the tag of its sent response.
 */
struct RemoteOp {
    // Every kind of request is reduced to a probe of bool, whatever its own result type, so that
    // they fit one signature. The tests that need the actual result call the connection directly.
    std::function<std::shared_ptr<TaskProbe<bool>>(Connection &, const QByteArray &node, std::stop_token stop)> start;
    // Takes the written frame and the ack because some answers are tied to the request by more
    // than the node's key; the entries that do not need them leave them unnamed.
    std::function<QByteArray(const QByteArray &node, const QByteArray &written, uint32_t ack)> answer;
    // The log line expected when an answer of the right kind belongs to another request.
    QString ignoredLine;
    QString errorText;   // the failure of an error response before the sent response (code 2)
    int extraMs;
};

// Works on a written trace frame, where the four tag bytes follow the code.
uint32_t traceTag(const QByteArray &written)
{
    BufferReader r(written);
    r.readUInt8();
    return r.readUInt32LE();
}

// The names are tried in turn and whatever matches none of them gets the trace entry at the end. A
// new kind of request therefore needs its branch above that, or its rows would quietly run a
// trace.
RemoteOp remoteOp(const QString &name)
{
    using Node = const QByteArray &;
    if (name == QLatin1String("login"))
        return {[](Connection &c, Node n, std::stop_token stop) { return started(c.login(n, QStringLiteral("pw"), stop)); },
                [](Node n, const QByteArray &, uint32_t) {
                    return FakeRadio::loginSuccessFrame({.isAdmin = 1, .pubKeyPrefix = n.left(6), .remoteTimestamp = 5, .permissions = 3, .firmwareVerLevel = 1});
                },
                QStringLiteral("[Connection] loginResponseListener is not for this login request, ignoring..."),
                QStringLiteral("error"), 5000};
    if (name == QLatin1String("status"))
        return {[](Connection &c, Node n, std::stop_token stop) { return started(c.getStatus(n, stop)); },
                [](Node n, const QByteArray &, uint32_t) { return FakeRadio::statusResponseFrame(n.left(6), hex("0102")); },
                QStringLiteral("[Connection] statusResponseListener is not for this request, ignoring..."),
                QStringLiteral("error"), 3000};
    if (name == QLatin1String("telemetry"))
        return {[](Connection &c, Node n, std::stop_token stop) { return started(c.getTelemetry(n, stop)); },
                [](Node n, const QByteArray &, uint32_t) { return FakeRadio::telemetryResponseFrame(n.left(6), hex("016700eb")); },
                QStringLiteral("[Connection] telemetryResponseListener is not for this request, ignoring..."),
                QStringLiteral("error"), 3000};
    // The answer built here carries a tag and no node key. The tag equals the ack of the sent
    // response for nodeA and is one higher for other nodes, so with ack 77 a foreign answer
    // carries 78.
    if (name == QLatin1String("binary"))
        return {[](Connection &c, Node n, std::stop_token stop) { return started(c.sendBinaryRequest(n, hex("05 0000 01020304"), stop)); },
                [](Node n, const QByteArray &, uint32_t ack) {
                    // Another node's answer carries another tag.
                    return FakeRadio::binaryResponseFrame(n == nodeA ? ack : ack + 1, hex("aa"));
                },
                QStringLiteral("[Connection] onBinaryResponse is not for this request tag, ignoring..."),
                QStringLiteral("Not Found"), 5000};
    if (name == QLatin1String("discovery"))
        return {[](Connection &c, Node n, std::stop_token stop) { return started(c.sendDiscoveryRequest(n, stop)); },
                [](Node n, const QByteArray &, uint32_t) {
                    return FakeRadio::pathDiscoveryFrame({.pubKeyPrefix = n.left(6), .outPathLen = 1, .outPath = hex("11"), .inPathLen = 0, .inPath = {}});
                },
                QStringLiteral("[Connection] onPathDiscoveryResponse is not for this request, ignoring..."),
                QStringLiteral("Not Found"), 2000};
    // Matching by prefix lets both cli names share this branch. A name that ends in "kept" passes
    // AnswerKept, with which a stop after the sent response no longer ends the wait; plain "cli"
    // passes StopEnds.
    if (name.startsWith(QLatin1String("cli")))
        return {[kept = name.endsWith(QLatin1String("kept"))](Connection &c, Node n, std::stop_token stop) {
                    return started(c.runCliCommand(n, QStringLiteral("ver"), Connection::cliExtraMillis, stop,
                                                   kept ? OnceTaken::AnswerKept : OnceTaken::StopEnds));
                },
                [](Node n, const QByteArray &written, uint32_t) {
                    ContactMessageRecvResponse m;
                    m.pubKeyPrefix = n.left(6);
                    m.txtType = 1;
                    // The reply repeats the three bytes found at offset 13 of the written command,
                    // followed by "> v1". They are read from the frame because they are not known
                    // before it is written.
                    m.text = QString::fromUtf8(written.mid(13, 3)) + QStringLiteral("> v1");
                    return FakeRadio::contactMessageFrame(m, true);
                },
                QStringLiteral("[Connection] commandResponseListener message is not for this command request, ignoring..."),
                QStringLiteral("error"), 5000};
    // trace: the node stands for the tag; another node's trace carries another tag
    return {[](Connection &c, Node, std::stop_token stop) { return started(c.tracePath(hex("a1b2"), stop)); },
            [](Node n, const QByteArray &written, uint32_t) {
                // Adding one to the tag makes the trace a foreign one while its path still
                // matches, so the tag alone decides.
                return FakeRadio::traceDataFrame({.pathLen = 2, .tag = traceTag(written) + (n == nodeA ? 0 : 1),
                                                  .pathHashes = hex("a1b2"), .pathSnrs = {4, 8}, .lastSnr = 12});
            },
            QStringLiteral("[Connection] onTraceDataPush trace data is not for this request, ignoring..."),
            QStringLiteral("error"), 0};
}

/** Starts the request towards nodeA, and the radio accepts it with that sent response. */
std::shared_ptr<TaskProbe<bool>> startAccepted(const RemoteOp &r, FakeConnection &connection, const QByteArray &sent)
{
    // Expects a connection that has written nothing yet, as it waits for exactly one frame. The
    // request gets a token that can't be stopped.
    auto request = r.start(connection, nodeA, {});
    // QTRY_COMPARE leaves the enclosing function with a plain return, which doesn't compile where
    // a value is returned, hence the lambda. On a failure only the lambda is left and the helper
    // goes on, so a caller checks the size again before it indexes written.
    [&] { QTRY_COMPARE(connection.written.size(), 1); }();
    connection.inject(sent);
    return request;
}

// Each name serves both as the row's label and as the value that the test passes to remoteOp.
void addOpRows(const QStringList &names)
{
    QTest::addColumn<QString>("op");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

const QStringList allRemoteOps{QStringLiteral("login"), QStringLiteral("status"), QStringLiteral("telemetry"),
                               QStringLiteral("binary"), QStringLiteral("discovery"), QStringLiteral("cli"),
                               QStringLiteral("trace")};

} // namespace

class ConnectionRemoteTest : public TestBase
{
    Q_OBJECT
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    // ---- Rules every remote request follows ----

    void answerForAnotherNodeIsLoggedAndTheWaitGoesOn_data() { addOpRows(allRemoteOps); }
    void answerForAnotherNodeIsLoggedAndTheWaitGoesOn()
    {
        QFETCH(QString, op);
        const RemoteOp r = remoteOp(op);
        DrainedConnection connection;
        auto request = startAccepted(r, connection, sentFrame(77));
        QCOMPARE(connection.written.size(), 1);
        // For the requests matched by key, nearA differs from nodeA just in the sixth byte (0x7f
        // against 0x45), so a comparison of five bytes would wrongly accept it. Binary and trace
        // are matched by tag, and there any node but nodeA gives a foreign one.
        connection.inject(r.answer(op == QLatin1String("binary") || op == QLatin1String("trace") ? nodeB : nearA,
                                   connection.written[0], 77));
        QTRY_COMPARE(countLines(r.ignoredLine), 1);
        // Gives a request that wrongly took the foreign answer time to finish before done is
        // checked.
        QTest::qWait(10);
        QVERIFY(!request->done);
        connection.inject(r.answer(nodeA, connection.written[0], 77));
        QTRY_VERIFY(request->done);
        QVERIFY2(request->value, qPrintable(request->error));
        // The count stays at one: the matching answer must not be logged as ignored.
        QCOMPARE(countLines(r.ignoredLine), 1);
    }

    void errorResponseCountsOnlyBeforeTheSentResponse_data() { addOpRows(allRemoteOps); }
    void errorResponseCountsOnlyBeforeTheSentResponse()
    {
        QFETCH(QString, op);
        const RemoteOp r = remoteOp(op);
        DrainedConnection connection;
        auto refused = r.start(connection, nodeA, {});
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(FakeRadio::errorFrame(Constants::errorCodes.notFound));
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->error, r.errorText);

        // The same connection is used again, which also shows that a refused request leaves the
        // exchange free for the next one.
        auto sent = r.start(connection, nodeA, {});
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(sentFrame(9));
        // After the sent response the exchange is over, so a later error can't be put down to this
        // request and must not end it.
        connection.inject(FakeRadio::errorFrame(Constants::errorCodes.notFound));
        QTest::qWait(20);
        QVERIFY(!sent->done);
        connection.inject(r.answer(nodeA, connection.written[1], 9));
        QTRY_VERIFY(sent->done);
        QVERIFY2(sent->value, qPrintable(sent->error));
    }

    // The expected time is the suggested one plus a fixed extra for the kind of request: login
    // with 2000 gives 2000 + 5000 = 7000. Trace adds nothing, so 4000 stays 4000 and 0 ends at
    // once.
    void timeoutRunsFromTheSentResponse_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("suggested");
        QTest::addColumn<int>("expected");
        QTest::newRow("login, suggested 0") << "login" << 0 << 5000;
        QTest::newRow("login, suggested 2000") << "login" << 2000 << 7000;
        QTest::newRow("status") << "status" << 0 << 3000;
        QTest::newRow("telemetry") << "telemetry" << 0 << 3000;
        QTest::newRow("binary") << "binary" << 0 << 5000;
        QTest::newRow("discovery") << "discovery" << 0 << 2000;
        QTest::newRow("cli") << "cli" << 0 << 5000;
        QTest::newRow("trace, exactly the suggested time") << "trace" << 4000 << 4000;
        QTest::newRow("trace, suggested 0") << "trace" << 0 << 0;
    }

    void timeoutRunsFromTheSentResponse()
    {
        QFETCH(QString, op);
        QFETCH(int, suggested);
        QFETCH(int, expected);
        Clock::setTimeoutScale(0.01);   // exchange bound 300 ms
        const RemoteOp r = remoteOp(op);
        DrainedConnection connection;
        auto request = r.start(connection, nodeA, {});
        QTRY_COMPARE(connection.written.size(), 1);
        QTest::qWait(100);   // longer than any of these time-outs, well inside the bound: none runs before the sent response
        QVERIFY(!request->done);
        // The clock starts just before the sent response is injected, so the 100 ms spent waiting
        // above can't hide a time-out that is too short.
        QElapsedTimer elapsed;
        elapsed.start();
        connection.inject(sentFrame(1, suggested));
        QTRY_VERIFY(request->done);
        QCOMPARE(request->error, QStringLiteral("timeout"));
        // One tenth is allowed for timers that fire slightly early: 7000 scales to 70 ms, of which
        // at least 63 must have passed. Only a lower limit is checked, since a loaded machine may
        // be late by any amount.
        QVERIFY2(elapsed.elapsed() >= Clock::scaledMs(expected) * 9 / 10, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("timeout")).size(), 0);   // nothing is logged
    }

    void aLinkDropEndsTheWaitAtOnce_data() { addOpRows(allRemoteOps); }
    void aLinkDropEndsTheWaitAtOnce()
    {
        QFETCH(QString, op);
        const RemoteOp r = remoteOp(op);
        DrainedConnection connection;
        // A remote time-out far beyond this test's waits.
        auto request = startAccepted(r, connection, sentFrame(1, 600000));
        // Once the exchange is free the request waits for its push, which is the phase this test
        // is about.
        QTRY_VERIFY(!connection.exchangeBusy());
        QVERIFY(!request->done);
        connection.dropLink();
        QTRY_VERIFY(request->done);
        QCOMPARE(request->error, QStringLiteral("Device is not connected"));
    }

    // Discovery keeps its answer without being asked to, so it is the one name in the common list
    // marked as kept. The CLI command appears twice, since there the caller chooses.
    void aStopAfterTheSentResponseEndsTheWaitUnlessTheAnswerIsKept_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("kept");
        for (const QString &name : allRemoteOps)
            QTest::newRow(qPrintable(name)) << name << (name == QLatin1String("discovery"));
        QTest::newRow("cli, answer kept") << QStringLiteral("cli, answer kept") << true;
    }
    void aStopAfterTheSentResponseEndsTheWaitUnlessTheAnswerIsKept()
    {
        QFETCH(QString, op);
        QFETCH(bool, kept);
        const RemoteOp r = remoteOp(op);
        DrainedConnection connection;
        std::stop_source closing;
        auto request = r.start(connection, nodeA, closing.get_token());
        QTRY_COMPARE(connection.written.size(), 1);
        // A remote time-out far beyond this test's waits.
        connection.inject(sentFrame(4, 600000));
        // The stop must come when the request has taken the sent response and is waiting for the
        // push. Without this wait it could arrive earlier, in a phase with other rules.
        QTRY_COMPARE(connection.waitingOnLink(), 1);
        closing.request_stop();
        if (!kept) {
            QTRY_VERIFY(request->done);
            QCOMPARE(request->error, QStringLiteral("cancelled"));
            // A cancelled request must also give up its place among the waiters, not just report
            // its error.
            QCOMPARE(connection.waitingOnLink(), 0);
            return;
        }
        // Lets a request that wrongly obeyed the stop run to its end, so that the check of done
        // below would catch it.
        QCoreApplication::processEvents();
        QVERIFY(!request->done);
        connection.inject(r.answer(nodeA, connection.written[0], 4));
        QTRY_VERIFY(request->done);
        QVERIFY2(request->value, qPrintable(request->error));
    }

    void extraTimesCompare()
    {
        // Started together, the shorter remote time-outs end first: trace, discovery, status, login.
        // Scaled to 0, 400, 600 and 1000 ms: gaps far wider than the polling of the waits below.
        Clock::setTimeoutScale(0.2);
        DrainedConnection connection;
        QList<std::shared_ptr<TaskProbe<bool>>> requests;
        QList<int> order;
        // Each is accepted as it is written, so their time-outs start together however loaded the machine.
        connection.responder = [](FakeConnection &c, const QByteArray &) { c.inject(sentFrame(uint32_t(c.written.size() - 1), 0)); };
        // Listed from the longest time-out to the shortest, so the indexes must finish in reverse,
        // as 3, 2, 1, 0.
        const QStringList ops{QStringLiteral("login"), QStringLiteral("status"), QStringLiteral("discovery"), QStringLiteral("trace")};
        for (int i = 0; i < ops.size(); ++i)
            requests.append(remoteOp(ops[i]).start(connection, nodeA, {}));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(requests.cbegin(), requests.cend(), [&](const auto &p) {
                                     // The polling condition also records the order. It has to
                                     // look at all requests on each call, because all_of stops at
                                     // the first unfinished one, and that is login, the slowest;
                                     // the others would otherwise be seen only at the end.
                                     for (int i = 0; i < requests.size(); ++i)
                                         if (requests[i]->done && !order.contains(i))
                                             order.append(i);
                                     return p->done;
                                 }),
                                 5000);
        QCOMPARE(order, (QList<int>{3, 2, 1, 0}));
    }

    void exchangeIsHeldUntilTheSentResponseOnly_data() { addOpRows(allRemoteOps); }
    void exchangeIsHeldUntilTheSentResponseOnly()
    {
        QFETCH(QString, op);
        const RemoteOp r = remoteOp(op);
        DrainedConnection connection;
        auto request = r.start(connection, nodeA, {});
        // An ordinary command that needs no remote node shows when the queue moves on: its frame
        // can appear only once the request ahead has released the exchange.
        auto power = probe(connection.setTxPower(10));
        QTRY_COMPARE(connection.written.size(), 1);
        QTest::qWait(10);
        QCOMPARE(connection.written.size(), 1);   // queued behind the request until its sent response
        connection.inject(sentFrame(3));
        QTRY_COMPARE(connection.written.size(), 2);
        QCOMPARE(connection.written[1], hex("0c 0a"));
        connection.inject(hex("00"));
        QTRY_VERIFY(power->done);
        QVERIFY(power->value);
        QVERIFY(!request->done);   // still waiting for its push, off the queue
        QVERIFY(!connection.exchangeBusy());
        connection.inject(r.answer(nodeA, connection.written[0], 3));
        QTRY_VERIFY(request->done);
        QVERIFY2(request->value, qPrintable(request->error));
    }

    // These are the four kinds whose answers are built from the node's key alone, without the
    // written frame or the ack.
    void requestsToTwoNodesEachTakeTheirOwnAnswer_data() { addOpRows({QStringLiteral("login"), QStringLiteral("status"), QStringLiteral("telemetry"), QStringLiteral("discovery")}); }
    void requestsToTwoNodesEachTakeTheirOwnAnswer()
    {
        QFETCH(QString, op);
        const RemoteOp r = remoteOp(op);
        DrainedConnection connection;
        auto toA = r.start(connection, nodeA, {});
        auto toB = r.start(connection, nodeB, {});
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame(1));
        // The second frame appears only after the first sent response, so the index in written
        // follows the order of the starts: 0 for nodeA, 1 for nodeB.
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(sentFrame(2));
        connection.inject(r.answer(nodeB, connection.written[1], 2));   // the later request is answered first
        QTRY_VERIFY(toB->done);
        QVERIFY(!toA->done);
        connection.inject(r.answer(nodeA, connection.written[0], 1));
        QTRY_VERIFY(toA->done);
        QVERIFY(toA->value && toB->value);
    }

    // ---- Login and status ----

    void loginFrames_data()
    {
        // The password is appended without a length or an end mark, so the frame's own length
        // bounds it. In UTF-8 "pä" takes three bytes, 70 c3 a4, which tells bytes from characters.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("empty password: code and key, 33 bytes") << QString() << hex("1a") + nodeA;
        QTest::newRow("password as UTF-8, no length or end") << QStringLiteral("pä") << hex("1a") + nodeA + hex("70c3a4");
    }

    void loginFrames()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, frame);
        DrainedConnection connection;
        auto login = probe(connection.login(nodeA, password));
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], frame);
        connection.inject(sentFrame(1));
        connection.inject(hex("85 00") + nodeA.left(6));   // an older node: no time, permissions or level
        QTRY_VERIFY(login->done);
        QCOMPARE(login->value->pubKeyPrefix, nodeA.left(6));
        // A field the push does not hold must come back as absent and not as 0, which would look
        // like a real value.
        QCOMPARE(login->value->permissions, std::nullopt);
    }

    void loginResolvesWithTheMatchingPush()
    {
        DrainedConnection connection;
        auto login = probe(connection.login(nodeA, QStringLiteral("secret")));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame(1));
        const LoginSuccessPush push{.isAdmin = 0, .pubKeyPrefix = nodeA.left(6), .remoteTimestamp = 1767225600,
                                    .permissions = 1, .firmwareVerLevel = 2};
        connection.inject(FakeRadio::loginSuccessFrame(push));
        QTRY_VERIFY(login->done);
        // The push is compared as a whole, so the optional fields at its end are checked together
        // with the key prefix.
        QCOMPARE(login->value, std::optional<LoginSuccessPush>(push));
    }

    void statusFrame()
    {
        DrainedConnection connection;
        auto status = probe(connection.getStatus(nodeB));
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], hex("1b") + nodeB);
        connection.inject(sentFrame(1));
        connection.inject(FakeRadio::statusResponseFrame(nodeB.left(6), hex("00")));
        QTRY_VERIFY(status->done);
    }

    // A status push names the node but not the request, so two waiting requests to one node can't
    // be told apart. Both take the first push that arrives, and no second one is needed.
    void twoRequestsToOneNodeResolveTogether()
    {
        DrainedConnection connection;
        auto first = probe(connection.getStatus(nodeA));
        auto second = probe(connection.getStatus(nodeA));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame(1));
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(sentFrame(2));
        connection.inject(FakeRadio::statusResponseFrame(nodeA.left(6), hex("abcd")));
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(first->value->statusData, hex("abcd"));
        QCOMPARE(second->value->statusData, hex("abcd"));
    }

    // The block is four 16-bit fields (8 bytes), eight 32-bit counters (32) and four more 16-bit
    // fields (8), which makes 48, plus four bytes of receive air time. The values differ from
    // field to field, so a swapped pair or a wrong offset shows.
    void repeaterStatsLayout()
    {
        BufferWriter w;
        // The writer takes unsigned numbers, so negative levels go in as their two's complement:
        // -120 is written as 0xff88 and must be read back as -120.
        w.writeUInt16LE(4100).writeUInt16LE(3).writeUInt16LE(uint16_t(-120)).writeUInt16LE(uint16_t(-95));
        for (uint32_t v : {100000u, 200000u, 300u, 86400u, 11u, 12u, 13u, 14u})
            w.writeUInt32LE(v);
        // 4000000000 does not fit a signed 32-bit number, so reading it with the wrong sign would
        // give a negative air time.
        w.writeUInt16LE(0x8001).writeUInt16LE(uint16_t(-22)).writeUInt16LE(5).writeUInt16LE(6).writeUInt32LE(4000000000u);
        const RepeaterStats s = RepeaterStats::read(w.toBytes());
        const RepeaterStats expected{.batteryMilliVolts = 4100, .txQueueLength = 3, .noiseFloor = -120, .lastRssi = -95,
                                     .packetsReceived = 100000, .packetsSent = 200000, .txAirTimeSecs = 300,
                                     .uptimeSecs = 86400, .sentFlood = 11, .sentDirect = 12, .receivedFlood = 13,
                                     .receivedDirect = 14, .debugFlags = 0x8001, .lastSnr = -22, .directDuplicates = 5,
                                     .floodDuplicates = 6, .rxAirTimeSecs = 4000000000u};
        QCOMPARE(s, expected);

        // A room shares the first 48 bytes with a repeater, but its last four hold two 16-bit
        // counters instead of the air time: 07 00 is 7 and 09 00 is 9.
        const RoomStats room = RoomStats::read(w.toBytes().left(48) + hex("0700 0900"));
        QCOMPARE(room.noiseFloor, -120);
        QCOMPARE(room.floodDuplicates, 6);
        QCOMPARE(room.messagesPosted, 7);
        QCOMPARE(room.messagesPushed, 9);
    }

    void signedAndUnsignedFields()
    {
        // With every bit set, a signed field reads as -1 and an unsigned one as its maximum, 65535
        // or 4294967295, so each field's signedness can be seen directly.
        const RepeaterStats s = RepeaterStats::read(QByteArray(48, '\xff'));
        QCOMPARE(s.batteryMilliVolts, 65535);
        QCOMPARE(s.txQueueLength, 65535);
        QCOMPARE(s.noiseFloor, -1);
        QCOMPARE(s.lastRssi, -1);
        QCOMPARE(s.lastSnr, -1);
        QCOMPARE(s.packetsReceived, 4294967295u);
        QCOMPARE(s.debugFlags, 65535);
    }

    // The air time is present only if four whole bytes follow the first 48. With 50 or 51 the rest
    // is too short and is ignored rather than failing the read; bytes beyond 52 are ignored as
    // well.
    void receiveAirTimeNeedsFourBytes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("present");
        QTest::newRow("48") << 48 << false;
        QTest::newRow("50") << 50 << false;
        QTest::newRow("51") << 51 << false;
        QTest::newRow("52") << 52 << true;
        QTest::newRow("60, the rest ignored") << 60 << true;
    }

    void receiveAirTimeNeedsFourBytes()
    {
        QFETCH(int, length);
        QFETCH(bool, present);
        QByteArray data = FakeRadio::statusBlock(length);
        const RepeaterStats s = RepeaterStats::read(data);
        QCOMPARE(s.rxAirTimeSecs.has_value(), present);
        if (present)
            QCOMPARE(*s.rxAirTimeSecs, BufferReader(data.mid(48, 4)).readUInt32LE());
        // The tail must not shift the fixed part, so its last field is compared with the one read
        // from the bare 48 bytes.
        QCOMPARE(s.floodDuplicates, RepeaterStats::read(data.left(48)).floodDuplicates);
    }

    // A repeater block needs 48 bytes, a room block 52, because the two counters at the room's end
    // are mandatory. One byte less fails in each case.
    void statusReadersOverTheLink_data()
    {
        QTest::addColumn<bool>("room");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fails");
        QTest::newRow("repeater 48") << false << 48 << false;
        QTest::newRow("repeater 47") << false << 47 << true;
        QTest::newRow("room 52") << true << 52 << false;
        QTest::newRow("room 51") << true << 51 << true;
    }

    void statusReadersOverTheLink()
    {
        QFETCH(bool, room);
        QFETCH(int, length);
        QFETCH(bool, fails);
        DrainedConnection connection;
        // The two calls return different task types. Wrapping them in started gives both branches
        // of the conditional the same type.
        auto request = room ? started(connection.getRoomStatus(nodeA)) : started(connection.getRepeaterStatus(nodeA));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame(1));
        connection.inject(FakeRadio::statusResponseFrame(nodeA.left(6), FakeRadio::statusBlock(length)));
        QTRY_VERIFY(request->done);
        QCOMPARE(bool(request->exception), fails);
        // The frame itself arrives intact and matches the request; the reader's exception has to
        // come out through the awaiting call and keep its type.
        if (fails)
            QVERIFY_THROWS_EXCEPTION(RangeError, std::rethrow_exception(request->exception));
    }

    // ---- Telemetry ----

    void telemetryFrames()
    {
        DrainedConnection connection;
        auto remote = probe(connection.getTelemetry(nodeA));
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], hex("27 000000") + nodeA);
        connection.inject(sentFrame(1));
        connection.inject(FakeRadio::telemetryResponseFrame(nodeA.left(6), QByteArray()));   // empty data still answers
        QTRY_VERIFY(remote->done);
        QCOMPARE(remote->value->lppData, QByteArray());

        // The key names the push to wait for and is not sent: the frame stops after the three zero
        // bytes, while a remote request appends the key. No sent response is injected here, as
        // self telemetry completes with the push alone.
        auto self = probe(connection.getSelfTelemetry(nodeB));
        QTRY_COMPARE(connection.written.size(), 2);
        QCOMPARE(connection.written[1], hex("27 000000"));
        connection.inject(FakeRadio::telemetryResponseFrame(nodeB.left(6), QByteArray()));
        QTRY_VERIFY(self->done);
    }

    void selfTelemetryTakesOnlyItsOwnPush()
    {
        DrainedConnection connection;
        auto self = probe(connection.getSelfTelemetry(nodeB));
        QTRY_COMPARE(connection.written.size(), 1);
        // Another node's telemetry may arrive while the radio's own is awaited. It is logged and
        // skipped, and the request keeps waiting.
        connection.inject(FakeRadio::telemetryResponseFrame(nodeA.left(6), hex("01670001")));
        QTRY_COMPARE(countLines(QStringLiteral("[Connection] telemetryResponseListener is not for self, ignoring...")), 1);
        QVERIFY(!self->done);
        connection.inject(FakeRadio::telemetryResponseFrame(nodeB.left(6), hex("016700eb")));
        QTRY_VERIFY(self->done);
        QCOMPARE(self->value->lppData, hex("016700eb"));
    }

    void selfTelemetryFailsWithTheRadiosError_data()
    {
        // The code is optional because an error frame may consist of its first byte alone. In that
        // case the exception reports no code, rather than 0.
        QTest::addColumn<QByteArray>("errorFrame");
        QTest::addColumn<std::optional<int>>("code");
        QTest::newRow("with a code") << hex("01 02") << std::optional<int>(2);
        QTest::newRow("without a code") << hex("01") << std::optional<int>();
    }

    void selfTelemetryFailsWithTheRadiosError()
    {
        QFETCH(QByteArray, errorFrame);
        QFETCH(std::optional<int>, code);
        DrainedConnection connection;
        auto self = probe(connection.getSelfTelemetry(nodeB));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(errorFrame);
        QTRY_VERIFY(self->done);
        // Catching by type gives access to errorCode, which the probe's error text doesn't show. A
        // matching exception returns from the test; another type falls through to QFAIL.
        try {
            std::rethrow_exception(self->exception);
        } catch (const CompanionErrorException &e) {
            QCOMPARE(e.errorCode(), code);
            return;
        } catch (...) {
        }
        QFAIL("not the radio's error");
    }
};

QTEST_GUILESS_MAIN(ConnectionRemoteTest)
#include "tst_connection_remote.moc"
