#include "radio/connection/exchange_queue.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/clock.h"

#include <algorithm>
#include <optional>

struct ExchangeQueue::Core : std::enable_shared_from_this<ExchangeQueue::Core> {
    std::chrono::milliseconds bound;
    // Held, or handed to a waiter whose coroutine has not resumed yet.
    bool busy = false;
    // The owner is gone: a waiter that was handed the turn must not go on to use it.
    bool closed = false;
    std::shared_ptr<ExchangeTurn::State> active;
    QList<Completer<bool>> waiting;
    // Holders that gave the turn back but still wait on the link.
    QList<std::weak_ptr<ExchangeTurn::State>> onLink;
    std::function<void(ExchangeTurn, int)> unanswered;

    void next();
    /** The held exchange's state, its bound running; the caller has made the queue busy. */
    std::shared_ptr<ExchangeTurn::State> begin();
};

struct ExchangeTurn::State {
    std::weak_ptr<ExchangeQueue::Core> core;
    std::function<void(std::exception_ptr)> abort;
    std::unique_ptr<QTimer> bound;
    std::optional<std::stop_callback<std::function<void()>>> cancel;
    bool held = true;
    bool onLink = false;
    // The code of the last command frame written in this exchange, and whether the radio has answered it.
    std::optional<int> sentCode;
    bool answered = false;
    // The read behind an unanswered command: its own end hands nothing on.
    bool fence = false;

    void giveBack()
    {
        held = false;
        bound.reset();
        if (auto c = core.lock()) {
            if (c->active.get() == this) {
                c->active.reset();
                c->busy = false;
                c->next();
            }
        }
    }

    /**
     * The radio still owes the held exchange its answer (a stop, a time-out, the bound): the turn
     * goes on to the unanswered handler, not to the next in the queue. False when nothing is owed.
     */
    bool handOn()
    {
        std::shared_ptr<ExchangeQueue::Core> c = core.lock();
        if (fence || !sentCode || answered || !c || !c->unanswered || c->active.get() != this)
            return false;
        const int code = *sentCode;
        held = false;
        bound.reset();
        std::shared_ptr<State> next = c->begin();
        next->fence = true;
        c->unanswered(ExchangeTurn(next), code);
        return true;
    }

    /** Ends the exchange; a link that went down forgets what the radio owed. */
    void end(bool linkDown = false)
    {
        if (!held && !onLink)
            return;
        onLink = false;
        abort = nullptr;
        if (held && (linkDown || !handOn()))
            giveBack();
    }

    void abortWith(std::exception_ptr error, bool linkDown = false)
    {
        auto handler = std::move(abort);
        end(linkDown);
        if (handler)
            handler(error);
    }
};

std::shared_ptr<ExchangeTurn::State> ExchangeQueue::Core::begin()
{
    auto state = std::make_shared<ExchangeTurn::State>();
    state->core = weak_from_this();
    state->bound = std::make_unique<QTimer>();
    state->bound->setSingleShot(true);
    state->bound->setInterval(Clock::scaled(bound));
    std::weak_ptr<ExchangeTurn::State> weak = state;
    QObject::connect(state->bound.get(), &QTimer::timeout, [weak] {
        if (auto s = weak.lock())
            s->abortWith(std::make_exception_ptr(ExchangeBoundTimeout()));
    });
    state->bound->start();
    active = state;
    return state;
}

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

void ExchangeTurn::releaseToLink(OnceTaken onceTaken)
{
    if (!m_state || !m_state->held)
        return;
    m_state->onLink = true;
    m_state->answered = true;
    // The radio is given back; an answer kept is still taken after its asker went.
    if (onceTaken == OnceTaken::AnswerKept)
        m_state->cancel.reset();
    if (auto c = m_state->core.lock()) {
        c->onLink.removeIf([](const std::weak_ptr<State> &s) { return s.expired(); });
        c->onLink.append(m_state);
    }
    m_state->giveBack();
}

void ExchangeTurn::answered()
{
    if (m_state)
        m_state->answered = true;
}

void ExchangeTurn::touch()
{
    if (m_state && m_state->bound)
        m_state->bound->start();
}

void ExchangeTurn::setAbortHandler(std::function<void(std::exception_ptr)> handler)
{
    if (m_state && (m_state->held || m_state->onLink))
        m_state->abort = std::move(handler);
}

ExchangeQueue::ExchangeQueue(std::chrono::milliseconds bound) : m_core(std::make_shared<Core>())
{
    m_core->bound = bound;
}

ExchangeQueue::~ExchangeQueue()
{
    m_core->closed = true;
    m_core->unanswered = nullptr;
    failAll(std::make_exception_ptr(DeviceNotConnectedException()));
}

QCoro::Task<ExchangeTurn> ExchangeQueue::acquire(std::stop_token stop)
{
    // Only shared state is touched after the wait: the queue's owner may be gone by then.
    std::shared_ptr<Core> core = m_core;
    if (stop.stop_requested())
        throw CancelledException();
    if (core->busy || !core->waiting.isEmpty()) {
        Completer<bool> turn;
        core->waiting.append(turn);
        {
            std::stop_callback leave(stop, [turn]() mutable { turn.fail(CancelledException()); });
            co_await turn.wait();   // rethrows the link's failure; on success the turn is reserved for us
        }
        if (core->closed)
            throw DeviceNotConnectedException();
        if (stop.stop_requested()) {
            // Handed the turn as its asker went: the next one takes it.
            core->busy = false;
            core->next();
            throw CancelledException();
        }
    } else {
        core->busy = true;
    }
    std::shared_ptr<ExchangeTurn::State> state = core->begin();
    std::weak_ptr<ExchangeTurn::State> weak = state;
    state->cancel.emplace(std::move(stop), [weak] {
        if (auto s = weak.lock())
            s->abortWith(std::make_exception_ptr(CancelledException()));
    });
    co_return ExchangeTurn(state);
}

void ExchangeQueue::failAll(std::exception_ptr error)
{
    const QList<Completer<bool>> waiting = std::exchange(m_core->waiting, {});
    for (Completer<bool> waiter : waiting)
        waiter.fail(error);
    if (auto active = m_core->active)
        active->abortWith(error, true);
    for (const std::weak_ptr<ExchangeTurn::State> &each : std::exchange(m_core->onLink, {}))
        if (auto waiter = each.lock())
            waiter->abortWith(error, true);
}

void ExchangeQueue::onEndedUnanswered(std::function<void(ExchangeTurn, int)> handler)
{
    m_core->unanswered = std::move(handler);
}

void ExchangeQueue::sent(int commandCode)
{
    if (m_core->active && m_core->active->held) {
        m_core->active->sentCode = commandCode;
        m_core->active->answered = false;
    }
}

bool ExchangeQueue::isBusy() const { return m_core->busy; }

int ExchangeQueue::onLinkCount() const
{
    return int(std::count_if(m_core->onLink.cbegin(), m_core->onLink.cend(), [](const std::weak_ptr<ExchangeTurn::State> &each) {
        const std::shared_ptr<ExchangeTurn::State> state = each.lock();
        return state && state->onLink;
    }));
}

int ExchangeQueue::queuedCount() const { return int(m_core->waiting.size()); }
