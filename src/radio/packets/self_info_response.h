#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

class BufferReader;

/** Code 5: the radio's identity and settings; also kept between runs as the last identity. */
struct SelfInfoResponse {
    int type = 0;
    int txPower = 0;
    int maxTxPower = 0;
    QByteArray publicKey{};
    /** Millionths of a degree. */
    int32_t advLat = 0;
    int32_t advLon = 0;
    int multiAcks = 0;
    int advertLocationPolicy = 0;
    /** Base mode in bits 0-1, location in bits 2-3, environment in bits 4-5. */
    int telemetryModes = 0;
    int manualAddContacts = 0;
    /** kHz. */
    uint32_t radioFreq = 0;
    /** Hz. */
    uint32_t radioBw = 0;
    int radioSf = 0;
    int radioCr = 0;
    QString name{};

    static SelfInfoResponse read(BufferReader &reader);

    /** The public key as lower-case hex; QJsonObject keeps its keys sorted, see toJsonText(). */
    QJsonObject toJson() const;
    /** Compact JSON text with the keys in their stored order. */
    QByteArray toJsonText() const;
    /**
     * Integers keep the integer part of a real number. Throws FormatError naming the key when a key
     * is missing or null, holds the wrong kind of value or a number the field cannot hold; a public
     * key that is not hex fails with the hex reader's FormatError.
     */
    static SelfInfoResponse fromJson(const QJsonObject &object);
    /** As above, and FormatError when the text is not a JSON object. */
    static SelfInfoResponse fromJson(const QByteArray &jsonText);

    bool operator==(const SelfInfoResponse &) const = default;
};
