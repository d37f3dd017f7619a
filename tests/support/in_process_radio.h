#pragma once

// Header only: the support library does not link the services.

#include "fake_connection.h"
#include "fake_radio.h"
#include "installed_managers.h"
#include "test_util.h"

#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"

#include <memory>

/**
 * The application's managers on a fake radio plugged in-process, with the own identity's database
 * open and the dialog and navigation hosts installed: what a screen state's test stands on.
 */
struct InProcessRadio
{
    std::unique_ptr<FakeRadio> radio = std::make_unique<FakeRadio>();
    std::unique_ptr<FakeConnection> link;
    InstalledManagers managers;

    /** Connects and opens the database; the radio is arranged before or after. */
    void install(QObject *hostParent)
    {
        DialogHost::setInstance(new DialogHost(hostParent));
        NavigationHost::setInstance(new NavigationHost(hostParent));
        UiPrompts::install();
        link = std::make_unique<FakeConnection>();
        link->responder = radio->responder();
        managers.install();
        managers.connections->setCurrentConnection(link.get());
        await(managers.connections->setCurrentSelfInfo(radio->self, true));
    }
    void uninstall()
    {
        UiPrompts::uninstall();
        await(DatabaseManager::shutdown());
        managers.uninstall();
        link.reset();
        radio.reset();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }
    static Database &db() { return *DatabaseManager::database(); }
};
