/*
 * Start-up step that awaits one stored preference and hands its value to the caller.
 */
#include "services/manager/crash_report_manager.h"

#include "store/preferences.h"

QCoro::Task<bool> CrashReportManager::init()
{
    QCoro::Task<bool> reading = readOrDefault(Preferences::isAutoBugReportingEnabled());
    const bool enabled = co_await std::move(reading);
    co_return enabled;
}
