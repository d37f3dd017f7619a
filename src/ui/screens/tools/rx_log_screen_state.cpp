/*
 * Connects the receive log screen to the packet logger, the connection state and the stored
 * channels, and offers the log for copying, saving and clearing. Entries and channels flow into
 * m_model, which the exports read back. The press methods start the matching tasks and return
 * without waiting for them.
 */
#include "ui/screens/tools/rx_log_screen_state.h"

#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/ordered_json.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString RxLogScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("RxLogScreen")); }

QCoro::Task<std::optional<QVariant>> RxLogScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("RxLogScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

RxLogScreenState::RxLogScreenState(QObject *parent) : QObject(parent)
{
    // The stream connected below brings only later lists, so the model starts from what the logger
    // already holds; the connection state is read first in the same way.
    m_model.setEntries(RxMemoryLogger::memoryLogs());
    m_connected = ConnectionManager::instance().isConnected();
    // Each connection ends with this object, which is the subscription's cancellation.
    connect(&ConnectionManager::instance(), &ConnectionManager::connectionStateStream, this, [this](bool connected) {
        // Repeated reports of the same state are dropped, so the signal means a real change.
        if (connected == m_connected)
            return;
        m_connected = connected;
        Q_EMIT connectedChanged();
    });
    connect(&RxMemoryLogger::instance(), &RxMemoryLogger::logStream, this, [this](const QList<RxLogEntry> &entries) {
        // One signal goes out on each side of the change: listeners to the first still see the old
        // rows, listeners to the second the new ones.
        Q_EMIT entriesAboutToChange();
        m_model.setEntries(entries);
        Q_EMIT entriesChanged();
    });
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        // This callback is not tied to the object as the connections above are, so it checks a
        // guarded pointer before touching the model.
        QPointer<RxLogScreenState> self(this);
        m_channels = database->watchChannels([self](const QList<Channel> &rows) {
            if (self)
                self->m_model.setChannels(rows);
        });
    }
}

QString RxLogScreenState::subtitle() const
{
    const int n = count();
    return QStringLiteral("Showing %1 %2").arg(n).arg(n == 1 ? QStringLiteral("Packet") : QStringLiteral("Packets"));
}

QString RxLogScreenState::formatLogs() const
{
    OrderedJson array = OrderedJson::array();
    // Works from the entries and not from the built rows, so an export does not parse or decrypt
    // rows that were never shown. Each item holds the time in milliseconds since the epoch, the
    // signal value and the raw bytes as hex.
    for (const RxLogEntry &entry : m_model.entries()) {
        OrderedJson item = OrderedJson::object();
        item.insert(QStringLiteral("timestamp"), OrderedJson(qint64(entry.time.toMSecsSinceEpoch())));
        item.insert(QStringLiteral("snr"), OrderedJson::real(entry.push.snr));
        item.insert(QStringLiteral("packet"), OrderedJson(HexUtil::bytesToHex(entry.push.raw)));
        array.append(std::move(item));
    }
    return QString::fromUtf8(array.toJson(OrderedJson::Indent::TwoSpaces));
}

QString RxLogScreenState::suggestedFileName(const QDateTime &localTime)
{
    // The time is written without separators, so 14:07:09 gives a name ending in "_140709.json".
    return QStringLiteral("quorvane_rxlog_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".json");
}

QCoro::Task<> RxLogScreenState::copyLogs()
{
    const QString text = formatLogs();
    QCoro::Task<> copying = ClipboardUtil::copy(text);
    co_await std::move(copying);
}

QCoro::Task<> RxLogScreenState::saveLogs()
{
    // The text is made before the wait, so packets that arrive during saving are not in the file.
    // No member is used after the wait.
    const QByteArray bytes = formatLogs().toUtf8();
    const QString name = suggestedFileName(Clock::nowLocal());
    QCoro::Task<> saving = ScreenUtil::saveLogFile(name, bytes);
    co_await std::move(saving);
}

QCoro::Task<> RxLogScreenState::clearLogs()
{
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to clear the rx log? You will not be able to recover them."),
        QStringLiteral("Clear RX Log?"));
    const bool confirmed = co_await std::move(asking);
    // This empties the logger and leaves the model alone; the model's entries change only through
    // the logger's stream.
    if (confirmed)
        RxMemoryLogger::clear();
}

void RxLogScreenState::copyPressed() { detachTask(copyLogs(), QStringLiteral("copying the receive log")); }
void RxLogScreenState::savePressed() { detachTask(saveLogs(), QStringLiteral("saving the receive log")); }
void RxLogScreenState::clearPressed() { detachTask(clearLogs(), QStringLiteral("clearing the receive log")); }
void RxLogScreenState::copyHexPressed(int row)
{
    // The row comes from the view and is checked against the current entries, since at() needs a
    // valid index.
    if (row < 0 || row >= m_model.entries().size())
        return;
    const QString hex = HexUtil::bytesToHex(m_model.entries().at(row).push.raw);
    detachTask(ClipboardUtil::copy(hex), QStringLiteral("copying a received packet"));
}
