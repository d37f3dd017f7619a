/*
 * Runs the connection's commands over a loopback socket and checks four things: the bytes sent,
 * the state left in the fake radio, the value or error that comes back, and the log. A slot that
 * needs a radio sets up a FakeRadioServer, connects through connectTo, then awaits the operation,
 * or wraps it in probe and polls done when it may fail or stall. Tables that cover many commands
 * carry the call itself as an Operation column. The log and the time-out scale are reached through
 * static calls, so they are shared across slots, while servers and connections are local to one
 * run.
 */
#include "fake_radio_server.h"
#include "message_capture.h"
#include "radio/connection/tcp_connection.h"
#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>

#include <algorithm>
#include <limits>
#include <functional>

// The own-radio command set end to end: the real TCPConnection against the fake radio on loopback.

using Operation = std::function<QCoro::Task<>(Connection &)>;
// Lets a callable be a table column. OP below builds one from a single call and drops its result.
// Its lambda captures nothing, so the arguments must be constants or globals; rows that need a
// local object spell out a capturing lambda instead.
Q_DECLARE_METATYPE(Operation)

#define OP(call) Operation([](Connection &c) -> QCoro::Task<> { co_await c.call; })

namespace {

using C = Constants::CommandCodes;

// Stands in wherever a command just needs a well-formed 32-byte key. The rows that use it are
// either refused before sending or left unanswered, so no test stores a contact under it.
const QByteArray contactKey = QByteArray::fromHex("c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0");

// Puts n into the key, name and times, so contacts with different small n can be told apart: n = 3
// gives a key of 32 bytes 0x43 and the name "node 3". The path length of -1 means no known path,
// though the path field still has its full size.
ContactResponse sampleContact(int n)
{
    ContactResponse contact;
    contact.publicKey = QByteArray(32, char(0x40 + n));
    contact.type = Constants::advTypes.chat;
    contact.outPathLen = -1;
    contact.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    contact.advName = QStringLiteral("node %1").arg(n);
    contact.lastAdvert = 1700000000 + n;
    contact.lastMod = 1700000100 + n;
    return contact;
}

// Builds the stream form of a command: the start byte '<' (0x3C), the frame length as 16 bits
// little-endian, then the frame. The two-byte frame 07 00 becomes 3C 02 00 07 00.
QByteArray onTheWire(const QByteArray &frame)
{
    return BufferWriter().writeByte('<').writeUInt16LE(frame.size()).writeBytes(frame).toBytes();
}

/** Bytes that look like nothing else in a log: no window of them can appear by chance. */
QByteArray distinctiveKey(int seed)
{
    // The step 37 is odd, so the 64 bytes of a key all differ; seed 1 starts 0x70, 0x95, 0xBA.
    // Neighbouring seeds share no byte either: 37 * 65 = 2405 = 9 * 256 + 101, so the next seed
    // begins 65 steps further along the same sequence, just past the end of this key.
    QByteArray key;
    for (int i = 0; i < 64; ++i)
        key.append(char((i * 37 + seed * 101 + 11) & 0xFF));
    return key;
}

/** Every 4-byte window of the key as hex, plain and spaced, as a log would write it. */
QStringList keyTraces(const QByteArray &key)
{
    // The window slides by one byte, so a run of four or more key bytes is found wherever it
    // starts. A 64-byte key gives 61 windows and 122 strings. toHex writes lower case, so the
    // caller has to compare without regard to case.
    QStringList traces;
    for (int i = 0; i + 4 <= key.size(); ++i) {
        const QByteArray window = key.mid(i, 4);
        traces << QString::fromLatin1(window.toHex()) << QString::fromLatin1(window.toHex(' '));
    }
    return traces;
}

// Counts the log lines that contain the text anywhere, not lines equal to it, so a short text also
// counts longer lines that include it.
int logCount(const QString &text) { return int(MemoryLogger::lines().filter(text).size()); }

} // namespace

// Slots declare the server before the connection, so the connection is destroyed first and never
// outlives the radio it talks to. Keep that order in new slots.
class RadioOverTcpTest : public TestBase
{
    Q_OBJECT
protected:
    // Some tests expect an exact number of log lines, such as one time-out line in silentRadio, so
    // lines left by an earlier test would break them.
    void setUp() override { MemoryLogger::clear(); }

