#pragma once

#include <QList>

/**
 * A table's rows in id order, split where the clock they were stamped with went back: within a run
 * the clocks grow with the ids, so a search by id may read a row's clock as its place in time. Only
 * a clock set back between two inserts starts a run, so a table holds one run or a few.
 */
class ClockRuns
{
public:
    struct Run {
        qint64 firstId = 0;
        /** The latest clock of the run; a deleted row may have held it. */
        qint64 latest = 0;
    };

    bool isKnown() const { return m_known; }
    /** Known and empty: a table with no row yet. */
    void start()
    {
        forget();
        m_known = true;
    }
    /** Unknown until read again: a row came that the runs cannot place. */
    void forget() { *this = ClockRuns(); }
    /** A row written after every row so far; one whose id is not above theirs makes the runs unknown. */
    void add(qint64 id, qint64 timestamp)
    {
        if (!m_known)
            return;
        if (!m_runs.isEmpty() && id <= m_lastId) {
            forget();
            return;
        }
        if (m_runs.isEmpty() || timestamp < m_lastTimestamp)
            m_runs.append(Run{id, timestamp});
        else
            m_runs.last().latest = timestamp;
        m_lastId = id;
        m_lastTimestamp = timestamp;
    }
    /** The highest id added; 0 before the first. */
    qint64 lastId() const { return m_lastId; }
    const QList<Run> &runs() const { return m_runs; }

private:
    bool m_known = false;
    qint64 m_lastId = 0;
    qint64 m_lastTimestamp = 0;
    QList<Run> m_runs;
};
