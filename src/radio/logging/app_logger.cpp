#include "radio/logging/app_logger.h"

#include "radio/utils/clock.h"

#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcQuorvane, "quorvane")

void AppLogger::logDebug(const QString &text)
{
    qCDebug(lcQuorvane).noquote() << text;
    MemoryLogger::log(text);
}

MemoryLogger &MemoryLogger::instance()
{
    static MemoryLogger logger;
    return logger;
}

void MemoryLogger::log(const QString &text)
{
    MemoryLogger &self = instance();
    const QString time = Clock::nowLocal().toString(QStringLiteral("HH:mm:ss"));
    self.m_lines.append(QLatin1Char('[') + time + QLatin1String("] ") + text);
    if (self.m_lines.size() > maxLines)
        self.m_lines.removeFirst();
    Q_EMIT self.logStream(self.m_lines);
}

void MemoryLogger::clear()
{
    MemoryLogger &self = instance();
    self.m_lines.clear();
    Q_EMIT self.logStream(self.m_lines);
}
