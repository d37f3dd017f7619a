/*
 * Runs a sheet for picking one or several contacts, limited to the types its caller allows. The
 * caller's request is parked under a ticket, which the view hands back to setRequestTicket()
 * before componentComplete() starts the database watch. Deliveries are sorted into m_contacts, and
 * rebuild() narrows that list by type filters and search into m_shown, which the view displays.
 * The choice is kept apart from both, so filtering does not lose it. A tap or confirm() closes the
 * sheet and then runs the caller's callback.
 */
#include "ui/screens/contacts/contact_selector_state.h"

#include "radio/utils/hex_util.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/screen_arguments.h"
#include "ui/screens/screen_util.h"

#include <QPointer>

#include <algorithm>

namespace {
// Sorting, searching and display all use this name, so a contact is found and ordered by what the
// user sees.
QString shownName(const Contact &contact) { return contact.customName.value_or(contact.advName); }

// Pairs a contact type with its filter label; the order of the array below is the order of the
// filters on screen.
struct FilterType {
    qint64 type;
    const char *label;
};
// Sensors have no filter: the selector never lists them.
constexpr FilterType filterTypes[] = {{1, "Users"}, {2, "Repeaters"}, {3, "Room Servers"}};
} // namespace

QString ContactSelectorBottomSheet::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("ContactSelectorBottomSheet"));
}

QCoro::Task<std::optional<QVariant>> ContactSelectorBottomSheet::open(ContactSelectorRequest request)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ContactSelectorBottomSheet")));
    // The request carries callbacks, so only its integer ticket travels through the view's
    // properties.
    const int ticket = ScreenArguments<ContactSelectorRequest>::park(std::move(request));
    const QVariantMap properties{{QStringLiteral("requestTicket"), ticket}};
    return NavigationHost::instance()->push(view, properties, routeName());
}

ContactSelectorState::ContactSelectorState(QObject *parent) : QObject(parent) {}

void ContactSelectorState::setRequestTicket(int ticket)
{
    m_ticket = ticket;
    // A ticket with nothing parked under it leaves the current request unchanged.
    if (std::optional<ContactSelectorRequest> request = ScreenArguments<ContactSelectorRequest>::take(ticket))
        setRequest(std::move(*request));
}

// Must come before the first delivery: setContacts() drops types that are not allowed, and the
// rebuild here cannot bring them back.
void ContactSelectorState::setRequest(ContactSelectorRequest request)
{
    m_request = std::move(request);
    m_users = m_request.initiallyShownTypes.contains(1);
    m_repeaters = m_request.initiallyShownTypes.contains(2);
    m_rooms = m_request.initiallyShownTypes.contains(3);
    Q_EMIT requestChanged();
    rebuild();
}

void ContactSelectorState::componentComplete()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database) {
        // Without a database nothing will be delivered, so the empty list counts as loaded.
        m_loaded = true;
        Q_EMIT listChanged();
        return;
    }
    QPointer<ContactSelectorState> self(this);
    m_subscription = database->watchContacts([self](const QList<Contact> &rows) {
        if (self)
            self->setContacts(rows);
    });
}

// Lowercases each name once, then sorts on that key: bob, Alice, alice becomes Alice, alice, bob.
// The stable sort keeps equal names in the order they were delivered.
QList<Contact> ContactSelectorState::allowedAndSorted(const QList<Contact> &rows, const QList<qint64> &allowedTypes)
{
    QList<std::pair<QString, Contact>> keyed;
    for (const Contact &contact : rows)
        if (allowedTypes.contains(contact.type))
            keyed.append({shownName(contact).toLower(), contact});
    // QString's operator< compares UTF-16 code units, not the locale's collation.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Contact> sorted;
    sorted.reserve(keyed.size());
    for (auto &entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

void ContactSelectorState::setContacts(const QList<Contact> &rows)
{
    m_loaded = true;
    m_contacts = allowedAndSorted(rows, m_request.allowedTypes);
    // The choice follows its contacts by key; one deleted meanwhile can no longer be shown or unticked.
    QList<Contact> chosen;
    // Searches m_contacts, not m_shown, so a choice hidden by a filter or search survives. The
    // fresh row replaces the old copy, so confirm() hands over current data in the order of
    // picking.
    for (const Contact &picked : std::as_const(m_chosen)) {
        const auto fresh = std::find_if(m_contacts.cbegin(), m_contacts.cend(),
                                        [&](const Contact &c) { return c.publicKey == picked.publicKey; });
        if (fresh != m_contacts.cend())
            chosen.append(*fresh);
    }
    m_chosen = chosen;
    Q_EMIT chosenChanged();
    rebuild();
}

bool ContactSelectorState::isFilterOn(qint64 type) const
{
    switch (type) {
    case 1: return m_users;
    case 2: return m_repeaters;
    case 3: return m_rooms;
    default: return false;
    }
}

// Offers a filter only for types the request allows: types 1 and 3 give Users and Room Servers.
QVariantList ContactSelectorState::filterEntries() const
{
    QVariantList entries;
    for (const FilterType &filter : filterTypes)
        if (m_request.allowedTypes.contains(filter.type))
            entries.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(filter.label)},
                                       {QStringLiteral("type"), filter.type},
                                       {QStringLiteral("checked"), isFilterOn(filter.type)}});
    return entries;
}

