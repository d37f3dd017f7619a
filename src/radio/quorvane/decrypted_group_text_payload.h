#pragma once

#include "radio/quorvane/packet.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

/** A channel as the radio layer knows it: its slot, name and 16-byte secret. */
struct ChannelKey {
    qint64 channelIdx = 0;
    QString name{};
    QByteArray secret{};
    bool operator==(const ChannelKey &) const = default;
};

namespace GroupText {

/** What a decrypted group-text plaintext holds. */
struct Plaintext {
    uint32_t senderTimestamp = 0;
    int flags = 0;
    QString text{};
};

/**
 * The plaintext of a group-text payload (channel hash, 2-byte code, ciphertext) when the first two
 * bytes of HMAC-SHA-256 of the ciphertext under this secret match the code and the ciphertext is whole
 * AES-128 blocks; absent otherwise, including for a secret that is not 16 bytes long.
 */
std::optional<QByteArray> open(const QByteArray &secret, const QByteArray &payload);

/** Timestamp (uint32), flags, then text up to the first zero byte; RangeError under 5 bytes. */
Plaintext parse(const QByteArray &plaintext);

} // namespace GroupText

/**
 * A channel message decrypted from an over-the-air GROUP_TEXT packet, with the channel whose secret
 * opened it. `ChannelT` is any channel value with a `secret` member: `ChannelKey` here, the store's
 * `Channel` row above (store/utils/channel_util_rows.h).
 */
template <typename ChannelT = ChannelKey>
struct DecryptedGroupTextPayload {
    ChannelT channel{};
    uint32_t senderTimestamp = 0;
    int flags = 0;
    /** By convention the sender's name, ": " and the message. */
    QString text{};

    /** RangeError when fewer than 5 bytes are given. */
    static DecryptedGroupTextPayload fromBytes(const ChannelT &channel, const QByteArray &plaintext)
    {
        GroupText::Plaintext parsed = GroupText::parse(plaintext);
        return {channel, parsed.senderTimestamp, parsed.flags, std::move(parsed.text)};
    }

    /** The first channel, in list order, whose secret opens the packet; absent when none does. Never throws. */
    static std::optional<DecryptedGroupTextPayload> fromPacket(const QList<ChannelT> &channels, const Packet &packet)
    {
        for (const ChannelT &channel : channels) {
            const std::optional<QByteArray> plaintext = GroupText::open(channel.secret, packet.payload);
            if (plaintext && plaintext->size() >= 5)
                return fromBytes(channel, *plaintext);
        }
        return std::nullopt;
    }
};
