/*
 * Checks which names ValidationUtil::validateName accepts and the exact message it returns for the
 * others. The data slot pairs a name with an expected text, and the test slot compares that text
 * with what shown() makes of the optional result. The rows pin a limit of 31 UTF-8 bytes and the
 * order in which the rules are applied.
 */
#include "services/utils/validation_util.h"
#include "test_base.h"

namespace {
// An empty optional means the name passed; giving it a word lets one string column describe both
// outcomes.
QString shown(const std::optional<QString> &value) { return value ? *value : QStringLiteral("accepted"); }
QString tooLong(int bytes) { return QStringLiteral("Name too long. %1/31 bytes used. Try removing emojis.").arg(bytes); }
const QString colon = QStringLiteral("Name must not contain a colon ':'");
const QString brackets = QStringLiteral("Name must not contain '[' or ']'");
const QString euro = QStringLiteral("\u20AC");        // 3 bytes
const QString eAcute = QStringLiteral("\u00E9");      // 2 bytes
const QString grinning = QStringLiteral("\U0001F600"); // 4 bytes, 2 UTF-16 units
} // namespace

class ValidationUtilTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void validateName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty") << "" << "accepted";
        QTest::newRow("31 ASCII bytes") << QString(31, u'a') << "accepted";
        QTest::newRow("32 ASCII bytes") << QString(32, u'a') << tooLong(32);
        // Ten euro signs take 30 bytes, so one letter still fits and a second makes 32: bytes
        // count, not characters.
        QTest::newRow("30 + 1 bytes, 11 characters") << euro.repeated(10) + "a" << "accepted";
        QTest::newRow("30 + 2 bytes, 12 characters") << euro.repeated(10) + "ab" << tooLong(32);
        QTest::newRow("11 three-byte characters") << euro.repeated(11) << tooLong(33);
        QTest::newRow("16 two-byte characters") << eAcute.repeated(16) << tooLong(32);
        // 7 * 4 + 3 = 31 bytes, although the QString holds 7 * 2 + 3 = 17 units.
        QTest::newRow("7 emoji and 3 letters") << grinning.repeated(7) + "abc" << "accepted";
        QTest::newRow("8 emoji") << grinning.repeated(8) << tooLong(32);
        QTest::newRow("colon") << "a:b" << colon;
        QTest::newRow("opening bracket") << "[a" << brackets;
        QTest::newRow("closing bracket") << "a]" << brackets;
        QTest::newRow("colon and bracket: colon first") << "[a:b]" << colon;
        // Also 41 bytes long, so testing the length first would return the other message.
        QTest::newRow("bracket before length") << "[" + QString(40, u'a') << brackets;
        QTest::newRow("colon before length") << QString(40, u'a') + ":" << colon;
        QTest::newRow("full-width colon is not a colon") << "a\uFF1Ab" << "accepted";
    }

    void validateName()
    {
        QFETCH(QString, name);
        QFETCH(QString, result);
        QCOMPARE(shown(ValidationUtil::validateName(name)), result);
    }
};

QTEST_GUILESS_MAIN(ValidationUtilTest)
#include "tst_validation_util.moc"
