#include "ui/screens/settings/position_settings_screen_state.h"

#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

PositionSettingsScreenState::PositionSettingsScreenState(QObject *parent) : QObject(parent) {}

void PositionSettingsScreenState::setGpsValue(const QString &value)
{
    if (m_gpsValue == value)
        return;
    m_gpsValue = value;
    Q_EMIT changed();
}

void PositionSettingsScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    detachTask(initialLoad(), QStringLiteral("the position settings load"));
}

void PositionSettingsScreenState::savePressed() { detachTask(save(), QStringLiteral("the position settings save")); }

QCoro::Task<> PositionSettingsScreenState::initialLoad()
{
    QPointer<PositionSettingsScreenState> alive(this);
    m_isLoading = true;
    Q_EMIT changed();
    QCoro::Task<> loading = getCustomVars();
    co_await std::move(loading);
    if (!alive)
        co_return;
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> PositionSettingsScreenState::getCustomVars()
{
    QPointer<PositionSettingsScreenState> alive(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<CustomVars> reading = ConnectionManager::instance().connection().getCustomVars();
        const CustomVars vars = co_await std::move(reading);
        if (!alive)
            co_return;
        m_customVars = vars;
        m_gpsValue.reset();
        for (const auto &[name, value] : vars)
            if (name == QLatin1String("gps"))
                m_gpsValue = value;
        Q_EMIT changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to fetch device variables!"));
    co_await std::move(shown);
}

QCoro::Task<> PositionSettingsScreenState::reload()
{
    QCoro::Task<> reading = getCustomVars();
    co_await std::move(reading);
}

QCoro::Task<> PositionSettingsScreenState::save()
{
    Q_EMIT keyboardDismissRequested();
    if (m_isSaving)
        co_return;
    QPointer<PositionSettingsScreenState> alive(this);
    m_isSaving = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    if (m_gpsValue) {
        try {
            QCoro::Task<> sending = ConnectionManager::instance().connection().setCustomVar(*m_gpsValue);
            co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (alive) {
        m_isSaving = false;
        Q_EMIT changed();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Settings Saved!"));
    co_await std::move(shown);
    if (!alive)
        co_return;
    QCoro::Task<> reading = reload();
    co_await std::move(reading);
}
