/*
 * Checks the plain logic behind the path, participant and list screens, with no window and no
 * radio. Small builders make contacts and messages holding just the fields that matter, the static
 * functions of KnownRepeaters and ChannelParticipantsScreen turn them into candidates, texts and
 * names, and namesOf reduces contacts to strings that are easy to compare. The last test watches a
 * RowsModel through signal spies to see how it moves from one set of rows to the next.
 */
#include "test_base.h"

#include "ui/screens/channels/channel_participants_screen_state.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/rows_model.h"

#include <QSignalSpy>

namespace {
// Builds a 32-byte key from one chosen byte and 31 zeros: "0a" gives 0x0a followed by zeros. The
// first byte is the one a hop is matched against.
Contact contact(const char *keyHex, qint64 type, const QString &advName, std::optional<QString> customName = {})
{
    Contact c;
    c.publicKey = QByteArray::fromHex(keyHex) + QByteArray(31, '\0');
    c.type = type;
    c.advName = advName;
    c.customName = std::move(customName);
    return c;
}

// Goes through displayName, so a contact with a custom name appears under that name and not under
// its advertised one.
QStringList namesOf(const QList<Contact> &contacts)
{
    QStringList names;
    for (const Contact &c : contacts)
        names << KnownRepeaters::displayName(c);
    return names;
}

// The sender's name is part of the text, as in "carol: hi"; from stays unset unless a key is
// given.
ChannelMessage message(const QString &text, const std::optional<QString> &from = {})
{
    ChannelMessage m;
    m.text_ = text;
    m.from = from;
    return m;
}
} // namespace

