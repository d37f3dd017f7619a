/*
 * Reads, updates and writes the stored list of TCP connections. listed and recorded are plain
 * functions on a list, and record chains them: load, which sorts and filters, then recorded, then
 * store. What record writes back is therefore the filtered list, and entries lacking a field drop
 * out of storage then.
 */
#include "ui/screens/connect/tcp_connection_history.h"

#include "store/preferences.h"

#include <algorithm>

QList<TcpConnectionHistoryEntry> TcpConnectionHistory::listed(QList<TcpConnectionHistoryEntry> stored)
{
    // The sort is stable, so entries with equal names keep their stored order; "beta" comes after
    // "Alpha" because case is ignored.
    std::stable_sort(stored.begin(), stored.end(), [](const auto &a, const auto &b) {
        return a.name.value_or(QString()).toLower() < b.name.value_or(QString()).toLower();
    });
    stored.removeIf([](const TcpConnectionHistoryEntry &entry) { return !entry.name || !entry.host || !entry.port; });
    return stored;
}

QList<TcpConnectionHistoryEntry> TcpConnectionHistory::recorded(QList<TcpConnectionHistoryEntry> history,
                                                                const QString &host, int port, const QString &name)
{
    const QString portText = QString::number(port);
    const auto same = [&](const TcpConnectionHistoryEntry &entry) {
        // An entry whose host or port is unset does not match, as an empty optional differs from a
        // string.
        return entry.host == host && entry.port == portText;
    };
    const auto found = std::find_if(history.cbegin(), history.cend(), same);
    // Copied before removeIf, which invalidates the iterator; starting from the old entry keeps
    // whatever else it holds.
    TcpConnectionHistoryEntry entry = found != history.cend() ? *found : TcpConnectionHistoryEntry{};
    entry.name = name;
    entry.host = host;
    entry.port = portText;
    // Removes every match, so duplicates of the same host and port shrink to the one appended
    // below.
    history.removeIf(same);
    history.append(entry);
    return history;
}

QCoro::Task<QList<TcpConnectionHistoryEntry>> TcpConnectionHistory::load()
{
    QCoro::Task<std::optional<QList<TcpConnectionHistoryEntry>>> reading = readOrDefault(Preferences::tcpConnectionHistory());
    const std::optional<QList<TcpConnectionHistoryEntry>> stored = co_await std::move(reading);
    co_return stored ? listed(*stored) : QList<TcpConnectionHistoryEntry>{};
}

QCoro::Task<> TcpConnectionHistory::store(QList<TcpConnectionHistoryEntry> history)
{
    co_await Preferences::tcpConnectionHistory().set(history);
}

// The parameters are taken by value because the coroutine outlives the call that starts it.
QCoro::Task<> TcpConnectionHistory::record(QString host, int port, QString name)
{
    const QList<TcpConnectionHistoryEntry> history = co_await load();
    const QList<TcpConnectionHistoryEntry> updated = recorded(history, host, port, name);
    co_await store(updated);
}
