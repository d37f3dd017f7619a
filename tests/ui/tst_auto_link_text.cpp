/*
 * Checks how a message text is cut into pieces, turned into rich text and opened when tapped.
 * pieces() makes the cut and toRichText() the markup; the tests load that markup into a
 * QTextDocument and compare the characters it draws with those expected from the same pieces, so
 * they do not depend on the exact HTML. layOut and chipPlace find the lines on which a chip falls.
 * A tap is played by handing activate() an anchor such as "piece:1", whose number is the piece's
 * index, while the URL opener from setUp records what is opened.
 */
#include "drawn_text.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/exceptions/errors.h"
#include "ui/host/dialog_host.h"
#include "ui/utils/navigation_util.h"
#include "ui/widgets/auto_link_text.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

namespace {
using Kind = AutoLinkPiece::Kind;
using Style = AutoLinkPiece::TagStyle;

// Only a mention has a tag style, so the builders for the other kinds pass none.
AutoLinkPiece plain(const QString &text) { return {Kind::plain, text, Style::none}; }
AutoLinkPiece link(const QString &text) { return {Kind::link, text, Style::none}; }
AutoLinkPiece hashtag(const QString &text) { return {Kind::hashtag, text, Style::none}; }
AutoLinkPiece tag(const QString &text, Style style) { return {Kind::usernameTag, text, style}; }

// Readable failures: "plain|hello ", "tag2|@Base", ...
QStringList describe(const QList<AutoLinkPiece> &pieces)
{
    QStringList out;
    for (const AutoLinkPiece &p : pieces) {
        // A kind that is not plain, link or hashtag is written as a tag with its style's number,
        // so two mentions with the same text but different styles compare as different.
        const QString kind = p.kind == Kind::plain ? QStringLiteral("plain")
                             : p.kind == Kind::link ? QStringLiteral("link")
                             : p.kind == Kind::hashtag ? QStringLiteral("hashtag")
                                                       : QStringLiteral("tag%1").arg(int(p.tagStyle));
        out << kind + QLatin1Char('|') + p.text;
    }
    return out;
}

/** What a text's pieces should draw, the own name "Base". */
QString drawnAs(const QString &text) { return DrawnText::expected(AutoLinkTextState::pieces(text, false, QStringLiteral("Base"))); }

/** The markup laid out as the bubble's Text lays out rich text: size 16, no margin, wrapped at words or anywhere. */
void layOut(QTextDocument &document, const QString &text, qreal width)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    document.setDefaultFont(font);
    // A QTextDocument has a margin of its own by default, which would take room from the width and
    // move the chip's x.
    document.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    // The font and the wrapping are set before the text, so the markup is built on them from the
    // start.
    document.setHtml(AutoLinkTextState::toRichText(AutoLinkTextState::pieces(text, false, QStringLiteral("Base")), Qt::black,
                                                   QColor(0xe0, 0xe0, 0xe0)));
    document.setTextWidth(width);
    // Asking for the size makes the document finish its layout, so the lines that chipPlace reads
    // exist.
    document.documentLayout()->documentSize();
}

/** Where the one chip of a laid-out text lies: its first and last character's lines, and where it starts. */
struct ChipPlace {
    // Stays -1 when the text has no chip.
    int firstLine = -1;
    int lastLine = -1;
    bool startsItsLine = false;
    /** Where it starts on its line and how wide it is. */
    qreal x = 0;
    // Right only while the chip lies on one line, because it is the difference of two x positions
    // that would otherwise belong to different lines.
    qreal width = 0;
};
// Knows the chip by its background fill, which plain text does not have. A later filled fragment
// overwrites an earlier one, so the text should hold a single chip.
ChipPlace chipPlace(const QTextDocument &document)
{
    ChipPlace place;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().background().style() == Qt::NoBrush)
                continue;
            // A fragment's position counts from the start of the document, a layout's from the
            // start of its block. With the block at 10 and a fragment of 5 characters at 14, the
            // chip runs from 4 to 8.
            const int start = fragment.position() - block.position();
            const int end = start + fragment.length() - 1;
            const QTextLayout *layout = block.layout();
            const QTextLine first = layout->lineForTextPosition(start);
            const QTextLine last = layout->lineForTextPosition(end);
            place.firstLine = first.lineNumber();
            place.lastLine = last.lineNumber();
            place.startsItsLine = first.textStart() == start;
            place.x = first.cursorToX(start);
            // The cursor at end + 1 stands behind the last character, so that character's own
            // width is counted.
            place.width = last.cursorToX(end + 1) - first.cursorToX(start);
        }
    return place;
}
} // namespace

