/*
 * Writes the debug lines autoRetry() asks for after an attempt, numbered against maxAttempts; a
 * failure also carries the exception's text from errorText().
 */
#include "radio/utils/retry_util.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"

void RetryUtil::logSuccess(int attempt)
{
    AppLogger::logDebug(QStringLiteral("[RetryUtil] autoRetry() attempt %1/%2 success").arg(attempt).arg(maxAttempts));
}

void RetryUtil::logFailure(int attempt, const std::exception_ptr &failure)
{
    AppLogger::logDebug(QStringLiteral("[RetryUtil] autoRetry() attempt %1/%2 failed: %3")
                            .arg(attempt)
                            .arg(maxAttempts)
                            .arg(errorText(failure)));
}
