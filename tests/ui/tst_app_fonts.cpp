/*
 * Checks the application font that QmlSetup::setStyle puts in place, a copy of a text font without
 * the characters that a colour font should draw. initTestCase installs it once, and a skip there
 * skips the tests that follow. They then compare which characters the copy supports, and its
 * measurements with those of the original font.
 */
#include "test_base.h"

#include "ui/app_fonts.h"
#include "ui/qml_setup.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>

class AppFontsTest : public TestBase
{
    Q_OBJECT

    static QRawFont applicationFont(bool bold = false)
    {
        QFont font = QGuiApplication::font();
        font.setBold(bold);
        return QRawFont::fromFont(font);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QmlSetup::setStyle();
        const QStringList families = QFontDatabase::families();
        if (std::none_of(families.cbegin(), families.cend(),
                         [](const QString &f) { return f.contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive); }))
            QSKIP("no colour emoji font here");
        // The later tests read the application font, so they mean something only if the copy is
        // really in use.
        QCOMPARE(applicationFont().familyName(), QLatin1String(AppFonts::textFamily));
    }

    // The copy keeps every character but those shown as emoji, which the colour font then draws.
    void theCopyLeavesEmojiToTheColourFont_data()
    {
        QTest::addColumn<uint>("character");
        QTest::addColumn<bool>("kept");
        QTest::newRow("A") << uint('A') << true;
        QTest::newRow("digit") << uint('7') << true;
        QTest::newRow("e acute") << 0xE9u << true;
        QTest::newRow("copyright, text by default") << 0xA9u << true;
        // This star and the hot beverage below are both symbols from one Unicode block, but only
        // the beverage is shown as emoji by default.
        QTest::newRow("black star, text by default") << 0x2605u << true;
        QTest::newRow("grinning face") << 0x1F600u << false;
        QTest::newRow("hot beverage") << 0x2615u << false;
    }
    void theCopyLeavesEmojiToTheColourFont()
    {
        QFETCH(uint, character);
        QFETCH(bool, kept);
        // Bold is a face of its own, so it needs the same characters left out.
        for (const bool bold : {false, true}) {
            const QRawFont raw = applicationFont(bold);
            QCOMPARE(raw.familyName(), QLatin1String(AppFonts::textFamily));
            // A raw font is a single face without fallbacks, so a character that was left out
            // shows as missing here.
            QCOMPARE(raw.supportsCharacter(char32_t(character)), kept);
        }
        // These metrics take the fallback fonts into account: even a character missing from the
        // copy must be found in some font.
        QVERIFY(QFontMetricsF(QGuiApplication::font()).inFontUcs4(character));
    }

    // Only the character map changes: the copy lays text out as the font it was made from.
    void theCopyMeasuresAsItsFont()
    {
        const QStringList families = QFontDatabase::families();
        if (!families.contains(QLatin1String("DejaVu Sans")))
            QSKIP("the default font here is not DejaVu Sans");
        QFont original(QStringLiteral("DejaVu Sans"));
        original.setPixelSize(17);
        QFont copy = QGuiApplication::font();
        copy.setPixelSize(17);
        const QString text = QStringLiteral("Quorvane \u00E9t\u00E9 1234");
        QCOMPARE(QFontMetricsF(copy).height(), QFontMetricsF(original).height());
        QCOMPARE(QFontMetricsF(copy).ascent(), QFontMetricsF(original).ascent());
        QCOMPARE(QFontMetricsF(copy).horizontalAdvance(text), QFontMetricsF(original).horizontalAdvance(text));
        copy.setBold(true);
        original.setBold(true);
        QCOMPARE(QFontMetricsF(copy).horizontalAdvance(text), QFontMetricsF(original).horizontalAdvance(text));
    }
};

QTEST_MAIN(AppFontsTest)
#include "tst_app_fonts.moc"
