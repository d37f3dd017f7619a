#pragma once

// What the tests of the application's window set up alike: the window and the lookups of its items,
// screenshots, and closing it with the store. Header only, as window_probe.h.

#include "fake_connection.h"
#include "fake_radio.h"
#include "installed_managers.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/connection/tcp_connection.h"
#include "store/manager/database_manager.h"
#include "ui/host/app_state.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/quit_guard.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/connect/connection_handover.h"
#include "ui/screens/main/main_screen_state.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <memory>

namespace WindowProbe {
/** Where screenshots are saved; empty when none are asked for. */
inline QString screenshotDir() { return qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR"); }
/** The theme ("light", "dark") screenshots are taken in; empty leaves the test's own. */
inline QString screenshotTheme() { return qEnvironmentVariable("QUORVANE_SCREENSHOT_THEME"); }
/** The window's width for screenshots (360 for a narrow phone); 0 leaves its default. */
inline int screenshotWidth() { return qEnvironmentVariableIntValue("QUORVANE_SCREENSHOT_WIDTH"); }

/** Saves the image as that file in the screenshot directory, made when missing. */
inline void saveScreenshot(const QImage &image, const QString &file)
{
    const QString dir = screenshotDir();
    QVERIFY(!dir.isEmpty());
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(image.save(dir + QLatin1Char('/') + file));
}
} // namespace WindowProbe

/** A test of the application's main window: opens it and finds and drives its items. */
class AppWindowTest : public TestBase
{
protected:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    /** The window's hosts, the prompts and the managers, as the application installs them. */
    void installHosts(InstalledManagers &managers)
    {
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        AppState::setInstance(new AppState(this));
        QuitGuard::setInstance(new QuitGuard(this));
        UiPrompts::install();
        managers.install();
    }
    /** After closeApp: the managers and the hosts go. */
    void uninstallHosts(InstalledManagers &managers)
    {
        managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        BottomSheetHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
        QuitGuard::setInstance(nullptr);
    }

    void openWindow()
    {
        if (!WindowProbe::screenshotDir().isEmpty() && !WindowProbe::screenshotTheme().isEmpty())
            AppState::instance()->setAppTheme(WindowProbe::screenshotTheme());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = WindowProbe::openMainWindow(*m_engine);
        QVERIFY(m_window);
        if (!WindowProbe::screenshotDir().isEmpty() && WindowProbe::screenshotWidth() > 0) {
            m_window->setWidth(WindowProbe::screenshotWidth());
            QTRY_COMPARE(m_window->contentItem()->width(), qreal(WindowProbe::screenshotWidth()));
        }
    }
    /** Lets go of the radio, closes the window and the store, as quitting does; then the managers go. */
    void closeApp(InstalledManagers &managers)
    {
        managers.connections->setCurrentConnection(nullptr);
        m_engine.reset();
        UiPrompts::uninstall();
        await(DatabaseManager::shutdown());
    }

    QList<QQuickItem *> visibleItems(const char *name, QQuickItem *under = nullptr) const
    {
        return WindowProbe::visibleItems(under ? under : m_window->contentItem(), name);
    }
    QQuickItem *onlyVisible(const char *name, QQuickItem *under = nullptr) const
    {
        return WindowProbe::onlyVisible(under ? under : m_window->contentItem(), name);
    }
    void click(QQuickItem *item) { WindowProbe::click(m_window, item); }
    void replaceText(QQuickItem *field, const QString &text) { WindowProbe::replaceText(m_window, field, text); }
    static QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    // Popups (menus, the sheet) live in the window's overlay, which is under the content item too.
    QQuickItem *menuEntry(const QString &title) const
    {
        for (QQuickItem *entry : visibleItems("menuEntry"))
            if (entry->property("entryTitle").toString() == title)
                return entry;
        return nullptr;
    }
    /** The open menu's entry titles, top to bottom. */
    QStringList menuEntryTitles() const
    {
        QList<QQuickItem *> entries = visibleItems("menuEntry");
        std::sort(entries.begin(), entries.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList titles;
        for (QQuickItem *entry : std::as_const(entries))
            titles << entry->property("entryTitle").toString();
        return titles;
    }
    /** Opens the menu and clicks its entry of that title. */
    void chooseFromMenu(QQuickItem *menu, const QString &title)
    {
        QVERIFY(menu);
        // The entries of a menu still sliding out take no clicks.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        click(menu);
        // The chosen entry may close the screen, and the menu with it.
        const QPointer<QQuickItem> button(menu);
        const auto popup = [button] { return button ? button->findChild<QObject *>(QStringLiteral("popupMenu")) : nullptr; };
        QTRY_VERIFY(popup() && popup()->property("opened").toBool());
        QVERIFY(menuEntry(title));
        // The entry may remove the row that holds the menu.
        const QPointer<QObject> shown = popup();
        click(menuEntry(title));
        // A menu fading out still takes clicks where its entries were: the next tap must reach the new screen.
        QTRY_VERIFY(!shown || !shown->property("visible").toBool());
    }

    /** No screen is being pushed or popped. */
    bool stackIdle() const
    {
        QObject *stack = m_window->findChild<QObject *>(QStringLiteral("rootStack"));
        return stack && !stack->property("busy").toBool();
    }
    /** The route is on top and has come to rest. */
    void waitForScreen(const QString &route)
    {
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), route);
        QTRY_VERIFY(stackIdle());
    }
    /** On the TCP connect screen: the loopback address and that port typed in, then Connect. */
    void submitTcpAddress(quint16 port)
    {
        replaceText(onlyVisible("hostField"), QStringLiteral("127.0.0.1"));
        replaceText(onlyVisible("portField"), QString::number(port));
        click(onlyVisible("connectButton"));
    }
    MainScreenState *home() const
    {
        QObject *screen = m_window->findChild<QObject *>(QStringLiteral("mainScreen"));
        return screen ? qvariant_cast<MainScreenState *>(screen->property("state")) : nullptr;
    }
    /** What the TCP connect screen does, without its clicks: connects to the port and waits for the start-up. */
    void connectOverTcp(quint16 port)
    {
        auto *connection = new TCPConnection(QStringLiteral("127.0.0.1"), port, &ConnectionManager::instance());
        ConnectionHandover::forTcp(connection);
        await(connection->connect());
        QTRY_VERIFY(home() && home()->hasSelfInfo());
        await(home()->waitForStartUps());
        QTRY_VERIFY(DatabaseManager::database());
    }
    /** The fake radio on an in-process link as the current connection, once the home screen's start-up has run. */
    void connectInProcess(FakeRadio &radio, FakeConnection &link, InstalledManagers &managers)
    {
        link.responder = radio.responder();
        QObject::connect(&radio, &FakeRadio::pushed, &link, [&link](const QByteArray &frame) { link.inject(frame); });
        managers.connections->setCurrentConnection(&link);
        QTRY_VERIFY(home() && home()->hasSelfInfo());
        await(home()->waitForStartUps());
    }
    /** The Contacts tab's row of that shown name, or nullptr. */
    QQuickItem *contactRow(const QString &name) const
    {
        for (QQuickItem *row : visibleItems("contactRow"))
            if (row->property("displayName").toString() == name)
                return row;
        return nullptr;
    }
};
