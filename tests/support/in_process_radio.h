#pragma once

// Header only: the support library does not link the services.

#include "fake_connection.h"
#include "fake_radio.h"
#include "installed_managers.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/task_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"

#include <memory>

/**
 * The application's managers on a fake radio plugged in-process, with the own identity's database
 * open and holding the radio's contacts, and (given a parent) the dialog and navigation hosts
 * installed: what a screen state's test stands on.
 */
struct InProcessRadio
{
    std::unique_ptr<FakeRadio> radio = std::make_unique<FakeRadio>();
    std::unique_ptr<FakeConnection> link;
    InstalledManagers managers;
    bool hostsInstalled = false;

    /** Connects and opens the database; call after filling radio->contacts. */
    void install(QObject *hostParent = nullptr)
    {
        if (hostParent) {
            DialogHost::setInstance(new DialogHost(hostParent));
            NavigationHost::setInstance(new NavigationHost(hostParent));
            UiPrompts::install();
            hostsInstalled = true;
        }
        link = std::make_unique<FakeConnection>();
        link->responder = radio->responder();
        managers.install();
        managers.connections->setCurrentConnection(link.get());
        await(managers.connections->setCurrentSelfInfo(radio->self, true));
        if (!radio->contacts.isEmpty())
            await(DatabaseManager::database()->upsertContacts(radio->contacts));
    }
    void uninstall()
    {
        if (hostsInstalled)
            UiPrompts::uninstall();
        await(DatabaseManager::shutdown());
        managers.uninstall();
        link.reset();
        radio.reset();
        if (hostsInstalled) {
            NavigationHost::setInstance(nullptr);
            DialogHost::setInstance(nullptr);
            hostsInstalled = false;
        }
    }
    static Database &db() { return *DatabaseManager::database(); }

    /** While set, what the radio has waiting stays in its queue: a node's reply held back. */
    std::shared_ptr<bool> drainHeld = std::make_shared<bool>(false);
    /** As the home screen does in the application: a command-line reply waiting in the radio's queue is fetched. */
    void drainWaitingMessages()
    {
        Connection *connection = link.get();
        connection->on(Constants::pushCodes.msgWaiting, [connection, held = drainHeld](const std::any &) {
            if (!*held)
                detachTask(connection->syncNextMessage(), QStringLiteral("the message drain"));
        });
    }
    /** Ends the hold and fetches the message that waited through it. */
    void releaseDrain()
    {
        *drainHeld = false;
        detachTask(link->syncNextMessage(), QStringLiteral("the message drain"));
    }
    /** Every bottom message as it begins to show, as "kind|title|text", until the context goes. */
    static void recordMessages(QObject *context, QStringList &messages)
    {
        QObject::connect(DialogHost::instance(), &DialogHost::messageChanged, context, [&messages] {
            DialogHost *host = DialogHost::instance();
            if (host->messageVisible())
                messages << host->messageKind() + QLatin1Char('|') + host->messageTitle() + QLatin1Char('|') + host->messageText();
        });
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
