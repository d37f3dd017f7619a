#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * The application's own links, which other users scan from a QR code or paste: a contact to add, a
 * channel to join, and an exported advert. Reading a link checks every value it takes.
 */
class QuorvaneUrlUtil
{
public:
    static constexpr int publicKeyLength = 32;
    static constexpr int secretLength = 16;

    /** quorvane://contact/add?name=…&public_key=…&type=… */
    static QString addContact(const QString &name, const QString &publicKeyHex, qint64 type);
    /** quorvane://channel/add?name=…&secret=… */
    static QString addChannel(const QString &name, const QString &secretHex);
    /** "quorvane://" followed by the advert's lower-case hex. */
    static QString advert(const QByteArray &advertBytes);

    /** Why a text was not taken as a link. */
    enum class Problem {
        none,
        /** Not a link of this kind, or its query is not validly encoded. */
        invalidLink,
        /** A contact link without "type", "name" or "public_key". */
        missingValue,
        /** "type" is not a decimal integer. */
        invalidType,
        /** "type" is a number but not a contact type; see `type`. */
        unsupportedType,
        /** "public_key" is not the hex of 32 bytes. */
        invalidPublicKey,
        /** "secret" is present but not the hex of 16 bytes. */
        invalidSecret,
    };

    struct ContactLink {
        QString name;
        QByteArray publicKey;
        int type = 0;
        bool operator==(const ContactLink &) const = default;
    };
    struct ContactLinkResult {
        std::optional<ContactLink> link;
        Problem problem = Problem::none;
        /** The number read for unsupportedType and invalidPublicKey. */
        qint64 type = 0;
        /** The name and key as written, for invalidPublicKey, so a form can show what was given. */
        QString name;
        QString publicKeyText;
    };
    /** The scheme and host may be written in any case; values are query-decoded ("+" is a blank). */
    static ContactLinkResult parseContactLink(const QString &text);

    struct ChannelLink {
        std::optional<QString> name;
        std::optional<QByteArray> secret;
        bool operator==(const ChannelLink &) const = default;
    };
    struct ChannelLinkResult {
        std::optional<ChannelLink> link;
        Problem problem = Problem::none;
    };
    /** Either value may be absent (an empty secret counts as absent); a given secret must be 16 bytes of hex. */
    static ChannelLinkResult parseChannelLink(const QString &text);

    /** The bytes of an exported advert link (every "quorvane://" removed); absent unless non-empty hex. */
    static std::optional<QByteArray> parseAdvertLink(const QString &text);

    /** A public key's 32 bytes from exactly 64 hex digits; absent for anything else. */
    static std::optional<QByteArray> parsePublicKey(const QString &hex);

    /** A query value: UTF-8, letters, digits and "-._~" kept, a blank as "+", all else %XX. */
    static QString encodeQueryValue(const QString &value);
};
