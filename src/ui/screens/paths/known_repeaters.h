#pragma once

#include "store/database/contact_tables.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QVariantMap>

/**
 * What the path screens say about one hop byte: the stored repeaters whose key begins with it and
 * the texts of a hop row.
 */
namespace KnownRepeaters {
/** The repeaters (type 2) among the contacts whose key's first byte is the hash, in the given order. */
QList<Contact> candidatesOf(const QList<Contact> &contacts, quint8 hash);
/** The contacts of type 2 only, in the given order. */
QList<Contact> repeatersOf(const QList<Contact> &contacts);
/** Custom name, else advert name. */
QString displayName(const Contact &contact);
/** The first candidate's display name, or "<Unknown Repeater>". */
QString hopTitle(const QList<Contact> &candidates);
/** "0 known repeaters", "1 known repeater", "2 known repeaters". */
QString knownText(qsizetype count);
/** Two or more candidates: the byte does not tell which one it was. */
inline bool isAmbiguous(qsizetype count) { return count >= 2; }
/** Two lower-case hex digits, "0a". */
QString hashText(quint8 hash);
/** In place, by lower-cased display name in UTF-16 code-unit order. */
void sortByName(QList<Contact> &candidates);
/** The roles of hopRow. */
inline const QByteArrayList hopRoles{"key", "hashText", "rowTitle", "hopText", "knownText", "ambiguous"};
/** A hop row of the path screens: the byte, the first candidate's name, the hop text and the count. */
QVariantMap hopRow(int key, quint8 hash, const QList<Contact> &candidates, const QString &hopText);
} // namespace KnownRepeaters
