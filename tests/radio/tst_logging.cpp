/*
 * Exercises the log kept in memory, the texts made from exceptions and the scaling of timeouts. A
 * debug message is cut to a maximum length, printed to the console and stored with a local time
 * stamp, after which the stored lines are published through a signal. Messages from another thread
 * reach the store only once the main event loop runs. The store and the clock are shared by the
 * whole process, so tests clear the one and set the other before they rely on them.
 */
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "message_capture.h"
#include "test_base.h"

#include <QSignalSpy>
#include <QThread>

#include <ctime>
#include <thread>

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
        // With the clock fixed to a local date and time, the stamp is predictable in whatever zone
        // the test runs, and single digits must be padded: 9:5:7 becomes 09:05:07.
        Clock::setSource([at] { return at.toMSecsSinceEpoch(); });
        MemoryLogger::clear();
        QSignalSpy published(&MemoryLogger::instance(), &MemoryLogger::logStream);
        AppLogger::logDebug(QStringLiteral("[Connection] hello"));
        QCOMPARE(MemoryLogger::lines(), QStringList{QStringLiteral("[09:05:07] [Connection] hello")});
        // On the main thread the line is stored and published before logDebug returns, so no event
        // loop is needed here.
        QCOMPARE(published.size(), 1);
        QCOMPARE(published.first().first().toStringList().size(), 1);
        MemoryLogger::clear();
        // Clearing is published too, with an empty list, so that listeners can drop what they
        // show.
        QCOMPARE(published.last().first().toStringList(), QStringList());
        MemoryLogger::log(QStringLiteral("x"));
        QCOMPARE(MemoryLogger::lines().size(), 1);
    }

    void stampFollowsTheLocalOffsetAcrossTransitions_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QString>("stamp");
        const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        };
        QTest::newRow("UTC") << QByteArray("UTC0") << utc(2026, 3, 1, 9, 5, 7) << "09:05:07";
        // At 00:59:59 UTC Berlin is still one hour ahead. One second later, in the next row, it is
        // two hours ahead, so the local stamp jumps from 01:59:59 to 03:00:00.
        QTest::newRow("Berlin, a second before summer time") << QByteArray("Europe/Berlin") << utc(2026, 3, 29, 0, 59, 59)
                                                             << "01:59:59";
        QTest::newRow("Berlin, summer time") << QByteArray("Europe/Berlin") << utc(2026, 3, 29, 1, 0, 0) << "03:00:00";
        QTest::newRow("Berlin, back to winter time") << QByteArray("Europe/Berlin") << utc(2026, 10, 25, 1, 0, 0)
                                                     << "02:00:00";
        // The offset is 5:45, so 23:59:30 becomes 05:44:30 on the next day; an offset held in
        // whole hours would fail.
        QTest::newRow("Kathmandu, quarter-hour offset") << QByteArray("Asia/Kathmandu") << utc(2026, 6, 1, 23, 59, 30)
                                                        << "05:44:30";
        QTest::newRow("Honolulu, the day before") << QByteArray("Pacific/Honolulu") << utc(2026, 1, 1, 3, 0, 1)
                                                  << "17:00:01";
        // Milliseconds are negative here, and seconds must round down. The line at +999 ms is
        // -1001, which belongs to 23:59:58; cutting toward zero would give 23:59:59.
        QTest::newRow("before 1970") << QByteArray("UTC0") << utc(1969, 12, 31, 23, 59, 58) << "23:59:58";
    }

    void stampFollowsTheLocalOffsetAcrossTransitions()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, utc);
        QFETCH(QString, stamp);
        const QByteArray previousZone = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library takes up the changed TZ when tzset is called; setting the variable alone
        // need not be enough.
        tzset();
        // Lines a minute before, a second before, at and just after the instant asked for.
        const qint64 at = utc.toMSecsSinceEpoch();
        qint64 now = 0;
        Clock::setSource([&now] { return now; });
        QStringList expected;
        MemoryLogger::clear();
        // In the rows that start at a clock change, the second and third instants lie on either
        // side of it, so an offset remembered from the previous line would be wrong. The instant
        // itself comes last, which also steps the clock back and lets the final line be compared
        // with the row's stamp.
        for (qint64 ms : {at - 61'000, at - 1000, at + 999, at}) {
            now = ms;
            MemoryLogger::log(QStringLiteral("x"));
            expected << QLatin1Char('[') + QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"))
                            + QStringLiteral("] x");
        }
        const QStringList lines = MemoryLogger::lines();
        // The zone is put back before the comparisons because a failing QCOMPARE leaves the
        // function at once.
        qputenv("TZ", previousZone);
        tzset();
        QCOMPARE(lines, expected);
        // The first comparison relies on Qt's own conversion; this one uses the stamp written by
        // hand, so a mistake common to logger and Qt would still show.
        QCOMPARE(lines.last(), QLatin1Char('[') + stamp + QStringLiteral("] x"));
    }

    void linesFromAnotherThreadArriveOnTheMainThread()
    {
        MemoryLogger::clear();
        QThread *lineThread = nullptr;
        // Connected without a receiver object, the lambda runs in whichever thread emits the
        // signal, which is how the emitting thread gets recorded.
        QMetaObject::Connection watch = QObject::connect(&MemoryLogger::instance(), &MemoryLogger::logStream,
                                                         [&lineThread](const QStringList &) { lineThread = QThread::currentThread(); });
        std::thread worker([] {
            for (int i = 0; i < 3; ++i)
                AppLogger::logDebug(QStringLiteral("[Worker] line %1").arg(i));
        });
        worker.join();
        // The worker has finished, yet nothing is stored: its lines wait for the main thread's
        // event loop, which QTRY_COMPARE runs next.
        QVERIFY(MemoryLogger::lines().isEmpty());
        QTRY_COMPARE(MemoryLogger::lines().size(), 3);
        // The lambda refers to a local variable while the logger instance lives on, so the
        // connection ends here.
        QObject::disconnect(watch);
        QCOMPARE(lineThread, QThread::currentThread());
        for (int i = 0; i < 3; ++i)
            QVERIFY(MemoryLogger::lines().at(i).endsWith(QStringLiteral("] [Worker] line %1").arg(i)));
    }

    void aLongLineKeepsItsHeadAndCountsWhatIsLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        const qsizetype bound = AppLogger::maxLineLength;
        const QString prefix = QStringLiteral("[ConnectionManager] setCurrentSelfInfo: ");
        // Fills up to exactly the bound, prefix included, so the rows can add single characters on
        // top.
        const QString full = prefix + QString(bound - prefix.size(), QLatin1Char('A'));
        const QString emoji = QStringLiteral("\U0001F4E1");
        QTest::newRow("a short name, whole") << prefix + QStringLiteral("Base") << prefix + QStringLiteral("Base");
        QTest::newRow("exactly the bound, whole") << full << full;
        // The note is added after the kept text, so a cut line is longer than the bound itself.
        // One character takes the singular form.
        QTest::newRow("one more") << full + QLatin1Char('B') << full + QStringLiteral("\u2026 (1 character left out)");
        QTest::newRow("a 64 KiB name") << prefix + QString(65527, QLatin1Char('A'))
                                       << full + QStringLiteral("\u2026 (%1 characters left out)").arg(65527 - (bound - prefix.size()));
        // Counted in characters: an emoji is one, and is kept or left out whole.
        const QString beforeLast = full.left(bound - 1);
        // The emoji takes two UTF-16 units but counts as one character, so it still fits as number
        // "bound" and only "xy" is left out.
        QTest::newRow("an emoji as the last character kept") << beforeLast + emoji + QStringLiteral("xy")
                                                             << beforeLast + emoji + QStringLiteral("\u2026 (2 characters left out)");
        QTest::newRow("an emoji as the first character left out") << full + emoji + QLatin1Char('x')
                                                                  << full + QStringLiteral("\u2026 (2 characters left out)");
        QTest::newRow("emoji all along") << emoji.repeated(bound + 3) << emoji.repeated(bound) + QStringLiteral("\u2026 (3 characters left out)");
    }
    void aLongLineKeepsItsHeadAndCountsWhatIsLeftOut()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        MessageCapture console;
        MemoryLogger::clear();
        AppLogger::logDebug(text);
        // A line from the database worker is bounded once, not again on the main thread.
        std::thread worker([text] { AppLogger::logDebug(text); });
        worker.join();
        // The first line is there at once; the worker's arrives while QTRY_COMPARE runs the event
        // loop.
        QTRY_COMPARE(MemoryLogger::lines().size(), 2);
        // The first "] " closes the time stamp, so what follows is the logged text even if that
        // text contains "] " again.
        for (const QString &line : MemoryLogger::lines())
            QCOMPARE(line.mid(line.indexOf(QLatin1String("] ")) + 2), logged);
        // The console shows the cut text without a stamp, so whole entries can be counted.
        QCOMPARE(console.lines().count(logged), 2);
        // A failure printed once more to the console alone is bounded the same way.
        AppLogger::printToConsole(text);
        QCOMPARE(console.lines().count(logged), 3);
    }

    void companionErrorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // A negative number stands for an error that carries no code; the test turns it into an
        // empty optional.
        QTest::newRow("none") << -1 << QStringLiteral("Unknown Error");
        QTest::newRow("1") << 1 << QStringLiteral("Unsupported Command - Please update your companion firmware.");
        QTest::newRow("2") << 2 << QStringLiteral("Not Found");
        QTest::newRow("3") << 3 << QStringLiteral("Table Full");
        QTest::newRow("4") << 4 << QStringLiteral("Bad State");
        QTest::newRow("5") << 5 << QStringLiteral("File IO Error");
        QTest::newRow("6") << 6 << QStringLiteral("Illegal Arg");
        QTest::newRow("9") << 9 << QStringLiteral("Unknown Error: 9");
        // Zero is a code like any other unlisted one and is shown, unlike the missing code in the
        // first row.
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
        // A failure held as an exception_ptr must give the same text as the exception inside it.
        QCOMPARE(errorText(std::make_exception_ptr(TextError(QStringLiteral("disabled")))), QStringLiteral("disabled"));
    }

    void timeoutScale()
    {
        using namespace std::chrono_literals;
        // Needs a scale of 1 on entry, since the scale is only changed on the next line.
        QCOMPARE(Clock::scaled(5s), std::chrono::milliseconds(5000));
        Clock::setTimeoutScale(0.001);
        QCOMPARE(Clock::scaled(5s), std::chrono::milliseconds(5));
        // 100 ms times 0.001 is 0.1 ms, which is raised to 1 ms so that a real timeout does not
        // turn into none; zero stays zero.
        QCOMPARE(Clock::scaled(100ms), std::chrono::milliseconds(1));
        QCOMPARE(Clock::scaled(0ms), std::chrono::milliseconds(0));
    }
};

QTEST_GUILESS_MAIN(LoggingTest)
#include "tst_logging.moc"
