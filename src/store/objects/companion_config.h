#pragma once

#include "radio/utils/ordered_json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

/** Radio parameters of a saved configuration, as the radio reports them in its self info. */
struct RadioSettings {
    std::optional<qint64> frequency;         // kHz
    std::optional<qint64> bandwidth;         // Hz
    std::optional<qint64> spreadingFactor;
    std::optional<qint64> codingRate;
    std::optional<qint64> txPower;           // dBm

    static RadioSettings fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const RadioSettings &) const = default;
};

/** The advertised position as decimal texts in degrees (see CompanionConfig::positionText). */
struct PositionSettings {
    std::optional<QString> latitude;
    std::optional<QString> longitude;

    static PositionSettings fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const PositionSettings &) const = default;
};

struct OtherSettings {
    std::optional<qint64> manualAddContacts;
    std::optional<qint64> advertLocationPolicy;

    static OtherSettings fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const OtherSettings &) const = default;
};

namespace companion_config {

/** One non-empty channel slot; the array order is the slot order. */
struct Channel {
    std::optional<QString> name;
    std::optional<QString> secret;   // 16 bytes as 32 lower-case hex digits

    static Channel fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const Channel &) const = default;
};

struct Contact {
    std::optional<qint64> type;
    std::optional<QString> name;
    std::optional<QString> customName;
    std::optional<QString> publicKey;    // 64 lower-case hex digits
    std::optional<qint64> flags;
    std::optional<QString> latitude;     // decimal text in degrees
    std::optional<QString> longitude;
    std::optional<qint64> lastAdvert;    // Unix seconds
    std::optional<qint64> lastModified;  // Unix seconds
    std::optional<QString> outPath;      // hex, two digits per hop; "" direct, absent when unknown

    static Contact fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const Contact &) const = default;

    /** The first outPathLength bytes of the path as hex; absent when the length is negative (no path). */
    static std::optional<QString> outPathText(const QByteArray &outPath, int outPathLength);
};

} // namespace companion_config

/**
 * The saved configuration of a radio, and (holding only contacts) the contact export. Every field is
 * optional; an absent field leaves its key out of the file.
 */
struct CompanionConfig {
    std::optional<QString> name;
    std::optional<QString> publicKey;    // 64 lower-case hex digits
    std::optional<QString> privateKey;   // 128 lower-case hex digits, as the radio exports it
    std::optional<RadioSettings> radioSettings;
    std::optional<PositionSettings> positionSettings;
    std::optional<OtherSettings> otherSettings;
    std::optional<QList<companion_config::Channel>> channels;
    std::optional<QList<companion_config::Contact>> contacts;

    /** A value of the wrong kind anywhere fails the whole read with FormatError. */
    static CompanionConfig fromJson(const QJsonObject &json);
    OrderedJson toJson() const;
    bool operator==(const CompanionConfig &) const = default;

    /** The file text: two-space indented JSON in UTF-8. */
    QByteArray toFileText() const;
    /**
     * Reads a file; FormatError when it is not JSON, not an object, or holds a wrong kind, which it
     * names by its place ("The file's contacts[2].flags must be a number, not a boolean.").
     */
    static CompanionConfig fromFileText(const QByteArray &text);

    /** A position in millionths of a degree as decimal degrees: "0.0", "12.5", "-36.848461". */
    static QString positionText(qint64 microdegrees);
};
