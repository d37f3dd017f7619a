#pragma once

#include <QObject>
#include <QStringList>

/**
 * The debug log: every line goes to the console and to MemoryLogger. A line longer than
 * maxLineLength characters keeps its head, then "…" and how many characters were left out, since
 * names and texts from a peer or a server can be as long as a frame or a body.
 */
class AppLogger
{
public:
    static constexpr qsizetype maxLineLength = 500;

    static void logDebug(const QString &text);
    /** A text for the console alone (a failure printed once more), bounded as every line is. */
    static void printToConsole(const QString &text);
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
