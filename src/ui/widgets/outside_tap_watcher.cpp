/*
 * Keeps an event filter on the window that holds the item, and only while active. Changes of the
 * item, of its window or of the active flag all end in watch(), which moves the filter;
 * eventFilter then compares each press with the item's shape.
 */
#include "ui/widgets/outside_tap_watcher.h"

#include <QPointerEvent>

void OutsideTapWatcher::setItemObject(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    if (m_item == item)
        return;
    // Otherwise the former item's window changes would still call watch().
    QObject::disconnect(m_windowChange);
    m_item = item;
    if (item)
        m_windowChange = QObject::connect(item, &QQuickItem::windowChanged, this, &OutsideTapWatcher::watch);
    watch();
    Q_EMIT itemChanged();
}

void OutsideTapWatcher::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    watch();
    Q_EMIT activeChanged();
}

void OutsideTapWatcher::watch()
{
    QQuickWindow *window = m_active && m_item ? m_item->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool OutsideTapWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin;
    if (press && watched == m_window && m_item) {
        const auto *pointer = static_cast<QPointerEvent *>(event);
        if (!pointer->points().isEmpty()) {
            // contains() expects the item's own coordinates. Of several touch points only the
            // first counts.
            const QPointF inItem = m_item->mapFromScene(pointer->points().first().scenePosition());
            if (!m_item->contains(inItem))
                Q_EMIT tappedOutside();
        }
    }
    // The press is only observed: the base class returns false, so it still reaches the items.
    return QObject::eventFilter(watched, event);
}
