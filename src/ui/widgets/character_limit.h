#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>

#include <optional>

class QKeyEvent;

/**
 * A text field's limit in characters as the user sees them: grapheme clusters, what the cursor
 * steps over, so that an emoji counts one. Declared inside a TextField or TextArea (its QML parent)
 * in place of `maximumLength`, which counts UTF-16 units and cuts a surrogate pair.
 *
 * It limits only what the user types, pastes or commits through an input method: each edit is worked
 * out on a copy first; what does not fit never reaches the field (a key is refused, a commit or a
 * paste cut at a character edge where it goes in), so the field's undo goes back past a limited edit
 * in one step and never brings back more than fitted. A full field takes nothing more, not even a code
 * point that would only join the character before it. The text already there and the cursor stay.
 * Text the program puts in (a binding, a stored name, a reply) stays whole and may be longer than
 * the limit; the user's edits then never make it longer. The field's cursor never stops inside a
 * character, and Delete and Backspace remove a flag whole.
 */
class CharacterLimit : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)

public:
    explicit CharacterLimit(QObject *parent = nullptr) : QObject(parent) {}

    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);

    /** The number of characters of the text. */
    Q_INVOKABLE static int count(const QString &text);
    /** The first `maximum` characters of the text, never cut inside one. */
    static QString left(const QString &text, int maximum);
    /** The longest start of the text, in whole characters, whose UTF-8 takes at most `bytes`. */
    static QString leftInBytes(const QString &text, int bytes);
    /** The text cut to `maximum` characters by dropping those just before `cursor`, then those at the end. */
    static QString fitted(const QString &text, int maximum, int &cursor);

    /** Puts the program's text into the field whole, also while the field handles a key of the user's. */
    Q_INVOKABLE void putText(const QString &text);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void maximumChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void keepCursorOnCharacterEdge();

private:
    /** Text an event would put into the field: where, in place of what, and how it came. */
    struct Insertion {
        enum Kind { Typed, Committed, Pasted } kind;
        /** The field's text without what the edit replaces (the selection, an input method's replacement). */
        QString rest;
        /** Where in `rest` the text goes. */
        int at;
        QString text;
        /** What of the field's own text a paste replaces. */
        int from;
        int to;
    };
    bool removeFlagWhole(const QKeyEvent &key);
    std::optional<Insertion> insertionOf(const QEvent &event) const;
    void deliverLimited(QEvent *event);
    void deliverChecked(QEvent *event);
    void insertWhole(int from, int to, const QString &text);

    int m_maximum = 31;
    QPointer<QObject> m_field;
    int m_cursor = 0;
    bool m_delivering = false;
    bool m_programPut = false;
};
