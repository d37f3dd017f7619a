/*
 * Derives hashtag channel keys from names, recognises channels by name and secret, and chooses the
 * icon for each. getChannelIcon asks isPublicChannel first and isHashtagChannel second, which
 * recomputes the key from the name and compares hex texts.
 */
#include "radio/utils/channel_util.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"

#include <QCryptographicHash>

#include <algorithm>

namespace ChannelUtil {

bool isPublicChannel(const QByteArray &secret) { return secret == Constants::publicChannelSecret(); }

QString getHashtagChannelKey(const QString &name)
{
    return HexUtil::bytesToHex(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).left(16));
}

bool isHashtagChannel(const QString &name, const QByteArray &secret)
{
    return name.startsWith(QLatin1Char('#')) && HexUtil::bytesToHex(secret) == getHashtagChannelKey(name);
}

ChannelIcon getChannelIcon(const QString &name, const QByteArray &secret)
{
    // The public secret is tested before the name matters, so a channel holding it gets the
    // sensors icon even when its name begins with "#".
    if (isPublicChannel(secret))
        return ChannelIcon::sensors;
    if (isHashtagChannel(name, secret))
        return ChannelIcon::tag;
    return ChannelIcon::lock;
}

bool isChannelDetailsEmpty(const QString &name, const QByteArray &secret)
{
    return name.isEmpty() && std::all_of(secret.cbegin(), secret.cend(), [](char byte) { return byte == 0; });
}

bool isUnusedDatabaseChannel(const QString &name, const QByteArray &secret) { return isChannelDetailsEmpty(name, secret); }

QString getChannelMessageSenderName(const QString &text)
{
    // Only the first separator counts: "Ann: see: this" gives "Ann".
    const qsizetype separator = text.indexOf(QLatin1String(": "));
    return separator < 0 ? text : text.left(separator);
}

} // namespace ChannelUtil
