/*
 * Finds the stored repeaters that one path byte may stand for and builds the texts of its hop row.
 * The path screens filter contacts with repeatersOf() and candidatesOf(), then pass the candidates
 * to hopRow(), whose title is the first one's name, so the list's order decides what is shown.
 */
#include "ui/screens/paths/known_repeaters.h"

#include "radio/utils/path_util.h"

#include <algorithm>

namespace KnownRepeaters {

QList<Contact> repeatersOf(const QList<Contact> &contacts)
{
    QList<Contact> repeaters;
    for (const Contact &contact : contacts)
        if (contact.type == 2)
            repeaters.append(contact);
    return repeaters;
}

QList<Contact> candidatesOf(const QList<Contact> &contacts, quint8 hash)
{
    QList<Contact> candidates;
    // The empty check must come before at(0). The cast matters where char is signed: byte 0xC3
    // would be -61 there and never equal the hash 195.
    for (const Contact &contact : contacts)
        if (contact.type == 2 && !contact.publicKey.isEmpty() && quint8(contact.publicKey.at(0)) == hash)
            candidates.append(contact);
    return candidates;
}

// A custom name that is set but empty still wins over the advert name.
QString displayName(const Contact &contact) { return contact.customName.value_or(contact.advName); }

QString hopTitle(const QList<Contact> &candidates)
{
    return candidates.isEmpty() ? QStringLiteral("<Unknown Repeater>") : displayName(candidates.first());
}

QString knownText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" known repeater") : QStringLiteral(" known repeaters"));
}

QString hashText(quint8 hash) { return PathUtil::formatPathBytes(QByteArray(1, char(hash))); }

void sortByName(QList<Contact> &candidates)
{
    // QString's operator< compares UTF-16 code units, not the locale's collation.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Contact &a, const Contact &b) {
        // Lower-casing puts "alpha" before "Beta"; equal names keep their earlier order because
        // the sort is stable.
        return displayName(a).toLower() < displayName(b).toLower();
    });
}

QVariantMap hopRow(int key, quint8 hash, const QList<Contact> &candidates, const QString &hopText)
{
    // These keys have to match hopRoles, which names the model's roles.
    return {{QStringLiteral("key"), key},
            {QStringLiteral("hashText"), hashText(hash)},
            {QStringLiteral("rowTitle"), hopTitle(candidates)},
            {QStringLiteral("hopText"), hopText},
            {QStringLiteral("knownText"), knownText(candidates.size())},
            {QStringLiteral("ambiguous"), isAmbiguous(candidates.size())}};
}

} // namespace KnownRepeaters
