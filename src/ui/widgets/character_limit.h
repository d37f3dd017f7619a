#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QValidator>

/**
 * A text field's limit in characters as the user sees them: grapheme clusters, what the cursor
 * steps over, so that an emoji counts one. Set as a field's validator in place of `maximumLength`
 * (which counts UTF-16 units and cuts a surrogate pair): an edit past the limit keeps as many whole
 * characters of what was typed or pasted, before the cursor, as fit. The field's cursor never stops
 * inside a character either: one that lands there moves on to its edge.
 */
class CharacterLimit : public QValidator, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)

public:
    explicit CharacterLimit(QObject *parent = nullptr) : QValidator(parent) {}

    int maximum() const { return m_maximum; }
    void setMaximum(int maximum);

    /** The number of characters of the text. */
    Q_INVOKABLE static int count(const QString &text);
    /** The first `maximum` characters of the text, never cut inside one. */
    static QString left(const QString &text, int maximum);
    /** The text cut to `maximum` characters by dropping those just before `cursor`, then those at the end. */
    static QString fitted(const QString &text, int maximum, int &cursor);

    State validate(QString &input, int &pos) const override;

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void maximumChanged();

private Q_SLOTS:
    void keepCursorOnCharacterEdge();

private:
    int m_maximum = 31;
    QPointer<QObject> m_field;
    int m_cursor = 0;
};
