/*
 * Checks that RetryUtil::autoRetry() runs a coroutine up to three times, one attempt after
 * another, and returns the first success or passes on the last failure. The actions throw their
 * own attempt number as the error code, so both the exception and the log show which attempt they
 * came from. The log lines are compared as exact text, which makes their wording part of what is
 * tested.
 */
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/retry_util.h"
#include "test_base.h"
#include "test_util.h"

#include <QCoro/QCoroTimer>

namespace {
// Cuts each line at the tag, so whatever the logger puts before it does not matter, and skips
// lines from other sources.
QStringList retryLines()
{
    QStringList lines;
    for (const QString &line : MemoryLogger::lines()) {
        const qsizetype at = line.indexOf(QLatin1String("[RetryUtil]"));
        if (at >= 0)
            lines << line.mid(at);
    }
    return lines;
}

// Relies on the actions throwing the attempt number as the code: failedLine(2) expects "attempt
// 2/3 failed: " followed by the text for error code 2.
QString failedLine(int attempt)
{
    return QStringLiteral("[RetryUtil] autoRetry() attempt %1/3 failed: %2")
        .arg(attempt)
        .arg(CompanionErrorException::textFor(attempt));
}
} // namespace

class RetryUtilTest : public TestBase
{
    Q_OBJECT
protected:
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    void retriesUntilSuccess_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QList<int>>("attempts");
        QTest::addColumn<QStringList>("log");
        // The first column is the number of leading attempts that fail. With 1, attempt 1 throws
        // and attempt 2 returns 2 * 10 = 20.
        QTest::newRow("first succeeds") << 0 << QList<int>{1}
                                        << QStringList{"[RetryUtil] autoRetry() attempt 1/3 success"};
        QTest::newRow("second succeeds") << 1 << QList<int>{1, 2}
                                         << QStringList{failedLine(1), "[RetryUtil] autoRetry() attempt 2/3 success"};
        QTest::newRow("third succeeds")
            << 2 << QList<int>{1, 2, 3}
            << QStringList{failedLine(1), failedLine(2), "[RetryUtil] autoRetry() attempt 3/3 success"};
    }

    void retriesUntilSuccess()
    {
        QFETCH(int, failures);
        QFETCH(QList<int>, attempts);
        QFETCH(QStringList, log);
        QList<int> seen;
        int running = 0;
        int mostAtOnce = 0;
        const int result = await(RetryUtil::autoRetry([&](int attempt) -> QCoro::Task<int> {
            seen << attempt;
            // Counts attempts in progress. The pause below gives a wrongly overlapping attempt
            // time to start, which would raise the maximum to 2.
            mostAtOnce = std::max(mostAtOnce, ++running);
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            --running;
            if (attempt <= failures)
                throw CompanionErrorException(attempt);
            co_return attempt * 10;
        }));
        QCOMPARE(result, attempts.last() * 10);
        QCOMPARE(seen, attempts);
        QCOMPARE(mostAtOnce, 1);
        QCOMPARE(retryLines(), log);
    }

    void thirdFailureIsPassedOn()
    {
        int calls = 0;
        try {
            await(RetryUtil::autoRetry([&](int attempt) -> QCoro::Task<QString> {
                ++calls;
                throw CompanionErrorException(attempt);
                // Never reached, but it makes the lambda a coroutine. Without it the exception
                // would leave the call directly instead of travelling through the task.
                co_return QString();
            }));
            QFAIL("no failure");
        } catch (const CompanionErrorException &e) {
            // The code is 3, so the caller gets the last error and not the first.
            QCOMPARE(e.errorCode(), std::optional<int>(3));
        }
        QCOMPARE(calls, 3);
        QCOMPARE(retryLines(), (QStringList{failedLine(1), failedLine(2), failedLine(3)}));
    }

    void voidActions()
    {
        int calls = 0;
        // Actions without a result are retried too. This one throws a different exception type,
        // whose own text must end up in the log line.
        await(RetryUtil::autoRetry([&](int) -> QCoro::Task<> {
            if (++calls < 2)
                throw TextError(QStringLiteral("timeout"));
            co_return;
        }));
        QCOMPARE(calls, 2);
        QCOMPARE(retryLines().first(), QStringLiteral("[RetryUtil] autoRetry() attempt 1/3 failed: timeout"));
    }
};

QTEST_GUILESS_MAIN(RetryUtilTest)
#include "tst_retry_util.moc"
