/*
 * Walks the item tree under a screen and stores each flickable's scroll position on the flickable
 * itself, so there is no separate table to keep in step with the views. Keeping and restoring are
 * two walks of the same kind; a view created between them carries no note and is left alone. One
 * set of functions serves both directions, an Axis supplying the property names. A note serves for
 * one restore, which clears it.
 */
#include "ui/utils/screen_places.h"

#include <QVariantMap>

#include <algorithm>
#include <functional>

// Named, not anonymous: a unity batch joins this file with others that have helpers of their own.
namespace ScreenPlacesParts {
constexpr const char *keptPlace = "_keptPlace";

struct Axis {
    const char *content, *origin, *size, *viewSize, *startMargin, *endMargin, *atEnd;
};
constexpr Axis vertical{"contentY", "originY", "contentHeight", "height", "topMargin", "bottomMargin", "atYEnd"};
constexpr Axis horizontal{"contentX", "originX", "contentWidth", "width", "leftMargin", "rightMargin", "atXEnd"};

qreal real(const QQuickItem *view, const char *name) { return view->property(name).toReal(); }

void forEachView(QQuickItem *item, const std::function<void(QQuickItem *)> &visit)
{
    if (item->inherits("QQuickFlickable"))
        visit(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        forEachView(child, visit);
}

// A view whose content fits reports being at its end as well as its start, so the end counts only
// when the content overflows; otherwise a short list would jump to its end once it had grown.
QVariantMap placeOf(const QQuickItem *view, const Axis &axis)
{
    const bool overflows = real(view, axis.size) + real(view, axis.startMargin) + real(view, axis.endMargin)
                           > real(view, axis.viewSize);
    return {{QStringLiteral("offset"), real(view, axis.content) - real(view, axis.origin)},
            {QStringLiteral("atEnd"), overflows && view->property(axis.atEnd).toBool()}};
}

void putBack(QQuickItem *view, const Axis &axis, const QVariantMap &place)
{
    // With origin 0, size 1000, margins of 10 and a view of 400, the range is -10 to 610, so an
    // offset of 700 lands on 610. The max keeps the end from falling below the start for short
    // content, as std::clamp requires.
    const qreal start = real(view, axis.origin) - real(view, axis.startMargin);
    const qreal end = std::max(start, real(view, axis.origin) + real(view, axis.size) + real(view, axis.endMargin)
                                          - real(view, axis.viewSize));
    const qreal wanted = place.value(QStringLiteral("atEnd")).toBool()
        ? end
        : std::clamp(real(view, axis.origin) + place.value(QStringLiteral("offset")).toReal(), start, end);
    if (wanted != real(view, axis.content))
        view->setProperty(axis.content, wanted);
}

void keepPlace(QQuickItem *view)
{
    view->setProperty(keptPlace, QVariantMap{{QStringLiteral("x"), placeOf(view, horizontal)},
                                             {QStringLiteral("y"), placeOf(view, vertical)}});
}

void restorePlace(QQuickItem *view)
{
    const QVariantMap kept = view->property(keptPlace).toMap();
    if (kept.isEmpty())
        return;
    view->setProperty(keptPlace, QVariant());
    putBack(view, horizontal, kept.value(QStringLiteral("x")).toMap());
    putBack(view, vertical, kept.value(QStringLiteral("y")).toMap());
}
} // namespace ScreenPlacesParts

void ScreenPlaces::keep(QQuickItem *screen)
{
    if (screen)
        ScreenPlacesParts::forEachView(screen, ScreenPlacesParts::keepPlace);
}

void ScreenPlaces::restore(QQuickItem *screen)
{
    if (screen)
        ScreenPlacesParts::forEachView(screen, ScreenPlacesParts::restorePlace);
}
