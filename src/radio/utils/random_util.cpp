#include "radio/utils/random_util.h"

#include <openssl/rand.h>

#include <limits>

namespace {

void fill(void *buffer, int size)
{
    if (RAND_bytes(static_cast<unsigned char *>(buffer), size) != 1)
        throw RandomSourceError(QStringLiteral("The secure random source failed."));
}

} // namespace

qint64 RandomUtil::randomNumber(qint64 bound)
{
    if (bound < 1)
        throw RangeError(QStringLiteral("Invalid random bound %1: must be at least 1.").arg(bound));
    const quint64 range = quint64(bound);
    // Draws at or above the largest multiple of the range are redrawn, so that no value is favoured.
    constexpr quint64 max = std::numeric_limits<quint64>::max();
    const quint64 limit = max - max % range;
    quint64 draw = 0;
    do {
        fill(&draw, sizeof draw);
    } while (draw >= limit);
    return qint64(draw % range);
}

QByteArray RandomUtil::randomBytes()
{
    QByteArray bytes(16, '\0');
    fill(bytes.data(), int(bytes.size()));
    return bytes;
}