/** How a message text is cut into plain text, mention chips, links and hashtag chips, and what a tap opens. */
class AutoLinkTextTest : public TestBase
{
    Q_OBJECT

    QList<QUrl> m_opened;

protected:
    // Each test gets a new host, so its message text starts empty, as
    // aTappedLinkOpensOnlyWhatParses expects. The test object is the parent and deletes the hosts
    // with itself.
    void setUp() override
    {
        m_opened.clear();
        DialogHost::setInstance(new DialogHost(this));
        NavigationUtil::setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    }
    // The opener calls back into this object and the instance points at this test's host, so both
    // are taken out again.
    void tearDown() override
    {
        NavigationUtil::setUrlOpener({});
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void piecesOfAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isOutgoing");
        QTest::addColumn<QStringList>("expected");
        const auto d = [](QList<AutoLinkPiece> pieces) { return describe(pieces); };
        QTest::newRow("plain only") << "see you at noon" << false << d({plain("see you at noon")});
        QTest::newRow("text around every kind") << "hi @[Ann], see https://x.org/a?b=1 and #trail!" << false
                                                << d({plain("hi "), tag("@Ann", Style::someoneElse), plain(", see "),
                                                      link("https://x.org/a?b=1"), plain(" and "), hashtag("#trail"),
                                                      plain("!")});
        // The direction decides before the name does: in a sent text a mention is styled as
        // outgoing, even of the own name. Only in a received text is the own name told from
        // another.
        QTest::newRow("own name received") << "@[Base] ping" << false << d({tag("@Base", Style::self), plain(" ping")});
        QTest::newRow("own name sent") << "@[Base] ping" << true << d({tag("@Base", Style::outgoing), plain(" ping")});
        QTest::newRow("someone else sent") << "@[Ann]" << true << d({tag("@Ann", Style::outgoing)});
        QTest::newRow("name ends at the first ]") << "@[a]b]" << false << d({tag("@a", Style::someoneElse), plain("b]")});
        // The pattern between the brackets also accepts nothing, so an empty mention still makes a
        // chip, with just "@" in it.
        QTest::newRow("empty tag") << "@[]" << false << d({tag("@", Style::someoneElse)});
        QTest::newRow("hashtag at the start") << "#abc" << false << d({hashtag("#abc")});
        // A hashtag must start the text or follow a position that is not a word boundary. Between
        // "a" and "#" there is a boundary, so this stays text; after a space there is none, and
        // the tag is found.
        QTest::newRow("hashtag after a letter") << "a#bc" << false << d({plain("a#bc")});
        QTest::newRow("hashtag after a digit") << "9#bc" << false << d({plain("9#bc")});
        // No shorter match can save this one: "#abc" is followed by the forbidden hyphen, and
        // "#ab" ends inside a word, where there is no boundary.
        QTest::newRow("trailing hyphen") << "#abc-" << false << d({plain("#abc-")});
        QTest::newRow("leading hyphen") << "#-abc" << false << d({plain("#-abc")});
        QTest::newRow("inner hyphens") << "go #a-b-c now" << false << d({plain("go "), hashtag("#a-b-c"), plain(" now")});
        // The underscore counts as a word character, so there is no boundary after "c" and the
        // hashtag is not found.
        QTest::newRow("underscore after") << "#abc_" << false << d({plain("#abc_")});
        // Without Unicode properties the accented letter is not a word character, so a boundary
        // lies before it: the hashtag ends there and the letter goes on as plain text.
        QTest::newRow("accented letter after") << QString::fromUtf8("#abc\xC3\xA9") << false
                                               << d({hashtag("#abc"), plain(QString::fromUtf8("\xC3\xA9"))});
        QTest::newRow("capital hashtag") << "#Test" << false << d({hashtag("#Test")});
        // The joined pattern ignores case, yet a scheme in capitals makes no link, and the words
        // around it stay one plain piece.
        QTest::newRow("scheme in capitals") << "go HTTPS://x.org now" << false << d({plain("go HTTPS://x.org now")});
        QTest::newRow("http link") << "http://www.example.com/path" << false << d({link("http://www.example.com/path")});
        QTest::newRow("other schemes stay text") << "ftp://x.org javascript:alert(1)" << false
                                                 << d({plain("ftp://x.org javascript:alert(1)")});
        // A link with a mention in it comes out as a mention. Its text is the whole match without
        // its first two characters and its last, the places of "@[" and "]" in an ordinary
        // mention, with "@" put in front.
        QTest::newRow("link holding a tag") << "https://x.org/@[x]" << false
                                            << d({tag("@tps://x.org/@[x", Style::someoneElse)});
        // The link is matched from its start and takes "#top" with it, so no hashtag is left to
        // find.
        QTest::newRow("link with a fragment") << "https://x.org/#top" << false << d({link("https://x.org/#top")});
        QTest::newRow("markup stays text") << "<b>x</b>" << false << d({plain("<b>x</b>")});
        // Neither the line break nor "#" is a word character, so a hashtag may also begin a later
        // line.
        QTest::newRow("lines kept") << "one\n#two\nthree" << false
                                    << d({plain("one\n"), hashtag("#two"), plain("\nthree")});
    }

