/*
 * Mixes a text into 32 bits, each multiplication wrapping modulo 2^32.
 */
#include "radio/utils/hash_util.h"

quint32 HashUtil::fnv1aHash(const QString &text)
{
    quint32 hash = 0x811C9DC5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x01000193u;
    }
    return hash;
}
