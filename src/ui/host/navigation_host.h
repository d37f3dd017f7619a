#pragma once

#include "radio/utils/completer.h"
#include "ui/host/host_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

/**
 * The one navigation stack of the window. C++ keeps the route names and the results the screens close
 * with; Main.qml's StackView follows the pushRequested and popRequested signals.
 */
class NavigationHost : public QObject, public HostSingleton<NavigationHost>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QString topRoute READ topRoute NOTIFY depthChanged)

public:
    explicit NavigationHost(QObject *parent);


    /**
     * Pushes a screen; completes with the value it closes with (none when it closes without one). A
     * push whose route equals the one on top is ignored and completes at once with none.
     */
    QCoro::Task<std::optional<QVariant>> push(QUrl view, QVariantMap properties, QString routeName);
    /** Closes the top screen with an optional result; while a bottom message shows, only the message closes. */
    Q_INVOKABLE void goBack(const QVariant &result = QVariant());
    /** The top screen's own route, which its screen keeps while it is open (route names repeat). */
    quint64 topRouteId() const { return m_routes.last().id; }
    /**
     * Closes that route's screen and every screen opened above it, each with no result, closing a
     * bottom message first; false when the screen is no longer open.
     */
    bool closeWithScreensAbove(quint64 routeId);
    /** Whether a screen above the home screen can be closed. */
    Q_INVOKABLE bool canGoBack() const { return m_routes.size() > 1; }

    int depth() const { return int(m_routes.size()); }
    QString topRoute() const { return m_routes.isEmpty() ? QString() : m_routes.last().name; }
    /** The route name of a screen class as pushes name it by default: "/" + the class name. */
    static QString routeFor(const QString &screenClass) { return QLatin1Char('/') + screenClass; }

    /**
     * The system back action (the Back key) pops the top route: it closes a bottom message, else
     * answers the question window no, else closes the in-window dialog or the bottom sheet, else asks
     * the top screen's back handler (a selection mode is left before the screen closes), else closes
     * the top screen. On the home screen it asks the home screen (rootBackRequested).
     */
    Q_INVOKABLE void systemBack();
    /** Escape, the desktop's back action: as the Back key, but the home screen never minimises for it. */
    Q_INVOKABLE void escapeBack();
    /**
     * The mouse's back button: as the Back key over the window's popup menus too, and nothing on the
     * home screen (a bottom message still closes there).
     */
    void mouseBack(QQuickWindow *window);
    /**
     * Lets the uppermost screen of that route hear the system back action first, while the owner
     * lives; the handler returns true when it took the action.
     */
    void setBackHandler(const QString &routeName, QObject *owner, std::function<bool()> handler);

Q_SIGNALS:
    /** The home screen's own back action; it may minimise the window only when told so. */
    void rootBackRequested(bool mayMinimise);
    void pushRequested(const QUrl &view, const QVariantMap &properties, const QString &routeName);
    void popRequested();
    void depthChanged();

private:
    enum class AtHome { ask, askWithoutMinimising, nothing };
    void back(AtHome atHome, QQuickWindow *window);

    struct Route {
        QString name;
        Completer<std::optional<QVariant>> closed;
        QPointer<QObject> backOwner{};
        std::function<bool()> backHandler{};
        quint64 id = 0;
    };
    QList<Route> m_routes;
    quint64 m_lastRouteId = 0;
};
