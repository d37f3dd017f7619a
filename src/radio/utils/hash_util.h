#pragma once

#include <QString>

class HashUtil
{
public:
    /** 32-bit FNV-1a over the text's UTF-16 code units (whole units, not UTF-8 bytes). */
    static quint32 fnv1aHash(const QString &text);
};
