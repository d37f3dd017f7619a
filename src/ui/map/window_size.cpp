/*
 * Gives the size of an item's window, unless setOverride() has put a process-wide size, which wins
 * even for a null item.
 */
#include "ui/map/window_size.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {
std::optional<QSizeF> &overrideSize()
{
    static std::optional<QSizeF> size;
    return size;
}
} // namespace

QSizeF WindowSize::of(const QQuickItem *item)
{
    if (overrideSize())
        return *overrideSize();
    if (!item || !item->window())
        return {};
    return item->window()->size();
}

void WindowSize::setOverride(std::optional<QSizeF> size) { overrideSize() = size; }
