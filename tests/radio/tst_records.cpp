/*
 * Feeds hand-built byte frames to the record parsers and compares the decoded structs field by
 * field. Helpers build the longer frames and the matching expected records, hex literals spell out
 * the short ones, and decode() drops the leading code byte before handing the reader to
 * Record::read. The table-driven slots take their frames from the _data slot of the same name. The
 * last pair of slots turns to truncated frames: there the result is thrown away and only the
 * RangeError counts.
 */
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/packets/records.h"
#include "test_base.h"
#include "test_util.h"

#include <functional>

namespace {

/** Reads one record the way the frame decoder does: the reader stands after the code byte. */
template <typename Record, typename... Args>
auto decode(const QByteArray &frame, Args... args)
{
    BufferReader reader(frame);
    // The code is consumed but not compared, so a wrong first byte in a fixture goes unnoticed.
    // What differs between two codes of one record has to come in through args.
    reader.readUInt8();
    return Record::read(reader, args...);
}

/** count bytes running up from first. */
QByteArray run(int first, int count)
{
    // Because neighbouring bytes differ, a field read from the wrong offset or with the wrong
    // length fails the comparison, which a constant fill would hide.
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(first + i));
    return bytes;
}

/** A zero-padded text field of size bytes. */
QByteArray field(const QByteArray &text, int size)
{
    // The text must not be longer than size: nothing here cuts it, and a frame built from it would
    // shift the fields that follow.
    return text + QByteArray(size - text.size(), '\0');
}

// Builds a contact frame of 100 bytes up to the name (code 1, key 32, three single bytes, path
// 64), then the name field and four 4-byte integers. With a 32-byte name that makes 148. The
// caller pads nameField, since a shorter one moves the integers forward.
QByteArray contactFrame(int outPathLenByte, const QByteArray &nameField, int flags = 0x03)
{
    return BufferWriter()
        .writeByte(3)
        .writeBytes(run(0x10, 32))
        .writeByte(2)
        .writeByte(flags)
        .writeByte(outPathLenByte)
        .writeBytes(run(0x80, 64))
        .writeBytes(nameField)
        .writeUInt32LE(1700000000)
        .writeUInt32LE(-33868800)
        .writeUInt32LE(151209300)
        .writeUInt32LE(1700000123)
        .toBytes();
}

// Counterpart of contactFrame(): the constants and the default flags have to stay equal in both,
// or the contact rows fail. outPathLen is the decoded number, so the frame byte 0xFF pairs with -1
// here. outPath holds the whole 64-byte field whatever the length says.
ContactResponse contactRecord(int outPathLen, const QString &name, int flags = 0x03)
{
    return {.publicKey = run(0x10, 32),
            .type = 2,
            .flags = flags,
            .outPathLen = outPathLen,
            .outPath = run(0x80, 64),
            .advName = name,
            .lastAdvert = 1700000000,
            .advLat = -33868800,
            .advLon = 151209300,
            .lastMod = 1700000123};
}

// The fixed part takes 20 bytes: the code, three single bytes, a 4-byte integer and a 12-byte date
// field. What tail must look like depends on protocolVersion. The byte 175 is decoded as 350
// contacts, because the frame carries half the number.
QByteArray deviceInfoFrame(int protocolVersion, const QByteArray &tail)
{
    return BufferWriter()
        .writeByte(13)
        .writeByte(protocolVersion)
        .writeByte(175)
        .writeByte(8)
        .writeUInt32LE(123456)
        .writeBytes(field("19 Feb 2025", 12))
        .writeBytes(tail)
        .toBytes();
}

using Decoder = std::function<void(const QByteArray &)>;

// Hides the record type behind one signature, so that parsers of different records fit in a single
// test data column. The decoded value is dropped, which leaves an exception as the only visible
// outcome.
template <typename Record>
Decoder decoderOf()
{
    return [](const QByteArray &frame) { decode<Record>(frame); };
}

// Same as decoderOf() for the two message records, whose read() also needs to be told whether the
// frame starts with the signal values.
template <typename Record>
Decoder messageDecoderOf(bool withSnr)
{
    return [withSnr](const QByteArray &frame) { decode<Record>(frame, withSnr); };
}

} // namespace

