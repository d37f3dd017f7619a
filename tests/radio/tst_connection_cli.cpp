/*
 * Runs text commands on a remote node through a connection and checks how replies find their
 * command. A command goes out as a direct message whose text starts with two hex digits from the
 * connection's counter and a bar. The reply must come from the same node and start with the same
 * digits and bar; other messages are logged and passed over. A test injects the radio's answer to
 * the send first, then the reply, because the next command is held back until that first answer.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

namespace {
// Differs from `other` in the first six bytes, the part of a key that a reply carries.
const QByteArray node = QByteArray::fromHex("5152535455565758595a5b5c5d5e5f606162636465666768696a6b6c6d6e6f70");
const QByteArray other = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0");
// Has to match the logged text exactly, since tests count this line to learn that a message was
// passed over.
const QString ignored = QStringLiteral("[Connection] commandResponseListener message is not for this command request, ignoring...");

// The radio's answer to the send itself, not the node's reply. It frees the connection for the
// next command while the reply is still awaited.
QByteArray sentFrame() { return FakeRadio::sentFrame({.sendResult = 0, .expectedAckCrc = 1, .suggestedTimeoutMillis = 1000}); }

QByteArray replyFrame(const QByteArray &from, const QString &text, int txtType = 1)
{
    ContactMessageRecvResponse m;
    // A message names its sender by six key bytes, so matching a reply can rest on no more than
    // these.
    m.pubKeyPrefix = from.left(6);
    m.txtType = txtType;
    m.text = text;
    return FakeRadio::contactMessageFrame(m, false);
}

/** The text a written direct-message frame carries, and its type. */
QPair<int, QString> sentText(const QByteArray &frame) { return {uint8_t(frame.at(1)), QString::fromUtf8(frame.mid(13))}; }

// Counts lines that contain the text anywhere, so a prefix in the log line does no harm.
int countLines(const QString &text) { return int(MemoryLogger::lines().filter(text).size()); }
} // namespace

class ConnectionCliTest : public TestBase
{
    Q_OBJECT
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    void firstCommandCarriesOne()
    {
        DrainedConnection connection;
        auto command = probe(connection.runCliCommand(node, QStringLiteral("ver")));
        QTRY_COMPARE(connection.written.size(), 1);
        const QByteArray frame = connection.written[0];
        QCOMPARE(frame.at(0), char(2));
        QCOMPARE(frame.mid(7, 6), node.left(6));
        QCOMPARE(sentText(frame), (QPair<int, QString>{1, QStringLiteral("01|ver")}));
        // The counter is advanced before use: it starts at 0 and the first command carries 01.
        QCOMPARE(connection.cliSequence, 1);
        connection.inject(sentFrame());
        connection.inject(replyFrame(node, QStringLiteral("01|> OK")));
        QTRY_VERIFY(command->done);
        QCOMPARE(command->value, std::optional<QString>(QStringLiteral("OK")));
    }

    // The digits run from 00 to fe and then start over, a cycle of 255. The 254th command has fe,
    // the 255th 00 and the 256th 01 again.
    void sequenceSkipsFf()
    {
        Clock::setTimeoutScale(0.01);   // the unanswered commands end soon after
        DrainedConnection connection;
        QStringList digits;
        QList<std::shared_ptr<TaskProbe<QString>>> commands;
        for (int i = 1; i <= 256; ++i) {
            auto command = probe(connection.runCliCommand(node, QStringLiteral("x")));
            commands.append(command);
            // Waiting for frame i makes last() the frame of this command. The sent answer below
            // then lets the next one out.
            QTRY_COMPARE(connection.written.size(), i);
            digits.append(sentText(connection.written.last()).second.left(2));
            connection.inject(sentFrame());
        }
        QCOMPARE(digits[0], QStringLiteral("01"));
        QCOMPARE(digits[253], QStringLiteral("fe"));   // the 254th
        QCOMPARE(digits[254], QStringLiteral("00"));   // the 255th
        QCOMPARE(digits[255], QStringLiteral("01"));
        QVERIFY(!digits.contains(QStringLiteral("ff")));
        // No reply was injected, so the commands end by their shortened timeouts.
        QTRY_VERIFY(std::all_of(commands.cbegin(), commands.cend(), [](const auto &c) { return c->done; }));
    }

