/*
 * Checks requests to a remote node, which are answered in two steps: a sent response hands out a
 * tag, and a later binary response carrying that tag brings the data. Tests inject the two frames
 * in that order, by hand or through the fake's responder, and read the result from a probe. The
 * sent response already frees the link, so several requests can wait for their data together and
 * only the tags tell them apart. The remaining tests decode access lists, permission bits and
 * neighbour pages, including short, empty and overlong data.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "radio/io/buffer_reader.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

namespace {
const QByteArray node = QByteArray(32, '\x44');
// The tag travels in the field that holds the acknowledgement code for text messages.
QByteArray sentFrame(uint32_t tag) { return FakeRadio::sentFrame({.sendResult = 0, .expectedAckCrc = tag, .suggestedTimeoutMillis = 1000}); }
int countLines(const QString &text) { return int(MemoryLogger::lines().filter(text).size()); }
// Logged once for each waiting request that sees an answer not meant for it, so the number of
// these lines shows who was listening.
const QString ignored = QStringLiteral("[Connection] onBinaryResponse is not for this request tag, ignoring...");
} // namespace

class ConnectionBinaryTest : public TestBase
{
    Q_OBJECT
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    // Compares the fixed head of each frame and its total length. The last four bytes of the two
    // built-in requests are random, so they are left out: 1 + 32 + 3 bytes of 40 are checked for
    // the access list, 1 + 32 + 7 of 44 for the neighbours.
    void requestFrames()
    {
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        // Each is accepted as it is written, and no answer follows: each ends by its own time-out.
        connection.responder = [](FakeConnection &c, const QByteArray &) { c.inject(sentFrame(uint32_t(c.written.size()))); };
        auto acl = probe(connection.getAccessList(node));
        auto page = probe(connection.getNeighbours(node, 0x0123, 2));
        auto raw = probe(connection.sendBinaryRequest(node.left(6), hex("0102")));
        QTRY_VERIFY(acl->done && page->done && raw->done);
        QCOMPARE(connection.written.size(), 3);
        const QByteArray aclFrame = connection.written[0];
        QCOMPARE(aclFrame.size(), 1 + 32 + 7);
        QCOMPARE(aclFrame.left(36), hex("32") + node + hex("05 0000"));
        const QByteArray pageFrame = connection.written[1];
        QCOMPARE(pageFrame.size(), 1 + 32 + 11);
        // The 16-bit argument 0x0123 goes out low byte first as 2301, followed by the third
        // argument, 02. The bytes 0a and 04 are not passed by this caller.
        QCOMPARE(pageFrame.left(40), hex("32") + node + hex("06 00 0a 2301 02 04"));
        // A raw request is sent as given: the six-byte key is not padded to 32, and no random tail
        // is added.
        QCOMPARE(connection.written[2], hex("32") + node.left(6) + hex("0102"));
    }

    void requestsDifferInTheirRandomTail()
    {
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        connection.responder = [](FakeConnection &c, const QByteArray &) { c.inject(sentFrame(uint32_t(c.written.size()))); };
        QList<std::shared_ptr<TaskProbe<AccessListResponse>>> requests;
        for (int i = 0; i < 5; ++i)
            requests.append(probe(connection.getAccessList(node)));
        QTRY_VERIFY(std::all_of(requests.cbegin(), requests.cend(), [](const auto &r) { return r->done; }));
        QSet<QByteArray> tails;
        for (const QByteArray &frame : std::as_const(connection.written))
            tails.insert(frame.right(4));
        QCOMPARE(connection.written.size(), 5);
        // Two different tails among five are enough. Asking for five distinct ones could fail by
        // chance, while five equal ones would mean the tail is constant.
        QVERIFY(tails.size() > 1);
    }

    // Until the sent response arrives the request does not know its tag, so an early answer is
    // dropped and not kept for later. The payloads 01 and 02 show which of the two answers was
    // taken.
    void answerBeforeTheSentResponseIsNotTaken()
    {
        FakeConnection connection;
        auto request = probe(connection.sendBinaryRequest(node, hex("05")));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(FakeRadio::binaryResponseFrame(7, hex("01")));   // would match once the tag is known
        QTRY_COMPARE(countLines(ignored), 1);
        connection.inject(sentFrame(7));
        // Leaves time for a remembered early answer to end the request wrongly.
        QTest::qWait(10);
        QVERIFY(!request->done);
        connection.inject(FakeRadio::binaryResponseFrame(7, hex("02")));
        QTRY_VERIFY(request->done);
        QCOMPARE(request->value, std::optional<QByteArray>(hex("02")));
    }

    void twoRequestsAreToldApartByTheirTags()
    {
        FakeConnection connection;
        auto first = probe(connection.sendBinaryRequest(node, hex("05")));
        auto second = probe(connection.sendBinaryRequest(node, hex("06")));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame(100));
        // The second request is written after the first one's sent response, although the first
        // still lacks its data.
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(sentFrame(200));
        // The answers come in reverse order, so matching by arrival would swap the two values.
        connection.inject(FakeRadio::binaryResponseFrame(200, hex("bb")));
        connection.inject(FakeRadio::binaryResponseFrame(100, hex("aa")));
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(first->value, std::optional<QByteArray>(hex("aa")));
        QCOMPARE(second->value, std::optional<QByteArray>(hex("bb")));
        QCOMPARE(countLines(ignored), 1);   // the first saw the second one's answer; the second had ended
    }

    // An entry is a six-byte key prefix and one permission byte. The 13-byte row therefore holds
    // one entry and six spare bytes. An entry is skipped as padding only if all seven bytes are
    // zero; a zero key with permissions 03 stays.
    void accessList_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<AccessListItem>>("items");
        QTest::newRow("empty") << QByteArray() << QList<AccessListItem>{};
        QTest::newRow("13 bytes: one entry, the rest ignored")
            << hex("a1a2a3a4a5a6 03 b1b2b3b4b5b6") << QList<AccessListItem>{{hex("a1a2a3a4a5a6"), {3}}};
        QTest::newRow("zero entry skipped, zero key with permissions taken")
            << hex("000000000000 00 000000000000 03 c1c2c3c4c5c6 41")
            << QList<AccessListItem>{{hex("000000000000"), {3}}, {hex("c1c2c3c4c5c6"), {0x41}}};
    }

    void accessList()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<AccessListItem>, items);
        FakeConnection connection;
        auto acl = probe(connection.getAccessList(node));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame(5));
        connection.inject(FakeRadio::binaryResponseFrame(5, data));
        QTRY_VERIFY(acl->done);
        QCOMPARE(acl->value->items, items);
    }

    // The low bits hold the role, bit 7 the "hi" alerts and bit 6 the "lo" alerts: 0xC3 is 128 +
    // 64 + 3, an Admin with both.
    void permissions_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("hi");
        QTest::addColumn<bool>("lo");
        QTest::newRow("0xC3") << 0xC3 << "Admin" << true << true;
        QTest::newRow("0x41") << 0x41 << "Read Only" << false << true;
        QTest::newRow("0x82") << 0x82 << "Read/Write" << true << false;
        QTest::newRow("0") << 0 << "Unknown" << false << false;
    }

    void permissions()
    {
        QFETCH(int, value);
        QFETCH(QString, level);
        QFETCH(bool, hi);
        QFETCH(bool, lo);
        const AclPermissions p{value};
        QCOMPARE(p.getAccessLevelString(), level);
        QCOMPARE(p.isRecvAlertsHiEnabled(), hi);
        QCOMPARE(p.isRecvAlertsLoEnabled(), lo);
        // Putting the parts together again must give the same byte, so reading and building cannot
        // drift apart.
        QCOMPARE(AclPermissions::fromValues(p.role(), hi, lo), p);
    }

    void permissionsFromValues()
    {
        QCOMPARE(AclPermissions::fromValues(2, true, false).value, 130);
        QCOMPARE(AclPermissions::fromValues(1, false, true).value, 65);
        QCOMPARE(AclPermissions::fromValues(3, false, false).value, 3);
    }

    // The data starts with the total and the number of entries on this page, two bytes each, low
    // byte first. An entry takes nine bytes: key prefix, seconds since heard, and a signed SNR in
    // quarters, so f6 is -10 / 4 = -2.5. The last row covers the extremes, 127 / 4 = 31.75 and
    // -128 / 4 = -32.
    void neighbours_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("total");
        QTest::addColumn<QList<RepeaterNeighbourItem>>("items");
        QTest::newRow("one entry") << hex("0500 0100 a1b2c3d4 3c000000 f6") << 5
                                   << QList<RepeaterNeighbourItem>{{hex("a1b2c3d4"), 60, -2.5}};
        QTest::newRow("empty page") << hex("0c00 0000") << 12 << QList<RepeaterNeighbourItem>{};
        QTest::newRow("bytes after the entries ignored")
            << hex("0200 0200 01020304 ffffffff 7f 05060708 00000000 80 eeee") << 2
            << QList<RepeaterNeighbourItem>{{hex("01020304"), 4294967295u, 31.75}, {hex("05060708"), 0, -32.0}};
    }

    void neighbours()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, total);
        QFETCH(QList<RepeaterNeighbourItem>, items);
        FakeConnection connection;
        auto page = probe(connection.getNeighbours(node, 0, 0));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(sentFrame(9));
        connection.inject(FakeRadio::binaryResponseFrame(9, data));
        QTRY_VERIFY(page->done);
        QCOMPARE(page->value->totalNeighboursCount, total);
        QCOMPARE(page->value->neighbours, items);
    }

    // Data beyond the announced entries is ignored, but missing data is an error: the second row
    // announces two entries and stops two bytes into the second.
    void neighboursShorterThanAnnouncedFail_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no counts") << hex("0500");
        QTest::newRow("entry cut short") << hex("0500 0200 a1b2c3d4 3c000000 f6 a1b2");
    }

    void neighboursShorterThanAnnouncedFail()
    {
        QFETCH(QByteArray, data);
        QVERIFY_THROWS_EXCEPTION(RangeError, RepeaterNeighboursResponse::read(data));
    }

    // A stored advert time wins over the age. Without one, the age is subtracted from the current
    // time, here 60 s from the fixed clock; with neither, the result is 0.
    void neighbourInfoTime()
    {
        Clock::setSource([] { return qint64(1767225600) * 1000; });
        const NeighbourInfo heard = NeighbourInfo::fromItem({hex("a1b2c3d4"), 60, -2.5});
        QCOMPARE(heard.advertTimestamp, std::nullopt);
        QCOMPARE(heard.getAdvertTimestampSeconds(), 1767225600 - 60);
        QCOMPARE((NeighbourInfo{hex("01"), 1700000000, 60, 0}).getAdvertTimestampSeconds(), 1700000000);
        QCOMPARE((NeighbourInfo{hex("01"), std::nullopt, std::nullopt, 0}).getAdvertTimestampSeconds(), 0);
    }
};

QTEST_GUILESS_MAIN(ConnectionBinaryTest)
#include "tst_connection_binary.moc"
