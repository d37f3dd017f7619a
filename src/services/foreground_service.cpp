/*
 * Passes connection changes on to one process-wide runner as status text, and stops that runner
 * from onDestroy. The runner has to be registered with setInstance first; until then an update
 * only yields a failure text, which is logged, and stopping does nothing.
 */
#include "services/foreground_service.h"

#include "radio/logging/app_logger.h"

#include <memory>

namespace {
// Not owned: setInstance only stores the pointer, so replace or clear it before the runner is
// deleted.
ForegroundServiceRunner *g_runner = nullptr;

QString update(const QString &text)
{
    if (!g_runner)
        return QStringLiteral("The service is not started.");
    return g_runner->updateService(QStringLiteral("Quorvane"), text);
}
} // namespace

ForegroundServiceRunner *ForegroundServiceRunner::instance() { return g_runner; }

void ForegroundServiceRunner::setInstance(ForegroundServiceRunner *runner) { g_runner = runner; }

void ForegroundTaskHandler::onReceiveData(const QVariantMap &data)
{
    const QString type = data.value(QStringLiteral("type")).toString();
    QString failure;
    if (type == QLatin1String("connected"))
        failure = update(QStringLiteral("Connected: ") + data.value(QStringLiteral("device_name")).toString());
    else if (type == QLatin1String("disconnected"))
        failure = update(QStringLiteral("Disconnected"));
    else
        return;
    // A service that is not running answers with a failed result, which changes nothing.
    if (!failure.isEmpty())
        AppLogger::logDebug(QStringLiteral("[ForegroundTaskHandler] ") + failure);
}

void ForegroundTaskHandler::onDestroy()
{
    if (g_runner)
        g_runner->stopService();
}

ForegroundTaskHandler *startCallback()
{
    // Keeps ownership of the handler. Each call deletes the previous one, so a pointer from an
    // earlier call must not be used afterwards.
    static std::unique_ptr<ForegroundTaskHandler> handler;
    handler = std::make_unique<ForegroundTaskHandler>();
    return handler.get();
}
