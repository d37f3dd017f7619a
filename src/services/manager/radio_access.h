#pragma once

#include "radio/packets/self_info_response.h"

#include <functional>
#include <optional>

class Connection;

/**
 * How a service reaches the radio at the moment of use: the current connection (nullptr when there
 * is none) and the identity the radio announced last.
 */
struct RadioAccess {
    std::function<Connection *()> connection;
    std::function<std::optional<SelfInfoResponse>()> currentSelfInfo;

    /** The current connection when it is connected; otherwise DeviceNotConnectedException. */
    Connection &connected() const;
    /** The identity announced last; otherwise DeviceNotConnectedException. */
    SelfInfoResponse selfInfo() const;
};
