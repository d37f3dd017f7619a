#pragma once

#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>

#include <optional>

/**
 * The guest tools of a repeater: its first page of neighbours, behind the firmware level of the
 * login, and its telemetry. RepeaterGuestToolsTab.qml lays it out.
 */
class RepeaterGuestToolsTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY openingChanged)
    /** -1 when the login did not report it. */
    Q_PROPERTY(int firmwareLevel READ firmwareLevelValue WRITE setFirmwareLevelValue NOTIFY openingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit RepeaterGuestToolsTabState(QObject *parent = nullptr);

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    int firmwareLevelValue() const { return m_firmwareLevel.value_or(-1); }
    void setFirmwareLevelValue(int level);
    bool busy() const { return m_busy; }

    /** The gate, then the first page, then the paged neighbours screen. */
    QCoro::Task<> openNeighbours();

    Q_INVOKABLE void neighboursPressed();
    Q_INVOKABLE void telemetryPressed();

Q_SIGNALS:
    void openingChanged();
    void busyChanged();

private:
    void setBusy(bool busy);

    QByteArray m_publicKey;
    std::optional<int> m_firmwareLevel;
    bool m_busy = false;
    ScreenClosing m_closing;
};
