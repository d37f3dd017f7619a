/*
 * Checks how suggested radio settings are turned into JSON and back, and how the list of presets
 * is kept as text in the preferences. Direct parsing is strict and throws FormatError on the first
 * unfit value, while reading the preference gives no value for text it cannot use. nz and nzJson
 * are the same preset in two forms and serve as the expected result in both directions, so they
 * must be changed together.
 */
#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"
#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_settings.h"
#include "store/preferences.h"
#include "test_base.h"
#include "test_util.h"

#include <QJsonObject>

namespace {

// All six values are text, the numeric ones too; the refusal tests below depend on that.
const SuggestedRadioSetting nz{QStringLiteral("NZ"), QStringLiteral("New Zealand"), QStringLiteral("915.8"),
                               QStringLiteral("11"), QStringLiteral("250"), QStringLiteral("5")};
// Compared byte for byte, so the order of the keys and the absence of spaces matter.
const QByteArray nzJson = R"({"title":"NZ","description":"New Zealand","frequency":"915.8","spreading_factor":"11","bandwidth":"250","coding_rate":"5"})";

// Writes the raw text under the preference's key, going round its typed setter, so that text the
// setter would not produce can be stored. The commit comes before the tests read it back.
void storeText(const QString &text)
{
    auto store = PreferenceStore::open();
    store->setValue(Preferences::configSuggestedRadioSettingsEntries().key(), text);
    PreferenceStore::commit(*store);
}

} // namespace

class SuggestedRadioSettingsTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    // The bytes are compared, not parsed objects, since key order would be lost in a QJsonObject,
    // which sorts its keys and would put bandwidth first.
    void presetWritesItsSixKeysInOrder()
    {
        QCOMPARE(nz.toJson().toJson(), nzJson);
        QCOMPARE(SuggestedRadioSetting::fromJson(JsonUtil::parseObject(nzJson)), nz);
    }

    void presetWithAMissingOrNonTextValueIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");   // undefined removes the key
        QTest::newRow("spreading factor as number") << "spreading_factor" << QJsonValue(11);
        QTest::newRow("frequency as number") << "frequency" << QJsonValue(915.8);
        QTest::newRow("title null") << "title" << QJsonValue(QJsonValue::Null);
        QTest::newRow("description missing") << "description" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("coding rate as object") << "coding_rate" << QJsonValue(QJsonObject());
    }
    // Starts from the valid preset and spoils one key, so the error can only come from that key.
    void presetWithAMissingOrNonTextValueIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = JsonUtil::parseObject(nzJson);
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(FormatError, SuggestedRadioSetting::fromJson(json));
    }

    void settingsReadAndWriteBack()
    {
        const QByteArray text = "{\"info_message\":\"Pick one\",\"entries\":[" + nzJson + "]}";
        const SuggestedRadioSettings settings = SuggestedRadioSettings::fromJson(JsonUtil::parseObject(text));
        QCOMPARE(settings.infoMessage, std::optional<QString>(QStringLiteral("Pick one")));
        QCOMPARE(settings.entries, std::optional(QList<SuggestedRadioSetting>{nz}));
        QCOMPARE(settings.toJson().toJson(), text);
        // Both members are optional: an empty object gives neither, and a member without a value
        // is written as null, not left out.
        QCOMPARE(SuggestedRadioSettings::fromJson({}), SuggestedRadioSettings());
        QCOMPARE(SuggestedRadioSettings().toJson().toJson(), QByteArray(R"({"info_message":null,"entries":null})"));
    }

    // Leaving a key out is allowed, so each failure comes from the value that is given. A single
    // bad preset fails the whole settings object; it is not skipped.
    void settingsWithABadEntryFail_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("entry not object") << QByteArray(R"({"entries":["NZ"]})");
        QTest::newRow("entries not array") << QByteArray(R"({"entries":{}})");
        QTest::newRow("info message number") << QByteArray(R"({"info_message":1})");
        QTest::newRow("preset refused") << QByteArray(R"({"entries":[{"title":"NZ"}]})");
    }
    void settingsWithABadEntryFail()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(FormatError, SuggestedRadioSettings::fromJson(JsonUtil::parseObject(text)));
    }

    // Looks at the stored text itself and then at the typed read. The preset is given twice to
    // show that duplicates are kept.
    void preferenceStoresTheArrayText()
    {
        auto &entries = Preferences::configSuggestedRadioSettingsEntries();
        await(entries.set({nz, nz}));
        QCOMPARE(PreferenceStore::open()->value(entries.key()), QVariant(QString::fromUtf8("[" + nzJson + "," + nzJson + "]")));
        QCOMPARE(await(PreferenceReads::strict(entries)), std::optional(QList<SuggestedRadioSetting>{nz, nz}));
    }

    // An empty list is a value of its own and must not read as nullopt, which stands for nothing
    // usable.
    void storedEmptyArrayIsAnEmptyList()
    {
        storeText(QStringLiteral("[]"));
        QCOMPARE(await(PreferenceReads::strict(Preferences::configSuggestedRadioSettingsEntries())), std::optional(QList<SuggestedRadioSetting>{}));
    }

    // In the last row a single number, 11 without quotes, makes the whole array unreadable.
    void unreadableTextReadsAsAbsent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("not json");
        QTest::newRow("object") << QStringLiteral("{}");
        QTest::newRow("preset refused") << QStringLiteral(R"([{"title":"NZ","description":"","frequency":"915.8","spreading_factor":11,"bandwidth":"250","coding_rate":"5"}])");
    }
    // Where fromJson throws, the read through the preference returns nullopt.
    void unreadableTextReadsAsAbsent()
    {
        QFETCH(QString, stored);
        storeText(stored);
        QCOMPARE(await(PreferenceReads::strict(Preferences::configSuggestedRadioSettingsEntries())), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(SuggestedRadioSettingsTest)
#include "tst_suggested_radio_settings.moc"
