#pragma once

#include "radio/exceptions/errors.h"

#include <QByteArray>

/** The operating system's secure random source could not give bytes. */
class RandomSourceError : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
};

/** Secure random values for request tags and channel secrets. */
class RandomUtil
{
public:
    /** Uniform from 0 to bound - 1; fails with RangeError when bound is below 1. */
    static qint64 randomNumber(qint64 bound);

    /** 16 random bytes: a new channel secret. */
    static QByteArray randomBytes();
};
