/*
 * Looks up the radio's connection and identity afresh on each call; an unset callback counts as
 * having nothing to give, and both cases end in DeviceNotConnectedException.
 */
#include "services/manager/radio_access.h"

#include "radio/connection/connection.h"
#include "radio/exceptions/errors.h"

Connection &RadioAccess::connected() const
{
    Connection *current = connection ? connection() : nullptr;
    if (!current || !current->isConnected())
        throw DeviceNotConnectedException();
    return *current;
}

SelfInfoResponse RadioAccess::selfInfo() const
{
    std::optional<SelfInfoResponse> self = currentSelfInfo ? currentSelfInfo() : std::nullopt;
    if (!self)
        throw DeviceNotConnectedException();
    return *self;
}
