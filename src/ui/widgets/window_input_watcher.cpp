#include "ui/widgets/window_input_watcher.h"

#include "ui/host/navigation_host.h"
#include "ui/utils/focus_util.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace {
bool isTextInput(const QQuickItem *item) { return item && (item->flags() & QQuickItem::ItemAcceptsInputMethod); }

bool isFlickable(const QObject *object) { return object && object->inherits("QQuickFlickable"); }

// A view that only took the press to see whether it becomes a drag is no control, nor is a page or
// a pane, which take every press so that none goes through them; a popup's body keeps its field.
bool takenByAControl(const QObject *grabber)
{
    if (!grabber)
        return false;
    if (isFlickable(grabber))
        return grabber->property("moving").toBool() || grabber->property("dragging").toBool();
    return !grabber->inherits("QQuickPane") || grabber->inherits("QQuickPopupItem");
}

// Moves one view so that the rect (in the view's content) shows; one taller than the view shows its top.
void scrollTo(QQuickItem *flickable, const QRectF &rect)
{
    const qreal height = flickable->height();
    const qreal contentY = flickable->property("contentY").toReal();
    const qreal originY = flickable->property("originY").toReal();
    const qreal contentHeight = flickable->property("contentHeight").toReal();
    if (height <= 0 || contentHeight <= height)
        return;
    const qreal margin = 8;
    qreal next = contentY;
    if (rect.height() + 2 * margin > height) {
        // Left where it is while any of it shows: it scrolls inside itself.
        if (rect.bottom() > contentY && rect.top() < contentY + height)
            return;
        next = rect.top() - margin;
    } else if (rect.top() - margin < contentY) {
        next = rect.top() - margin;
    } else if (rect.bottom() + margin > contentY + height) {
        next = rect.bottom() + margin - height;
    } else {
        return;
    }
    next = std::clamp(next, originY, originY + contentHeight - height);
    if (next != contentY)
        flickable->setProperty("contentY", next);
}

bool takesTabFocus(QQuickItem *item)
{
    if (!item->isVisible() || !item->isEnabled())
        return false;
    if (item->activeFocusOnTab())
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), takesTabFocus);
}

// Tab follows the order of the item tree, and a list view keeps its rows there in the order it made
// them: a row made for a new top row, or again after a search, would come last.
void orderRowsAsShown(QQuickItem *item)
{
    if (!item->isVisible())
        return;
    if (item->inherits("QQuickItemView")) {
        if (auto *content = item->property("contentItem").value<QQuickItem *>()) {
            QList<QQuickItem *> rows;
            for (QQuickItem *child : content->childItems())
                if (takesTabFocus(child))
                    rows << child;
            QList<QQuickItem *> shown = rows;
            std::stable_sort(shown.begin(), shown.end(), [](const QQuickItem *a, const QQuickItem *b) {
                return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
            });
            if (shown != rows)
                for (qsizetype i = 1; i < shown.size(); ++i)
                    shown[i]->stackAfter(shown[i - 1]);
        }
    }
    for (QQuickItem *child : item->childItems())
        orderRowsAsShown(child);
}

bool isTabKey(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
           && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}
} // namespace

void WindowInputWatcher::setWindowObject(QObject *object)
{
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (m_window == window)
        return;
    QObject::disconnect(m_focusChange);
    m_window = window;
    // On the application, whose filters run before the window's own: a modal popup's overlay filters
    // the window too and would take the press first.
    if (window) {
        QCoreApplication::instance()->installEventFilter(this);
        m_focusChange = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, this, &WindowInputWatcher::onFocusChanged);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    Q_EMIT windowChanged();
}

void WindowInputWatcher::setKeepsInputFocus(bool keeps)
{
    if (m_keepsInputFocus == keeps)
        return;
    m_keepsInputFocus = keeps;
    Q_EMIT windowChanged();
}

void WindowInputWatcher::bringIntoView(QQuickItem *item)
{
    QQuickItem *shown = item;
    for (QQuickItem *parent = item ? item->parentItem() : nullptr; parent; parent = parent->parentItem()) {
        if (!isFlickable(parent))
            continue;
        auto *content = parent->property("contentItem").value<QQuickItem *>();
        // The item's whole box: a text field's boundingRect is only its text, without the padding
        // that holds its underline.
        if (content && content->isAncestorOf(shown))
            scrollTo(parent, shown->mapRectToItem(content, QRectF(QPointF(), shown->size())));
        shown = parent;
    }
}

void WindowInputWatcher::onFocusChanged()
{
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (m_keepsInputFocus && isTextInput(focused))
        bringIntoView(focused);
}

bool WindowInputWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn && m_keepsInputFocus)
        followKeyboardFocus(watched, static_cast<QFocusEvent *>(event)->reason());
    if (watched == m_window && type == QEvent::KeyPress && isTabKey(static_cast<QKeyEvent *>(event)))
        orderRowsAsShown(m_window->contentItem());
    if (watched == m_window && (type == QEvent::KeyPress || type == QEvent::KeyRelease) && pressAsSpace(event))
        return true;
    if (watched != m_window || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease))
        return QObject::eventFilter(watched, event);
    if (takeBackButton(event))
        return true;
    if (m_keepsInputFocus)
        watchClick(event);
    return QObject::eventFilter(watched, event);
}

void WindowInputWatcher::followKeyboardFocus(QObject *watched, Qt::FocusReason reason)
{
    // A text field shows however it gets the focus (onFocusChanged); anything else when Tab brings it.
    auto *item = qobject_cast<QQuickItem *>(watched);
    if (item && item->window() == m_window && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        && !isTextInput(item))
        bringIntoView(item);
}

bool WindowInputWatcher::pressAsSpace(QEvent *event)
{
    // Qt Quick's buttons (rows and cards among them) answer Space alone.
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    QQuickItem *focused = m_window->activeFocusItem();
    if (!focused || !focused->inherits("QQuickAbstractButton"))
        return false;
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(m_window, &space);
    return true;
}

bool WindowInputWatcher::takeBackButton(QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::BackButton)
        return false;
    // With another button held the mask is not the back button alone: the press goes on as any other.
    if (event->type() == QEvent::MouseButtonRelease)
        return true;
    if (mouse->buttons() != Qt::BackButton)
        return false;
    NavigationHost::instance()->mouseBack(m_window);
    return true;
}

void WindowInputWatcher::watchClick(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || mouse->points().isEmpty())
        return;
    const QEventPoint &point = mouse->points().first();
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressAt = point.scenePosition();
        return;
    }
    // At the release the press's grab still stands: it tells who took the click.
    const qreal moved = (point.scenePosition() - m_pressAt).manhattanLength();
    QQuickItem *focused = m_window->activeFocusItem();
    if (isTextInput(focused) && moved < QGuiApplication::styleHints()->startDragDistance()
        && !takenByAControl(mouse->exclusiveGrabber(point)))
        FocusUtil::instance()->dismissKeyboard(focused);
}
