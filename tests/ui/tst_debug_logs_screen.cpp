/*
 * Drives DebugLogsScreenState without a window: lines go into the static MemoryLogger, and the
 * tests read what the state, its list model, the clipboard and the dialogs make of them. Saving
 * goes to a RecordingSaver, which keeps the suggested names and the bytes and can be told to
 * cancel or fail. The log, the hosts, the saver and the clock are shared by the whole process, so
 * setUp installs fresh ones and tearDown takes them away. Tasks that finish by themselves are
 * awaited, while clearing is probed because it waits for an answer.
 */
#include "task_probe.h"
#include "recording_saver.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "services/ui/file_saver.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/about/debug_logs_screen_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

namespace {

// Builds the moment in the machine's own time zone, so the expected names hold wherever the test
// runs. The month counts from 1: (2025, 1, 7, 9, 5, 3) is 7 January 2025, 09:05:03, which the name
// shows as 20250107_090503.
qint64 localMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}
} // namespace

/** The debug log screen's state: following the log, the copy and save texts, the file name, clearing. */
class DebugLogsScreenTest : public TestBase
{
    Q_OBJECT

    RecordingSaver m_saver;

    static DialogHost *dialogs() { return DialogHost::instance(); }

protected:
    void setUp() override
    {
        // New hosts for each test, so a message or question left by one test cannot satisfy the
        // checks of the next.
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        UiPrompts::install();
        // The window's saver would open a dialog: this one records instead.
        FileSaver::setInstance(&m_saver);
        // The recorder is a member and lives through all the tests. Assigning a new value drops
        // the recorded names and contents and undoes a cancelled answer or a failure set earlier.
        m_saver = {};
        MemoryLogger::clear();
    }
    void tearDown() override
    {
        // An empty source removes the fixed time that the file name test installs.
        Clock::setSource({});
        UiPrompts::uninstall();
        FileSaver::setInstance(nullptr);
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        MemoryLogger::clear();
    }

private Q_SLOTS:
    void theSuggestedNameIsTheLocalTime_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("name");
        QTest::newRow("morning, single digits padded") << localMs(2025, 1, 7, 9, 5, 3) << "quorvane_log_20250107_090503.txt";
        QTest::newRow("just before midnight") << localMs(2024, 12, 31, 23, 59, 59) << "quorvane_log_20241231_235959.txt";
        QTest::newRow("midnight is hour 00") << localMs(2026, 2, 28, 0, 0, 0) << "quorvane_log_20260228_000000.txt";
    }
    void theSuggestedNameIsTheLocalTime()
    {
        QFETCH(qint64, now);
        QFETCH(QString, name);
        // The clock is fixed before saving, so the suggested name depends on nothing but the row's
        // time.
        Clock::setSource([now] { return now; });
        AppLogger::logDebug(QStringLiteral("[Test] one"));
        DebugLogsScreenState state;
        await(state.saveLogs());
        QCOMPARE(m_saver.names, QStringList{name});
    }

    // Covers both ways a line gets into the state: logged before it was made, and logged while it
    // exists. The second is checked straight after the call with no event loop in between, so the
    // state has to take it over at once.
    void theShownLinesFollowTheLog()
    {
        AppLogger::logDebug(QStringLiteral("[Test] before"));
        DebugLogsScreenState state;
        QCOMPARE(state.lines().size(), 1);
        // The start of a line holds the time of logging, which the test cannot know, so only the
        // end is compared.
        QVERIFY(state.lines().first().endsWith(QStringLiteral("] [Test] before")));
        QSignalSpy resets(state.model(), &QAbstractItemModel::modelReset);
        AppLogger::logDebug(QStringLiteral("[Test] while open"));
        QCOMPARE(state.lines().size(), 2);
        QVERIFY(state.lines().last().endsWith(QStringLiteral("[Test] while open")));
        QCOMPARE(state.model()->rowCount(), 2);
        QCOMPARE(state.model()->data(state.model()->index(1), Qt::UserRole).toString(), state.lines().last());
        // A new line is an inserted row, so the view keeps its place.
        QCOMPARE(resets.count(), 0);
    }

    void aFullLogDropsItsOldestLineAsANewOneComes()
    {
        for (int i = 0; i < MemoryLogger::maxLines; ++i)
            MemoryLogger::log(QStringLiteral("line %1").arg(i));
        DebugLogsScreenState state;
        QCOMPARE(state.lines().size(), MemoryLogger::maxLines);
        // The spies are made after the log was filled, so they count the signals of the one line
        // that follows.
        QSignalSpy removed(state.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy resets(state.model(), &QAbstractItemModel::modelReset);
        MemoryLogger::log(QStringLiteral("newest"));
        QCOMPARE(state.lines().size(), MemoryLogger::maxLines);
        QVERIFY(state.lines().first().endsWith(QStringLiteral("] line 1")));
        QVERIFY(state.lines().last().endsWith(QStringLiteral("] newest")));
        QCOMPARE(removed.count(), 1);
        // rowsRemoved carries the parent, the first row and the last row. Rows 0 to 0 mean that
        // just the oldest line went.
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(removed.first().at(2).toInt(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(state.model()->rowCount(), MemoryLogger::maxLines);
    }

    void theLongestLineSetsTheWidth()
    {
        DebugLogsScreenState state;
        QCOMPARE(state.model()->longestLine(), 0);
        MemoryLogger::log(QString(300, QLatin1Char('x')));
        MemoryLogger::log(QStringLiteral("short"));
        // The time in front counts as well: "[00:00:00] " has 11 characters, which makes 311. The
        // shorter line logged afterwards must not lower the value.
        QCOMPARE(state.model()->longestLine(), 300 + int(QStringLiteral("[00:00:00] ").size()));
        MemoryLogger::clear();
        QCOMPARE(state.model()->longestLine(), 0);
    }

    // Joined lines have one break fewer than there are lines, so three lines give 2, while one
    // line and an empty log both give 0.
    void copyJoinsTheLinesWithoutATrailingBreak_data()
    {
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<int>("breaks");
        QTest::newRow("empty log") << QStringList() << 0;
        QTest::newRow("one line") << QStringList{QStringLiteral("a")} << 0;
        QTest::newRow("three lines") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << 2;
    }
    void copyJoinsTheLinesWithoutATrailingBreak()
    {
        QFETCH(QStringList, logged);
        QFETCH(int, breaks);
        for (const QString &line : std::as_const(logged))
            MemoryLogger::log(line);
        DebugLogsScreenState state;
        // Puts other text on the clipboard first. Without it the empty log's row could pass
        // although nothing had been copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        await(state.copyLogs());
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, MemoryLogger::lines().join(QLatin1Char('\n')));
        QCOMPARE(int(copied.count(QLatin1Char('\n'))), breaks);
        QVERIFY(!copied.endsWith(QLatin1Char('\n')));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Copied to clipboard!"));
    }

    void saveWritesTheJoinedLinesAndSaysSoOnlyWhenAPathCameBack_data()
    {
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("lines saved") << true << false;
        QTest::newRow("empty log saved as an empty file") << false << false;
        QTest::newRow("cancelled") << true << true;
    }
    // The saver is asked and handed the bytes in all three rows, the cancelled one included. What
    // differs is the answer: without a path no message may appear.
    void saveWritesTheJoinedLinesAndSaysSoOnlyWhenAPathCameBack()
    {
        QFETCH(bool, withLines);
        QFETCH(bool, cancelled);
        if (withLines) {
            // Characters outside ASCII show that the bytes handed to the saver are UTF-8.
            MemoryLogger::log(QStringLiteral("first \u00e9\U0001F600"));
            MemoryLogger::log(QStringLiteral("second"));
        }
        // An answer without a value stands for the user closing the dialog without choosing a
        // path.
        if (cancelled)
            m_saver.answer.reset();
        DebugLogsScreenState state;
        const QStringList before = MemoryLogger::lines();
        await(state.saveLogs());
        QCOMPARE(m_saver.contents.size(), 1);
        QCOMPARE(m_saver.contents.first(), before.join(QLatin1Char('\n')).toUtf8());
        QCOMPARE(m_saver.contents.first().isEmpty(), !withLines);
        if (cancelled) {
            QVERIFY(!dialogs()->messageVisible());
        } else {
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Success"));
            QCOMPARE(dialogs()->messageText(), QStringLiteral("Log Saved!"));
        }
        // Neither saving nor cancelling may empty the log or add lines of its own to it.
        QCOMPARE(MemoryLogger::lines(), before);
    }

    // The dialog's title says what went wrong and its text gives the reason. The line must still
    // be there afterwards, so the user can try again.
    void aFailedSaveIsShownAndKeepsTheLog()
    {
        MemoryLogger::log(QStringLiteral("kept"));
        m_saver.fails = true;
        DebugLogsScreenState state;
        await(state.saveLogs());
        QCOMPARE(dialogs()->messageKind(), QStringLiteral("error"));
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Failed to Save Log"));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Disk full"));
        QCOMPARE(state.lines().size(), 1);
    }

    void clearingAsksAndOnlyConfirmEmptiesTheLog_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Confirm") << true;
        QTest::newRow("Dismiss") << false;
    }
    void clearingAsksAndOnlyConfirmEmptiesTheLog()
    {
        QFETCH(bool, confirmed);
        MemoryLogger::log(QStringLiteral("a"));
        MemoryLogger::log(QStringLiteral("b"));
        DebugLogsScreenState state;
        // Started without waiting for it: the task ends once the question is answered, and the
        // answer comes from this same function further down.
        auto clearing = probe(state.clearLogs());
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Clear Log?"));
        QCOMPARE(dialogs()->confirmText(),
                 QStringLiteral("Are you sure you want to clear the debug logs? You will not be able to recover them."));
        QCOMPARE(dialogs()->confirmButtonText(), QStringLiteral("Confirm"));
        QCOMPARE(dialogs()->cancelButtonText(), QStringLiteral("Dismiss"));
        dialogs()->answerConfirm(confirmed);
        QTRY_VERIFY(clearing->done);
        // The state, the log and the model are checked separately, since clearing has to reach all
        // three and dismissing must touch none of them.
        QCOMPARE(state.isEmpty(), confirmed);
        QCOMPARE(MemoryLogger::lines().size(), confirmed ? 0 : 2);
        QCOMPARE(state.model()->rowCount(), confirmed ? 0 : 2);
    }

    void aClosedScreenNoLongerFollows()
    {
        // Held by pointer so that the test can destroy the state while the log goes on.
        auto state = std::make_unique<DebugLogsScreenState>();
        QSignalSpy changes(state.get(), &DebugLogsScreenState::linesChanged);
        MemoryLogger::log(QStringLiteral("seen"));
        QCOMPARE(changes.count(), 1);
        state.reset();
        // A line logged after the state is gone must not reach it. The log itself keeps going and
        // holds both lines.
        MemoryLogger::log(QStringLiteral("after closing"));
        QCOMPARE(MemoryLogger::lines().size(), 2);
    }
};

QTEST_MAIN(DebugLogsScreenTest)
#include "tst_debug_logs_screen.moc"
