#pragma once

#include <QList>
#include <QString>

#include <optional>

/** An acknowledgement code that a sent direct message waits for, in the database of one identity. */
struct ContactMessageAckCode {
    qint64 contactMessageId = 0;
    /** Unsigned 32-bit. */
    qint64 ackCode = 0;
    /** The name of the database the message row lives in (the own public key in hex). */
    QString identity;
};

/**
 * Leads an acknowledgement code the radio reports back to the message that expects it. The newest
 * 50 codes are kept in memory for the whole run, across reconnections and identity switches; a code
 * matches only in the database of the identity it was remembered for, since message ids repeat
 * between identities' files. Main loop only.
 */
class AckCodeManager
{
public:
    static constexpr int maxExpectedAckCodes = 50;

    /**
     * Puts a new entry first (equal entries are never merged) and drops the oldest beyond 50. True
     * when the radio's confirmation of that code has already come (and is taken): the radio can
     * confirm before the sender has stored its row, and the caller then delivers the code itself.
     */
    static bool rememberContactMessageAckCode(qint64 contactMessageId, qint64 expectedAckCode, const QString &identity);
    /** Takes the newest entry of that code and identity out of the list and gives its message id. */
    static std::optional<qint64> findContactMessageIdByAckCode(qint64 ackCode, const QString &identity);
    /** Keeps a confirmation that matched no entry (the newest 50), for a code not remembered yet. */
    static void keepUnmatchedConfirmation(qint64 ackCode, const QString &identity);
    /** Takes a kept confirmation of that code and identity out: true when there was one. */
    static bool takeUnmatchedConfirmation(qint64 ackCode, const QString &identity);

    /** The entries, newest first. */
    static QList<ContactMessageAckCode> expectedAckCodes() { return list(); }
    /** Forgets every entry and kept confirmation, as a restart does. */
    static void clear()
    {
        list().clear();
        unmatched().clear();
    }

private:
    static QList<ContactMessageAckCode> &list();
    /** Confirmations that matched nothing, newest first; their message id is unused. */
    static QList<ContactMessageAckCode> &unmatched();
};
