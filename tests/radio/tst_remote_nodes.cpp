/*
 * Runs the administration of remote nodes (login, status, telemetry, commands, access list,
 * neighbours, traces and discovery) against a simulated radio. The same round, administer(), goes
 * once through an in-process connection and once through TCP on loopback, so a result that differs
 * between the two points to the transport. The FakeRadio is both the thing that answers and the
 * source of the expected values, and commands sent during a test change it. Two further tests
 * cover requests that get no usable answer, and passwords staying out of the captured log and
 * console output.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "fake_radio_server.h"
#include "radio/connection/tcp_connection.h"
#include "radio/logging/app_logger.h"
#include "radio/telemetry/cayenne_lpp.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

namespace {

/** Fetches the radio's queued messages when it says some are waiting, as the home screen does. */
void drainMessagesWhenTold(Connection &connection)
{
    // A push handler is a plain callback and cannot co_await the fetch, so the task is detached.
    // The handler keeps a reference to the connection, which must therefore outlive its
    // subscription.
    connection.on(Constants::pushCodes.msgWaiting, [&connection](const std::any &) {
        detachTask(connection.syncNextMessage(), QStringLiteral("test message fetch"));
    });
}

// Global because a Qt message handler is a bare function pointer and cannot carry a pointer to the
// test object.
QStringList consoleLines;
// The handler that was active before setUp(). captureConsole() passes each message on to it, so
// output still appears, and tearDown() puts it back.
QtMessageHandler previousHandler = nullptr;
void captureConsole(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    consoleLines.append(text);
    previousHandler(type, context, text);
}

} // namespace

class RemoteNodesTest : public TestBase
{
    Q_OBJECT
    void setUp() override
    {
        // The log and the console lines outlive a single test. Lines left from an earlier one
        // would upset the log line count in unansweredRequestsTimeOut() and the search in
        // passwordsNeverReachTheLog().
        MemoryLogger::clear();
        consoleLines.clear();
        previousHandler = qInstallMessageHandler(captureConsole);
    }
    void tearDown() override { qInstallMessageHandler(previousHandler); }

    void addStockNodes(FakeRadio &radio)
    {
        // The order matters: tests take index 0 as the repeater, 1 as the room server and 2 as the
        // sensor.
        radio.remoteNodes = {FakeRadio::repeaterNode(), FakeRadio::roomServerNode(), FakeRadio::sensorNode()};
        radio.suggestedTimeoutMillis = 500;
    }

