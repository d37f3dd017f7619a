/*
 * Gives the distance to a discovered contact by passing both positions to ContactUtil, so it is
 * measured and written as for a Contact.
 */
#include "services/utils/discovered_contact_util.h"

#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"

std::optional<QString> DiscoveredContactUtil::getDistanceAway(const DiscoveredContact &contact,
                                                              const std::optional<SelfInfoResponse> &currentSelfInfo)
{
    const auto own = ContactUtil::getCachedSelfPosition(currentSelfInfo);
    const auto theirs = ContactUtil::getPosition(contact);
    // Either can be absent: own without self info, and both when a coordinate is zero or out of
    // range.
    if (!own || !theirs)
        return std::nullopt;
    return ContactUtil::getDistanceBetween(*theirs, *own);
}

std::optional<QString> DiscoveredContactUtil::getDistanceAway(const DiscoveredContact &contact)
{
    return getDistanceAway(contact, ConnectionManager::instance().currentSelfInfo());
}
