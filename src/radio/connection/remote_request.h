#pragma once

#include "radio/connection/exchange_queue.h"
#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/packets/records.h"

#include <QByteArray>

#include <chrono>
#include <functional>

/**
 * The sent response of a remote request: from then on the radio's error response belongs to other
 * commands, the exchange is over (the answer comes as a push, matched by key prefix or tag) and the
 * remote time-out runs; a link that goes down still ends the wait at once, and so does its asker's
 * stop unless the answer is kept. Register it first, before the push and error listeners.
 */
template <typename T>
void onRemoteSent(Reply<T> &reply, ExchangeTurn &turn, std::chrono::milliseconds extra,
                  std::function<void(const SentResponse &)> takeSent = {}, OnceTaken onceTaken = OnceTaken::StopEnds)
{
    reply.template once<SentResponse>(Constants::responseCodes.sent, [&reply, &turn, extra, takeSent, onceTaken](const SentResponse &sent) {
        reply.stopListening(Constants::responseCodes.err);
        if (takeSent)
            takeSent(sent);
        reply.startTimeout(std::chrono::milliseconds(sent.suggestedTimeoutMillis) + extra);
        turn.releaseToLink(onceTaken);
    });
}

/** A remote answer is for this request when its key prefix equals the first 6 bytes of the node's key. */
inline QByteArray remoteKeyPrefix(const QByteArray &publicKey) { return publicKey.left(6); }
