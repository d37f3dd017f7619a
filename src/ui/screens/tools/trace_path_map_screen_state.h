#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the path trace on a map. */
class TracePathMapScreen
{
public:
    TracePathMapScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};
