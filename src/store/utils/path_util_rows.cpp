/*
 * Hands the path fields of contact and heard-node rows to the shared formatters. A contact's
 * length is stored apart from its bytes and goes along; an advert path is passed alone.
 */
#include "store/utils/path_util_rows.h"

#include "radio/utils/path_util.h"

QString PathUtilRows::getContactHopsAwayAsString(const Contact &contact)
{
    return PathUtil::formatOutPathHops(contact.outPathLen);
}

QString PathUtilRows::getContactOutPathAsString(const Contact &contact)
{
    return PathUtil::formatOutPath(contact.outPath, contact.outPathLen);
}

QString PathUtilRows::getDiscoveredContactAdvertPathAsString(const DiscoveredContact &contact)
{
    return PathUtil::formatAdvertPath(contact.advertPath);
}

QString PathUtilRows::getDiscoveredContactAdvertHopsAwayAsString(const DiscoveredContact &contact)
{
    return PathUtil::formatAdvertPathHops(contact.advertPath);
}
