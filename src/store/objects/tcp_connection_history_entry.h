#pragma once

#include "radio/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

/** A radio the user reached over TCP, remembered for the connect screen. */
struct TcpConnectionHistoryEntry {
    std::optional<QString> name;   // the radio's advertised name when last reached
    std::optional<QString> host;   // as the user typed it
    std::optional<QString> port;   // decimal text

    /** Each key a string, null or missing; any other kind fails with FormatError. */
    static TcpConnectionHistoryEntry fromJson(const QJsonObject &json);
    /** Only the present keys, in the order name, host, port. */
    OrderedJson toJson() const;

    bool operator==(const TcpConnectionHistoryEntry &) const = default;
};
