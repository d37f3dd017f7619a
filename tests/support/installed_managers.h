#pragma once

// Header only: the support library does not link the services.

#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"

#include <memory>

/** The connection and request managers, made and installed as the instances, as the application does. */
struct InstalledManagers
{
    std::unique_ptr<ConnectionManager> connections;
    std::unique_ptr<RequestManager> requests;

    void install()
    {
        connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(connections.get());
        requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(requests.get());
    }
    // The instances are let go of first, so nothing reaches a manager being destroyed.
    void uninstall()
    {
        RequestManager::setInstance(nullptr);
        ConnectionManager::setInstance(nullptr);
        requests.reset();
        connections.reset();
    }
};
