/*
 * Pins the radio's numeric code tables and fixed strings to literals written out here, so a wrong
 * edit, gap or duplicate fails a test. The code tables are walked as lists of name and number
 * pairs, while single entries are read through the named objects, so both ways in are checked. The
 * slots share no state and need no order.
 */
#include "radio/constants.h"
#include "test_base.h"

#include <set>

class ConstantsTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void commandCodes()
    {
        // Codes and names go into separate sets, because a repeat of either would shrink its own
        // set below 41.
        const auto &members = Constants::CommandCodes::members;
        std::set<int> codes;
        std::set<std::string_view> names;
        for (const auto &[name, code] : members) {
            codes.insert(code);
            names.insert(name);
        }
        QCOMPARE(codes.size(), size_t(41));
        QCOMPARE(names.size(), size_t(41));
        // From 1 to 55 there are 55 numbers; taking out these 14 leaves the 41 counted above.
        // Adding a command therefore means changing the count and this list together.
        for (int absent : {5, 21, 25, 28, 29, 43, 44, 45, 46, 47, 48, 49, 53, 54})
            QVERIFY2(!codes.count(absent), qPrintable(QString::number(absent)));
        QCOMPARE(*codes.begin(), 1);
        QCOMPARE(*codes.rbegin(), 55);
        QCOMPARE(Constants::commandCodes.setChannel, 32);
        QCOMPARE(Constants::commandCodes.deviceQuery, 22);
    }

    void responseAndPushCodes()
    {
        int expected = 0;
        // The nth member must have the value n, from 0 to 23, so the table's order matters and the
        // last value of expected is also its length.
        for (const auto &member : Constants::ResponseCodes::members)
            QCOMPARE(member.second, expected++);
        QCOMPARE(expected, 24);
        std::set<int> pushes;
        for (const auto &member : Constants::PushCodes::members)
            pushes.insert(member.second);
        QCOMPARE(pushes.size(), size_t(13));
        QVERIFY(!pushes.count(132));
        QVERIFY(!pushes.count(134));
        QCOMPARE(Constants::responseCodes.contactMsgRecvV3, 16);
        QCOMPARE(Constants::pushCodes.controlData, 142);
    }

    void publicChannelSecret()
    {
        QCOMPARE(Constants::publicChannelSecret().size(), 16);
        // Encoding the 16 decoded bytes must give back the very same text.
        QCOMPARE(Constants::publicChannelSecret().toBase64(), QByteArray(Constants::publicChannelSecretBase64));
    }

    void bleUuids()
    {
        QVERIFY(Constants::Ble::sameUuid(QString::fromLatin1(Constants::ble.serviceUuid),
                                         QStringLiteral("6e400001-b5a3-f393-e0a9-e50e24dcca9e")));
        QVERIFY(Constants::Ble::sameUuid(QStringLiteral("{6E400003-B5A3-F393-E0A9-E50E24DCCA9E}"),
                                         QString::fromLatin1(Constants::ble.txUuid)));
        QVERIFY(!Constants::Ble::sameUuid(QString::fromLatin1(Constants::ble.rxUuid),
                                          QString::fromLatin1(Constants::ble.txUuid)));
        // Text that does not parse matches nothing, not even itself; a plain string comparison
        // would return true here.
        QVERIFY(!Constants::Ble::sameUuid(QStringLiteral("not a uuid"), QStringLiteral("not a uuid")));
    }

    void loraChoicesInOrder()
    {
        QCOMPARE(Constants::loraSettings.bandwidths.front(), 7.8);
        QCOMPARE(Constants::loraSettings.bandwidths.back(), 500.0);
        QCOMPARE(Constants::loraSettings.spreadingFactors.size(), size_t(8));
        QCOMPARE(Constants::loraSettings.codingRates.front(), 5);
    }
};

QTEST_GUILESS_MAIN(ConstantsTest)
#include "tst_constants.moc"
