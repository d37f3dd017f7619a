#pragma once

#include "ui/host/host_singleton.h"

#include <QObject>
#include <QQmlEngine>

#include <optional>

/**
 * The root view's state: the theme from app_theme (following its changes while the application
 * runs) and the window title of WebTitleController.
 */
class AppState : public QObject, public HostSingleton<AppState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString appTheme READ appTheme NOTIFY appThemeChanged)
    Q_PROPERTY(bool followsSystem READ followsSystem NOTIFY appThemeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY appThemeChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged)

public:
    explicit AppState(QObject *parent);

    /** The value read at start-up; "auto" when none is stored. */
    void setAppTheme(const QString &theme);
    QString appTheme() const { return m_appTheme; }
    /** Anything but "light" and "dark" follows the platform. */
    bool followsSystem() const { return m_appTheme != QLatin1String("light") && m_appTheme != QLatin1String("dark"); }
    bool dark() const { return m_appTheme == QLatin1String("dark"); }
    QString windowTitle() const;

Q_SIGNALS:
    void appThemeChanged();
    void windowTitleChanged();

private:
    QString m_appTheme;
};
