#include "ui/widgets/character_limit.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace {

/** Where each character of the text ends. */
QList<qsizetype> characterEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end;
    while ((end = finder.toNextBoundary()) > 0)
        ends << end;
    return ends;
}

} // namespace

void CharacterLimit::setMaximum(int maximum)
{
    if (m_maximum == maximum)
        return;
    m_maximum = maximum;
    Q_EMIT maximumChanged();
    Q_EMIT changed();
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

QValidator::State CharacterLimit::validate(QString &input, int &pos) const
{
    input = fitted(input, m_maximum, pos);
    return Acceptable;
}
