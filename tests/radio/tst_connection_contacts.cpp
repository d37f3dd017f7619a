/*
 * Checks how a connection reads, looks up, rewrites, shares and removes contacts, down to the
 * bytes of the frames. Small builders make the radio's side: contact records, the start and end of
 * a download, and a stored contact to be changed. Single requests are answered by injecting one
 * frame; a download collects records until the end frame or until too long passes without one.
 * Later tests cover timeouts and requests queued behind each other, where a request left
 * unanswered is followed by a battery read before the next goes out.
 */
#include "fake_connection.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

namespace {
const QByteArray keyA = QByteArray(31, '\xa1') + '\x01';
// Just the last byte differs from keyA, so a comparison of a shorter prefix would take one node
// for the other.
const QByteArray keyB = QByteArray(31, '\xa1') + '\x02';   // same prefix, other node
const QByteArray ok = hex("00");

QByteArray contactFrame(const QByteArray &key, const QString &name = QStringLiteral("Node"))
{
    BufferWriter w;
    // After code 3 come the key, three single bytes and a path area of 64 bytes, which is sent in
    // full although no path is set. The -1 goes out as ff.
    w.writeByte(3).writeBytes(key).writeByte(1).writeByte(0).writeByte(-1).writeBytes(QByteArray(64, '\0'));
    // The negative coordinate wraps to its two's complement, so the same four bytes go out as for
    // a signed value.
    w.writeCString(name).writeUInt32LE(1700000000).writeUInt32LE(-33865143).writeUInt32LE(151209900);
    w.writeUInt32LE(1700000500);
    return w.toBytes();
}

// The announced count serves as the total for progress. It does not end a download; the end frame
// does.
QByteArray startFrame(int count) { return BufferWriter().writeByte(2).writeUInt32LE(count).toBytes(); }
const QByteArray endFrame = hex("04 00000000");

// The fields hold values that are easy to tell apart in a frame, so a swapped or lost one shows
// up: 0x11223344 must appear as 44 33 22 11. Flags are a parameter because several rewrites depend
// on the old ones.
ContactResponse storedContact(int flags = 0x31)
{
    ContactResponse c;
    c.publicKey = keyA;
    c.type = 2;
    c.flags = flags;
    c.outPathLen = 2;
    // Two path bytes, padded to the fixed 64.
    c.outPath = hex("0a0b") + QByteArray(62, '\0');
    c.advName = QStringLiteral("Repeater");
    c.lastAdvert = 0x11223344;
    c.advLat = 1000000;
    c.advLon = -2000000;
    c.lastMod = 0x55667788;
    return c;
}

int countLines(const QString &text) { return int(MemoryLogger::lines().filter(text).size()); }

/** The radio's error code a failure carries; none when it is no radio error or carries none. */
std::optional<int> errorCodeOf(const std::exception_ptr &failure)
{
    // The type of a stored exception can be seen only by throwing it again. `failure` must not be
    // null, as rethrowing a null pointer is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const CompanionErrorException &e) {
        return e.errorCode();
    } catch (...) {
    }
    return std::nullopt;
}

// Records the progress calls in order as pairs of total and received. The callback keeps a pointer
// to this object, so the object must stay in place until the download has ended.
struct Progress {
    QList<QPair<int, int>> calls;
    ContactsProgress callback()
    {
        return [this](int total, int received) { calls.append({total, received}); };
    }
};
} // namespace

using Op = std::function<QCoro::Task<>(Connection &)>;
// Needed for the operations to be stored in the data tables below.
Q_DECLARE_METATYPE(Op)

