/*
 * Sorts the candidates of a hop by name, flattens them into plain rows and pushes the sheet with
 * those rows. The sort acts on the caller's list, so caller and sheet agree on the order.
 */
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"

#include "radio/utils/hex_util.h"
#include "services/utils/contact_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/screen_util.h"

QString KnownRepeatersBottomSheet::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("KnownRepeatersBottomSheet"));
}

QVariantList KnownRepeatersBottomSheet::rowsOf(const QList<Contact> &candidates)
{
    QVariantList rows;
    for (const Contact &contact : candidates)
        rows.append(QVariantMap{
            {QStringLiteral("name"), KnownRepeaters::displayName(contact)},
            {QStringLiteral("shortKey"), ContactUtil::formatPublicKeyShort(contact.publicKey)},
            {QStringLiteral("iconName"), ContactUtil::iconName(ContactUtil::getIconForContactType(contact.type))},
            {QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(contact.publicKey)},
        });
    return rows;
}

QCoro::Task<std::optional<QVariant>> KnownRepeatersBottomSheet::open(QList<Contact> &candidates)
{
    // Must run before rowsOf(), which copies the values in list order; later changes to the list
    // do not reach the rows.
    KnownRepeaters::sortByName(candidates);
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("KnownRepeatersBottomSheet")));
    const QVariantMap properties{{QStringLiteral("rows"), rowsOf(candidates)}};
    return NavigationHost::instance()->push(view, properties, routeName());
}
