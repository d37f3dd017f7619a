#include "test_base.h"

#include "ui/qml_setup.h"

#include <QDate>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

// ctest runs this under a German LANG (tests/ui/CMakeLists.txt): dates and numbers still take the
// US form once the start-up's locale step has run, in C++ and in the views' JavaScript alike.
class AppLocaleTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Under a US or C locale the checks below would pass without the start-up's step.
        QVERIFY2(QLocale::system().name() == QStringLiteral("de_DE"),
                 qPrintable(QStringLiteral("run under LANG=de_DE.UTF-8, not %1").arg(QLocale::system().name())));
        QmlSetup::setLocale();
    }

    void datesAndNumbersTakeTheUsForm()
    {
        const QDate day(2026, 12, 17);
        QCOMPARE(QLocale().toString(1234567.5, 'f', 1), QStringLiteral("1,234,567.5"));
        QCOMPARE(QLocale().toString(day, QLocale::ShortFormat), QStringLiteral("12/17/26"));
        QCOMPARE(QLocale().toString(day, QStringLiteral("d MMMM yyyy")), QStringLiteral("17 December 2026"));

        QQmlEngine engine;
        QmlSetup::configureEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            QtObject {
                readonly property string number: Number(1234567.5).toLocaleString(Qt.locale(), "f", 1)
                readonly property string date: new Date(2026, 11, 17).toLocaleDateString(Qt.locale(), Locale.ShortFormat)
                readonly property string month: Qt.locale().monthName(11)
            })",
                          QUrl());
        std::unique_ptr<QObject> values(component.create());
        QVERIFY2(values, qPrintable(component.errorString()));
        QCOMPARE(values->property("number").toString(), QStringLiteral("1,234,567.5"));
        QCOMPARE(values->property("date").toString(), QStringLiteral("12/17/26"));
        QCOMPARE(values->property("month").toString(), QStringLiteral("December"));
    }
};

QTEST_MAIN(AppLocaleTest)
#include "tst_app_locale.moc"
