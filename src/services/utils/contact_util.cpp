/*
 * Turns contact data into what the UI shows: type labels and icons, initials, colours, short keys,
 * search matches and distances. Badge text comes from one emoji pattern with a fallback to the
 * first graphemes of the name, and badge colour from a hash of the name turned into a hue. Every
 * position passes through one conversion that may give none, and the distance methods pass that
 * absence on to their caller. The overloads without a self info argument read the current one from
 * ConnectionManager and then do the same work.
 */
#include "services/utils/contact_util.h"

#include "radio/constants.h"
#include "radio/utils/hash_util.h"
#include "services/manager/connection_manager.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Radio coordinates are whole millionths of a degree: 52520000 becomes 52.52.
std::optional<GeoPosition> positionFromMicrodegrees(qint64 lat, qint64 lon)
{
    // A zero in either coordinate counts as no position, so a point exactly on the equator or the
    // prime meridian gives none too.
    if (lat == 0 || lon == 0)
        return std::nullopt;
    return GeoPosition::checked(double(lat) / 1e6, double(lon) / 1e6);
}

// One emoji as UTS #51 builds them: a flag (two regional indicators), a keycap, or a pictograph shown
// as emoji (by default, by U+FE0F or by a skin-tone modifier) with its modifier or tag sequence, then
// any further elements joined by U+200D. Bare digits, "#", "*", "©" and the like are not emoji here.
const QRegularExpression &emojiPattern()
{
    // Compiled once and shared by later calls. The joined tail repeats greedily, so a family built
    // with U+200D comes out as one match and not as its first person alone.
    static const QRegularExpression pattern(QStringLiteral(
        "\\p{Regional_Indicator}\\p{Regional_Indicator}"
        "|[0-9#*]\\x{FE0F}?\\x{20E3}"
        "|(?:\\p{Emoji_Presentation}|\\p{Extended_Pictographic}(?=\\x{FE0F}|\\p{Emoji_Modifier}))"
        "(?:\\p{Emoji_Modifier}|\\x{FE0F}|[\\x{E0020}-\\x{E007E}]+\\x{E007F})?"
        "(?:\\x{200D}(?:\\p{Regional_Indicator}\\p{Regional_Indicator}"
        "|\\p{Extended_Pictographic}(?:\\p{Emoji_Modifier}|\\x{FE0F})?))*"));
    return pattern;
}

// Cuts at a grapheme boundary because one visible character can span several UTF-16 units; taking
// a single unit could split a surrogate pair or drop a combining accent. Empty text has no next
// boundary and gives an empty string.
QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end <= 0 ? QString() : text.left(end);
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

QString ContactUtil::getLabelForContactType(qint64 type)
{
    switch (type) {
    case Constants::AdvTypes::chat:
        return QStringLiteral("Chat Client");
    case Constants::AdvTypes::repeater:
        return QStringLiteral("Repeater");
    case Constants::AdvTypes::room:
        return QStringLiteral("Room Server");
    case Constants::AdvTypes::sensor:
        return QStringLiteral("Sensor");
    default:
        return QStringLiteral("Unknown Contact Type");
    }
}

ContactIcon ContactUtil::getIconForContactType(qint64 type)
{
    switch (type) {
    case Constants::AdvTypes::chat:
        return ContactIcon::person;
    case Constants::AdvTypes::repeater:
        return ContactIcon::cellTower;
    case Constants::AdvTypes::room:
        return ContactIcon::groups;
    case Constants::AdvTypes::sensor:
        return ContactIcon::memoryChip;
    default:
        return ContactIcon::questionMark;
    }
}

QString ContactUtil::iconName(ContactIcon icon)
{
    switch (icon) {
    case ContactIcon::person:
        return QStringLiteral("person");
    case ContactIcon::cellTower:
        return QStringLiteral("cell_tower");
    case ContactIcon::groups:
        return QStringLiteral("groups");
    case ContactIcon::memoryChip:
        return QStringLiteral("memory");
    case ContactIcon::questionMark:
        break;
    }
    return QStringLiteral("question_mark");
}

ContactAvatar ContactUtil::getContactIconOrInitials(qint64 type, const QString &name, bool showInitials,
                                                    double fontSize)
{
    ContactAvatar avatar;
    avatar.icon = getIconForContactType(type);
    avatar.fontSize = fontSize;
    avatar.colour = white;
    // The icon is already set, so a chat client with a blank name still has something to draw.
    if (showInitials && type == Constants::AdvTypes::chat)
        avatar.initials = getInitials(name);
    return avatar;
}

bool ContactUtil::isSingleEmoji(const QString &text)
{
    const QRegularExpressionMatch emoji = emojiPattern().match(text);
    // The pattern finds the first emoji anywhere, so the match must also start at 0 and cover the
    // whole text. Two emoji in a row fail on the length.
    return emoji.hasMatch() && emoji.capturedStart() == 0 && emoji.capturedLength() == text.size();
}

std::optional<QString> ContactUtil::getInitials(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    // An emoji wins over letters wherever it stands, so this search comes before the name is
    // split.
    const QRegularExpressionMatch emoji = emojiPattern().match(name);
    if (emoji.hasMatch())
        return emoji.captured(0);

    // Only the first and last parts count: "Anna Maria Lee" gives "AL". Repeated spaces inside the
    // name make empty middle parts, which are not read. A single word falls through to one
    // initial.
    const QStringList parts = trimmed.split(QLatin1Char(' '));
    if (parts.size() >= 2 && !parts.constFirst().isEmpty() && !parts.constLast().isEmpty())
        return firstGrapheme(parts.constFirst()) + firstGrapheme(parts.constLast());
    return firstGrapheme(trimmed);
}

