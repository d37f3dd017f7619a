#include "ui/widgets/character_limit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

/** The UTF-16 length of the regional indicator at `at`, or 0 when none starts there. */
qsizetype regionalIndicatorAt(const QString &text, qsizetype at)
{
    if (at + 1 >= text.size() || !text[at].isHighSurrogate() || !text[at + 1].isLowSurrogate())
        return 0;
    const char32_t point = QChar::surrogateToUcs4(text[at], text[at + 1]);
    return point >= 0x1F1E6 && point <= 0x1F1FF ? 2 : 0;
}

/**
 * Where each character of the text ends. Qt 6.4's finder splits a flag that follows an
 * Extended_Pictographic character, so each run of regional indicators is paired again from its start.
 */
QList<qsizetype> characterEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end;
    while ((end = finder.toNextBoundary()) > 0)
        ends << end;

    bool paired = false;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype runStart = at;
        while (const qsizetype length = regionalIndicatorAt(text, at))
            at += length;
        if (at == runStart) {
            ++at;
            continue;
        }
        ends.removeIf([&](qsizetype e) { return e > runStart && e < at; });
        for (qsizetype pairEnd = runStart + 4; pairEnd < at; pairEnd += 4)
            ends << pairEnd;
        paired = true;
    }
    if (paired)
        std::sort(ends.begin(), ends.end());
    return ends;
}

} // namespace

void CharacterLimit::setMaximum(int maximum)
{
    if (m_maximum == maximum)
        return;
    m_maximum = maximum;
    Q_EMIT maximumChanged();
}

int CharacterLimit::count(const QString &text) { return int(characterEnds(text).size()); }

QString CharacterLimit::left(const QString &text, int maximum)
{
    const QList<qsizetype> ends = characterEnds(text);
    if (ends.size() <= maximum)
        return text;
    return maximum <= 0 ? QString() : text.left(ends[maximum - 1]);
}

QString CharacterLimit::fitted(const QString &text, int maximum, int &cursor)
{
    const QList<qsizetype> ends = characterEnds(text);
    qsizetype excess = ends.size() - qMax(maximum, 0);
    if (excess <= 0)
        return text;
    // The characters that end at or before the cursor, the latest typed or pasted first.
    qsizetype before = 0;
    while (before < ends.size() && ends[before] <= cursor)
        ++before;
    const qsizetype dropped = qMin(excess, before);
    const qsizetype from = before - dropped == 0 ? 0 : ends[before - dropped - 1];
    const qsizetype to = before == 0 ? 0 : ends[before - 1];
    QString result = text.left(from) + text.mid(to);
    cursor = int(from);
    excess -= dropped;
    if (excess > 0) {
        result = left(result, maximum);
        cursor = qMin(cursor, int(result.size()));
    }
    return result;
}

void CharacterLimit::putText(const QString &text)
{
    QObject *field = m_field ? m_field.data() : parent();
    if (!field)
        return;
    if (m_delivering)
        m_programPut = true;
    field->setProperty("text", text);
}

void CharacterLimit::componentComplete()
{
    // The field this limit serves is its QML parent; it tells of every cursor move.
    QObject *field = parent();
    const QMetaObject *meta = field ? field->metaObject() : nullptr;
    const int cursor = meta ? meta->indexOfProperty("cursorPosition") : -1;
    if (cursor < 0 || !meta->property(cursor).hasNotifySignal())
        return;
    m_field = field;
    m_cursor = field->property("cursorPosition").toInt();
    const int keep = staticMetaObject.indexOfMethod("keepCursorOnCharacterEdge()");
    connect(field, meta->property(cursor).notifySignal(), this, staticMetaObject.method(keep));
    field->installEventFilter(this);
}

void CharacterLimit::keepCursorOnCharacterEdge()
{
    const int cursor = m_field->property("cursorPosition").toInt();
    const int from = std::exchange(m_cursor, cursor);
    const QList<qsizetype> ends = characterEnds(m_field->property("text").toString());
    const auto after = std::upper_bound(ends.cbegin(), ends.cend(), qsizetype(cursor));
    const qsizetype start = after == ends.cbegin() ? 0 : *(after - 1);
    if (after == ends.cend() || start == cursor)
        return;
    // Inside a character: on to its edge in the direction the cursor moved, keeping a selection's anchor.
    const int edge = int(cursor > from ? *after : start);
    if (m_field->property("selectionStart") != m_field->property("selectionEnd"))
        QMetaObject::invokeMethod(m_field, "moveCursorSelection", Q_ARG(int, edge));
    else
        m_field->setProperty("cursorPosition", edge);
}

bool CharacterLimit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || m_delivering)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (removeFlagWhole(*static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::InputMethod:
    case QEvent::Drop:
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // The middle button pastes the selected text of the desktop.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::MiddleButton)
            return false;
        break;
    default:
        return false;
    }
    deliverLimited(event);
    return true;
}

bool CharacterLimit::removeFlagWhole(const QKeyEvent &key)
{
    const bool backspace = key.key() == Qt::Key_Backspace
        && !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool forward = key.matches(QKeySequence::Delete);
    if ((!backspace && !forward) || m_field->property("readOnly").toBool()
        || m_field->property("selectionStart") != m_field->property("selectionEnd"))
        return false;
    const QString text = m_field->property("text").toString();
    const qsizetype cursor = m_field->property("cursorPosition").toInt();
    const QList<qsizetype> ends = characterEnds(text);
    // Delete takes the character after the cursor, Backspace the one before it.
    const auto next = std::upper_bound(ends.cbegin(), ends.cend(), forward ? cursor : cursor - 1);
    if (next == ends.cend() || (!forward && *next != cursor))
        return false;
    const qsizetype start = next == ends.cbegin() ? 0 : *(next - 1);
    // Qt takes a flag's letters one at a time (Delete after an emoji too); any other character as counted here.
    if (!regionalIndicatorAt(text, start))
        return false;
    QMetaObject::invokeMethod(m_field, "remove", Q_ARG(int, int(start)), Q_ARG(int, int(*next)));
    return true;
}

void CharacterLimit::deliverLimited(QEvent *event)
{
    QObject *field = m_field;
    const QString before = field->property("text").toString();
    const int selectionStart = field->property("selectionStart").toInt();
    const int selectionEnd = field->property("selectionEnd").toInt();
    const QPointer<CharacterLimit> self(this);
    m_delivering = true;
    m_programPut = false;
    // The field handles the event inside this call, so what the event put in is known when it returns.
    QCoreApplication::sendEvent(field, event);
    if (!self)
        return;
    m_delivering = false;
    if (!m_field || m_programPut)
        return;
    const QString after = field->property("text").toString();
    if (after.size() <= m_maximum || after == before)
        return;
    // A text the program made longer than the limit never grows by the user's edits.
    const int room = qMax(m_maximum, count(before.left(selectionStart) + before.mid(selectionEnd)));
    int cursor = field->property("cursorPosition").toInt();
    const QString kept = fitted(after, room, cursor);
    if (kept == after)
        return;
    // The field removes what does not fit itself, so its cursor stays just after what went in.
    const int to = cursor + int(after.size() - kept.size());
    if (after.left(cursor) + after.mid(to) == kept) {
        QMetaObject::invokeMethod(field, "remove", Q_ARG(int, cursor), Q_ARG(int, to));
    } else {
        field->setProperty("text", kept);
        field->setProperty("cursorPosition", cursor);
    }
}
