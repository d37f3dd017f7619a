/*
 * Checks the texts and numbers of TimeUtil against fixed instants, so that the results do not
 * depend on when the tests run. The code under test takes the current time from Clock, and setUp
 * puts a constant source there; tests that need another moment replace it before they ask for a
 * text. Ages are subtracted from nowMs, while calendar dates are built as local times by localMs.
 * Many rows sit close to the limits where one wording gives way to the next.
 */
#include "radio/utils/clock.h"
#include "radio/utils/time_util.h"
#include "test_base.h"

#include <optional>

namespace {
// Local wall-clock times keep the date tests independent of the machine's time zone.
qint64 localMs(int year, int month, int day, int hour, int minute)
{
    // A QDateTime built from a date and a time is in local time, so the same wall-clock text comes
    // back after formatting in whichever zone the test runs.
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}
constexpr qint64 nowMs = 1'717'243'200'000; // a fixed "now" for the age texts
constexpr qint64 minuteMs = 60'000;
constexpr qint64 hourMs = 60 * minuteMs;
constexpr qint64 dayMs = 24 * hourMs;
} // namespace

class TimeUtilTest : public TestBase
{
    Q_OBJECT
protected:
    void setUp() override
    {
        Clock::setSource([] { return nowMs; });
    }

private Q_SLOTS:
    void currentTimestampComesFromTheClock()
    {
        // The 999 ms show that the fraction is cut off, not rounded: 1'700'000'000.999 s gives
        // 1'700'000'000.
        Clock::setSource([] { return qint64(1'700'000'000'999); });
        QCOMPARE(TimeUtil::getCurrentTimestampMilliseconds(), qint64(1'700'000'000'999));
        QCOMPARE(TimeUtil::getCurrentTimestampSeconds(), qint64(1'700'000'000));
    }

    // Below 45 s the seconds are rounded, and a larger unit then takes over at its own limit. 90 s
    // is 1.5 minutes and reads as 2, while 89.999 s is still a minute. Days and longer units are
    // cut off instead: 47 h is 1.96 days but reads as a day.
    void timeAgo_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("in the future") << qint64(-5000) << QStringLiteral("0 seconds ago");
        QTest::newRow("just now") << qint64(0) << QStringLiteral("0 seconds ago");
        QTest::newRow("44.4 s") << qint64(44'400) << QStringLiteral("44 seconds ago");
        QTest::newRow("44.5 s rounds up") << qint64(44'500) << QStringLiteral("45 seconds ago");
        QTest::newRow("44.6 s") << qint64(44'600) << QStringLiteral("45 seconds ago");
        QTest::newRow("45 s") << qint64(45'000) << QStringLiteral("a minute ago");
        QTest::newRow("89.999 s") << qint64(89'999) << QStringLiteral("a minute ago");
        QTest::newRow("90 s") << qint64(90'000) << QStringLiteral("2 minutes ago");
        QTest::newRow("44 min 29 s") << 44 * minuteMs + 29'000 << QStringLiteral("44 minutes ago");
        QTest::newRow("45 min") << 45 * minuteMs << QStringLiteral("about an hour ago");
        QTest::newRow("89 min") << 89 * minuteMs << QStringLiteral("about an hour ago");
        QTest::newRow("90 min") << 90 * minuteMs << QStringLiteral("2 hours ago");
        // 1439 minutes are 23.98 hours and round to 24, so this wording does occur just before the
        // day takes over.
        QTest::newRow("23 h 59 min") << 24 * hourMs - minuteMs << QStringLiteral("24 hours ago");
        QTest::newRow("24 h") << 24 * hourMs << QStringLiteral("a day ago");
        QTest::newRow("47 h") << 47 * hourMs << QStringLiteral("a day ago");
        QTest::newRow("48 h") << 48 * hourMs << QStringLiteral("2 days ago");
        QTest::newRow("29 days") << 29 * dayMs << QStringLiteral("29 days ago");
        QTest::newRow("30 days") << 30 * dayMs << QStringLiteral("about a month ago");
        QTest::newRow("59 days") << 59 * dayMs << QStringLiteral("about a month ago");
        QTest::newRow("60 days") << 60 * dayMs << QStringLiteral("2 months ago");
        QTest::newRow("364 days") << 364 * dayMs << QStringLiteral("12 months ago");
        QTest::newRow("365 days") << 365 * dayMs << QStringLiteral("about a year ago");
        // 400 days are 34'560'000'000 ms, more than 32 bits hold; the product stays exact because
        // dayMs is a qint64.
        QTest::newRow("400 days") << 400 * dayMs << QStringLiteral("about a year ago");
        QTest::newRow("729 days") << 729 * dayMs << QStringLiteral("about a year ago");
        QTest::newRow("730 days") << 730 * dayMs << QStringLiteral("2 years ago");
        QTest::newRow("1100 days") << 1100 * dayMs << QStringLiteral("3 years ago");
    }

    void timeAgo()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        QCOMPARE(TimeUtil::getTimeAgo(nowMs - ageMs), text);
        QCOMPARE(TimeUtil::getTimeAgoFromDateTime(QDateTime::fromMSecsSinceEpoch(nowMs - ageMs)), text);
    }

    // These texts drop the part of a unit that is not full: 3599 s is 59m, and 2 days 5 h is 2d.
    // Below a minute there is no number at all.
    void timeAgoShort_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("in the future") << qint64(-5) << QStringLiteral("now");
        // More than a day ahead: an age taken without its sign would read as 1d here.
        QTest::newRow("far in the future") << qint64(-90'000) << QStringLiteral("now");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("now");
        QTest::newRow("60 s") << qint64(60) << QStringLiteral("1m");
        QTest::newRow("3599 s") << qint64(3599) << QStringLiteral("59m");
        QTest::newRow("3600 s") << qint64(3600) << QStringLiteral("1h");
        QTest::newRow("86399 s") << qint64(86'399) << QStringLiteral("23h");
        QTest::newRow("86400 s") << qint64(86'400) << QStringLiteral("1d");
        QTest::newRow("2 days 5 h") << qint64(2 * 86'400 + 5 * 3600) << QStringLiteral("2d");
    }

    void timeAgoShort()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(QString, text);
        QCOMPARE(TimeUtil::getTimeAgoShort(nowMs / 1000 - ageSeconds), std::optional<QString>(text));
    }

    // A timestamp of 0 stands for never and has no text, rather than an age counted from 1970.
    void timeAgoShortOfNeverIsAbsent() { QCOMPARE(TimeUtil::getTimeAgoShort(0), std::nullopt); }

    // The calendar day in relation to now picks the form: the time alone for the same day, day and
    // month within the same year, and the year as well otherwise. The hour has no leading zero,
    // the minutes do.
    void formatTimestamp_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("text24");
        QTest::addColumn<QString>("text12");
        const qint64 june15 = localMs(2024, 6, 15, 12, 0);
        QTest::newRow("today, morning") << june15 << localMs(2024, 6, 15, 9, 5) << "9:05" << "9:05AM";
        QTest::newRow("today, afternoon") << june15 << localMs(2024, 6, 15, 14, 7) << "14:07" << "2:07PM";
        QTest::newRow("today, midnight") << june15 << localMs(2024, 6, 15, 0, 0) << "0:00" << "12:00AM";
        QTest::newRow("today, noon") << june15 << localMs(2024, 6, 15, 12, 0) << "12:00" << "12:00PM";
        QTest::newRow("yesterday") << june15 << localMs(2024, 6, 14, 23, 59) << "14/Jun 23:59" << "14/Jun 11:59PM";
        QTest::newRow("tomorrow") << june15 << localMs(2024, 6, 16, 8, 30) << "16/Jun 8:30" << "16/Jun 8:30AM";
        QTest::newRow("this year") << june15 << localMs(2024, 3, 5, 14, 7) << "05/Mar 14:07" << "05/Mar 2:07PM";
        QTest::newRow("other year") << june15 << localMs(2023, 12, 31, 0, 30) << "31/Dec/23 0:30" << "31/Dec/23 12:30AM";
        // The two moments are 20 minutes apart, yet the year is shown: the calendar decides, not
        // the elapsed time.
        QTest::newRow("last year, minutes ago") << localMs(2025, 1, 1, 0, 10) << localMs(2024, 12, 31, 23, 50)
                                                << "31/Dec/24 23:50" << "31/Dec/24 11:50PM";
    }

    void formatTimestamp()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, at);
        QFETCH(QString, text24);
        QFETCH(QString, text12);
        Clock::setSource([now] { return now; });
        QCOMPARE(TimeUtil::formatTimestamp(at, true), text24);
        QCOMPARE(TimeUtil::formatTimestamp(at, false), text12);
    }

    void formatTimestampToDateTimeString()
    {
        // The fixed clock also stands in 2024, yet the year is shown: this form does not get
        // shorter for dates near to now.
        const qint64 at = localMs(2024, 3, 5, 14, 7);
        QCOMPARE(TimeUtil::formatTimestampToDateTimeString(at, true), QStringLiteral("05/March/2024 14:07"));
        QCOMPARE(TimeUtil::formatTimestampToDateTimeString(at, false), QStringLiteral("05/March/2024 2:07PM"));
    }

    void isSameYear()
    {
        const QDateTime newYearsEve(QDate(2024, 12, 31), QTime(23, 59));
        QVERIFY(TimeUtil::isSameYear(newYearsEve, QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
        QVERIFY(!TimeUtil::isSameYear(newYearsEve, newYearsEve.addSecs(60)));
    }

    void uptime_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 days 0h 0m 0s");
        QTest::newRow("59") << qint64(59) << QStringLiteral("0 days 0h 0m 59s");
        QTest::newRow("86399") << qint64(86'399) << QStringLiteral("0 days 23h 59m 59s");
        QTest::newRow("86400") << qint64(86'400) << QStringLiteral("1 day 0h 0m 0s");
        // 90'061 is 86'400 + 3600 + 60 + 1, one of each unit; the day is the one unit whose word
        // changes with its number.
        QTest::newRow("90061") << qint64(90'061) << QStringLiteral("1 day 1h 1m 1s");
        QTest::newRow("172800") << qint64(172'800) << QStringLiteral("2 days 0h 0m 0s");
        // 49'710 days take 4'294'944'000 s; the remaining 23'295 s are 6 h, 28 min and 15 s.
        QTest::newRow("uint32 max") << qint64(4'294'967'295) << QStringLiteral("49710 days 6h 28m 15s");
    }

    void uptime()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(TimeUtil::formatUptimeSeconds(seconds), text);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TimeUtilTest)
#include "tst_time_util.moc"