    void piecesOfAText()
    {
        QFETCH(QString, text);
        QFETCH(bool, isOutgoing);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(AutoLinkTextState::pieces(text, isOutgoing, QStringLiteral("Base"))), expected);
    }

    // The matchers come in the order mention, link, hashtag, and are joined in that order, so at
    // one position a mention is tried first. A change to this order or to a pattern changes the
    // cuts in piecesOfAText.
    void theMatchersAndTheirJoinedPattern()
    {
        const auto matchers = AutoLinkTextState::getAutoLinkMatchers(false, QStringLiteral("Base"));
        QCOMPARE(int(matchers.size()), 3);
        QCOMPARE(matchers[0]->pattern(), QStringLiteral("(@\\[(.*?)\\])"));
        QCOMPARE(matchers[2]->pattern(), QStringLiteral("(^|\\B)#(?![-])([a-zA-Z0-9-]+)(?![-])(\\b)"));
        const QRegularExpression combined = AutoLinkTextState::getCombinedRegex(matchers);
        QVERIFY(combined.isValid());
        QVERIFY(combined.patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption));
        // Keeps \b and \B to ASCII letters, digits and the underscore, on which the row with the
        // accented letter depends.
        QVERIFY(!combined.patternOptions().testFlag(QRegularExpression::UseUnicodePropertiesOption));
        QCOMPARE(combined.pattern(), QLatin1Char('(') + matchers[0]->pattern() + QStringLiteral(")|(")
                                         + matchers[1]->pattern() + QStringLiteral(")|(") + matchers[2]->pattern()
                                         + QLatin1Char(')'));
    }

    // What reaches the screen is the document Qt builds from the markup: the same characters, no
    // element of the text's own, no picture and no outside address.
    void theRichTextShowsTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold") << "<b>x</b>";
        QTest::newRow("image") << "<img src=\"https://x.org/p.png\"> & more";
        QTest::newRow("entity") << "&lt;not a tag&gt; &amp;";
        QTest::newRow("link with markup after") << "https://x.org/a<script>x</script>";
        QTest::newRow("tag holding markup") << "@[<i>Ann</i>] #h <u>u</u>";
        QTest::newRow("spaces and lines") << "a  b\n\nc";
    }

    void theRichTextShowsTheTextAsTyped()
    {
        QFETCH(QString, text);
        const QList<AutoLinkPiece> pieces = AutoLinkTextState::pieces(text, false, QStringLiteral("Base"));
        QTextDocument document;
        document.setHtml(AutoLinkTextState::toRichText(pieces, Qt::black, QColor(0xe0, 0xe0, 0xe0)));
        // Compares characters alone; the loop below then looks at the formats, where an element
        // taken from the message would show.
        QCOMPARE(DrawnText::of(document), DrawnText::expected(pieces));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QVERIFY(!format.isImageFormat());
                // Neither bold nor italic comes from the markup itself, so either would mean that
                // a "<b>" or "<i>" in the message had been read as an element.
                QVERIFY(format.fontWeight() <= QFont::Normal);
                QVERIFY(!format.fontItalic());
                // Links may be underlined, so an underline is accepted on anchors but not
                // elsewhere, where it would come from a "<u>" in the text.
                if (format.fontUnderline())
                    QVERIFY(format.isAnchor());
                // An anchor carries a piece's index, never an address, so a tap has to go through
                // activate().
                if (format.isAnchor())
                    QVERIFY(format.anchorHref().startsWith(QStringLiteral("piece:")));
            }
    }

    // A chip is one inline element: near a line's end it moves whole to the next line; only a chip
    // wider than the whole line breaks.
    void aChipMovesWholeToTheNextLine_data()
    {
        // The names hold spaces, hyphens, a slash, emoji or CJK characters, places where a line
        // could normally break. A chip that stays whole therefore owes it to the markup and not to
        // its characters.
        QTest::addColumn<QString>("chip");
        QTest::newRow("a name of words and an emoji") << QStringLiteral("@[Mr \U0001F98A Fox Jr]");
        QTest::newRow("a hashtag with hyphens") << QStringLiteral("#a-long-tag-name");
        QTest::newRow("a name of emoji only") << QStringLiteral("@[\U0001F98A\U0001F98A\U0001F98A\U0001F98A\U0001F98A]");
        QTest::newRow("a name of CJK characters") << QStringLiteral("@[\u5C71\u7530\u592A\u90CE\u3068\u82B1\u5B50]");
        QTest::newRow("a name with a flag, a hyphen and a slash")
            << QStringLiteral("@[Kiwi-\U0001F1F3\U0001F1FF Base/2]");
    }
    void aChipMovesWholeToTheNextLine()
    {
        QFETCH(QString, chip);
        const QString before = QStringLiteral("Hello there my good friend ");
        const QString text = before + chip + QStringLiteral(" ok");
        QTextDocument document;
        // A width of 10000 keeps everything on one line, which gives the chip's true width and the
        // room taken by the words before it.
        layOut(document, text, 10000);
        const qreal chipWidth = chipPlace(document).width;
        QVERIFY(chipWidth > 0);
        const qreal beforeWidth = chipPlace(document).x;
        // Makes sure the narrower width used next is still more than the whole chip. With 200 for
        // the words and 100 for the chip the width is 250: too little for both, which need 300,
        // but enough for the chip alone.
        QVERIFY(chipWidth / 2 < beforeWidth);
        // Half the chip fits after the words before it; the whole chip fits on a line of its own.
        layOut(document, text, beforeWidth + chipWidth / 2);
        const ChipPlace place = chipPlace(document);
        // Lines count from 0, so this is the second line.
        QCOMPARE(place.firstLine, 1);
        QCOMPARE(place.lastLine, 1);
        QVERIFY(place.startsItsLine);
        QCOMPARE(DrawnText::of(document), drawnAs(text));

        // Wider than the line: it breaks, every character drawn once.
        layOut(document, chip, chipWidth * 0.6);
        const ChipPlace wide = chipPlace(document);
        QVERIFY2(wide.lastLine > wide.firstLine, qPrintable(QString::number(wide.lastLine)));
    }

    // A stored text far longer than any radio carries (only a damaged or edited file holds one) is
    // drawn cut at a character's edge, followed by "…"; the view's text stays the whole message.
    void aTextNoRadioCarriesIsDrawnCut_data()
    {
        // Counted in UTF-16 units, as QString sizes are, so an emoji outside the basic plane takes
        // two.
        const qsizetype bound = AutoLinkTextState::shownLength;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("a megabyte of letters") << QString(1 << 20, QLatin1Char('a'))
                                               << QString(bound, QLatin1Char('a')) + QStringLiteral("\u2026");
        QTest::newRow("exactly the bound") << QString(bound, QLatin1Char('b')) << QString(bound, QLatin1Char('b'));
        // The emoji's two units lie on either side of the bound. Half a pair is no character, so
        // the whole emoji is dropped and one unit of the bound stays unused.
        QTest::newRow("an emoji across the bound")
            << QString(bound - 1, QLatin1Char('c')) + QStringLiteral("\U0001F98A tail")
            << QString(bound - 1, QLatin1Char('c')) + QStringLiteral("\u2026");
        // A flag is two code points of two units each, here from bound - 3 to bound + 1. Dropping
        // only the split second half would leave a lone first one, so the cut goes back to before
        // the flag.
        QTest::newRow("a flag across the bound")
            << QString(bound - 3, QLatin1Char('d')) + QStringLiteral("\U0001F1F3\U0001F1FF tail")
            << QString(bound - 3, QLatin1Char('d')) + QStringLiteral("\u2026");
        const QString words = QStringLiteral("see #trail and @[Ann] at https://x.org/a ");
        QString mixed;
        while (mixed.size() < 3 * bound)
            mixed += words;
        // This sample is all ASCII, so the bound is at a character's edge wherever it falls, even
        // inside a link or a mention. What is drawn must match the pieces of the cut text, not
        // those of the whole.
        QString cut = mixed.left(bound);
        QTest::newRow("chips and links across the bound") << mixed << cut + QStringLiteral("\u2026");
    }
    void aTextNoRadioCarriesIsDrawnCut()
    {
        QFETCH(QString, text);
        QFETCH(QString, drawn);
        AutoLinkTextState state;
        state.setText(text);
        // The cut applies to the markup alone; the text property still gives back the full
        // message.
        QCOMPARE(state.text(), text);
        QTextDocument document;
        document.setHtml(state.richText());
        QCOMPARE(DrawnText::of(document), drawnAs(drawn));
    }

    // Every chip's text stands off its fill, on the light bubble and on the dark one.
    void chipsReadOnTheirBubble_data()
    {
        QTest::addColumn<QColor>("textColor");
        QTest::addColumn<QColor>("background");
        QTest::newRow("received, light page") << QColor(Qt::black) << QColor(0xe0, 0xe0, 0xe0);
        QTest::newRow("received, dark page") << QColor(Qt::white) << QColor(0x47, 0x47, 0x47);
        QTest::newRow("own") << QColor(Qt::white) << QColor(0x25, 0x63, 0xeb);
    }

    void chipsReadOnTheirBubble()
    {
        QFETCH(QColor, textColor);
        QFETCH(QColor, background);
        // The blue fill is that of the own bubble, so this row's pieces are made as outgoing.
        const bool own = background == QColor(0x25, 0x63, 0xeb);
        const QList<AutoLinkPiece> pieces = AutoLinkTextState::pieces(QStringLiteral("@[Ann] @[Base] #hut"), own, QStringLiteral("Base"));
        QTextDocument document;
        document.setHtml(AutoLinkTextState::toRichText(pieces, textColor, background));
        int chips = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                // Skips unfilled text and filled blanks, which have no letters to read.
                if (format.background().style() == Qt::NoBrush || it.fragment().text().trimmed().isEmpty())
                    continue;
                ++chips;
                const double text = format.foreground().color().lightnessF();
                const double fill = format.background().color().lightnessF();
                // Lightness runs from 0 to 1: white at 1.0 on a fill of 0.5 passes with 0.5, while
                // text at 0.7 on the same fill fails with 0.2.
                QVERIFY2(qAbs(text - fill) > 0.4, qPrintable(it.fragment().text() + u' ' + format.foreground().color().name()
                                                             + u' ' + format.background().color().name()));
            }
        // Without this the test would also pass if no chip had a fill, as the loop would then
        // check nothing.
        QVERIFY(chips >= 2);
    }

    void aTappedLinkOpensOnlyWhatParses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("opened");   // empty: nothing opened
        // Pieces count from 0, so "see " is piece 0 and the link piece 1.
        QTest::newRow("https") << "see https://x.org/a?b=1" << "piece:1" << "https://x.org/a?b=1";
        QTest::newRow("http") << "http://x.org" << "piece:0" << "http://x.org";
        // This is cut as a link, but "%zz" is not a valid percent escape, so the tap opens
        // nothing.
        QTest::newRow("does not parse") << "https://x.org/%zz" << "piece:0" << "";
        QTest::newRow("plain piece") << "a https://x.org" << "piece:0" << "";
        // An index past the last piece is ignored.
        QTest::newRow("no such piece") << "https://x.org" << "piece:7" << "";
        // The address in an anchor is not followed: only the "piece:" form leads to a link, and
        // then to the one in the text.
        QTest::newRow("outside address") << "https://x.org" << "https://evil.example" << "";
        QTest::newRow("hashtag opens no link") << "#abc" << "piece:0" << "";
    }

    void aTappedLinkOpensOnlyWhatParses()
    {
        QFETCH(QString, text);
        QFETCH(QString, anchor);
        QFETCH(QString, opened);
        AutoLinkTextState state;
        state.setText(text);
        state.activate(anchor);
        const QList<QUrl> expected = opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)};
        // Opening may finish after activate() has returned, so an expected address is polled for.
        if (!opened.isEmpty())
            QTRY_COMPARE(m_opened, expected);
        // Nothing else opened, even after the events a tap sets off have run.
        QCoreApplication::processEvents();
        QCOMPARE(m_opened, expected);
        // A tap that opens nothing is also silent; the message is kept for a link whose opening
        // fails.
        QVERIFY(DialogHost::instance()->messageText().isEmpty());
    }

    // The opener's error does not escape from activate(): its text becomes the message under a
    // fixed title. The throwing opener replaces the recording one for this test, and setUp puts
    // that back for the next.
    void aLinkThatCannotOpenSaysSo()
    {
        NavigationUtil::setUrlOpener([](const QUrl &) { throw TextError(QStringLiteral("no browser")); });
        AutoLinkTextState state;
        state.setText(QStringLiteral("https://x.org"));
        state.activate(QStringLiteral("piece:0"));
        QTRY_COMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to open link!"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("no browser"));
    }
};

QTEST_MAIN(AutoLinkTextTest)
#include "tst_auto_link_text.moc"
