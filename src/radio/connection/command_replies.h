/*
 * Carries out one command exchange answered by a single record: it waits for the turn, sets up the
 * success and error outcomes, then writes the frame and awaits the result.
 */
#pragma once

#include "radio/connection/connection.h"
#include "radio/connection/reply.h"
#include "radio/constants.h"

// The shapes that most command operations share; included by the files that define operations.

template <typename T>
void Connection::failOnError(Reply<T> &reply, ErrorKind errorKind)
{
    if (errorKind == ErrorKind::Text)
        reply.failOnErrorText(Constants::responseCodes.err);
    else
        reply.failOnCompanionError(Constants::responseCodes.err);
}

template <typename R>
QCoro::Task<R> Connection::runRecordCommand(QByteArray frame, int responseCode, ErrorKind errorKind,
                                            std::optional<std::chrono::milliseconds> timeout, QString timeoutLogLine,
                                            std::stop_token stop)
{
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<R> reply(*this, &turn);
    // Listening starts before the frame goes out, so an answer that arrives while the write is
    // still awaited is not missed.
    reply.template once<R>(responseCode, [&reply](const R &record) { reply.resolve(record); });
    failOnError(reply, errorKind);
    // Started before the write, so time spent writing counts against the bound.
    if (timeout)
        reply.startTimeout(*timeout, timeoutLogLine);
    co_await sendToRadioFrame(std::move(frame));
    co_return co_await reply.result();
}
