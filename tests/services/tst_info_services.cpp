/*
 * Checks when the two information services ask the platform for their values and what they return
 * for a value it leaves out. Loads are driven by the getters: the first one called runs the given
 * function, later ones reuse its answer, and a load that threw is tried again by the next getter.
 * Counting lambdas serve as the platform, so the tests see the number of loads as well as the text
 * returned.
 */
#include "test_base.h"

#include "radio/exceptions/errors.h"
#include "services/services/app_info_service.h"
#include "services/services/device_info_service.h"

class InfoServicesTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void packageInformationIsLoadedOncePerObject()
    {
        int asked = 0;
        const AppInfoServiceImpl::Platform platform = [&asked] {
            ++asked;
            return PackageInfo{QStringLiteral("org.quorvane.app"), std::nullopt};
        };
        // Both objects share one counter, which tells a cache per object from one shared between
        // them: three getters on first leave it at 1, and the getter on second brings it to 2.
        AppInfoServiceImpl first(platform);
        AppInfoServiceImpl second(platform);
        QCOMPARE(first.getPackageName(), QStringLiteral("org.quorvane.app"));
        QCOMPARE(first.getPackageVersion(), QStringLiteral("unknown"));
        QCOMPARE(first.getPackageName(), QStringLiteral("org.quorvane.app"));
        QCOMPARE(asked, 1);
        QCOMPARE(second.getPackageVersion(), QStringLiteral("unknown"));
        QCOMPARE(asked, 2);
    }

    void aFailedLoadIsSwallowedAndTriedAgain()
    {
        int asked = 0;
        AppInfoServiceImpl service([&asked]() -> PackageInfo {
            if (++asked == 1)
                throw TextError(QStringLiteral("not yet"));
            return PackageInfo{QStringLiteral("org.quorvane.app"), QStringLiteral("2.0.1")};
        });
        QCOMPARE(service.getPackageVersion(), QStringLiteral("unknown"));
        QVERIFY(!service.isLoaded());
        QCOMPARE(service.getPackageVersion(), QStringLiteral("2.0.1"));
        QVERIFY(service.isLoaded());
        QCOMPARE(asked, 2);
    }

    void theProcessNamesThePackage()
    {
        QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
        AppInfoServiceImpl service;
        QCOMPARE(service.getPackageName() + QLatin1Char('/') + service.getPackageVersion(), QStringLiteral("quorvane/0.1.0"));
    }

    void theDesktopReportsNoDeviceValues()
    {
        DeviceInfoServiceImpl service;
        const QStringList values{service.getManufacturer(), service.getModel(), service.getOsName(), service.getOsVersion()};
        QCOMPARE(values, QStringList(4, QStringLiteral("unknown")));
        QVERIFY(service.isLoaded());

        int asked = 0;
        // The two empty optionals turn into "unknown" one by one while the given values pass
        // through, and three getters cost one call.
        DeviceInfoServiceImpl reported([&asked] {
            ++asked;
            return DeviceInfo{QStringLiteral("Acme"), std::nullopt, QStringLiteral("Linux"), std::nullopt};
        });
        QCOMPARE(reported.getManufacturer(), QStringLiteral("Acme"));
        QCOMPARE(reported.getModel(), QStringLiteral("unknown"));
        QCOMPARE(reported.getOsName(), QStringLiteral("Linux"));
        QCOMPARE(asked, 1);
    }
};

QTEST_GUILESS_MAIN(InfoServicesTest)
#include "tst_info_services.moc"
