#pragma once

#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <variant>

/**
 * Runs one kind of work on the main loop, one run at a time, for requests that may come far faster
 * than the work can be done (a flood of pushes). Requests are keyed: while a run goes, each key waits
 * at most once, and a later request for a waiting key only replaces its value; a request for the key
 * that runs marks it to run once more. So the work done and the memory held follow the number of
 * distinct keys, never the number of requests. Beyond `maxWaiting` distinct keys new ones are dropped.
 */
template <typename V = std::monostate>
class RunCoalescer
{
public:
    using Work = std::function<QCoro::Task<>(QByteArray key, V value)>;

    RunCoalescer(QString what, Work work, qsizetype maxWaiting = 1024)
        : m_state(std::make_shared<State>(State{std::move(what), std::move(work), maxWaiting}))
    {
    }
    ~RunCoalescer()
    {
        // A run under way ends by itself; nothing waiting starts after its owner is gone.
        m_state->order.clear();
        m_state->values.clear();
    }
    RunCoalescer(const RunCoalescer &) = delete;
    RunCoalescer &operator=(const RunCoalescer &) = delete;

    /** False when the request was dropped because too many distinct keys wait. */
    bool request(const QByteArray &key = {}, V value = {})
    {
        State &s = *m_state;
        if (auto it = s.values.find(key); it != s.values.end()) {
            *it = std::move(value);
            return true;
        }
        if (s.order.size() >= s.maxWaiting) {
            if (!s.dropping)
                AppLogger::logDebug(QStringLiteral("[RunCoalescer] too many waiting for %1; later ones are dropped").arg(s.what));
            s.dropping = true;
            return false;
        }
        s.order.append(key);
        s.values.insert(key, std::move(value));
        if (!s.running) {
            s.running = true;
            detachTask(drain(m_state), s.what);
        }
        return true;
    }

    /** Whether a run goes or one waits. */
    bool isBusy() const { return m_state->running; }
    qsizetype waiting() const { return m_state->order.size(); }

private:
    struct State {
        QString what;
        Work work;
        qsizetype maxWaiting;
        QList<QByteArray> order{};
        QHash<QByteArray, V> values{};
        bool running = false;
        bool dropping = false;
    };

    static QCoro::Task<> drain(std::shared_ptr<State> state)
    {
        while (!state->order.isEmpty()) {
            const QByteArray key = state->order.takeFirst();
            V value = state->values.take(key);
            try {
                QCoro::Task<> run = state->work(key, std::move(value));
                co_await std::move(run);
            } catch (const std::exception &e) {
                AppLogger::logDebug(QStringLiteral("[RunCoalescer] %1 failed: %2").arg(state->what, errorText(e)));
            }
        }
        // Said again only after the backlog has cleared, not once per run while it lasts.
        state->dropping = false;
        state->running = false;
    }

    std::shared_ptr<State> m_state;
};
