#pragma once

#include "store/database/sqlite_connection.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

/**
 * The thread that owns one database file's connection and runs its statements one at a time. The
 * file is opened before the first job runs; when opening fails, every job fails with that failure.
 * Everything it hands back goes to the main loop by queued calls; the main loop never waits on it.
 */
class DatabaseWorker
{
public:
    struct Job {
        /** Runs on the worker; it posts its own result. A failure it throws goes to fail. */
        std::function<void(SqliteConnection &)> run;
        /** Posts the failure to the main loop; may be called on either thread. */
        std::function<void(std::exception_ptr)> fail;
        /** Its place in the order of posting, given by post. */
        quint64 number = 0;
    };
    using Opener = std::function<std::unique_ptr<SqliteConnection>()>;
    /** The changes a job committed, with the job's number: a reader posted after it has seen them. */
    using CommitListener = std::function<void(const TableChanges &, quint64 jobNumber)>;
    /** Called on the worker when another program starts (true) or stops (false) holding the file. */
    using HoldListener = std::function<void(bool held)>;
    /** On the worker, while the file is held and not open: whether it is free now, without waiting. */
    using FreeProbe = std::function<bool()>;
    /** On the worker, after a job that left the file unwritable, with no transaction open. */
    using UnwritableListener = std::function<void(SqliteConnection &)>;

    /** State the opening shares with the main loop while it waits for an answer from there. */
    struct Waiter;

    /**
     * An opening that fails because another program holds the file is no final failure: the jobs
     * waiting for it fail with it, and the next job opens again. While the file is held the worker
     * tries it every `probeEvery` by itself (`probe` before it is open), so the end of a hold is
     * noticed though nobody runs a statement; zero tries it only with the jobs.
     */
    DatabaseWorker(Opener opener, CommitListener onCommitted, HoldListener onHold = {}, FreeProbe probe = {},
                   std::chrono::milliseconds probeEvery = std::chrono::milliseconds(0),
                   UnwritableListener onUnwritable = {});
    /** Stops at once: jobs not started fail as closed; a question still open counts as no. */
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    /** Queues the job; gives its number, one more than the job posted before it. */
    quint64 post(Job job);
    /** Runs the jobs already queued, closes the connection, then calls onStopped on the worker. */
    void stop(std::function<void()> onStopped);
    /** Waits for the thread's end; only after stop's callback ran, so it does not block. */
    void join();

    /**
     * On the worker: posts ask to the main loop, which calls the given answer function once, and
     * blocks the worker until it does. The answer is false when the worker is destroyed meanwhile.
     */
    bool waitForAnswer(const std::function<void(std::function<void(bool)>)> &ask);

private:
    void loop();

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    Opener m_opener;
    CommitListener m_onCommitted;
    HoldListener m_onHold;
    FreeProbe m_probe;
    std::chrono::milliseconds m_probeEvery;
    UnwritableListener m_onUnwritable;
    std::thread m_thread;
};
