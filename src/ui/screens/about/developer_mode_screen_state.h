#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the developer-mode code screen; it closes itself once the code was right. */
class DeveloperModePasswordScreen
{
public:
    DeveloperModePasswordScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** The code that turns developer mode on: compared exactly with the build's code. */
class DeveloperModePasswordScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

public:
    explicit DeveloperModePasswordScreenState(QObject *parent = nullptr) : QObject(parent) {}

    QString password() const { return m_password; }
    void setPassword(const QString &password);

    QCoro::Task<> enableDeveloperMode();
    Q_INVOKABLE void enablePressed();

Q_SIGNALS:
    void passwordChanged();
    /** The view takes the focus away from the field. */
    void keyboardDismissRequested();

private:
    QString m_password;
};

/** Opens the developer menu. */
class DeveloperMenuScreen
{
public:
    DeveloperMenuScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** The developer menu's one switch: the notification shown when the application starts. */
class DeveloperMenuScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool launchNotificationEnabled READ launchNotificationEnabled NOTIFY changed)

public:
    explicit DeveloperMenuScreenState(QObject *parent = nullptr);

    bool launchNotificationEnabled() const { return m_launchNotificationEnabled; }

    QCoro::Task<> loadPreferences();
    /** Stores the opposite of what is shown, then reads it back. */
    QCoro::Task<> toggleLaunchNotification();
    Q_INVOKABLE void togglePressed();

Q_SIGNALS:
    void changed();

private:
    bool m_launchNotificationEnabled = false;
};
