/*
 * Cuts each debug line to a fixed number of code points, hands it to the application's thread, and
 * there writes it to the console category and to a bounded in-memory list. The list is published
 * whole after each change. A console-only text is bounded the same way but skips the thread hop
 * and the list. The list and the cached clock offset have no lock, so the in-memory logger must be
 * called on the application's thread.
 */
#include "radio/logging/app_logger.h"

#include "radio/utils/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QThread>

#include <limits>

Q_LOGGING_CATEGORY(lcQuorvane, "quorvane")

namespace {
// "HH:mm:ss" in local time. The local offset changes only at a zone transition, which falls on a whole
// UTC minute: it is asked of the system once per minute, not once per line (the main thread's only).
QString localClockText(qint64 ms)
{
    static qint64 offsetMinute = std::numeric_limits<qint64>::min();
    static qint64 offsetMs = 0;
    // Rounds down for times before 1970 too: ms = -1 gives minute -1, where plain division would
    // give 0, the minute of ms = 0.
    const qint64 minute = ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
    if (minute != offsetMinute) {
        offsetMinute = minute;
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc()) * 1000;
    }
    constexpr qint64 day = 86'400'000;
    // The second modulo lifts a negative remainder into the day: a sum of -1000 becomes
    // 86,399,000, shown as 23:59:59.
    const qint64 msOfDay = ((ms + offsetMs) % day + day) % day;
    const int seconds = int(msOfDay / 1000);
    const int parts[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    QString text(8, QLatin1Char(':'));
    for (int i = 0; i < 3; ++i) {
        text[i * 3] = QLatin1Char(char('0' + parts[i] / 10));
        text[i * 3 + 1] = QLatin1Char(char('0' + parts[i] % 10));
    }
    return text;
}

qsizetype codePointLength(QStringView text, qsizetype position)
{
    const bool pair = text[position].isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate();
    return pair ? 2 : 1;
}

// Counted in code points, so an emoji is one character and is never cut in half.
QString boundedLogLine(const QString &text)
{
    // A text never has more code points than UTF-16 units, so a short size needs no counting.
    if (text.size() <= AppLogger::maxLineLength)
        return text;
    qsizetype position = 0;
    qsizetype kept = 0;
    while (position < text.size() && kept < AppLogger::maxLineLength) {
        position += codePointLength(text, position);
        ++kept;
    }
    qsizetype leftOut = 0;
    for (qsizetype rest = position; rest < text.size(); ++leftOut)
        rest += codePointLength(text, rest);
    // 400 emoji take 800 units but count as 400 characters, so the loop reaches the end and the
    // text stays whole.
    if (leftOut == 0)
        return text;
    const QString unit = leftOut == 1 ? QStringLiteral("character") : QStringLiteral("characters");
    return text.left(position) + QStringLiteral("\u2026 (%1 %2 left out)").arg(leftOut).arg(unit);
}

void writeLogLine(const QString &line)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The lambda holds its own copy of the line, since the caller may be gone when it runs.
        // The second pass is on the application's thread, so it goes on to write. The time stamp
        // is taken then, not at the first call.
        QMetaObject::invokeMethod(app, [line] { writeLogLine(line); }, Qt::QueuedConnection);
        return;
    }
    qCDebug(lcQuorvane).noquote() << line;
    MemoryLogger::log(line);
}
} // namespace

void AppLogger::logDebug(const QString &text) { writeLogLine(boundedLogLine(text)); }

void AppLogger::printToConsole(const QString &text) { qCDebug(lcQuorvane).noquote() << boundedLogLine(text); }

MemoryLogger &MemoryLogger::instance()
{
    static MemoryLogger logger;
    return logger;
}

void MemoryLogger::log(const QString &text)
{
    MemoryLogger &self = instance();
    self.m_lines.append(QLatin1Char('[') + localClockText(Clock::nowMs()) + QLatin1String("] ") + text);
    // A call adds one line, so removing one is enough to keep the limit.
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
