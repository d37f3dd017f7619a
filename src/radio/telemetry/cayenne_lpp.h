#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

/** A GPS value: degrees and metres. */
struct LatLonAlt {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    bool operator==(const LatLonAlt &) const = default;
};

/** What one LPP record holds: a whole number, a scaled real number, or a position. */
using TelemetryValue = std::variant<qint64, double, LatLonAlt>;

/** One decoded LPP record. */
struct Telemetry {
    int channel = 0;
    /** The LPP type code. */
    int type = 0;
    TelemetryValue value{};
    bool operator==(const Telemetry &) const = default;
};

/** LPP type codes. */
struct LppTypes {
    static constexpr int digitalInput = 0;
    static constexpr int digitalOutput = 1;
    static constexpr int analogInput = 2;
    static constexpr int analogOutput = 3;
    static constexpr int genericSensor = 100;
    static constexpr int luminosity = 101;
    static constexpr int presence = 102;
    static constexpr int temperature = 103;
    static constexpr int relativeHumidity = 104;
    static constexpr int barometricPressure = 115;
    static constexpr int voltage = 116;
    static constexpr int current = 117;
    static constexpr int frequency = 118;
    static constexpr int percentage = 120;
    static constexpr int altitude = 121;
    static constexpr int concentration = 125;
    static constexpr int power = 128;
    static constexpr int distance = 130;
    static constexpr int energy = 131;
    static constexpr int direction = 132;
    static constexpr int unixTime = 133;
    static constexpr int gps = 136;
    static constexpr int switchValue = 142;
};

/** Decoded telemetry in the order of the records; a channel may hold several types and repeats. */
struct CayenneLppTelemetry {
    QList<Telemetry> telemetry;

    /** The value of the first record with this channel and type. */
    std::optional<TelemetryValue> getValue(int channel, int type) const;
    /** The distinct channels, in the order they first occur. */
    QList<int> getChannels() const;

    std::optional<qint64> getDigitalInput(int channel) const { return whole(channel, LppTypes::digitalInput); }
    std::optional<qint64> getDigitalOutput(int channel) const { return whole(channel, LppTypes::digitalOutput); }
    std::optional<double> getAnalogInput(int channel) const { return real(channel, LppTypes::analogInput); }
    std::optional<double> getAnalogOutput(int channel) const { return real(channel, LppTypes::analogOutput); }
    std::optional<qint64> getGenericSensor(int channel) const { return whole(channel, LppTypes::genericSensor); }
    std::optional<qint64> getLuminosity(int channel) const { return whole(channel, LppTypes::luminosity); }
    std::optional<qint64> getPresence(int channel) const { return whole(channel, LppTypes::presence); }
    std::optional<double> getTemperature(int channel) const { return real(channel, LppTypes::temperature); }
    std::optional<double> getRelativeHumidity(int channel) const { return real(channel, LppTypes::relativeHumidity); }
    std::optional<double> getBarometricPressure(int channel) const { return real(channel, LppTypes::barometricPressure); }
    std::optional<double> getVoltage(int channel) const { return real(channel, LppTypes::voltage); }
    std::optional<double> getCurrent(int channel) const { return real(channel, LppTypes::current); }
    std::optional<qint64> getFrequency(int channel) const { return whole(channel, LppTypes::frequency); }
    std::optional<qint64> getPercentage(int channel) const { return whole(channel, LppTypes::percentage); }
    std::optional<qint64> getAltitude(int channel) const { return whole(channel, LppTypes::altitude); }
    std::optional<qint64> getConcentration(int channel) const { return whole(channel, LppTypes::concentration); }
    std::optional<qint64> getPower(int channel) const { return whole(channel, LppTypes::power); }
    std::optional<double> getDistance(int channel) const { return real(channel, LppTypes::distance); }
    std::optional<double> getEnergy(int channel) const { return real(channel, LppTypes::energy); }
    std::optional<qint64> getDirection(int channel) const { return whole(channel, LppTypes::direction); }
    std::optional<qint64> getUnixTime(int channel) const { return whole(channel, LppTypes::unixTime); }
    std::optional<LatLonAlt> getGps(int channel) const;
    std::optional<qint64> getSwitch(int channel) const { return whole(channel, LppTypes::switchValue); }

    bool operator==(const CayenneLppTelemetry &) const = default;

private:
    std::optional<qint64> whole(int channel, int type) const;
    std::optional<double> real(int channel, int type) const;
};

/** The CayenneLPP decoder (values big-endian). */
class CayenneLpp
{
public:
    /**
     * Decodes records up to the end, a channel 0 / type 0 pair or an unsupported type; a value cut
     * short fails the whole parse with RangeError.
     */
    static CayenneLppTelemetry parse(const QByteArray &data);
};
