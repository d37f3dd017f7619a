/*
 * Checks services used at start-up: object lookup through ServiceLocator, the text shown by the
 * foreground service, and the stored choice on crash reporting. The locator and the foreground
 * runner are shared static state, so setUp and tearDown reset them around the tests. Foreground
 * messages go from the task handler to whichever runner is registered, and a recording runner
 * takes that place here.
 */
#include "radio/logging/app_logger.h"
#include "services/foreground_service.h"
#include "services/manager/crash_report_manager.h"
#include "services/services/app_info_service.h"
#include "services/services/service_locator.h"
#include "store/preferences.h"
#include "test_base.h"
#include "test_util.h"

namespace {
// Stores an update as title, bar and text, so that one string in the test data covers both
// arguments.
struct RecordingRunner : ForegroundServiceRunner {
    QStringList updates;
    bool stopped = false;
    QString updateService(const QString &title, const QString &text) override
    {
        updates << title + QLatin1Char('|') + text;
        return {};
    }
    void stopService() override { stopped = true; }
};
} // namespace

class StartUpServicesTest : public TestBase
{
    Q_OBJECT
protected:
    void setUp() override { ServiceLocator::clear(); }
    void tearDown() override
    {
        ServiceLocator::clear();
        // foregroundTaskText registers a runner that lives on its own stack, so the pointer must
        // not stay registered for the next test.
        ForegroundServiceRunner::setInstance(nullptr);
    }

private Q_SLOTS:
    void everyLookupMakesANewObject()
    {
        ServiceLocator::registerServices();
        auto first = ServiceLocator::get<AppInfoService>();
        auto second = ServiceLocator::get<AppInfoService>();
        QVERIFY(first && second);
        // Both objects are still held here, so equal addresses could not come from freed memory
        // being reused.
        QVERIFY(first.get() != second.get());
        QVERIFY_THROWS_EXCEPTION(TextError, ServiceLocator::get<ForegroundServiceRunner>());
    }

    void eachObjectLoadsThePackageInfoOnce()
    {
        int loads = 0;
        // The outer lambda runs at a lookup, the inner one when an object loads its package info.
        // The counter sits in the inner one.
        ServiceLocator::registerFactory<AppInfoService>([&loads] {
            return std::make_unique<AppInfoServiceImpl>([&loads] {
                ++loads;
                return PackageInfo{QStringLiteral("quorvane"), QStringLiteral("1.2.3")};
            });
        });
        auto one = ServiceLocator::get<AppInfoService>();
        QCOMPARE(one->getPackageName(), QStringLiteral("quorvane"));
        QCOMPARE(one->getPackageVersion(), QStringLiteral("1.2.3"));
        auto two = ServiceLocator::get<AppInfoService>();
        two->getPackageVersion();
        // Three getter calls on two objects give 2 loads: the first object answers its second
        // getter from what it already loaded.
        QCOMPARE(loads, 2);
    }

    void foregroundTaskText_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QStringList>("updates");
        QTest::newRow("connected") << QVariantMap{{"type", "connected"}, {"device_name", "Base"}}
                                   << QStringList{"Quorvane|Connected: Base"};
        QTest::newRow("disconnected") << QVariantMap{{"type", "disconnected"}} << QStringList{"Quorvane|Disconnected"};
        // Without a known type nothing is sent to the runner, even when a device name is present.
        QTest::newRow("no type") << QVariantMap{{"device_name", "Base"}} << QStringList{};
        QTest::newRow("other type") << QVariantMap{{"type", "other"}} << QStringList{};
    }

    void foregroundTaskText()
    {
        QFETCH(QVariantMap, data);
        QFETCH(QStringList, updates);
        RecordingRunner runner;
        ForegroundServiceRunner::setInstance(&runner);
        ForegroundTaskHandler *handler = startCallback();
        handler->onReceiveData(data);
        QCOMPARE(runner.updates, updates);
        handler->onDestroy();
        QVERIFY(runner.stopped);
    }

    void withoutARunningServiceTheTextIsIgnored()
    {
        MemoryLogger::clear();
        // No runner is registered in this test, so the message must end as one log line.
        startCallback()->onReceiveData({{QStringLiteral("type"), QStringLiteral("disconnected")}});
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("The service is not started.")).size(), 1);
    }

    void crashReportingChoiceIsRead()
    {
        QCOMPARE(await(CrashReportManager::init()), true);
        // init() has to read the preference again at each call, since the same process sees true
        // first and false after this.
        await(Preferences::isAutoBugReportingEnabled().set(false));
        QCOMPARE(await(CrashReportManager::init()), false);
    }
};

QTEST_GUILESS_MAIN(StartUpServicesTest)
#include "tst_start_up_services.moc"
