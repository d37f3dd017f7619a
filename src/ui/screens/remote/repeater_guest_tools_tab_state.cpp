/*
 * Backs the guest tab of a repeater, whose buttons start detached tasks. The neighbours path
 * checks the firmware level, fetches a first page under a busy flag and hands that page to the
 * paged neighbours screen; the telemetry path opens its screen with the key alone. The key and
 * level must be set before either button is used.
 */
#include "ui/screens/remote/repeater_guest_tools_tab_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "ui/screens/remote/remote_settings_tab_state.h"
#include "ui/screens/remote/repeater_neighbours_map_screen_state.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

RepeaterGuestToolsTabState::RepeaterGuestToolsTabState(QObject *parent) : QObject(parent) {}

QString RepeaterGuestToolsTabState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void RepeaterGuestToolsTabState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT openingChanged();
}

void RepeaterGuestToolsTabState::setFirmwareLevelValue(int level)
{
    // Any negative level is stored as no level, which the getter reports as -1 again; 0 remains a
    // real level and gets a different message in openNeighbours.
    m_firmwareLevel = level < 0 ? std::nullopt : std::optional<int>(level);
    Q_EMIT openingChanged();
}

void RepeaterGuestToolsTabState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

// No level and level 0 each end in their own dialog; level 1 and up goes on. The busy check comes
// after this gate, so a second press during a fetch does nothing.
QCoro::Task<> RepeaterGuestToolsTabState::openNeighbours()
{
    if (!m_firmwareLevel) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("Please update your companion firmware to access this feature."),
                                                           QStringLiteral("Firmware Update Required"));
        co_await std::move(shown);
        co_return;
    }
    if (*m_firmwareLevel < 1) {
        QCoro::Task<> shown =
            DialogUtil::showErrorMessage(QStringLiteral("This repeater requires a firmware update to enable guest access to neighbours."),
                                         QStringLiteral("Not Supported"));
        co_await std::move(shown);
        co_return;
    }
    if (m_busy)
        co_return;
    QPointer<RepeaterGuestToolsTabState> self(this);
    setBusy(true);
    QCoro::Task<std::optional<RemoteToolRequest>> asking = RemoteSettingsTab::firstNeighboursPage(m_publicKey, m_closing.token());
    const std::optional<RemoteToolRequest> page = co_await std::move(asking);
    // The tab may be destroyed while the request is awaited, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    setBusy(false);
    if (!page)
        co_return;
    const NeighboursOpening opening{page->publicKey, page->neighbours, true, page->totalNeighbours};
    detachTask(RepeaterNeighboursMapScreen::open(opening), QStringLiteral("a repeater's neighbours"));
}

void RepeaterGuestToolsTabState::neighboursPressed() { detachTask(openNeighbours(), QStringLiteral("the guest neighbours")); }

void RepeaterGuestToolsTabState::telemetryPressed()
{
    detachTask(ContactTelemetryScreen::open(false, m_publicKey), QStringLiteral("a node's telemetry"));
}
