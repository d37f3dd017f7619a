#pragma once

#include <QByteArray>
#include <QString>

/**
 * Rules of channel names and secrets. A namespace rather than a class so that the store can add the
 * forms that take its `Channel` row under the same names (store/utils/channel_util_rows.h).
 */
namespace ChannelUtil {

enum class ChannelIcon {
    sensors, // the public channel: radio waves
    tag,     // a hashtag channel: the hash sign
    lock,    // any other channel
};

/** The secret is the built-in public channel's, byte for byte. */
bool isPublicChannel(const QByteArray &secret);

/** 32 lower-case hex digits: the first 16 bytes of SHA-256 of the name's UTF-8 bytes, taken as given. */
QString getHashtagChannelKey(const QString &name);

/** The name begins with "#" and the secret is the hashtag key of that very name. */
bool isHashtagChannel(const QString &name, const QByteArray &secret);

ChannelIcon getChannelIcon(const QString &name, const QByteArray &secret);

/** An empty name and a secret of zero bytes only (an empty secret counts as all zero). */
bool isChannelDetailsEmpty(const QString &name, const QByteArray &secret);

/** The form a cleared slot's row takes. */
bool isUnusedDatabaseChannel(const QString &name, const QByteArray &secret);

/** The text before the first ": ", or the whole text when it holds none. */
QString getChannelMessageSenderName(const QString &text);

} // namespace ChannelUtil
