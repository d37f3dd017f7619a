/*
 * Reads the radio's custom variables, keeps the one named "gps" as the current choice and writes
 * that choice on save. A choice made on screen stays local until saveWith() sends it and reads the
 * variables again.
 */
#include "ui/screens/settings/position_settings_screen_state.h"

#include "services/manager/connection_manager.h"

#include <QPointer>

PositionSettingsScreenState::PositionSettingsScreenState(QObject *parent) : OptionScreenState(parent) {}

void PositionSettingsScreenState::setGpsValue(const QString &value)
{
    // An unset value differs from each text, so a first choice counts as a change even when it is
    // empty.
    if (m_gpsValue == value)
        return;
    m_gpsValue = value;
    Q_EMIT changed();
}

QCoro::Task<> PositionSettingsScreenState::getCustomVars()
{
    QPointer<PositionSettingsScreenState> alive(this);
    const std::function<QCoro::Task<CustomVars>()> read = [stop = closing()] {
        return ConnectionManager::instance().connection().getCustomVars(stop);
    };
    QCoro::Task<std::optional<CustomVars>> reading = readOrSay(read, QStringLiteral("Failed to fetch device variables!"));
    const std::optional<CustomVars> vars = co_await std::move(reading);
    if (!vars || !alive)
        co_return;
    m_customVars = vars;
    // Cleared first, so a radio that no longer reports "gps" does not keep showing the old choice.
    // Should the name come twice, the last one counts.
    m_gpsValue.reset();
    for (const auto &[name, value] : *vars)
        if (name == QLatin1String("gps"))
            m_gpsValue = value;
    Q_EMIT changed();
}

QCoro::Task<> PositionSettingsScreenState::reload()
{
    QCoro::Task<> reading = getCustomVars();
    co_await std::move(reading);
}

QCoro::Task<> PositionSettingsScreenState::save()
{
    // Stays empty without a value, which saveWith() accepts.
    std::function<QCoro::Task<>()> write;
    // Without a known value nothing is sent, and the radio is read again all the same.
    if (const std::optional<QString> value = m_gpsValue)
        write = [value] { return ConnectionManager::instance().connection().setCustomVar(*value); };
    QCoro::Task<bool> saving = saveWith(write);
    co_await std::move(saving);
}
