#include "test_base.h"
#include "test_util.h"

#include "radio/exceptions/errors.h"
#include "ui/host/dialog_host.h"
#include "ui/utils/navigation_util.h"
#include "ui/widgets/auto_link_text.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {
using Kind = AutoLinkPiece::Kind;
using Style = AutoLinkPiece::TagStyle;

AutoLinkPiece plain(const QString &text) { return {Kind::plain, text, Style::none}; }
AutoLinkPiece link(const QString &text) { return {Kind::link, text, Style::none}; }
AutoLinkPiece hashtag(const QString &text) { return {Kind::hashtag, text, Style::none}; }
AutoLinkPiece tag(const QString &text, Style style) { return {Kind::usernameTag, text, style}; }

// Readable failures: "plain|hello ", "tag2|@Base", ...
QStringList describe(const QList<AutoLinkPiece> &pieces)
{
    QStringList out;
    for (const AutoLinkPiece &p : pieces) {
        const QString kind = p.kind == Kind::plain ? QStringLiteral("plain")
                             : p.kind == Kind::link ? QStringLiteral("link")
                             : p.kind == Kind::hashtag ? QStringLiteral("hashtag")
                                                       : QStringLiteral("tag%1").arg(int(p.tagStyle));
        out << kind + QLatin1Char('|') + p.text;
    }
    return out;
}
} // namespace

/** How a message text is cut into plain text, mention chips, links and hashtag chips, and what a tap opens. */
class AutoLinkTextTest : public TestBase
{
    Q_OBJECT

    QList<QUrl> m_opened;

protected:
    void setUp() override
    {
        m_opened.clear();
        DialogHost::setInstance(new DialogHost(this));
        NavigationUtil::setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    }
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
        QTest::newRow("own name received") << "@[Base] ping" << false << d({tag("@Base", Style::self), plain(" ping")});
        QTest::newRow("own name sent") << "@[Base] ping" << true << d({tag("@Base", Style::outgoing), plain(" ping")});
        QTest::newRow("someone else sent") << "@[Ann]" << true << d({tag("@Ann", Style::outgoing)});
        QTest::newRow("name ends at the first ]") << "@[a]b]" << false << d({tag("@a", Style::someoneElse), plain("b]")});
        QTest::newRow("empty tag") << "@[]" << false << d({tag("@", Style::someoneElse)});
        QTest::newRow("hashtag at the start") << "#abc" << false << d({hashtag("#abc")});
        QTest::newRow("hashtag after a letter") << "a#bc" << false << d({plain("a#bc")});
        QTest::newRow("hashtag after a digit") << "9#bc" << false << d({plain("9#bc")});
        QTest::newRow("trailing hyphen") << "#abc-" << false << d({plain("#abc-")});
        QTest::newRow("leading hyphen") << "#-abc" << false << d({plain("#-abc")});
        QTest::newRow("inner hyphens") << "go #a-b-c now" << false << d({plain("go "), hashtag("#a-b-c"), plain(" now")});
        QTest::newRow("underscore after") << "#abc_" << false << d({plain("#abc_")});
        QTest::newRow("accented letter after") << QString::fromUtf8("#abc\xC3\xA9") << false
                                               << d({hashtag("#abc"), plain(QString::fromUtf8("\xC3\xA9"))});
        QTest::newRow("capital hashtag") << "#Test" << false << d({hashtag("#Test")});
        QTest::newRow("scheme in capitals") << "go HTTPS://x.org now" << false << d({plain("go HTTPS://x.org now")});
        QTest::newRow("http link") << "http://www.example.com/path" << false << d({link("http://www.example.com/path")});
        QTest::newRow("other schemes stay text") << "ftp://x.org javascript:alert(1)" << false
                                                 << d({plain("ftp://x.org javascript:alert(1)")});
        QTest::newRow("link holding a tag") << "https://x.org/@[x]" << false
                                            << d({tag("@tps://x.org/@[x", Style::someoneElse)});
        QTest::newRow("link with a fragment") << "https://x.org/#top" << false << d({link("https://x.org/#top")});
        QTest::newRow("markup stays text") << "<b>x</b>" << false << d({plain("<b>x</b>")});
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

    void theMatchersAndTheirJoinedPattern()
    {
        const auto matchers = AutoLinkTextState::getAutoLinkMatchers(false, QStringLiteral("Base"));
        QCOMPARE(int(matchers.size()), 3);
        QCOMPARE(matchers[0]->pattern(), QStringLiteral("(@\\[(.*?)\\])"));
        QCOMPARE(matchers[2]->pattern(), QStringLiteral("(^|\\B)#(?![-])([a-zA-Z0-9-]+)(?![-])(\\b)"));
        const QRegularExpression combined = AutoLinkTextState::getCombinedRegex(matchers);
        QVERIFY(combined.isValid());
        QVERIFY(combined.patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption));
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
        QString shown = document.toRawText();
        shown.replace(QChar(0x00A0), QString());   // the chips' padding
        shown.replace(QChar(0x2029), QLatin1Char('\n'));   // a line break as the document holds it
        QString expected;
        for (const AutoLinkPiece &piece : pieces)
            expected += piece.text;
        QCOMPARE(shown, expected.replace(QChar(0x00A0), QString()));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QVERIFY(!format.isImageFormat());
                QVERIFY(format.fontWeight() <= QFont::Normal);
                QVERIFY(!format.fontItalic());
                if (format.fontUnderline())
                    QVERIFY(format.isAnchor());
                if (format.isAnchor())
                    QVERIFY(format.anchorHref().startsWith(QStringLiteral("piece:")));
            }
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
        const bool own = background == QColor(0x25, 0x63, 0xeb);
        const QList<AutoLinkPiece> pieces = AutoLinkTextState::pieces(QStringLiteral("@[Ann] @[Base] #hut"), own, QStringLiteral("Base"));
        QTextDocument document;
        document.setHtml(AutoLinkTextState::toRichText(pieces, textColor, background));
        int chips = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.background().style() == Qt::NoBrush || it.fragment().text().trimmed().isEmpty())
                    continue;
                ++chips;
                const double text = format.foreground().color().lightnessF();
                const double fill = format.background().color().lightnessF();
                QVERIFY2(qAbs(text - fill) > 0.4, qPrintable(it.fragment().text() + u' ' + format.foreground().color().name()
                                                             + u' ' + format.background().color().name()));
            }
        QVERIFY(chips >= 2);
    }

    void aTappedLinkOpensOnlyWhatParses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("opened");   // empty: nothing opened
        QTest::newRow("https") << "see https://x.org/a?b=1" << "piece:1" << "https://x.org/a?b=1";
        QTest::newRow("http") << "http://x.org" << "piece:0" << "http://x.org";
        QTest::newRow("does not parse") << "https://x.org/%zz" << "piece:0" << "";
        QTest::newRow("plain piece") << "a https://x.org" << "piece:0" << "";
        QTest::newRow("no such piece") << "https://x.org" << "piece:7" << "";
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
        if (!opened.isEmpty())
            QTRY_COMPARE(m_opened, expected);
        // Nothing else opened, even after the events a tap sets off have run.
        QCoreApplication::processEvents();
        QCOMPARE(m_opened, expected);
        QVERIFY(DialogHost::instance()->messageText().isEmpty());
    }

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
