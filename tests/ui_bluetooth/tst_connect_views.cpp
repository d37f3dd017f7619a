#include "fake_bluez.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/utils/clock.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connect_screen_state.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

/**
 * The connect screens in the application's window, over the BlueZ stand-in. With
 * QUORVANE_SCREENSHOT_DIR set, each test also saves the window there (run under xvfb-run to look
 * at them).
 */
class ConnectViewsTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<FakeBluez> m_bluez;
    std::unique_ptr<BluezClient> m_client;
    std::unique_ptr<ConnectionManager> m_manager;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    // Delegates of views have no QObject parent, so the visual tree is walked, in its order.
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (!item->isVisible())
            return;
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
    QList<QQuickItem *> visibleItems(const char *name) const
    {
        QList<QQuickItem *> found;
        collect(m_window->contentItem(), QString::fromLatin1(name), found);
        return found;
    }

    void saveScreenshot(const QString &file)
    {
        const QString dir = qEnvironmentVariable("QUORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QObject *stack = m_window->findChild<QObject *>(QStringLiteral("rootStack"));
        QVERIFY(stack);
        QTRY_VERIFY(!stack->property("busy").toBool());   // the push transition has ended
        QTest::qWait(100);
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(m_window->grabWindow().save(dir + QLatin1Char('/') + file));
    }

    void setUp() override
    {
        QVERIFY2(FakeBluez::onPrivateBus(), "run through tests/support/bluez/with-private-bus.sh");
        Clock::setTimeoutScale(1.0);
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        m_bluez = std::make_unique<FakeBluez>();
        QVERIFY(m_bluez->start());
        m_manager = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_manager.get());
        m_client = std::make_unique<BluezClient>(FakeBluez::bus());
        BluezClient::setInstance(m_client.get());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        QmlSetup::configureEngine(*m_engine);
        m_engine->load(QUrl(QString::fromLatin1(QmlSetup::mainUrl)));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void tearDown() override
    {
        m_engine.reset();
        m_manager.reset();
        BluezClient::setInstance(nullptr);
        m_client.reset();
        m_bluez.reset();
        NavigationHost::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    void theBluetoothScreenListsTheScannedRadios()
    {
        await(Preferences::configConnectScreenInfoMessage().set(QStringLiteral("<b>Server</b> note")));
        auto opened = probe(ConnectScreen::open());
        QTRY_COMPARE(visibleItems("deviceCard").size(), 2);
        QStringList titles;
        for (QQuickItem *card : visibleItems("deviceCard"))
            titles << card->property("title").toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("Quorvane-0002"), QStringLiteral("Quorvane-0001")}));
        QList<QQuickItem *> banner = visibleItems("connectInfoBanner");
        QCOMPARE(banner.size(), 1);
        QCOMPARE(banner.first()->property("text").toString(), QStringLiteral("<b>Server</b> note"));
        saveScreenshot(QStringLiteral("connect-screen.png"));
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(opened->done);
        QVERIFY(opened->value && !*opened->value);
    }

    void theTcpScreenListsItsHistoryOverTheBluetoothScreen()
    {
        await(Preferences::tcpConnectionHistory().set({
            TcpConnectionHistoryEntry{QStringLiteral("roof-radio"), QStringLiteral("192.168.1.40"), QStringLiteral("5000")},
            TcpConnectionHistoryEntry{QStringLiteral("Base Station"), QStringLiteral("10.0.0.12"), QStringLiteral("4403")},
        }));
        auto bluetooth = probe(ConnectScreen::open());
        auto tcp = probe(ConnectTcpScreen::open());
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/ConnectTcpScreen"));
        QTRY_COMPARE(visibleItems("historyCard").size(), 2);
        QCOMPARE(visibleItems("historyCard").first()->property("title").toString(), QStringLiteral("Base Station"));
        QCOMPARE(visibleItems("historyCard").first()->property("subtitle").toString(), QStringLiteral("10.0.0.12:4403"));
        QCOMPARE(visibleItems("historyHeader").size(), 1);
        saveScreenshot(QStringLiteral("connect-tcp-screen.png"));
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(tcp->done);
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/ConnectScreen"));
        QVERIFY(!bluetooth->done);
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(bluetooth->done);
    }
};

QTEST_MAIN(ConnectViewsTest)
#include "tst_connect_views.moc"
