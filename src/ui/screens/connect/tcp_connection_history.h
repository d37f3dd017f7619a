#pragma once

#include "store/objects/tcp_connection_history_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

/**
 * The radios reached over TCP, as the connect screen lists them. Recording reads the stored list
 * afresh each time, so a connection that outlives its screen never writes back a list that another
 * screen has changed since.
 */
namespace TcpConnectionHistory {

/** Ordered by name, lower-cased (no name sorts as empty); only entries with name, host and port. */
QList<TcpConnectionHistoryEntry> listed(QList<TcpConnectionHistoryEntry> stored);
/** The list with host:port named as the radio now is, moved to the end; listed once. */
QList<TcpConnectionHistoryEntry> recorded(QList<TcpConnectionHistoryEntry> history, const QString &host, int port,
                                          const QString &name);

/** The stored list as listed(); empty when nothing is stored. */
QCoro::Task<QList<TcpConnectionHistoryEntry>> load();
QCoro::Task<> store(QList<TcpConnectionHistoryEntry> history);
/** A self-info answer came over host:port: remembers it under the radio's name. */
QCoro::Task<> record(QString host, int port, QString name);

} // namespace TcpConnectionHistory
