/*
 * Checks how the TCP connection history is written as JSON text and read back. The helpers reach
 * the raw stored value under the preference's key, so a test can compare the exact text or plant
 * text that the typed setter would not write. A strict read turns unusable text into nullopt,
 * while parsing a single entry throws.
 */
#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"
#include "store/preferences.h"
#include "test_base.h"
#include "test_util.h"

namespace {

QVariant storedText()
{
    return PreferenceStore::open()->value(Preferences::tcpConnectionHistory().key());
}

void storeText(const QString &text)
{
    auto store = PreferenceStore::open();
    store->setValue(Preferences::tcpConnectionHistory().key(), text);
    PreferenceStore::commit(*store);
}

} // namespace

class TcpConnectionHistoryTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void storedAsArrayWithOnlyPresentKeysInOrder()
    {
        const QList<TcpConnectionHistoryEntry> history{
            {QStringLiteral("Base"), QStringLiteral("10.0.0.2"), QStringLiteral("5000")},
            {std::nullopt, QStringLiteral("radio.local"), QStringLiteral("5001")},
            {},
        };
        await(Preferences::tcpConnectionHistory().set(history));
        // Compared as text, so key order counts too: name, host, port, with unset fields left out,
        // which makes the empty entry {}.
        QCOMPARE(storedText(),
                 QVariant(QStringLiteral("[{\"name\":\"Base\",\"host\":\"10.0.0.2\",\"port\":\"5000\"},"
                                         "{\"host\":\"radio.local\",\"port\":\"5001\"},{}]")));
        // The empty third entry has to survive the round trip as well.
        QCOMPARE(await(PreferenceReads::strict(Preferences::tcpConnectionHistory())), std::optional(history));
    }

    void nullReadsAsAbsent()
    {
        const auto entry = TcpConnectionHistoryEntry::fromJson(JsonUtil::parseObject(R"({"name": null, "host": "h"})"));
        QCOMPARE(entry, (TcpConnectionHistoryEntry{std::nullopt, QStringLiteral("h"), std::nullopt}));
        // A null name becomes nullopt, so writing the entry back drops the key instead of
        // repeating the null.
        QCOMPARE(entry.toJson().toJson(), QByteArray(R"({"host":"h"})"));
    }

    void unreadableHistoryReadsAsAbsent_data()
    {
        QTest::addColumn<QString>("stored");
        // The first entry is valid, yet the numeric port in the second makes the whole list read
        // as nullopt.
        QTest::newRow("port as number") << QStringLiteral(R"([{"name":"A","host":"h","port":"1"},{"host":"h","port":5000}])");
        QTest::newRow("entry not object") << QStringLiteral(R"(["h:5000"])");
        QTest::newRow("not an array") << QStringLiteral(R"({"host":"h"})");
        QTest::newRow("not JSON") << QStringLiteral("[{");
    }
    void unreadableHistoryReadsAsAbsent()
    {
        QFETCH(QString, stored);
        storeText(stored);
        QCOMPARE(await(PreferenceReads::strict(Preferences::tcpConnectionHistory())), std::nullopt);
    }

    void wrongKindFailsTheEntry()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 TcpConnectionHistoryEntry::fromJson(JsonUtil::parseObject(R"({"port": 5000})")));
    }
};

QTEST_GUILESS_MAIN(TcpConnectionHistoryTest)
#include "tst_tcp_connection_history.moc"
