#pragma once

// A bubble's rich text read back as the characters it draws, and what a text's pieces should draw:
// the chips' padding and spaces are no-break spaces, drawn as spaces; their glue is drawn as nothing.

#include "ui/widgets/auto_link_text.h"

#include <QTextDocument>

namespace DrawnText {

/** The document's characters, its no-break spaces as spaces, without the chips' glue. */
inline QString of(const QTextDocument &document)
{
    QString shown = document.toRawText();
    shown.replace(QChar(0x00A0), QLatin1Char(' '));
    shown.remove(QChar(0x2060));
    shown.replace(QChar(0x2029), QLatin1Char('\n'));   // a line break as the document holds it
    return shown;
}

/** The markup's characters, as `of` reads them. */
inline QString ofMarkup(const QString &markup)
{
    QTextDocument document;
    document.setHtml(markup);
    return of(document);
}

/** The pieces' texts one after another, each chip padded by a space on either side. */
inline QString expected(const QList<AutoLinkPiece> &pieces)
{
    QString joined;
    for (const AutoLinkPiece &piece : pieces)
        joined += piece.kind == AutoLinkPiece::Kind::usernameTag || piece.kind == AutoLinkPiece::Kind::hashtag
                      ? u' ' + piece.text + u' '
                      : piece.text;
    return joined;
}

} // namespace DrawnText
