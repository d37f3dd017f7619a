/*
 * Checks how message text is searched for a mention of the user's own name, written as the name
 * inside "@[" and "]". A table pairs own name and text with the expected answer, which one test
 * function replays through a freshly built self info. Two further tests cover building the mention
 * form and the case where no self info exists.
 */
#include "services/utils/message_util.h"
#include "test_base.h"

class MessageUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void mentions_data()
    {
        QTest::addColumn<QString>("ownName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mentioned");
        QTest::newRow("whole message") << "Alice" << "@[Alice]" << true;
        QTest::newRow("inside text") << "Alice" << "hi@[Alice], come" << true;
        QTest::newRow("among others") << "Alice" << "@[Bob] @[Alice] @[Carol]" << true;
        QTest::newRow("other case") << "Alice" << "@[alice]" << false;
        QTest::newRow("without brackets") << "Alice" << "@Alice" << false;
        QTest::newRow("unclosed") << "Alice" << "@[Alice" << false;
        // The closing bracket must follow the name directly, so a name that merely starts with
        // "Alice" does not count.
        QTest::newRow("longer name") << "Alice" << "@[Alice Smith]" << false;
        QTest::newRow("shorter name") << "Alice Smith" << "@[Alice]" << false;
        QTest::newRow("blank inside") << "Alice" << "@[ Alice]" << false;
        QTest::newRow("plain name") << "Alice" << "Alice" << false;
        QTest::newRow("empty text") << "Alice" << "" << false;
        QTest::newRow("name with emoji") << "Zo\u00EB \U0001F600" << "ok @[Zo\u00EB \U0001F600]" << true;
        QTest::newRow("name with regex characters") << "a.b*" << "@[a.b*]" << true;
        // Used as an unescaped pattern, a.b* would accept axbbb: the dot takes x and b* takes bbb.
        QTest::newRow("regex characters do not match others") << "a.b*" << "@[axbbb]" << false;
    }

    void mentions()
    {
        QFETCH(QString, ownName);
        QFETCH(QString, text);
        QFETCH(bool, mentioned);
        SelfInfoResponse self;
        self.name = ownName;
        QCOMPARE(MessageUtil::isMentioningSelf(text, self), mentioned);
    }

    void mentionForm() { QCOMPARE(MessageUtil::mentionOf(QStringLiteral("Zo\u00EB")), QStringLiteral("@[Zo\u00EB]")); }

    void noSelfInfoMeansNoMention()
    {
        QVERIFY(!MessageUtil::isMentioningSelf(QStringLiteral("@[Alice]"), std::nullopt));
        // Missing self info must not be treated like an empty name, which "@[]" would then match.
        QVERIFY(!MessageUtil::isMentioningSelf(QStringLiteral("@[]"), std::nullopt));
    }
};

QTEST_GUILESS_MAIN(MessageUtilTest)
#include "tst_message_util.moc"
