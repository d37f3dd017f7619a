/*
 * Drives a Connection over a fake link and checks both directions: the bytes an operation writes,
 * and what it makes of frames injected as the radio's answers. A test usually starts an operation
 * through probe(), waits with QTRY until its frame appears in written, injects a reply and then
 * reads the probe's value or error. That order matters, because a reply counts for the exchange
 * that is open when it arrives. Operations queue behind one another, so the number of written
 * frames tells whose turn it is. Clock::setTimeoutScale shortens or stretches the waits, and log
 * lines are counted in MemoryLogger, which setUp() empties.
 */
#include "fake_connection.h"
#include "message_capture.h"
#include "restart_cases.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

namespace {
// The frame holds half the contact limit, because the limit itself may not fit one byte: 175 here
// is read back as 350.
QByteArray deviceInfoFrame(int maxContactsHalf)
{
    BufferWriter w;
    w.writeByte(13).writeByte(1).writeByte(maxContactsHalf).writeByte(8).writeUInt32LE(123456);
    // The explicit length 12 keeps the two NULs inside the array. Without it the text would end
    // after the ten date characters and the board name would be read from the wrong place.
    w.writeBytes(QByteArray("2026-01-01\0\0", 12)).writeString(QStringLiteral("Board"));
    return w.toBytes();
}

// The parameters do not follow the wire order: multiAcks is written first and telemetryModes
// third. Keep that in mind when reading calls such as selfInfoFrame(5, 1, 0, 0), where 5 is the
// telemetry byte.
QByteArray selfInfoFrame(int telemetryModes, int policy, int multiAcks, int manualAdd)
{
    BufferWriter w;
    w.writeByte(5).writeByte(1).writeByte(22).writeByte(30).writeBytes(QByteArray(32, '\x07'));
    // The negative coordinate wraps to its two's complement bytes on conversion to unsigned, which
    // is how a signed field looks on the wire.
    w.writeUInt32LE(-36848461).writeUInt32LE(174763336);
    w.writeByte(multiAcks).writeByte(policy).writeByte(telemetryModes).writeByte(manualAdd);
    w.writeUInt32LE(868125).writeUInt32LE(250000).writeByte(11).writeByte(5).writeString(QStringLiteral("Base"));
    return w.toBytes();
}

// The acknowledgement code is what the caller later sees as expectedAckCrc, so tests give each
// reply another code to tell the operations apart.
QByteArray sentFrame(uint32_t ackCode, uint32_t timeoutMs = 3000)
{
    return BufferWriter().writeByte(6).writeByte(1).writeUInt32LE(ackCode).writeUInt32LE(timeoutMs).toBytes();
}

const QByteArray ok = hex("00");
// Direct texts carry just the first six of these 32 bytes, a1b2c3d4e5f6, as the recipient.
const QByteArray contactKey = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
} // namespace

/** Records every key a connection emits, in order. */
struct EmitRecorder {
    QStringList keys;
    QList<std::any> data;
    // The handlers capture this, so the recorder has to stay at its address for as long as the
    // connection may emit; a copy would not receive anything.
    explicit EmitRecorder(Connection &c)
    {
        // Listening to each possible one-byte code, and not just the expected ones, makes a
        // wrongly emitted key show up in the comparison. "tx" is left out, so writes do not
        // disturb the recorded order.
        QList<EventKey> all{"rx", Connection::lateMessageEvent};
        for (int code = 0; code < 256; ++code)
            all.append(code);
        for (const EventKey &key : all)
            c.on(key, [this, key](const std::any &d) {
                keys << key.toString();
                data << d;
            });
    }
};

