#pragma once

// The channel rules and channel-message decryption over the stored `Channel` row.
#include "radio/quorvane/decrypted_group_text_payload.h"
#include "radio/utils/channel_util.h"
#include "store/database/channel_tables.h"

namespace ChannelUtil {

bool isPublicChannel(const Channel &channel);
bool isHashtagChannel(const Channel &channel);
ChannelIcon getChannelIcon(const Channel &channel);
bool isUnusedDatabaseChannel(const Channel &channel);

} // namespace ChannelUtil

// DecryptedGroupTextPayload<Channel>: fromPacket over the rows of the current database.
extern template struct DecryptedGroupTextPayload<Channel>;
