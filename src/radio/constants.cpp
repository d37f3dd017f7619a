/*
 * Supplies the values and comparison the header only declares: UUID matching, the once-decoded
 * channel key and the build's developer code.
 */
#include "radio/constants.h"
#include "radio/developer_mode.h"

#include "radio/utils/hex_util.h"

#include <QUuid>

bool Constants::Ble::sameUuid(const QString &a, const QString &b)
{
    const QUuid left(a);
    // Unparsable text gives a null UUID, which must not match another null one.
    return !left.isNull() && left == QUuid(b);
}

const QByteArray &Constants::publicChannelSecret()
{
    static const QByteArray secret = Base64Util::toBytes(QString::fromLatin1(publicChannelSecretBase64));
    return secret;
}

const Constants::DeveloperMode Constants::developerMode{QUORVANE_DEVELOPER_MODE_CODE};
