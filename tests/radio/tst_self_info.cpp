/*
 * Checks that a radio's description of itself survives its three forms: the binary frame, a JSON
 * object and JSON text. sample() is the common reference, and sampleText and the frame built in
 * readFrame() spell out the same values by hand, so a change to one has to be made in the others.
 * The remaining tests feed damaged JSON and expect a FormatError whose text names the problem.
 */
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"
#include "radio/packets/self_info_response.h"
#include "test_base.h"
#include "test_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The bytes 00 to 1f in rising order, so a shifted, reversed or shortened key shows up in a
// comparison.
QByteArray keyBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 32; ++i)
        bytes.append(char(i));
    return bytes;
}

SelfInfoResponse sample()
{
    // Designated initialisers must follow the order of the struct's fields. The name holds quotes
    // and a non-ASCII letter to exercise escaping and UTF-8, and 0x25 appears as 37 in the JSON
    // text.
    return {.type = 1,
            .txPower = 22,
            .maxTxPower = 30,
            .publicKey = keyBytes(),
            .advLat = -33868800,
            .advLon = 151209300,
            .multiAcks = 1,
            .advertLocationPolicy = 1,
            .telemetryModes = 0x25,
            .manualAddContacts = 0,
            .radioFreq = 869525,
            .radioBw = 250000,
            .radioSf = 11,
            .radioCr = 5,
            .name = QStringLiteral("Base \"Camp\" é")};
}

// Escaped by hand: moc does not read raw string literals.
const char *const sampleText =
    "{\"type\":1,\"tx_power\":22,\"max_tx_power\":30,"
    "\"public_key\":\"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\","
    "\"adv_lat\":-33868800,\"adv_lon\":151209300,\"multi_acks\":1,\"advert_location_policy\":1,"
    "\"telemetry_modes\":37,\"manual_add_contacts\":0,\"radio_freq\":869525,\"radio_bw\":250000,"
    "\"radio_sf\":11,\"radio_cr\":5,\"name\":\"Base \\\"Camp\\\" é\"}";

// Drives the check for present keys and the missing key rows. A new field needs an entry here, one
// in sampleText and a higher count in jsonObject().
const QStringList storedKeys{
    QStringLiteral("type"), QStringLiteral("tx_power"), QStringLiteral("max_tx_power"), QStringLiteral("public_key"),
    QStringLiteral("adv_lat"), QStringLiteral("adv_lon"), QStringLiteral("multi_acks"),
    QStringLiteral("advert_location_policy"), QStringLiteral("telemetry_modes"), QStringLiteral("manual_add_contacts"),
    QStringLiteral("radio_freq"), QStringLiteral("radio_bw"), QStringLiteral("radio_sf"), QStringLiteral("radio_cr"),
    QStringLiteral("name"),
};

// Returns the error text, or an empty string when the object was accepted, so an unexpected
// success fails the caller's comparison. Other exception types pass through.
QString formatFailure(const QJsonObject &object)
{
    try {
        SelfInfoResponse::fromJson(object);
    } catch (const FormatError &e) {
        return e.text();
    }
    return {};
}

} // namespace

class SelfInfoTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void readFrame_data()
    {
        QTest::addColumn<QByteArray>("name");
        // The bytes c3 a9 are the UTF-8 form of é. The second row ends the frame right after the
        // fixed fields, which must read as an empty name and not as an error.
        QTest::newRow("name") << QByteArray("Base \"Camp\" \xc3\xa9");
        QTest::newRow("no name") << QByteArray();
    }

    void readFrame()
    {
        QFETCH(QByteArray, name);
        // The hex pieces are single-byte fields: 01 16 1e is type 1 with powers 22 and 30, and 0b
        // 05 is spreading factor 11 with coding rate 5. The latitude goes through the unsigned
        // writer as 4294967296 - 33868800 = 4261098496 and must be read back as negative. The name
        // comes last without a length, so it takes the rest of the frame.
        const QByteArray frame = BufferWriter()
                                     .writeByte(5)
                                     .writeBytes(hex("01 16 1e"))
                                     .writeBytes(keyBytes())
                                     .writeUInt32LE(-33868800)
                                     .writeUInt32LE(151209300)
                                     .writeBytes(hex("01 01 25 00"))
                                     .writeUInt32LE(869525)
                                     .writeUInt32LE(250000)
                                     .writeBytes(hex("0b 05"))
                                     .writeBytes(name)
                                     .toBytes();
        BufferReader reader(frame);
        // Consumes the leading 5, because read() expects the reader to stand at the first field
        // after it.
        reader.readUInt8();
        SelfInfoResponse expected = sample();
        expected.name = QString::fromUtf8(name);
        QCOMPARE(SelfInfoResponse::read(reader), expected);
        // Nothing may be left over, or a field would have been read too short.
        QCOMPARE(reader.remaining(), 0);
    }

    void jsonKeepsTheStoredKeyOrder()
    {
        // Compares byte for byte, so key order and escaping count. QJsonObject sorts its keys and
        // cannot supply this order, which is why the text is checked apart from the object.
        QCOMPARE(sample().toJsonText(), QByteArray(sampleText));
        // The text and the object say the same.
        QCOMPARE(QJsonDocument::fromJson(sample().toJsonText()).object(), sample().toJson());
    }

    void jsonObject()
    {
        const QJsonObject json = sample().toJson();
        // The count catches a key too many, the loop below a key that is absent.
        QCOMPARE(json.size(), 15);
        QCOMPARE(json.value(QLatin1String("public_key")).toString(),
                 QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
        QCOMPARE(json.value(QLatin1String("radio_freq")).toInteger(), 869525);
        QCOMPARE(json.value(QLatin1String("adv_lat")).toInteger(), -33868800);
        QCOMPARE(json.value(QLatin1String("name")).toString(), QStringLiteral("Base \"Camp\" é"));
        for (const QString &key : storedKeys)
            QVERIFY2(json.contains(key), qPrintable(key));
    }

    void roundTrip_data()
    {
        QTest::addColumn<SelfInfoResponse>("info");
        QTest::newRow("sample") << sample();
        SelfInfoResponse extremes = sample();
        // 4294967295 does not fit a signed 32-bit integer, so the value must travel through JSON
        // in a wider type. The two coordinates below take the lowest and highest signed 32-bit
        // values.
        extremes.radioFreq = 0xFFFFFFFFu;
        extremes.radioBw = 0;
        extremes.advLat = std::numeric_limits<int32_t>::min();
        extremes.advLon = std::numeric_limits<int32_t>::max();
        // A null string comes back from JSON as an empty one; QString treats the two as equal.
        extremes.name = QString();
        // Bytes above 7f are negative where char is signed, so this catches a hex conversion that
        // extends the sign.
        extremes.publicKey = QByteArray(32, '\xff');
        QTest::newRow("extremes") << extremes;
    }

    void roundTrip()
    {
        QFETCH(SelfInfoResponse, info);
        // Both overloads are tried, the one taking an object and the one taking text.
        QCOMPARE(SelfInfoResponse::fromJson(info.toJson()), info);
        QCOMPARE(SelfInfoResponse::fromJson(info.toJsonText()), info);
    }

    void realsKeepTheirIntegerPart()
    {
        QByteArray text(sampleText);
        // The fraction is cut towards zero: -33.9 becomes -33 and not -34, and 11.99 becomes 11
        // and not 12. The last replacement includes the key name because the digits 11 also occur
        // in the public key.
        text.replace("869525", "868125.0").replace("-33868800", "-33.9").replace("\"radio_sf\":11", "\"radio_sf\":11.99");
        const SelfInfoResponse info = SelfInfoResponse::fromJson(text);
        QCOMPARE(info.radioFreq, 868125u);
        QCOMPARE(info.advLat, -33);
        QCOMPARE(info.radioSf, 11);
    }

    void missingKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("null");
        // Two rows per key, since a key set to null must be reported just like one that is absent.
        for (const QString &key : storedKeys) {
            QTest::addRow("%s missing", qPrintable(key)) << key << false;
            QTest::addRow("%s null", qPrintable(key)) << key << true;
        }
    }

    void missingKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, null);
        QJsonObject json = sample().toJson();
        if (null)
            json.insert(key, QJsonValue::Null);
        else
            json.remove(key);
        // With the key "name" the expected text is: self info: missing key "name".
        QCOMPARE(formatFailure(json), QStringLiteral("self info: missing key \"%1\"").arg(key));
    }

    void wrongKind_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        // The %1 stays in these three texts until wrongKind() fills in the key of the row.
        const QString notNumber = QStringLiteral("self info: \"%1\" is not a number");
        const QString notText = QStringLiteral("self info: \"%1\" is not a text");
        const QString outOfRange = QStringLiteral("self info: \"%1\" is out of range");
        // Digits inside quotes are text and must not be converted to a number.
        QTest::newRow("number as text") << QStringLiteral("radio_freq") << QJsonValue(QStringLiteral("868125")) << notNumber;
        QTest::newRow("boolean") << QStringLiteral("type") << QJsonValue(true) << notNumber;
        QTest::newRow("array") << QStringLiteral("adv_lat") << QJsonValue(QJsonArray{1}) << notNumber;
        QTest::newRow("object") << QStringLiteral("radio_cr") << QJsonValue(QJsonObject{}) << notNumber;
        QTest::newRow("key as number") << QStringLiteral("public_key") << QJsonValue(5) << notText;
        QTest::newRow("name as boolean") << QStringLiteral("name") << QJsonValue(false) << notText;
        QTest::newRow("negative frequency") << QStringLiteral("radio_freq") << QJsonValue(-1) << outOfRange;
        // This is 2 to the power of 32, one more than the largest frequency that roundTrip()
        // expects to be accepted.
        QTest::newRow("frequency past 32 bits") << QStringLiteral("radio_freq") << QJsonValue(4294967296.0) << outOfRange;
        // 3e9 would fit an unsigned field, but the latitude is signed and ends at 2147483647, so
        // the limit depends on the field.
        QTest::newRow("latitude past 32 bits") << QStringLiteral("adv_lat") << QJsonValue(3e9) << outOfRange;
        // Far beyond any integer type. The range has to be checked before the conversion, because
        // converting such a double to an integer is undefined behaviour in C++.
        QTest::newRow("huge type") << QStringLiteral("type") << QJsonValue(1e300) << outOfRange;
    }

    void wrongKind()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        QJsonObject json = sample().toJson();
        // Replaces one value in an otherwise valid object, so the expected message can come from
        // that key alone.
        json.insert(key, value);
        QCOMPARE(formatFailure(json), message.arg(key));
    }

    void badText_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The text begins with the message.
        QTest::addColumn<QString>("message");
        QByteArray badKey(sampleText);
        // Puts a z, code unit 7a, at the start of the public key. The JSON stays valid and the
        // failure comes from the hex decoding, so its message lacks the "self info" prefix.
        badKey.replace("000102", "zz0102");
        QTest::newRow("key not hex") << badKey << QStringLiteral("Invalid hexadecimal code unit U+007a.");
        QTest::newRow("not JSON") << QByteArray("{\"type\":") << QStringLiteral("self info: ");
        // Well-formed JSON of the wrong shape, so it has a message of its own, unlike the cut-off
        // and the empty text.
        QTest::newRow("array") << QByteArray("[]") << QStringLiteral("self info: the JSON text is not an object");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("self info: ");
    }

    void badText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        try {
            SelfInfoResponse::fromJson(text);
            QFAIL("no failure");
        } catch (const FormatError &e) {
            // Compares the beginning only, so the test does not depend on the detail that follows,
            // such as the wording of a JSON syntax error.
            QVERIFY2(e.text().startsWith(message), qPrintable(e.text()));
        }
    }
};

QTEST_GUILESS_MAIN(SelfInfoTest)
#include "tst_self_info.moc"
