#pragma once

#include "radio/packets/self_info_response.h"
#include "services/utils/geo_position.h"
#include "store/database/contact_tables.h"

#include <QByteArray>
#include <QString>

#include <optional>

/** The glyphs of the contact types; the UI maps each to its drawing. */
enum class ContactIcon { person, cellTower, groups, memoryChip, questionMark };

/** What stands for a contact in its round badge: its initials when present, else its type's icon. */
struct ContactAvatar {
    std::optional<QString> initials;
    ContactIcon icon = ContactIcon::questionMark;
    double fontSize = 0;
    /** 0xAARRGGBB. */
    quint32 colour = 0xFFFFFFFF;

    bool operator==(const ContactAvatar &) const = default;
};

/** How contacts are named, drawn, placed and measured. Colours are 0xAARRGGBB values. */
class ContactUtil
{
public:
    static constexpr quint32 white = 0xFFFFFFFF;
    /** The colour of every contact that is not a chat client. */
    static constexpr quint32 nonChatColour = 0xFF607E8C;

    static QString getLabelForContactType(qint64 type);
    static ContactIcon getIconForContactType(qint64 type);
    /** The icon's stable identifier ("person", "cell_tower", "groups", "memory", "question_mark"). */
    static QString iconName(ContactIcon icon);
    static ContactAvatar getContactIconOrInitials(qint64 type, const QString &name, bool showInitials, double fontSize);

    /** The first emoji anywhere in the name, else up to two initials; absent for a blank name. */
    static std::optional<QString> getInitials(const QString &name);
    /** Whether the text is one emoji and nothing else (the initials of a name holding one). */
    static bool isSingleEmoji(const QString &text);
    static quint32 getColourForName(const QString &name);
    static quint32 getColourForContactName(qint64 type, const QString &name);
    /** 0xAARRGGBB of an HSL colour; hue in degrees, saturation and lightness from 0 to 1. */
    static quint32 colourFromHsl(double hue, double saturation, double lightness);

    /** "<" first bytes "..." last bytes ">", in lower-case hex. */
    static QString formatPublicKeyShort(const QByteArray &key, int bytesPerSide = 4);

    /**
     * Whether a node's lower-cased name or "<" + its lower-case key hex + ">" holds the lower-cased
     * search text, so "<ab" pins the key's first digits and "ab>" its last.
     */
    static bool matchesSearch(const QString &name, const QByteArray &publicKey, const QString &searchText);

    static std::optional<GeoPosition> getPosition(const Contact &contact);
    static std::optional<GeoPosition> getPosition(const DiscoveredContact &contact);
    static std::optional<GeoPosition> getPositionFromSelfInfo(const SelfInfoResponse &selfInfo);
    /** The own radio's advertised position, from the current self info when there is one. */
    static std::optional<GeoPosition> getCachedSelfPosition(const std::optional<SelfInfoResponse> &currentSelfInfo);
    /** The same for ConnectionManager's current self info. */
    static std::optional<GeoPosition> getCachedSelfPosition();
    /** Great-circle distance as "1.23km / 0.77mi", or below 1000 m as "999m / 3278ft". */
    static QString getDistanceBetween(const GeoPosition &a, const GeoPosition &b);
    /** Distance from the own radio; absent when either position is unknown. */
    static std::optional<QString> getDistanceAway(const Contact &contact,
                                                  const std::optional<SelfInfoResponse> &currentSelfInfo);
    /** The same from ConnectionManager's current self info. */
    static std::optional<QString> getDistanceAway(const Contact &contact);

    static bool hasPermissionTelemetryModeBase(qint64 flags);
    static bool hasPermissionTelemetryModeLocation(qint64 flags);
    static bool hasPermissionTelemetryModeEnvironment(qint64 flags);

    /** Radius of the haversine distance, in metres. */
    static constexpr double earthRadius = 6378137.0;
};
