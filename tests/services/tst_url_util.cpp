/*
 * Pins down the text format of contact, channel and advert links in both directions. Fixed strings
 * check the builders, round trips check that the parsers undo them, and tables of handwritten
 * links check what the parsers accept and which Problem they report otherwise. Contact and channel
 * parsing return a result with a problem and an optional link, while advert parsing returns just
 * an optional byte array. Most tests are pairs in which Qt Test runs the function once for each
 * row of its _data partner.
 */
#include "services/utils/quorvane_url_util.h"
#include "test_base.h"
#include "test_util.h"

using Problem = QuorvaneUrlUtil::Problem;
// Lets Problem serve as a column type in the data tables, so it stands at global scope and ahead
// of the tests that use it.
Q_DECLARE_METATYPE(Problem)

namespace {

// 64 hex digits, which make the 32 bytes a contact key must have. The bad-key rows cut or extend
// this value.
const QString keyHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
// 32 hex digits, which make the 16 bytes a channel secret must have.
const QString secretHex = QStringLiteral("8b3f796cb46e7e773cc7a93b0dd6d6af");

// The query is added as given, with no encoding, so that rows can contain broken escapes and
// unusual spellings.
QString contactLink(const QString &query) { return QStringLiteral("quorvane://contact/add?") + query; }
QString channelLink(const QString &query) { return QStringLiteral("quorvane://channel/add?") + query; }

} // namespace

class UrlUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void queryEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("blank is plus") << "A B" << "A+B";
        QTest::newRow("unreserved kept") << "Az09-._~" << "Az09-._~";
        // A raw plus stands for a blank in the query, so a real plus has to be written as %2B or
        // it would come back as a blank.
        QTest::newRow("plus itself escaped") << "a+b" << "a%2Bb";
        QTest::newRow("percent escaped") << "50%" << "50%25";
        QTest::newRow("query syntax escaped") << "x&y=z#?/" << "x%26y%3Dz%23%3F%2F";
        QTest::newRow("brackets and colon") << "[a]:" << "%5Ba%5D%3A";
        // Escaping works on UTF-8 bytes, not on characters: U+00EB becomes the two bytes C3 AB and
        // so two escapes.
        QTest::newRow("UTF-8 bytes, upper-case hex") << "Zo\u00EB" << "Zo%C3%AB";
        QTest::newRow("emoji") << "\U0001F600" << "%F0%9F%98%80";
        QTest::newRow("empty") << "" << "";
    }

    void queryEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(QuorvaneUrlUtil::encodeQueryValue(value), encoded);
    }

    void builtLinks()
    {
        // These compare the whole string, so the order of the parameters is fixed here as well,
        // although the parser takes them in another order.
        QCOMPARE(QuorvaneUrlUtil::addContact(QStringLiteral("A B"), keyHex, 2),
                 QStringLiteral("quorvane://contact/add?name=A+B&public_key=") + keyHex + QStringLiteral("&type=2"));
        QCOMPARE(QuorvaneUrlUtil::addChannel(QStringLiteral("Public"), secretHex),
                 QStringLiteral("quorvane://channel/add?name=Public&secret=") + secretHex);
        // The helper's input mixes case and blanks; the link must come out in lower case without
        // separators.
        QCOMPARE(QuorvaneUrlUtil::advert(hex("0A FF 00 7b")), QStringLiteral("quorvane://0aff007b"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        // The rows together use types 1 to 4, the full accepted range; 0 and 5 are refused in
        // contactLinks.
        QTest::newRow("plain") << "Alice" << 1;
        // Outer and doubled blanks must survive, so neither side may trim or collapse the name.
        QTest::newRow("blanks") << " A  B " << 2;
        QTest::newRow("query characters") << "a+b&c=d%e#f?g" << 3;
        // Encodes to %2B+%2B. Turning plus into blank after the escapes were decoded, instead of
        // before, would give three blanks.
        QTest::newRow("plus next to blank") << "+ +" << 4;
        // The emoji are held together by zero-width joiners (U+200D), which must come back
        // unchanged too.
        QTest::newRow("non-ASCII and emoji") << "Zo\u00EB \U0001F468\u200D\U0001F469\u200D\U0001F467" << 1;
        // A name that is present but empty is valid, unlike a contact link with no name parameter,
        // which is a missingValue.
        QTest::newRow("empty name") << "" << 2;
    }

    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        const auto contact = QuorvaneUrlUtil::parseContactLink(QuorvaneUrlUtil::addContact(name, keyHex, type));
        QCOMPARE(contact.problem, Problem::none);
        // Checked before the link is dereferenced below; a failed QVERIFY leaves the function.
        QVERIFY(contact.link);
        QCOMPARE(contact.link->name, name);
        QCOMPARE(contact.link->publicKey, HexUtil::hexToBytes(keyHex));
        QCOMPARE(contact.link->type, type);

        const auto channel = QuorvaneUrlUtil::parseChannelLink(QuorvaneUrlUtil::addChannel(name, secretHex));
        QCOMPARE(channel.problem, Problem::none);
        QVERIFY(channel.link);
        // The name is optional in a channel link. For the empty-name row the result must be a set
        // optional holding an empty string, not nullopt.
        QCOMPARE(channel.link->name, std::optional<QString>(name));
        QCOMPARE(channel.link->secret, std::optional<QByteArray>(HexUtil::hexToBytes(secretHex)));
    }

    void contactLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        // Begins with an ampersand, so it has to follow another parameter in the rows below.
        const QString key = QStringLiteral("&public_key=") + keyHex;
        QTest::newRow("parameters in another order")
            << contactLink("type=3&public_key=" + keyHex + "&name=Room+1") << Problem::none << "Room 1" << 3;
        // Scheme, host and path are all matched without regard to case.
        QTest::newRow("scheme and host in capitals")
            << "QUORVANE://Contact/ADD?name=A" + key + "&type=1" << Problem::none << "A" << 1;
        QTest::newRow("key in capitals") << contactLink("name=A&type=1&public_key=" + keyHex.toUpper())
                                         << Problem::none << "A" << 1;
        // The raw plus becomes a blank and the escaped one stays a plus, so a%2Bb+c reads as "a+b
        // c".
        QTest::newRow("escaped plus stays plus") << contactLink("name=a%2Bb+c" + key + "&type=1") << Problem::none
                                                 << "a+b c" << 1;
        QTest::newRow("raw non-ASCII taken as typed") << contactLink("name=Zo\u00EB" + key + "&type=1")
                                                      << Problem::none << "Zo\u00EB" << 1;
        // %2B2 decodes to "+2", which is read as 2. With a raw plus the value would start with a
        // blank and be refused, as in the row "type with blank".
        QTest::newRow("explicit plus sign on type") << contactLink("name=A" + key + "&type=%2B2") << Problem::none
                                                    << "A" << 2;
        // The fragment is cut off before the type is read; otherwise "4#x" would not be a number.
        QTest::newRow("fragment ignored") << contactLink("name=A" + key + "&type=4#x") << Problem::none << "A" << 4;
        QTest::newRow("unknown parameter ignored") << contactLink("name=A" + key + "&type=1&v=2") << Problem::none
                                                   << "A" << 1;

        // missingValue means that the parameter is absent. One that is present but empty gets the
        // problem of its own field, as the rows "type empty" and "key empty" show.
        QTest::newRow("missing public_key") << contactLink("name=A&type=1") << Problem::missingValue << "" << 0;
        QTest::newRow("missing name") << contactLink("type=1" + key) << Problem::missingValue << "" << 0;
        QTest::newRow("missing type") << contactLink("name=A" + key) << Problem::missingValue << "" << 0;
        QTest::newRow("no query at all") << "quorvane://contact/add" << Problem::missingValue << "" << 0;

        QTest::newRow("type not a number") << contactLink("name=A" + key + "&type=x") << Problem::invalidType << ""
                                           << 0;
        QTest::newRow("type empty") << contactLink("name=A" + key + "&type=") << Problem::invalidType << "" << 0;
        QTest::newRow("type with decimals") << contactLink("name=A" + key + "&type=1.0") << Problem::invalidType
                                            << "" << 0;
        QTest::newRow("type with blank") << contactLink("name=A" + key + "&type=+1") << Problem::invalidType << ""
                                         << 0;
        // Twenty nines exceed the largest signed 64-bit value, 9223372036854775807. The overflow
        // counts as an invalid type, not as an unsupported number.
        QTest::newRow("type past 64 bits") << contactLink("name=A" + key + "&type=99999999999999999999")
                                           << Problem::invalidType << "" << 0;
        // A readable number outside 1 to 4 is unsupportedType. The type column is set in these
        // rows because the number itself is still reported.
        QTest::newRow("type 5") << contactLink("name=A" + key + "&type=5") << Problem::unsupportedType << "" << 5;
        QTest::newRow("type 0") << contactLink("name=A" + key + "&type=0") << Problem::unsupportedType << "" << 0;
        QTest::newRow("type -1") << contactLink("name=A" + key + "&type=-1") << Problem::unsupportedType << "" << -1;

        // 63 digits cannot form whole bytes. The next two rows have an even count but the wrong
        // length, and the one after them has the right length but digits that are not hex.
        QTest::newRow("key one digit short") << contactLink("name=A&type=1&public_key=" + keyHex.chopped(1))
                                             << Problem::invalidPublicKey << "" << 0;
        QTest::newRow("key of 33 bytes") << contactLink("name=A&type=1&public_key=" + keyHex + "00")
                                         << Problem::invalidPublicKey << "" << 0;
        QTest::newRow("key of 31 bytes") << contactLink("name=A&type=1&public_key=" + keyHex.chopped(2))
                                         << Problem::invalidPublicKey << "" << 0;
        QTest::newRow("key not hex") << contactLink("name=A&type=1&public_key=" + keyHex.chopped(2) + "zz")
                                     << Problem::invalidPublicKey << "" << 0;
        QTest::newRow("key empty") << contactLink("name=A&type=1&public_key=") << Problem::invalidPublicKey << "" << 0;

        QTest::newRow("channel link") << channelLink("name=A&secret=" + secretHex) << Problem::invalidLink << "" << 0;
        QTest::newRow("other scheme") << "https://contact/add?name=A" + key + "&type=1" << Problem::invalidLink << ""
                                      << 0;
        // The path must match as a whole: neither a longer last segment nor a further segment
        // below it will do.
        QTest::newRow("longer path") << "quorvane://contact/addx?name=A" + key + "&type=1" << Problem::invalidLink
                                     << "" << 0;
        QTest::newRow("path below add") << "quorvane://contact/add/more?name=A" + key + "&type=1"
                                        << Problem::invalidLink << "" << 0;
        QTest::newRow("bad escape") << contactLink("name=%G1" + key + "&type=1") << Problem::invalidLink << "" << 0;
        // The name goes last here so that the text ends in the middle of the escape, with one
        // digit after the percent sign.
        QTest::newRow("cut escape at the end") << contactLink("type=1" + key + "&name=%4") << Problem::invalidLink
                                               << "" << 0;
        // C3 opens a two-byte UTF-8 sequence, and no second byte follows it.
        QTest::newRow("escape is not UTF-8") << contactLink("name=%C3" + key + "&type=1") << Problem::invalidLink
                                             << "" << 0;
        // A repeated parameter makes the link invalid; neither the first nor the last value wins.
        QTest::newRow("name given twice") << contactLink("name=A&name=B" + key + "&type=1") << Problem::invalidLink
                                          << "" << 0;
        QTest::newRow("empty text") << "" << Problem::invalidLink << "" << 0;
    }

    void contactLinks()
    {
        QFETCH(QString, text);
        QFETCH(Problem, problem);
        QFETCH(QString, name);
        QFETCH(int, type);
        const auto result = QuorvaneUrlUtil::parseContactLink(text);
        QCOMPARE(result.problem, problem);
        // A link is present exactly when there is no problem, so callers can test either one.
        QCOMPARE(result.link.has_value(), problem == Problem::none);
        if (result.link) {
            QCOMPARE(result.link->name, name);
            QCOMPARE(result.link->type, type);
            QCOMPARE(result.link->publicKey, HexUtil::hexToBytes(keyHex));
        }
        // The refused number stays available in result.type, for example 5 or -1, even though
        // there is no link.
        if (problem == Problem::unsupportedType)
            QCOMPARE(result.type, qint64(type));
        // A form shows a refused key as it was written, beside the name and type read with it.
        if (problem == Problem::invalidPublicKey) {
            QCOMPARE(result.name, QStringLiteral("A"));
            QCOMPARE(result.type, qint64(1));
            // The bad-key rows put public_key last, so this holds just when publicKeyText is the
            // complete value as typed. For the row "key empty" it must be empty.
            QVERIFY(text.endsWith(QStringLiteral("public_key=") + result.publicKeyText));
        }
    }

    void channelLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<bool>("hasSecret");
        QTest::newRow("both") << channelLink("name=A&secret=" + secretHex) << Problem::none << true << true;
        QTest::newRow("secret in capitals") << channelLink("name=A&secret=" + secretHex.toUpper()) << Problem::none
                                            << true << true;
        QTest::newRow("no secret") << channelLink("name=A") << Problem::none << true << false;
        // Differs from a contact key, where an empty value is refused as invalidPublicKey.
        QTest::newRow("empty secret counts as none") << channelLink("name=A&secret=") << Problem::none << true
                                                     << false;
        QTest::newRow("no name") << channelLink("secret=" + secretHex) << Problem::none << false << true;
        // Both parameters are optional, so a link without a query still parses, with neither value
        // set.
        QTest::newRow("nothing") << "quorvane://channel/add" << Problem::none << false << false;
        // 30 digits. The following rows try 64 digits, an odd 31, and the right 32 with one digit
        // that is not hex.
        QTest::newRow("secret of 15 bytes") << channelLink("name=A&secret=" + secretHex.chopped(2))
                                            << Problem::invalidSecret << false << false;
        QTest::newRow("secret of 32 bytes") << channelLink("name=A&secret=" + secretHex + secretHex)
                                            << Problem::invalidSecret << false << false;
        QTest::newRow("secret odd length") << channelLink("name=A&secret=" + secretHex.chopped(1))
                                           << Problem::invalidSecret << false << false;
        QTest::newRow("secret not hex") << channelLink("name=A&secret=" + secretHex.chopped(1) + "g")
                                        << Problem::invalidSecret << false << false;
        QTest::newRow("contact link") << contactLink("name=A&type=1&public_key=" + keyHex) << Problem::invalidLink
                                      << false << false;
        QTest::newRow("secret given twice") << channelLink("secret=" + secretHex + "&secret=" + secretHex)
                                            << Problem::invalidLink << false << false;
        // The byte FF never occurs in UTF-8, so the valid secret beside it does not rescue the
        // link.
        QTest::newRow("name not UTF-8") << channelLink("name=%FF&secret=" + secretHex) << Problem::invalidLink
                                        << false << false;
    }

    void channelLinks()
    {
        QFETCH(QString, text);
        QFETCH(Problem, problem);
        QFETCH(bool, hasName);
        QFETCH(bool, hasSecret);
        const auto result = QuorvaneUrlUtil::parseChannelLink(text);
        QCOMPARE(result.problem, problem);
        QCOMPARE(result.link.has_value(), problem == Problem::none);
        if (result.link) {
            // Accepted rows that have a name all use "A", so a flag is enough to say what to
            // expect. An absent parameter must be nullopt, not an empty value.
            QCOMPARE(result.link->name, hasName ? std::optional<QString>(QStringLiteral("A")) : std::nullopt);
            QCOMPARE(result.link->secret,
                     hasSecret ? std::optional<QByteArray>(HexUtil::hexToBytes(secretHex)) : std::nullopt);
        }
    }

    void advertLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("lower case") << "quorvane://0aff007b" << true << hex("0aff007b");
        // Case is ignored in both the prefix and the digits, and the result is the same bytes as
        // in the row above.
        QTest::newRow("prefix and hex in capitals") << "QUORVANE://0AFF007B" << true << hex("0aff007b");
        // An advert needs at least one byte; the prefix alone is refused.
        QTest::newRow("prefix only") << "quorvane://" << false << QByteArray();
        QTest::newRow("odd length") << "quorvane://0af" << false << QByteArray();
        QTest::newRow("not hex") << "quorvane://0g" << false << QByteArray();
        // Contact links share the prefix, but what follows is not hex, and that is what keeps the
        // two kinds apart.
        QTest::newRow("contact link is not an advert") << contactLink("name=A&type=1") << false << QByteArray();
        QTest::newRow("other scheme") << "http://0aff" << false << QByteArray();
        QTest::newRow("no prefix") << "0aff" << false << QByteArray();
    }

    void advertLinks()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        const auto result = QuorvaneUrlUtil::parseAdvertLink(text);
        QCOMPARE(result.has_value(), valid);
        if (valid) {
            QCOMPARE(*result, bytes);
            // Building a link from the bytes and parsing it again must give the same result. For
            // the capitals row this passes through the lower-case form that advert() writes.
            QCOMPARE(QuorvaneUrlUtil::parseAdvertLink(QuorvaneUrlUtil::advert(bytes)), result);
        }
    }
};

QTEST_GUILESS_MAIN(UrlUtilTest)
#include "tst_url_util.moc"
