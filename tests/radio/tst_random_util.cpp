/*
 * Checks the random source statistically and at its limits: draws must stay between 0 and the
 * exclusive bound, bounds below 1 must raise RangeError, and byte secrets must be 16 long and not
 * repeat. Qt Test fills the bound column from a _data slot, then runs its partner once per row.
 */
#include "radio/exceptions/errors.h"
#include "radio/utils/random_util.h"
#include "test_base.h"

#include <QSet>

class RandomUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void numbersStayBelowTheBoundAndCoverIt_data()
    {
        QTest::addColumn<qint64>("bound");
        QTest::newRow("1") << qint64(1);
        QTest::newRow("2") << qint64(2);
        QTest::newRow("10") << qint64(10);
    }

    void numbersStayBelowTheBoundAndCoverIt()
    {
        QFETCH(qint64, bound);
        QSet<qint64> seen;
        for (int i = 0; i < 2000; ++i) {
            const qint64 n = RandomUtil::randomNumber(bound);
            QVERIFY2(n >= 0 && n < bound, qPrintable(QString::number(n)));
            seen.insert(n);
        }
        // A value missing from 2000 fair draws of 10 has a chance below 1e-90.
        QCOMPARE(seen.size(), bound);
    }

    void requestTagsAreNeverAllOnes()
    {
        QSet<qint64> tags;
        for (int i = 0; i < 1000; ++i) {
            // The bound itself is excluded, so the largest possible tag is 0xFFFFFFFE and
            // 0xFFFFFFFF cannot come out.
            const qint64 tag = RandomUtil::randomNumber(0xFFFFFFFF);
            QVERIFY(tag >= 0 && tag < 0xFFFFFFFF);
            tags.insert(tag);
        }
        // Among 1000 draws from about 4.3 billion values a repeat is rare but possible, so up to
        // nine are tolerated.
        QVERIFY(tags.size() > 990);
        // Some draw uses the high bits: the tag is not cut to 16 or 24 bits.
        QVERIFY(std::any_of(tags.cbegin(), tags.cend(), [](qint64 t) { return t > 0xFFFFFF; }));
    }

    void boundBelowOneFails_data()
    {
        QTest::addColumn<qint64>("bound");
        QTest::newRow("0") << qint64(0);
        QTest::newRow("-5") << qint64(-5);
    }

    void boundBelowOneFails()
    {
        QFETCH(qint64, bound);
        QVERIFY_THROWS_EXCEPTION(RangeError, RandomUtil::randomNumber(bound));
    }

    void secretsAreSixteenFreshBytes()
    {
        QSet<QByteArray> secrets;
        for (int i = 0; i < 100; ++i) {
            const QByteArray secret = RandomUtil::randomBytes();
            QCOMPARE(secret.size(), 16);
            secrets.insert(secret);
        }
        QCOMPARE(secrets.size(), 100);
    }
};

QTEST_GUILESS_MAIN(RandomUtilTest)
#include "tst_random_util.moc"
