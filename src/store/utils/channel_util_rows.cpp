/*
 * Passes fields of a stored channel row to the overloads that take plain values, so the rules
 * exist once.
 */
#include "store/utils/channel_util_rows.h"

namespace ChannelUtil {

bool isPublicChannel(const Channel &channel) { return isPublicChannel(channel.secret); }

bool isHashtagChannel(const Channel &channel) { return isHashtagChannel(channel.name, channel.secret); }

ChannelIcon getChannelIcon(const Channel &channel) { return getChannelIcon(channel.name, channel.secret); }

bool isUnusedDatabaseChannel(const Channel &channel) { return isUnusedDatabaseChannel(channel.name, channel.secret); }

} // namespace ChannelUtil

// The definition behind the header's extern template, which other sources link against.
template struct DecryptedGroupTextPayload<Channel>;
