#pragma once

#include <QCoro/QCoroTask>

/** Crash reporting: this build starts no reporter; start-up only reads the user's choice. */
class CrashReportManager
{
public:
    CrashReportManager() = delete;
    /** Reads is_auto_bug_reporting_enabled; the value is not used further on this platform. */
    static QCoro::Task<bool> init();
};
