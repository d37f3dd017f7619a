/*
 * Checks the contact helpers against tables of fixed expected results: labels and icons, initials,
 * avatars, colours, key texts, positions, distances and telemetry flags. Each test slot is paired
 * with a slot of the same name ending in _data; Qt Test runs the _data slot first to fill the
 * table, then calls the test slot once per row, which fetches its columns by name. The rows share
 * no state, so they can be added, removed or reordered freely. Contacts, heard nodes and self info
 * are built afresh from raw integers in the test bodies, so one row can drive several helpers that
 * must agree.
 */
#include "services/utils/contact_util.h"
#include "services/utils/discovered_contact_util.h"
#include "test_base.h"

#include <limits>
#include <QtMath>

using OptString = std::optional<QString>;
// Table columns are stored by meta type, so these three types must be declared before addColumn
// and QFETCH can carry them. The declarations have to stay at global scope, ahead of the unnamed
// namespace.
Q_DECLARE_METATYPE(OptString)
Q_DECLARE_METATYPE(ContactIcon)
Q_DECLARE_METATYPE(GeoPosition)

namespace {

// Compared as text so that a failure prints both sides.
QString shown(const OptString &value) { return value ? u'"' + *value + u'"' : QStringLiteral("absent"); }

// A point the given number of metres north of (0, 0): along a meridian the haversine is exactly R·Δlat.
GeoPosition northOfOrigin(double metres) { return {qRadiansToDegrees(metres / ContactUtil::earthRadius), 0}; }

// Takes wide integers so that rows can share one column type with contacts, then narrows them to
// 32 bits. Values must lie within the int32_t range, or self info would hold another coordinate
// than the contact built from the same row.
SelfInfoResponse selfAt(qint64 lat, qint64 lon)
{
    SelfInfoResponse self;
    self.name = QStringLiteral("Base");
    self.advLat = int32_t(lat);
    self.advLon = int32_t(lon);
    return self;
}

} // namespace

