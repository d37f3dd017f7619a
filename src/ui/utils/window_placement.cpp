#include "ui/utils/window_placement.h"

#include <QScreen>

#include <algorithm>

QPointF WindowPlacement::centredOver(QWindow *owner, int width, int height)
{
    if (!owner)
        return {};
    const QRect over = owner->geometry();
    QPoint place(over.x() + qRound((over.width() - width) / 2.0), over.y() + qRound((over.height() - height) / 2.0));
    if (const QScreen *screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        place.setX(std::max(room.left(), std::min(place.x(), room.left() + room.width() - width)));
        place.setY(std::max(room.top(), std::min(place.y(), room.top() + room.height() - height)));
    }
    // QML keeps a point as real numbers.
    return QPointF(place);
}
