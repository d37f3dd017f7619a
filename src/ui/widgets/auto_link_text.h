#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

/** One piece of a message text as the bubble shows it. */
struct AutoLinkPiece {
    enum class Kind { plain, usernameTag, link, hashtag };
    /** How a mention chip is coloured. */
    enum class TagStyle { none, outgoing, self, someoneElse };

    Kind kind = Kind::plain;
    /** The text as shown: a tag chip's "@" and name, otherwise the text itself. */
    QString text;
    TagStyle tagStyle = TagStyle::none;
    bool operator==(const AutoLinkPiece &) const = default;
};

/** One kind of piece: its own pattern, tried case-sensitively, and how it builds the piece. */
class AutoLinkMatcher
{
public:
    explicit AutoLinkMatcher(const QString &pattern);
    virtual ~AutoLinkMatcher() = default;

    QString pattern() const { return m_regex.pattern(); }
    /** Whether the pattern matches anywhere in the text. */
    bool accepts(const QString &matchedText) const;
    /** The piece for the whole matched text. */
    virtual AutoLinkPiece builder(const QString &matchedText) const = 0;

private:
    QRegularExpression m_regex;
};

/** "@[name]": a chip reading "@name", blue when the name is the own advert name in a received bubble. */
class UsernameTagAutoLinkMatcher : public AutoLinkMatcher
{
public:
    UsernameTagAutoLinkMatcher(bool isOutgoing, QString selfName);
    AutoLinkPiece builder(const QString &matchedText) const override;

private:
    bool m_isOutgoing;
    QString m_selfName;
};

/** An http or https link, underlined; a tap opens it outside the application. */
class UrlLinkMatcher : public AutoLinkMatcher
{
public:
    UrlLinkMatcher();
    AutoLinkPiece builder(const QString &matchedText) const override;
    /** Opens the link when it parses as an http or https URL; anything else opens nothing. */
    static QCoro::Task<> open(QString matchedText);
};

/** "#name": a chip that opens the hashtag channel of the lower-cased name, or offers to join it. */
class HashtagAutoLinkMatcher : public AutoLinkMatcher
{
public:
    HashtagAutoLinkMatcher();
    AutoLinkPiece builder(const QString &matchedText) const override;
    static QCoro::Task<> navigateToHashtagChannel(QString matchedText);
};

/**
 * A message text as one rich text: mentions, links and hashtags as chips and links, the rest plain.
 * Every piece's text is escaped before it enters the markup, and the links carry only the piece's
 * number, so nothing from the mesh becomes markup, an image or an address to fetch.
 */
class AutoLinkTextState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool isOutgoing READ isOutgoing WRITE setIsOutgoing NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY changed)
    Q_PROPERTY(QString richText READ richText NOTIFY changed)

public:
    explicit AutoLinkTextState(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isOutgoing() const { return m_isOutgoing; }
    void setIsOutgoing(bool outgoing);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &colour);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &colour);
    QString richText() const;

    /** The username-tag, URL and hashtag matchers, in that order. */
    static std::vector<std::unique_ptr<AutoLinkMatcher>> getAutoLinkMatchers(bool isOutgoing, const QString &selfName);
    /** The matchers' patterns, each in parentheses, joined by "|", case-insensitive. */
    static QRegularExpression getCombinedRegex(const std::vector<std::unique_ptr<AutoLinkMatcher>> &matchers);
    /** The pieces of a text, left to right; a match no matcher accepts stays plain. */
    static QList<AutoLinkPiece> pieces(const QString &text, bool isOutgoing, const QString &selfName);
    /** The markup of the pieces; link targets are "piece:" and the piece's number. A chip is one
     * inline element: only a chip wider than a whole line breaks. */
    static QString toRichText(const QList<AutoLinkPiece> &pieces, const QColor &textColor, const QColor &background);

    /**
     * At most this many UTF-16 units of a text are drawn: far above any text a radio carries (a few
     * hundred bytes), and few enough to lay out at once. Only a damaged or edited file holds more.
     */
    static constexpr qsizetype shownLength = 4000;
    /** The text as drawn: whole up to shownLength, else cut at a character's edge and followed by "…". */
    static QString shownText(const QString &text);

    /** A tap on a link of the rich text: opens the link or the hashtag's channel. */
    Q_INVOKABLE void activate(const QString &link);

Q_SIGNALS:
    void changed();

private:
    QList<AutoLinkPiece> currentPieces() const;

    QString m_text;
    bool m_isOutgoing = false;
    QColor m_textColor = Qt::black;
    QColor m_backgroundColor = Qt::white;
};
