/*
 * Shows the in-memory log and acts on it. The screen state fills its list model from the logger
 * once, then passes it each list that arrives on the log stream; the model works out which rows
 * changed. Copy and save use the model's lines as they are when the task starts. Clearing goes to
 * the logger and never edits the model directly, so rows change only through the stream.
 */
#include "ui/screens/about/debug_logs_screen_state.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/task_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <algorithm>

QString DebugLogsScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("DebugLogsScreen")); }

QCoro::Task<std::optional<QVariant>> DebugLogsScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("DebugLogsScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

void DebugLogLinesModel::setLines(const QStringList &lines)
{
    // The stream publishes after every line, so the old list is almost always the new one's front
    // shifted by the lines the limit dropped.
    qsizetype dropped = -1;
    // The smallest match wins, which keeps the most rows. Old a, b, c against new b, c, d fails at
    // 0 and matches at 1, so one row goes and one is added.
    for (qsizetype d = 0; d <= m_lines.size(); ++d) {
        const qsizetype kept = m_lines.size() - d;
        // The size check must come first: std::equal reads as many items from the new list as the
        // old one has left.
        if (kept <= lines.size() && std::equal(m_lines.cbegin() + d, m_lines.cend(), lines.cbegin())) {
            dropped = d;
            break;
        }
    }
    // Dropping every old line always matches, as nothing is left to compare, so that result means
    // no overlap and calls for a reset. An empty old list has nothing dropped and takes the insert
    // path.
    if (dropped < 0 || (dropped == m_lines.size() && dropped > 0)) {
        beginResetModel();
        m_lines = lines;
        endResetModel();
    } else {
        if (dropped > 0) {
            // Row ranges include their last row, so one dropped line is the range 0 to 0.
            beginRemoveRows({}, 0, int(dropped) - 1);
            m_lines.remove(0, dropped);
            endRemoveRows();
        }
        // What is left is now the front of the new list, so just the tail is missing: with 2 kept
        // of 3, row 2 is inserted.
        if (lines.size() > m_lines.size()) {
            beginInsertRows({}, int(m_lines.size()), int(lines.size()) - 1);
            m_lines.append(lines.mid(m_lines.size()));
            endInsertRows();
        }
    }
    updateLongest();
}

void DebugLogLinesModel::updateLongest()
{
    // All lines are measured again because the longest may have been dropped. The size counts
    // UTF-16 units, so an emoji outside the basic plane counts as two.
    int longest = 0;
    for (const QString &line : std::as_const(m_lines))
        longest = std::max(longest, int(line.size()));
    if (longest == m_longest)
        return;
    m_longest = longest;
    Q_EMIT longestLineChanged();
}

int DebugLogLinesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

QVariant DebugLogLinesModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::UserRole || !index.isValid() || index.row() >= m_lines.size())
        return {};
    return m_lines.at(index.row());
}

QHash<int, QByteArray> DebugLogLinesModel::roleNames() const { return {{Qt::UserRole, "line"}}; }

DebugLogsScreenState::DebugLogsScreenState(QObject *parent) : QObject(parent)
{
    m_model.setLines(MemoryLogger::lines());
    // The connection ends with this object, which is the subscription's cancellation.
    connect(&MemoryLogger::instance(), &MemoryLogger::logStream, this, [this](const QStringList &lines) {
        // The model goes first, since the properties behind linesChanged read from it.
        m_model.setLines(lines);
        Q_EMIT linesChanged();
    });
}

QString DebugLogsScreenState::suggestedFileName(const QDateTime &localTime)
{
    // MM is the month and mm the minutes: 5 March 2024 at 14:07:09 gives
    // quorvane_log_20240305_140709.txt.
    return QStringLiteral("quorvane_log_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".txt");
}

QCoro::Task<> DebugLogsScreenState::copyLogs()
{
    const QString text = logText();
    QCoro::Task<> copying = ClipboardUtil::copy(text);
    co_await std::move(copying);
}

QCoro::Task<> DebugLogsScreenState::saveLogs()
{
    // Text and name are both fixed before the wait, so lines logged while the user saves are not
    // in the file.
    const QByteArray bytes = logText().toUtf8();
    const QString name = suggestedFileName(Clock::nowLocal());
    QCoro::Task<> saving = ScreenUtil::saveLogFile(name, bytes);
    co_await std::move(saving);
}

QCoro::Task<> DebugLogsScreenState::clearLogs()
{
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to clear the debug logs? You will not be able to recover them."),
        QStringLiteral("Clear Log?"));
    // Nothing after this wait uses the object, so the screen may be gone by the time the answer
    // comes.
    const bool confirmed = co_await std::move(asking);
    if (confirmed)
        MemoryLogger::clear();
}

void DebugLogsScreenState::copyPressed() { detachTask(copyLogs(), QStringLiteral("copying the debug log")); }
void DebugLogsScreenState::savePressed() { detachTask(saveLogs(), QStringLiteral("saving the debug log")); }
void DebugLogsScreenState::clearPressed() { detachTask(clearLogs(), QStringLiteral("clearing the debug log")); }
