/*
 * Turns a message text into rich text with tappable parts. The text is bounded in length, cut into
 * pieces by one combined pattern, and each piece is then written as markup by its kind. A link in
 * the markup holds just an index into the piece list, so a tap builds the list again from the
 * current state and looks the piece up there. Drawing and tapping must therefore both go through
 * currentPieces, or the numbers would point at different pieces. Each change of an input, the own
 * name included, emits the one signal that makes QML read the markup again.
 */
#include "ui/widgets/auto_link_text.h"

#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/utils/navigation_util.h"

#include <QTextBoundaryFinder>
#include <QUrl>

namespace {

// The name is matched lazily and ends at the first closing bracket: "@[a] b]" gives "@[a]".
const QString usernameTagPattern = QStringLiteral("(@\\[(.*?)\\])");
const QString urlPattern = QStringLiteral(
    "https?:\\/\\/(www\\.)?[-a-zA-Z0-9@:%.,_\\+~#=]{1,256}\\.[a-zA-Z0-9()]{1,6}\\b([-a-zA-Z0-9()@:%_\\,+.~#?&//=\\[\\]]*)");
// The "#" may not follow a word character, and the name may not start with a hyphen: "a#b" and
// "#-ab" are no hashtags, nor is "#abc-", whose hyphen rules out both ways of ending the match.
const QString hashtagPattern = QStringLiteral("(^|\\B)#(?![-])([a-zA-Z0-9-]+)(?![-])(\\b)");

const QString linkPrefix = QStringLiteral("piece:");
const QColor selfTagColour(0x25, 0x63, 0xEB);

// White at alpha 200 over the bubble, worked out here: the rich text draws no translucent fills.
QColor chipColour(const QColor &background)
{
    // A channel of 0 becomes 200, 37 becomes 207 and 255 stays 255. No channel ends below 200,
    // which is why dark text is readable on each such chip.
    const auto mix = [](int under) { return under + (255 - under) * 200 / 255; };
    return QColor(mix(background.red()), mix(background.green()), mix(background.blue()));
}

// A chip's characters held together: a word joiner between every two (Qt breaks a line at none) and
// no-break spaces for its spaces, so the chip moves to the next line whole and breaks only when it
// is wider than a line. Joiners go between whole characters, never inside an emoji or a flag.
QString glued(const QString &text)
{
    QString out;
    // Room for the worst case: n single-unit characters take n - 1 joiners.
    out.reserve(text.size() * 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 after the last boundary, which ends the loop.
    for (qsizetype end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
        if (start > 0)
            out += QChar(0x2060);
        out += text.mid(start, end - start).replace(QLatin1Char(' '), QChar(0x00A0));
        start = end;
    }
    return out;
}

QString chip(const QString &text, const QColor &colour, const QColor &fill)
{
    // Gluing comes before escaping, since joiners put in afterwards would split entities such as
    // "&amp;". The three values are filled in by one arg call, so a "%1" inside a name is not
    // taken for a placeholder.
    return QStringLiteral("<span style=\"color:%1;background-color:%2;\">&nbsp;%3&nbsp;</span>")
        .arg(colour.name(), fill.name(), glued(text).toHtmlEscaped());
}

QString selfName()
{
    // Without self info the name is empty, and the mention matcher compares nothing with an empty
    // name.
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QString();
}

} // namespace

AutoLinkMatcher::AutoLinkMatcher(const QString &pattern) : m_regex(pattern) {}

bool AutoLinkMatcher::accepts(const QString &matchedText) const { return m_regex.match(matchedText).hasMatch(); }

UsernameTagAutoLinkMatcher::UsernameTagAutoLinkMatcher(bool isOutgoing, QString selfName)
    : AutoLinkMatcher(usernameTagPattern), m_isOutgoing(isOutgoing), m_selfName(std::move(selfName))
{
}

AutoLinkPiece UsernameTagAutoLinkMatcher::builder(const QString &matchedText) const
{
    // Drops the leading "@[" and the closing "]": "@[abc]" has 6 units, so mid(2, 3) gives "abc".
    const QString name = matchedText.mid(2, matchedText.size() - 3);
    AutoLinkPiece piece{AutoLinkPiece::Kind::usernameTag, QLatin1Char('@') + name, AutoLinkPiece::TagStyle::someoneElse};
    // The bubble's direction is checked first, so a mention of the own name in an outgoing message
    // gets the outgoing style, not the blue one.
    if (m_isOutgoing)
        piece.tagStyle = AutoLinkPiece::TagStyle::outgoing;
    else if (!m_selfName.isEmpty() && name == m_selfName)
        piece.tagStyle = AutoLinkPiece::TagStyle::self;
    return piece;
}

UrlLinkMatcher::UrlLinkMatcher() : AutoLinkMatcher(urlPattern) {}

AutoLinkPiece UrlLinkMatcher::builder(const QString &matchedText) const
{
    return AutoLinkPiece{AutoLinkPiece::Kind::link, matchedText, AutoLinkPiece::TagStyle::none};
}

QCoro::Task<> UrlLinkMatcher::open(QString matchedText)
{
    // Strict parsing makes a malformed address invalid instead of repairing it. QUrl gives the
    // scheme in lower case, so the comparison below needs no case handling.
    const QUrl url(matchedText, QUrl::StrictMode);
    // The pattern only matches these two schemes; checked again, since nothing else may reach the desktop.
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        co_return;
    QCoro::Task<> opening = NavigationUtil::openUrl(url);
    co_await std::move(opening);
}

HashtagAutoLinkMatcher::HashtagAutoLinkMatcher() : AutoLinkMatcher(hashtagPattern) {}

AutoLinkPiece HashtagAutoLinkMatcher::builder(const QString &matchedText) const
{
    return AutoLinkPiece{AutoLinkPiece::Kind::hashtag, matchedText, AutoLinkPiece::TagStyle::none};
}

// The text is taken by value: a coroutine keeps its own copy across suspensions, where a reference
// could outlive the caller's string.
QCoro::Task<> HashtagAutoLinkMatcher::navigateToHashtagChannel(QString matchedText)
{
    // Keeps the "#": "#Test" is looked up, shown as the title and offered for joining as "#test".
    const QString name = matchedText.toLower();
    std::optional<Channel> joined;
    // With no database open, joined stays empty and the join form is shown.
    if (const std::shared_ptr<Database> db = DatabaseManager::database()) {
        QCoro::Task<std::optional<Channel>> lookup = db->getHashtagChannel(name);
        joined = co_await std::move(lookup);
    }
    if (joined) {
        QCoro::Task<> opening = ChannelMessagesScreen::open(*joined);
        co_await std::move(opening);
        co_return;
    }
    NavigationUtil::CreateChannelFlowOptions options;
    CreateChannelOptions &form = options.form;
    form.name = name;
    form.showNameInput = false;
    form.showSecretInput = false;
    form.isHashtagChannel = true;
    form.readOnlyName = true;
    form.subtitle = QStringLiteral("You haven't joined this channel yet.");
    form.helpText = QStringLiteral("Hashtag channels are public. Anyone can join at any time.");
    form.buttonText = QStringLiteral("Join Channel");
    // The conversation with the tapped hashtag stays open beneath. The joined channel's own
    // conversation opens next, so neither a message nor the share screen is needed.
    options.autoDismissCurrentScreen = false;
    options.showChannelAddedMessage = false;
    // The callback returns void and cannot be awaited, so opening the conversation runs as a
    // detached task.
    options.onChannelCreated = [](const Channel &channel) {
        detachTask(ChannelMessagesScreen::open(channel), QStringLiteral("opening a joined hashtag channel"));
    };
    QCoro::Task<> flow = NavigationUtil::goToCreateChannelScreen(QStringLiteral("tag"), name, std::move(options));
    co_await std::move(flow);
}

AutoLinkTextState::AutoLinkTextState(QObject *parent) : QObject(parent)
{
    // The own name colours the self-mention chips.
    connect(&ConnectionManager::instance(), &ConnectionManager::selfInfoChangedStream, this, &AutoLinkTextState::changed);
}

// As in the other setters, an equal value returns before the signal, because each signal makes the
// whole markup be built again.
void AutoLinkTextState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void AutoLinkTextState::setIsOutgoing(bool outgoing)
{
    if (outgoing == m_isOutgoing)
        return;
    m_isOutgoing = outgoing;
    Q_EMIT changed();
}

void AutoLinkTextState::setTextColor(const QColor &colour)
{
    if (colour == m_textColor)
        return;
    m_textColor = colour;
    Q_EMIT changed();
}

void AutoLinkTextState::setBackgroundColor(const QColor &colour)
{
    if (colour == m_backgroundColor)
        return;
    m_backgroundColor = colour;
    Q_EMIT changed();
}

std::vector<std::unique_ptr<AutoLinkMatcher>> AutoLinkTextState::getAutoLinkMatchers(bool isOutgoing,
                                                                                      const QString &selfName)
{
    std::vector<std::unique_ptr<AutoLinkMatcher>> matchers;
    matchers.push_back(std::make_unique<UsernameTagAutoLinkMatcher>(isOutgoing, selfName));
    matchers.push_back(std::make_unique<UrlLinkMatcher>());
    matchers.push_back(std::make_unique<HashtagAutoLinkMatcher>());
    return matchers;
}

// The patterns bring capture groups of their own, so group numbers do not tell which matcher hit;
// pieces uses the whole match and asks the matchers instead.
QRegularExpression AutoLinkTextState::getCombinedRegex(const std::vector<std::unique_ptr<AutoLinkMatcher>> &matchers)
{
    QStringList parts;
    for (const std::unique_ptr<AutoLinkMatcher> &matcher : matchers)
        parts << QLatin1Char('(') + matcher->pattern() + QLatin1Char(')');
    // No Unicode properties: word characters and boundaries stay ASCII, so "#abcé" ends before the "é".
    return QRegularExpression(parts.join(QLatin1Char('|')), QRegularExpression::CaseInsensitiveOption);
}

QList<AutoLinkPiece> AutoLinkTextState::pieces(const QString &text, bool isOutgoing, const QString &selfName)
{
    const std::vector<std::unique_ptr<AutoLinkMatcher>> matchers = getAutoLinkMatchers(isOutgoing, selfName);
    const QRegularExpression combined = getCombinedRegex(matchers);
    QList<AutoLinkPiece> out;
    // Joins neighbouring plain runs, so a refused match forms one piece with the text around it.
    const auto addPlain = [&out](const QString &plain) {
        if (plain.isEmpty())
            return;
        if (!out.isEmpty() && out.last().kind == AutoLinkPiece::Kind::plain)
            out.last().text += plain;
        else
            out.append(AutoLinkPiece{AutoLinkPiece::Kind::plain, plain, AutoLinkPiece::TagStyle::none});
    };
    qsizetype position = 0;
    for (QRegularExpressionMatchIterator it = combined.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() == 0)
            continue;
        // For "hi #ab" the match starts at 3: "hi " goes in as plain, then the hashtag, and
        // position becomes 6, leaving nothing for the final addPlain.
        addPlain(text.mid(position, match.capturedStart() - position));
        const QString matched = match.captured();
        const auto accepting = std::find_if(matchers.begin(), matchers.end(),
                                            [&matched](const auto &matcher) { return matcher->accepts(matched); });
        if (accepting == matchers.end())
            addPlain(matched);
        else
            out.append((*accepting)->builder(matched));
        position = match.capturedEnd();
    }
    addPlain(text.mid(position));
    return out;
}

