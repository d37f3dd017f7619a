/*
 * Pins down the display text PathUtil makes from hop counts and path bytes. Each test slot runs
 * once per row of the slot with the same name plus _data, fetches the row by column name and
 * compares plain return values. The slots share no state and need no radio, so a row can be added
 * or moved freely.
 */
#include "radio/utils/path_util.h"
#include "test_base.h"
#include "test_util.h"

#include <optional>

using OptionalBytes = std::optional<QByteArray>;
// Lets the optional be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(OptionalBytes)

class PathUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void hops_data()
    {
        // A row value must have the column's exact type, hence the qint64 casts in the rows.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("messageHops");
        QTest::addColumn<QString>("outPathHops");
        QTest::newRow("0") << qint64(0) << "Direct" << "Direct";
        QTest::newRow("1") << qint64(1) << "1 Hop" << "1 Hop";
        QTest::newRow("2") << qint64(2) << "2 Hops" << "2 Hops";
        QTest::newRow("64") << qint64(64) << "64 Hops" << "64 Hops";
        QTest::newRow("-1, no known path") << qint64(-1) << "Flood" << "Flood";
        // Only message rows keep the radio's unsigned 255; contact rows store it as -1.
        QTest::newRow("255") << qint64(255) << "Flood" << "255 Hops";
    }

    void hops()
    {
        QFETCH(qint64, count);
        QFETCH(QString, messageHops);
        QFETCH(QString, outPathHops);
        QCOMPARE(PathUtil::formatHops(count), messageHops);
        QCOMPARE(PathUtil::formatOutPathHops(count), outPathHops);
    }

    void outPath_data()
    {
        QTest::addColumn<QByteArray>("outPath");
        QTest::addColumn<qint64>("outPathLen");
        QTest::addColumn<QString>("text");
        // The 0x11 filler would show in the text if more than outPathLen bytes were printed.
        QByteArray full(64, '\x11');
        full[0] = '\x0a';
        full[1] = '\xff';
        QTest::newRow("first two of 64 bytes") << full << qint64(2) << "0a,ff";
        QTest::newRow("flood") << full << qint64(-1) << "";
        QTest::newRow("direct") << full << qint64(0) << "";
        QTest::newRow("one hop") << hex("00 ab") << qint64(1) << "00";
        // The length is capped by the bytes present: 5 is claimed, 2 are printed.
        QTest::newRow("length beyond the bytes") << hex("01 02") << qint64(5) << "01,02";
        QTest::newRow("other negative length") << full << qint64(-3) << "";
    }

    void outPath()
    {
        QFETCH(QByteArray, outPath);
        QFETCH(qint64, outPathLen);
        QFETCH(QString, text);
        QCOMPARE(PathUtil::formatOutPath(outPath, outPathLen), text);
    }

    void advertPath_data()
    {
        QTest::addColumn<OptionalBytes>("advertPath");
        QTest::addColumn<QString>("pathText");
        QTest::addColumn<QString>("hopsText");
        // A missing path and an empty one both print as no text; only the hops text tells them
        // apart.
        QTest::newRow("unknown") << OptionalBytes() << "" << "Unknown";
        QTest::newRow("empty") << OptionalBytes(QByteArray()) << "" << "Direct";
        QTest::newRow("one byte") << OptionalBytes(hex("7f")) << "7f" << "1 Hop";
        QTest::newRow("three bytes") << OptionalBytes(hex("0a ff 00")) << "0a,ff,00" << "3 Hops";
    }

    void advertPath()
    {
        QFETCH(OptionalBytes, advertPath);
        QFETCH(QString, pathText);
        QFETCH(QString, hopsText);
        QCOMPARE(PathUtil::formatAdvertPath(advertPath), pathText);
        QCOMPARE(PathUtil::formatAdvertPathHops(advertPath), hopsText);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(PathUtilTest)
#include "tst_path_util.moc"
