/*
 * Writes a settings file in which one value does not fit its key, runs startUp() on it and checks
 * that the main screen appears, which theme is in force and that the key was logged once. The data
 * rows name the key, the bad value and the theme to expect. Start-up works once in a process, so
 * only the first row of a run is executed and later ones are skipped.
 */
#include "test_base.h"
#include "test_util.h"
#include "unreadable_preferences.h"

#include "app/start_up.h"
#include "radio/connection/bluez/bluez_client.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/ui_prompts.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <utility>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

// The application's start-up as main() runs it, with a settings file edited by hand.
class StartUpTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;

    // The engine goes first, so no window is left using the prompts, the Bluetooth client or the
    // database when these are taken away.
    void tearDown() override
    {
        m_engine.reset();
        UiPrompts::uninstall();
        BluezClient::setInstance(nullptr);
        await(DatabaseManager::shutdown());
    }

    // Each setting must end with a newline. The file is closed when the function returns, so the
    // start-up reads it complete.
    static void writeSettings(const QByteArray &lines)
    {
        QVERIFY(QDir().mkpath(QFileInfo(PreferenceStore::filePath()).absolutePath()));
        QFile file(PreferenceStore::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
    }

private Q_SLOTS:
    void aValueOfTheWrongKindStartsTheApplicationWithItsDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("theme");
        // The first two rows keep the stored theme, dark, which shows that one bad value does not
        // discard the others. The third spoils the theme itself and expects auto.
        QTest::newRow("crash reporting") << QStringLiteral("is_auto_bug_reporting_enabled") << QByteArray("maybe")
                                         << QStringLiteral("dark");
        QTest::newRow("launch notification") << QStringLiteral("is_developer_notification_for_launch_enabled")
                                             << QByteArray("1") << QStringLiteral("dark");
        QTest::newRow("theme") << QStringLiteral("app_theme") << QByteArray("light, dark") << QStringLiteral("auto");
    }
    void aValueOfTheWrongKindStartsTheApplicationWithItsDefault()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, theme);
        // The style is set once a process, as main() does: ctest runs each row in a process of its own.
        static bool started = false;
        // exchange returns the old value: false for the first row, true for any later one.
        if (std::exchange(started, true))
            QSKIP("the start-up runs once a process; this row runs as a test of its own");
        // The other values as the settings screen stores them: only the one named costs anything.
        QByteArray lines = key.toLatin1() + '=' + stored + '\n';
        // In the theme row a second app_theme entry would compete with the bad value under test.
        if (key != QLatin1String("app_theme"))
            lines += "app_theme=dark\n";
        writeSettings(lines);
        // Emptied before the start-up, so that the count at the end covers this start alone.
        MemoryLogger::clear();

        // No connection of this name has been opened, so the client gets a disconnected bus and
        // the test does not depend on the machine's Bluetooth.
        BluezClient bluez(QDBusConnection(QStringLiteral("no bus")));
        m_engine.reset(await(startUp(&bluez)));

        QCOMPARE(m_engine->rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->findChild<QObject *>(QStringLiteral("mainScreen")));
        QCOMPARE(AppState::instance()->appTheme(), theme);
        // Exactly one: the bad value is reported, and reading it again does not repeat the report.
        QCOMPARE(UnreadablePreferences::logged(key), 1);
    }
};

QTEST_MAIN(StartUpTest)
#include "tst_start_up.moc"