    /** A connection to the fake radio, connected and seen by it. */
    std::unique_ptr<TCPConnection> connectTo(FakeRadioServer &server)
    {
        // The client side can finish connecting before the server has taken the socket over, so a
        // test that sends from the server at once might have no client to send to. Hence the wait
        // for hasClient. If it fails, only a warning is printed and the test goes on to fail at
        // its own checks.
        auto connection = std::make_unique<TCPConnection>(QStringLiteral("127.0.0.1"), server.port());
        await(connection->connect());
        if (!QTest::qWaitFor([&] { return server.hasClient(); }))
            qWarning("the fake radio saw no client");
        return connection;
    }

private Q_SLOTS:
    void receivedStream_data()
    {
        // A chunk is raw stream data: a start byte, a 16-bit little-endian length, then the
        // payload. In 3e 01 00 0a the length is 1 and the payload is 0a. framesAfter needs one
        // entry per chunk, since the test indexes both lists with the same i.
        QTest::addColumn<QList<QByteArray>>("chunks");
        // The frames decoded once each chunk has been read.
        QTest::addColumn<QList<QList<QByteArray>>>("framesAfter");
        // The header with length 0 yields no frame at all, not an empty one, and the frame right
        // behind it still comes through.
        QTest::newRow("zero length drops one byte") << QList{hex("3e0000 3e0100 0a")} << QList<QList<QByteArray>>{{hex("0a")}};
        QTest::newRow("noise before the start") << QList{hex("00ff 3e0100 0a")} << QList<QList<QByteArray>>{{hex("0a")}};
        // The length says 2 but the first chunk holds only 05, so no frame is expected until 06
        // arrives. This row also starts with 3c where the others use 3e.
        QTest::newRow("partial frame waits for its last byte")
            << QList{hex("3c0200 05"), hex("06")} << QList<QList<QByteArray>>{{}, {hex("0506")}};
        // A sent response cut to 2 of its 9 bytes fails to decode; the ok behind it must not wait.
        QTest::newRow("good frame behind a bad one in the same chunk")
            << QList{hex("3e0300 060102 3e0100 00")} << QList<QList<QByteArray>>{{hex("060102"), hex("00")}};
    }

