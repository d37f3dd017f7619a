#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

/**
 * How the own radio answers telemetry requests: the three modes (0 deny, 1 contacts with the
 * permission, 2 everyone) read from the radio, the number of stored contacts holding each permission,
 * and one command that writes the three back. Saving stays refused until a read has succeeded, so the
 * zeros a failed read leaves are never sent as "deny everything".
 */
class TelemetrySettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    /** False behind the firmware message: no version read, or one below 5. */
    Q_PROPERTY(bool showsChoices READ showsChoices NOTIFY changed)
    Q_PROPERTY(int baseMode READ baseMode WRITE setBaseMode NOTIFY changed)
    Q_PROPERTY(int locationMode READ locationMode WRITE setLocationMode NOTIFY changed)
    Q_PROPERTY(int environmentMode READ environmentMode WRITE setEnvironmentMode NOTIFY changed)
    Q_PROPERTY(QString baseCountLine READ baseCountLine NOTIFY changed)
    Q_PROPERTY(QString locationCountLine READ locationCountLine NOTIFY changed)
    Q_PROPERTY(QString environmentCountLine READ environmentCountLine NOTIFY changed)

public:
    explicit TelemetrySettingsScreenState(QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    bool canSave() const { return m_hasRead && !m_isSaving; }
    bool showsChoices() const { return m_firmwareVersionCode && *m_firmwareVersionCode >= 5; }
    int baseMode() const { return m_baseMode; }
    void setBaseMode(int mode);
    int locationMode() const { return m_locationMode; }
    void setLocationMode(int mode);
    int environmentMode() const { return m_environmentMode; }
    void setEnvironmentMode(int mode);
    int baseCount() const { return m_baseCount; }
    int locationCount() const { return m_locationCount; }
    int environmentCount() const { return m_environmentCount; }
    QString baseCountLine() const;
    QString locationCountLine() const;
    QString environmentCountLine() const;

    /** "1 contact has" + what, or "N contacts have" + what. */
    static QString countLine(int count, const QString &what);

    Q_INVOKABLE void start();
    Q_INVOKABLE void savePressed();
    QCoro::Task<> initialLoad();
    QCoro::Task<> getSelfInfo();
    QCoro::Task<> reload();
    QCoro::Task<> save();

Q_SIGNALS:
    void changed();
    void keyboardDismissRequested();

private:
    void setMode(int &mode, int value);

    bool m_isLoading = true;
    bool m_isSaving = false;
    bool m_hasRead = false;
    bool m_started = false;
    std::optional<int> m_firmwareVersionCode;
    int m_baseCount = 0;
    int m_locationCount = 0;
    int m_environmentCount = 0;
    int m_baseMode = 0;
    int m_locationMode = 0;
    int m_environmentMode = 0;
};
