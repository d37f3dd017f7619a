#include "services/utils/discovered_contact_util.h"

#include "services/utils/contact_util.h"

std::optional<QString> DiscoveredContactUtil::getDistanceAway(const DiscoveredContact &contact,
                                                              const std::optional<SelfInfoResponse> &currentSelfInfo)
{
    const auto own = ContactUtil::getCachedSelfPosition(currentSelfInfo);
    const auto theirs = ContactUtil::getPosition(contact);
    if (!own || !theirs)
        return std::nullopt;
    return ContactUtil::getDistanceBetween(*theirs, *own);
}
