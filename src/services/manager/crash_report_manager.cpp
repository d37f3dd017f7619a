#include "services/manager/crash_report_manager.h"

#include "store/preferences.h"

QCoro::Task<bool> CrashReportManager::init()
{
    co_return co_await Preferences::isAutoBugReportingEnabled().get();
}
