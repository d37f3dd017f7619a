#pragma once

#include "store/database/contact_tables.h"

/** The hop and path texts of contact and heard-node rows, over the plain-value forms of PathUtil. */
class PathUtilRows
{
public:
    /** By `outPathLen`: "Direct", "1 Hop", "n Hops", "Flood" when no path is known. */
    static QString getContactHopsAwayAsString(const Contact &contact);
    /** The first `outPathLen` bytes of `outPath` as "0a,ff"; empty when no path is known. */
    static QString getContactOutPathAsString(const Contact &contact);
    /** The advert path as "0a,ff"; empty when it is unknown. */
    static QString getDiscoveredContactAdvertPathAsString(const DiscoveredContact &contact);
    /** "Unknown" when the advert path is unknown, else its hop count. */
    static QString getDiscoveredContactAdvertHopsAwayAsString(const DiscoveredContact &contact);
};
