#pragma once

#include "ui/screens/settings/option_screen_state.h"

#include <optional>

/**
 * How the own radio answers telemetry requests: the three modes (0 deny, 1 contacts with the
 * permission, 2 everyone) read from the radio, the number of stored contacts holding each permission,
 * and one command that writes the three back. Saving stays refused until a read has succeeded, so the
 * zeros a failed read leaves are never sent as "deny everything".
 */
class TelemetrySettingsScreenState : public OptionScreenState
{
    Q_OBJECT
    QML_ELEMENT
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

    bool canSave() const { return m_hasRead && !isSaving(); }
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

    QCoro::Task<> getSelfInfo();
    QCoro::Task<> reload() override;
    QCoro::Task<> save() override;

private:
    void setMode(int &mode, int value);

    bool m_hasRead = false;
    std::optional<int> m_firmwareVersionCode;
    int m_baseCount = 0;
    int m_locationCount = 0;
    int m_environmentCount = 0;
    int m_baseMode = 0;
    int m_locationMode = 0;
    int m_environmentMode = 0;
};
