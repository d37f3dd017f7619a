#pragma once

#include <QString>

#include <optional>

/** What the direct and the channel bubbles share: colours, the time line's detail form, the date dividers. */
namespace MessageBubble {

constexpr quint32 ownColour = 0xFF2563EB;
constexpr quint32 receivedColour = 0xFFE0E0E0;   // grey 300
constexpr quint32 greyText = 0xFF757575;         // grey 600

/** "Sent: ", "Received: ", with an SNR "SNR: " ... " dB" and with a hop count "Hops: " n, one per line. */
QString detailText(qint64 sentMs, qint64 receivedMs, std::optional<double> snr, std::optional<qint64> pathLen = std::nullopt);

/** "dd MMMM yyyy" with English month names, whatever the locale. */
QString dividerDate(qint64 localMs);
/** Whether a date divider goes above a message: the oldest shown, or another local day than the next older one. */
bool needsDateDivider(qint64 localMs, std::optional<qint64> olderNeighbourLocalMs);

} // namespace MessageBubble
