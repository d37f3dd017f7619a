#pragma once

#include <QSizeF>

#include <optional>

class QQuickItem;

/** The size in logical pixels of the window an item is shown in; tests put a size of their own. */
class WindowSize
{
public:
    WindowSize() = delete;
    /** The override when one is set, else the item's window's size, else 0 x 0. */
    static QSizeF of(const QQuickItem *item);
    /** None puts the real window's size back. */
    static void setOverride(std::optional<QSizeF> size);
};
