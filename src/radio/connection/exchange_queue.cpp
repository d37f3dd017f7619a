#include "radio/connection/exchange_queue.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/clock.h"

struct ExchangeQueue::Core : std::enable_shared_from_this<ExchangeQueue::Core> {
    std::chrono::milliseconds bound;
    // Held, or handed to a waiter whose coroutine has not resumed yet.
    bool busy = false;
    // The owner is gone: a waiter that was handed the turn must not go on to use it.
    bool closed = false;
    std::shared_ptr<ExchangeTurn::State> active;
    QList<Completer<bool>> waiting;

    void next();
};

struct ExchangeTurn::State {
    std::weak_ptr<ExchangeQueue::Core> core;
    std::function<void(std::exception_ptr)> abort;
    std::unique_ptr<QTimer> bound;
    bool held = true;

    void end()
    {
        if (!held)
            return;
        held = false;
        abort = nullptr;
        bound.reset();
        if (auto c = core.lock()) {
            if (c->active.get() == this) {
                c->active.reset();
                c->busy = false;
                c->next();
            }
        }
    }

    void abortWith(std::exception_ptr error)
    {
        auto handler = std::move(abort);
        end();
        if (handler)
            handler(error);
    }
};

void ExchangeQueue::Core::next()
{
    while (!busy && !waiting.isEmpty()) {
        // A waiter that already failed (link down) gives its place to the next.
        if (waiting.takeFirst().complete(true))
            busy = true;
    }
}

ExchangeTurn &ExchangeTurn::operator=(ExchangeTurn &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

bool ExchangeTurn::isHeld() const { return m_state && m_state->held; }

void ExchangeTurn::release()
{
    if (auto state = std::move(m_state))
        state->end();
}

void ExchangeTurn::touch()
{
    if (m_state && m_state->bound)
        m_state->bound->start();
}

void ExchangeTurn::setAbortHandler(std::function<void(std::exception_ptr)> handler)
{
    if (m_state && m_state->held)
        m_state->abort = std::move(handler);
}

ExchangeQueue::ExchangeQueue(std::chrono::milliseconds bound) : m_core(std::make_shared<Core>())
{
    m_core->bound = bound;
}

ExchangeQueue::~ExchangeQueue()
{
    m_core->closed = true;
    failAll(std::make_exception_ptr(DeviceNotConnectedException()));
}

QCoro::Task<ExchangeTurn> ExchangeQueue::acquire()
{
    // Only shared state is touched after the wait: the queue's owner may be gone by then.
    std::shared_ptr<Core> core = m_core;
    if (core->busy || !core->waiting.isEmpty()) {
        Completer<bool> turn;
        core->waiting.append(turn);
        co_await turn.wait();   // rethrows the link's failure; on success the turn is reserved for us
        if (core->closed)
            throw DeviceNotConnectedException();
    } else {
        core->busy = true;
    }
    auto state = std::make_shared<ExchangeTurn::State>();
    state->core = core;
    state->bound = std::make_unique<QTimer>();
    state->bound->setSingleShot(true);
    state->bound->setInterval(Clock::scaled(core->bound));
    std::weak_ptr<ExchangeTurn::State> weak = state;
    QObject::connect(state->bound.get(), &QTimer::timeout, [weak] {
        if (auto s = weak.lock())
            s->abortWith(std::make_exception_ptr(TextError(QStringLiteral("timeout"))));
    });
    state->bound->start();
    core->active = state;
    co_return ExchangeTurn(state);
}

void ExchangeQueue::failAll(std::exception_ptr error)
{
    const QList<Completer<bool>> waiting = std::exchange(m_core->waiting, {});
    for (Completer<bool> waiter : waiting)
        waiter.fail(error);
    if (auto active = m_core->active)
        active->abortWith(error);
}

bool ExchangeQueue::isBusy() const { return m_core->busy; }

int ExchangeQueue::queuedCount() const { return int(m_core->waiting.size()); }
