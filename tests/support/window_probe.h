#pragma once

// Finding and driving items of a Qt Quick window in tests. Header only: the support library does
// not link Qt Quick, the window tests do.

#include "ui/qml_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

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

/** A left click on the item's centre. */
inline void click(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

/** Clicks into a text field and types the text over whatever it held, as a user does. */
inline void replaceText(QQuickWindow *window, QQuickItem *field, const QString &text)
{
    click(window, field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keySequence(window, QKeySequence::SelectAll);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    QCOMPARE(field->property("text").toString(), text);
}

/** Drags down from near the item's top, 200 px in steps, as a pull to refresh. */
inline void pullDown(QQuickWindow *window, QQuickItem *target)
{
    QVERIFY(target);
    const QPoint start = target->mapToScene(QPointF(target->width() / 2, 40)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int dy = 10; dy <= 200; dy += 10)
        QTest::mouseMove(window, start + QPoint(0, dy));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, 200));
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

/** Loads the application's window into the engine; its window once shown, else nullptr. */
inline QQuickWindow *openMainWindow(QQmlApplicationEngine &engine)
{
    QmlSetup::configureEngine(engine);
    engine.load(QUrl(QString::fromLatin1(QmlSetup::mainUrl)));
    if (engine.rootObjects().size() != 1)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

} // namespace WindowProbe
