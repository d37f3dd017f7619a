/*
 * Feeds hand-made sensor records to the Cayenne LPP parser and checks the decoded values, the log
 * lines and how parsing ends. A record is a channel byte, a type byte and a big-endian value whose
 * length depends on the type. Parsing has three outcomes here: it reaches the end, it stops early
 * and keeps the records so far, or it throws when a value is cut short. The log is shared state
 * that is cleared in setUp, since the tests count its lines.
 */
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/telemetry/cayenne_lpp.h"
#include "test_base.h"
#include "test_util.h"

Q_DECLARE_METATYPE(TelemetryValue)

namespace {
// Matches lines that contain the text, so callers can leave out whatever the logger writes before
// it.
int countLines(const QString &text) { return int(MemoryLogger::lines().filter(text).size()); }
} // namespace

class CayenneLppTest : public TestBase
{
    Q_OBJECT
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    // One record of each type: its value, its decoded kind and the text the log writes for it.
    void decodesEveryType_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<TelemetryValue>("value");
        QTest::addColumn<QString>("logLine");
        // The parameter type turns qint64, double and LatLonAlt into a TelemetryValue first. Qt
        // Test checks the type of each streamed cell against its column, so streaming a bare
        // double here would fail.
        auto row = [](const char *name, const char *bytes, int type, TelemetryValue value, const char *log) {
            QTest::newRow(name) << hex(bytes) << type << value << QString::fromLatin1(log);
        };
        // Types without a divisor are expected as qint64, and scaled ones as double. The log shows
        // a whole double with one decimal, such as -1.0.
        row("digital input", "01 00 ff", 0, qint64(255), "LPP_DIGITAL_INPUT=255");
        row("digital output", "01 01 01", 1, qint64(1), "LPP_DIGITAL_OUTPUT=1");
        // ff 9c is -100 as a signed 16-bit number, and divided by 100 it gives -1.0.
        row("analog input signed", "01 02 ff 9c", 2, -1.0, "LPP_ANALOG_INPUT=-1.0");
        row("analog output", "01 03 01 2c", 3, 3.0, "LPP_ANALOG_OUTPUT=3.0");
        // The largest unsigned 32-bit value does not fit a signed 32-bit integer, which is why
        // whole numbers are held as qint64.
        row("generic sensor is unsigned", "01 64 ff ff ff ff", 100, qint64(4294967295), "LPP_GENERIC_SENSOR=4294967295");
        row("luminosity is signed", "01 65 ff fe", 101, qint64(-2), "LPP_LUMINOSITY=-2");
        row("presence", "01 66 01", 102, qint64(1), "LPP_PRESENCE=1");
        row("temperature", "01 67 00 eb", 103, 23.5, "LPP_TEMPERATURE=23.5");
        row("temperature below zero", "01 67 ff 38", 103, -20.0, "LPP_TEMPERATURE=-20.0");
        // One unit is half a percent: 0x81 is 129, which gives 64.5.
        row("humidity halves", "01 68 81", 104, 64.5, "LPP_RELATIVE_HUMIDITY=64.5");
        // The same two bytes ff ff mean 6553.5 here and -0.01 for the voltage below: sign and
        // divisor belong to the type, here unsigned tenths against signed hundredths.
        row("pressure is unsigned", "01 73 ff ff", 115, 6553.5, "LPP_BAROMETRIC_PRESSURE=6553.5");
        row("voltage", "01 74 01 9a", 116, 4.1, "LPP_VOLTAGE=4.1");
        row("voltage below zero", "01 74 ff ff", 116, -0.01, "LPP_VOLTAGE=-0.01");
        // The divisor is 1000: fc 18 is -1000, which gives -1.0.
        row("current", "01 75 fc 18", 117, -1.0, "LPP_CURRENT=-1.0");
        row("frequency", "01 76 00 0d 40 6b", 118, qint64(868459), "LPP_FREQUENCY=868459");
        row("percentage", "01 78 64", 120, qint64(100), "LPP_PERCENTAGE=100");
        row("altitude is signed", "01 79 ff 9c", 121, qint64(-100), "LPP_ALTITUDE=-100");
        row("concentration is unsigned", "01 7d ff ff", 125, qint64(65535), "LPP_CONCENTRATION=65535");
        row("power", "01 80 80 00", 128, qint64(32768), "LPP_POWER=32768");
        row("distance", "01 82 00 00 30 39", 130, 12.345, "LPP_DISTANCE=12.345");
        row("energy", "01 83 ff ff ff ff", 131, 4294967.295, "LPP_ENERGY=4294967.295");
        row("direction", "01 84 01 68", 132, qint64(360), "LPP_DIRECTION=360");
        row("unix time", "01 85 69 55 b9 00", 133, qint64(1767225600), "LPP_UNIXTIME=1767225600");
        // Three signed 24-bit numbers: latitude and longitude in 1/10000 degree, altitude in
        // 1/100. 06 76 5e is 423518 and gives 42.3518; f2 96 0a is 15898122 - 16777216 = -879094
        // and gives -87.9094; 00 27 10 is 10000 and gives 100.0.
        row("gps", "02 88 06 76 5e f2 96 0a 00 27 10", 136, LatLonAlt{42.3518, -87.9094, 100.0},
            "LPP_GPS=42.3518,-87.9094,100.0");
        // The highest and lowest 24-bit values and -1 show that the sign is extended from bit 23.
        row("gps int24 edges", "02 88 7f ff ff 80 00 00 ff ff ff", 136, LatLonAlt{838.8607, -838.8608, -0.01},
            "LPP_GPS=838.8607,-838.8608,-0.01");
        row("switch", "01 8e 01", 142, qint64(1), "LPP_SWITCH=1");
    }

    void decodesEveryType()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(TelemetryValue, value);
        QFETCH(QString, logLine);
        const CayenneLppTelemetry decoded = CayenneLpp::parse(bytes);
        // QByteArray::at returns a char, which may be signed; without the cast a channel above 127
        // would come out negative.
        const int channel = static_cast<unsigned char>(bytes.at(0));
        QCOMPARE(decoded.telemetry, (QList<Telemetry>{{.channel = channel, .type = type, .value = value}}));
        QCOMPARE(countLines(QStringLiteral("[CayenneLpp] parsing data: ") + HexUtil::bytesToHex(bytes)), 1);
        QCOMPARE(countLines(QStringLiteral("] [CayenneLpp] parsed ") + logLine), 1);
    }

    void getterReadsItsTypeOnly()
    {
        const CayenneLppTelemetry t = CayenneLpp::parse(hex("01 67 00 eb  01 74 01 9a  02 88 06 76 5e f2 96 0a 00 27 10  01 01 01"));
        // A getter needs both channel and type to match. Optionals are compared with plain ==,
        // without the tolerance QCOMPARE has for bare doubles, so a change in how scaling rounds
        // can show up here.
        QCOMPARE(t.getTemperature(1), std::optional<double>(23.5));
        QCOMPARE(t.getVoltage(1), std::optional<double>(4.1));
        QCOMPARE(t.getDigitalOutput(1), std::optional<qint64>(1));
        QCOMPARE(t.getGps(2), std::optional<LatLonAlt>(LatLonAlt{42.3518, -87.9094, 100.0}));
        QCOMPARE(t.getGps(1), std::nullopt);
        QCOMPARE(t.getDigitalInput(1), std::nullopt);   // type 1 is not type 0
        QCOMPARE(t.getTemperature(2), std::nullopt);
        QCOMPARE(t.getValue(1, LppTypes::voltage), std::optional<TelemetryValue>(4.1));
    }

    void channelsAndRepeats()
    {
        const CayenneLppTelemetry t = CayenneLpp::parse(hex("01 67 00 eb  02 67 00 0a  01 67 00 64  01 74 01 9a"));
        // Channel 1 occurs in three records but is listed once.
        QCOMPARE(t.getChannels(), (QList<int>{1, 2}));
        QCOMPARE(t.getTemperature(1), std::optional<double>(23.5));   // the first of two on channel 1
        QCOMPARE(t.getTemperature(2), std::optional<double>(1.0));
        QCOMPARE(t.getTemperature(3), std::nullopt);
        QCOMPARE(t.telemetry.size(), 4);
        // The repeated temperature is hidden from the getter but stays in the list at its place:
        // 00 64 is 100, so 10.0.
        QCOMPARE(t.telemetry[2].value, TelemetryValue(10.0));
    }

    void stopsWithoutFailing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("decoded");
        QTest::addColumn<QString>("logLine");   // the line that tells why it stopped, if any
        QTest::newRow("empty") << QByteArray() << 0 << QString();
        QTest::newRow("one byte") << hex("01") << 0 << QString();
        // A record needs two bytes to begin, so a single leftover byte is ignored, not treated as
        // a cut value.
        QTest::newRow("one trailing byte") << hex("01 67 00 eb 02") << 1 << QString();
        // Channel 0 together with type 0 ends the data, so the valid temperature behind it is not
        // decoded. The last two rows show that a zero in just one of the two bytes does not stop
        // parsing.
        QTest::newRow("channel 0 type 0") << hex("00 00 01 67 00 eb") << 0
                                          << "[CayenneLpp]: channel=0 and type=0 found, not parsing any further...";
        // The length of an unknown type's value is not known, so the start of the next record
        // cannot be found and parsing has to stop.
        QTest::newRow("unsupported type keeps what came before") << hex("01 67 00 eb 02 04 00") << 1
                                                                 << "[CayenneLpp] unsupported type: 4";
        QTest::newRow("unsupported 255") << hex("01 ff 00 00 00") << 0 << "[CayenneLpp] unsupported type: 255";
        QTest::newRow("channel 0 with a type decodes") << hex("00 67 00 eb") << 1 << QString();
        QTest::newRow("type 0 on channel 3 decodes") << hex("03 00 01") << 1 << QString();
    }

    void stopsWithoutFailing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, decoded);
        QFETCH(QString, logLine);
        const CayenneLppTelemetry t = CayenneLpp::parse(bytes);
        QCOMPARE(t.telemetry.size(), decoded);
        if (!logLine.isEmpty())
            QCOMPARE(countLines(logLine), 1);
    }

    // Once the channel and type of a known record have been read, its value must be complete. The
    // exception leaves no partial result, so the good temperature in the second row is lost too,
    // unlike with an unsupported type.
    void valueCutShortFailsTheWholeParse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("temperature") << hex("01 67 00");
        QTest::newRow("after a good record") << hex("01 67 00 eb 01 74 01");
        // The position needs 9 bytes and has 8.
        QTest::newRow("gps") << hex("02 88 06 76 5e f2 96 0a 00 27");
        QTest::newRow("four-byte value") << hex("01 85 69 55");
        // Channel and type are present and the value has no bytes at all; this is still a cut
        // value, not a leftover byte.
        QTest::newRow("one-byte value missing") << hex("01 8e");
    }

    void valueCutShortFailsTheWholeParse()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(RangeError, CayenneLpp::parse(bytes));
    }
};

QTEST_GUILESS_MAIN(CayenneLppTest)
#include "tst_cayenne_lpp.moc"
