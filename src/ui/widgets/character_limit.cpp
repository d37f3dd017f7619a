#include "ui/widgets/character_limit.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QList>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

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

/** The text edit's document (a TextArea's); a line edit (a TextField) has none. */
QTextDocument *documentOf(QObject *field)
{
    const auto *document = field->property("textDocument").value<QQuickTextDocument *>();
    return document ? document->textDocument() : nullptr;
}

/** Whether Qt's text fields put the key's text in as typed (as QInputControl::isAcceptableInput decides). */
bool typesText(const QKeyEvent &key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    if (key.modifiers() == Qt::ControlModifier || key.modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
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

QString CharacterLimit::leftInBytes(const QString &text, int bytes)
{
    qsizetype used = 0;
    qsizetype start = 0;
    for (const qsizetype end : characterEnds(text)) {
        used += QStringView(text).sliced(start, end - start).toUtf8().size();
        if (used > bytes)
            return text.left(start);
        start = end;
    }
    return text;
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
    case QEvent::KeyPress: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (removeFlagWhole(key))
            return true;
        // An undo or redo goes back to a text the field held before, within the limit or the program's.
        if (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo))
            return false;
        break;
    }
    case QEvent::InputMethod:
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

std::optional<CharacterLimit::Insertion> CharacterLimit::insertionOf(const QEvent &event) const
{
    QObject *field = m_field;
    if (field->property("readOnly").toBool() || field->property("overwriteMode").toBool())
        return std::nullopt;
    const QString text = field->property("text").toString();
    const int selectionStart = field->property("selectionStart").toInt();
    const int selectionEnd = field->property("selectionEnd").toInt();
    Insertion insertion{Insertion::Typed, text.left(selectionStart) + text.mid(selectionEnd), selectionStart, {}, selectionStart,
                        selectionEnd};
    switch (event.type()) {
    case QEvent::KeyPress: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        if (key.matches(QKeySequence::Paste)) {
            insertion.kind = Insertion::Pasted;
            insertion.text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
        } else if (typesText(key)) {
            insertion.text = key.text();
        }
        break;
    }
    case QEvent::InputMethod: {
        const auto &input = static_cast<const QInputMethodEvent &>(event);
        insertion.kind = Insertion::Committed;
        insertion.text = input.commitString();
        // The field takes the selection out first, then replaces around its cursor.
        const int cursor = selectionStart != selectionEnd ? selectionStart : field->property("cursorPosition").toInt();
        const int from = std::clamp(cursor + input.replacementStart(), 0, int(insertion.rest.size()));
        const int to = std::clamp(from + input.replacementLength(), from, int(insertion.rest.size()));
        insertion.rest.remove(from, to - from);
        insertion.at = from;
        break;
    }
    case QEvent::MouseButtonRelease: {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            return std::nullopt;
        // The field drops its selection and puts the desktop's selected text at the cursor, which
        // the text edit first moves to the click.
        const auto &mouse = static_cast<const QMouseEvent &>(event);
        int at = field->property("cursorPosition").toInt();
        if (documentOf(field))
            QMetaObject::invokeMethod(field, "positionAt", Q_RETURN_ARG(int, at), Q_ARG(qreal, mouse.position().x()),
                                      Q_ARG(qreal, mouse.position().y()));
        insertion = {Insertion::Pasted, text, at, clipboard->text(QClipboard::Selection), at, at};
        break;
    }
    default:
        break;
    }
    if (insertion.text.isEmpty())
        return std::nullopt;
    return insertion;
}

