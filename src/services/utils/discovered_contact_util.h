#pragma once

#include "radio/packets/self_info_response.h"
#include "store/database/contact_tables.h"

#include <QString>

#include <optional>

class DiscoveredContactUtil
{
public:
    /** Distance from the own radio, as ContactUtil::getDistanceAway gives it for a contact. */
    static std::optional<QString> getDistanceAway(const DiscoveredContact &contact,
                                                  const std::optional<SelfInfoResponse> &currentSelfInfo);
    /** The same from ConnectionManager's current self info. */
    static std::optional<QString> getDistanceAway(const DiscoveredContact &contact);
};
