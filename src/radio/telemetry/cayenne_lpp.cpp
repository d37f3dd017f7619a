/*
 * Decodes a run of telemetry records, each a channel byte, a type byte and a big-endian value, and
 * answers look-ups on the result. For each record parse() finds the type's row in lppTypes, which
 * says how many bytes to take and how to scale them, and appends the value in the order met. The
 * typed getters all go through getValue(), a scan from the front of that list, and then check
 * which kind of value they got.
 */
#include "radio/telemetry/cayenne_lpp.h"

#include "radio/io/buffer_reader.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"

#include <QLocale>

#include <array>

namespace {

// One row tells how a type is read. The divisor also fixes the kind of the stored value: 0 gives a
// qint64, found by whole(), and anything else a double, found by real(). Changing it to or from 0
// therefore changes which getter works.
struct LppType {
    int type;
    const char *logName;
    int size;
    bool isSigned;
    /** 0: the raw integer is the value. */
    int divisor;
};

// GPS is read apart (three int24 values); its row only names it and gives its size.
constexpr std::array<LppType, 23> lppTypes{{
    {LppTypes::digitalInput, "LPP_DIGITAL_INPUT", 1, false, 0},
    {LppTypes::digitalOutput, "LPP_DIGITAL_OUTPUT", 1, false, 0},
    {LppTypes::analogInput, "LPP_ANALOG_INPUT", 2, true, 100},
    {LppTypes::analogOutput, "LPP_ANALOG_OUTPUT", 2, true, 100},
    {LppTypes::genericSensor, "LPP_GENERIC_SENSOR", 4, false, 0},
    {LppTypes::luminosity, "LPP_LUMINOSITY", 2, true, 0},
    {LppTypes::presence, "LPP_PRESENCE", 1, false, 0},
    {LppTypes::temperature, "LPP_TEMPERATURE", 2, true, 10},
    {LppTypes::relativeHumidity, "LPP_RELATIVE_HUMIDITY", 1, false, 2},
    {LppTypes::barometricPressure, "LPP_BAROMETRIC_PRESSURE", 2, false, 10},
    {LppTypes::voltage, "LPP_VOLTAGE", 2, true, 100},
    {LppTypes::current, "LPP_CURRENT", 2, true, 1000},
    {LppTypes::frequency, "LPP_FREQUENCY", 4, false, 0},
    {LppTypes::percentage, "LPP_PERCENTAGE", 1, false, 0},
    {LppTypes::altitude, "LPP_ALTITUDE", 2, true, 0},
    {LppTypes::concentration, "LPP_CONCENTRATION", 2, false, 0},
    {LppTypes::power, "LPP_POWER", 2, false, 0},
    {LppTypes::distance, "LPP_DISTANCE", 4, false, 1000},
    {LppTypes::energy, "LPP_ENERGY", 4, false, 1000},
    {LppTypes::direction, "LPP_DIRECTION", 2, false, 0},
    {LppTypes::unixTime, "LPP_UNIXTIME", 4, false, 0},
    {LppTypes::gps, "LPP_GPS", 9, true, 0},
    {LppTypes::switchValue, "LPP_SWITCH", 1, false, 0},
}};

const LppType *findType(int type)
{
    for (const LppType &t : lppTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

/** Big-endian, sign-extended from its width when signed. */
qint64 readBigEndian(BufferReader &reader, int size, bool isSigned)
{
    const QByteArray bytes = reader.readBytes(size);
    qint64 value = 0;
    // The cast matters where char is signed: 0xFF would widen to -1 and set all the higher bits of
    // value.
    for (char b : bytes)
        value = (value << 8) | static_cast<unsigned char>(b);
    // Two signed bytes FF 9C give 65436, which is at least 32768, so 65536 is taken off and -100
    // remains. This works for sizes 1 to 7; with 8 the doubled sign bit no longer fits in a
    // qint64.
    const qint64 signBit = qint64(1) << (8 * size - 1);
    if (isSigned && value >= signBit)
        value -= signBit << 1;
    return value;
}

QString realText(double value)
{
    // The shortest form that reads back as the same number has no point for a whole one, so 21.0
    // comes out as "21" and gets its ".0" below, which sets it apart from an integer in the log.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString valueText(const TelemetryValue &value)
{
    if (const auto *whole = std::get_if<qint64>(&value))
        return QString::number(*whole);
    if (const auto *real = std::get_if<double>(&value))
        return realText(*real);
    // Whatever is neither qint64 nor double must be a LatLonAlt, since std::get throws for any
    // other kind. A new kind of value needs its own branch above.
    const auto &gps = std::get<LatLonAlt>(value);
    return realText(gps.latitude) + QLatin1Char(',') + realText(gps.longitude) + QLatin1Char(',')
           + realText(gps.altitude);
}

TelemetryValue readValue(BufferReader &reader, const LppType &type)
{
    if (type.type == LppTypes::gps) {
        // Each part is read in its own statement to fix the order. The bytes 06 76 5F are 423519
        // and give 42.3519 degrees; 00 03 E8 as altitude is 1000 and gives 10.0.
        const double latitude = readBigEndian(reader, 3, true) / 10000.0;
        const double longitude = readBigEndian(reader, 3, true) / 10000.0;
        const double altitude = readBigEndian(reader, 3, true) / 100.0;
        return LatLonAlt{latitude, longitude, altitude};
    }
    const qint64 raw = readBigEndian(reader, type.size, type.isSigned);
    if (type.divisor == 0)
        return raw;
    // The conversion to double comes before the division, so a raw temperature of 272 gives 27.2
    // and not 27.
    return double(raw) / type.divisor;
}

} // namespace

CayenneLppTelemetry CayenneLpp::parse(const QByteArray &data)
{
    AppLogger::logDebug(QStringLiteral("[CayenneLpp] parsing data: ") + HexUtil::bytesToHex(data));
    BufferReader reader(data);
    CayenneLppTelemetry result;
    // Two bytes are enough to start a record, and a single byte left at the end is ignored. A
    // record cut off inside its value makes the read throw, so no result is returned then.
    while (reader.remaining() >= 2) {
        const int channel = reader.readUInt8();
        const int type = reader.readUInt8();
        // Both bytes must be zero to end the data, so zero bytes that fill up the rest are not
        // taken for records.
        if (channel == 0 && type == 0) {
            AppLogger::logDebug(QStringLiteral("[CayenneLpp]: channel=0 and type=0 found, not parsing any further..."));
            break;
        }
        const LppType *known = findType(type);
        // Without a row the value's size is unknown, so the start of the next record cannot be
        // found. The records read so far are kept.
        if (!known) {
            AppLogger::logDebug(QStringLiteral("[CayenneLpp] unsupported type: %1").arg(type));
            break;
        }
        TelemetryValue value = readValue(reader, *known);
        // The log line must come before the append, which moves value away.
        AppLogger::logDebug(QStringLiteral("[CayenneLpp] parsed %1=%2").arg(QLatin1String(known->logName), valueText(value)));
        result.telemetry.append({.channel = channel, .type = type, .value = std::move(value)});
    }
    return result;
}

std::optional<TelemetryValue> CayenneLppTelemetry::getValue(int channel, int type) const
{
    // When a channel repeats a type, the first record wins; later ones can be reached only through
    // the telemetry list itself.
    for (const Telemetry &t : telemetry)
        if (t.channel == channel && t.type == type)
            return t.value;
    return std::nullopt;
}

QList<int> CayenneLppTelemetry::getChannels() const
{
    // Channels stay in the order they first appear: records on 2, 1, 2 give 2, 1.
    QList<int> channels;
    for (const Telemetry &t : telemetry)
        if (!channels.contains(t.channel))
            channels.append(t.channel);
    return channels;
}

std::optional<LatLonAlt> CayenneLppTelemetry::getGps(int channel) const
{
    const auto value = getValue(channel, LppTypes::gps);
    // The pointer leads into the local value, so the result is copied out before that goes away. A
    // missing record and a value of another kind both end as absent.
    if (const auto *gps = value ? std::get_if<LatLonAlt>(&*value) : nullptr)
        return *gps;
    return std::nullopt;
}

// A scaled type is absent here even when its value has no fraction: voltage has divisor 100, so
// 12.0 V is a double and only real() returns it.
std::optional<qint64> CayenneLppTelemetry::whole(int channel, int type) const
{
    const auto value = getValue(channel, type);
    if (const auto *v = value ? std::get_if<qint64>(&*value) : nullptr)
        return *v;
    return std::nullopt;
}

// Integers are not converted: luminosity has divisor 0, so it is absent here and has to be asked
// for with whole().
std::optional<double> CayenneLppTelemetry::real(int channel, int type) const
{
    const auto value = getValue(channel, type);
    if (const auto *v = value ? std::get_if<double>(&*value) : nullptr)
        return *v;
    return std::nullopt;
}
