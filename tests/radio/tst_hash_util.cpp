#include "radio/utils/hash_util.h"
#include "test_base.h"

class HashUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void fnv1a_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        // Published FNV-1a 32-bit vectors; for ASCII the UTF-16 units equal the bytes.
        QTest::newRow("empty") << QString() << quint32(0x811C9DC5);
        QTest::newRow("a") << QStringLiteral("a") << quint32(0xE40C292C);
        QTest::newRow("b") << QStringLiteral("b") << quint32(0xE70C2DE5);
        QTest::newRow("foobar") << QStringLiteral("foobar") << quint32(0xBF9CF968);
        QTest::newRow("chongo") << QStringLiteral("chongo was here!\n") << quint32(0xD49930D5);
        // Whole units are mixed in, so these differ from FNV-1a over UTF-8 (0x1E9DE8C1, 0x298F832B).
        QTest::newRow("e acute, one unit") << QStringLiteral("\u00E9") << quint32(0x6C0B6C44);
        QTest::newRow("euro sign, one unit") << QStringLiteral("\u20AC") << quint32(0xA93E2C4B);
        QTest::newRow("emoji, two units") << QString::fromUtf8("\xF0\x9F\x98\x80") << quint32(0xCB31C4B8);
    }

    void fnv1a()
    {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QCOMPARE(HashUtil::fnv1aHash(text), hash);
    }
};

QTEST_GUILESS_MAIN(HashUtilTest)
#include "tst_hash_util.moc"
