#pragma once

#include <QObject>
#include <QPoint>
#include <QQmlEngine>
#include <QWindow>

/** Where the application's own windows (questions, file choosers) open. */
class WindowPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit WindowPlacement(QObject *parent = nullptr) : QObject(parent) {}
    /**
     * The top left of a window of that size centred over `owner`, moved as little as it takes to lie
     * inside the owner's screen (its left and top edges first when it is larger than the screen).
     */
    Q_INVOKABLE static QPointF centredOver(QWindow *owner, int width, int height);
    /**
     * Keeps the window centred over its transient parent (centredOver) as either of them moves or
     * changes size, and as it is shown. A binding on x and y kept the first place once shown.
     */
    Q_INVOKABLE static void keepCentred(QWindow *window);
    /**
     * Shrinks a window larger than its screen's free room (a scale factor of 2, a small screen) so that
     * it fits there with its frame, now and again after its first frame, once a window manager has
     * framed it; a shown one is moved onto that room.
     */
    Q_INVOKABLE static void fitOnScreen(QWindow *window);
};