    void receivedStream()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QList<QByteArray>>, framesAfter);
        FakeRadioServer server;
        auto connection = connectTo(server);
        // Frames pile up over all chunks, so framesAfter[i] is the running total after chunk i,
        // not just what that chunk added.
        QList<QByteArray> frames;
        connection->on<QByteArray>("rx", [&frames](const QByteArray &frame) { frames << frame; });
        int oks = 0;
        connection->on(Constants::responseCodes.ok, [&oks](const std::any &) { ++oks; });
        auto *socket = connection->findChild<QTcpSocket *>();
        QVERIFY(socket);
        // Connected after the connection's own reader, so each emission means a chunk was taken in.
        QSignalSpy reads(socket, &QIODevice::readyRead);
        for (int i = 0; i < chunks.size(); ++i) {
            // Taken before sending, so the wait below is for a read caused by this chunk. Without
            // it, the row that expects no frame yet would pass before the bytes had even arrived.
            const int before = int(reads.count());
            server.sendRaw(chunks[i]);
            QTRY_VERIFY(reads.count() > before);
            QTRY_COMPARE(frames, framesAfter[i]);
            // The list already matched once; another round of events gives a surplus frame the
            // chance to show up before the second comparison.
            QCoreApplication::processEvents();
            QCOMPARE(frames, framesAfter[i]);
        }
        // The "rx" event reports raw frames, decodable or not, while this counter moves only for a
        // decoded ok. In the last row it shows that the bad frame did not stop the one behind it
        // from being decoded.
        QTRY_COMPARE(oks, int(framesAfter.last().count(hex("00"))));
    }

    void commandFrames_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("frame");   // the operation's last command
        QTest::newRow("device query") << OP(getDeviceInfo()) << hex("1603");
        // Both frequencies are 32-bit little-endian: 868000 is 0x000D3EA0, sent as a0 3e 0d 00,
        // and 250000 is 0x0003D090, sent as 90 d0 03 00. The last two values take one byte each.
        QTest::newRow("radio parameters") << OP(setRadioParams(868000, 250000, 11, 5)) << hex("0b a03e0d00 90d00300 0b 05");
        QTest::newRow("device time") << OP(setDeviceTime(300)) << hex("06 2c010000");
        // Callers hold degrees; floor (not rounding) turns them into the radio's millionths.
        QTest::newRow("advert position from degrees")
            << OP(setAdvertLatLon(Connection::toMillionths(-33.865143), Connection::toMillionths(151.2099)))
            << hex("0e 4942fbfd ac470309");
        // After the new 01 come the values that commandFrames plants in the fake radio: telemetry
        // modes 5, location policy 1, multi acks 0. The command writes all of these settings at
        // once, so sending defaults would wipe the ones it was not asked to change.
        QTest::newRow("manual add contacts keeps the radio's other values")
            << OP(setManualAddContacts()) << hex("26 01 05 01 00");
        QTest::newRow("flood advert") << OP(sendFloodAdvert()) << hex("0701");
        QTest::newRow("zero-hop advert") << OP(sendZeroHopAdvert()) << hex("0700");
        // 300 is 0x012C, so this length needs its high byte; a one-byte length would pass all the
        // other rows.
        QTest::newRow("300-byte frame behind 3C 2C 01") << OP(sendToRadioFrame(QByteArray(300, '\x18')))
                                                        << QByteArray(300, '\x18');
    }

    void commandFrames()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, frame);
        FakeRadioServer server;
        // These must match the bytes expected by the manual add contacts row in the data slot.
        server.radio.self.telemetryModes = 5;
        server.radio.self.advertLocationPolicy = 1;
        server.radio.self.multiAcks = 0;
        auto connection = connectTo(server);
        auto done = probe(operation(*connection));
        QTRY_VERIFY(done->done);
        QVERIFY2(done->value, qPrintable(done->error));
        // An operation may send other commands before the one under test, so just the last command
        // is compared here, and just the end of the raw stream below.
        QCOMPARE(server.radio.commands.last(), frame);
        QVERIFY(server.received.endsWith(onTheWire(frame)));
    }

    void positionsConvertByFloor_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<qint64>("millionths");
        // The product is about -1.5. Floor gives -2, where cutting off the fraction would give -1.
        QTest::newRow("negative half goes down") << -0.0000015 << qint64(-2);
        QTest::newRow("positive half goes down") << 0.0000015 << qint64(1);
        QTest::newRow("south") << -33.865143 << qint64(-33865143);
        QTest::newRow("east") << 151.2099 << qint64(151209900);
        QTest::newRow("zero") << 0.0 << qint64(0);
        // 1.005 has no exact binary form and its product falls just under 1005000, so floor gives
        // 1004999 while rounding would give 1005000.
        QTest::newRow("six decimals below the product") << 1.005 << qint64(1004999);
        // The limit is the command's signed 32-bit field, not geography: 2147000000 still fits
        // below 2147483647, so 2147 degrees converts.
        QTest::newRow("just inside the north") << 2147.0 << qint64(2147000000);
        QTest::newRow("just inside the south") << -2147.0 << qint64(-2147000000);
    }

    void positionsConvertByFloor()
    {
        QFETCH(double, degrees);
        QFETCH(qint64, millionths);
        QCOMPARE(Connection::toMillionths(degrees), millionths);
    }

    void positionsOutsideTheCommandFailAsRangeErrors_data()
    {
        // Converting a NaN, an infinity or a double that is too large to an integer is undefined
        // in C++, so these have to be caught before the cast. NaN needs its own row because it
        // compares false with both limits.
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("named");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "nan";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-inf";
        QTest::newRow("1e20") << 1e20 << "1e+20";
        // 2148000000 is above the 32-bit maximum of 2147483647, and in the next row -2148500000 is
        // below the minimum of -2147483648.
        QTest::newRow("above 32 bits") << 2148.0 << "2148";
        QTest::newRow("below 32 bits") << -2148.5 << "-2148.5";
    }

    void positionsOutsideTheCommandFailAsRangeErrors()
    {
        QFETCH(double, degrees);
        QFETCH(QString, named);
        // Only RangeError is caught, so an error of another type also fails the test. The message
        // must name the degrees the caller passed, not the product in millionths.
        try {
            const qint64 millionths = Connection::toMillionths(degrees);
            QFAIL(qPrintable(QStringLiteral("converted to %1").arg(millionths)));
        } catch (const RangeError &e) {
            QVERIFY2(e.text().contains(named), qPrintable(e.text()));
        }
    }

    void radioStateFollowsTheCommands()
    {
        FakeRadioServer server;
        server.chunkSize = 5;
        server.noise = hex("00");
        server.radio.storageUsedKb = 120;
        server.radio.storageTotalKb = 1024;
        auto connection = connectTo(server);

        // From here on each step builds on the state left by the one before it, so the order
        // matters. Settings are checked in the fake radio, by reading them back, or both.
        await(connection->setDeviceTime(1700000000));
        QCOMPARE(server.radio.deviceTime, std::optional<uint32_t>(1700000000));
        const BatteryAndStorageResponse battery = await(connection->getBatteryAndStorage());
        QCOMPARE(battery.batteryMilliVolts, 4100);
        QCOMPARE(battery.storageUsedKb, std::optional<uint32_t>(120));
        QCOMPARE(battery.storageTotalKb, std::optional<uint32_t>(1024));
        await(connection->setAdvertLatLon(Connection::toMillionths(-33.865143), Connection::toMillionths(151.2099)));
        const SelfInfoResponse self = await(connection->getSelfInfo());
        QCOMPARE(self.advLat, -33865143);
        QCOMPARE(self.advLon, 151209900);
        await(connection->setManualAddContacts());
        QCOMPARE(server.radio.self.manualAddContacts, 1);

        const ContactResponse contact = sampleContact(1);
        await(connection->addOrUpdateContact(contact.publicKey, contact.type, contact.flags, contact.outPathLen,
                                             contact.outPath, contact.advName, contact.lastAdvert, 0, 0, contact.lastMod));
        await(connection->setContactPath(contact, {0xA1, 0x3C}));
        ContactResponse stored = await(connection->getContact(contact.publicKey));
        QCOMPARE(stored.outPathLen, 2);
        // Two path bytes were set; the third is read as well to show that the stored field is
        // padded with zeros after them.
        QCOMPARE(stored.outPath.left(3), hex("a13c00"));
        QCOMPARE(await(connection->getAdvertPath(contact.publicKey)).getPath(), hex("a13c"));
        await(connection->resetPath(contact.publicKey));
        QCOMPARE(await(connection->getContact(contact.publicKey)).outPathLen, -1);
        await(connection->shareContact(contact.publicKey));
        QCOMPARE(server.radio.sharedContacts, QList{contact.publicKey});
        // The advert has to be exported while the contact still exists, because the import further
        // down uses it to restore the contact after its removal.
        const QByteArray advert = await(connection->exportContact(contact.publicKey)).advert;
        QCOMPARE(advert, server.radio.advertOf(contact.publicKey));
        await(connection->removeContact(contact.publicKey));
        // This lookup is meant to fail, so it goes through probe, which keeps the error as text
        // for the comparison.
        auto gone = probe(connection->getContact(contact.publicKey));
        QTRY_VERIFY(gone->done);
        QCOMPARE(gone->error, QStringLiteral("Not Found"));
        // The exported advert brings the contact back.
        await(connection->importContact(advert));
        stored = await(connection->getContact(contact.publicKey));
        QCOMPARE(stored.advName, contact.advName);
        QCOMPARE(await(connection->exportContact()).advert, server.radio.advertOf({}));

        await(connection->setChannel(1, QStringLiteral("Public"), QByteArray(16, '\x5a')));
        QCOMPARE(await(connection->getChannel(1)).name, QStringLiteral("Public"));
        await(connection->deleteChannel(1));
        QCOMPARE(await(connection->getChannel(1)).secret, QByteArray(16, '\0'));
        QVERIFY(connection->isConnected());
    }

    void textsTooLongAreRefusedUnwritten_data()
    {
        // The first and last rows are one byte over their limits: 150 for direct texts, 160 for
        // channel texts.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("error");
        QTest::newRow("direct, 151 bytes") << OP(sendTextMessage(contactKey, QString(151, QLatin1Char('a'))))
                                           << QStringLiteral("Exception: Message too long. 151/150");
        // The limit counts UTF-8 bytes: 76 characters of two bytes each.
        QTest::newRow("direct, 152 bytes in 76 characters")
            << OP(sendTextMessage(contactKey, QString(76, QChar(0xE9)))) << QStringLiteral("Exception: Message too long. 152/150");
        QTest::newRow("channel, 161 bytes") << OP(sendChannelTextMessage(0, 1700000000, QString(161, QLatin1Char('b'))))
                                            << QStringLiteral("Exception: Message too long. 161/160");
    }

    void textsTooLongAreRefusedUnwritten()
    {
        // Silence cannot be waited for, so a harmless command is sent after the refusal. TCP keeps
        // the order, so bytes of the refused text would arrive ahead of it, and the whole stream
        // is compared, not only its end: 3c 02 00 07 00.
        QFETCH(Operation, operation);
        QFETCH(QString, error);
        FakeRadioServer server;
        auto connection = connectTo(server);
        auto refused = probe(operation(*connection));
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->error, error);
        // The next command is the first and only thing on the wire.
        await(connection->sendZeroHopAdvert());
        QTRY_COMPARE(server.received, onTheWire(hex("0700")));
        QCOMPARE(server.radio.sentTexts.size(), 0);
    }

    void signing_data()
    {
        // A data command is one code byte plus up to 128 bytes of data. So 129 bytes go out as 128
        // + 1, giving command sizes 129 and 2, and 300 bytes as 128 + 128 + 44, giving 129, 129
        // and 45. Sign start and sign finish are a bare code byte each.
        QTest::addColumn<uint>("maxLength");
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("commandSizes");   // sign start, data frames, sign finish
        QTest::addColumn<QString>("error");
        QTest::newRow("129 bytes: two chunks") << 8192u << 129 << QList{1, 129, 2, 1} << QString();
        // Empty data still sends one data command, holding nothing but its code byte.
        QTest::newRow("no data: one empty chunk") << 8192u << 0 << QList{1, 1, 1} << QString();
        QTest::newRow("exactly one chunk") << 8192u << 128 << QList{1, 129, 1} << QString();
        QTest::newRow("exactly the radio's maximum") << 300u << 300 << QList{1, 129, 129, 45, 1} << QString();
        // The limit belongs to the radio, so sign start has to go out before the length can be
        // refused; it is then the only command sent.
        QTest::newRow("one byte over the maximum") << 300u << 301 << QList{1} << QStringLiteral("data_too_long");
    }

    void signing()
    {
        QFETCH(uint, maxLength);
        QFETCH(int, length);
        QFETCH(QList<int>, commandSizes);
        QFETCH(QString, error);
        FakeRadioServer server;
        server.chunkSize = 11;
        server.radio.maxSignDataLength = maxLength;
        server.radio.privateKey = distinctiveKey(1);
        auto connection = connectTo(server);
        QByteArray data;
        // A period of 251 does not line up with chunks of 128, so the chunks differ: the second
        // begins with 128 and the third with 256 % 251 = 5. Swapped or repeated chunks would
        // therefore change the joined data.
        for (int i = 0; i < length; ++i)
            data.append(char(i % 251));

        auto signature = probe(connection->sign(data));
        QTRY_VERIFY(signature->done);
        QCOMPARE(signature->error, error);
        QList<int> sizes;
        for (const QByteArray &command : std::as_const(server.radio.commands))
            sizes << int(command.size());
        QCOMPARE(sizes, commandSizes);
        QCOMPARE(int(server.radio.commands.first().at(0)), C::signStart);
        // A refused signing has no signature to read, so the checks below must not run for it.
        if (!error.isEmpty()) {
            QVERIFY(server.radio.signedData.isEmpty());
            return;
        }
        QByteArray chunks;
        // Skips sign start at the front and sign finish at the end; mid(1) takes the code byte off
        // each data command so that the pieces join back into the input.
        for (qsizetype i = 1; i + 1 < server.radio.commands.size(); ++i) {
            QCOMPARE(int(server.radio.commands[i].at(0)), C::signData);
            chunks += server.radio.commands[i].mid(1);
        }
        QCOMPARE(chunks, data);
        QCOMPARE(int(server.radio.commands.last().at(0)), C::signFinish);
        QCOMPARE(server.radio.signedData, QList{data});
        QCOMPARE(signature->value->size(), 64);
        QCOMPARE(*signature->value, FakeRadio::signatureOf(server.radio.privateKey, data));
    }

    void privateKey_data()
    {
        QTest::addColumn<bool>("import");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("export") << false << false;
        QTest::newRow("export refused") << false << true;
        QTest::newRow("import") << true << false;
        QTest::newRow("import refused") << true << true;
    }

    void privateKey()
    {
        QFETCH(bool, import);
        QFETCH(bool, disabled);
        FakeRadioServer server;
        // Two different seeds, so that a key left alone can be told from a key replaced.
        const QByteArray original = distinctiveKey(2);
        const QByteArray replacement = distinctiveKey(3);
        server.radio.privateKey = original;
        (import ? server.radio.keyImportDisabled : server.radio.keyExportDisabled) = disabled;
        auto connection = connectTo(server);
        if (import) {
            auto imported = probe(connection->importPrivateKey(replacement));
            QTRY_VERIFY(imported->done);
            QCOMPARE(imported->error, disabled ? QStringLiteral("disabled") : QString());
            // A refused import must leave the old key in place, not merely report an error.
            QCOMPARE(server.radio.privateKey, disabled ? original : replacement);
        } else {
            auto exported = probe(connection->exportPrivateKey());
            QTRY_VERIFY(exported->done);
            QCOMPARE(exported->error, disabled ? QStringLiteral("disabled") : QString());
            // After a refusal there is no exported value to look at.
            if (!disabled)
                QCOMPARE(exported->value->privateKey, original);
        }
        QVERIFY(connection->isConnected());
    }

    void keyNeverReachesTheLog()
    {
        // Set up before the server and the connection, so that console output from connecting is
        // part of the search as well.
        MessageCapture console;
        FakeRadioServer server;
        const QByteArray original = distinctiveKey(4);
        const QByteArray replacement = distinctiveKey(5);
        server.radio.privateKey = original;
        auto connection = connectTo(server);
        QCOMPARE(await(connection->exportPrivateKey()).privateKey, original);
        await(connection->importPrivateKey(replacement));
        QCOMPARE(await(connection->exportPrivateKey()).privateKey, replacement);
        // A refused import and a reply cut short go through the failure paths too.
        server.radio.keyImportDisabled = true;
        QVERIFY_THROWS_EXCEPTION(TextError, await(connection->importPrivateKey(original)));
        // The reply holds 40 of the key's 64 bytes, so decoding fails. The wait for the failure
        // line makes sure that path has logged before the lines are collected below.
        server.sendFrame(BufferWriter().writeByte(Constants::responseCodes.privateKey).writeBytes(original.left(40)).toBytes());
        QTRY_VERIFY(logCount(QStringLiteral("[TCPConnection] Failed to process frame")) == 1);

        const QStringList logged = MemoryLogger::lines() + console.lines();
        // Guards against an empty pass: with no key frames logged, the search below would find
        // nothing and prove nothing.
        QVERIFY(logCount(QStringLiteral("responseCode=14")) >= 2);   // the log did see the key frames
        // Both keys are searched for, since each was exported and each was passed to an import,
        // one accepted and one refused.
        for (const QString &trace : keyTraces(original) + keyTraces(replacement))
            for (const QString &line : logged)
                QVERIFY2(!line.contains(trace, Qt::CaseInsensitive), qPrintable(QStringLiteral("key bytes in: ") + line));
    }

    void contactDownloadStoppedMidwayTimesOutAfterTheLastRecord()
    {
        // Inactivity 1 s; records come 400 ms apart, the third 1.2 s after the command, so only a
        // time-out restarted by each record lets all three in, with room for a loaded machine.
        Clock::setTimeoutScale(0.1);
        FakeRadioServer server;
        for (int i = 0; i < 10; ++i)
            server.radio.contacts.append(sampleContact(i));
        server.radio.contactRecordsBeforeSilence = 3;
        auto connection = connectTo(server);
        // Set after connecting, so the delay applies to the download and not to the connection
        // set-up.
        server.answerGapMs = 400;
        QList<QPair<int, int>> progress;
        auto download = probe(connection->getContacts([&progress](int total, int received) { progress.append({total, received}); }));
        QTRY_VERIFY_WITH_TIMEOUT(download->done, 5000);
        QCOMPARE(download->error, QStringLiteral("timeout"));
        // The first call comes before any record, with the total of 10 already known; then there
        // is one call per record, up to the third.
        QCOMPARE(progress, (QList<QPair<int, int>>{{10, 0}, {10, 1}, {10, 2}, {10, 3}}));
        const QStringList lines = MemoryLogger::lines();
        QCOMPARE(lines.filter(QStringLiteral("[Connection] getContacts: timeout length=3")).size(), 1);
        // The narrower filter above finds the line with length=3; this wider one shows that it is
        // the only time-out line, so the download did not time out twice.
        QCOMPARE(lines.filter(QStringLiteral("[Connection] getContacts: timeout")).size(), 1);
        // indexOf with a regular expression must match the whole line, hence the leading ".*". It
        // returns -1 when nothing matches, which would pass the order check below by itself, so
        // the result is first checked to be at least 0.
        const qsizetype third = lines.indexOf(QRegularExpression(QStringLiteral(".*getContacts: contacts.length=3$")));
        QVERIFY(third >= 0);
        QVERIFY(third < lines.indexOf(QRegularExpression(QStringLiteral(".*getContacts: timeout length=3$"))));

        // The exchange is over: the next command is answered.
        server.answerGapMs = 0;
        QCOMPARE(await(connection->getBatteryAndStorage()).batteryMilliVolts, 4100);
    }

    void channelListStopsAtTheLastSlotIndex()
    {
        FakeRadioServer server;
        // Each index that fits in one byte gets a channel, so no gap in the list can end the
        // download early and only the index limit can. Going on to 256 would not fit the byte and
        // would wrap to slot 0.
        for (int i = 0; i < 256; ++i)
            server.radio.channels.append({.channelIdx = i, .name = QStringLiteral("ch%1").arg(i), .secret = QByteArray(16, char(i))});
        auto connection = connectTo(server);
        auto all = probe(connection->getChannels());
        QTRY_VERIFY_WITH_TIMEOUT(all->done, 20000);
        QCOMPARE(all->value->size(), 256);
        QCOMPARE(all->value->last().name, QStringLiteral("ch255"));
        // One request per slot and none after slot 255, whose request is 1f ff.
        QCOMPARE(server.radio.commands.size(), 256);
        QCOMPARE(server.radio.commands.last(), hex("1fff"));
    }

    void silentRadio_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("silentCommand");
        // The operation's own time-out line; none where the exchange bound ends it.
        QTest::addColumn<QString>("logLine");
        // Left empty, which makes silentRadio skip its check for a log line.
        const QString bound;
        // The rows outlive this function, so the lambdas below capture the contact by value.
        const ContactResponse contact = sampleContact(7);

        // The times in these row names are unscaled. At silentRadio's scale of 0.01, 5 s becomes
        // 50 ms and even the 15 s of the next message becomes 150 ms, still inside the exchange
        // bound of 300 ms, so the operation's own time-out fires first and logs its line.
        QTest::newRow("device query, 5 s") << OP(getDeviceInfo()) << C::deviceQuery
                                           << QStringLiteral("[Connection] getDeviceInfo timeout");
        QTest::newRow("contact lookup, 5 s") << OP(getContact(contactKey)) << C::getContactByKey
                                             << QStringLiteral("[Connection] getContact timeout");
        QTest::newRow("next message, 15 s") << OP(syncNextMessage()) << C::syncNextMessage
                                            << QStringLiteral("[Connection] syncNextMessage timeout");
        QTest::newRow("contact download, 10 s") << OP(getContacts()) << C::getContacts
                                                << QStringLiteral("[Connection] getContacts: timeout length=0");
        QTest::newRow("channel slot, 3 s") << OP(getChannel(0)) << C::getChannel << bound;
        QTest::newRow("self info with a time-out") << OP(getSelfInfo(std::chrono::seconds(1))) << C::appStart << bound;

        QTest::newRow("self info") << OP(getSelfInfo()) << C::appStart << bound;
        QTest::newRow("device time") << OP(setDeviceTime(300)) << C::setDeviceTime << bound;
        QTest::newRow("battery") << OP(getBatteryAndStorage()) << C::getBatteryVoltage << bound;
        QTest::newRow("flood advert") << OP(sendFloodAdvert()) << C::sendSelfAdvert << bound;
        QTest::newRow("zero-hop advert") << OP(sendZeroHopAdvert()) << C::sendSelfAdvert << bound;
        QTest::newRow("direct text") << OP(sendTextMessage(contactKey, QStringLiteral("hi"))) << C::sendTxtMsg << bound;
        QTest::newRow("channel text") << OP(sendChannelTextMessage(0, 1700000000, QStringLiteral("hi")))
                                      << C::sendChannelTxtMsg << bound;
        QTest::newRow("add or update contact")
            << Operation([contact](Connection &c) -> QCoro::Task<> {
                   co_await c.addOrUpdateContact(contact.publicKey, 1, 0, -1, QByteArray(), QStringLiteral("x"), 0, 0, 0);
               })
            << C::addUpdateContact << bound;
        // Position, flags, favourite, permissions and path all wait on the same command as a plain
        // contact update, so the silent command is the same for each.
        QTest::newRow("contact position")
            << Operation([contact](Connection &c) -> QCoro::Task<> { co_await c.setContactPosition(contact, 1.5, 2.5); })
            << C::addUpdateContact << bound;
        QTest::newRow("contact flags")
            << Operation([contact](Connection &c) -> QCoro::Task<> { co_await c.setContactFlags(contact, 2); })
            << C::addUpdateContact << bound;
        QTest::newRow("contact favourite")
            << Operation([contact](Connection &c) -> QCoro::Task<> { co_await c.updateContactIsFavourite(contact, true); })
            << C::addUpdateContact << bound;
        QTest::newRow("contact permissions")
            << Operation([contact](Connection &c) -> QCoro::Task<> { co_await c.updateContactPermissions(contact, 5); })
            << C::addUpdateContact << bound;
        QTest::newRow("contact path")
            << Operation([contact](Connection &c) -> QCoro::Task<> {
                   const QList<int> path{1, 2};   // GCC 12 cannot build a braced list inside co_await
                   co_await c.setContactPath(contact, path);
               })
            << C::addUpdateContact << bound;
        QTest::newRow("reset path") << OP(resetPath(contactKey)) << C::resetPath << bound;
        QTest::newRow("remove contact") << OP(removeContact(contactKey)) << C::removeContact << bound;
        QTest::newRow("share contact") << OP(shareContact(contactKey)) << C::shareContact << bound;
        QTest::newRow("export contact") << OP(exportContact()) << C::exportContact << bound;
        QTest::newRow("import contact") << OP(importContact(QByteArray(101, '\1'))) << C::importContact << bound;
        QTest::newRow("advert path") << OP(getAdvertPath(contactKey)) << C::getAdvertPath << bound;
        QTest::newRow("channel write") << OP(setChannel(1, QStringLiteral("c"), QByteArray(16, '\2'))) << C::setChannel << bound;
        // Deleting a channel is also a write to its slot, so setChannel is the command to silence.
        QTest::newRow("channel delete") << OP(deleteChannel(1)) << C::setChannel << bound;
        QTest::newRow("radio parameters") << OP(setRadioParams(868000, 250000, 11, 5)) << C::setRadioParams << bound;
        QTest::newRow("transmit power") << OP(setTxPower(10)) << C::setTxPower << bound;
        QTest::newRow("advert name") << OP(setAdvertName(QStringLiteral("n"))) << C::setAdvertName << bound;
        QTest::newRow("advert position") << OP(setAdvertLatLon(1, 2)) << C::setAdvertLatLon << bound;
        // This operation takes two exchanges, first reading the self info and then writing the
        // settings, so it gets a row for a stall at each.
        QTest::newRow("other parameters, at the self info") << OP(setOtherParams({})) << C::appStart << bound;
        QTest::newRow("other parameters, at their own frame") << OP(setOtherParams({})) << C::setOtherParams << bound;
        QTest::newRow("manual add contacts") << OP(setManualAddContacts()) << C::setOtherParams << bound;
        QTest::newRow("auto add contacts") << OP(setAutoAddContacts()) << C::setOtherParams << bound;
        QTest::newRow("multi acks") << OP(setMuliAcks(1)) << C::setOtherParams << bound;
        QTest::newRow("telemetry modes") << OP(setTelemetryModes({})) << C::setOtherParams << bound;
        QTest::newRow("device pin") << OP(setDevicePin(123456)) << C::setDevicePin << bound;
        QTest::newRow("custom variables") << OP(getCustomVars()) << C::getCustomVars << bound;
        QTest::newRow("custom variable") << OP(setCustomVar(QStringLiteral("1"))) << C::setCustomVar << bound;
        QTest::newRow("key export") << OP(exportPrivateKey()) << C::exportPrivateKey << bound;
        QTest::newRow("key import") << OP(importPrivateKey(QByteArray(64, '\3'))) << C::importPrivateKey << bound;
        // Signing can stall at three different commands. The 200 bytes make two chunks, 128 and
        // 72, and the silence at the data command already hits the first.
        QTest::newRow("signing, at sign start") << OP(sign(QByteArray(200, 's'))) << C::signStart << bound;
        QTest::newRow("signing, at a data chunk") << OP(sign(QByteArray(200, 's'))) << C::signData << bound;
        QTest::newRow("signing, at sign finish") << OP(sign(QByteArray(200, 's'))) << C::signFinish << bound;
    }

    void silentRadio()
    {
        QFETCH(Operation, operation);
        QFETCH(int, silentCommand);
        QFETCH(QString, logLine);
        FakeRadioServer server;
        server.radio.silentCommands.insert(silentCommand);
        auto connection = connectTo(server);
        // Shortened only after connecting, so that the connection set-up does not have to beat a
        // time-out a hundred times shorter.
        Clock::setTimeoutScale(0.01);   // exchange bound 300 ms

        // The operation must stay alive until its coroutine ends, because a coroutine lambda reads
        // its captures from the function object. The queued call below uses a temporary lambda,
        // which is fine only because it captures nothing. It asks for the battery unless that is
        // the silenced command, in which case it sets the transmit power, since it has to be
        // answered.
        auto silent = probe(operation(*connection));
        // Queued behind it, as the start-up's syncs wait behind its clock setting.
        auto next = silentCommand == C::getBatteryVoltage ? probe(connection->setTxPower(3))
                                                          : probe([](Connection &c) -> QCoro::Task<> {
                                                                co_await c.getBatteryAndStorage();
                                                            }(*connection));
        // It reaches the silenced command (earlier steps are answered); its bounds are set by then, so
        // the one queued behind it starts at the real bound and need not beat the scaled one.
        QTRY_VERIFY(std::any_of(server.radio.commands.cbegin(), server.radio.commands.cend(), [&](const QByteArray &command) {
            // The cast keeps a command code above 127 from comparing as a negative number.
            return static_cast<unsigned char>(command.at(0)) == silentCommand;
        }));
        Clock::setTimeoutScale(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(silent->done, 5000);
        // A text the radio took and never answered may have gone out all the same.
        const bool text = silentCommand == C::sendTxtMsg || silentCommand == C::sendChannelTxtMsg;
        QCOMPARE(silent->error, text ? QStringLiteral("timeout: the radio did not answer, but it may have sent the message")
                                     : QStringLiteral("timeout"));
        if (!logLine.isEmpty())
            QCOMPARE(logCount(logLine), 1);
        // A time-out has to end its exchange and let the queue move on; if it did not, this
        // command would never be sent.
        QTRY_VERIFY_WITH_TIMEOUT(next->done, 5000);
        QVERIFY2(next->value, qPrintable(next->error));
        QVERIFY(connection->isConnected());
    }
};

// Runs with a QCoreApplication, which gives the sockets and timers an event loop without needing a
// display.
QTEST_GUILESS_MAIN(RadioOverTcpTest)
#include "tst_radio_over_tcp.moc"
