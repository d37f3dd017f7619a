#include "ui/host/navigation_host.h"

#include "ui/host/dialog_host.h"

#include <QCoreApplication>

NavigationHost::NavigationHost(QObject *parent) : QObject(parent)
{
    m_routes.append(Route{QStringLiteral("/"), {}});   // the home screen
}

QCoro::Task<std::optional<QVariant>> NavigationHost::push(QUrl view, QVariantMap properties, QString routeName)
{
    if (topRoute() == routeName)
        co_return std::nullopt;
    Completer<std::optional<QVariant>> closed;
    m_routes.append(Route{routeName, closed});
    m_routes.last().id = ++m_lastRouteId;
    Q_EMIT depthChanged();
    Q_EMIT pushRequested(view, properties, routeName);
    const auto result = co_await closed.wait();
    co_return result ? *result : std::nullopt;
}

void NavigationHost::systemBack()
{
    if (!DialogHost::instance()->messageVisible()) {
        if (m_routes.size() <= 1) {
            Q_EMIT rootBackRequested();
            return;
        }
        // Copied, since the handler may push or pop.
        const Route top = m_routes.last();
        if (top.backOwner && top.backHandler && top.backHandler())
            return;
    }
    goBack();
}

void NavigationHost::setBackHandler(const QString &routeName, QObject *owner, std::function<bool()> handler)
{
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
    Route top = m_routes.takeLast();
    Q_EMIT depthChanged();
    Q_EMIT popRequested();
    top.closed.complete(result.isValid() ? std::optional<QVariant>(result) : std::nullopt);
}

bool NavigationHost::closeWithScreensAbove(quint64 routeId)
{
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