    void replyText_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("txtType");
        QTest::addColumn<QString>("result");
        QTest::newRow("prompt removed") << "01|> OK" << 1 << "OK";
        QTest::newRow("no prompt") << "01|OK" << 1 << "OK";
        // The first "> " is removed wherever it stands, not just at the start: "a > b > c" loses
        // the one after a and keeps the other.
        QTest::newRow("first prompt inside") << "01|a > b > c" << 1 << "a b > c";
        // A reply with nothing after the bar is a valid empty result, not a missing one.
        QTest::newRow("only the digits") << "01|" << 1 << "";
        QTest::newRow("text type does not matter") << "01|> -1" << 0 << "-1";
    }

    void replyText()
    {
        QFETCH(QString, reply);
        QFETCH(int, txtType);
        QFETCH(QString, result);
        DrainedConnection connection;
        auto command = probe(connection.runCliCommand(node, QStringLiteral("get lat")));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame());
        connection.inject(replyFrame(node, reply, txtType));
        QTRY_VERIFY(command->done);
        // Comparing optionals also fails cleanly when the command ended with an error and has no
        // value.
        QCOMPARE(command->value, std::optional<QString>(result));
    }

    // Each row breaks one part of the match: the digits, the sender or the bar. The awaited digits
    // are 01, as each row gets a new connection.
    void repliesOfOthersAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("an earlier command's digits") << replyFrame(node, QStringLiteral("00|> late"));
        QTest::newRow("another node, same digits") << replyFrame(other, QStringLiteral("01|> OK"));
        QTest::newRow("digits without the bar") << replyFrame(node, QStringLiteral("01 OK"));
    }

    void repliesOfOthersAreIgnored()
    {
        QFETCH(QByteArray, frame);
        DrainedConnection connection;
        auto command = probe(connection.runCliCommand(node, QStringLiteral("ver")));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame());
        connection.inject(frame);
        // The log line proves that the message was handled. Without this wait the next check could
        // pass simply because the frame had not been looked at yet.
        QTRY_COMPARE(countLines(ignored), 1);
        QVERIFY(!command->done);
        // The command is still listening after the foreign message and takes the right reply.
        connection.inject(replyFrame(node, QStringLiteral("01|> v2")));
        QTRY_VERIFY(command->done);
        QCOMPARE(command->value, std::optional<QString>(QStringLiteral("v2")));
    }

    // The replies arrive in reverse order, so matching by order of arrival would swap the results.
    // The second command is written after the first one's sent answer, without waiting for its
    // reply.
    void twoCommandsTakeTheirOwnReplies()
    {
        DrainedConnection connection;
        auto first = probe(connection.runCliCommand(node, QStringLiteral("get name")));
        auto second = probe(connection.runCliCommand(node, QStringLiteral("get radio")));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame());
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(sentFrame());
        connection.inject(replyFrame(node, QStringLiteral("02|> 869.5,250,11,5")));
        connection.inject(replyFrame(node, QStringLiteral("01|> Hill")));
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(first->value, std::optional<QString>(QStringLiteral("Hill")));
        QCOMPARE(second->value, std::optional<QString>(QStringLiteral("869.5,250,11,5")));
    }

    void lengthLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        // The limit of 150 includes the digits and the bar: 147 + 3 = 150 fits, 148 + 3 = 151 does
        // not.
        QTest::newRow("147 bytes are sent") << 147 << QString();
        QTest::newRow("148 bytes fail before sending") << 148 << "Exception: Message too long. 151/150";
    }

    void lengthLimit()
    {
        QFETCH(int, length);
        QFETCH(QString, error);
        Clock::setTimeoutScale(0.01);
        DrainedConnection connection;
        auto command = probe(connection.runCliCommand(node, QString(length, QLatin1Char('x'))));
        // Lets the command run up to its length check before the counter is read.
        QTest::qWait(10);
        QCOMPARE(connection.cliSequence, 1);   // advanced either way
        if (error.isEmpty()) {
            QTRY_COMPARE(connection.written.size(), 1);
            // 13 bytes of header and 150 of text.
            QCOMPARE(connection.written[0].size(), 13 + 150);
            connection.inject(sentFrame());
            // No reply follows, so this ends by the timeout; the row is about the sending alone.
            QTRY_VERIFY(command->done);
            return;
        }
        QTRY_VERIFY(command->done);
        QCOMPARE(command->error, error);
        // The length is checked before anything is written, so a command that is too long leaves
        // no frame behind.
        QVERIFY(connection.written.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ConnectionCliTest)
#include "tst_connection_cli.moc"
