/*
 * Exercises WebTitleController, which holds a title, signals changes to it and can be reached
 * through a replaceable shared instance. The first two tests use controllers of their own; the
 * last one works on the shared controller and has to put it back.
 */
#include "services/utils/web_title_controller.h"
#include "test_base.h"

#include <QMetaProperty>
#include <QSignalSpy>

class WebTitleControllerTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void startsAsQuorvaneAndAnnouncesChanges()
    {
        WebTitleController controller;
        QCOMPARE(controller.title(), QStringLiteral("Quorvane"));
        QSignalSpy spy(&controller, &WebTitleController::titleChanged);

        // Setting an equal title again must emit nothing, so the three calls give two signals.
        controller.setTitle(QStringLiteral("Quorvane - Base \U0001F4E1"));
        controller.setTitle(QStringLiteral("Quorvane - Base \U0001F4E1"));
        controller.setTitle(QStringLiteral("Quorvane"));

        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Quorvane - Base \U0001F4E1"));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("Quorvane"));
        QCOMPARE(controller.title(), QStringLiteral("Quorvane"));
    }

    // The window binds to the property, so it must carry the notify signal.
    void titleIsABindableProperty()
    {
        WebTitleController controller;
        // Looks the property up by name, as a binding does. A missing property gives index -1 and
        // an invalid QMetaProperty, which the next check reports.
        const QMetaProperty property =
            controller.metaObject()->property(controller.metaObject()->indexOfProperty("title"));
        QVERIFY(property.isValid());
        QVERIFY(property.hasNotifySignal());
        QCOMPARE(property.notifySignal().name(), QByteArray("titleChanged"));
        controller.setTitle(QStringLiteral("Quorvane - X"));
        QCOMPARE(property.read(&controller).toString(), QStringLiteral("Quorvane - X"));
    }

    void oneInstanceUnlessReplaced()
    {
        WebTitleController *shared = WebTitleController::instance();
        QCOMPARE(WebTitleController::instance(), shared);
        shared->setTitle(QStringLiteral("Quorvane - Shared"));
        QCOMPARE(WebTitleController::instance()->title(), QStringLiteral("Quorvane - Shared"));

        WebTitleController replacement;
        // The replacement lives on this stack frame, so the shared controller must be restored
        // before the slot returns, or instance() would point at a destroyed object.
        WebTitleController::setInstance(&replacement);
        QCOMPARE(WebTitleController::instance(), &replacement);
        WebTitleController::setInstance(shared);
        QCOMPARE(WebTitleController::instance(), shared);
    }
};

QTEST_GUILESS_MAIN(WebTitleControllerTest)
#include "tst_web_title_controller.moc"
