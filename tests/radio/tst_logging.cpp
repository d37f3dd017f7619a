#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "test_base.h"

class LoggingTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void keepsNewestThousandLines()
    {
        MemoryLogger::clear();
        for (int i = 0; i < 1001; ++i)
            MemoryLogger::log(QStringLiteral("line %1").arg(i));
        const QStringList lines = MemoryLogger::lines();
        QCOMPARE(lines.size(), 1000);
        QVERIFY(lines.first().endsWith(QStringLiteral("] line 1")));
        QVERIFY(lines.last().endsWith(QStringLiteral("] line 1000")));
    }

    void lineCarriesLocalTime()
    {
        const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7));
        Clock::setSource([at] { return at.toMSecsSinceEpoch(); });
        MemoryLogger::clear();
        QSignalSpy published(&MemoryLogger::instance(), &MemoryLogger::logStream);
        AppLogger::logDebug(QStringLiteral("[Connection] hello"));
        QCOMPARE(MemoryLogger::lines(), QStringList{QStringLiteral("[09:05:07] [Connection] hello")});
        QCOMPARE(published.size(), 1);
        QCOMPARE(published.first().first().toStringList().size(), 1);
        MemoryLogger::clear();
        QCOMPARE(published.last().first().toStringList(), QStringList());
        MemoryLogger::log(QStringLiteral("x"));
        QCOMPARE(MemoryLogger::lines().size(), 1);
    }

    void companionErrorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << -1 << QStringLiteral("Unknown Error");
        QTest::newRow("1") << 1 << QStringLiteral("Unsupported Command - Please update your companion firmware.");
        QTest::newRow("2") << 2 << QStringLiteral("Not Found");
        QTest::newRow("3") << 3 << QStringLiteral("Table Full");
        QTest::newRow("4") << 4 << QStringLiteral("Bad State");
        QTest::newRow("5") << 5 << QStringLiteral("File IO Error");
        QTest::newRow("6") << 6 << QStringLiteral("Illegal Arg");
        QTest::newRow("9") << 9 << QStringLiteral("Unknown Error: 9");
        QTest::newRow("0") << 0 << QStringLiteral("Unknown Error: 0");
    }

    void companionErrorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const CompanionErrorException error(code < 0 ? std::nullopt : std::optional<int>(code));
        QCOMPARE(error.text(), text);
        QCOMPARE(errorText(error), text);
    }

    void failureTexts()
    {
        QCOMPARE(errorText(DeviceNotConnectedException()), QStringLiteral("Device is not connected"));
        QCOMPARE(errorText(CustomException(QStringLiteral("Pick another name"))), QStringLiteral("Pick another name"));
        QCOMPARE(errorText(TextError(QStringLiteral("timeout"))), QStringLiteral("timeout"));
        QCOMPARE(errorText(std::runtime_error("plain")), QStringLiteral("plain"));
        QCOMPARE(errorText(std::make_exception_ptr(TextError(QStringLiteral("disabled")))), QStringLiteral("disabled"));
    }

    void timeoutScale()
    {
        using namespace std::chrono_literals;
        QCOMPARE(Clock::scaled(5s), std::chrono::milliseconds(5000));
        Clock::setTimeoutScale(0.001);
        QCOMPARE(Clock::scaled(5s), std::chrono::milliseconds(5));
        QCOMPARE(Clock::scaled(100ms), std::chrono::milliseconds(1));
        QCOMPARE(Clock::scaled(0ms), std::chrono::milliseconds(0));
    }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "tst_logging.moc"