class ConnectionContactsTest : public TestBase
{
    Q_OBJECT
protected:
    // Tests here expect exact numbers of log lines, so lines of an earlier test must not be
    // counted.
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    // The same refusal, 01 02, reads differently by operation: reset, remove and import say just
    // "error", while share, export, advert path and lookup say "Not Found".
    void keyedFramesAndErrorKinds_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("errorText");   // the failure on the error response 01 02
        auto wrap = [](auto f) { return Op(f); };
        QTest::newRow("reset path") << wrap([](Connection &c) { return c.resetPath(keyA); }) << hex("0d") + keyA << ok
                                    << "error";
        QTest::newRow("remove") << wrap([](Connection &c) { return c.removeContact(keyA); }) << hex("0f") + keyA << ok
                                << "error";
        QTest::newRow("share") << wrap([](Connection &c) { return c.shareContact(keyA); }) << hex("10") + keyA << ok
                               << "Not Found";
        QTest::newRow("import") << wrap([](Connection &c) { return c.importContact(hex("c0ffee")); }) << hex("12 c0ffee")
                                << ok << "error";
        // Operations with a result are awaited inside a coroutine that discards it, so that one
        // table can hold them next to those without.
        QTest::newRow("export") << wrap([](Connection &c) -> QCoro::Task<> { co_await c.exportContact(keyA); })
                                << hex("11") + keyA << hex("0b 0102") << "Not Found";
        QTest::newRow("advert path") << wrap([](Connection &c) -> QCoro::Task<> { co_await c.getAdvertPath(keyA); })
                                     << hex("2a 00") + keyA << hex("16 00000000 01 aa") << "Not Found";
        // The answer has to carry the key asked for, as a lookup passes over records of other
        // contacts.
        QTest::newRow("lookup") << wrap([](Connection &c) -> QCoro::Task<> { co_await c.getContact(keyA); })
                                << hex("1e") + keyA << contactFrame(keyA) << "Not Found";
    }

    void keyedFramesAndErrorKinds()
    {
        QFETCH(Op, op);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, answer);
        QFETCH(QString, errorText);
        FakeConnection connection;
        // The accepted run comes first; the second run then also shows that the connection is free
        // again after an answer.
        auto answered = probe(op(connection));
        QTRY_COMPARE(connection.written, QList<QByteArray>{frame});
        connection.inject(answer);
        QTRY_VERIFY(answered->done);
        QVERIFY2(answered->value, qPrintable(answered->error));

        auto refused = probe(op(connection));
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(hex("01 02"));
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->error, errorText);
    }

    void exportResults()
    {
        FakeConnection connection;
        // Without a key the request is the single byte 11. With one, as in the table above, the
        // key follows it.
        auto own = probe(connection.exportContact());
        QTRY_COMPARE(connection.written, QList<QByteArray>{hex("11")});
        connection.inject(hex("0b 80a1b2"));
        QTRY_VERIFY(own->done);
        // What follows the code byte is handed over unchanged as the advert.
        QCOMPARE(own->value->advert, hex("80a1b2"));

        auto path = probe(connection.getAdvertPath(keyA));
        QTRY_COMPARE(connection.written.size(), 2);
        // After the code come four bytes, then the length 02 and the two path bytes that getPath
        // returns.
        connection.inject(hex("16 00000000 02 a13c"));
        QTRY_VERIFY(path->done);
        QCOMPARE(path->value->getPath(), hex("a13c"));
    }

    void addOrUpdateFrame()
    {
        FakeConnection connection;
        const QString longName = QString(40, QLatin1Char('n'));
        // This call leaves out the last argument, the time of the last change, which makes the
        // frame shorter than in the second call.
        auto without = probe(connection.addOrUpdateContact(keyA, 3, 0x05, -1, hex("aabb"), longName, 0x01020304,
                                                           -33865143, 151209900));
        QTRY_COMPARE(connection.written.size(), 1);
        const QByteArray frame = connection.written[0];
        // 1 code + 32 key + 3 single bytes + 64 path + 32 name + 12 for the advert time and the
        // two coordinates = 144.
        QCOMPARE(frame.size(), 144);
        // The path length -1 goes out as ff, even though path bytes are passed along with it.
        QCOMPARE(frame.left(36), hex("09") + keyA + hex("03 05 ff"));
        QCOMPARE(frame.mid(36, 64), hex("aabb") + QByteArray(62, '\0'));
        // The 40 letters are cut to 31, so the field of 32 still ends in a zero byte.
        QCOMPARE(frame.mid(100, 32), QByteArray(31, 'n') + '\0');
        // Three little-endian numbers: 0x01020304 becomes 04 03 02 01, and the negative latitude
        // is in two's complement.
        QCOMPARE(frame.mid(132), hex("04030201 4942fbfd ac470309"));
        connection.inject(ok);
        QTRY_VERIFY(without->done);
        QVERIFY(without->value);

        auto with = probe(connection.addOrUpdateContact(keyA, 1, 0, 0, {}, {}, 0, 0, 0, 0x0a0b0c0d));
        QTRY_COMPARE(connection.written.size(), 2);
        // The extra argument adds four bytes at the end, 144 + 4 = 148. Empty path and name still
        // take their full fields.
        QCOMPARE(connection.written[1].size(), 148);
        QCOMPARE(connection.written[1].mid(144), hex("0d0c0b0a"));
        // The radio's refusal comes through with its code: a full table says so.
        connection.inject(hex("01 03"));
        QTRY_VERIFY(with->done);
        QCOMPARE(with->error, QStringLiteral("Table Full"));
        // The code stays readable in the exception, so a caller can tell a full table from other
        // refusals without comparing texts.
        QCOMPARE(errorCodeOf(with->exception), std::optional<int>(3));
    }

    // Each row changes one thing in the stored contact and lists the bytes where it may show. The
    // parts that a row does not change are expected as stored.
    void rewritesOfAStoredContact_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("flagsAndPath");   // bytes 34 to 99: flags, path length, path
        QTest::addColumn<QByteArray>("position");       // bytes 136 to 143
        const QByteArray storedPath = hex("0a0b") + QByteArray(62, '\0');
        // 1000000 is 0x000f4240 and -2000000 is 0xffe17b80, both with the low byte first.
        const QByteArray storedPosition = hex("40420f00 807be1ff");
        auto wrap = [](auto f) { return Op(f); };
        // Permissions sit above the favourite bit, and the flags beyond them are cleared: 5
        // shifted by one is 0x0a, and with the lowest bit of 0x31 that makes 0x0b.
        QTest::newRow("permissions 5 on 0x31") << wrap([](Connection &c) { return c.updateContactPermissions(storedContact(0x31), 5); })
                                               << hex("0b 02") + storedPath << storedPosition;
        // 2 shifted by one is 4; the favourite bit of 0xff stays, which gives 05.
        QTest::newRow("permissions keep favourite") << wrap([](Connection &c) { return c.updateContactPermissions(storedContact(0xff), 2); })
                                                    << hex("05 02") + storedPath << storedPosition;
        // Favourite is the lowest bit alone: 07 turns into 06, and in the next row 06 into 07.
        QTest::newRow("unfavourite 0x07") << wrap([](Connection &c) { return c.updateContactIsFavourite(storedContact(0x07), false); })
                                          << hex("06 02") + storedPath << storedPosition;
        QTest::newRow("favourite 0x06") << wrap([](Connection &c) { return c.updateContactIsFavourite(storedContact(0x06), true); })
                                        << hex("07 02") + storedPath << storedPosition;
        // The flags are replaced as a whole, with nothing kept of 0x31.
        QTest::newRow("flags") << wrap([](Connection &c) { return c.setContactFlags(storedContact(0x31), 0x80); })
                               << hex("80 02") + storedPath << storedPosition;
        QTest::newRow("path a1 3c") << wrap([](Connection &c) { return c.setContactPath(storedContact(), {0xa1, 0x3c}); })
                                    << hex("31 02 a13c") + QByteArray(62, '\0') << storedPosition;
        // Each hop is cut to a byte: 0x1a1 becomes a1 and -1 becomes ff.
        QTest::newRow("path low 8 bits") << wrap([](Connection &c) { return c.setContactPath(storedContact(), {0x1a1, -1}); })
                                         << hex("31 02 a1ff") + QByteArray(62, '\0') << storedPosition;
        // An empty path is sent with length 0, not with the ff that -1 gives, and the old path
        // bytes are zeroed.
        QTest::newRow("empty path is direct") << wrap([](Connection &c) { return c.setContactPath(storedContact(), {}); })
                                              << hex("31 00") + QByteArray(64, '\0') << storedPosition;
        // 64 hops fill the path area exactly, with length 0x40 and no padding.
        QTest::newRow("64 hops") << wrap([](Connection &c) { return c.setContactPath(storedContact(), QList<int>(64, 7)); })
                                 << hex("31 40") + QByteArray(64, '\7') << storedPosition;
        // Degrees are multiplied by a million and rounded down: -1.5 becomes -2 (fe ff ff ff) and
        // 1.5 becomes 1. Cutting toward zero would give -1 for the first.
        QTest::newRow("position floors") << wrap([](Connection &c) { return c.setContactPosition(storedContact(), -0.0000015, 0.0000015); })
                                         << hex("31 02") + storedPath << hex("feffffff 01000000");
        QTest::newRow("position sydney") << wrap([](Connection &c) { return c.setContactPosition(storedContact(), -33.865143, 151.2099); })
                                         << hex("31 02") + storedPath << hex("4942fbfd ac470309");
        // Removing a position means sending zero for both coordinates.
        QTest::newRow("position removed") << wrap([](Connection &c) { return c.setContactPosition(storedContact(), 0, 0); })
                                          << hex("31 02") + storedPath << hex("00000000 00000000");
    }

    // A rewrite sends the complete contact, so a field not copied from the stored one would be
    // overwritten on the radio. The checks therefore cover the frame from first byte to last, not
    // just the changed part.
    void rewritesOfAStoredContact()
    {
        QFETCH(Op, op);
        QFETCH(QByteArray, flagsAndPath);
        QFETCH(QByteArray, position);
        FakeConnection connection;
        auto done = probe(op(connection));
        QTRY_COMPARE(connection.written.size(), 1);
        const QByteArray frame = connection.written[0];
        // The long form, since the time of the last change is sent along as well.
        QCOMPARE(frame.size(), 148);
        QCOMPARE(frame.left(34), hex("09") + keyA + hex("02"));
        QCOMPARE(frame.mid(34, 66), flagsAndPath);
        QCOMPARE(frame.mid(100, 32), QByteArray("Repeater") + QByteArray(24, '\0'));
        QCOMPARE(frame.mid(132, 4), hex("44332211"));
        QCOMPARE(frame.mid(136, 8), position);
        // The stored change time goes back as it was and is not replaced by the current time.
        QCOMPARE(frame.mid(144), hex("88776655"));
        connection.inject(ok);
        QTRY_VERIFY(done->done);
        QVERIFY(done->value);

        auto refused = probe(op(connection));
        QTRY_COMPARE(connection.written.size(), 2);
        connection.inject(hex("01 02"));
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->error, QStringLiteral("Not Found"));
        // Rewrites keep the radio's code in the exception, as addOrUpdateContact does.
        QCOMPARE(errorCodeOf(refused->exception), std::optional<int>(2));
    }

    // One hop above the 64 that fit. The refusal comes before anything is written, and the
    // connection must not stay busy with a request that was never sent.
    void pathLongerThanTheRadioKeepsIsRefused()
    {
        FakeConnection connection;
        auto refused = probe(connection.setContactPath(storedContact(), QList<int>(65, 1)));
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->error, QStringLiteral("Exception: Path too long. 65/64"));
        QVERIFY(connection.written.isEmpty());
        QVERIFY(!connection.exchangeBusy());
    }

    void downloadOfNoContacts()
    {
        FakeConnection connection;
        Progress progress;
        auto download = probe(connection.getContacts(progress.callback()));
        QTRY_COMPARE(connection.written, QList<QByteArray>{hex("04")});
        connection.inject(startFrame(0));
        connection.inject(endFrame);
        QTRY_VERIFY(download->done);
        QVERIFY(download->value->isEmpty());
        // The start frame alone triggers a progress call, so an empty list is still reported once,
        // as 0 of 0.
        QCOMPARE(progress.calls, (QList<QPair<int, int>>{{0, 0}}));
        QCOMPARE(countLines(QStringLiteral("[Connection] getContacts: endOfContacts length=0")), 1);
    }

    void downloadInOrderWithProgress()
    {
        FakeConnection connection;
        Progress progress;
        auto download = probe(connection.getContacts(progress.callback()));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(startFrame(2));
        connection.inject(hex("01 02"));   // the download does not listen for errors
        connection.inject(contactFrame(keyB, QStringLiteral("second")));
        connection.inject(contactFrame(keyA, QStringLiteral("first")));
        connection.inject(endFrame);
        QTRY_VERIFY(download->done);
        QCOMPARE(download->value->size(), 2);
        // Records keep the order in which they arrived; nothing sorts them by name or key.
        QCOMPARE(download->value->at(0).advName, QStringLiteral("second"));
        QCOMPARE(download->value->at(1).publicKey, keyA);
        // One call comes with the start frame and one more with each record: 0, 1 and 2 of 2.
        QCOMPARE(progress.calls, (QList<QPair<int, int>>{{2, 0}, {2, 1}, {2, 2}}));
        QCOMPARE(countLines(QStringLiteral("[Connection] getContacts: contactsStart count=2")), 1);
        QCOMPARE(countLines(QStringLiteral("[Connection] getContacts: contacts.length=2")), 1);
    }

    // If the start frame is missed, records are still collected and the total stays 0, so a
    // progress display can see more received than the total.
    void downloadWithoutStartReportsTotalZero()
    {
        FakeConnection connection;
        Progress progress;
        auto download = probe(connection.getContacts(progress.callback()));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(contactFrame(keyA));
        connection.inject(endFrame);
        QTRY_VERIFY(download->done);
        QCOMPARE(download->value->size(), 1);
        QCOMPARE(progress.calls, (QList<QPair<int, int>>{{0, 1}}));
    }

    void downloadGivesUpAfterTenSecondsWithoutARecord()
    {
        // The ten seconds shrink to 100 ms.
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        // Three of ten records come as the request is written, then nothing.
        connection.responder = [](FakeConnection &c, const QByteArray &) {
            c.inject(startFrame(10));
            for (int i = 0; i < 3; ++i)
                c.inject(contactFrame(keyA));
        };
        auto download = probe(connection.getContacts());
        QTRY_VERIFY(download->done);
        QCOMPARE(download->error, QStringLiteral("timeout"));
        // From here on nothing is answered. Otherwise the second download would be fed the same
        // three records.
        connection.responder = nullptr;
        QCOMPARE(countLines(QStringLiteral("[Connection] getContacts: timeout length=3")), 1);
        // The read sent behind the unanswered download gives the radio up at its own bound.
        QTRY_VERIFY(!connection.exchangeBusy());

        auto silent = probe(connection.getContacts());   // no record at all: 10 s from the send
        QTRY_VERIFY(silent->done);
        QCOMPARE(silent->error, QStringLiteral("timeout"));
        // The length in the text tells this line from the one of the first download, which is
        // still in the log.
        QCOMPARE(countLines(QStringLiteral("[Connection] getContacts: timeout length=0")), 1);
    }

    // The limit of a download is the gap between records, not its whole length. The records come
    // at a fifth of the permitted gap, while their sum of 2 s exceeds the 1.5 s bound for ordinary
    // requests.
    void longDownloadIsNotCutByTheExchangeBound()
    {
        Clock::setTimeoutScale(0.05);   // bound 1.5 s, inactivity 500 ms
        FakeConnection connection;
        connection.responder = [](FakeConnection &c, const QByteArray &) { c.inject(startFrame(20)); };
        auto download = probe(connection.getContacts());
        QTRY_COMPARE(connection.written.size(), 1);
        for (int i = 0; i < 20; ++i) {   // 2 s in all, a record every 100 ms
            QTest::qWait(100);
            // Checked in each round, so a failure shows at which record the download was cut.
            QVERIFY(!download->done);
            connection.inject(contactFrame(keyA));
        }
        connection.inject(endFrame);
        QTRY_VERIFY(download->done);
        QVERIFY2(download->value, qPrintable(download->error));
        QCOMPARE(download->value->size(), 20);
    }

    void lookupMatchesTheFullKey()
    {
        FakeConnection connection;
        auto lookup = probe(connection.getContact(keyA));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(contactFrame(keyB, QStringLiteral("other")));
        // Waiting for the log line makes sure that the other record was handled before the lookup
        // is checked to be still open.
        QTRY_COMPARE(countLines(QStringLiteral(
                         "[Connection] contactResponseListener contact is not for this get contact request, ignoring...")),
                     1);
        QVERIFY(!lookup->done);
        connection.inject(contactFrame(keyA, QStringLiteral("mine")));
        QTRY_VERIFY(lookup->done);
        QCOMPARE(lookup->value->advName, QStringLiteral("mine"));
    }

    // A record with another key does not satisfy the lookup, which then ends at its own limit of 5
    // s, here 50 ms.
    void lookupTimesOutAfterFiveSeconds()
    {
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        auto lookup = probe(connection.getContact(keyA));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(contactFrame(keyB));
        QTRY_VERIFY(lookup->done);
        QCOMPARE(lookup->error, QStringLiteral("timeout"));
        QCOMPARE(countLines(QStringLiteral("[Connection] getContact timeout")), 1);
    }

    // A download and a lookup are answered with the same kind of record, so keeping them apart
    // depends on not sending the lookup while the download runs. Here the radio lists keyA, the
    // very key the lookup wants, and that record must go to the download alone.
    void downloadAndLookupEachGetOnlyTheirOwnRecords()
    {
        FakeConnection connection;
        auto download = probe(connection.getContacts());
        auto lookup = probe(connection.getContact(keyA));
        QTRY_COMPARE(connection.written.size(), 1);
        connection.inject(startFrame(2));
        connection.inject(contactFrame(keyA, QStringLiteral("listed")));
        connection.inject(contactFrame(keyB));
        // Leaves time for the records to be delivered, so that the checks below would notice a
        // lookup ended by the wrong one.
        QTest::qWait(20);
        QVERIFY(!lookup->done);   // the download's record for the same key is not the lookup's answer
        QCOMPARE(connection.written.size(), 1);
        // The end frame finishes the download, and with that the waiting lookup is written.
        connection.inject(endFrame);
        QTRY_COMPARE(connection.written.size(), 2);
        QCOMPARE(connection.written[1], hex("1e") + keyA);
        connection.inject(contactFrame(keyA, QStringLiteral("looked up")));
        QTRY_VERIFY(lookup->done);
        QCOMPARE(lookup->value->advName, QStringLiteral("looked up"));
        QCOMPARE(download->value->size(), 2);
        QCOMPARE(download->value->at(0).advName, QStringLiteral("listed"));
    }

    // Removing a contact has no timeout of its own, so the bound on an exchange ends it. The three
    // frames are the unanswered removal, the battery read behind it and the path reset that was
    // waiting.
    void operationsWithoutTimeoutEndAtTheExchangeBound()
    {
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        // The radio answers the battery read behind the unanswered one, and the next one as it is
        // written: its own bound started when the read's ended.
        connection.responder = [](FakeConnection &c, const QByteArray &frame) {
            if (frame == hex("14"))
                c.inject(hex("0c 1a0f"));
            else if (c.written.size() == 3)
                c.inject(ok);
        };
        auto removed = probe(connection.removeContact(keyA));
        auto next = probe(connection.resetPath(keyA));
        QTRY_VERIFY(removed->done);
        QCOMPARE(removed->error, QStringLiteral("timeout"));
        QTRY_VERIFY(next->done);
        QCOMPARE(connection.written.size(), 3);
        QCOMPARE(connection.written.at(1), hex("14"));
        // The reset succeeds although it was queued during the whole wait of the removal; that
        // time is not taken from its own.
        QVERIFY(next->value);
    }
};

QTEST_GUILESS_MAIN(ConnectionContactsTest)
#include "tst_connection_contacts.moc"
