#pragma once

// Header only: the support library does not link the services.

#include "fake_connection.h"
#include "fake_radio.h"
#include "test_util.h"

#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"

#include <memory>

/**
 * A fake radio on an in-process link, installed as the current connection with its identity's
 * database open and holding the radio's contacts, and a request manager, as the screens' states find
 * them in the application.
 */
struct InProcessRadio
{
    std::unique_ptr<FakeRadio> radio = std::make_unique<FakeRadio>();
    std::unique_ptr<FakeConnection> link;
    std::unique_ptr<ConnectionManager> connections;
    std::unique_ptr<RequestManager> requests;

    /** Call after filling radio->contacts. */
    void install()
    {
        link = std::make_unique<FakeConnection>();
        link->responder = radio->responder();
        connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(connections.get());
        connections->setCurrentConnection(link.get());
        await(connections->setCurrentSelfInfo(radio->self, true));
        requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(requests.get());
        await(DatabaseManager::database()->upsertContacts(radio->contacts));
    }
    void uninstall()
    {
        RequestManager::setInstance(nullptr);
        requests.reset();
        await(DatabaseManager::shutdown());
        ConnectionManager::setInstance(nullptr);
        connections.reset();
        link.reset();
        radio.reset();
    }

    /** How many commands of that code the radio was sent. */
    int commandsOf(int code) const
    {
        int count = 0;
        for (const QByteArray &command : std::as_const(radio->commands))
            count += command.at(0) == char(code);
        return count;
    }
    /** The radio's record of the contact. */
    const ContactResponse &onRadio(const QByteArray &key) const
    {
        for (const ContactResponse &c : radio->contacts)
            if (c.publicKey == key)
                return c;
        qFatal("no such contact on the radio");
    }
};
