#pragma once

#include "radio/connection/connection.h"
#include "ui/screens/settings/option_screen_state.h"

/**
 * The radio's GPS mode, its custom variable "gps" ("0" disabled, "1" enabled): read with the other
 * variables, chosen on screen, written by the save button. A radio without the variable offers none;
 * one that cannot report variables gets the firmware message.
 */
class PositionSettingsScreenState : public OptionScreenState
{
    Q_OBJECT
    QML_ELEMENT
    /** False until a read of the variables succeeded: the firmware message shows. */
    Q_PROPERTY(bool hasCustomVars READ hasCustomVars NOTIFY changed)
    Q_PROPERTY(bool hasGpsValue READ hasGpsValue NOTIFY changed)
    /** Empty while there is none. */
    Q_PROPERTY(QString gpsValue READ gpsText WRITE setGpsValue NOTIFY changed)

public:
    explicit PositionSettingsScreenState(QObject *parent = nullptr);

    bool hasCustomVars() const { return m_customVars.has_value(); }
    const std::optional<CustomVars> &customVars() const { return m_customVars; }
    bool hasGpsValue() const { return m_gpsValue.has_value(); }
    const std::optional<QString> &gpsValue() const { return m_gpsValue; }
    QString gpsText() const { return m_gpsValue.value_or(QString()); }
    void setGpsValue(const QString &value);

    QCoro::Task<> getCustomVars();
    QCoro::Task<> reload() override;
    QCoro::Task<> save() override;

private:
    std::optional<CustomVars> m_customVars;
    std::optional<QString> m_gpsValue;
};
