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
    Q_EMIT depthChanged();
    Q_EMIT pushRequested(view, properties, routeName);
    const auto result = co_await closed.wait();
    co_return result ? *result : std::nullopt;
}

void NavigationHost::systemBack()
{
    if (!DialogHost::instance()->messageVisible() && m_routes.size() <= 1) {
        Q_EMIT rootBackRequested();
        return;
    }
    goBack();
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
