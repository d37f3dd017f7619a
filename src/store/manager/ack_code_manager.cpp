#include "store/manager/ack_code_manager.h"

#include "radio/logging/app_logger.h"

QList<ContactMessageAckCode> &AckCodeManager::list()
{
    static QList<ContactMessageAckCode> expectedAckCodes;
    return expectedAckCodes;
}

void AckCodeManager::rememberContactMessageAckCode(qint64 contactMessageId, qint64 expectedAckCode,
                                                   const QString &identity)
{
    AppLogger::logDebug(QStringLiteral("[AckCodeManager] rememberContactMessageAckCode: contactMessageId=%1, "
                                       "expectedAckCode=%2")
                            .arg(contactMessageId)
                            .arg(expectedAckCode));
    QList<ContactMessageAckCode> &codes = list();
    codes.prepend({contactMessageId, expectedAckCode, identity});
    while (codes.size() > maxExpectedAckCodes)
        codes.removeLast();
}

std::optional<qint64> AckCodeManager::findContactMessageIdByAckCode(qint64 ackCode, const QString &identity)
{
    QList<ContactMessageAckCode> &codes = list();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes[i].ackCode == ackCode && codes[i].identity == identity)
            return codes.takeAt(i).contactMessageId;
    }
    return std::nullopt;
}
