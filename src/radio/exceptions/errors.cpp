/*
 * Turns failures into display text and recognises cancellations. What an exception_ptr holds can
 * be examined only by rethrowing it, so both functions taking one throw and catch locally.
 */
#include "radio/exceptions/errors.h"

QString CompanionErrorException::textFor(std::optional<int> errorCode)
{
    if (!errorCode)
        return QStringLiteral("Unknown Error");
    // The numbers are those of Constants::ErrorCodes; others stay visible in the text.
    switch (*errorCode) {
    case 1: return QStringLiteral("Unsupported Command - Please update your companion firmware.");
    case 2: return QStringLiteral("Not Found");
    case 3: return QStringLiteral("Table Full");
    case 4: return QStringLiteral("Bad State");
    case 5: return QStringLiteral("File IO Error");
    case 6: return QStringLiteral("Illegal Arg");
    default: return QStringLiteral("Unknown Error: %1").arg(*errorCode);
    }
}

QString errorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const QuorvaneError *>(&error))
        return own->text();
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error)
{
    try {
        // Rethrowing a null pointer is undefined, so null skips it and ends in the same text as an
        // exception not derived from std::exception.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancelledException &) {
        return true;
    } catch (...) {
        return false;
    }
}