QString AutoLinkTextState::toRichText(const QList<AutoLinkPiece> &pieces, const QColor &textColor,
                                      const QColor &background)
{
    const QColor fill = chipColour(background);
    // Without pre-wrap, rich text would collapse runs of spaces and drop the message's line
    // breaks.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap;\">");
    // Plain pieces are counted too: in "hi #ab" the hashtag is "piece:1". activate relies on this
    // numbering.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const AutoLinkPiece &piece = pieces[i];
        switch (piece.kind) {
        case AutoLinkPiece::Kind::plain:
            html += piece.text.toHtmlEscaped();
            break;
        case AutoLinkPiece::Kind::usernameTag:
            if (piece.tagStyle == AutoLinkPiece::TagStyle::self)
                html += chip(piece.text, Qt::white, selfTagColour);
            else if (piece.tagStyle == AutoLinkPiece::TagStyle::outgoing)
                html += chip(piece.text, Qt::black, fill);
            else
                // The chip is always light: the bubble's text colour only where it reads on it (not the
                // white of a dark bubble).
                html += chip(piece.text, textColor.lightnessF() > 0.6 ? QColor(Qt::black) : textColor, fill);
            break;
        case AutoLinkPiece::Kind::link:
            // The link text goes in with the last arg call, so that a "%20" in an address is never
            // read as a placeholder by a later one.
            html += QStringLiteral("<a href=\"%1%2\" style=\"color:%3;text-decoration:underline;\">%4</a>")
                        .arg(linkPrefix)
                        .arg(i)
                        .arg(textColor.name(), piece.text.toHtmlEscaped());
            break;
        case AutoLinkPiece::Kind::hashtag:
            html += QStringLiteral("<a href=\"%1%2\" style=\"text-decoration:none;\">%3</a>")
                        .arg(linkPrefix)
                        .arg(i)
                        .arg(chip(piece.text, Qt::black, fill));
            break;
        }
    }
    html += QStringLiteral("</span>");
    return html;
}

