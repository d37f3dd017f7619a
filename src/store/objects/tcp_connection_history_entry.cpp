/*
 * Reads and writes one remembered TCP connection as JSON, filling the members by position.
 */
#include "store/objects/tcp_connection_history_entry.h"

#include "radio/utils/json_util.h"

TcpConnectionHistoryEntry TcpConnectionHistoryEntry::fromJson(const QJsonObject &json)
{
    return {JsonUtil::optionalString(json, QStringLiteral("name")), JsonUtil::optionalString(json, QStringLiteral("host")),
            JsonUtil::optionalString(json, QStringLiteral("port"))};
}

OrderedJson TcpConnectionHistoryEntry::toJson() const
{
    // A null read earlier is dropped here: {"name": null, "host": "a"} comes back as {"host":
    // "a"}.
    OrderedJson json = OrderedJson::object();
    if (name)
        json.insert(QStringLiteral("name"), *name);
    if (host)
        json.insert(QStringLiteral("host"), *host);
    if (port)
        json.insert(QStringLiteral("port"), *port);
    return json;
}