// Picks the two channels that carry colour from the hue's 60-degree sector, then lifts all three
// to the lightness. For hue 120, saturation 0.6 and lightness 0.5, chroma is 0.6, sector 2 and
// second 0; green is 0.6 and match 0.2, so the channels are 51, 204 and 51, or 0xFF33CC33.
quint32 ContactUtil::colourFromHsl(double hue, double saturation, double lightness)
{
    const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    // The second fmod brings negative hues into range: -30 becomes 330, which is sector 5.5.
    const double sector = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
    const double second = chroma * (1.0 - std::abs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    if (sector < 1)
        r = chroma, g = second;
    else if (sector < 2)
        r = second, g = chroma;
    else if (sector < 3)
        g = chroma, b = second;
    else if (sector < 4)
        g = second, b = chroma;
    else if (sector < 5)
        r = second, b = chroma;
    else
        r = chroma, b = second;
    const double match = lightness - chroma / 2.0;
    const auto channel = [match](double v) {
        return quint32(std::clamp(std::lround((v + match) * 255.0), 0L, 255L));
    };
    return 0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

quint32 ContactUtil::getColourForName(const QString &name)
{
    // The remainder gives a whole-degree hue, so a name keeps its colour between calls; a hash of
    // 725 gives hue 5. Fixed saturation and lightness make names differ in hue alone.
    return colourFromHsl(double(HashUtil::fnv1aHash(name) % 360u), 0.6, 0.5);
}

quint32 ContactUtil::getColourForContactName(qint64 type, const QString &name)
{
    return type == Constants::AdvTypes::chat ? getColourForName(name) : nonChatColour;
}

QString ContactUtil::formatPublicKeyShort(const QByteArray &key, int bytesPerSide)
{
    const int n = std::max(bytesPerSide, 0);
    // The two ends overlap in a short key: bytes 01 02 03 with n = 2 give "<0102...0203>".
    return QStringLiteral("<%1...%2>")
        .arg(QString::fromLatin1(key.left(n).toHex()), QString::fromLatin1(key.right(n).toHex()));
}

bool ContactUtil::matchesSearch(const QString &name, const QByteArray &publicKey, const QString &searchText)
{
    // An empty search text matches every node, since any name contains it.
    const QString needle = searchText.toLower();
    if (name.toLower().contains(needle))
        return true;
    const QString key = QStringLiteral("<") + QString::fromLatin1(publicKey.toHex()) + QStringLiteral(">");
    return key.contains(needle);
}

std::optional<GeoPosition> ContactUtil::getPosition(const Contact &contact)
{
    return positionFromMicrodegrees(contact.advLat, contact.advLon);
}

std::optional<GeoPosition> ContactUtil::getPosition(const DiscoveredContact &contact)
{
    return positionFromMicrodegrees(contact.advLat, contact.advLon);
}

std::optional<GeoPosition> ContactUtil::getPositionFromSelfInfo(const SelfInfoResponse &selfInfo)
{
    return positionFromMicrodegrees(selfInfo.advLat, selfInfo.advLon);
}

std::optional<GeoPosition> ContactUtil::getCachedSelfPosition(const std::optional<SelfInfoResponse> &currentSelfInfo)
{
    if (!currentSelfInfo)
        return std::nullopt;
    return getPositionFromSelfInfo(*currentSelfInfo);
}

std::optional<GeoPosition> ContactUtil::getCachedSelfPosition()
{
    return getCachedSelfPosition(ConnectionManager::instance().currentSelfInfo());
}

QString ContactUtil::getDistanceBetween(const GeoPosition &a, const GeoPosition &b)
{
    const double dLat = radians(b.latitude - a.latitude);
    const double dLon = radians(b.longitude - a.longitude);
    const double sinLat = std::sin(dLat / 2);
    const double sinLon = std::sin(dLon / 2);
    // Haversine term. Longitudes need no wrapping at the date line: from 179 to -179 the
    // difference is -358 degrees, and the squared sine of its half equals that for 2 degrees.
    const double h = sinLat * sinLat + sinLon * sinLon * std::cos(radians(a.latitude)) * std::cos(radians(b.latitude));
    // Rounding can put h a little past 1 for antipodes; asin must never see that.
    const double metres = 2 * earthRadius * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
    // The unit is chosen before rounding, so 999.7 m is written "1000m / 3280ft". One degree of
    // latitude, about 111319 m, is written "111.32km / 69.17mi".
    if (metres >= 1000)
        return QString::number(metres / 1000, 'f', 2) + QStringLiteral("km / ") +
               QString::number(metres / 1609.344, 'f', 2) + QStringLiteral("mi");
    return QString::number(metres, 'f', 0) + QStringLiteral("m / ") + QString::number(metres / 0.3048, 'f', 0) +
           QStringLiteral("ft");
}

std::optional<QString> ContactUtil::getDistanceAway(const Contact &contact,
                                                    const std::optional<SelfInfoResponse> &currentSelfInfo)
{
    const auto own = getCachedSelfPosition(currentSelfInfo);
    const auto theirs = getPosition(contact);
    if (!own || !theirs)
        return std::nullopt;
    return getDistanceBetween(*theirs, *own);
}

std::optional<QString> ContactUtil::getDistanceAway(const Contact &contact)
{
    return getDistanceAway(contact, ConnectionManager::instance().currentSelfInfo());
}

// Each permission is its own bit, so they combine freely: flags of 0x06 grant base and location
// but not environment.
bool ContactUtil::hasPermissionTelemetryModeBase(qint64 flags) { return (flags & 0x02) != 0; }
bool ContactUtil::hasPermissionTelemetryModeLocation(qint64 flags) { return (flags & 0x04) != 0; }
bool ContactUtil::hasPermissionTelemetryModeEnvironment(qint64 flags) { return (flags & 0x08) != 0; }
