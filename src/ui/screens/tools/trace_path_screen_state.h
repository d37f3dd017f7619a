#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the manual path trace. */
class TracePathScreen
{
public:
    TracePathScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};
