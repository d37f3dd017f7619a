#pragma once

// What the window tests against the fake radio over loopback TCP do alike: the radio and the
// managers, screenshots, items in reading order, the bottom message, and the remote nodes' logins.
// Header only, as app_fixture.h.

#include "app_fixture.h"
#include "fake_radio_server.h"

#include "ui/host/dialog_host.h"
#include "ui/map/map_view.h"

#include <QQuickItem>

#include <algorithm>
#include <memory>
#include <optional>

// A helper's failed check ends only the helper; the test must not go on with what it did not find.
#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

/** A window test whose application talks to a fake radio over loopback TCP. */
class RadioWindowTest : public AppWindowTest
{
protected:
    InstalledManagers m_managers;
    std::unique_ptr<FakeRadioServer> m_server;

    FakeRadio &radio() { return m_server->radio; }

    /** The window's hosts and managers, and the radio, which the test sets up before `openWindow`. */
    void startRadio()
    {
        installHosts(m_managers);
        m_server = std::make_unique<FakeRadioServer>();
    }
    /** Lets go of the link, closes the window and the store; then the managers, hosts and radio go. */
    void stopRadio()
    {
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        uninstallHosts(m_managers);
        m_server.reset();
    }
    /** Connects the application to the radio and waits until it has started up on it. */
    void connectToRadio()
    {
        connectOverTcp(m_server->port());
        QTRY_VERIFY(m_managers.connections->currentSelfInfo());
    }

    /** With QUORVANE_SCREENSHOT_DIR set: once no screen moves, the next drawn frame saved as that file. */
    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        QTRY_VERIFY(stackIdle());
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }

    /** The visible items of that name as they read: top to bottom, left to right along a line. */
    QList<QQuickItem *> inReadingOrder(const char *name, QQuickItem *under = nullptr) const
    {
        QList<QQuickItem *> items = visibleItems(name, under);
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            const QPointF pa = a->mapToScene({0, 0}), pb = b->mapToScene({0, 0});
            return pa.y() < pb.y() || (pa.y() == pb.y() && pa.x() < pb.x());
        });
        return items;
    }
    /** That property of each of them, in that order. */
    QStringList texts(const char *name, QQuickItem *under = nullptr, const char *property = "text") const
    {
        QStringList out;
        for (QQuickItem *item : inReadingOrder(name, under))
            out << item->property(property).toString();
        return out;
    }

    MapView *shownMap(const char *name) const { return qobject_cast<MapView *>(onlyVisible(name)); }
    /** The map has come to rest with every tile it asked for drawn. */
    void waitForTiles(MapView *map)
    {
        QVERIFY(map);
        QTRY_VERIFY(stackIdle());
        QTRY_VERIFY(!map->animating() && map->loadedTileCount() > 0 && map->pendingTileCount() == 0);
    }

    /** The bottom message as "kind|text". */
    static QString message()
    {
        DialogHost *host = DialogHost::instance();
        return host->messageKind() + QLatin1Char('|') + host->messageText();
    }
    /** Once the bottom message has slid all the way in (saved as that picture when one is asked for), lets it go and waits until it has slid out. */
    void dismissMessage(const QString &screenshot = QString())
    {
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        if (!screenshot.isEmpty())
            saveScreenshot(screenshot);
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
    }

    /** The remote node as a stored contact, heard ten minutes ago, over a path of that length. */
    static ContactResponse remoteContact(const FakeRadio::RemoteNode &node, int outPathLen = 1)
    {
        ContactResponse contact = FakeRadio::contactOf(node, node.name, 0, 0);
        contact.outPathLen = outPathLen;
        return contact;
    }
    /** The command-line texts the remote node took, each without its leading "timestamp|". */
    static QStringList sentCommands(const FakeRadio::RemoteNode &node)
    {
        QStringList commands;
        for (const QString &text : node.cliCommands)
            commands << text.mid(text.indexOf(QLatin1Char('|')) + 1);
        return commands;
    }
    /** Taps the Contacts tab's row of that name and waits for the screen it opens. */
    void tapContact(const QString &name, const QString &route)
    {
        QTRY_VERIFY(contactRow(name));
        click(contactRow(name));
        waitForScreen(route);
    }
    /** On the login screen: the password typed, the remember box set when asked, then "Login". */
    void logIn(const QString &password, std::optional<bool> remember = std::nullopt)
    {
        QQuickItem *login = onlyVisible("remoteLoginScreen");
        QVERIFY(login);
        replaceText(onlyVisible("passwordField", login), password);
        if (remember) {
            QQuickItem *box = onlyVisible("rememberBox", login);
            if (box->property("checked").toBool() != *remember)
                click(box);
            QTRY_COMPARE(box->property("checked").toBool(), *remember);
        }
        click(onlyVisible("loginButton", login));
    }
    /** Clicks the management frame's tab of that label; with an item's name, waits until it shows. */
    void chooseTab(const QString &label, const char *shown = nullptr)
    {
        QQuickItem *button = nullptr;
        for (QQuickItem *item : visibleItems("managementTabButton"))
            if (item->property("text").toString() == label)
                button = item;
        QVERIFY(button);
        click(button);
        if (shown)
            QTRY_VERIFY(onlyVisible(shown));
    }
};