    /** The administration round every transport must carry. */
    void administer(Connection &connection, FakeRadio &radio)
    {
        // These are copies, taken before any command runs. They keep the starting state for
        // comparison, while radio.remoteNodes[0] goes on changing, for instance when its command
        // list grows.
        const FakeRadio::RemoteNode repeater = radio.remoteNodes[0];
        const FakeRadio::RemoteNode room = radio.remoteNodes[1];
        const FakeRadio::RemoteNode sensor = radio.remoteNodes[2];
        drainMessagesWhenTold(connection);

        // The password decides the role: "password" on the repeater gives admin with permissions
        // 3, "hello" on the room server gives a guest with permissions 1.
        const LoginSuccessPush admin = await(connection.login(repeater.publicKey, QStringLiteral("password")));
        QCOMPARE(admin.isAdmin, 1);
        QCOMPARE(admin.permissions, std::optional<int>(3));
        const LoginSuccessPush guest = await(connection.login(room.publicKey, QStringLiteral("hello")));
        QCOMPARE(guest.isAdmin, 0);
        QCOMPARE(guest.permissions, std::optional<int>(1));

        // The expected value is decoded from the node's own raw bytes with the same reader, so
        // this checks that the bytes arrive whole and reach the right reader, not that the reader
        // itself is correct.
        QCOMPARE(await(connection.getRepeaterStatus(repeater.publicKey)), RepeaterStats::read(repeater.statusData));
        QCOMPARE(await(connection.getRoomStatus(room.publicKey)), RoomStats::read(room.statusData));
        // The sensor is asked through the repeater call too. A field its status does not carry
        // must come back as nullopt, not as 0.
        QCOMPARE(await(connection.getRepeaterStatus(sensor.publicKey)).rxAirTimeSecs, std::nullopt);

        // The connection hands over the telemetry payload as raw bytes; turning it into channels
        // and values is a separate step.
        const CayenneLppTelemetry lpp = CayenneLpp::parse(await(connection.getTelemetry(sensor.publicKey)).lppData);
        QCOMPARE(lpp.getChannels(), (QList<int>{1, 2}));
        QCOMPARE(lpp.getTemperature(1), std::optional<double>(23.5));
        QCOMPARE(lpp.getRelativeHumidity(1), std::optional<double>(65.0));
        QCOMPARE(lpp.getGps(2), std::optional<LatLonAlt>(LatLonAlt{42.3518, -87.9094, 100.0}));
        const CayenneLppTelemetry own = CayenneLpp::parse(await(connection.getSelfTelemetry(radio.self.publicKey)).lppData);
        QCOMPARE(own.getVoltage(Constants::telemetry.selfChannel), std::optional<double>(4.1));

        // What the node receives is numbered, "01|ver" and then "02|set name Ridge", but the
        // replies come back without a number. The third command reads the name set by the second,
        // so these lines must stay in this order.
        QCOMPARE(await(connection.runCliCommand(repeater.publicKey, QStringLiteral("ver"))), QStringLiteral("v1.9.0 (Build: 01-Jan-2026)"));
        QCOMPARE(await(connection.runCliCommand(repeater.publicKey, QStringLiteral("set name Ridge"))), QStringLiteral("OK"));
        QCOMPARE(await(connection.runCliCommand(repeater.publicKey, QStringLiteral("get name"))), QStringLiteral("Ridge"));
        // Reads the live radio, because the copy taken at the top has no record of these commands.
        QCOMPARE(radio.remoteNodes[0].cliCommands, (QStringList{"01|ver", "02|set name Ridge", "03|get name"}));

        const AccessListResponse acl = await(connection.getAccessList(repeater.publicKey));
        QCOMPARE(acl.items.size(), 2);   // the all-zero entry is padding
        QCOMPARE(acl.items[0].permissions.getAccessLevelString(), QStringLiteral("Admin"));
        QCOMPARE(acl.items[1].permissions.getAccessLevelString(), QStringLiteral("Read Only"));

        // The second argument skips entries and the third picks the order. With 0 and 0 all three
        // neighbours come back, the one heard 5 seconds ago first; with 1 and 3 one is skipped,
        // which leaves 3 - 1 = 2.
        const RepeaterNeighboursResponse newest = await(connection.getNeighbours(repeater.publicKey, 0, 0));
        QCOMPARE(newest.totalNeighboursCount, 3);
        QCOMPARE(newest.neighbours.size(), 3);
        QCOMPARE(newest.neighbours[0].heardSecondsAgo, 5u);
        const RepeaterNeighboursResponse weakestAfterOne = await(connection.getNeighbours(repeater.publicKey, 1, 3));
        QCOMPARE(weakestAfterOne.neighbours.size(), 2);
        QCOMPARE(weakestAfterOne.neighbours[0].snr, 1.0);

        // Each path byte is one hop, so three bytes give three SNR values. The SNR of the last leg
        // is reported separately in lastSnr.
        const TraceDataPush trace = await(connection.tracePath(hex("11 22 11")));
        QCOMPARE(trace.pathHashes, hex("11 22 11"));
        QCOMPARE(trace.pathSnrs, (QList<int>{4, 8, 12}));
        QCOMPARE(trace.lastSnr, radio.traceLastSnrQuarters);

        const PathDiscoveryResponsePush paths = await(connection.sendDiscoveryRequest(repeater.publicKey));
        QCOMPARE(paths.getOutPath(), repeater.outPath);
        QCOMPARE(paths.getInPath(), repeater.inPath);

        QList<NodeDiscoverResponse> found;
        // Several nodes may answer one discovery request, so the answers come as pushes and not as
        // the result of the call. The listener has to be in place before the request goes out, and
        // the tag keeps only answers to this request.
        auto answers = connection.on<ControlDataPush>(Constants::pushCodes.controlData, [&found](const ControlDataPush &push) {
            if (auto answer = NodeDiscoverResponse::read(push.payload); answer && answer->tag == 0xC0FFEE)
                found.append(*answer);
        });
        // Awaiting this does not wait for the answers, hence the QTRY below. Two of the three
        // nodes are expected, because the room server's type is not asked for.
        await(connection.sendNodeDiscoverRequest({Constants::advTypes.repeater, Constants::advTypes.sensor}, 0xC0FFEE));
        QTRY_COMPARE(found.size(), 2);
        QCOMPARE(found[0].publicKey, repeater.publicKey);
        QCOMPARE(found[1].advType, Constants::advTypes.sensor);
        // The listener writes to the local list found, so it has to be removed before this method
        // returns and the connection lives on.
        connection.off(Constants::pushCodes.controlData, answers);
    }

private Q_SLOTS:
    void administerInProcess()
    {
        // Declared before the connection, so it is destroyed after it and the responder has a
        // radio for as long as the connection exists.
        FakeRadio radio;
        addStockNodes(radio);
        FakeConnection connection;
        connection.responder = radio.responder();
        administer(connection, radio);
    }

