#pragma once

#include "radio/packets/pushes.h"
#include "radio/quorvane/packet.h"

#include <QDateTime>
#include <QList>
#include <QObject>

/** One packet the radio heard: when it was logged, the receive-log push and its parsed packet. */
struct RxLogEntry {
    QDateTime time{};
    LogRxDataPush push{};
    Packet packet{};
};

/** The receive log in memory, for the receive-log screen: the newest 500 heard packets, oldest first. */
class RxMemoryLogger : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxEntries = 500;

    static RxMemoryLogger &instance();
    /** Appends an entry stamped with the local time now, drops the oldest beyond 500, and publishes. */
    static void log(const LogRxDataPush &push, const Packet &packet);
    /** Empties the log and publishes, even when it was empty. */
    static void clear();
    static QList<RxLogEntry> memoryLogs() { return instance().m_entries; }

Q_SIGNALS:
    /** Published after every change, with the whole list; no replay for later subscribers. */
    void logStream(const QList<RxLogEntry> &entries);

private:
    QList<RxLogEntry> m_entries;
};