// Qt Test finds the slots through the meta object, so a new test must be a private slot, and its
// table slot must carry the same name plus _data, or it runs without rows.
class ContactUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void labelsAndIcons_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<ContactIcon>("icon");
        QTest::addColumn<QString>("iconName");
        // The streamed type must match the column type exactly, hence the explicit qint64. A bare
        // literal is accepted for a QString column, but an OptString column in the later tables
        // needs the conversion spelled out.
        QTest::newRow("chat") << qint64(1) << "Chat Client" << ContactIcon::person << "person";
        QTest::newRow("repeater") << qint64(2) << "Repeater" << ContactIcon::cellTower << "cell_tower";
        QTest::newRow("room") << qint64(3) << "Room Server" << ContactIcon::groups << "groups";
        // The icon's text name is not always its enumerator's name: memoryChip maps to "memory".
        QTest::newRow("sensor") << qint64(4) << "Sensor" << ContactIcon::memoryChip << "memory";
        // This row and the next sit just outside the known range 1 to 4, so a shifted or unchecked
        // table lookup shows up at either end.
        QTest::newRow("zero") << qint64(0) << "Unknown Contact Type" << ContactIcon::questionMark << "question_mark";
        QTest::newRow("five") << qint64(5) << "Unknown Contact Type" << ContactIcon::questionMark << "question_mark";
        QTest::newRow("negative") << qint64(-1) << "Unknown Contact Type" << ContactIcon::questionMark
                                  << "question_mark";
    }

    void labelsAndIcons()
    {
        QFETCH(qint64, type);
        QFETCH(QString, label);
        QFETCH(ContactIcon, icon);
        QFETCH(QString, iconName);
        QCOMPARE(ContactUtil::getLabelForContactType(type), label);
        QCOMPARE(ContactUtil::getIconForContactType(type), icon);
        // Feeds the returned icon onward rather than the expected one, so the row covers the whole
        // path from type number to icon name.
        QCOMPARE(ContactUtil::iconName(ContactUtil::getIconForContactType(type)), iconName);
    }

    // The rows fix an order of precedence. The first emoji in the name wins and stands alone;
    // failing that, the first character of the first and of the last blank-separated word are
    // joined, with their case kept. A name with nothing but white space gives no value at all, not
    // an empty string.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<OptString>("initials");
        QTest::newRow("empty") << QString() << OptString();
        QTest::newRow("blanks only") << "   " << OptString();
        // Tabs, line breaks and no-break spaces count as nothing to show here, although a tab
        // inside a name does not separate words, as a later row requires.
        QTest::newRow("other white space only") << "\t \n\u00A0" << OptString();
        QTest::newRow("one word") << "alice" << OptString("a");
        QTest::newRow("leading blank, one word") << " Alice" << OptString("A");
        QTest::newRow("two words") << "Alice Bob" << OptString("AB");
        // Splitting at each blank leaves an empty part between the words; it must not be taken for
        // a word.
        QTest::newRow("two blanks between") << "Alice  Bob" << OptString("AB");
        QTest::newRow("three words take first and last") << "anna Maria smith" << OptString("as");
        QTest::newRow("surrounding blanks") << "  Alice Bob  " << OptString("AB");
        QTest::newRow("tab is not a separator") << "Alice\tBob" << OptString("A");
        // Each of these letters takes two UTF-16 units, so taking a single QChar would yield half
        // a surrogate pair.
        QTest::newRow("letters outside the BMP") << "\U0001D49C lice \U0001D4B7ob" << OptString("\U0001D49C\U0001D4B7");
        // The e and U+0301 are two code points but one visible character; cutting after the first
        // code point would drop the accent.
        QTest::newRow("combining accent stays with its letter") << "e\u0301mile Zola" << OptString("e\u0301Z");
        QTest::newRow("several combining marks") << "n\u0303\u0301o" << OptString("n\u0303\u0301");
        QTest::newRow("hangul") << "\uD55C\uAD6D \uC0AC\uB78C" << OptString("\uD55C\uC0AC");
        // A flag is a pair of regional indicators and must be kept whole. It is found even without
        // a blank before it, and it displaces the A of the first word.
        QTest::newRow("flag after letters") << "Anna\U0001F1E9\U0001F1EA" << OptString("\U0001F1E9\U0001F1EA");
        QTest::newRow("emoji with skin tone") << "Bob \U0001F44D\U0001F3FD" << OptString("\U0001F44D\U0001F3FD");
        // U+200D joins three emoji into one picture, so the result spans five code points, or
        // eight UTF-16 units. Stopping at the first emoji would show one person instead of the
        // family.
        QTest::newRow("ZWJ family") << "The \U0001F468\u200D\U0001F469\u200D\U0001F467 Smiths"
                                    << OptString("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // U+1F3F3 is shown as text by default and counts as emoji only through the U+FE0F after
        // it, so the search has to look at the following code point before it decides.
        QTest::newRow("rainbow flag: text pictograph made emoji, then ZWJ")
            << "Pride \U0001F3F3\uFE0F\u200D\U0001F308" << OptString("\U0001F3F3\uFE0F\u200D\U0001F308");
        // The digit belongs to an emoji only because U+FE0F and U+20E3 follow. Compare "Agent 007"
        // below, where a plain 0 is merely the first character of the last word.
        QTest::newRow("keycap") << "Team 1\uFE0F\u20E3" << OptString("1\uFE0F\u20E3");
        // The flag is followed by five tag characters and the closing U+E007F. All seven code
        // points make one emoji, and cutting the tags off would leave a plain black flag.
        QTest::newRow("subdivision flag with tags")
            << "Scot \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"
            << OptString("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F");
        QTest::newRow("first of two emoji") << "\U0001F600 Joy \U0001F680" << OptString("\U0001F600");
        QTest::newRow("heart with variation selector") << "\u2764\uFE0F Love" << OptString("\u2764\uFE0F");
        QTest::newRow("digits are not emoji") << "Agent 007" << OptString("A0");
        // U+2122 has an emoji form, but without U+FE0F it stays text, so the two words decide and
        // give A and L.
        QTest::newRow("text-style symbol is not emoji") << "Acme\u2122 Labs" << OptString("AL");
        // With no second indicator to pair with, the result is just the first character of the
        // single word, without the x.
        QTest::newRow("lone regional indicator is not a flag") << "\U0001F1E9x" << OptString("\U0001F1E9");
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(OptString, initials);
        // An absent value prints without quotes and an empty string prints as two quotes, so a
        // helper that returned an empty string where none is expected would fail here.
        QCOMPARE(shown(ContactUtil::getInitials(name)), shown(initials));
    }

    // Initials appear only when the contact is a chat contact, they are wanted and the name yields
    // some. The icon is filled in even when initials are present, so it follows from the type
    // alone.
    void avatar_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("showInitials");
        QTest::addColumn<OptString>("initials");
        QTest::addColumn<ContactIcon>("icon");
        QTest::newRow("chat with initials") << qint64(1) << "Alice Bob" << true << OptString("AB") << ContactIcon::person;
        QTest::newRow("chat, initials not wanted") << qint64(1) << "Alice Bob" << false << OptString()
                                                   << ContactIcon::person;
        QTest::newRow("repeater never shows initials") << qint64(2) << "Alice Bob" << true << OptString()
                                                       << ContactIcon::cellTower;
        QTest::newRow("chat with blank name falls back to icon") << qint64(1) << "  " << true << OptString()
                                                                 << ContactIcon::person;
    }

    void avatar()
    {
        QFETCH(qint64, type);
        QFETCH(QString, name);
        QFETCH(bool, showInitials);
        QFETCH(OptString, initials);
        QFETCH(ContactIcon, icon);
        // The font size is expected back unchanged; 17.5 has an exact binary form, so no rounding
        // can blur the comparison.
        const ContactAvatar avatar = ContactUtil::getContactIconOrInitials(type, name, showInitials, 17.5);
        QCOMPARE(shown(avatar.initials), shown(initials));
        QCOMPARE(avatar.icon, icon);
        QCOMPARE(avatar.fontSize, 17.5);
        QCOMPARE(avatar.colour, 0xFFFFFFFFu);
    }

    // At saturation 0.6 and lightness 0.5 the channels span 0.5 ± 0.3, so the strongest is 0.8 ·
    // 255 = 204 (CC) and the weakest 0.2 · 255 = 51 (33). The full hues differ only in which
    // channels take which end. The top byte is alpha, always opaque here.
    void hslConversion_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("lightness");
        QTest::addColumn<quint32>("argb");
        // Reference values from the HLS conversion of Python's colorsys.
        QTest::newRow("red sector") << 0.0 << 0.6 << 0.5 << 0xFFCC3333u;
        QTest::newRow("yellow") << 60.0 << 0.6 << 0.5 << 0xFFCCCC33u;
        QTest::newRow("green") << 120.0 << 0.6 << 0.5 << 0xFF33CC33u;
        QTest::newRow("cyan") << 180.0 << 0.6 << 0.5 << 0xFF33CCCCu;
        // Green falls from CC at hue 180 to 33 at 240. At 200 it is 0.2 + 0.6 · 40/60 = 0.6, and
        // 0.6 · 255 = 153, which is 99 in hex.
        QTest::newRow("between cyan and blue") << 200.0 << 0.6 << 0.5 << 0xFF3399CCu;
        QTest::newRow("blue") << 240.0 << 0.6 << 0.5 << 0xFF3333CCu;
        QTest::newRow("magenta") << 300.0 << 0.6 << 0.5 << 0xFFCC33CCu;
        // Blue is 0.2 + 0.6 · 1/60 = 0.21, or 53.55 of 255. Expecting 36 hex (54) pins rounding to
        // nearest; truncation would give 35.
        QTest::newRow("last degree") << 359.0 << 0.6 << 0.5 << 0xFFCC3336u;
        QTest::newRow("full saturation") << 0.0 << 1.0 << 0.5 << 0xFFFF0000u;
        // At lightness 0 or 1 the hue and saturation no longer matter, so the odd hue of 123 must
        // leave no tint.
        QTest::newRow("black") << 123.0 << 0.6 << 0.0 << 0xFF000000u;
        QTest::newRow("white") << 123.0 << 0.6 << 1.0 << 0xFFFFFFFFu;
        QTest::newRow("hue 360 wraps") << 360.0 << 0.6 << 0.5 << 0xFFCC3333u;
    }

    void hslConversion()
    {
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(double, lightness);
        QFETCH(quint32, argb);
        QCOMPARE(ContactUtil::colourFromHsl(hue, saturation, lightness), argb);
    }

    // The hue is the unsigned 32-bit hash modulo 360, used with saturation 0.6 and lightness 0.5.
    // For the empty name 0x811C9DC5 is 2166136261, which leaves 61; red is then 0.2 + 0.6 · 59/60
    // = 0.79, or C9. Reading the hash as signed would make it negative and change the hue.
    void nameColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("argb");
        // Hues from published FNV-1a vectors: "" 0x811C9DC5 -> 61, "a" 0xE40C292C -> 340,
        // "b" 0xE70C2DE5 -> 157, "foobar" 0xBF9CF968 -> 160; over UTF-16 units "é" 0x6C0B6C44 -> 100.
        QTest::newRow("empty") << QString() << 0xFFC9CC33u;
        QTest::newRow("a") << "a" << 0xFFCC3366u;
        QTest::newRow("b") << "b" << 0xFF33CC91u;
        QTest::newRow("foobar") << "foobar" << 0xFF33CC99u;
        // Tells the two possible inputs of the hash apart: this letter is one UTF-16 unit but two
        // UTF-8 bytes, so hashing the bytes would give a different hash.
        QTest::newRow("e acute") << "\u00E9" << 0xFF66CC33u;
    }

    void nameColours()
    {
        QFETCH(QString, name);
        QFETCH(quint32, argb);
        QCOMPARE(ContactUtil::getColourForName(name), argb);
        // Type 1 is the chat contact, whose colour must be the plain name colour.
        QCOMPARE(ContactUtil::getColourForContactName(1, name), argb);
    }

    void nonChatContactsAreGrey_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::newRow("repeater") << qint64(2);
        QTest::newRow("room") << qint64(3);
        QTest::newRow("sensor") << qint64(4);
        QTest::newRow("unknown") << qint64(9);
    }

    void nonChatContactsAreGrey()
    {
        // The two names have different name colours, so a type that let the name through could not
        // match the one grey for both.
        QFETCH(qint64, type);
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("foobar")})
            QCOMPARE(ContactUtil::getColourForContactName(type, name), 0xFF607E8Cu);
    }

    void publicKeyShort_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("bytesPerSide");
        QTest::addColumn<QString>("text");
        // Byte i holds the value i, so the expected text shows directly which positions were
        // taken: 0 to 3 and 28 to 31 for four bytes per side.
        QByteArray counting;
        for (int i = 0; i < 32; ++i)
            counting.append(char(i));
        QTest::newRow("default four bytes") << counting << 4 << "<00010203...1c1d1e1f>";
        QTest::newRow("two bytes") << counting << 2 << "<0001...1e1f>";
        QTest::newRow("lower-case hex") << QByteArray::fromHex("ABCDEF0102FEDCBA") << 3 << "<abcdef...fedcba>";
        // Each side is cut to the key's length on its own, so a short key is shown twice instead
        // of being read past its end.
        QTest::newRow("key shorter than both sides") << QByteArray::fromHex("0a0b") << 4 << "<0a0b...0a0b>";
        QTest::newRow("no bytes") << QByteArray() << 4 << "<...>";
    }

    void publicKeyShort()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, bytesPerSide);
        QFETCH(QString, text);
        QCOMPARE(ContactUtil::formatPublicKeyShort(key, bytesPerSide), text);
        // Rows with four bytes per side also run without the second argument, which pins the
        // default to 4.
        if (bytesPerSide == 4)
            QCOMPARE(ContactUtil::formatPublicKeyShort(key), text);
    }

    // Raw coordinates are millionths of a degree, so -36848462 is -36.848462. A zero in either one
    // means the position is not known, even if the other is set. Both limits, ±90 and ±180, are
    // still valid, and one millionth beyond them is not.
    void positions_data()
    {
        QTest::addColumn<qint64>("lat");
        QTest::addColumn<qint64>("lon");
        QTest::addColumn<bool>("known");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("both set") << qint64(-36848462) << qint64(174763300) << true << -36.848462 << 174.7633;
        QTest::newRow("latitude 0") << qint64(0) << qint64(5) << false << 0.0 << 0.0;
        QTest::newRow("longitude 0") << qint64(5) << qint64(0) << false << 0.0 << 0.0;
        QTest::newRow("both 0") << qint64(0) << qint64(0) << false << 0.0 << 0.0;
        QTest::newRow("one millionth") << qint64(1) << qint64(-1) << true << 0.000001 << -0.000001;
        QTest::newRow("latitude 90") << qint64(90000000) << qint64(-180000000) << true << 90.0 << -180.0;
        QTest::newRow("latitude 95") << qint64(95000000) << qint64(5) << false << 0.0 << 0.0;
        QTest::newRow("latitude -90.000001") << qint64(-90000001) << qint64(5) << false << 0.0 << 0.0;
        QTest::newRow("longitude 180.000001") << qint64(5) << qint64(180000001) << false << 0.0 << 0.0;
        // The lowest value that selfAt can carry without change; it stands for about -2147 degrees
        // and has to be refused like a slight overrun.
        QTest::newRow("longitude of the 32-bit range") << qint64(5) << qint64(-2147483648) << false << 0.0 << 0.0;
    }

    // Contact, heard node and self info follow one rule.
    void positions()
    {
        QFETCH(qint64, lat);
        QFETCH(qint64, lon);
        QFETCH(bool, known);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        Contact contact;
        contact.advLat = lat;
        contact.advLon = lon;
        DiscoveredContact heard;
        heard.advLat = lat;
        heard.advLon = lon;
        const SelfInfoResponse self = selfAt(lat, lon);
        const std::optional<GeoPosition> expected =
            known ? std::optional<GeoPosition>(GeoPosition{latitude, longitude}) : std::nullopt;
        // The braced list compiles only while the four calls return the same type.
        for (const auto &position : {ContactUtil::getPosition(contact), ContactUtil::getPosition(heard),
                                     ContactUtil::getPositionFromSelfInfo(self),
                                     ContactUtil::getCachedSelfPosition(self)}) {
            // A failed comparison leaves the function, so the dereferences below are reached only
            // when the position really has a value.
            QCOMPARE(position.has_value(), known);
            if (known) {
                // QCOMPARE on doubles allows a small relative difference, which absorbs the
                // rounding of the division. That works because no row with a known position
                // expects a coordinate of zero.
                QCOMPARE(position->latitude, expected->latitude);
                QCOMPARE(position->longitude, expected->longitude);
            }
        }
        QVERIFY(!ContactUtil::getCachedSelfPosition(std::nullopt));
    }

    // The degrees form the uploaded nodes use: zero is a place there, the earth's edges are not exceeded.
    void degreesOffTheEarthAreNoPosition_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("known");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("zero") << 0.0 << 0.0 << true;
        QTest::newRow("corners") << -90.0 << 180.0 << true;
        QTest::newRow("latitude 200") << 200.0 << 10.0 << false;
        QTest::newRow("longitude -180.5") << 10.0 << -180.5 << false;
        // Comparisons with NaN are false, so a check that only asked whether the value lies below
        // -90 or above 90 would let it through.
        QTest::newRow("not a number") << std::nan("") << 10.0 << false;
        QTest::newRow("infinite") << 10.0 << inf << false;
    }
    void degreesOffTheEarthAreNoPosition()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, known);
        const std::optional<GeoPosition> position = GeoPosition::checked(latitude, longitude);
        QCOMPARE(position.has_value(), known);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        if (known)
            QCOMPARE(*position, (GeoPosition{latitude, longitude}));
    }

    // Below 1 km the text has whole metres and feet, from there on kilometres and miles with two
    // decimals.
    void distanceTexts_data()
    {
        QTest::addColumn<GeoPosition>("a");
        QTest::addColumn<GeoPosition>("b");
        QTest::addColumn<QString>("text");
        const GeoPosition origin{0, 0};
        QTest::newRow("same point") << GeoPosition{10, 20} << GeoPosition{10, 20} << "0m / 0ft";
        QTest::newRow("304.8 m is 1000 ft") << origin << northOfOrigin(304.8) << "305m / 1000ft";
        // The unit is chosen from the unrounded distance: 999.6 is below 1000, so it stays in
        // metres although it prints as 1000m. The next two rows lie 1 mm either side of the limit,
        // since exactly 1000 m might land on either side after the conversion to degrees and back.
        QTest::newRow("999.6 m rounds to 1000m, still metres") << origin << northOfOrigin(999.6) << "1000m / 3280ft";
        QTest::newRow("just below 1 km") << origin << northOfOrigin(999.999) << "1000m / 3281ft";
        QTest::newRow("just above 1 km") << origin << northOfOrigin(1000.001) << "1.00km / 0.62mi";
        QTest::newRow("two decimals rounded") << origin << northOfOrigin(1234.5) << "1.23km / 0.77mi";
        QTest::newRow("one degree of equator") << origin << GeoPosition{0, 1} << "111.32km / 69.17mi";
        // The cosine of 60 degrees is 0.5, so the distance is about half that of the row above.
        // Without the cosines it would print 111.32km again.
        QTest::newRow("one degree at 60 north, cosines apply") << GeoPosition{60, 0} << GeoPosition{60, 1}
                                                               << "55.66km / 34.59mi";
        QTest::newRow("equator to pole") << origin << GeoPosition{90, 0} << "10018.75km / 6225.37mi";
        // Half the circumference, twice the equator-to-pole distance. The haversine term reaches
        // its maximum of 1 here, where a rounding error upwards would make the arcsine of its root
        // not a number.
        QTest::newRow("antipodes") << GeoPosition{45, 10} << GeoPosition{-45, -170} << "20037.51km / 12450.73mi";
        QTest::newRow("Wellington to Auckland") << GeoPosition{-41.2865, 174.7762} << GeoPosition{-36.8485, 174.7633}
                                                << "494.04km / 306.98mi";
    }

    void distanceTexts()
    {
        QFETCH(GeoPosition, a);
        QFETCH(GeoPosition, b);
        QFETCH(QString, text);
        QCOMPARE(ContactUtil::getDistanceBetween(a, b), text);
        // Distance has no direction, so swapping the points must not change even the rounded text.
        QCOMPARE(ContactUtil::getDistanceBetween(b, a), text);
    }

    // A text is expected only when self info exists and both positions are known; each of the
    // other rows removes one of these conditions. The known pair is the antipodes of the distance
    // table in millionths of a degree, hence the same text.
    void distanceAway_data()
    {
        QTest::addColumn<bool>("hasSelf");
        QTest::addColumn<qint64>("selfLat");
        QTest::addColumn<qint64>("selfLon");
        QTest::addColumn<qint64>("lat");
        QTest::addColumn<qint64>("lon");
        QTest::addColumn<OptString>("text");
        QTest::newRow("both known") << true << qint64(45000000) << qint64(10000000) << qint64(-45000000)
                                    << qint64(-170000000) << OptString("20037.51km / 12450.73mi");
        // The zeros are placeholders: without self info they are never used.
        QTest::newRow("no self info") << false << qint64(0) << qint64(0) << qint64(-45000000) << qint64(-170000000)
                                      << OptString();
        QTest::newRow("own position unknown") << true << qint64(0) << qint64(10000000) << qint64(-45000000)
                                              << qint64(-170000000) << OptString();
        QTest::newRow("contact position unknown") << true << qint64(45000000) << qint64(10000000) << qint64(-45000000)
                                                  << qint64(0) << OptString();
    }

    void distanceAway()
    {
        QFETCH(bool, hasSelf);
        QFETCH(qint64, selfLat);
        QFETCH(qint64, selfLon);
        QFETCH(qint64, lat);
        QFETCH(qint64, lon);
        QFETCH(OptString, text);
        const std::optional<SelfInfoResponse> self =
            hasSelf ? std::optional<SelfInfoResponse>(selfAt(selfLat, selfLon)) : std::nullopt;
        Contact contact;
        contact.advLat = lat;
        contact.advLon = lon;
        DiscoveredContact heard;
        heard.advLat = lat;
        heard.advLon = lon;
        QCOMPARE(shown(ContactUtil::getDistanceAway(contact, self)), shown(text));
        // Heard nodes go through a helper of their own, which must give the same text as the one
        // for contacts.
        QCOMPARE(shown(DiscoveredContactUtil::getDistanceAway(heard, self)), shown(text));
    }

    // Three independent bits grant the permissions: 2 for base, 4 for location, 8 for environment.
    // Bit 1 grants none of them, so 15 = 1 + 2 + 4 + 8 sets all three, while 0xF0 has only higher
    // bits and sets none.
    void telemetryPermissions_data()
    {
        QTest::addColumn<qint64>("flags");
        QTest::addColumn<bool>("base");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("environment");
        QTest::newRow("none") << qint64(0) << false << false << false;
        QTest::newRow("favourite bit only") << qint64(1) << false << false << false;
        QTest::newRow("base") << qint64(2) << true << false << false;
        QTest::newRow("location") << qint64(4) << false << true << false;
        QTest::newRow("environment") << qint64(8) << false << false << true;
        QTest::newRow("all three and favourite") << qint64(15) << true << true << true;
        QTest::newRow("higher bits ignored") << qint64(0xF0) << false << false << false;
    }

    void telemetryPermissions()
    {
        QFETCH(qint64, flags);
        QFETCH(bool, base);
        QFETCH(bool, location);
        QFETCH(bool, environment);
        QCOMPARE(ContactUtil::hasPermissionTelemetryModeBase(flags), base);
        QCOMPARE(ContactUtil::hasPermissionTelemetryModeLocation(flags), location);
        QCOMPARE(ContactUtil::hasPermissionTelemetryModeEnvironment(flags), environment);
    }
};

// Starts the tests with a core application only, so they need no display. The moc output has to be
// included after the class because the Q_OBJECT class is defined in this source file rather than
// in a header.
QTEST_GUILESS_MAIN(ContactUtilTest)
#include "tst_contact_util.moc"