class ConnectionTest : public TestBase
{
    Q_OBJECT
protected:
    // Tests compare exact numbers of log lines, so lines left by an earlier test would break them.
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    // Each row gives a raw frame and the exact keys it must raise. "rx" comes first even for
    // frames that cannot be decoded; a second key appears when decoding succeeds or a message is
    // put aside. The fetching column tells whether a fetch is open when the frame arrives.
    void dispatch_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("fetching");
        const QByteArray direct = hex("10 ea 0000 a1b2c3d4e5f6 02 00 01000000 6869");
        const QByteArray channel = hex("11 08 0000 01 02 00 01000000 41 3a 20 68");
        // The frame's own code is 0x10, that is 16, yet the message is emitted under 7. In the
        // same way 0x11 is emitted under 8, so listeners need one key for both forms of a message.
        QTest::newRow("v3 contact message under 7") << direct << QStringList{"rx", "7"} << true;
        QTest::newRow("v3 channel message under 8") << channel << QStringList{"rx", "8"} << true;
        // The radio has let go of it: kept for the next fetch, never decoded to nobody.
        QTest::newRow("a contact message no fetch waits for") << direct << QStringList{"rx", "lateMessage"} << false;
        QTest::newRow("a channel message no fetch waits for") << channel << QStringList{"rx", "lateMessage"} << false;
        QTest::newRow("unhandled 132") << hex("84 0102") << QStringList{"rx"} << false;
        QTest::newRow("unhandled 134") << hex("86") << QStringList{"rx"} << false;
        QTest::newRow("unhandled 24") << hex("18") << QStringList{"rx"} << false;
        // The three rows pin the length exactly: 1 code byte, 1 index byte, 32 and 16 bytes make
        // 50. One byte less or one byte more raises nothing beyond "rx".
        QTest::newRow("channel info 49 bytes") << (hex("12 01") + QByteArray(32, 'a') + QByteArray(15, '\1')) << QStringList{"rx"} << false;
        QTest::newRow("channel info 50 bytes") << (hex("12 01") + QByteArray(32, 'a') + QByteArray(16, '\1')) << QStringList{"rx", "18"} << false;
        QTest::newRow("channel info 51 bytes") << (hex("12 01") + QByteArray(32, 'a') + QByteArray(17, '\1')) << QStringList{"rx"} << false;
        // The second byte is 1 where the decoder wants 0, so the length is not what stops this
        // frame.
        QTest::newRow("path discovery not 0") << (hex("8d 01") + QByteArray(20, '\0')) << QStringList{"rx"} << false;
        QTest::newRow("ok") << hex("00") << QStringList{"rx", "0"} << false;
        QTest::newRow("messages waiting") << hex("83") << QStringList{"rx", "131"} << false;
        QTest::newRow("new advert as a contact") << (hex("8a") + QByteArray(147, '\0')) << QStringList{"rx", "138"} << false;
        QTest::newRow("empty frame") << QByteArray() << QStringList{"rx"} << false;
        // Two of the four time-out bytes are missing: the frame has 8 bytes where a full one, as
        // sentFrame() builds it, has 10.
        QTest::newRow("short sent response") << hex("06 01 02030405 0607") << QStringList{"rx"} << false;
    }

    void dispatch()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, keys);
        QFETCH(bool, fetching);
        FakeConnection connection;
        EmitRecorder recorder(connection);
        // A null probe stands for the rows without a fetch, which is why fetched is touched again
        // only under the same condition.
        const auto fetched = fetching ? probe(connection.syncNextMessage()) : nullptr;
        // The fetch has to be on the wire before the message arrives; otherwise the message would
        // be put aside as late and raise "lateMessage" instead of its own key.
        if (fetching)
            QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(frame);
        connection.inject(hex("0a"));   // a later frame still decodes
        // The whole list is compared, so extra, missing or reordered keys fail as well. For the
        // first row it must be rx, 7, rx, 10.
        QTRY_COMPARE(recorder.keys, keys + (QStringList{"rx", "10"}));
        if (fetching)
            QTRY_VERIFY(fetched->done);
    }

    void v3MessageCarriesSnr()
    {
        FakeConnection connection;
        std::optional<ContactMessageRecvResponse> message;
        connection.on<ContactMessageRecvResponse>(7, [&](const ContactMessageRecvResponse &m) { message = m; });
        // Handed over with no fetch waiting: the next fetch brings it, as read, without asking the radio.
        connection.inject(hex("10 ea 0000 a1b2c3d4e5f6 02 00 01000000 6869"));
        const auto fetched = probe(connection.syncNextMessage());
        QTRY_VERIFY(fetched->done);
        QVERIFY(connection.written.isEmpty());
        QTRY_VERIFY(message);
        // The SNR byte is signed and counts quarters: 0xea is -22, and -22 / 4 gives -5.5.
        QCOMPARE(message->snr, std::optional<double>(-5.5));
        QCOMPARE(message->text, QStringLiteral("hi"));
        QVERIFY(fetched->value && std::holds_alternative<ContactMessageRecvResponse>(*fetched->value));
    }

    // Two different paths end in the log: code 132 has no handler, while code 4 has one but gets
    // too few bytes. The decode failure is logged under the concrete class name, the other lines
    // under Connection.
    void unhandledAndShortFramesAreLogged()
    {
        FakeConnection connection;
        connection.inject(hex("84 01"));
        connection.inject(hex("04 0102"));
        const QStringList lines = MemoryLogger::lines();
        QVERIFY(lines.filter(QStringLiteral("] [Connection] onFrameReceived: responseCode=132, length=2")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("] [Connection] unhandled frame: 132")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("[FakeConnection] decode failed")).size() == 1);
    }

    void unhandledFrameHexIsBounded_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("shownBytes");
        QByteArray garbage(64 * 1024, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char(i * 7 + 3);
        // The formula would give the first byte the value 3. It is replaced by 0x30, so the frame
        // has the unhandled code 48 that the log filter looks for and its dump starts with "30 ".
        garbage[0] = char(0x30);
        QTest::newRow("10 bytes in full") << hex("30 01 02 03 04 05 06 07 08 ff") << 10;
        QTest::newRow("64 KiB cut to its head") << garbage << 64;
    }

    // A dump shows at most the first 64 bytes, followed by an ellipsis and the number of bytes
    // left out. For the 64 KiB row the head takes 64 * 3 - 1 = 191 characters and the rest is
    // "…65472", since 65536 - 64 = 65472, which stays within the 200 allowed.
    void unhandledFrameHexIsBounded()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, shownBytes);
        MessageCapture console;
        FakeConnection connection;
        connection.inject(frame);
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("] [Connection] unhandled frame: 48")).size(), 1);
        const QString head = QString::fromLatin1(frame.left(shownBytes).toHex(' '));
        const QStringList hexLines = console.lines().filter(QRegularExpression(QStringLiteral("^30 ")));
        QCOMPARE(hexLines.size(), 1);
        QVERIFY2(hexLines.first().size() <= 200, qPrintable(QString::number(hexLines.first().size())));
        QVERIFY(hexLines.first().startsWith(head));
        const qsizetype leftOut = frame.size() - shownBytes;
        // A frame shown in full must have no suffix at all. For a cut one, spaces are removed
        // before comparing, so the separator before the ellipsis is not part of the contract.
        if (leftOut == 0)
            QCOMPARE(hexLines.first(), head);
        else
            QCOMPARE(hexLines.first().mid(head.size()).remove(QLatin1Char(' ')), QStringLiteral("…%1").arg(leftOut));
        // The bound holds for each console line the frame causes, not just for the dump.
        for (const QString &line : console.lines())
            QVERIFY2(line.size() <= 200, qPrintable(line.left(80)));
    }

    void errorResponseTexts_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("text");
        QTest::newRow("table full") << hex("01 03") << QStringLiteral("Table Full");
        QTest::newRow("code 9") << hex("01 09") << QStringLiteral("Unknown Error: 9");
        QTest::newRow("no code") << hex("01") << QStringLiteral("Unknown Error");
    }

    // The reason byte after code 1 selects the text. An unlisted reason keeps its number in the
    // message, and a frame without one gives the bare text, so the decoder must accept a one-byte
    // error frame.
    void errorResponseTexts()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, text);
        FakeConnection connection;
        auto result = probe(connection.setTxPower(20));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(frame);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->error, text);
    }

    void deviceQuery()
    {
        FakeConnection connection;
        auto info = probe(connection.getDeviceInfo());
        // Comparing the whole list also proves that nothing else was written before or after the
        // query.
        QTRY_COMPARE(connection.written, QList<QByteArray>{hex("16 03")});
        connection.inject(deviceInfoFrame(175));
        QTRY_VERIFY(info->done);
        // 175 is above 127 and its double is above 255, so reading the byte as signed or doubling
        // it within a byte would both show here.
        QCOMPARE(info->value->maxContacts, 350);
        QCOMPARE(info->value->model, QStringLiteral("Board"));
    }

    void deviceQueryTimesOutAndIgnoresTheLateAnswer()
    {
        // Brings the query's 5 s down to 50 ms, so the time-out is reached without any answer.
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        auto info = probe(connection.getDeviceInfo());
        QTRY_VERIFY(info->done);
        QCOMPARE(info->error, QStringLiteral("timeout"));
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("[Connection] getDeviceInfo timeout")).size(), 1);
        Clock::setTimeoutScale(1.0);   // the next answers come from this test, however late it runs
        auto next = probe(connection.getDeviceInfo());
        // The radio still owes the query its answer: a battery read behind it holds the radio until
        // the radio has answered both, in order.
        QTRY_COMPARE(connection.written.size(), 2);
        QCOMPARE(connection.written.at(1), hex("14"));
        connection.inject(deviceInfoFrame(10));   // late: it reaches no later query
        // Lets the event loop run, so that a queue wrongly released by the late answer would get
        // its chance to write.
        QCoreApplication::processEvents();
        QCOMPARE(connection.written.size(), 2);
        connection.inject(hex("0c 1a0f"));
        // The battery answer settles the old debt, and only now is the second query written.
        QTRY_COMPARE(connection.written.size(), 3);
        connection.inject(deviceInfoFrame(20));
        QTRY_VERIFY(next->done);
        QVERIFY2(next->value, qPrintable(next->error));
        // The two answers differ on purpose: the late one would give 20, the right one gives 40.
        QCOMPARE(next->value->maxContacts, 40);
    }

    // The link carries one exchange at a time, in the order of the calls. Each sent response
    // closes one exchange and lets the next frame out, so the count of written frames goes 1, 2, 3
    // as the replies come in.
    void concurrentOperationsEachGetTheirOwnReply()
    {
        FakeConnection connection;
        auto first = probe(connection.sendTextMessage(contactKey, QStringLiteral("one")));
        auto second = probe(connection.sendTextMessage(contactKey, QStringLiteral("two")));
        auto third = probe(connection.getDeviceInfo());
        QTRY_COMPARE(connection.written.size(), 1);   // the others wait for their turn
        connection.inject(sentFrame(0x1111));
        QTRY_COMPARE(connection.written.size(), 2);
        QVERIFY(connection.written[1].endsWith("two"));
        connection.inject(sentFrame(0x2222));
        QTRY_COMPARE(connection.written.size(), 3);
        connection.inject(deviceInfoFrame(2));
        QTRY_VERIFY(third->done);
        // The values are read once the last operation is done; by the queue's order the first two
        // have ended by then.
        QCOMPARE(first->value->expectedAckCrc, 0x1111u);
        QCOMPARE(second->value->expectedAckCrc, 0x2222u);
        QCOMPARE(third->value->maxContacts, 4);
    }

    // The ok and error frames say nothing about the command they answer, so only the order of the
    // exchanges links them. The ok must end the name change and the error the power change, not
    // the other way round.
    void twoSettingsWritesEachGetTheirOwnAnswer()
    {
        FakeConnection connection;
        auto name = probe(connection.setAdvertName(QStringLiteral("Base")));
        auto power = probe(connection.setTxPower(22));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(ok);
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(hex("01 06"));
        QTRY_VERIFY(power->done);
        QVERIFY(name->value.has_value());
        QCOMPARE(power->error, QStringLiteral("Illegal Arg"));
        // Callers can catch a refusal by type, so the exception itself is checked besides its
        // text.
        QVERIFY_THROWS_EXCEPTION(CompanionErrorException, std::rethrow_exception(power->exception));
    }

    void fixedTimeoutStartsWhenTheExchangeBegins()
    {
        // If the query's 50 ms ran from the call, it would have expired long before the unanswered
        // text gives up the link after 300 ms.
        Clock::setTimeoutScale(0.01);   // exchange bound 300 ms, device query 50 ms
        FakeConnection connection;
        auto send = probe(connection.sendTextMessage(contactKey, QStringLiteral("no answer")));
        auto info = probe(connection.getDeviceInfo());
        // Its 5 s do not start while it waits in the queue: it is still waiting when its turn comes.
        QList<bool> infoDoneAtWrite;
        // Samples the query's state at the moment of writing; checking after the QTRY below would
        // be too late, as the query may time out by then. The probe is captured by value, which
        // keeps it alive for the handler.
        connection.on("tx", [&infoDoneAtWrite, info](const std::any &) { infoDoneAtWrite << info->done; });
        QTRY_VERIFY(send->done);
        // The radio took the text and never answered: it may have sent it all the same.
        QCOMPARE(send->error, QStringLiteral("timeout: the radio did not answer, but it may have sent the message"));
        QTRY_COMPARE(connection.written.size(), 2);
        QVERIFY(!infoDoneAtWrite.isEmpty());
        QVERIFY(!infoDoneAtWrite.contains(true));
        QTRY_VERIFY(info->done);
        QCOMPARE(info->error, QStringLiteral("timeout"));
    }

    // One operation has been written and waits for its answer, the other still waits in the queue.
    // Losing the link must end both with the same error, without waiting for their time-outs.
    void linkDownFailsWaitingExchangesAtOnce()
    {
        FakeConnection connection;
        auto held = probe(connection.sendTextMessage(contactKey, QStringLiteral("x")));
        auto queued = probe(connection.setTxPower(10));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.dropLink();
        QTRY_VERIFY(held->done && queued->done);
        QCOMPARE(held->error, QStringLiteral("Device is not connected"));
        QCOMPARE(queued->error, QStringLiteral("Device is not connected"));
        // The queued command must not slip out when the held exchange ends.
        QCOMPARE(connection.written.size(), 1);
    }

    // A failed write must release its place in the queue, or the second command would wait behind
    // it. The failed frame is not added to written, so the count after the second command is 1.
    void writeFailureFailsTheOperationAndFreesTheQueue()
    {
        FakeConnection connection;
        connection.failWrites = true;
        auto first = probe(connection.setTxPower(10));
        QTRY_VERIFY(first->done);
        QCOMPARE(first->error, QStringLiteral("Device is not connected"));
        connection.failWrites = false;
        auto second = probe(connection.setTxPower(11));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(ok);
        QTRY_VERIFY(second->done);
        QVERIFY(second->value);
    }

    // The limit is 150 bytes of UTF-8, not characters. The euro sign takes three bytes, so 50 of
    // them fill it exactly and 51 make 153, the number shown in the error.
    void directTextLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("150 ascii") << QString(150, QLatin1Char('a')) << QString();
        QTest::newRow("151 ascii") << QString(151, QLatin1Char('a')) << QStringLiteral("Exception: Message too long. 151/150");
        QTest::newRow("50 three-byte") << QString(50, QChar(0x20AC)) << QString();
        QTest::newRow("51 three-byte") << QString(51, QChar(0x20AC)) << QStringLiteral("Exception: Message too long. 153/150");
    }

    void directTextLimits()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        FakeConnection connection;
        auto send = probe(connection.sendTextMessage(contactKey, text));
        if (!error.isEmpty()) {
            QTRY_VERIFY(send->done);
            QCOMPARE(send->error, error);
            // The length is checked before anything reaches the radio, so a refused text leaves no
            // frame behind.
            QVERIFY(connection.written.isEmpty());
            return;
        }
        QTRY_COMPARE(connection.written.size(), 1);
        // The 13 bytes in front of the text are the code, two single bytes, a four-byte time and
        // the six-byte key prefix.
        QCOMPARE(connection.written[0].size(), 13 + text.toUtf8().size());
    }

    void directTextFrame()
    {
        // The 999 ms show that the time is cut to whole seconds, not rounded: 1700000000 is
        // 0x6553f100, sent low byte first as 00f15365. Rounding would make the first byte 01.
        Clock::setSource([] { return qint64(1700000000) * 1000 + 999; });
        FakeConnection connection;
        auto send = probe(connection.sendTextMessage(contactKey, QString()));
        auto channel = probe(connection.sendChannelTextMessage(3, 0x01020304, QString(161, QLatin1Char('x'))));
        QTRY_VERIFY(channel->done);
        QCOMPARE(channel->error, QStringLiteral("Exception: Message too long. 161/160"));
        // One frame stands for the direct text alone; the channel text of 161 bytes was refused
        // before writing.
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], hex("02 00 00 00f15365 a1b2c3d4e5f6"));
        connection.inject(hex("01"));
        QTRY_VERIFY(send->done);
        // A refused text ends with the plain "error", while setTxPower() turns the same one-byte
        // frame into "Unknown Error".
        QCOMPARE(send->error, QStringLiteral("error"));
        auto empty = probe(connection.sendChannelTextMessage(3, 0x01020304, QString()));
        QTRY_COMPARE(connection.written.size(), 2);
        // Here the time comes from the caller and not from the clock: 0x01020304 goes out low byte
        // first.
        QCOMPARE(connection.written[1], hex("03 00 03 04030201"));
    }

    // A fetch has three outcomes: an empty alternative when the radio has nothing left, a message,
    // or a time-out. The byte 0x0a is both the command and the radio's "nothing left" answer.
    void nextMessage()
    {
        FakeConnection connection;
        auto none = probe(connection.syncNextMessage());
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], hex("0a"));
        connection.inject(hex("0a"));
        QTRY_VERIFY(none->done);
        QVERIFY(std::holds_alternative<std::monostate>(*none->value));

        auto channel = probe(connection.syncNextMessage());
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(hex("11 08 0000 01 02 00 01000000 41 3a 20 68"));
        QTRY_VERIFY(channel->done);
        QCOMPARE(std::get<ChannelMessageRecvResponse>(*channel->value).snr, std::optional<double>(2.0));

        // Shortened only now, so the two answered fetches above cannot run out of time on a slow
        // machine. The 15 s become 150 ms.
        Clock::setTimeoutScale(0.01);
        auto waiting = probe(connection.syncNextMessage());
        QTRY_COMPARE(connection.written.size(), 3);
        connection.inject(hex("01 02"));   // not awaited: it goes on waiting until its 15 s pass
        QTRY_VERIFY(waiting->done);
        QCOMPARE(waiting->error, QStringLiteral("timeout"));
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("[Connection] syncNextMessage timeout")).size(), 1);
    }

    void selfInfoIgnoresErrorsAndHonoursItsTimeout()
    {
        FakeConnection connection;
        auto self = probe(connection.getSelfInfo());
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], hex("01 01 000000000000") + QByteArray(Connection::clientName));
        connection.inject(hex("01 01"));
        // Gives a wrongly accepted error time to end the operation before the check that it is
        // still running.
        QTest::qWait(20);
        QVERIFY(!self->done);
        connection.inject(selfInfoFrame(5, 1, 0, 0));
        QTRY_VERIFY(self->done);
        QCOMPARE(self->value->name, QStringLiteral("Base"));

        Clock::setTimeoutScale(0.01);
        auto timed = probe(connection.getSelfInfo(std::chrono::seconds(15)));
        QTRY_VERIFY(timed->done);
        QCOMPARE(timed->error, QStringLiteral("timeout"));
    }

    // The command writes four settings at once, so changing one means reading the others first.
    // From the self info come telemetry 5, policy 1 and multiAcks 0; with manual adding set to 1
    // in front, the parameters are 01 05 01 00.
    void otherParamsComeFromTheRadio()
    {
        FakeConnection connection;
        auto done = probe(connection.setManualAddContacts());
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0].at(0), char(1));   // the app start comes first
        connection.inject(selfInfoFrame(5, 1, 0, 0));
        QTRY_COMPARE(connection.written.size(), 2);
        QCOMPARE(connection.written[1], hex("26 01 05 01 00"));
        connection.inject(ok);
        QTRY_VERIFY(done->done);
        QVERIFY(done->value);
    }

    void configurationFrames_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("radio params") << 0 << hex("0b a03e0d00 90d00300 0b 05");
        QTest::newRow("advert position") << 1 << hex("0e 4942fbfd ac470309");
        QTest::newRow("custom var") << 2 << hex("29 6770733a31");
        // 300 is 0x12c, and the single power byte keeps the low eight bits, 0x2c or 44. No range
        // error is raised.
        QTest::newRow("power cut to 8 bits") << 3 << hex("0c 2c");
        QTest::newRow("pin") << 4 << hex("25 40e20100");
        QTest::newRow("advert name") << 5 << hex("08 426173c3a9");
    }

    void configurationFrames()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, frame);
        FakeConnection connection;
        // The lambda is an ordinary function, not a coroutine: it runs at once and returns the
        // task of the chosen call, so its own captures need not live on.
        QCoro::Task<> task = [&]() -> QCoro::Task<> {
            switch (which) {
            case 0: return connection.setRadioParams(868000, 250000, 11, 5);
            case 1: return connection.setAdvertLatLon(-33865143, 151209900);
            case 2: return connection.setCustomVar(QStringLiteral("1"));
            case 3: return connection.setTxPower(300);
            case 4: return connection.setDevicePin(123456);
            default: return connection.setAdvertName(QStringLiteral("Basé"));
            }
        }();
        auto result = probe(std::move(task));
        QTRY_COMPARE(connection.written.size(), 1);
        QCOMPARE(connection.written[0], frame);
        connection.inject(ok);
        QTRY_VERIFY(result->done);
        QVERIFY(result->value);
    }

    // Each operation's encoder writes the operation's frame, and the encoders of the operations that
    // take another answer than ok write theirs.
    void configurationEncoders_data()
    {
        // The first six rows are shared, so the numbers 0 to 5 must mean the same setting in both
        // switches. This also ties each operation to the frame its encoder writes.
        configurationFrames_data();
        QTest::newRow("other params in their order") << 6 << hex("26 01 25 01 02");
        QTest::newRow("get custom vars") << 7 << hex("28");
        QTest::newRow("custom var of another name") << 8 << hex("29 6f6e3a30");
        QTest::newRow("reboot") << 9 << hex("13 7265626f6f74");
        QTest::newRow("factory reset") << 10 << hex("33 7265736574");
    }

    // No reply is injected: an encoder ends with its write, while the operations above go on to
    // wait for the ok.
    void configurationEncoders()
    {
        QFETCH(int, which);
        QFETCH(QByteArray, frame);
        FakeConnection connection;
        QCoro::Task<> task = [&]() -> QCoro::Task<> {
            switch (which) {
            case 0: return connection.sendCommandSetRadioParams(868000, 250000, 11, 5);
            case 1: return connection.sendCommandSetAdvertLatLon(-33865143, 151209900);
            case 2: return connection.sendCommandSetCustomVar(QStringLiteral("1"));
            case 3: return connection.sendCommandSetTxPower(300);
            case 4: return connection.sendCommandSetDevicePin(123456);
            case 5: return connection.sendCommandSetAdvertName(QStringLiteral("Basé"));
            case 6: return connection.sendCommandSetOtherParams(1, 0x25, 1, 2);
            case 7: return connection.sendCommandGetCustomVars();
            // The value comes first and the name second, so this call writes "on:0". Without a
            // name the call in row 2 writes "gps:1".
            case 8: return connection.sendCommandSetCustomVar(QStringLiteral("0"), QStringLiteral("on"));
            case 9: return connection.sendCommandReboot();
            default: return connection.sendCommandFactoryReset();
            }
        }();
        auto result = probe(std::move(task));
        QTRY_VERIFY(result->done);
        QVERIFY(result->value);
        QCOMPARE(connection.written, QList<QByteArray>{frame});
    }

    void telemetryModesByte()
    {
        FakeConnection connection;
        auto done = probe(connection.setTelemetryModes({.base = 2, .environment = 1, .location = 0}));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(selfInfoFrame(0, 0, 0, 1));
        QTRY_COMPARE(connection.written.size(), 2);
        // The three modes share one byte: base 2 sits in the lowest bits and environment 1 counts
        // 16, so 16 + 2 is 18 or 0x12. The leading 01 is the manual-add flag the radio reported,
        // sent back unchanged.
        QCOMPARE(connection.written[1], hex("26 01 12 00 00"));
    }

    // An empty text means no variables, but an empty part after a comma is a part without a colon
    // and fails the whole answer. A repeated name takes the last value while keeping its first
    // position.
    void customVars_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("two") << "gps:1,other:abc" << QStringList{"gps", "1", "other", "abc"} << false;
        QTest::newRow("empty") << "" << QStringList{} << false;
        QTest::newRow("third part dropped") << "a:1:2" << QStringList{"a", "1"} << false;
        QTest::newRow("duplicate keeps first place") << "a:1,b:2,a:3" << QStringList{"a", "3", "b", "2"} << false;
        QTest::newRow("no colon") << "gps:1,other" << QStringList{} << true;
        QTest::newRow("trailing comma") << "gps:1," << QStringList{} << true;
    }

    void customVars()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pairs);
        QFETCH(bool, fails);
        FakeConnection connection;
        auto vars = probe(connection.getCustomVars());
        QTRY_COMPARE(connection.written, QList<QByteArray>{hex("28")});
        connection.inject(hex("15") + text.toUtf8());
        QTRY_VERIFY(vars->done);
        if (fails) {
            QVERIFY(!vars->value);
            QVERIFY(!vars->error.isEmpty());
            return;
        }
        QStringList flat;
        for (const auto &[name, value] : *vars->value)
            flat << name << value;
        QCOMPARE(flat, pairs);
    }

    void rebootAndFactoryReset()
    {
        // A radio that restarts does not answer, so silence until the wait ends counts as success.
        Clock::setTimeoutScale(0.05);   // 1 s -> 50 ms
        FakeConnection connection;
        auto reboot = probe(connection.reboot());
        QTRY_VERIFY(reboot->done);
        QVERIFY(reboot->value);
        QCOMPARE(connection.written.last(), hex("13") + QByteArray("reboot"));

        Clock::setTimeoutScale(1.0);   // the refusals below are injected by this test, however late it runs
        auto refused = probe(connection.reboot());
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(hex("01 04"));
        QTRY_VERIFY(refused->done);
        // The two operations report the same refusal differently: reboot gives the plain "error",
        // factory reset decodes reason 4 to "Bad State".
        QCOMPARE(refused->error, QStringLiteral("error"));

        auto reset = probe(connection.factoryReset());
        QTRY_COMPARE(connection.written.size(), 3);
        QCOMPARE(connection.written.last(), hex("33") + QByteArray("reset"));
        connection.inject(hex("01 04"));
        QTRY_VERIFY(reset->done);
        QCOMPARE(reset->error, QStringLiteral("Bad State"));

        Clock::setTimeoutScale(0.05);
        connection.failWrites = true;   // the write is not awaited
        auto unwritten = probe(connection.reboot());
        QTRY_VERIFY(unwritten->done);
        QVERIFY(unwritten->value);
    }

    // addRestartRows() has to supply the command, refused and error columns fetched below, with
    // command numbers that restart() understands.
    void aRestartEndsWithTheLinkOrAnError_data() { addRestartRows("link drops"); }
    void aRestartEndsWithTheLinkOrAnError()
    {
        QFETCH(int, command);
        QFETCH(bool, refused);
        QFETCH(QString, error);
        // The second is far longer than any wait below, so only the events can end the operation.
        Clock::setTimeoutScale(600);
        FakeConnection connection;
        auto restarting = probe(restart(connection, command));
        QTRY_COMPARE(connection.written.size(), 1);
        // A refusing radio's link may go down right behind its answer: the answer still counts.
        if (refused)
            connection.inject(hex("01 04"));
        // No event loop turn lies between the answer and the drop, so the waiting operation finds
        // both when it resumes and must prefer the refusal.
        connection.dropLink();
        QTRY_VERIFY(restarting->done);
        QCOMPARE(restarting->error, error);
        // Exactly one of value and error may be set: a drop without a refusal is a success, since
        // a restarting radio takes the link down.
        QCOMPARE(restarting->value.has_value(), error.isEmpty());
        // The queue is free for the next connection's first command.
        QVERIFY(!connection.exchangeBusy());
    }
};

// Runs the slots with an event loop but without a GUI. The moc include has to follow, because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ConnectionTest)
#include "tst_connection.moc"
