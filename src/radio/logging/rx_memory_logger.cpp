/*
 * Keeps received packets in one process-wide bounded list and emits the whole list after an append
 * or a clear. Nothing here locks or changes thread, so calls belong on one thread.
 */
#include "radio/logging/rx_memory_logger.h"

#include "radio/utils/clock.h"

RxMemoryLogger &RxMemoryLogger::instance()
{
    static RxMemoryLogger logger;
    return logger;
}

void RxMemoryLogger::log(const LogRxDataPush &push, const Packet &packet)
{
    RxMemoryLogger &self = instance();
    self.m_entries.append(RxLogEntry{Clock::nowLocal(), push, packet});
    if (self.m_entries.size() > maxEntries)
        self.m_entries.removeFirst();
    Q_EMIT self.logStream(self.m_entries);
}

void RxMemoryLogger::clear()
{
    RxMemoryLogger &self = instance();
    self.m_entries.clear();
    Q_EMIT self.logStream(self.m_entries);
}
