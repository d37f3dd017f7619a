#pragma once

#include "radio/utils/hex_util.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

/** Bytes from hex text with optional spaces, for readable frame fixtures. */
inline QByteArray hex(const char *text)
{
    return HexUtil::hexToBytes(QString::fromLatin1(text).remove(QLatin1Char(' ')));
}

/** Runs the event loop until the task is done and returns its value (or rethrows its failure). */
template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
