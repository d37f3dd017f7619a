/*
 * Checks how a connection exports and imports the private key and how it signs data, over a fake
 * link that records the frames written to it. In most signing tests SigningRadio plays the device:
 * its responder is hooked to the connection, gathers the data between sign start and sign finish
 * and injects the replies, so a signing runs to its end by itself. The key tests inject one answer
 * by hand, and the last test leaves the radio silent. A probe holds the outcome of a coroutine, so
 * a test waits for done before it reads value or error.
 */
#include "fake_connection.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/clock.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include <QTimer>

namespace {
const QByteArray privateKey = QByteArray(32, '\x11') + QByteArray(32, '\x22');

// The limit sits behind the code and one zero byte as four bytes, low byte first: 200 goes out as
// 13 00 c8 00 00 00.
QByteArray signStartFrame(uint32_t maxLength) { return BufferWriter().writeByte(19).writeByte(0).writeUInt32LE(maxLength).toBytes(); }

/** A signing radio: the signature is 64 copies of the first data byte it was given (0 for none). */
struct SigningRadio {
    uint32_t maxLength = 8192;
    int answerDelayMs = -1;   // -1: answer at once
    QByteArray received;

    // A delayed answer uses the connection as the timer's context object, so Qt drops the call if
    // the connection is destroyed first and the captured reference is not used after that. The
    // frame is captured by value because the caller's copy is gone by then.
    void answer(FakeConnection &c, const QByteArray &frame)
    {
        if (answerDelayMs < 0)
            c.inject(frame);
        else
            QTimer::singleShot(answerDelayMs, &c, [&c, frame] { c.inject(frame); });
    }

    // The returned function keeps a pointer to this object, so the radio must outlive the
    // connection's use of it. The tests declare the radio before the connection, which destroys
    // them in the right order.
    FakeConnection::Responder responder()
    {
        return [this](FakeConnection &c, const QByteArray &frame) {
            switch (frame.at(0)) {
            case 33:
                // Emptying the buffer here lets one radio serve several signings: the first byte
                // then comes from the current data and not from an earlier request.
                received.clear();
                answer(c, signStartFrame(maxLength));
                break;
            case 34:
                received += frame.mid(1);
                answer(c, hex("00"));
                break;
            case 35:
                answer(c, hex("14") + QByteArray(64, received.isEmpty() ? '\0' : received.at(0)));
                break;
            default:
                break;
            }
        };
    }
};

// Sizes are narrowed to int so that the list can be compared with the QList<int> literals of the
// expected frames.
QList<int> frameSizes(const QList<QByteArray> &frames)
{
    QList<int> sizes;
    for (const QByteArray &f : frames)
        sizes.append(int(f.size()));
    return sizes;
}
} // namespace

class ConnectionIdentityTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void exportAndImport_data()
    {
        QTest::addColumn<bool>("isImport");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("export") << false << hex("0e") + privateKey << QString();
        QTest::newRow("export disabled") << false << hex("0f") << "disabled";
        QTest::newRow("export refused") << false << hex("01 04") << "error";
        QTest::newRow("import") << true << hex("00") << QString();
        QTest::newRow("import disabled") << true << hex("0f") << "disabled";
        QTest::newRow("import refused") << true << hex("01 04") << "error";
    }

    void exportAndImport()
    {
        QFETCH(bool, isImport);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        FakeConnection connection;
        std::shared_ptr<TaskProbe<bool>> result;
        if (isImport) {
            result = probe(connection.importPrivateKey(privateKey));
        } else {
            // The lambda captures nothing and takes the connection as a parameter. Parameters are
            // kept in the coroutine's own frame, while a capture would live in the temporary
            // lambda, which is gone before the answer arrives.
            result = probe([](Connection &c) -> QCoro::Task<bool> {
                const PrivateKeyResponse key = co_await c.exportPrivateKey();
                co_return key.privateKey == privateKey;
            }(connection));
        }
        QTRY_COMPARE(connection.written.size(), 1);
        // An import carries the 64 key bytes behind its code, while an export is the bare code.
        QCOMPARE(connection.written[0], isImport ? hex("18") + privateKey : hex("17"));
        connection.inject(answer);
        QTRY_VERIFY(result->done);
        QCOMPARE(result->error, error);
        if (error.isEmpty())
            QCOMPARE(result->value, std::optional<bool>(true));
    }

    void signsInChunks_data()
    {
        // A chunk holds up to 128 data bytes and its frame is one code byte longer. For 300 bytes
        // that gives 128 + 128 + 44, written as 129, 129 and 45 between the two one-byte frames.
        // Empty data still sends one chunk frame, of size 1.
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("sizes");   // every frame written, sign start and finish included
        QTest::newRow("empty") << 0 << QList<int>{1, 1, 1};
        QTest::newRow("one byte") << 1 << QList<int>{1, 2, 1};
        QTest::newRow("128") << 128 << QList<int>{1, 129, 1};
        QTest::newRow("129") << 129 << QList<int>{1, 129, 2, 1};
        QTest::newRow("300") << 300 << QList<int>{1, 129, 129, 45, 1};
    }

    void signsInChunks()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, sizes);
        SigningRadio radio;
        FakeConnection connection;
        connection.responder = radio.responder();
        QByteArray data;
        // The values run 1, 2, 3 and on, wrapping only after 256 bytes. Neighbouring chunks of 128
        // therefore differ, and a swapped or repeated chunk would show up in the comparison with
        // radio.received.
        for (int i = 0; i < length; ++i)
            data.append(char(i + 1));
        auto signature = probe(connection.sign(data));
        QTRY_VERIFY(signature->done);
        QCOMPARE(signature->value, std::optional<QByteArray>(QByteArray(64, length ? '\1' : '\0')));
        QCOMPARE(frameSizes(connection.written), sizes);
        QCOMPARE(connection.written.first(), hex("21"));
        QCOMPARE(connection.written.last(), hex("23"));
        // The first and last frames were compared above, so the loop covers just the data frames
        // between them.
        for (int i = 1; i + 1 < connection.written.size(); ++i)
            QCOMPARE(connection.written[i].at(0), char(34));
        QCOMPARE(radio.received, data);
    }

    void dataLongerThanTheRadioTakes_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        QTest::newRow("at the limit") << 200 << QString();
        QTest::newRow("one more") << 201 << "data_too_long";
    }

    void dataLongerThanTheRadioTakes()
    {
        QFETCH(int, length);
        QFETCH(QString, error);
        SigningRadio radio;
        radio.maxLength = 200;
        FakeConnection connection;
        connection.responder = radio.responder();
        auto signature = probe(connection.sign(QByteArray(length, 'd')));
        QTRY_VERIFY(signature->done);
        QCOMPARE(signature->error, error);
        if (error.isEmpty())
            return;
        // The limit is known only from the answer to sign start, so that one frame is out before
        // the 201 bytes are refused, and no data follows it.
        QCOMPARE(connection.written, QList<QByteArray>{hex("21")});
        connection.responder = nullptr;
        connection.inject(hex("00"));   // a stray ok sends nothing more
        QTest::qWait(20);
        QCOMPARE(connection.written.size(), 1);
        QVERIFY(!connection.exchangeBusy());
    }

    void errorAtAnyStepEndsTheSigning_data()
    {
        // The 200 bytes give frames 0 (start), 1 (128 bytes), 2 (72 bytes) and 3 (finish), so the
        // rows hit the start, a later chunk and the finish.
        QTest::addColumn<int>("failingFrame");   // index of the written frame answered with an error
        QTest::newRow("sign start") << 0;
        QTest::newRow("second chunk") << 2;
        QTest::newRow("sign finish") << 3;
    }

    void errorAtAnyStepEndsTheSigning()
    {
        QFETCH(int, failingFrame);
        SigningRadio radio;
        FakeConnection connection;
        auto answer = radio.responder();
        connection.responder = [&, failingFrame](FakeConnection &c, const QByteArray &frame) {
            // The frame being answered is already in written, so its index is the size minus one.
            if (c.written.size() - 1 == failingFrame)
                c.inject(hex("01 02"));
            else
                answer(c, frame);
        };
        auto signature = probe(connection.sign(QByteArray(200, 'x')));
        QTRY_VERIFY(signature->done);
        QCOMPARE(signature->error, QStringLiteral("error"));
        // Nothing may be written after the failed step: an error on frame 2 leaves three frames.
        QCOMPARE(connection.written.size(), failingFrame + 1);
    }

    void twoSigningsEachGetTheirOwnSignature()
    {
        SigningRadio radio;
        FakeConnection connection;
        connection.responder = radio.responder();
        auto first = probe(connection.sign(QByteArray(130, 'a')));
        auto second = probe(connection.sign(QByteArray(10, 'b')));
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(first->value, std::optional<QByteArray>(QByteArray(64, 'a')));
        QCOMPARE(second->value, std::optional<QByteArray>(QByteArray(64, 'b')));
        // The first four sizes belong to the 130 bytes (128 + 2), the last three to the 10 bytes.
        // The second signing starts after the first has finished; interleaved chunks would mix in
        // the radio's single buffer.
        QCOMPARE(frameSizes(connection.written), (QList<int>{1, 129, 3, 1, 1, 11, 1}));
    }

    void longSigningIsNotCutByTheExchangeBound()
    {
        Clock::setTimeoutScale(0.05);   // bound 1.5 s
        SigningRadio radio;
        radio.answerDelayMs = 200;      // 12 answers: about 2.4 s in all, each well inside the bound
        FakeConnection connection;
        connection.responder = radio.responder();
        auto signature = probe(connection.sign(QByteArray(10 * Connection::signChunkSize, 'z')));
        // The whole signing lasts longer than one bound of 1.5 s, so it succeeds only if the bound
        // covers a single step. The wait is set to 10 s to leave room on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(signature->done, 10000);
        QVERIFY2(signature->value, qPrintable(signature->error));
        QCOMPARE(connection.written.size(), 12);
    }

    void silentRadioEndsTheSigningAtTheBound()
    {
        Clock::setTimeoutScale(0.01);
        FakeConnection connection;
        auto signature = probe(connection.sign(QByteArray(3, 's')));
        QTRY_VERIFY(signature->done);
        QCOMPARE(signature->error, QStringLiteral("timeout"));
        // The read sent behind the unanswered step gives the radio up at its own bound.
        QTRY_VERIFY(!connection.exchangeBusy());
    }
};

QTEST_GUILESS_MAIN(ConnectionIdentityTest)
#include "tst_connection_identity.moc"
