#pragma once

#include "radio/packets/responses.h"
#include "store/database/contact_tables.h"

/** A stored contact as the radio's record, for the radio operations that re-write a contact. */
namespace ContactRows {
ContactResponse toContactResponse(const Contact &contact);
}
