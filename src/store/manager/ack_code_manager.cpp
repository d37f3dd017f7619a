/*
 * Matches codes reported by the radio with the messages waiting for them, whichever side arrives
 * first. Two process-wide lists hold the state: sent messages awaiting a code, and confirmations
 * that found no message. Storing an expectation also looks for an early confirmation. A matching
 * lookup removes what it finds, so one entry answers one confirmation.
 */
#include "store/manager/ack_code_manager.h"

#include "radio/logging/app_logger.h"

QList<ContactMessageAckCode> &AckCodeManager::list()
{
    static QList<ContactMessageAckCode> expectedAckCodes;
    return expectedAckCodes;
}

QList<ContactMessageAckCode> &AckCodeManager::unmatched()
{
    static QList<ContactMessageAckCode> confirmations;
    return confirmations;
}

namespace {
/** Takes the newest entry of that code and identity out; false when there is none. */
bool takeEntry(QList<ContactMessageAckCode> &entries, qint64 ackCode, const QString &identity,
               qint64 *contactMessageId = nullptr)
{
    // keepNewest() puts new entries at the front, so the first hit is the newest. With ids 12 and
    // 9 under the same code and identity, 12 newer, the first call takes 12 and the next takes 9.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].ackCode == ackCode && entries[i].identity == identity) {
            if (contactMessageId)
                *contactMessageId = entries[i].contactMessageId;
            entries.removeAt(i);
            return true;
        }
    }
    return false;
}

void keepNewest(QList<ContactMessageAckCode> &entries, ContactMessageAckCode entry)
{
    // Prepending before trimming means a 51st entry pushes out the oldest, not itself.
    entries.prepend(std::move(entry));
    while (entries.size() > AckCodeManager::maxExpectedAckCodes)
        entries.removeLast();
}
} // namespace

bool AckCodeManager::rememberContactMessageAckCode(qint64 contactMessageId, qint64 expectedAckCode,
                                                   const QString &identity)
{
    AppLogger::logDebug(QStringLiteral("[AckCodeManager] rememberContactMessageAckCode: contactMessageId=%1, "
                                       "expectedAckCode=%2")
                            .arg(contactMessageId)
                            .arg(expectedAckCode));
    // The entry is stored even when a confirmation is already waiting, so
    // findContactMessageIdByAckCode() can still take it afterwards.
    keepNewest(list(), {contactMessageId, expectedAckCode, identity});
    return takeEntry(unmatched(), expectedAckCode, identity);
}

std::optional<qint64> AckCodeManager::findContactMessageIdByAckCode(qint64 ackCode, const QString &identity)
{
    qint64 id = 0;
    if (!takeEntry(list(), ackCode, identity, &id))
        return std::nullopt;
    return id;
}

void AckCodeManager::keepUnmatchedConfirmation(qint64 ackCode, const QString &identity)
{
    // The id 0 is a filler: takeEntry() compares only code and identity.
    keepNewest(unmatched(), {0, ackCode, identity});
}

bool AckCodeManager::takeUnmatchedConfirmation(qint64 ackCode, const QString &identity)
{
    return takeEntry(unmatched(), ackCode, identity);
}