// Slots whose name ends in _data are not tests themselves: Qt Test calls them first to fill the
// table that the slot without the suffix fetches from. The column names and types must match the
// QFETCH lines exactly, as they are looked up at run time.
class RecordsTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void contact_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<ContactResponse>("expected");
        // The path length is a signed byte: 0xFF becomes -1, which stands for no known path, while
        // 3 stays 3.
        QTest::newRow("no path known") << contactFrame(0xFF, field("Hilltop", 32)) << contactRecord(-1, QStringLiteral("Hilltop"));
        QTest::newRow("path of 3") << contactFrame(3, field("Hilltop", 32)) << contactRecord(3, QStringLiteral("Hilltop"));
        // A name that fills its field has no terminating zero, so the parser must stop at 32 bytes
        // and not run on into the integers.
        QTest::newRow("name of 32 bytes") << contactFrame(0, QByteArray(32, 'n')) << contactRecord(0, QString(32, QLatin1Char('n')));
        // The text ends at the first zero. The 26 x bytes behind it belong to the field and are
        // skipped, so the integers still line up: 5 + 1 + 26 = 32.
        QTest::newRow("zero at index 5") << contactFrame(0, QByteArray("abcde") + QByteArray(1, '\0') + QByteArray(26, 'x'))
                                         << contactRecord(0, QStringLiteral("abcde"));
    }

    void contact()
    {
        QFETCH(QByteArray, frame);
        QFETCH(ContactResponse, expected);
        // Guards the fixture rather than the parser: a name field that is not 32 bytes long would
        // otherwise show up as confusing integer mismatches.
        QCOMPARE(frame.size(), 148);
        QCOMPARE(decode<ContactResponse>(frame), expected);
    }

    void contactPermissions_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("base");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("environment");
        // Bit 0 marks a favourite and grants nothing. The permissions sit in bits 1 to 3, so 0x0F
        // sets all three of them plus the favourite bit.
        QTest::newRow("favourite only") << 0x01 << false << false << false;
        QTest::newRow("base") << 0x02 << true << false << false;
        QTest::newRow("location") << 0x04 << false << true << false;
        QTest::newRow("environment") << 0x08 << false << false << true;
        QTest::newRow("all and favourite") << 0x0F << true << true << true;
        // The upper four bits must not leak into a permission, yet the test still expects them
        // unchanged in flags.
        QTest::newRow("higher bits") << 0xF0 << false << false << false;
    }

    void contactPermissions()
    {
        QFETCH(int, flags);
        const ContactResponse contact = decode<ContactResponse>(contactFrame(0, field("x", 32), flags));
        QCOMPARE(contact.flags, flags);
        QTEST(contact.hasPermissionTelemetryModeBase(), "base");
        QTEST(contact.hasPermissionTelemetryModeLocation(), "location");
        QTEST(contact.hasPermissionTelemetryModeEnvironment(), "environment");
    }

    void contactNameCutShort()
    {
        // The frame ends 20 bytes into the name field: the name is lost and the four integers
        // behind it come from the first 16 of those bytes.
        const QByteArray frame = contactFrame(0xFF, field("ab", 32)).left(100)
            + hex("01000000 feffffff 02000000 03000000 aabbccdd");
        // The log is shared between tests, so it has to be emptied before the decode for the count
        // of one line below to mean anything.
        MemoryLogger::clear();
        const ContactResponse contact = decode<ContactResponse>(frame);
        QCOMPARE(contact.advName, QStringLiteral("<Unknown Name>"));
        QCOMPARE(contact.lastAdvert, 1u);
        // The bytes feffffff are -2 as a signed little-endian integer, so the coordinates keep
        // their sign, while the two time values are compared as unsigned.
        QCOMPARE(contact.advLat, -2);
        QCOMPARE(contact.advLon, 2);
        QCOMPARE(contact.lastMod, 3u);
        QCOMPARE(contact.outPathLen, -1);
        QCOMPARE(MemoryLogger::lines().size(), 1);
        // The numbers in the message are the field size, the reader position and the frame length.
        // Position 100 shows that the failed read did not move the reader, which is why the
        // integers start right there. Only the end of the line is compared, leaving its beginning
        // free to vary.
        QVERIFY(MemoryLogger::lines().first().endsWith(
            QStringLiteral("] [Connection] failed to parse advName: read of 32 bytes at 100 of 120")));

        // Too few bytes for the integers either: the record fails after all.
        QVERIFY_THROWS_EXCEPTION(RangeError, decode<ContactResponse>(frame.left(110)));
    }

    void contactMessage_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("withSnr");
        QTest::addColumn<ContactMessageRecvResponse>("expected");
        // Layout after the code: 6 bytes of key prefix, path length, text type, 4-byte timestamp,
        // text. The path byte ff is read as -1, and 00f15365 is little-endian for 0x6553f100,
        // which is 1700000000.
        QTest::newRow("code 7 plain") << hex("07 a1a2a3a4a5a6 ff 00 00f15365 4869") << false
                                      << ContactMessageRecvResponse{.pubKeyPrefix = hex("a1a2a3a4a5a6"),
                                                                    .pathLen = -1,
                                                                    .txtType = 0,
                                                                    .senderTimestamp = 0x6553f100,
                                                                    .text = QStringLiteral("Hi")};
        // The four bytes of "ok!!" are as long as an author prefix. If type 1 were treated like
        // type 2, they would be swallowed and the text would come out empty.
        QTest::newRow("code 7 cli data: text right after the timestamp")
            << hex("07 a1a2a3a4a5a6 02 01 00f15365 6f6b2121") << false
            << ContactMessageRecvResponse{.pubKeyPrefix = hex("a1a2a3a4a5a6"),
                                          .pathLen = 2,
                                          .txtType = 1,
                                          .senderTimestamp = 0x6553f100,
                                          .text = QStringLiteral("ok!!")};
        // Only text type 2 puts a 4-byte author prefix between the timestamp and the text.
        QTest::newRow("code 7 room post") << hex("07 a1a2a3a4a5a6 02 02 00f15365 c1c2c3c4 4869") << false
                                          << ContactMessageRecvResponse{.pubKeyPrefix = hex("a1a2a3a4a5a6"),
                                                                        .pathLen = 2,
                                                                        .txtType = 2,
                                                                        .senderTimestamp = 0x6553f100,
                                                                        .roomPostAuthorPubKeyPrefix = hex("c1c2c3c4"),
                                                                        .text = QStringLiteral("Hi")};
        // The code 16 layout puts three bytes before the key prefix: the signal value and two that
        // are skipped. The signal value is signed and counts quarters: ea is -22, and -22 / 4 =
        // -5.5. The frame ends after the author, so an empty text is valid.
        QTest::newRow("code 16 room post, snr -5.5") << hex("10 ea 0000 a1a2a3a4a5a6 00 02 00f15365 c1c2c3c4") << true
                                                     << ContactMessageRecvResponse{.pubKeyPrefix = hex("a1a2a3a4a5a6"),
                                                                                   .pathLen = 0,
                                                                                   .txtType = 2,
                                                                                   .senderTimestamp = 0x6553f100,
                                                                                   .roomPostAuthorPubKeyPrefix = hex("c1c2c3c4"),
                                                                                   .text = QString(),
                                                                                   .snr = -5.5};
        // 1d is 29, and 29 / 4 = 7.25. The skipped bytes are ffff here to show that their content
        // has no effect, and c3a9 is one character in UTF-8.
        QTest::newRow("code 16 plain, snr 7.25") << hex("10 1d ffff a1a2a3a4a5a6 01 00 00f15365 c3a9") << true
                                                 << ContactMessageRecvResponse{.pubKeyPrefix = hex("a1a2a3a4a5a6"),
                                                                               .pathLen = 1,
                                                                               .txtType = 0,
                                                                               .senderTimestamp = 0x6553f100,
                                                                               .text = QStringLiteral("é"),
                                                                               .snr = 7.25};
    }

    void contactMessage()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, withSnr);
        QFETCH(ContactMessageRecvResponse, expected);
        // withSnr selects the layout, since the code byte is gone by the time read() runs. Each
        // row must therefore pair code 7 with false and code 16 with true.
        QCOMPARE(decode<ContactMessageRecvResponse>(frame, withSnr), expected);
    }

    void channelMessage_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("withSnr");
        QTest::addColumn<ChannelMessageRecvResponse>("expected");
        // Unlike in contact messages, the path length is unsigned here, so ff stays 255 and does
        // not become -1. The sender's name is not split off: "Ann: " remains part of the text.
        QTest::newRow("code 8, flood path") << hex("08 01 ff 00 00f15365 416e6e3a206869") << false
                                            << ChannelMessageRecvResponse{.channelIdx = 1,
                                                                          .pathLen = 255,
                                                                          .txtType = 0,
                                                                          .senderTimestamp = 0x6553f100,
                                                                          .text = QStringLiteral("Ann: hi")};
        // With code 17 the channel index is read as a signed byte, so ff gives -1. The signal byte
        // 14 is 20, and 20 / 4 = 5.
        QTest::newRow("code 17, snr 5") << hex("11 14 0000 ff 03 00 00f15365 416e6e3a206869") << true
                                        << ChannelMessageRecvResponse{.channelIdx = -1,
                                                                      .pathLen = 3,
                                                                      .txtType = 0,
                                                                      .senderTimestamp = 0x6553f100,
                                                                      .text = QStringLiteral("Ann: hi"),
                                                                      .snr = 5.0};
        // The byte ff can never occur in UTF-8. It is replaced by U+FFFD instead of failing the
        // record. The fields left out of the expected value rely on their defaults matching the
        // zero bytes in the frame.
        QTest::newRow("code 8, malformed text") << hex("08 00 00 00 00000000 41ff") << false
                                                << ChannelMessageRecvResponse{.text = QStringLiteral("A\uFFFD")};
    }

    void channelMessage()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, withSnr);
        QFETCH(ChannelMessageRecvResponse, expected);
        // As with contact messages, the flag and not the code byte decides whether the three
        // leading bytes are expected.
        QCOMPARE(decode<ChannelMessageRecvResponse>(frame, withSnr), expected);
    }

    void smallResponses()
    {
        QCOMPARE(decode<ContactsStartResponse>(hex("02 2c010000")), ContactsStartResponse{.count = 300});
        // The result byte is signed, so ff gives -1. The two integers are little-endian: 78563412
        // is 0x12345678 and b80b0000 is 0x0bb8, or 3000.
        QCOMPARE(decode<SentResponse>(hex("06 ff 78563412 b80b0000")),
                 (SentResponse{.sendResult = -1, .expectedAckCrc = 0x12345678, .suggestedTimeoutMillis = 3000}));
        // The checksum must stay unsigned, so a value with all bits set survives as it is.
        QCOMPARE(decode<SentResponse>(hex("06 01 ffffffff 00000000")).expectedAckCrc, 0xFFFFFFFFu);
        QCOMPARE(decode<ExportContactResponse>(hex("0b 0102 03")), ExportContactResponse{.advert = hex("010203")});
        // The advert is whatever follows the code, so a frame with nothing behind it gives an
        // empty advert and no error.
        QCOMPARE(decode<ExportContactResponse>(hex("0b")), ExportContactResponse{});
        // Exactly 64 bytes are taken as the key, and the four behind them are ignored.
        QCOMPARE(decode<PrivateKeyResponse>(QByteArray(1, 14) + run(0, 64) + "junk"), PrivateKeyResponse{.privateKey = run(0, 64)});
        // The byte after the code, 09 here, is passed over. The length follows as a 4-byte
        // integer: a0 is 160.
        QCOMPARE(decode<SignStartResponse>(hex("13 09 a0000000")), SignStartResponse{.maxSignDataLength = 160});
        QCOMPARE(decode<SignatureResponse>(QByteArray(1, 20) + run(0x40, 64)), SignatureResponse{.signature = run(0x40, 64)});
        QCOMPARE(decode<CustomVarsResponse>(QByteArray(1, 21) + "gps:1,x:abc"), CustomVarsResponse{.vars = QStringLiteral("gps:1,x:abc")});
        // The four bytes after the code are read past and not kept. The length byte 3 then limits
        // the path to a1b2c3, so the final ff is left out.
        const AdvertPath advert = decode<AdvertPath>(hex("16 00f15365 03 a1b2c3 ff"));
        QCOMPARE(advert, (AdvertPath{.pathLen = 3, .path = hex("a1b2c3")}));
        QCOMPARE(advert.getPath(), hex("a1b2c3"));
        QCOMPARE(decode<AdvertPath>(hex("16 00f15365 00")), (AdvertPath{.pathLen = 0, .path = QByteArray()}));
        // Records that keep nothing only need their values to be present.
        QCOMPARE(decode<EndOfContactsResponse>(hex("04 00f15365")), EndOfContactsResponse{});
        QCOMPARE(decode<CurrentTimeResponse>(hex("09 00f15365")), CurrentTimeResponse{});
        QCOMPARE(decode<TuningParams>(hex("17 01000000 02000000")), TuningParams{});
    }

    void battery_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<BatteryAndStorageResponse>("expected");
        // The voltage is a 2-byte little-endian value: 100e is 0x0e10, or 3600. A frame that ends
        // here is complete, and the storage fields stay unset.
        QTest::newRow("3 bytes") << hex("0c 100e") << BatteryAndStorageResponse{.batteryMilliVolts = 3600};
        // The storage values count only as a pair. The first one is whole here, but the second has
        // 3 of its 4 bytes, so both are dropped and no exception is raised.
        QTest::newRow("10 bytes: storage incomplete") << hex("0c 100e 00010000 001000") << BatteryAndStorageResponse{.batteryMilliVolts = 3600};
        QTest::newRow("11 bytes") << hex("0c 1a10 00010000 00100000")
                                  << BatteryAndStorageResponse{.batteryMilliVolts = 4122, .storageUsedKb = 256, .storageTotalKb = 4096};
        // All bits set must come out as the largest unsigned values, not as negative ones.
        QTest::newRow("largest values") << hex("0c ffff ffffffff ffffffff")
                                        << BatteryAndStorageResponse{.batteryMilliVolts = 65535,
                                                                     .storageUsedKb = 0xFFFFFFFFu,
                                                                     .storageTotalKb = 0xFFFFFFFFu};
    }

    void battery()
    {
        QFETCH(QByteArray, frame);
        QFETCH(BatteryAndStorageResponse, expected);
        QCOMPARE(decode<BatteryAndStorageResponse>(frame), expected);
    }

    void deviceInfo_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<DeviceInfoResponse>("expected");
        // Common to the four rows, which set the version and the texts on their own copies.
        // maxContacts is twice the 175 in the frame.
        const DeviceInfoResponse base{.firmwareProtocolVersion = 0,
                                      .maxContacts = 350,
                                      .maxChannels = 8,
                                      .blePin = 123456,
                                      .firmwareBuildDate = QStringLiteral("19 Feb 2025")};
        DeviceInfoResponse v1 = base;
        v1.firmwareProtocolVersion = 1;
        // The explicit length 11 keeps the embedded zero and the x behind it. At version 1 the
        // rest of the frame is taken as it stands, so a zero does not end the model.
        v1.model = QString::fromLatin1("Heltec V3\0x", 11);
        QTest::newRow("version 1 takes the rest as model") << deviceInfoFrame(1, QByteArray("Heltec V3\0x", 11)) << v1;
        DeviceInfoResponse v0 = base;
        // Version 0 sets neither model nor version, so both keep their defaults.
        QTest::newRow("version 0, nothing after the date") << deviceInfoFrame(0, {}) << v0;
        DeviceInfoResponse v3 = base;
        v3.firmwareProtocolVersion = 3;
        v3.model = QStringLiteral("Quorvane T1");
        v3.version = QStringLiteral("v1.9.0");
        // In this layout the model is a 40-byte field and the version a 20-byte field, both ending
        // at their first zero. The two bytes beyond them are not touched.
        QTest::newRow("version 3, trailing bytes ignored")
            << deviceInfoFrame(3, field("Quorvane T1", 40) + field("v1.9.0", 20) + "zz") << v3;
        DeviceInfoResponse v2 = base;
        v2.firmwareProtocolVersion = 2;
        v2.model = QString(40, QLatin1Char('m'));
        v2.version = QString();
        // The fixed fields already apply at version 2. A model that fills its 40 bytes needs no
        // terminator, and a version field of zeros reads as an empty string.
        QTest::newRow("version 2, full model, empty version") << deviceInfoFrame(2, QByteArray(40, 'm') + QByteArray(20, '\0')) << v2;
    }

    void deviceInfo()
    {
        QFETCH(QByteArray, frame);
        QFETCH(DeviceInfoResponse, expected);
        QCOMPARE(decode<DeviceInfoResponse>(frame), expected);
    }

    void channelInfo_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<std::optional<ChannelInfoResponse>>("expected");
        // The head is 34 bytes long: code, channel index 5 and the 32-byte name.
        const QByteArray head = QByteArray(1, 18) + QByteArray(1, 5) + field("Hikers", 32);
        // A record needs exactly 16 bytes of secret: 34 + 16 = 50. One byte less or more, or no
        // secret, gives an empty optional and no exception, so callers have to check the result.
        QTest::newRow("50 bytes") << (head + run(0xA0, 16))
                                  << std::optional(ChannelInfoResponse{.channelIdx = 5, .name = QStringLiteral("Hikers"), .secret = run(0xA0, 16)});
        QTest::newRow("49 bytes") << (head + run(0xA0, 15)) << std::optional<ChannelInfoResponse>();
        QTest::newRow("51 bytes") << (head + run(0xA0, 17)) << std::optional<ChannelInfoResponse>();
        QTest::newRow("no secret") << head << std::optional<ChannelInfoResponse>();
    }

    void channelInfo()
    {
        QFETCH(QByteArray, frame);
        QFETCH(std::optional<ChannelInfoResponse>, expected);
        QCOMPARE(decode<ChannelInfoResponse>(frame), expected);
    }

    void loginSuccess_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<LoginSuccessPush>("expected");
        const QByteArray prefix = hex("a1a2a3a4a5a6");
        // After the code come the admin byte and the 6-byte key prefix. What follows is optional,
        // and the number of bytes left decides how it is read.
        QTest::newRow("8 bytes") << hex("85 01 a1a2a3a4a5a6") << LoginSuccessPush{.isAdmin = 1, .pubKeyPrefix = prefix};
        QTest::newRow("9 bytes") << hex("85 00 a1a2a3a4a5a6 03")
                                 << LoginSuccessPush{.isAdmin = 0, .pubKeyPrefix = prefix, .permissions = 3};
        // Two bytes are left after the prefix, too few for the 4-byte timestamp, so they are taken
        // as permissions 2 and level 7. The timestamp stays unset.
        QTest::newRow("10 bytes: no room for the timestamp")
            << hex("85 00 a1a2a3a4a5a6 02 07")
            << LoginSuccessPush{.isAdmin = 0, .pubKeyPrefix = prefix, .permissions = 2, .firmwareVerLevel = 7};
        // With four bytes left the timestamp comes first, and permissions and level would follow
        // it. Reading the permissions first would turn the leading 00 into permissions 0 here.
        QTest::newRow("12 bytes") << hex("85 01 a1a2a3a4a5a6 00f15365")
                                  << LoginSuccessPush{.isAdmin = 1, .pubKeyPrefix = prefix, .remoteTimestamp = 0x6553f100};
        // The permissions byte is unsigned: c3 is 195, not a negative number.
        QTest::newRow("13 bytes") << hex("85 01 a1a2a3a4a5a6 00f15365 c3")
                                  << LoginSuccessPush{.isAdmin = 1, .pubKeyPrefix = prefix, .remoteTimestamp = 0x6553f100, .permissions = 0xC3};
        QTest::newRow("14 bytes") << hex("85 01 a1a2a3a4a5a6 00f15365 03 01")
                                  << LoginSuccessPush{.isAdmin = 1,
                                                      .pubKeyPrefix = prefix,
                                                      .remoteTimestamp = 0x6553f100,
                                                      .permissions = 3,
                                                      .firmwareVerLevel = 1};
    }

    void loginSuccess()
    {
        QFETCH(QByteArray, frame);
        QFETCH(LoginSuccessPush, expected);
        QCOMPARE(decode<LoginSuccessPush>(frame), expected);
    }

    void pushes()
    {
        // Codes from 128 up do not fit a signed char, hence the explicit cast when the first byte
        // is built.
        QCOMPARE(decode<AdvertPush>(QByteArray(1, char(128)) + run(1, 32)), AdvertPush{.publicKey = run(1, 32)});
        QCOMPARE(decode<PathUpdatedPush>(QByteArray(1, char(129)) + run(2, 32)), PathUpdatedPush{.publicKey = run(2, 32)});
        // The second integer, 10270000 or 10000, is not kept, but it must be present: a row in
        // shortFrames_data() shows the frame failing without it.
        QCOMPARE(decode<SendConfirmedPush>(hex("82 efbeadde 10270000")), SendConfirmedPush{.ackCode = 0xDEADBEEF});
        // The 00 after the code is skipped, then come six bytes of prefix. The rest of the frame
        // is the status data, which may be empty as in the next check.
        QCOMPARE(decode<StatusResponsePush>(hex("87 00 a1a2a3a4a5a6 0102")),
                 (StatusResponsePush{.pubKeyPrefix = hex("a1a2a3a4a5a6"), .statusData = hex("0102")}));
        QCOMPARE(decode<StatusResponsePush>(hex("87 00 a1a2a3a4a5a6")),
                 (StatusResponsePush{.pubKeyPrefix = hex("a1a2a3a4a5a6"), .statusData = QByteArray()}));
        // ea is -22 quarters, or -5.5. The second byte, 9c, is read past and has no field in the
        // record.
        QCOMPARE(decode<LogRxDataPush>(hex("88 ea 9c 1500aabb")), (LogRxDataPush{.snr = -5.5, .raw = hex("1500aabb")}));
        QCOMPARE(decode<TelemetryResponsePush>(hex("8b 00 a1a2a3a4a5a6 0174012c")),
                 (TelemetryResponsePush{.pubKeyPrefix = hex("a1a2a3a4a5a6"), .lppData = hex("0174012c")}));
        QCOMPARE(decode<BinaryResponsePush>(hex("8c 00 78563412 ab")), (BinaryResponsePush{.tag = 0x12345678, .data = hex("ab")}));
        // 28 is 40, and 40 / 4 = 10. Two more bytes, ff and 00, are skipped before the payload
        // starts.
        QCOMPARE(decode<ControlDataPush>(hex("8e 28 ff 00 9102")), (ControlDataPush{.snr = 10.0, .payload = hex("9102")}));
    }

    void traceData_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<TraceDataPush>("expected");
        // The length 2 is used twice: for the two hash bytes aabb and for the two signal bytes f0
        // and 14. One last signal byte ends the frame. The values are signed but stay raw, so f0
        // is -16 and fc is -4, without the division by 4 seen in other records. The ffffffff after
        // the tag is not kept.
        QTest::newRow("two hops") << hex("89 00 02 00 78563412 ffffffff aabb f014 fc")
                                  << TraceDataPush{.pathLen = 2,
                                                   .tag = 0x12345678,
                                                   .pathHashes = hex("aabb"),
                                                   .pathSnrs = {-16, 20},
                                                   .lastSnr = -4};
        // With no hops both lists are empty and the last signal value directly follows the
        // integers. 28 stays 40 here, whereas the control data record turns the same byte into 10.
        QTest::newRow("direct") << hex("89 00 00 00 01000000 00000000 28")
                                << TraceDataPush{.pathLen = 0, .tag = 1, .pathHashes = QByteArray(), .pathSnrs = {}, .lastSnr = 40};
    }

    void traceData()
    {
        QFETCH(QByteArray, frame);
        QFETCH(TraceDataPush, expected);
        QCOMPARE(decode<TraceDataPush>(frame), expected);
    }

    void pathDiscovery()
    {
        // Each path has its own length byte in front: 02 covers aabb and 03 covers ccddee. The
        // trailing 99 is beyond both and is ignored.
        const auto found = decode<PathDiscoveryResponsePush>(hex("8d 00 a1a2a3a4a5a6 02 aabb 03 ccddee 99"));
        // Must come before the dereferences below, as read() returns an optional and a failed
        // QVERIFY leaves the slot.
        QVERIFY(found);
        QCOMPARE(*found,
                 (PathDiscoveryResponsePush{.pubKeyPrefix = hex("a1a2a3a4a5a6"),
                                            .outPathLen = 2,
                                            .outPath = hex("aabb"),
                                            .inPathLen = 3,
                                            .inPath = hex("ccddee")}));
        QCOMPARE(found->getOutPath(), hex("aabb"));
        QCOMPARE(found->getInPath(), hex("ccddee"));
        QCOMPARE(decode<PathDiscoveryResponsePush>(hex("8d 00 a1a2a3a4a5a6 00 00"))->getInPath(), QByteArray());
        // Any other first byte drops the frame, even one too short for the rest.
        QCOMPARE(decode<PathDiscoveryResponsePush>(hex("8d 01 a1a2a3a4a5a6 02 aabb 03 ccddee")), std::nullopt);
        QCOMPARE(decode<PathDiscoveryResponsePush>(hex("8d ff")), std::nullopt);
    }

    void shortFrames_data()
    {
        QTest::addColumn<Decoder>("decoder");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("contacts start") << decoderOf<ContactsStartResponse>() << hex("02 2c0100");
        // The missing name alone would be tolerated and logged. The error comes from the first
        // integer, for which no bytes remain.
        QTest::newRow("contact, no name and no integers") << decoderOf<ContactResponse>() << contactFrame(0, {}).left(100);
        // The path starts at offset 36, so 24 of its 64 bytes are there. Unlike the name, the path
        // has no fallback.
        QTest::newRow("contact, inside the path") << decoderOf<ContactResponse>() << contactFrame(0, {}).left(60);
        QTest::newRow("end of contacts without its value") << decoderOf<EndOfContactsResponse>() << hex("04 000000");
        QTest::newRow("self info, name field missing a byte") << decoderOf<SelfInfoResponse>() << QByteArray(57, '\x05');
        // The record needs 9 bytes after the code: 1 + 4 + 4. The last integer has only three of
        // its four.
        QTest::newRow("sent, 8 bytes after the code") << decoderOf<SentResponse>() << hex("06 00 78563412 b80b00");
        QTest::newRow("direct message, before the text") << messageDecoderOf<ContactMessageRecvResponse>(false) << hex("07 a1a2a3a4a5a6 00 00 00f153");
        QTest::newRow("room post without the author")
            << messageDecoderOf<ContactMessageRecvResponse>(false) << hex("07 a1a2a3a4a5a6 00 02 00f15365 c1c2");
        // Signal value and one of the two skipped bytes: even bytes whose content is ignored have
        // to exist.
        QTest::newRow("code 16 read as 16 lacking the reserved bytes")
            << messageDecoderOf<ContactMessageRecvResponse>(true) << hex("10 ea 00");
        QTest::newRow("channel message") << messageDecoderOf<ChannelMessageRecvResponse>(false) << hex("08 00 00 00 00f153");
        QTest::newRow("code 17 without the timestamp")
            << messageDecoderOf<ChannelMessageRecvResponse>(true) << hex("11 ea 0000 00 00 00");
        QTest::newRow("current time") << decoderOf<CurrentTimeResponse>() << hex("09 00f153");
        // The voltage is mandatory, in contrast to the storage values, which may be missing or cut
        // without an error.
        QTest::newRow("battery without voltage") << decoderOf<BatteryAndStorageResponse>() << hex("0c 10");
        // The fixed part is 20 bytes, so this cuts the last byte of the date field, although that
        // byte is only padding.
        QTest::newRow("device info, date cut") << decoderOf<DeviceInfoResponse>() << deviceInfoFrame(1, {}).left(19);
        // The version field is one byte short of 20. From this protocol version on there is no
        // falling back to treating the rest as the model.
        QTest::newRow("device info 2, version missing") << decoderOf<DeviceInfoResponse>() << deviceInfoFrame(2, field("T1", 40) + field("v1", 19));
        QTest::newRow("private key") << decoderOf<PrivateKeyResponse>() << (QByteArray(1, 14) + run(0, 63));
        // The index and 19 of the 32 name bytes are present. A cut name throws, while a secret of
        // the wrong length only gives an empty optional.
        QTest::newRow("channel info, name cut") << decoderOf<ChannelInfoResponse>() << (QByteArray(1, 18) + QByteArray(20, 'a'));
        QTest::newRow("sign start") << decoderOf<SignStartResponse>() << hex("13 00 a000");
        QTest::newRow("signature") << decoderOf<SignatureResponse>() << (QByteArray(1, 20) + run(0, 10));
        QTest::newRow("advert path shorter than its length") << decoderOf<AdvertPath>() << hex("16 00f15365 03 a1b2");
        QTest::newRow("tuning params") << decoderOf<TuningParams>() << hex("17 01000000 020000");
        QTest::newRow("advert") << decoderOf<AdvertPush>() << (QByteArray(1, char(128)) + run(0, 31));
        QTest::newRow("path updated") << decoderOf<PathUpdatedPush>() << QByteArray(1, char(129));
        QTest::newRow("send confirmed without the second value") << decoderOf<SendConfirmedPush>() << hex("82 efbeadde");
        // Five of the six prefix bytes: the optional part of this record begins only after the
        // prefix.
        QTest::newRow("login, prefix cut") << decoderOf<LoginSuccessPush>() << hex("85 01 a1a2a3a4a5");
        QTest::newRow("status") << decoderOf<StatusResponsePush>() << hex("87 00 a1a2a3");
        QTest::newRow("rx log") << decoderOf<LogRxDataPush>() << hex("88 ea");
        // Both hashes and both hop values are complete, so the failure comes from the last signal
        // byte alone.
        QTest::newRow("trace without the last snr") << decoderOf<TraceDataPush>() << hex("89 00 02 00 78563412 ffffffff aabb f014");
        QTest::newRow("telemetry") << decoderOf<TelemetryResponsePush>() << hex("8b 00");
        QTest::newRow("binary") << decoderOf<BinaryResponsePush>() << hex("8c 00 785634");
        // With no byte after the code there is nothing to compare with 0, so this throws, whereas
        // a nonzero byte gives an empty optional.
        QTest::newRow("path discovery, empty") << decoderOf<PathDiscoveryResponsePush>() << hex("8d");
        QTest::newRow("path discovery, in path cut") << decoderOf<PathDiscoveryResponsePush>() << hex("8d 00 a1a2a3a4a5a6 01 aa 02 cc");
        QTest::newRow("control data") << decoderOf<ControlDataPush>() << hex("8e 28 ff");
    }

    void shortFrames()
    {
        QFETCH(Decoder, decoder);
        QFETCH(QByteArray, frame);
        // The check passes only if a RangeError leaves the decoder. A normal return, an empty
        // optional included, fails the row, and so does an unrelated exception type.
        QVERIFY_THROWS_EXCEPTION(RangeError, decoder(frame));
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
