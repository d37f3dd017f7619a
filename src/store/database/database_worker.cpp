#include "store/database/database_worker.h"

#include "store/database/store_errors.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>

struct DatabaseWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    quint64 posted = 0;
    bool stopRequested = false;
    bool aborted = false;
    std::function<void()> onStopped;
};

DatabaseWorker::DatabaseWorker(Opener opener, CommitListener onCommitted, HoldListener onHold, FreeProbe probe,
                               std::chrono::milliseconds probeEvery, UnwritableListener onUnwritable)
    : m_shared(std::make_shared<Shared>()), m_opener(std::move(opener)), m_onCommitted(std::move(onCommitted)),
      m_onHold(std::move(onHold)), m_probe(std::move(probe)), m_probeEvery(probeEvery),
      m_onUnwritable(std::move(onUnwritable))
{
    m_thread = std::thread([this] { loop(); });
}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->aborted = true;
    }
    m_shared->wake.notify_all();
    join();
}

quint64 DatabaseWorker::post(Job job)
{
    {
        std::lock_guard lock(m_shared->mutex);
        job.number = ++m_shared->posted;
        if (!m_shared->stopRequested && !m_shared->aborted) {
            const quint64 number = job.number;
            m_shared->jobs.push_back(std::move(job));
            m_shared->wake.notify_all();
            return number;
        }
    }
    const quint64 number = job.number;
    job.fail(std::make_exception_ptr(DatabaseClosedError()));
    return number;
}

void DatabaseWorker::stop(std::function<void()> onStopped)
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopRequested = true;
        m_shared->onStopped = std::move(onStopped);
    }
    m_shared->wake.notify_all();
}

void DatabaseWorker::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool DatabaseWorker::waitForAnswer(const std::function<void(std::function<void(bool)>)> &ask)
{
    struct Answer {
        bool given = false;
        bool value = false;
    };
    auto answer = std::make_shared<Answer>();
    std::weak_ptr<Shared> weak = m_shared;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [ask, answer, weak] {
            ask([answer, weak](bool value) {
                if (auto shared = weak.lock()) {
                    {
                        std::lock_guard lock(shared->mutex);
                        answer->given = true;
                        answer->value = value;
                    }
                    shared->wake.notify_all();
                }
            });
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait(lock, [&] { return answer->given || m_shared->aborted; });
    return answer->given && answer->value;
}

void DatabaseWorker::loop()
{
    std::unique_ptr<SqliteConnection> connection;
    std::exception_ptr openError;
    bool opened = false;
    bool held = false;
    std::chrono::steady_clock::time_point nextProbe;
    const auto setHeld = [&](bool value) {
        if (held == value)
            return;
        held = value;
        nextProbe = std::chrono::steady_clock::now() + m_probeEvery;
        if (m_onHold)
            m_onHold(value);
    };
    // Cheap: the write lock is taken and let go without the busy wait; nothing is read or written.
    const auto probeHold = [&] {
        nextProbe = std::chrono::steady_clock::now() + m_probeEvery;
        try {
            if (connection ? connection->writeLockFree() : (m_probe && m_probe()))
                setHeld(false);
        } catch (...) {
        }
    };
    const bool probes = m_probeEvery.count() > 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_shared->mutex);
            const auto due = [&] { return !m_shared->jobs.empty() || m_shared->stopRequested || m_shared->aborted; };
            if (held && probes) {
                if (!m_shared->wake.wait_until(lock, nextProbe, due)) {
                    lock.unlock();
                    probeHold();
                    continue;
                }
            } else {
                m_shared->wake.wait(lock, due);
            }
            if (m_shared->aborted || m_shared->jobs.empty())
                break;
            job = std::move(m_shared->jobs.front());
            m_shared->jobs.pop_front();
        }
        // Jobs that keep failing on the held file do not put off the next try.
        if (held && probes && std::chrono::steady_clock::now() >= nextProbe)
            probeHold();
        if (!opened) {
            opened = true;
            try {
                connection = m_opener();
            } catch (...) {
                openError = std::current_exception();
            }
            if (DatabaseInUseError::isInUse(openError)) {
                // Not final: the file is tried again by the next job, once the jobs that waited for
                // this opening have failed with it (each would otherwise wait out the busy time-out).
                const std::exception_ptr inUse = std::make_exception_ptr(DatabaseInUseError());
                std::deque<Job> waited;
                {
                    std::lock_guard lock(m_shared->mutex);
                    waited.swap(m_shared->jobs);
                }
                setHeld(true);
                job.fail(inUse);
                for (Job &other : waited)
                    other.fail(inUse);
                openError = nullptr;
                opened = false;
                continue;
            }
        }
        if (openError) {
            job.fail(openError);
            continue;
        }
        std::exception_ptr failure;
        try {
            job.run(*connection);
        } catch (...) {
            failure = std::current_exception();
        }
        if (DatabaseInUseError::isInUse(failure)) {
            setHeld(true);
            failure = std::make_exception_ptr(DatabaseInUseError());
        }
        // Told before the failure itself, so whoever meets the failure finds the file's state.
        if (connection->unwritable() && !connection->inTransaction() && m_onUnwritable)
            m_onUnwritable(*connection);
        if (failure)
            job.fail(failure);
        if (!connection->inTransaction()) {
            const TableChanges changes = connection->takeCommittedChanges();
            if (!changes.isEmpty())
                m_onCommitted(changes, job.number);
        }
        // A read may pass while the other program still holds the write lock: the hold ends when that is free.
        if (held && !failure)
            probeHold();
    }
    connection.reset();

    std::deque<Job> left;
    std::function<void()> onStopped;
    {
        std::lock_guard lock(m_shared->mutex);
        left.swap(m_shared->jobs);
        m_shared->aborted = true;
        onStopped = std::move(m_shared->onStopped);
    }
    for (Job &job : left)
        job.fail(std::make_exception_ptr(DatabaseClosedError()));
    if (onStopped)
        onStopped();
}
