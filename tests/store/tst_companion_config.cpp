/*
 * Pins the JSON form of a companion configuration in both directions. One full configuration
 * exists twice, as an object and as the exact bytes of its file, and the tests write one, read the
 * other and compare. Smaller cases cover what is left out, what becomes null, how paths and
 * positions turn into text, and how fractions are cut. The last table feeds in values of the wrong
 * kind and expects a FormatError whose text names the place of the value.
 */
#include "radio/exceptions/errors.h"
#include "store/objects/companion_config.h"
#include "test_base.h"

using companion_config::Channel;
using companion_config::Contact;

namespace {

// Both keys are also spelled out digit by digit in fullFile, so a change to either must be made
// there too.
const QString publicKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString privateKey = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

// Compared byte for byte with the writer's output, so key order, two-space indentation and the
// lack of a final newline all count. The two contacts take opposite branches: a null custom name
// and null path in the first, a custom name with escaped quotes and a real path in the second.
const QByteArray fullFile =
        "{\n"
        "  \"name\": \"Base Station\",\n"
        "  \"public_key\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\",\n"
        "  \"private_key\": \"fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210\",\n"
        "  \"radio_settings\": {\n"
        "    \"frequency\": 869525,\n"
        "    \"bandwidth\": 250000,\n"
        "    \"spreading_factor\": 11,\n"
        "    \"coding_rate\": 5,\n"
        "    \"tx_power\": 22\n"
        "  },\n"
        "  \"position_settings\": {\n"
        "    \"latitude\": \"-36.848461\",\n"
        "    \"longitude\": \"174.763336\"\n"
        "  },\n"
        "  \"other_settings\": {\n"
        "    \"manual_add_contacts\": 0,\n"
        "    \"advert_location_policy\": 1\n"
        "  },\n"
        "  \"channels\": [\n"
        "    {\n"
        "      \"name\": \"Public\",\n"
        "      \"secret\": \"8b3f796cb46e7e773cc7a93b0dd6d6af\"\n"
        "    },\n"
        "    {\n"
        "      \"name\": \"#hiking\",\n"
        "      \"secret\": null\n"
        "    }\n"
        "  ],\n"
        "  \"contacts\": [\n"
        "    {\n"
        "      \"type\": 2,\n"
        "      \"name\": \"Hilltop\",\n"
        "      \"custom_name\": null,\n"
        "      \"public_key\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\",\n"
        "      \"flags\": 1,\n"
        "      \"latitude\": \"0.0\",\n"
        "      \"longitude\": \"12.0\",\n"
        "      \"last_advert\": 1700000000,\n"
        "      \"last_modified\": 1700000100,\n"
        "      \"out_path\": null\n"
        "    },\n"
        "    {\n"
        "      \"type\": 1,\n"
        "      \"name\": \"Ana\",\n"
        "      \"custom_name\": \"Mum \\\"A\\\"\",\n"
        "      \"public_key\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\",\n"
        "      \"flags\": 6,\n"
        "      \"latitude\": \"12.5\",\n"
        "      \"longitude\": \"-0.000001\",\n"
        "      \"last_advert\": 1,\n"
        "      \"last_modified\": 2,\n"
        "      \"out_path\": \"a1b2\"\n"
        "    }\n"
        "  ]\n"
        "}";;

// Object form of fullFile. The two must be changed together, since the tests compare them in both
// directions.
CompanionConfig fullConfig()
{
    CompanionConfig config;
    config.name = QStringLiteral("Base Station");
    config.publicKey = publicKey;
    config.privateKey = privateKey;
    config.radioSettings = RadioSettings{869525, 250000, 11, 5, 22};
    // Positions are given as whole millionths of a degree and stored as text: -36848461 becomes
    // "-36.848461".
    config.positionSettings = PositionSettings{CompanionConfig::positionText(-36848461), CompanionConfig::positionText(174763336)};
    config.otherSettings = OtherSettings{0, 1};
    config.channels = QList<Channel>{{QStringLiteral("Public"), QStringLiteral("8b3f796cb46e7e773cc7a93b0dd6d6af")},
                                     {QStringLiteral("#hiking"), std::nullopt}};
    // The first contact's path length is -1, which gives null although the buffer holds 64 bytes.
    // The second has length 2, so just a1 and b2 of its 64 bytes (3 given plus 61 zeros) reach the
    // text.
    config.contacts = QList<Contact>{
        {2, QStringLiteral("Hilltop"), std::nullopt, publicKey, 1, CompanionConfig::positionText(0),
         CompanionConfig::positionText(12000000), 1700000000, 1700000100, Contact::outPathText(QByteArray(64, '\x7f'), -1)},
        {1, QStringLiteral("Ana"), QStringLiteral("Mum \"A\""), publicKey, 6, CompanionConfig::positionText(12500000),
         CompanionConfig::positionText(-1), 1, 2, Contact::outPathText(QByteArray::fromHex("a1b2c3") + QByteArray(61, '\0'), 2)},
    };
    return config;
}

} // namespace

class CompanionConfigTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void fullConfigurationIsWrittenByteExact()
    {
        QCOMPARE(fullConfig().toFileText(), fullFile);
    }

    void fullConfigurationReadsBack()
    {
        QCOMPARE(CompanionConfig::fromFileText(fullFile), fullConfig());
        // Reading the writer's own output closes the round trip, independently of the literal
        // above.
        QCOMPARE(CompanionConfig::fromFileText(fullConfig().toFileText()), fullConfig());
    }

    void absentFieldsLeaveTheirKeysOut()
    {
        // At the top level an unset field leaves no key behind, so a default configuration is a
        // bare pair of braces.
        QCOMPARE(CompanionConfig().toFileText(), QByteArray("{}"));
        CompanionConfig contactsOnly;
        // A list that is set but has no entries differs from an unset one: it is written as [].
        contactsOnly.contacts = QList<Contact>{};
        QCOMPARE(contactsOnly.toFileText(), QByteArray("{\n  \"contacts\": []\n}"));
    }

    void absentValuesInsideASectionAreNull()
    {
        CompanionConfig config;
        // Setting the section, even with nothing in it, brings all five of its keys into the file.
        // Unset values inside a section are written as null, unlike unset fields at the top level.
        config.radioSettings = RadioSettings{};
        config.radioSettings->txPower = 20;
        QCOMPARE(config.toFileText(), QByteArray("{\n"
                                                 "  \"radio_settings\": {\n"
                                                 "    \"frequency\": null,\n"
                                                 "    \"bandwidth\": null,\n"
                                                 "    \"spreading_factor\": null,\n"
                                                 "    \"coding_rate\": null,\n"
                                                 "    \"tx_power\": 20\n"
                                                 "  }\n"
                                                 "}"));
    }

    void outPathText_data()
    {
        QTest::addColumn<int>("length");
        // QVariant lets one column hold both outcomes: an invalid variant for a null path, and one
        // holding a QString for a path text, including that of a path with no hops.
        QTest::addColumn<QVariant>("text");
        QTest::newRow("no path known") << -1 << QVariant();
        QTest::newRow("direct") << 0 << QVariant(QString());
        QTest::newRow("two hops") << 2 << QVariant(QStringLiteral("a1b2"));
    }
    void outPathText()
    {
        QFETCH(int, length);
        QFETCH(QVariant, text);
        // The length decides how much of the 64-byte buffer is used. With length 2 the text is
        // "a1b2"; the c3 after it is beyond the path and must not appear.
        const auto path = Contact::outPathText(QByteArray::fromHex("a1b2c3") + QByteArray(61, '\0'), length);
        QCOMPARE(path ? QVariant(*path) : QVariant(), text);
        Contact contact;
        contact.outPath = path;
        const QByteArray json = contact.toJson().toJson();
        // endsWith works because out_path is the last key of a contact. The expected text has no
        // space after the colon, so this serialisation is compact, unlike the indented file text.
        QVERIFY(json.endsWith(path ? "\"out_path\":\"" + path->toLatin1() + "\"}" : QByteArray("\"out_path\":null}")));
        QVERIFY(json.contains("\"custom_name\":null"));
    }

    void positionText_data()
    {
        QTest::addColumn<qint64>("microdegrees");
        QTest::addColumn<QString>("text");
        // A whole number still gets one decimal place, while further trailing zeros are dropped:
        // 12500000 is "12.5", not "12.500000".
        QTest::newRow("zero") << qint64(0) << "0.0";
        QTest::newRow("whole") << qint64(12000000) << "12.0";
        QTest::newRow("half") << qint64(12500000) << "12.5";
        QTest::newRow("six digits") << qint64(-36848461) << "-36.848461";
        // The whole part is 0, so the minus sign has to be kept apart from it, and the five zeros
        // after the point must be written out.
        QTest::newRow("one millionth, no exponent") << qint64(-1) << "-0.000001";
        // All six decimals must survive; rounding to fewer places would turn this into 180.
        QTest::newRow("edge of range") << qint64(179999999) << "179.999999";
    }
    void positionText()
    {
        QFETCH(qint64, microdegrees);
        QFETCH(QString, text);
        QCOMPARE(CompanionConfig::positionText(microdegrees), text);
    }

    void integerFieldsKeepTheIntegerPart()
    {
        // The fraction is cut off, not rounded: 20.9 reads as 20, where rounding would give 21.
        const CompanionConfig config = CompanionConfig::fromFileText(R"({"radio_settings": {"tx_power": 20.9}})");
        QVERIFY(config.radioSettings);
        QCOMPARE(*config.radioSettings, (RadioSettings{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20}));
        // Sections missing from the text stay unset instead of becoming present but blank, so
        // writing the object again would not add them.
        QVERIFY(!config.name && !config.positionSettings && !config.otherSettings && !config.channels && !config.contacts);
    }

    void nullAndMissingMeanTheSame()
    {
        // Names all eight top-level keys, so each field's null handling is exercised by this one
        // comparison.
        const QByteArray nulls = R"({"name": null, "public_key": null, "private_key": null, "radio_settings": null,
            "position_settings": null, "other_settings": null, "channels": null, "contacts": null})";
        QCOMPARE(CompanionConfig::fromFileText(nulls), CompanionConfig());
        const CompanionConfig config =
            CompanionConfig::fromFileText(R"({"contacts": [{"name": "X", "custom_name": null}], "channels": [{}]})");
        QCOMPARE(config.contacts->size(), 1);
        QCOMPARE(config.contacts->first().name, std::optional<QString>(QStringLiteral("X")));
        QCOMPARE(config.contacts->first().customName, std::nullopt);
        // An entry with no keys is kept as a channel with both values unset; it is not dropped
        // from the list.
        QCOMPARE(*config.channels, QList<Channel>{Channel{}});
    }

    void wrongKindFailsTheWholeRead_data()
    {
        // Apart from the unparsable text and the top-level array, each row holds one value that
        // cannot be accepted, and the message must give its path, with list positions counted from
        // 0. The wording is compared in full, down to "a" or "an" before the kind.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("refusal");   // empty: Qt's own parse failure
        QTest::newRow("not JSON") << QByteArray(R"({"name": )") << QString();
        QTest::newRow("top level array") << QByteArray("[]") << "The JSON text is not an object";
        QTest::newRow("name number") << QByteArray(R"({"name": 1})") << "The file's name must be a string, not a number.";
        QTest::newRow("channels number") << QByteArray(R"({"channels": 5})") << "The file's channels must be an array, not a number.";
        QTest::newRow("channels object") << QByteArray(R"({"channels": {}})") << "The file's channels must be an array, not an object.";
        QTest::newRow("channel not object") << QByteArray(R"({"channels": ["Public"]})")
                                            << "The file's channels[0] must be an object, not a string.";
        // An array with no elements is still the wrong kind; it is not taken as a section with
        // nothing set.
        QTest::newRow("section array") << QByteArray(R"({"radio_settings": []})")
                                       << "The file's radio_settings must be an object, not an array.";
        QTest::newRow("frequency text") << QByteArray(R"({"radio_settings": {"frequency": "869525"}})")
                                        << "The file's radio_settings.frequency must be a number, not a string.";
        // The kind is right here, so a separate range message applies. A signed 64-bit integer
        // ends near 9.2e18, far below 1e30, and converting such a value unchecked would have no
        // defined result.
        QTest::newRow("frequency past 64 bits") << QByteArray(R"({"radio_settings": {"frequency": 1e30}})")
                                                << "The file's radio_settings.frequency is out of the integer range.";
        // Positions are text in the file, so even a sensible-looking number is refused.
        QTest::newRow("latitude number") << QByteArray(R"({"position_settings": {"latitude": -36.8}})")
                                         << "The file's position_settings.latitude must be a string, not a number.";
        QTest::newRow("policy boolean") << QByteArray(R"({"other_settings": {"advert_location_policy": true}})")
                                        << "The file's other_settings.advert_location_policy must be a number, not a boolean.";
        // The valid name does not rescue the read: the exception replaces the return value, so the
        // caller gets no partly filled configuration.
        QTest::newRow("contact key number") << QByteArray(R"({"name": "ok", "contacts": [{"public_key": 5}]})")
                                            << "The file's contacts[0].public_key must be a string, not a number.";
        QTest::newRow("contact type text") << QByteArray(R"({"contacts": [{"type": "1"}]})")
                                           << "The file's contacts[0].type must be a number, not a string.";
        // The blank second contact is accepted and still counts, which makes the faulty one
        // contacts[2].
        QTest::newRow("third contact's flags boolean") << QByteArray(R"({"contacts": [{"flags": 1}, {}, {"name": "C", "flags": true}]})")
                                                       << "The file's contacts[2].flags must be a number, not a boolean.";
    }
    void wrongKindFailsTheWholeRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, refusal);
        // Stays blank if nothing is thrown, and then either check below fails: a blank text
        // neither starts with the prefix nor equals a refusal.
        QString shown;
        try {
            CompanionConfig::fromFileText(text);
        } catch (const FormatError &e) {
            shown = e.text();
        }
        // Only the fixed prefix is compared for a parse failure, because the rest of the wording
        // comes from Qt.
        if (refusal.isEmpty())
            QVERIFY2(shown.startsWith(QStringLiteral("Invalid JSON: ")), qPrintable(shown));
        else
            QCOMPARE(shown, refusal);
    }
};

QTEST_GUILESS_MAIN(CompanionConfigTest)
#include "tst_companion_config.moc"