void ContactSelectorState::toggleFilter(int type)
{
    switch (type) {
    case 1: m_users = !m_users; break;
    case 2: m_repeaters = !m_repeaters; break;
    case 3: m_rooms = !m_rooms; break;
    default: return;
    }
    rebuild();
}

void ContactSelectorState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    rebuild();
}

// Starts again from m_contacts each time, so widening a filter or shortening the search brings
// rows back in sorted order.
void ContactSelectorState::rebuild()
{
    const QString search = m_searchText.toLower();
    m_shown.clear();
    for (const Contact &contact : std::as_const(m_contacts)) {
        if (!isFilterOn(contact.type))
            continue;
        // A row stays if the search occurs anywhere in its name or its hex key; an empty search
        // keeps every row that passed the type filter.
        if (!search.isEmpty() && !shownName(contact).toLower().contains(search)
            && !HexUtil::bytesToHex(contact.publicKey).contains(search))
            continue;
        m_shown.append(contact);
    }
    Q_EMIT listChanged();
}

QVariantList ContactSelectorState::rows() const
{
    QVariantList rows;
    for (const Contact &contact : m_shown) {
        rows.append(QVariantMap{{QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(contact.publicKey)},
                                {QStringLiteral("displayName"), shownName(contact)},
                                {QStringLiteral("shortKey"), ContactUtil::formatPublicKeyShort(contact.publicKey)},
                                {QStringLiteral("contactType"), contact.type}});
    }
    return rows;
}

// Uses the same hex form as publicKeyHex in rows(), so the view can compare the two to mark chosen
// rows.
QStringList ContactSelectorState::chosenKeys() const
{
    QStringList keys;
    for (const Contact &contact : m_chosen)
        keys << HexUtil::bytesToHex(contact.publicKey);
    return keys;
}

// A list emptied by the search gets fixed wording; otherwise the caller's own text is shown, here
// and in emptyMessage().
QString ContactSelectorState::emptyTitle() const
{
    return emptyIsSearch() ? QStringLiteral("No Results") : m_request.emptyTitle;
}

QString ContactSelectorState::emptyMessage() const
{
    return emptyIsSearch() ? QStringLiteral("Nothing matches your search query.") : m_request.emptyMessage;
}

void ContactSelectorState::rowTapped(const QString &publicKeyHex)
{
    const auto row = std::find_if(m_shown.cbegin(), m_shown.cend(), [&](const Contact &c) {
        return HexUtil::bytesToHex(c.publicKey) == publicKeyHex;
    });
    // The list may have been rebuilt since the view drew the row; a key no longer shown is
    // ignored.
    if (row == m_shown.cend())
        return;
    const Contact contact = *row;
    if (!m_request.multiSelect) {
        const auto callback = m_request.onContactSelected;
        // Closing comes before the callback: a screen opened by the callback would otherwise cover
        // the sheet and keep it from being on top. The contact and callback are copies, so they
        // outlive this state.
        ScreenUtil::closeIfOnTop(ContactSelectorBottomSheet::routeName());
        if (callback)
            callback(contact);
        return;
    }
    const auto chosen = std::find_if(m_chosen.begin(), m_chosen.end(),
                                     [&](const Contact &c) { return c.publicKey == contact.publicKey; });
    // In multiple choice a tap toggles: a contact already chosen is removed, a new one goes to the
    // end.
    if (chosen != m_chosen.end())
        m_chosen.erase(chosen);
    else
        m_chosen.append(contact);
    Q_EMIT chosenChanged();
}

// Hands over the choice even when it is empty, so the caller's callback must accept an empty list.
void ContactSelectorState::confirm()
{
    if (!m_request.multiSelect)
        return;
    // Copied first: closing may destroy this state.
    const auto callback = m_request.onContactsSelected;
    const QList<Contact> chosen = m_chosen;
    ScreenUtil::closeIfOnTop(ContactSelectorBottomSheet::routeName());
    if (callback)
        callback(chosen);
}

// Leaves without running either callback, so the caller is not told of a cancelled choice through
// them.
void ContactSelectorState::closePressed() { ScreenUtil::closeIfOnTop(ContactSelectorBottomSheet::routeName()); }
