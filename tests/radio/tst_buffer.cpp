/*
 * Pins down the byte-level rules of the buffer reader and writer and of the hex and Base64
 * helpers. The reader walks forward through its bytes, so the order of the calls in a test is part
 * of what is checked. Writer calls return the writer and can be chained, and toBytes gives the
 * bytes collected so far. Bad input is expected to surface as an exception: RangeError for reading
 * too far, FormatError for malformed text.
 */
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/hex_util.h"
#include "test_base.h"
#include "test_util.h"

class BufferTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void integers()
    {
        const QByteArray bytes = hex("ff fe 80 04 03 02 01 ff ff ff ff");
        BufferReader reader(bytes);
        // The low byte comes first: ff fe is 0xfeff, which is 65279 unsigned and 65279 - 65536 =
        // -257 signed. The second reader starts over at position 0 to read the same two bytes the
        // other way.
        QCOMPARE(reader.readInt16LE(), -257);
        BufferReader again(bytes);
        QCOMPARE(again.readUInt16LE(), 65279);
        QCOMPARE(again.readInt8(), -128);
        QCOMPARE(again.readUInt32LE(), 0x01020304u);
        QCOMPARE(again.readInt32LE(), -1);
        QCOMPARE(again.remaining(), 0);
        // At the end of the data, the calls that take the rest give an empty result instead of
        // throwing.
        QCOMPARE(again.readRemainingBytes(), QByteArray());
        QCOMPARE(again.readString(), QString());
    }

    void readPastEndKeepsPosition()
    {
        const QByteArray bytes = hex("01 02 03");
        BufferReader reader(bytes);
        reader.readByte();
        // Two bytes are left and four are needed. The failed read must consume nothing, so the
        // next read still finds 02 03 and gives 0x0302.
        QVERIFY_THROWS_EXCEPTION(RangeError, reader.readUInt32LE());
        QCOMPARE(reader.position(), 1);
        QCOMPARE(reader.readUInt16LE(), 0x0302);
    }

    // A reader of a part cut from a frame outlives the cut (as `BufferReader in(frame.mid(1))` does):
    // the freed block of the temporary is handed out again at once and overwritten.
    void aReaderOfATemporaryKeepsItsBytes()
    {
        const QByteArray frame = hex("07 0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
        BufferReader reader(frame.mid(1));
        // The list keeps the four arrays alive, so each needs a block of its own. They have the 32
        // bytes of the cut, which makes it likely that one of them lands in its freed block.
        QList<QByteArray> reuse;
        for (int i = 0; i < 4; ++i)
            reuse << QByteArray(32, '\xee');
        QCOMPARE(reader.remaining(), 32);
        QCOMPARE(reader.readUInt32LE(), 0x04030201u);
        // The first four of the 32 bytes went into the integer, so the rest begins at index 5 of
        // the frame.
        QCOMPARE(reader.readRemainingBytes(), frame.mid(5));
    }

    // The size is that of the whole field, not of the text. Text ends at the first zero byte or at
    // the end of the field, and a malformed byte becomes U+FFFD.
    void cStrings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero first") << (QByteArray(32, '\0') + "x") << 32 << QString();
        QTest::newRow("no terminator") << QByteArray("abcd") << 4 << QStringLiteral("abcd");
        QTest::newRow("text then junk") << hex("41 42 00 43 44") << 5 << QStringLiteral("AB");
        QTest::newRow("malformed utf8") << hex("41 ff 42 00") << 4 << QStringLiteral("A\uFFFDB");
    }

    void cStrings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, size);
        QFETCH(QString, text);
        BufferReader reader(bytes);
        QCOMPARE(reader.readCString(size), text);
        // The position moves by the full field size even when the text stops early: for 41 42 00
        // 43 44 the text is AB, but the position is 5.
        QCOMPARE(reader.position(), size);
    }

    void int8List()
    {
        const QByteArray bytes = hex("7f 80 ff 00");
        BufferReader reader(bytes);
        QCOMPARE(reader.readInt8List(4), (QList<int>{127, -128, -1, 0}));
    }

    // A name field has 32 bytes: at most 31 of UTF-8 text, then zeros, so a terminator is present
    // even when the name is cut.
    void nameField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("empty") << QString() << QByteArray(32, '\0');
        const QString forty = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
        QTest::newRow("40 characters") << forty << (forty.left(31).toLatin1() + QByteArray(1, '\0'));
        // 16 two-byte characters are 32 bytes; byte 31 is zeroed in the middle of the last one.
        const QString umlauts(16, QChar(0x00E4));
        // The cut counts bytes, not characters: 31 bytes are 15 whole characters and the first
        // byte of the 16th.
        QTest::newRow("cut inside a character") << umlauts << (umlauts.toUtf8().left(31) + QByteArray(1, '\0'));
        QTest::newRow("short") << QStringLiteral("Bob") << (QByteArray("Bob") + QByteArray(29, '\0'));
    }

    void nameField()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, field);
        QCOMPARE(BufferWriter().writeCString(name).toBytes(), field);
    }

    void writer()
    {
        BufferWriter writer;
        // Values too wide for their field lose their high bits: 0x1FF is written as ff, and
        // 0x12345 as 45 23. The string goes out as bare UTF-8, with no length before it and no
        // zero after it.
        writer.writeByte(0x1FF).writeUInt16LE(0x12345).writeUInt32LE(0x01020304).writeString(QStringLiteral("é"));
        writer.writeUInt32LE(-1).writeBytes(hex("aa"));
        QCOMPARE(writer.toBytes(), hex("ff 45 23 04 03 02 01 c3 a9 ff ff ff ff aa"));
    }

    void hexText()
    {
        QCOMPARE(HexUtil::bytesToHex(hex("00 0a ff")), QStringLiteral("000aff"));
        QCOMPARE(HexUtil::bytesToHex({}), QString());
        QCOMPARE(HexUtil::byteToHex(5), QStringLiteral("05"));
        // Two digits are a minimum width, not a mask: 5 is padded to 05, while 0x1ff keeps its
        // three digits.
        QCOMPARE(HexUtil::byteToHex(0x1ff), QStringLiteral("1ff"));
        QCOMPARE(HexUtil::uint16ToHex(0x1a), QStringLiteral("001a"));
        QCOMPARE(HexUtil::hexToUint8List(QStringLiteral("0A0b")), hex("0a0b"));
        QCOMPARE(HexUtil::hexToBytes(QString()), QByteArray());
    }

    void badHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("odd") << QStringLiteral("abc") << QStringLiteral("Invalid input length, must be even.");
        QTest::newRow("letter") << QStringLiteral("0g") << QStringLiteral("Invalid hexadecimal code unit U+0067.");
        QTest::newRow("space") << QStringLiteral("0 ") << QStringLiteral("Invalid hexadecimal code unit U+0020.");
        // The euro sign is one UTF-16 code unit, so the text has an even length and gets past the
        // length check to the character check.
        QTest::newRow("wide") << QStringLiteral("0\u20ac") << QStringLiteral("Invalid hexadecimal code unit U+20ac.");
    }

    void badHex()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            HexUtil::hexToBytes(text);
            // QFAIL leaves the function, so a call that returns normally cannot pass.
            QFAIL("no failure");
        } catch (const FormatError &e) {
            QCOMPARE(e.text(), message);
        }
    }

    void base64()
    {
        QCOMPARE(Base64Util::toBytes(QStringLiteral("AAEC/w==")), hex("000102ff"));
        // The length of 4 is valid, so it is the character outside the alphabet that must be
        // refused, not skipped.
        QVERIFY_THROWS_EXCEPTION(FormatError, Base64Util::toBytes(QStringLiteral("A*==")));
    }
};

QTEST_GUILESS_MAIN(BufferTest)
#include "tst_buffer.moc"
