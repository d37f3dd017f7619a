#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

/**
 * Keeps where a screen's views were scrolled while another screen covers it. The stack hides a
 * covered screen, and a hidden page lays out without its header and footer: its views grow by
 * their height and clamp their scroll position, which stays clamped when the page shows again.
 */
class ScreenPlaces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ScreenPlaces(QObject *parent = nullptr) : QObject(parent) {}
    /** Notes the scroll position of every view under the screen, before it is covered. */
    Q_INVOKABLE static void keep(QQuickItem *screen);
    /**
     * Puts each noted view back where it was: one that was at its end goes to its end (a
     * conversation at its newest message stays there), any other to its distance from its start.
     */
    Q_INVOKABLE static void restore(QQuickItem *screen);
};
