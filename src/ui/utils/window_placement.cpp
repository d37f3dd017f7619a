/*
 * Computes positions and sizes for secondary windows from the geometry of their owner and screen.
 * Centring is a plain calculation that keepCentred repeats through signal connections, which move
 * to the new owner whenever the transient parent changes. Fitting is separate: it shrinks the
 * window first and then moves it if it is visible, since the position depends on the final size.
 */
#include "ui/utils/window_placement.h"

#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <memory>

QPointF WindowPlacement::centredOver(QWindow *owner, int width, int height)
{
    if (!owner)
        return {};
    const QRect over = owner->geometry();
    QPoint place(over.x() + qRound((over.width() - width) / 2.0), over.y() + qRound((over.height() - height) / 2.0));
    if (const QScreen *screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        // The inner min pulls the far edge in and the outer max has the last word: in a room from
        // 0 to 1000, a 300 wide window wanted at 900 goes to 700, while a 1200 wide one gets -200
        // and then 0.
        place.setX(std::max(room.left(), std::min(place.x(), room.left() + room.width() - width)));
        place.setY(std::max(room.top(), std::min(place.y(), room.top() + room.height() - height)));
    }
    // QML keeps a point as real numbers.
    return QPointF(place);
}

void WindowPlacement::keepCentred(QWindow *window)
{
    if (!window)
        return;
    const QPointer<QWindow> kept(window);
    const auto place = [kept] {
        if (kept && kept->transientParent())
            kept->setPosition(centredOver(kept->transientParent(), kept->width(), kept->height()).toPoint());
    };
    // Shared, because the lambda is copied into the connection below and also called directly;
    // both copies must see the same list to drop the former owner's connections.
    auto following = std::make_shared<QList<QMetaObject::Connection>>();
    const auto follow = [kept, place, following](QWindow *owner) {
        for (const QMetaObject::Connection &connection : std::as_const(*following))
            QObject::disconnect(connection);
        following->clear();
        if (!owner || !kept)
            return;
        // The window is the context object, so these connections end with it even when the owner
        // lives on.
        for (void (QWindow::*changed)(int) : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
            following->append(QObject::connect(owner, changed, kept, place));
        place();
    };
    QObject::connect(window, &QWindow::transientParentChanged, window, follow);
    QObject::connect(window, &QWindow::widthChanged, window, place);
    QObject::connect(window, &QWindow::heightChanged, window, place);
    QObject::connect(window, &QWindow::visibleChanged, window, place);
    follow(window->transientParent());
}

namespace {
void fitNow(QWindow *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QMargins frame = window->frameMargins();
    // Only ever shrinks: in a room 1280 wide with 4 of frame on each side, a 1400 wide window
    // becomes 1272 and an 800 wide one stays.
    const int width = std::min(window->width(), room.width() - frame.left() - frame.right());
    const int height = std::min(window->height(), room.height() - frame.top() - frame.bottom());
    if (width != window->width() || height != window->height())
        window->resize(width, height);
    if (!window->isVisible())
        return;
    const QRect framed = window->frameGeometry();
    // QRect's right and bottom are one less than left plus width and top plus height, hence the +
    // 1. The max keeps the upper bound valid when the framed window is larger than the room, which
    // then puts it at the room's left or top.
    const QPoint inside(std::clamp(framed.left(), room.left(), std::max(room.left(), room.right() + 1 - framed.width())),
                        std::clamp(framed.top(), room.top(), std::max(room.top(), room.bottom() + 1 - framed.height())));
    if (inside != framed.topLeft())
        window->setFramePosition(inside);
}
} // namespace

void WindowPlacement::fitOnScreen(QWindow *window)
{
    if (!window)
        return;
    fitNow(window);
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick || quick->isExposed())
        return;
    // The frame is known once the window is shown: after its first frame the fit is made with it.
    const QPointer<QQuickWindow> shown(quick);
    // The handle exists only after connect returns, so the lambda shares a holder that is filled
    // afterwards. The queued connection runs the fit in the window's own thread, as frameSwapped
    // may come from the render thread.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [shown, once] {
        QObject::disconnect(*once);
        if (shown)
            fitNow(shown);
    }, Qt::QueuedConnection);
}
