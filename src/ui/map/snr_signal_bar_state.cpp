/*
 * Grades an SNR by the bounds for the radio's spreading factor and offers the result to QML. The
 * state object stores only the SNR; level and tap look up the spreading factor and grade again on
 * every call, so they follow the radio's current setting.
 */
#include "ui/map/snr_signal_bar_state.h"

#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "ui/utils/dialog_util.h"

#include <array>

namespace {
struct Thresholds {
    int spreadingFactor;
    double strong;
    double okay;
};
// Both bounds are inclusive and fall by 2 for each step up in spreading factor. An SNR of -5 is
// weak at 7, where okay starts at 0, but okay at 11, where it starts at -8.
constexpr std::array<Thresholds, 6> thresholds{{
    {7, 6.0, 0.0}, {8, 4.0, -2.0}, {9, 2.0, -4.0}, {10, 0.0, -6.0}, {11, -2.0, -8.0}, {12, -4.0, -10.0},
}};
} // namespace

SnrSignalBarUtil::SignalLevel SnrSignalBarUtil::determineSignalLevel(int spreadingFactor, double snr)
{
    for (const Thresholds &row : thresholds) {
        if (row.spreadingFactor != spreadingFactor)
            continue;
        if (snr >= row.strong)
            return SignalLevel::strong;
        return snr >= row.okay ? SignalLevel::okay : SignalLevel::weak;
    }
    // A spreading factor without a row, such as 6, reads as weak whatever the SNR.
    return SignalLevel::weak;
}

QString SnrSignalBarUtil::levelWord(SignalLevel level)
{
    switch (level) {
    case SignalLevel::strong: return QStringLiteral("Strong");
    case SignalLevel::okay: return QStringLiteral("Okay");
    case SignalLevel::weak: break;
    }
    return QStringLiteral("Weak");
}

QString SnrSignalBarUtil::snrText(double snr) { return JsonUtil::decimalText(snr) + QStringLiteral("dB"); }

int SnrSignalBarUtil::currentSpreadingFactor()
{
    const auto &selfInfo = ConnectionManager::instance().currentSelfInfo();
    return selfInfo ? selfInfo->radioSf : defaultSpreadingFactor;
}

SnrSignalBarState::SnrSignalBarState(QObject *parent) : QObject(parent)
{
    // The level depends on the spreading factor as well as the SNR, so new self info must also
    // emit changed, or QML bindings would keep the old level.
    QObject::connect(&ConnectionManager::instance(), &ConnectionManager::selfInfoChangedStream, this,
                     &SnrSignalBarState::changed);
}

void SnrSignalBarState::setSnr(double snr)
{
    if (snr == m_snr)
        return;
    m_snr = snr;
    Q_EMIT changed();
}

QString SnrSignalBarState::level() const
{
    // These lowercase words are values for QML, separate from the capitalised ones levelWord gives
    // for display.
    switch (SnrSignalBarUtil::determineSignalLevel(SnrSignalBarUtil::currentSpreadingFactor(), m_snr)) {
    case SnrSignalBarUtil::SignalLevel::strong: return QStringLiteral("strong");
    case SnrSignalBarUtil::SignalLevel::okay: return QStringLiteral("okay");
    case SnrSignalBarUtil::SignalLevel::weak: break;
    }
    return QStringLiteral("weak");
}

void SnrSignalBarState::tap()
{
    const auto level = SnrSignalBarUtil::determineSignalLevel(SnrSignalBarUtil::currentSpreadingFactor(), m_snr);
    detachTask(DialogUtil::showInfoMessage(QStringLiteral("SNR: ") + label(), SnrSignalBarUtil::levelWord(level) + QStringLiteral(" Signal")),
               QStringLiteral("the SNR message"));
}