/** The hop rows' repeaters and texts, the participants' names, and how the list screens' rows change. */
class PathRowsTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void candidatesAreTheRepeatersOfTheByte()
    {
        // Three contacts share the byte 0x0a but are not of type 2, and one of type 2 has another
        // byte. Just "first" and "second" meet both conditions, and they keep their order in the
        // list.
        const QList<Contact> contacts{contact("0a", 2, "first"),  contact("0a", 3, "room"), contact("0b", 2, "other"),
                                      contact("0a", 1, "chat"),   contact("0a", 4, "sensor"),
                                      contact("0a", 2, "second")};
        QCOMPARE(namesOf(KnownRepeaters::candidatesOf(contacts, 0x0a)), (QStringList{"first", "second"}));
        QCOMPARE(namesOf(KnownRepeaters::candidatesOf(contacts, 0xff)), QStringList{});
        // With several candidates the title is the first one's name; with none it is a fixed
        // placeholder.
        QCOMPARE(KnownRepeaters::hopTitle(KnownRepeaters::candidatesOf(contacts, 0x0a)), QStringLiteral("first"));
        QCOMPARE(KnownRepeaters::hopTitle({}), QStringLiteral("<Unknown Repeater>"));
    }

    void hopTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ambiguous");
        // Zero takes the plural and is not ambiguous; ambiguity starts at two, where the byte
        // alone no longer tells which repeater is meant.
        QTest::newRow("none") << 0 << "0 known repeaters" << false;
        QTest::newRow("one") << 1 << "1 known repeater" << false;
        QTest::newRow("two") << 2 << "2 known repeaters" << true;
        QTest::newRow("many") << 11 << "11 known repeaters" << true;
    }

    void hopTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(bool, ambiguous);
        QCOMPARE(KnownRepeaters::knownText(count), text);
        QCOMPARE(KnownRepeaters::isAmbiguous(count), ambiguous);
    }

    void hashTextKeepsItsLeadingZero()
    {
        // The text is two lower-case hex digits; without padding 0x0a would come out as "a".
        QCOMPARE(KnownRepeaters::hashText(0x0a), QStringLiteral("0a"));
        QCOMPARE(KnownRepeaters::hashText(0x00), QStringLiteral("00"));
        QCOMPARE(KnownRepeaters::hashText(0xff), QStringLiteral("ff"));
    }

    void sortingUsesLowerCasedDisplayNamesByCodeUnit_data()
    {
        QTest::addColumn<QList<Contact>>("candidates");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("case does not matter") << QList<Contact>{contact("0a", 2, "beta"), contact("0a", 2, "Alpha")}
                                              << QStringList{"Alpha", "beta"};
        // By code unit, not by the locale: "_" (0x5f) comes before "a", "é" after "z".
        QTest::newRow("code units") << QList<Contact>{contact("0a", 2, "\u00e9cole"), contact("0a", 2, "zulu"),
                                                      contact("0a", 2, "_base")}
                                    << QStringList{"_base", "zulu", "\u00e9cole"};
        // By advertised names "Aardvark" would lead. Its custom name "Zinc" replaces it, so
        // "mango" is compared with "zinc" and Mango comes first.
        QTest::newRow("custom name counts") << QList<Contact>{contact("0a", 2, "Aardvark", QStringLiteral("Zinc")),
                                                              contact("0a", 2, "Mango")}
                                            << QStringList{"Mango", "Zinc"};
        QTest::newRow("empty") << QList<Contact>{} << QStringList{};
    }

    void sortingUsesLowerCasedDisplayNamesByCodeUnit()
    {
        QFETCH(QList<Contact>, candidates);
        QFETCH(QStringList, sorted);
        // Sorts in place; QFETCH has made a local copy, so the data table stays as it was.
        KnownRepeaters::sortByName(candidates);
        QCOMPARE(namesOf(candidates), sorted);
    }

    // The name is what stands before the first colon, so "Bob: one: two" yields "Bob", and a text
    // without a separator is taken whole. Repeated names collapse into one, but "Bob" and "bob"
    // stay apart, and the result comes out sorted.
    void participantNames()
    {
        const QString own = QStringLiteral("aa11");
        const QList<ChannelMessage> messages{
            message("carol: hi"),
            message("Base: my own text", own),
            message("Bob: one: two"),
            message("no separator here"),
            message("bob: lower case is another name"),
            message("Bob: again"),
            // A node that uses the own name is listed; only the own key's messages are not.
            message("Base: an impostor"),
        };
        QCOMPARE(ChannelParticipantsScreen::senderNamesOf(messages, own),
                 (QStringList{"Base", "Bob", "bob", "carol", "no separator here"}));
    }

    void rowsWithTheSameKeysChangeInPlace()
    {
        RowsModel model({"key", "name"});
        model.setRows({{{"key", "a"}, {"name", "Alpha"}}, {{"key", "b"}, {"name", "Beta"}}});
        // The spies are attached after the first setRows, so the initial filling is not counted.
        QSignalSpy resets(&model, &RowsModel::modelReset);
        QSignalSpy changes(&model, &RowsModel::dataChanged);
        QSignalSpy counts(&model, &RowsModel::countChanged);
        QSignalSpy removals(&model, &RowsModel::rowsRemoved);
        model.setRows({{{"key", "a"}, {"name", "Alpha"}}, {{"key", "b"}, {"name", "Beta 2"}}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        // The first argument of dataChanged is the top left index. Row 0 is identical in both
        // sets, so the single signal has to be for row 1.
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.valueAt(1, QStringLiteral("name")).toString(), QStringLiteral("Beta 2"));

        // A key that goes takes its row alone, so a view keeps its place.
        model.setRows({{{"key", "b"}, {"name", "Beta 2"}}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removals.count(), 1);
        // rowsRemoved carries the parent, the first row and the last row; 0 and 0 mean that row 0
        // alone was taken out.
        QCOMPARE(removals.first().at(1).toInt(), 0);
        QCOMPARE(removals.first().at(2).toInt(), 0);
        // One signal over both updates: the change of a name left the count at 2, and the removal
        // took it to 1.
        QCOMPARE(counts.count(), 1);
        QCOMPARE(model.count(), 1);
        // Row 1 is now past the end, and the answer is an invalid QVariant.
        QVERIFY(!model.valueAt(1, QStringLiteral("name")).isValid());
    }
};

QTEST_MAIN(PathRowsTest)
#include "tst_path_rows.moc"