void CharacterLimit::deliverLimited(QEvent *event)
{
    const std::optional<Insertion> insertion = insertionOf(*event);
    if (!insertion) {
        deliverChecked(event);
        return;
    }
    // The edit is made on a copy first: what fits goes in as one edit of the field's, what does not never does.
    const QString &rest = insertion->rest;
    const int held = count(rest);
    // A full field takes nothing more, also what joins the character before it (a joiner, a variation
    // selector, a combining mark): it would count as no character and go in unseen.
    const bool full = held >= m_maximum;
    const int room = qMax(m_maximum, held);
    const QString after = rest.left(insertion->at) + insertion->text + rest.mid(insertion->at);
    if (!full && count(after) <= room) {
        deliverChecked(event);
        return;
    }
    QString fits;
    if (!full) {
        int cursor = insertion->at + int(insertion->text.size());
        const QString kept = fitted(after, room, cursor);
        // Only the inserted text's start is kept; where the cut would reach into the text around it, nothing goes in.
        const qsizetype keptLength = kept.size() - rest.size();
        if (keptLength > 0 && kept.startsWith(rest.left(insertion->at)) && kept.endsWith(rest.mid(insertion->at))
            && insertion->text.startsWith(kept.mid(insertion->at, keptLength)))
            fits = insertion->text.left(keptLength);
    }
    switch (insertion->kind) {
    case Insertion::Typed: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (fits.isEmpty())
            break;   // refused: the field never sees it
        QKeyEvent cut(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                      key.nativeModifiers(), fits, key.isAutoRepeat(), key.count(), key.device());
        deliverChecked(&cut);
        break;
    }
    case Insertion::Committed: {
        const auto &input = *static_cast<QInputMethodEvent *>(event);
        QInputMethodEvent cut(input.preeditString(), input.attributes());
        cut.setCommitString(fits, input.replacementStart(), input.replacementLength());
        deliverChecked(&cut);
        break;
    }
    case Insertion::Pasted:
        if (!fits.isEmpty())
            insertWhole(insertion->from, insertion->to, fits);
        break;
    }
    event->accept();
}

void CharacterLimit::deliverChecked(QEvent *event)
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
    // A key the copy above does not foresee (a line break or a tab in the composer, which its owner
    // may take first): what it put in past the limit goes from just before the cursor.
    const int room = qMax(m_maximum, count(before.left(selectionStart) + before.mid(selectionEnd)));
    int cursor = field->property("cursorPosition").toInt();
    const QString kept = fitted(after, room, cursor);
    if (kept == after)
        return;
    if (QTextDocument *document = documentOf(field)) {
        // Qt's step is taken back with its redo, so that no undo brings the cut text back; what that
        // step held of the typing before goes in again as one step.
        document->undo();
        document->clearUndoRedoStacks(QTextDocument::RedoStack);
        const QString now = field->property("text").toString();
        qsizetype head = 0;
        while (head < now.size() && head < kept.size() && now[head] == kept[head])
            ++head;
        qsizetype tail = 0;
        while (tail < now.size() - head && tail < kept.size() - head && now[now.size() - 1 - tail] == kept[kept.size() - 1 - tail])
            ++tail;
        if (head + tail < now.size() || head + tail < kept.size()) {
            QTextCursor edit(document);
            edit.setPosition(int(head));
            edit.setPosition(int(now.size() - tail), QTextCursor::KeepAnchor);
            edit.beginEditBlock();
            edit.insertText(kept.mid(head, kept.size() - head - tail));
            edit.endEditBlock();
        }
        field->setProperty("cursorPosition", cursor);
        return;
    }
    const int to = cursor + int(after.size() - kept.size());
    if (after.left(cursor) + after.mid(to) == kept) {
        QMetaObject::invokeMethod(field, "remove", Q_ARG(int, cursor), Q_ARG(int, to));
    } else {
        field->setProperty("text", kept);
        field->setProperty("cursorPosition", cursor);
    }
}

void CharacterLimit::insertWhole(int from, int to, const QString &text)
{
    QObject *field = m_field;
    if (QTextDocument *document = documentOf(field)) {
        // The field's cursor stands where the text goes, so that it ends after it; one edit block is
        // one undo step, which never joins the typing before it.
        field->setProperty("cursorPosition", from);
        QTextCursor edit(document);
        edit.setPosition(from);
        edit.setPosition(to, QTextCursor::KeepAnchor);
        edit.beginEditBlock();
        edit.insertText(text);
        edit.endEditBlock();
        return;
    }
    // A line edit starts a new undo step where its cursor moves, so the edit never joins the typing
    // before it; its removal and insertion are then one step.
    const int cursor = field->property("cursorPosition").toInt();
    const int length = int(field->property("text").toString().size());
    if (cursor == from && length > 0)
        field->setProperty("cursorPosition", from == 0 ? length : 0);
    field->setProperty("cursorPosition", from);
    if (to > from)
        QMetaObject::invokeMethod(field, "remove", Q_ARG(int, from), Q_ARG(int, to));
    QMetaObject::invokeMethod(field, "insert", Q_ARG(int, from), Q_ARG(QString, text));
}
