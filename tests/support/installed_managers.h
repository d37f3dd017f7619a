#pragma once

// Header only: the support library does not link the services.

#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "services/manager/request_manager.h"

#include <memory>

/**
 * The connection and request managers and the message keeper, made and installed as the instances,
 * as the application does: nothing one test kept reaches the next.
 */
struct InstalledManagers
{
    std::unique_ptr<ConnectionManager> connections;
    std::unique_ptr<RequestManager> requests;
    std::unique_ptr<MessageKeeper> keeper;

    void install()
    {
        connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(connections.get());
        requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(requests.get());
        keeper = std::make_unique<MessageKeeper>();
        MessageKeeper::setInstance(keeper.get());
    }
    // The instances are let go of first, so nothing reaches a manager being destroyed.
    void uninstall()
    {
        MessageKeeper::setInstance(nullptr);
        RequestManager::setInstance(nullptr);
        ConnectionManager::setInstance(nullptr);
        keeper.reset();
        requests.reset();
        connections.reset();
    }
};
