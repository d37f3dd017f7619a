/*
 * Flattens a text to one line in a single pass, and hands back a text without breaks as it is.
 */
#include "ui/widgets/one_line.h"

#include <algorithm>

namespace {
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}
} // namespace

QString OneLine::of(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), isLineBreak))
        return text;
    QString line;
    line.reserve(text.size());
    // "a\r\nb" becomes "a b": the \r is skipped and the \n gives the space. "a\n\nb" keeps two
    // spaces.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A Windows line end is one break.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        line += isLineBreak(c) ? QChar(u' ') : c;
    }
    return line;
}
