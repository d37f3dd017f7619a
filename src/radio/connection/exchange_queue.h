#pragma once

#include "radio/utils/completer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

class ExchangeQueue;

/** What its asker's stop does to a remote request once the radio has taken it (its sent response came). */
enum class OnceTaken {
    /** The wait ends with its asker: only the asking screen wanted the answer. */
    StopEnds,
    /** The answer is still taken: what it brings outlives the screen (a change's outcome, a found path). */
    AnswerKept,
};

/**
 * The right to one command exchange with the radio. Replies carry no request id, so only the holder
 * of the turn may have a command in flight; the turn ends when it is released or destroyed, or when
 * the exchange bound passes without a reply, which aborts the holder with "timeout".
 */
class ExchangeTurn
{
public:
    ExchangeTurn() = default;
    ExchangeTurn(ExchangeTurn &&other) noexcept = default;
    ExchangeTurn &operator=(ExchangeTurn &&other) noexcept;
    ExchangeTurn(const ExchangeTurn &) = delete;
    ExchangeTurn &operator=(const ExchangeTurn &) = delete;
    ~ExchangeTurn() { release(); }

    bool isHeld() const;
    /** Ends the exchange; the next queued operation starts. Safe to call more than once. */
    void release();
    /**
     * Ends the exchange, but the holder still waits on the link (a remote answer): the link going
     * down still aborts it, until the turn is destroyed; its stop does too, unless the answer is kept.
     */
    void releaseToLink(OnceTaken onceTaken = OnceTaken::StopEnds);
    /** The radio answered the exchange's last command: its end from now on leaves no answer on its way. */
    void answered();
    /** A reply arrived: the exchange bound starts again (long exchanges such as the contact download). */
    void touch();
    /** Called when the bound passes, the link goes down or the request is cancelled while the exchange is held. */
    void setAbortHandler(std::function<void(std::exception_ptr)> handler);

    struct State;

private:
    friend class ExchangeQueue;
    explicit ExchangeTurn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

/** FIFO of command exchanges; at most one is held at a time. */
class ExchangeQueue
{
public:
    /** Operations without a time-out of their own give up after this long without a reply. */
    static constexpr std::chrono::milliseconds defaultBound{30000};

    explicit ExchangeQueue(std::chrono::milliseconds bound = defaultBound);
    ~ExchangeQueue();

    /**
     * Waits for the turn; fails with the link's failure when the link goes down meanwhile. A stop
     * (its asker gone) leaves the queue, or aborts the exchange with CancelledException once held.
     */
    QCoro::Task<ExchangeTurn> acquire(std::stop_token stop = {});
    /**
     * Takes the turn of an exchange that ended (stopped, timed out, released, its bound passed)
     * while the radio still owes its last command an answer, with that command's code: the radio
     * answers in order, so whoever holds it next would take that answer. Not called for the turn it
     * was handed, nor when the link went down. Without a handler such a turn is given back at once.
     */
    void onEndedUnanswered(std::function<void(ExchangeTurn turn, int commandCode)> handler);
    /** The held exchange wrote a command frame of this code; the radio owes it an answer. */
    void sent(int commandCode);
    /**
     * The link went down: the held exchange and every holder still waiting on the link are aborted,
     * and every queued one fails at once.
     */
    void failAll(std::exception_ptr error);

    bool isBusy() const;
    int queuedCount() const;
    /** Holders that gave the turn back and still wait on the link for a remote answer. */
    int onLinkCount() const;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
