/*
 * Copies a stored contact into the radio's record field by field, casting the numbers to its
 * types, so the stored values must fit those types.
 */
#include "store/utils/contact_rows.h"

ContactResponse ContactRows::toContactResponse(const Contact &contact)
{
    ContactResponse r;
    r.publicKey = contact.publicKey;
    r.type = int(contact.type);
    r.flags = int(contact.flags);
    r.outPathLen = int(contact.outPathLen);
    r.outPath = contact.outPath;
    r.advName = contact.advName;
    r.lastAdvert = uint32_t(contact.lastAdvert);
    r.advLat = int32_t(contact.advLat);
    r.advLon = int32_t(contact.advLon);
    r.lastMod = uint32_t(contact.lastMod);
    return r;
}
