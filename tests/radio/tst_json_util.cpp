/*
 * Pins down how numbers, strings and nested values are written as JSON, and how typed values are
 * read back out of parsed objects. Writing goes through the number formatters and the ordered
 * builder; reading starts from a parse call that insists on an object or an array, followed by
 * readers that return an empty optional for an absent value and throw FormatError for a wrong
 * kind. Several writing tests also feed their output to Qt's own parser, so text and value are
 * checked together.
 */
#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"
#include "radio/utils/ordered_json.h"
#include "test_base.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

// QtTest calls a slot ending in _data first and then runs the slot of the same name once per row,
// so the two must keep matching names and columns.
class JsonUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void realText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.0";
        // The sign is held by the text column alone: the numeric read-back treats 0.0 and -0.0 as
        // equal.
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("whole keeps one zero") << 12.0 << "12.0";
        QTest::newRow("latitude") << -36.8 << "-36.8";
        QTest::newRow("longitude") << 174.75 << "174.75";
        // The sum is not the double nearest to 0.3, so all seventeen digits are needed; "0.3"
        // would read back as a different number.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
        // Plain notation reaches down to 0.000001; the next rows, 1e-7 and -1.5e-7, already take
        // an exponent, written without padding or a trailing ".0".
        QTest::newRow("smallest without exponent") << 0.000001 << "0.000001";
        QTest::newRow("below one millionth") << 1e-7 << "1e-7";
        QTest::newRow("below one millionth, two digits") << -1.5e-7 << "-1.5e-7";
        // Twenty-one digits before the point are still written out, while 1e21 in the next row
        // switches to an exponent with an explicit plus sign.
        QTest::newRow("largest without exponent") << 123456789012345680000.0 << "123456789012345680000.0";
        QTest::newRow("1e21") << 1e21 << "1e+21";
    }
    void realText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(JsonUtil::realText(value), text);
        // The builder must give the same text as the formatter, so a real value looks alike
        // whichever way it is written.
        QCOMPARE(QString::fromLatin1(OrderedJson::real(value).toJson()), text);
        // what we write reads back as the same double
        QCOMPARE(QJsonDocument::fromJson("[" + text.toLatin1() + "]").array().at(0).toDouble(), value);
    }

    void decimalTextNeverHasAnExponent_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.0";
        // The same value comes out of realText as "1e-7"; here the zeros are written out instead.
        QTest::newRow("tiny") << 1e-7 << "0.0000001";
        QTest::newRow("tiny negative") << -2.5e-9 << "-0.0000000025";
        QTest::newRow("position") << -36.848461 << "-36.848461";
        // At the large end the digits are also spelled out, 1 and twenty-one zeros, and the ".0"
        // is kept.
        QTest::newRow("huge") << 1e21 << "1000000000000000000000.0";
    }
    void decimalTextNeverHasAnExponent()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(JsonUtil::decimalText(value), text);
    }

    void nonFiniteNumbersAreRefused()
    {
        // JSON has no notation for NaN or infinity, so the formatters throw rather than emit text
        // a parser would reject.
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::realText(std::numeric_limits<double>::quiet_NaN()));
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::decimalText(std::numeric_limits<double>::infinity()));
    }

    void orderedObjectsKeepInsertionOrderAndIndentByTwo()
    {
        OrderedJson inner = OrderedJson::object();
        // "z" goes in before "a" so that sorting the keys would show up in the expected text.
        inner.insert("z", 1).insert("a", nullptr);
        OrderedJson root = OrderedJson::object();
        // An empty optional keeps its key and is written as null; it is not dropped from the
        // object.
        root.insert("name", "x")
            .insert("b", true)
            .insert("list", OrderedJson::array({inner, OrderedJson::array(), OrderedJson::object()}))
            .insert("absent", std::optional<QString>());
        // Empty arrays and objects stay on one line as [] and {} even when indenting, and there is
        // no newline after the last brace.
        QCOMPARE(root.toJson(OrderedJson::Indent::TwoSpaces),
                 QByteArray("{\n"
                            "  \"name\": \"x\",\n"
                            "  \"b\": true,\n"
                            "  \"list\": [\n"
                            "    {\n"
                            "      \"z\": 1,\n"
                            "      \"a\": null\n"
                            "    },\n"
                            "    [],\n"
                            "    {}\n"
                            "  ],\n"
                            "  \"absent\": null\n"
                            "}"));
        // Without an indent argument the same tree is written with no whitespace between tokens.
        QCOMPARE(root.toJson(), QByteArray(R"({"name":"x","b":true,"list":[{"z":1,"a":null},[],{}],"absent":null})"));
    }

    void stringsAreEscapedAndStayUtf8()
    {
        const QString text = QStringLiteral("q\"b\\s/\n\t\x01 é 😀");
        const QByteArray json = OrderedJson(text).toJson();
        QCOMPARE(json, QByteArray("\"q\\\"b\\\\s/\\n\\t\\u0001 \xc3\xa9 \xf0\x9f\x98\x80\""));
        // The brackets are needed because a QJsonDocument holds an array or an object at its root,
        // not a bare string.
        QCOMPARE(QJsonDocument::fromJson("[" + json + "]").array().at(0).toString(), text);
    }

    void fromQtKeepsIntegersAndReals()
    {
        // QJsonObject keeps its keys sorted, so "a" comes first although the input starts with
        // "b"; the original order is gone before fromQt sees the object. The 2 must not turn into
        // 2.0.
        const QJsonObject object = JsonUtil::parseObject(R"({"b":[1.5,2,"t",false,null],"a":{"x":10}})");
        QCOMPARE(OrderedJson::fromQt(object).toJson(), QByteArray(R"({"a":{"x":10},"b":[1.5,2,"t",false,null]})"));
    }

    void integersKeepTheirIntegerPart_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("value");
        QTest::newRow("fraction cut") << QByteArray("20.9") << qint64(20);
        QTest::newRow("toward zero") << QByteArray("-20.9") << qint64(-20);
        QTest::newRow("whole real") << QByteArray("7.0") << qint64(7);
        // This is 2^53 + 1. Going through a double would round it to 9007199254740992, so whole
        // numbers have to be read as integers.
        QTest::newRow("beyond double precision") << QByteArray("9007199254740993") << qint64(9007199254740993);
        QTest::newRow("exponent") << QByteArray("1.7e9") << qint64(1700000000);
    }
    void integersKeepTheirIntegerPart()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, value);
        // The number is spliced in as raw text so that the parser sees exactly the notation in the
        // row, such as 7.0 or 1.7e9.
        const QJsonObject object = JsonUtil::parseObject("{\"n\":" + json + "}");
        QCOMPARE(JsonUtil::optionalInteger(object, "n"), std::optional<qint64>(value));
    }

    void missingAndNullReadAsAbsent()
    {
        const QJsonObject object = JsonUtil::parseObject(R"({"n":null})");
        // An explicit null and a missing key give the same empty result in the optional readers,
        // while requiredString throws for both.
        QCOMPARE(JsonUtil::optionalInteger(object, "n"), std::nullopt);
        QCOMPARE(JsonUtil::optionalString(object, "missing"), std::nullopt);
        QCOMPARE(JsonUtil::optionalReal(object, "n"), std::nullopt);
        QVERIFY(!JsonUtil::optionalArray(object, "n"));
        QVERIFY(!JsonUtil::optionalObject(object, "missing"));
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::requiredString(object, "n"));
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::requiredString(object, "missing"));
    }

    void wrongKindsFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("read");   // 0 string, 1 integer, 2 real, 3 object, 4 array
        QTest::newRow("number as string") << QByteArray(R"({"v":5})") << 0;
        QTest::newRow("string as integer") << QByteArray(R"({"v":"5"})") << 1;
        QTest::newRow("boolean as integer") << QByteArray(R"({"v":true})") << 1;
        // The kind is right but the value does not fit in 64 bits, so it is refused rather than
        // clamped.
        QTest::newRow("too large for an integer") << QByteArray(R"({"v":1e300})") << 1;
        QTest::newRow("string as real") << QByteArray(R"({"v":"1.5"})") << 2;
        QTest::newRow("array as object") << QByteArray(R"({"v":[]})") << 3;
        QTest::newRow("object as array") << QByteArray(R"({"v":{}})") << 4;
    }
    void wrongKindsFail()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, read);
        // Parsing happens outside the throw checks, so the FormatError has to come from the typed
        // reader.
        const QJsonObject object = JsonUtil::parseObject(json);
        const QString key = QStringLiteral("v");
        switch (read) {
        case 0: QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::optionalString(object, key)); break;
        case 1: QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::optionalInteger(object, key)); break;
        case 2: QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::optionalReal(object, key)); break;
        case 3: QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::optionalObject(object, key)); break;
        default: QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::optionalArray(object, key)); break;
        }
    }

    void parseRequiresTheTopLevelKind()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::parseObject("{"));
        // Valid JSON of the other top-level kind fails just like the broken text above it.
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::parseObject("[]"));
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::parseArray("{}"));
        // 0xFF can't occur in UTF-8, so this input is refused although an object follows it.
        QVERIFY_THROWS_EXCEPTION(FormatError, JsonUtil::parseObject("\xff{}"));
        QCOMPARE(JsonUtil::parseArray("[1]").size(), 1);
    }
};

QTEST_GUILESS_MAIN(JsonUtilTest)
#include "tst_json_util.moc"
