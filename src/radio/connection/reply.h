#pragma once

#include "radio/connection/exchange_queue.h"
#include "radio/event_emitter.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/completer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

/**
 * The waiting side of one command operation: its listeners, its time-out and its one-shot result.
 * Settling (reply, error, time-out, abort of its exchange) first removes every listener it holds, and
 * only the first settlement counts. Lives in the operation's coroutine frame.
 */
template <typename T = std::monostate>
class Reply
{
public:
    explicit Reply(EventEmitter &emitter, ExchangeTurn *turn = nullptr) : m_emitter(&emitter), m_turn(turn)
    {
        if (m_turn)
            m_turn->setAbortHandler([this](std::exception_ptr error) { abandon(error); });
    }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    ~Reply()
    {
        removeListeners();
        if (m_turn)
            m_turn->setAbortHandler({});
    }

    /** A listener that stays until the operation ends (for replies matched against the request). */
    template <typename R, typename F>
    void on(const EventKey &key, F handler)
    {
        add(key, m_emitter->on(key, [handler](const std::any &data) { handler(std::any_cast<const R &>(data)); }));
    }
    template <typename R, typename F>
    void once(const EventKey &key, F handler)
    {
        add(key, m_emitter->once(key, [handler](const std::any &data) { handler(std::any_cast<const R &>(data)); }));
    }
    /** For replies that carry no data (ok, no more messages, disabled). */
    template <typename F>
    void onceEmpty(const EventKey &key, F handler)
    {
        add(key, m_emitter->once(key, [handler](const std::any &) { handler(); }));
    }

    /** The error response fails the operation with the text "error". */
    void failOnErrorText(const EventKey &errorKey)
    {
        onceEmpty(errorKey, [this] { fail(TextError(QStringLiteral("error"))); });
    }
    /** The error response fails the operation with the radio's error code. */
    void failOnCompanionError(const EventKey &errorKey)
    {
        once<CompanionErrorException>(errorKey, [this](const CompanionErrorException &e) { fail(e); });
    }
    /**
     * The link going down completes the operation instead of failing it: a radio that restarts drops
     * the link. Only for operations shorter than the exchange bound, whose abort is then the link's.
     */
    void resolveOnLinkDown()
    {
        if (!m_turn)
            return;
        m_turn->setAbortHandler([this](std::exception_ptr) {
            // An error response decoded before the drop is still queued for its listener: it goes first.
            if (!m_context)
                m_context = std::make_unique<QObject>();
            QMetaObject::invokeMethod(m_context.get(), [this] { resolve(); }, Qt::QueuedConnection);
        });
    }
    /** Removes only the error listener (a remote request after its sent response). */
    void stopListening(const EventKey &key)
    {
        for (auto it = m_listeners.begin(); it != m_listeners.end();) {
            if (it->first == key) {
                m_emitter->off(it->first, it->second);
                it = m_listeners.erase(it);
            } else {
                ++it;
            }
        }
    }

    /** Starts the time-out now; when it passes first, the log line (if any) is written and "timeout" fails it. */
    void startTimeout(std::chrono::milliseconds duration, QString logLine = {})
    {
        after(duration, [this, logLine] {
            if (m_result.isDone())
                return;
            if (!logLine.isEmpty())
                AppLogger::logDebug(logLine);
            abandon(std::make_exception_ptr(TextError(QStringLiteral("timeout"))));
        });
    }

    /** Runs the action once the duration has passed, unless the reply is gone by then. */
    template <typename F>
    void after(std::chrono::milliseconds duration, F action)
    {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, action);
        timer->start(Clock::scaled(duration));
        m_timers.push_back(std::move(timer));
    }

    /** Settles with the radio's answer. */
    void resolve(T value = T{})
    {
        if (m_result.isDone())
            return;
        if (m_turn)
            m_turn->answered();
        removeListeners();
        m_result.complete(std::move(value));
    }
    /** Fails with what the radio answered (its error response, a refusal, an answer that does not read). */
    template <typename E>
    void fail(E error)
    {
        fail(std::make_exception_ptr(std::move(error)));
    }
    void fail(std::exception_ptr error)
    {
        if (m_result.isDone())
            return;
        if (m_turn)
            m_turn->answered();
        abandon(std::move(error));
    }
    /** Settles without an answer from the radio: a time-out, or the exchange's abort. */
    void abandon(std::exception_ptr error)
    {
        if (m_result.isDone())
            return;
        removeListeners();
        m_result.fail(std::move(error));
    }
    bool isDone() const { return m_result.isDone(); }

    /** The operation's outcome: its value, or its failure rethrown. */
    using ResultTask = std::conditional_t<std::is_same_v<T, std::monostate>, QCoro::Task<>, QCoro::Task<T>>;
    ResultTask result()
    {
        auto value = co_await m_result.wait();
        if constexpr (std::is_same_v<T, std::monostate>)
            co_return;
        else
            co_return std::move(*value);
    }

private:
    void add(const EventKey &key, EventListenerPtr listener)
    {
        if (m_result.isDone())
            m_emitter->off(key, listener);
        else
            m_listeners.append({key, std::move(listener)});
    }
    void removeListeners()
    {
        if (m_emitter)
            for (const auto &[key, listener] : m_listeners)
                m_emitter->off(key, listener);
        m_listeners.clear();
    }

    QPointer<EventEmitter> m_emitter;
    ExchangeTurn *m_turn;
    QList<std::pair<EventKey, EventListenerPtr>> m_listeners;
    std::vector<std::unique_ptr<QTimer>> m_timers;
    // Receives the deferred settlements; going with the reply, it takes them along.
    std::unique_ptr<QObject> m_context;
    Completer<T> m_result;
};
