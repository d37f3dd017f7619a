#pragma once

#include <QObject>
#include <QStringList>

/** The debug log: every line goes to the console and to MemoryLogger. */
class AppLogger
{
public:
    static void logDebug(const QString &text);
};

/** The in-memory copy of the debug log that the debug-log screen shows: the newest 1000 lines. */
class MemoryLogger : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxLines = 1000;

    static MemoryLogger &instance();
    static void log(const QString &text);
    static void clear();
    static QStringList lines() { return instance().m_lines; }

Q_SIGNALS:
    /** Published after every change, with the whole list; no replay for later subscribers. */
    void logStream(const QStringList &lines);

private:
    QStringList m_lines;
};
