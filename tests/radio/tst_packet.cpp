/*
 * Checks how a received radio packet is taken apart, from raw bytes down to the fields of an
 * advert. Packet::fromBytes splits off the header, optional transport codes, path and payload; the
 * payload is then read by a reader for one type or by parsePayload, which picks the reader from
 * the header. Short input throws RangeError in the split and in the single readers, whereas
 * parsePayload answers with an empty optional. An advert is read in a second step, because its app
 * data has a layout of its own steered by a flag byte.
 */
#include "radio/exceptions/errors.h"
#include "radio/quorvane/packet.h"
#include "test_base.h"
#include "test_util.h"

#include <functional>
#include <optional>

// Wrapped: QMetaType would otherwise probe std::optional's operator<, which the records lack.
struct OptionalPayload {
    // Test columns are stored as meta-type values, which need a default constructor.
    OptionalPayload() = default;
    OptionalPayload(PacketPayload p) : value(std::move(p)) {}
    std::optional<PacketPayload> value;
};
using OptionalDouble = std::optional<double>;
using OptionalText = std::optional<QString>;
// The declarations let QtTest store these types in columns and fetch them again with QFETCH.
Q_DECLARE_METATYPE(OptionalPayload)
Q_DECLARE_METATYPE(OptionalDouble)
Q_DECLARE_METATYPE(OptionalText)

namespace {
// A packet of the given header with no path and these payload bytes.
QByteArray packetOf(int header, const QByteArray &payload) { return QByteArray(1, char(header)) + '\0' + payload; }

// Stands in for a sender's public key. The full 32 bytes matter, as later rows cut exactly one
// byte off to land just below a required length.
const QByteArray senderKey = QByteArray(32, '\x5a');
// Public key (32), timestamp (4), signature (64): what comes before the app data.
QByteArray advertHead() { return senderKey + hex("01 02 03 04") + QByteArray(64, '\x77'); }
} // namespace

class PacketTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void splitsHeaderCodesPathAndPayload_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("header");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("payloadType");
        QTest::addColumn<int>("code1"); // -1: absent
        QTest::addColumn<int>("code2");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("payload");

        // The low two bits of the header give the route and bits 2-5 the payload type: 0x0D is
        // 0011 01, so type 3 (ACK) and route 1 (FLOOD). The next byte is the path length, here
        // zero.
        QTest::newRow("flood ack") << hex("0D 00 01 02 03 04") << 0x0D << "FLOOD" << "ACK" << -1 << -1 << QByteArray()
                                   << hex("01 02 03 04");
        QTest::newRow("direct trace") << hex("26 02 11 22 01 02 03 04 05 06 07 08") << 0x26 << "DIRECT" << "TRACE" << -1
                                      << -1 << hex("11 22") << hex("01 02 03 04 05 06 07 08");
        // Routes 0 and 3 carry two 16-bit codes, low byte first, between header and path length:
        // 34 12 is 0x1234 and 78 56 is 0x5678. Only then comes the path length, 00.
        QTest::newRow("transport flood reads codes first")
            << hex("00 34 12 78 56 00 aa bb") << 0x00 << "TRANSPORT_FLOOD" << "REQUEST" << 0x1234 << 0x5678 << QByteArray()
            << hex("aa bb");
        // ff ff must be read unsigned as 65535, and the second code is a real zero, not a missing
        // one.
        QTest::newRow("transport direct with a path") << hex("03 ff ff 00 00 01 9c 05") << 0x03 << "TRANSPORT_DIRECT"
                                                      << "REQUEST" << 0xFFFF << 0 << hex("9c") << hex("05");
        // A packet may end with its path; the payload is then empty and that is no error.
        QTest::newRow("ends right after the path") << hex("15 02 aa bb") << 0x15 << "FLOOD" << "GROUP_TEXT" << -1 << -1
                                                   << hex("aa bb") << QByteArray();
        // 0xCD is 0x0D with the top two bits set. Route and type stay the same, but the header
        // field keeps the full byte.
        QTest::newRow("top header bits not interpreted") << hex("CD 00 01 02 03 04") << 0xCD << "FLOOD" << "ACK" << -1
                                                         << -1 << QByteArray() << hex("01 02 03 04");
        // 127 is the greatest path length accepted; lengths from 0x80 up are refused in the
        // truncation test.
        QTest::newRow("longest path") << hex("3E 7F") + QByteArray(127, '\x42') << 0x3E << "DIRECT" << "RAW_CUSTOM" << -1
                                      << -1 << QByteArray(127, '\x42') << QByteArray();
    }

    void splitsHeaderCodesPathAndPayload()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, header);
        QFETCH(QString, route);
        QFETCH(QString, payloadType);
        QFETCH(int, code1);
        QFETCH(int, code2);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, payload);

        // The same object is checked for the untouched input and for the parts cut from it.
        const Packet packet = Packet::fromBytes(bytes);
        QCOMPARE(packet.raw, bytes);
        QCOMPARE(packet.raw.constData(), bytes.constData()); // the push's array, not a copy
        QCOMPARE(packet.header, header);
        QCOMPARE(packet.getRouteTypeString(), route);
        QCOMPARE(packet.getPayloadTypeString(), payloadType);
        // The two codes come together or not at all, so the first column alone decides. Using -1
        // for "absent" leaves 0 free as a valid code.
        QCOMPARE(packet.hasTransportCodes(), code1 >= 0);
        QCOMPARE(packet.transportCode1, code1 < 0 ? std::nullopt : std::optional<int>(code1));
        QCOMPARE(packet.transportCode2, code2 < 0 ? std::nullopt : std::optional<int>(code2));
        QCOMPARE(packet.path, path);
        QCOMPARE(packet.payload, payload);
    }

    void refusesTruncatedOrNegativeLengths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << hex("0D");
        // The first code is complete and the second has only one of its two bytes.
        QTest::newRow("transport codes cut") << hex("00 34 12 78");
        QTest::newRow("no path length after the codes") << hex("00 34 12 78 56");
        // Two hundred bytes follow, more than the 128 that the length would ask for, so the
        // refusal comes from the length's top bit and not from missing data.
        QTest::newRow("path length 0x80") << hex("0D 80") + QByteArray(200, '\0');
        QTest::newRow("path length 0xff") << hex("0D ff 01 02 03 04");
        // One byte short of the longest path, the counterpart to the row that accepts 127.
        QTest::newRow("path 0x7f with 126 bytes") << hex("0D 7F") + QByteArray(126, '\x01');
        QTest::newRow("path longer than the rest") << hex("0D 02 11");
    }

    void refusesTruncatedOrNegativeLengths()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(RangeError, Packet::fromBytes(bytes));
    }

    void payloadTypeNames_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("name");
        // The position in the array is the type number. Types 12 to 14 have no name and appear as
        // two-digit hex.
        const char *names[] = {"REQUEST", "RESPONSE", "TEXT_MESSAGE", "ACK",     "ADVERT", "GROUP_TEXT",
                               "GROUP_DATA", "ANON_REQUEST", "PATH", "TRACE", "MULTIPART", "CONTROL",
                               "0x0c",    "0x0d",     "0x0e",         "RAW_CUSTOM"};
        for (int t = 0; t < 16; ++t)
            QTest::addRow("%d", t) << qint64(t) << QString::fromLatin1(names[t]);
        // Four header bits can't hold 16 or 255, so these values reach only the static function.
        QTest::newRow("16") << qint64(16) << "0x10";
        QTest::newRow("255") << qint64(255) << "0xff";
    }

    void payloadTypeNames()
    {
        QFETCH(qint64, type);
        QFETCH(QString, name);
        QCOMPARE(Packet::getPayloadTypeAsString(type), name);
        // For type 3 the header becomes 3 << 2 | 1, or 0x0D. The payload can stay empty because
        // the name depends on the header alone.
        if (type < 16) // the same name through the header's bits 2-5
            QCOMPARE(Packet::fromBytes(packetOf(int(type) << 2 | 1, {})).getPayloadTypeString(), name);
    }

    void hash_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hash");
        // The digest is cut to 8 bytes. Its input starts with the payload type, 03 for an ACK, and
        // not with the header byte, which would bring the route in.
        const QByteArray ackHash = hex("df7fbc5d90629c17"); // SHA-256 of 03 01 02 03 04
        QTest::newRow("flood ack") << hex("0D 00 01 02 03 04") << ackHash;
        // Route, transport codes and path stay out, so one packet heard over two routes hashes alike.
        QTest::newRow("same ack, direct with a path") << hex("0E 02 aa bb 01 02 03 04") << ackHash;
        QTest::newRow("same ack, transport codes") << hex("0C 34 12 78 56 00 01 02 03 04") << ackHash;
        // This row and the next share type and payload and differ in their paths, so their hashes
        // must differ. For other types the path plays no part.
        QTest::newRow("trace covers its path length") << hex("26 02 11 22 01 02 03 04 05 06 07 08")
                                                      << hex("3577a7f451195896");
        QTest::newRow("trace without a path") << hex("26 00 01 02 03 04 05 06 07 08") << hex("7418ff628ceeef4b");
        QTest::newRow("group text") << hex("15 01 99 aa bb cc") << hex("6826cc834e0067f2");
    }

    void hash()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hash);
        QCOMPARE(Packet::fromBytes(bytes).calculatePacketHash(), hash);
    }

    void parsesPayloadRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptionalPayload>("expected");
        // An Ack first has to become a PacketPayload and then an OptionalPayload. C++ applies only
        // one such conversion by itself, so the helper does the second.
        const auto some = [](PacketPayload p) { return OptionalPayload(std::move(p)); };
        const OptionalPayload none;

        // The four bytes 01 02 03 04 are read low byte first, giving 0x04030201.
        QTest::newRow("ack") << hex("0D 00 01 02 03 04") << some(Ack{0x04030201});
        // One byte is missing, and parsePayload reports that as no record instead of throwing.
        QTest::newRow("ack cut") << hex("0D 00 01 02 03") << none;
        // Only the first two bytes end up in the record; ee ff behind them is accepted and left
        // out.
        QTest::newRow("request") << packetOf(0x01, hex("a1 b2 ee ff")) << some(EncryptedRequest{0xa1, 0xb2});
        QTest::newRow("response") << packetOf(0x05, hex("a1 b2 ee")) << some(EncryptedResponse{0xa1, 0xb2});
        QTest::newRow("text message") << packetOf(0x09, hex("a1 b2")) << some(TxtMsg{0xa1, 0xb2});
        QTest::newRow("text message without source") << packetOf(0x09, hex("a1")) << none;
        QTest::newRow("path") << packetOf(0x21, hex("a1 b2 00")) << some(PathResponse{0xa1, 0xb2});
        // One byte is enough for this type, while the text message above needs two.
        QTest::newRow("group text") << packetOf(0x15, hex("7f aa bb")) << some(GrpTxt{0x7f});
        // One byte and the 32-byte key make up the record, and the byte after them is ignored.
        // With 31 key bytes in the next row there is no record.
        QTest::newRow("anonymous request") << packetOf(0x1D, hex("dd") + senderKey + hex("01"))
                                           << some(AnonReq{0xdd, senderKey});
        QTest::newRow("anonymous request, key cut") << packetOf(0x1D, hex("dd") + senderKey.left(31)) << none;
        QTest::newRow("trace") << hex("26 02 11 22 01 02 03 04 05 06 07 08") << some(Trace{0x04030201});
        // The record shows only the first four bytes, yet the reader requires eight, so seven give
        // nothing.
        QTest::newRow("trace of 7 bytes") << hex("26 02 11 22 01 02 03 04 05 06 07") << none;
        // The first byte holds two numbers: 0x23 is 2 in the high half and 3 in the low half. The
        // low half is a payload type, and 3 means that an ACK follows.
        QTest::newRow("multipart ack") << packetOf(0x29, hex("23 01 02 03 04"))
                                       << some(Multipart{2, 3, Ack{0x04030201}});
        // A cut inner ACK costs only the inner record; the outer one is still returned with its
        // two numbers.
        QTest::newRow("multipart ack, code cut") << packetOf(0x29, hex("23 01 02 03")) << some(Multipart{2, 3, {}});
        // 0xf5 splits into 15 and 5. Type 5 is not an ACK, so the bytes behind it are not read
        // into an inner record.
        QTest::newRow("multipart of another type") << packetOf(0x29, hex("f5 01 02 03 04")) << some(Multipart{15, 5, {}});
        QTest::newRow("advert") << packetOf(0x11, advertHead() + hex("91 e0d31103 402bfeff 4162"))
                                << some(Advert{senderKey, hex("91 e0d31103 402bfeff 4162")});
        // Key, timestamp and signature come to exactly 100 bytes, the least an advert may have;
        // the next row, with 99, yields nothing.
        QTest::newRow("advert with empty app data") << packetOf(0x11, advertHead()) << some(Advert{senderKey, {}});
        QTest::newRow("advert of 99 bytes") << packetOf(0x11, advertHead().left(99)) << none;
        // From here on the types have no record at all, so even a payload of ample length gives an
        // empty result.
        QTest::newRow("group data") << packetOf(0x19, hex("01 02 03 04 05")) << none;
        QTest::newRow("control") << packetOf(0x2D, hex("01 02 03 04 05")) << none;
        QTest::newRow("type 12") << packetOf(0x31, hex("01 02 03 04 05")) << none;
        QTest::newRow("raw custom") << packetOf(0x3D, hex("01 02 03 04 05")) << none;
    }

    void parsesPayloadRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(OptionalPayload, expected);
        const std::optional<PacketPayload> actual = Packet::fromBytes(bytes).parsePayload();
        // Presence is compared first, then which kind of record it is, then the contents. This
        // order makes a failure more telling, and it guarantees that both sides hold a value
        // before they are dereferenced.
        QCOMPARE(actual.has_value(), expected.value.has_value());
        if (actual)
            QCOMPARE(actual->index(), expected.value->index());
        QVERIFY(actual == expected.value);
    }

    void emptyPayloadParsesToNothing()
    {
        for (int type = 0; type < 16; ++type) {
            // The header is built with route 2 (DIRECT), and 01 aa is a path of one byte, so
            // nothing is left for the payload whatever the type.
            const Packet packet = Packet::fromBytes(QByteArray(1, char(type << 2 | 2)) + hex("01 aa"));
            QVERIFY(packet.payload.isEmpty());
            // The type name is passed as the message because the loop would otherwise not show
            // which type failed.
            QVERIFY2(!packet.parsePayload(), qPrintable(packet.getPayloadTypeString()));
        }
    }

    void typedReadersThrowOnShortPayloads()
    {
        // The header says REQUEST in both packets, yet all readers are tried on them: a reader
        // called directly goes by the payload bytes and does not check the type.
        const Packet empty = Packet::fromBytes(hex("01 00"));
        const Packet oneByte = Packet::fromBytes(hex("01 00 23"));
        // These readers all need at least two bytes, so both test packets are too short for them.
        // The two that manage with one byte are checked separately below.
        const QList<std::pair<const char *, std::function<void(const Packet &)>>> readers = {
            {"request", [](const Packet &p) { p.parsePayloadTypeReq(); }},
            {"response", [](const Packet &p) { p.parsePayloadTypeResponse(); }},
            {"text message", [](const Packet &p) { p.parsePayloadTypeTxtMsg(); }},
            {"ack", [](const Packet &p) { p.parsePayloadTypeAck(); }},
            {"advert", [](const Packet &p) { p.parsePayloadTypeAdvert(); }},
            {"anonymous request", [](const Packet &p) { p.parsePayloadTypeAnonReq(); }},
            {"path", [](const Packet &p) { p.parsePayloadTypePath(); }},
            {"trace", [](const Packet &p) { p.parsePayloadTypeTrace(); }},
        };
        for (const auto &[name, read] : readers) {
            QVERIFY_THROWS_EXCEPTION(RangeError, read(empty));
            QVERIFY_THROWS_EXCEPTION(RangeError, read(oneByte));
        }
        QVERIFY_THROWS_EXCEPTION(RangeError, empty.parsePayloadTypeGrpTxt());
        QVERIFY_THROWS_EXCEPTION(RangeError, empty.parsePayloadTypeMultipart());
        // The same single byte that the others refuse is a complete payload here.
        QCOMPARE(oneByte.parsePayloadTypeGrpTxt(), GrpTxt{0x23});
        // The extra parentheses keep the macro from splitting the braces at their commas. The
        // inner record is empty because no byte follows 0x23.
        QCOMPARE(oneByte.parsePayloadTypeMultipart(), (Multipart{2, 3, {}}));
    }

    void appData_data()
    {
        QTest::addColumn<QByteArray>("appData");
        QTest::addColumn<QString>("type");
        QTest::addColumn<OptionalDouble>("latitude");
        QTest::addColumn<OptionalDouble>("longitude");
        QTest::addColumn<OptionalText>("name");
        const OptionalDouble noPosition;
        const OptionalText noName;
        // 51.5 and -0.12 degrees in millionths, little-endian.
        const QByteArray position = hex("e0d31103 402bfeff");

        // 0x91 is 0x80 (name) plus 0x10 (position) plus type 1. The position comes first: e0 d3 11
        // 03 is 51500000, or 51.5 degrees, and 40 2b fe ff is -120000, or -0.12.
        QTest::newRow("chat with position and name") << hex("91") + position + hex("4162") << "CHAT" << OptionalDouble(51.5)
                                                     << OptionalDouble(-0.12) << OptionalText("Ab");
        QTest::newRow("repeater with a name only") << hex("82 4162") << "REPEATER" << noPosition << noPosition
                                                   << OptionalText("Ab");
        QTest::newRow("room with a position only") << hex("13") + position << "ROOM" << OptionalDouble(51.5)
                                                   << OptionalDouble(-0.12) << noName;
        // 0xe4 has 0x80, 0x40 and 0x20 set with type 4. The name still starts right after the flag
        // byte, so the two middle bits must not make the reader skip anything.
        QTest::newRow("bits 0x20 and 0x40 move nothing") << hex("e4 4162") << "SENSOR" << noPosition << noPosition
                                                         << OptionalText("Ab");
        // A set flag with no bytes behind it gives an empty name, which is different from no name
        // at all.
        QTest::newRow("name flag with nothing after") << hex("80") << "NONE" << noPosition << noPosition
                                                      << OptionalText("");
        // An invalid byte does not fail the advert; the name is what QString::fromUtf8 makes of
        // it. The literal is split because B is a hex digit and would otherwise belong to the \xff
        // escape.
        QTest::newRow("malformed name accepted") << hex("81 41 ff 42") << "CHAT" << noPosition << noPosition
                                                 << OptionalText(QString::fromUtf8("A\xff" "B"));
        // Without the name flag the trailing bytes are neither read as a name nor treated as an
        // error.
        QTest::newRow("bytes after an unflagged position ignored") << hex("02 4162") << "REPEATER" << noPosition
                                                                   << noPosition << noName;
        QTest::newRow("unknown type") << hex("0f") << "0x0f" << noPosition << noPosition << noName;
        // Both values are signed 32-bit numbers: c0 2c e3 fd is -35443520 and 80 65 b9 f7 is
        // -138844800, each divided by a million.
        QTest::newRow("southern and western") << hex("10 c02ce3fd 8065b9f7") << "NONE" << OptionalDouble(-35.443520)
                                              << OptionalDouble(-138.844800) << noName;
    }

    void appData()
    {
        QFETCH(QByteArray, appData);
        QFETCH(QString, type);
        QFETCH(OptionalDouble, latitude);
        QFETCH(OptionalDouble, longitude);
        QFETCH(OptionalText, name);

        // The app data is placed behind the 100 fixed bytes and must come out again unchanged, so
        // the whole way from packet to advert is covered.
        const Advert advert = Packet::fromBytes(packetOf(0x11, advertHead() + appData)).parsePayloadTypeAdvert();
        QCOMPARE(advert.publicKey, senderKey);
        QCOMPARE(advert.appData, appData);
        QCOMPARE(advert.getTypeString(), type);
        // The type is the low four bits of the first byte, so 0x91 gives 1. Rows therefore need at
        // least one byte.
        QCOMPARE(advert.getType(), uint8_t(appData[0]) & 0x0F);
        const AppData data = advert.parseAppData();
        QCOMPARE(data.latitude.has_value(), latitude.has_value());
        QCOMPARE(data.longitude.has_value(), longitude.has_value());
        // Latitude and longitude come as a pair, and their presence was compared above, so one
        // check covers both.
        if (latitude) {
            QCOMPARE(*data.latitude, *latitude);
            QCOMPARE(*data.longitude, *longitude);
        }
        QCOMPARE(data.name, name);
    }

    void appDataFailsCleanly()
    {
        // With no flag byte to read, getType and parseAppData throw, while getTypeString answers
        // "NONE", so a caller that only wants a label need not catch anything.
        const Advert empty{senderKey, {}};
        QVERIFY_THROWS_EXCEPTION(RangeError, empty.getType());
        QVERIFY_THROWS_EXCEPTION(RangeError, empty.parseAppData());
        QCOMPARE(empty.getTypeString(), QStringLiteral("NONE"));

        // The position flag calls for eight bytes and only seven follow. The type can still be
        // named, since it needs nothing beyond the first byte.
        const Advert cutPosition{senderKey, hex("91 e0d31103 402bfe")};
        QVERIFY_THROWS_EXCEPTION(RangeError, cutPosition.parseAppData());
        QCOMPARE(cutPosition.getTypeString(), QStringLiteral("CHAT"));
    }
};

QTEST_GUILESS_MAIN(PacketTest)
#include "tst_packet.moc"