    void administerOverLoopbackTcp()
    {
        FakeRadioServer server;
        addStockNodes(server.radio);
        // Both settings are made before connect(), so they apply from the first byte. The
        // in-process run has no counterpart to them.
        server.chunkSize = 5;
        server.noise = hex("00 ff");
        TCPConnection connection(QStringLiteral("127.0.0.1"), server.port());
        await(connection.connect());
        // The client can finish connecting before the server's event loop has accepted it, so the
        // test waits for the server's side as well.
        QTRY_VERIFY(server.hasClient());
        administer(connection, server.radio);
        await(connection.disconnect());
    }

    void unansweredRequestsTimeOut_data()
    {
        // The test compares these words literally. A new word without its own branch there would
        // become an ordinary login with the correct password, which gets its answer and does not
        // time out.
        QTest::addColumn<QString>("how");
        QTest::newRow("wrong password") << "password";
        QTest::newRow("silent node") << "silent";
        QTest::newRow("answers as another node") << "another";
        QTest::newRow("a hop nobody answers") << "trace";
    }

    void unansweredRequestsTimeOut()
    {
        QFETCH(QString, how);
        // Timeouts shrink to one hundredth, so a wait of 10 seconds takes 100 ms.
        Clock::setTimeoutScale(0.01);
        FakeRadio radio;
        addStockNodes(radio);
        // A reference this time, since the rows must change the node that the radio answers for.
        FakeRadio::RemoteNode &repeater = radio.remoteNodes[0];
        if (how == QLatin1String("silent"))
            repeater.silent = true;
        // The answer carries the room server's key, so a login response does arrive, but for a
        // node that was not asked.
        if (how == QLatin1String("another"))
            repeater.answerAs = radio.remoteNodes[1].publicKey;
        FakeConnection connection;
        connection.responder = radio.responder();
        // The lambdas capture nothing and take what they need as parameters. The lambda objects
        // are temporaries that die at the end of this statement, while parameters live in the
        // coroutine frame; captures would dangle once the coroutine resumes.
        auto request = how == QLatin1String("trace")
                           ? probe([](Connection &c) -> QCoro::Task<> { co_await c.tracePath(hex("11 99")); }(connection))
                           : probe([](Connection &c, QByteArray key, QString pw) -> QCoro::Task<> { co_await c.login(key, pw); }(
                                 connection, repeater.publicKey, how == QLatin1String("password") ? QStringLiteral("guess") : QStringLiteral("password")));
        QTRY_VERIFY(request->done);
        QCOMPARE(request->error, QStringLiteral("timeout"));
        // The error text is the same in each row, so the log tells them apart: the foreign answer
        // must have been seen and turned down exactly once, and in the other rows not at all.
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("loginResponseListener is not for this login request")).size(),
                 how == QLatin1String("another") ? 1 : 0);
    }

    void passwordsNeverReachTheLog()
    {
        FakeRadio radio;
        addStockNodes(radio);
        // An unusual string, so a match in the output can only come from the password itself. The
        // stock value "password" is also the name of a command.
        radio.remoteNodes[0].adminPassword = QStringLiteral("Zq7-secret");
        FakeConnection connection;
        connection.responder = radio.responder();
        drainMessagesWhenTold(connection);
        await(connection.login(radio.remoteNodes[0].publicKey, QStringLiteral("Zq7-secret")));
        await(connection.runCliCommand(radio.remoteNodes[0].publicKey, QStringLiteral("password Np4-secret")));
        await(connection.runCliCommand(radio.remoteNodes[0].publicKey, QStringLiteral("set guest.password Gx2-secret")));
        QCOMPARE(radio.remoteNodes[0].adminPassword, QStringLiteral("Np4-secret"));   // the commands did go out

        const QStringList everything = MemoryLogger::lines() + consoleLines;
        // Guards against passing on empty output, for example if the message handler were not
        // installed.
        QVERIFY(everything.size() > 5);
        for (const char *secret : {"Zq7-secret", "Np4-secret", "Gx2-secret"}) {
            const QString text = QString::fromLatin1(secret);
            // Frames may be logged as hex, so the hex form is searched for too: "Zq7" would show
            // up as 5a7137, in either letter case.
            const QString asHex = HexUtil::bytesToHex(text.toUtf8());
            for (const QString &line : everything)
                QVERIFY2(!line.contains(text) && !line.contains(asHex, Qt::CaseInsensitive), qPrintable(line));
        }
    }
};

// Supplies a main() with a QCoreApplication, so there is an event loop but no display is needed.
// The .moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(RemoteNodesTest)
#include "tst_remote_nodes.moc"
