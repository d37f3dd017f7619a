/*
 * Holds one process-wide pointer to the installed restart. After a key change, run hands all the
 * work to that object, or without one reads the self info itself and passes it to the connection
 * manager.
 */
#include "services/manager/identity_restart.h"

#include "radio/logging/app_logger.h"
#include "services/manager/connection_manager.h"

namespace {
IdentityRestart *installedRestart = nullptr;
}

IdentityRestart *IdentityRestart::instance() { return installedRestart; }

void IdentityRestart::setInstance(IdentityRestart *restart) { installedRestart = restart; }

void IdentityRestart::clearInstance(IdentityRestart *restart)
{
    // An owner that clears late, after another has been installed, leaves its successor in place.
    if (installedRestart == restart)
        installedRestart = nullptr;
}

QCoro::Task<> IdentityRestart::run()
{
    AppLogger::logDebug(QStringLiteral("[IdentityRestart] the radio's identity changed"));
    if (IdentityRestart *restart = instance()) {
        QCoro::Task<> restarting = restart->restartForNewIdentity();
        co_await std::move(restarting);
        co_return;
    }
    ConnectionManager &manager = ConnectionManager::instance();
    QCoro::Task<SelfInfoResponse> reading = manager.connection().getSelfInfo();
    const SelfInfoResponse self = co_await std::move(reading);
    QCoro::Task<> switching = ConnectionManager::instance().setCurrentSelfInfo(self, true);
    co_await std::move(switching);
}
