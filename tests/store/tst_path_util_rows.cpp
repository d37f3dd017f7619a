/*
 * Checks the short texts made from a contact's path: a hop count and a comma-separated list of hop
 * bytes. One test covers the outgoing path of a contact, where a separate length says how many
 * bytes count, the other the advert path of a discovered contact, where the array's own size does.
 */
#include "store/utils/path_util_rows.h"
#include "test_base.h"
#include "test_util.h"

using OptionalBytes = std::optional<QByteArray>;
// Needed for use as a QTest column.
Q_DECLARE_METATYPE(OptionalBytes)

class PathUtilRowsTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void contactPath_data()
    {
        QTest::addColumn<qint64>("outPathLen");
        QTest::addColumn<QByteArray>("outPath");
        QTest::addColumn<QString>("hops");
        QTest::addColumn<QString>("path");
        // 3 + 61 bytes fill the 64-byte field. With a length of 2 the text must be "0a,ff":
        // neither 3c nor the 77 filler may appear.
        const QByteArray full = hex("0a ff 3c") + QByteArray(61, '\x77');
        QTest::newRow("two hops of a 64-byte field") << qint64(2) << full << "2 Hops" << "0a,ff";
        QTest::newRow("one hop") << qint64(1) << full << "1 Hop" << "0a";
        QTest::newRow("direct") << qint64(0) << full << "Direct" << "";
        // A negative length means that no path is known, which differs from 0, a direct contact,
        // though both give an empty path text.
        QTest::newRow("no known path keeps its bytes unread") << qint64(-1) << full << "Flood" << "";
    }
    void contactPath()
    {
        QFETCH(qint64, outPathLen);
        QFETCH(QByteArray, outPath);
        QFETCH(QString, hops);
        QFETCH(QString, path);
        Contact contact;
        contact.outPathLen = outPathLen;
        contact.outPath = outPath;
        QCOMPARE(PathUtilRows::getContactHopsAwayAsString(contact), hops);
        QCOMPARE(PathUtilRows::getContactOutPathAsString(contact), path);
    }

    void advertPath_data()
    {
        QTest::addColumn<OptionalBytes>("advertPath");
        QTest::addColumn<QString>("hops");
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown") << OptionalBytes() << "Unknown" << "";
        // An advert path that is present but empty means zero hops, while a missing one means
        // unknown. Treating both alike would break one of the first two rows.
        QTest::newRow("heard directly") << OptionalBytes(QByteArray("")) << "Direct" << "";
        QTest::newRow("one hop") << OptionalBytes(hex("0a")) << "1 Hop" << "0a";
        QTest::newRow("three hops") << OptionalBytes(hex("01 b2 ff")) << "3 Hops" << "01,b2,ff";
    }
    void advertPath()
    {
        QFETCH(OptionalBytes, advertPath);
        QFETCH(QString, hops);
        QFETCH(QString, path);
        DiscoveredContact node;
        node.outPathLen = 5;   // the advert texts read only the advert path
        node.outPath = hex("09 09 09 09 09");
        node.advertPath = advertPath;
        QCOMPARE(PathUtilRows::getDiscoveredContactAdvertHopsAwayAsString(node), hops);
        QCOMPARE(PathUtilRows::getDiscoveredContactAdvertPathAsString(node), path);
    }
};

QTEST_GUILESS_MAIN(PathUtilRowsTest)
#include "tst_path_util_rows.moc"
