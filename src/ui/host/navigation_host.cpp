/*
 * Keeps the stack of open screens and decides what a back action closes. push() adds a route and
 * waits on its completer; goBack() and closeWithScreensAbove() take routes off, signal the view
 * and complete the waiting push. The three back entry points share back(), which tries the shared
 * DialogHost and BottomSheetHost before it touches the stack. The home route at index 0 is put in
 * by the constructor and never popped, so m_routes.last() is valid throughout.
 */
#include "ui/host/navigation_host.h"

#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"

#include <QCoreApplication>
#include <QQuickItem>

NavigationHost::NavigationHost(QObject *parent) : QObject(parent)
{
    m_routes.append(Route{QStringLiteral("/"), {}});   // the home screen
}

QCoro::Task<std::optional<QVariant>> NavigationHost::push(QUrl view, QVariantMap properties, QString routeName)
{
    if (topRoute() == routeName)
        co_return std::nullopt;
    // The route keeps a copy of this completer; whoever pops the route completes that copy, which
    // ends the wait below.
    Completer<std::optional<QVariant>> closed;
    m_routes.append(Route{routeName, closed});
    m_routes.last().id = ++m_lastRouteId;
    Q_EMIT depthChanged();
    Q_EMIT pushRequested(view, properties, routeName);
    const auto result = co_await closed.wait();
    co_return result ? *result : std::nullopt;
}

void NavigationHost::systemBack() { back(AtHome::ask, nullptr); }

void NavigationHost::escapeBack() { back(AtHome::askWithoutMinimising, nullptr); }

void NavigationHost::mouseBack(QQuickWindow *window) { back(AtHome::nothing, window); }

namespace {
// The uppermost popup the user may close with Escape (a menu, the sheet, a dialog); tool tips are
// no route of their own.
QObject *topClosablePopup(QQuickWindow *window)
{
    // systemBack() and escapeBack() pass no window, so popups are looked for on mouseBack() alone.
    if (!window)
        return nullptr;
    // The overlay that holds the popups' items is a child of the window's root item.
    QQuickItem *root = window->contentItem();
    if (!root)
        return nullptr;
    QObject *top = nullptr;
    qreal topZ = 0;
    for (QQuickItem *layer : root->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *item : layer->childItems()) {
            QObject *popup = item->parent();
            if (!item->isVisible() || !popup || !popup->inherits("QQuickPopup") || popup->inherits("QQuickToolTip"))
                continue;
            const QMetaObject *meta = popup->metaObject();
            const int escape = meta->enumerator(meta->indexOfEnumerator("ClosePolicyFlag")).keyToValue("CloseOnEscape");
            // Visible from the start of its opening: a menu still sliding in is already on top.
            if (!(popup->property("closePolicy").toInt() & escape) || !popup->property("visible").toBool())
                continue;
            // Later popups of equal z stack above earlier ones.
            if (!top || item->z() >= topZ) {
                top = popup;
                topZ = item->z();
            }
        }
    }
    return top;
}
} // namespace

// Each press closes one thing and returns at the first match, so the order of the checks is the
// order in which layers give way.
void NavigationHost::back(AtHome atHome, QQuickWindow *window)
{
    DialogHost *dialogs = DialogHost::instance();
    if (dialogs->messageVisible()) {
        dialogs->closeMessage();
        return;
    }
    if (dialogs->confirmVisible()) {
        dialogs->answerConfirm(false);
        return;
    }
    if (QObject *popup = topClosablePopup(window)) {
        QMetaObject::invokeMethod(popup, "close");
        return;
    }
    if (!dialogs->dialogKind().isEmpty()) {
        dialogs->closeDialog(false, QString());
        return;
    }
    if (BottomSheetHost::instance()->isOpen()) {
        BottomSheetHost::instance()->close();
        return;
    }
    if (m_routes.size() <= 1) {
        // ask emits true, askWithoutMinimising emits false, and nothing emits no signal.
        if (atHome != AtHome::nothing)
            Q_EMIT rootBackRequested(atHome == AtHome::ask);
        return;
    }
    // Copied, since the handler may push or pop.
    const Route top = m_routes.last();
    // The owner is tested first: its QPointer turns null when the owner is destroyed, and the
    // handler may use that owner.
    if (top.backOwner && top.backHandler && top.backHandler())
        return;
    goBack();
}

void NavigationHost::setBackHandler(const QString &routeName, QObject *owner, std::function<bool()> handler)
{
    // Searches from the top down and stops before index 0, so the home route takes no handler.
    // With no match the handler is dropped.
    for (qsizetype i = m_routes.size() - 1; i > 0; --i) {
        if (m_routes[i].name != routeName)
            continue;
        m_routes[i].backOwner = owner;
        m_routes[i].backHandler = std::move(handler);
        return;
    }
}

void NavigationHost::goBack(const QVariant &result)
{
    DialogHost *dialogs = DialogHost::instance();
    if (dialogs->messageVisible()) {
        dialogs->closeMessage();
        return;
    }
    if (m_routes.size() <= 1)
        return;
    // The route leaves the stack before the signals go out, and the completer comes last, so slots
    // and the resumed caller already see the new depth.
    Route top = m_routes.takeLast();
    Q_EMIT depthChanged();
    Q_EMIT popRequested();
    top.closed.complete(result.isValid() ? std::optional<QVariant>(result) : std::nullopt);
}

bool NavigationHost::closeWithScreensAbove(quint64 routeId)
{
    // Ids start at 1 and home keeps 0, so an unknown id, or 0, ends the search at index 0 and
    // gives false. With home, 1, 2 and 3 open, id 2 is found at index 2: 3 and then 2 are popped,
    // leaving two routes.
    qsizetype index = m_routes.size() - 1;
    while (index > 0 && m_routes[index].id != routeId)
        --index;
    if (index <= 0)
        return false;
    DialogHost::instance()->closeMessage();
    while (m_routes.size() > index) {
        Route top = m_routes.takeLast();
        Q_EMIT depthChanged();
        Q_EMIT popRequested();
        top.closed.complete(std::nullopt);
    }
    return true;
}