QString AutoLinkTextState::shownText(const QString &text)
{
    if (text.size() <= shownLength)
        return text;
    // The characters around the bound decide where it falls; the megabytes after them do not.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.left(shownLength + 64));
    characters.setPosition(shownLength);
    // When a surrogate pair fills units 3999 and 4000, position 4000 lies inside it, so the cut
    // moves back to 3999 and the pair is left out whole.
    const qsizetype edge = characters.isAtBoundary() ? shownLength : characters.toPreviousBoundary();
    return text.left(std::max<qsizetype>(edge, 0)) + QChar(0x2026);
}

QList<AutoLinkPiece> AutoLinkTextState::currentPieces() const
{
    return pieces(shownText(m_text), m_isOutgoing, selfName());
}

QString AutoLinkTextState::richText() const { return toRichText(currentPieces(), m_textColor, m_backgroundColor); }

// Accepts only "piece:" followed by a number within the current list. The text may have changed
// since the markup was drawn, so the range check is needed even for links made here.
void AutoLinkTextState::activate(const QString &link)
{
    if (!link.startsWith(linkPrefix))
        return;
    bool ok = false;
    const qsizetype index = link.mid(linkPrefix.size()).toLongLong(&ok);
    const QList<AutoLinkPiece> shown = currentPieces();
    if (!ok || index < 0 || index >= shown.size())
        return;
    const AutoLinkPiece &piece = shown[index];
    // Plain pieces and mentions do nothing. The tasks take the text by value, so they can outlast
    // the local list.
    if (piece.kind == AutoLinkPiece::Kind::link)
        detachTask(UrlLinkMatcher::open(piece.text), QStringLiteral("opening a link"));
    else if (piece.kind == AutoLinkPiece::Kind::hashtag)
        detachTask(HashtagAutoLinkMatcher::navigateToHashtagChannel(piece.text), QStringLiteral("opening a hashtag"));
}
