#pragma once

#include <QString>
#include <QVariantMap>

/**
 * The platform's foreground-service runner, as the task handler sees it. Linux has none: no code
 * of this build starts a service, so every call reports that the service is not started.
 */
class ForegroundServiceRunner
{
public:
    virtual ~ForegroundServiceRunner() = default;
    /** Empty on success, else the runner's failure text. */
    virtual QString updateService(const QString &title, const QString &text) = 0;
    virtual void stopService() = 0;

    /** The installed runner; without one the service counts as not started. */
    static ForegroundServiceRunner *instance();
    static void setInstance(ForegroundServiceRunner *runner);
};

/** Sets the foreground service's text from the application's data, and stops it when the task ends. */
class ForegroundTaskHandler
{
public:
    /** "connected" shows "Connected: " + device_name, "disconnected" "Disconnected"; anything else nothing. */
    void onReceiveData(const QVariantMap &data);
    void onDestroy();
};

/** The entry of the service's background task: installs a new handler. */
ForegroundTaskHandler *startCallback();
