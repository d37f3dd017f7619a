/*
 * Checks that CharacterLimit counts and cuts text by the characters a cursor steps over, not by
 * UTF-16 units or code points. Each slot ending in _data fills a table, and Qt Test runs the slot
 * of the same name once for every row, where QFETCH reads the columns by name. Cursor positions in
 * the tables are UTF-16 units, while limits are in characters, or in UTF-8 bytes for the last
 * table. The tables share the sample strings at the top, so a change to one of those shifts the
 * positions and byte sums written into the rows.
 */
#include "test_base.h"

#include "ui/widgets/character_limit.h"

namespace {
// The UTF-16 lengths behind the cursor positions below: grin takes 2 units, a flag 4, thumbMedium
// 4, and family 8, which is three surrogate pairs and two joiners (3 × 2 + 2).
const QString grin = QStringLiteral("\U0001F600");
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString germany = QStringLiteral("\U0001F1E9\U0001F1EA");
const QString france = QStringLiteral("\U0001F1EB\U0001F1F7");
const QString thumbMedium = QStringLiteral("\U0001F44D\U0001F3FD");
const QString newZealand = QStringLiteral("\U0001F1F3\U0001F1FF");
const QString letterF = QStringLiteral("\U0001F1EB");   // one regional indicator, half a flag
} // namespace

class CharacterLimitTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void countsWhatTheCursorStepsOver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("latin") << QStringLiteral("Bob") << 3;
        QTest::newRow("eleven four-byte emoji") << grin.repeated(11) << 11;
        // 4 + 4 + 8 + 4 = 20 units for four characters. The two flags are four regional indicators
        // in a row, which must be paired from the left.
        QTest::newRow("flags, a joined family, a skin tone") << germany + france + family + thumbMedium << 4;
        QTest::newRow("e and a combining accent") << QStringLiteral("e\u0301") << 1;
        QTest::newRow("emoji with its presentation selector") << QStringLiteral("\u2615\uFE0F") << 1;
        // "Kiwi " gives five characters, the cup is the sixth and the flag the seventh.
        QTest::newRow("a flag after a cup") << QStringLiteral("Kiwi \u2615") + newZealand << 7;
        QTest::newRow("a flag after an emoji") << grin + france << 2;
        QTest::newRow("a flag after a joined family") << family + france << 2;
        QTest::newRow("two flags after a letter") << QStringLiteral("a") + france + germany << 3;
        // Indicators pair up from the first one after the emoji: grin is one character, france the
        // second, and the leftover letterF counts as a third.
        QTest::newRow("three indicators after an emoji: a pair and a lone one") << grin + france + letterF << 3;
    }
    void countsWhatTheCursorStepsOver()
    {
        QFETCH(QString, text);
        QFETCH(int, characters);
        QCOMPARE(CharacterLimit::count(text), characters);
    }

    // An edit has left `text` with the cursor at `cursor`; at most `maximum` characters stay.
    void anEditPastTheLimitKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("keptCursor");
        QTest::addColumn<int>("maximum");
        QTest::newRow("within") << QStringLiteral("ab") << 2 << QStringLiteral("ab") << 2 << 3;
        QTest::newRow("at the limit") << grin.repeated(3) << 6 << grin.repeated(3) << 6 << 3;
        QTest::newRow("typed at the end") << QStringLiteral("abcd") << 4 << QStringLiteral("abc") << 3 << 3;
        QTest::newRow("emoji typed at the end") << grin.repeated(4) << 8 << grin.repeated(3) << 6 << 3;
        // Five characters against a limit of 3 lose two, taken from just before the cursor: Y and
        // Z go, b behind the cursor stays, and the cursor drops from 4 to 2.
        QTest::newRow("pasted in the middle") << QStringLiteral("aXYZb") << 4 << QStringLiteral("aXb") << 2 << 3;
        QTest::newRow("emoji pasted in the middle") << QStringLiteral("a") + grin + grin + QStringLiteral("b") << 5
                                                    << QStringLiteral("a") + grin + QStringLiteral("b") << 3 << 3;
        QTest::newRow("a joined emoji typed at the end")
            << QStringLiteral("abc") + family << 11 << QStringLiteral("abc") << 3 << 3;
        // The excess is the c before the cursor, one unit long, so 1 + 8 + 2 = 11 becomes 10 and
        // the family stays whole.
        QTest::newRow("after a joined emoji") << QStringLiteral("a") + family + QStringLiteral("bc") << 11
                                              << QStringLiteral("a") + family + QStringLiteral("b") << 10 << 3;
        QTest::newRow("a flag after three")
            << germany + france + family + germany << 20 << germany + france + family << 16 << 3;
        // Nothing stands before the cursor that could be removed, so the excess comes off the end
        // and the cursor stays at 0.
        QTest::newRow("cursor at the start")
            << QStringLiteral("abcd") << 0 << QStringLiteral("abc") << 0 << 3;
        const QString a29 = QString(29, QLatin1Char('a'));
        // 29 + 2 + 4 = 35 units, yet 29 + 1 + 1 = 31 characters, exactly the limit.
        QTest::newRow("a flag after an emoji fits whole")
            << a29 + grin + france << 35 << a29 + grin + france << 35 << 31;
        const QString a30 = QString(30, QLatin1Char('a'));
        // One letter more makes 32 characters. Both indicators of the flag go together, so the
        // cursor falls by four units, from 36 to 32.
        QTest::newRow("a flag after an emoji goes whole") << a30 + grin + france << 36 << a30 + grin << 32 << 31;
    }
    void anEditPastTheLimitKeepsWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, kept);
        QFETCH(int, keptCursor);
        QFETCH(int, maximum);
        // The call moves the position it is given, so it gets a copy, and the copy is compared
        // after the call.
        int pos = cursor;
        QCOMPARE(CharacterLimit::fitted(text, maximum, pos), kept);
        QCOMPARE(pos, keptCursor);
    }

    void leftNeverCutsInsideACharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("left");
        QTest::newRow("shorter") << QStringLiteral("ab") << 3 << QStringLiteral("ab");
        QTest::newRow("emoji") << grin.repeated(5) << 2 << grin.repeated(2);
        QTest::newRow("joined family") << family + family << 1 << family;
        QTest::newRow("none") << QStringLiteral("ab") << 0 << QString();
    }
    void leftNeverCutsInsideACharacter()
    {
        QFETCH(QString, text);
        QFETCH(int, maximum);
        QFETCH(QString, left);
        QCOMPARE(CharacterLimit::left(text, maximum), left);
    }

    void aStartWithinBytesKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("left");
        const QString a30(30, QLatin1Char('a'));
        QTest::newRow("31 bytes stay") << a30 + QStringLiteral("b") << a30 + QStringLiteral("b");
        QTest::newRow("32 ASCII bytes") << a30 + QStringLiteral("bc") << a30 + QStringLiteral("b");
        // The bare e would fit as byte 31, but its accent needs two more bytes, so the whole
        // character is dropped.
        QTest::newRow("an accent across the edge") << a30 + QStringLiteral("e\u0301") << a30;
        QTest::newRow("an emoji across the edge") << QString(28, QLatin1Char('a')) + grin << QString(28, QLatin1Char('a'));
        // 13 + 18 = 31 bytes fill the limit exactly; the z is what goes.
        QTest::newRow("a joined family (18 bytes) whole") << QString(13, QLatin1Char('a')) + family + QStringLiteral("z")
                                                        << QString(13, QLatin1Char('a')) + family;
        // 23 + 4 = 27 bytes leave room for four more. One indicator would fit there, but a flag
        // needs eight, so none of it is kept.
        QTest::newRow("a flag after an emoji, cut between them") << QString(23, QLatin1Char('a')) + grin + france
                                                                  << QString(23, QLatin1Char('a')) + grin;
    }
    void aStartWithinBytesKeepsWholeCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, left);
        QCOMPARE(CharacterLimit::leftInBytes(text, 31), left);
    }
};

QTEST_MAIN(CharacterLimitTest)
#include "tst_character_limit.moc"
