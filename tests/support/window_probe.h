#pragma once

// Finding and driving items of a Qt Quick window in tests. Header only: the support library does
// not link Qt Quick, the window tests do.

#include "ui/qml_setup.h"

#include <QDeadlineTimer>
#include <QQmlApplicationEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace WindowProbe {

// Delegates of views have no QObject parent, so the visual tree is walked, in its order.
inline void collectVisible(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (!item->isVisible())
        return;
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectVisible(child, name, found);
}

/** The visible items of that object name under `root`, in tree order. */
inline QList<QQuickItem *> visibleItems(QQuickItem *root, const char *name)
{
    QList<QQuickItem *> found;
    collectVisible(root, QString::fromLatin1(name), found);
    return found;
}

/** The one visible item of that name under `root`; nullptr when there is none or more than one. */
inline QQuickItem *onlyVisible(QQuickItem *root, const char *name)
{
    const QList<QQuickItem *> found = visibleItems(root, name);
    return found.size() == 1 ? found.first() : nullptr;
}


/** One drag of 200 px down from near the target's top; true when the view took it as its own drag. */
inline bool dragDown(QQuickWindow *window, QQuickItem *target)
{
    const QPoint start = target->mapToScene(QPointF(target->width() / 2, 40)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dy = 5; dy <= 200; dy += 5)
        QTest::mouseMove(window, start + QPoint(0, dy), 8);
    // Past the refresh threshold (64) before letting go.
    const bool pulled = target->property("dragging").toBool()
        && target->property("originY").toReal() - target->property("contentY").toReal() > 64;
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, 200), 8);
    return pulled;
}

/**
 * Pulls a Flickable down 200 px from near its top, as a pull to refresh, and returns when the view
 * is still again, so its refresh has been asked for (or not) by then. Under load the synthetic press
 * is now and then kept by the row under it instead of becoming the view's drag (a lost gesture, as a
 * user would see it: nothing moves); such a drag is made again, at most three times in all.
 */
inline void pullDown(QQuickWindow *window, QQuickItem *target)
{
    QVERIFY(target);
    bool pulled = false;
    for (int attempt = 0; attempt < 3 && !pulled; ++attempt) {
        // A view still settling (a flick, a bounce back) would take the press as a stop.
        QTRY_VERIFY(!target->property("moving").toBool());
        pulled = dragDown(window, target);
    }
    QVERIFY2(pulled, "the view never took the drag");
    QTRY_VERIFY(!target->property("moving").toBool());
}

/** Waits until the window has drawn a frame after everything queued so far, e.g. before a screenshot. */
inline void waitForFrame(QQuickWindow *window)
{
    // Shared, since a frame signalled from the render thread may be delivered after this returns.
    auto drawn = std::make_shared<bool>(false);
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [drawn] { *drawn = true; });
    window->update();
    QTRY_VERIFY(*drawn);
    QObject::disconnect(connection);
}

/** True while a view holding the item scrolls, flicks or springs back: a press there only stops it. */
inline bool insideMovingView(const QQuickItem *item)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable") && up->property("moving").toBool())
            return true;
    return false;
}

/** Scrolls the view that holds the item until the item's top lies a third down it, and waits for it to rest. */
inline void scrollIntoView(QQuickItem *item)
{
    QVERIFY(item);
    QQuickItem *view = item->parentItem();
    while (view && !view->inherits("QQuickFlickable"))
        view = view->parentItem();
    QVERIFY(view);
    auto *content = view->property("contentItem").value<QQuickItem *>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal most = qMax(0.0, view->property("contentHeight").toReal() - view->height());
    view->setProperty("contentY", qBound(0.0, top - view->height() / 3, most));
    QTRY_VERIFY(!view->property("moving").toBool());
}

/**
 * A left click on the item's centre once it is at rest where it is drawn: a state change just made
 * (a mode switched, a bar shown, a refresh ended) moves items over the next frames, and a user clicks
 * what stands still on screen.
 */
inline void click(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    QPointer<QQuickItem> target(item);
    const auto centreOf = [&target] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)); };
    QDeadlineTimer limit(10000);
    QPointF centre(qQNaN(), qQNaN());
    for (;;) {
        waitForFrame(window);
        QVERIFY(target);
        const QPointF now = centreOf();
        if (now == centre && !insideMovingView(target))
            break;
        QVERIFY2(!limit.hasExpired(), "the item never came to rest");
        centre = now;
    }
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

/** Clicks the field and types the text over what it held, as a user would. */
inline void replaceText(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    click(window, field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keySequence(window, QKeySequence::SelectAll);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    QCOMPARE(field->property("text").toString(), text);
}

/** Loads the application's window into the engine; its window once shown and active, else nullptr. */
inline QQuickWindow *openMainWindow(QQmlApplicationEngine &engine)
{
    QmlSetup::configureEngine(engine);
    engine.load(QUrl(QString::fromLatin1(QmlSetup::mainUrl)));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    // Keys reach the active window only, and an X server need not activate a new one by itself.
    window->requestActivate();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

} // namespace WindowProbe
