#pragma once

#include "store/database/contact_tables.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

/**
 * Sends direct texts with their attempts, one loop per message, for the whole process: a loop goes
 * on after the conversation that started it has closed and reaches that screen only through
 * callbacks guarded by the screen's own object. Each step takes the connection at the moment of use,
 * so a loop holds no connection; a lost link ends it through its failure path. Its row belongs to the
 * file open when the radio took the first attempt.
 */
class ContactMessageSender : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray publicKey;
        QString text;
        /** The contact row when the send starts (its path decides the attempts); none while unknown. */
        std::optional<Contact> contact;
        /** A failed row this send replaces: deleted once the radio has accepted the first attempt. */
        std::optional<qint64> replacesMessageId;
    };

    static ContactMessageSender &instance();

    /** 1, 3 or 5 attempts. */
    static int attemptsFor(bool autoRetry, bool unlimitedRetries, bool pathKnown);

    /**
     * Runs one send to its end; failures are shown ("Failed to send message!"), never passed on. Once
     * the radio took the text no store failure is one: the MessageKeeper keeps it and stores its row
     * when the file takes it, and the row's later steps wait for the file. `onAccepted` runs as soon as
     * the radio took the first attempt, before any store, and `onEnded` at the end (also after a
     * failure before any attempt was accepted); each only while `context` still exists.
     */
    QCoro::Task<> send(Request request, QPointer<QObject> context, std::function<void()> onAccepted,
                       std::function<void()> onEnded);

    /** Loops that have started and not ended. */
    int runningCount() const { return m_running; }

Q_SIGNALS:
    /** A loop has ended, delivered, failed or stopped by a failure. */
    void loopEnded();

private:
    ContactMessageSender() = default;
    int m_running = 0;
};
