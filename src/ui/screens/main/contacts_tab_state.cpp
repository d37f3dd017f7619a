/*
 * Turns the main screen's contacts, filters, order and search text into the rows the tab shows,
 * and carries out what the user does with them. Each listsChanged of the main state runs rebuild,
 * which repeats the search only when one of its inputs changed, then hands rows and selection to
 * the model and emits changed. The labels and empty states are computed from the main state and
 * the model when they are read. Row actions arrive with a contact id, look the contact up again
 * and start a detached task, so they return before the radio has answered. Without a main state
 * the tab is empty and its actions do nothing.
 */
#include "ui/screens/main/contacts_tab_state.h"

#include "radio/connection/connection.h"
#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"
#include "ui/screens/contacts/share_contact_sheet_state.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/navigation_util.h"

#include <algorithm>
#include <vector>

namespace {
const QString all = QStringLiteral("all");

// A custom name that is set but empty still wins, since value_or falls back to the advertised name
// only when none is set.
QString displayName(const Contact &contact) { return contact.customName.value_or(contact.advName); }
} // namespace

ContactsTabState::ContactsTabState(QObject *parent) : QObject(parent) {}

ContactsTabState::~ContactsTabState() = default;

void ContactsTabState::setMainState(MainScreenState *state)
{
    if (state == m_main)
        return;
    // Without this the replaced state would go on triggering rebuilds here. Before the first
    // connection the handle is empty and the call has no effect.
    disconnect(m_mainChanges);
    m_main = state;
    if (state)
        m_mainChanges = connect(state, &MainScreenState::listsChanged, this, &ContactsTabState::rebuild);
    rebuild();
}

void ContactsTabState::rebuild()
{
    // Clears the rows and marks them as not loaded, so nothing of the former main state stays
    // visible.
    if (!m_main) {
        m_model.setRows({}, {});
        m_model.setLoaded(false);
        Q_EMIT changed();
        return;
    }
    // A set makes the selected check per row a hash lookup instead of a walk through the
    // selection.
    QSet<qint64> selected;
    for (const Contact &contact : m_main->selectedContacts())
        selected.insert(contact.id);
    const QList<Contact> &contacts = m_main->contacts();
    // The lists share their buffer until one is written to, so comparing pointer and size replaces
    // comparing thousands of rows. Two empty lists may both have a null pointer; their results are
    // empty too, so reuse is right there as well.
    const bool same = m_search && m_search->contacts.constData() == contacts.constData()
                      && m_search->contacts.size() == contacts.size() && m_search->filters == m_main->contactFilters()
                      && m_search->order == m_main->contactsOrder() && m_search->searchText == m_main->contactsSearchText();
    if (!same) {
        Search made{contacts, m_main->contactFilters(), m_main->contactsOrder(), m_main->contactsSearchText(), {}};
        made.result = search(made.contacts, made.filters, made.order, made.searchText);
        m_search = std::move(made);
    }
    // The selection is passed on even when the search is reused: ticking a row changes none of the
    // search's inputs, and the model would otherwise keep the old ticks.
    m_model.setRows(m_search->result, selected);
    m_model.setLoaded(m_main->contactsRead());
    Q_EMIT changed();
}

// The filters are alternatives, so one match is enough. With "chat" and "favourite" set, a
// repeater whose flags are 1 passes through the last test, while one with flags 0 does not. An
// empty filter list lets nothing through.
bool ContactsTabState::passesFilters(const Contact &contact, const QStringList &filters)
{
    if (filters.contains(all))
        return true;
    if (contact.type == Constants::advTypes.chat && filters.contains(QStringLiteral("chat")))
        return true;
    if (contact.type == Constants::advTypes.repeater && filters.contains(QStringLiteral("repeater")))
        return true;
    if (contact.type == Constants::advTypes.room && filters.contains(QStringLiteral("room")))
        return true;
    return (contact.flags & 1) != 0 && filters.contains(QStringLiteral("favourite"));
}

// The sorts are stable, so contacts with equal keys keep the order they came in, and an order
// value that matches none of the three leaves the incoming order as it is. The text search runs
// last and only drops rows.
QList<Contact> ContactsTabState::search(const QList<Contact> &contacts, const QStringList &filters, const QString &order,
                                        const QString &searchText)
{
    // Sorted as pointers, each with its key made once: a contact is copied only into the result.
    struct Entry {
        const Contact *contact;
        QString name;
    };
    std::vector<Entry> shown;
    shown.reserve(size_t(contacts.size()));
    const bool byName = order == QLatin1String("a-z");
    // The lower-case name is made only for the "a-z" order, which is the only one that compares
    // it. The pointer refers into the caller's list, which outlives this call.
    for (const Contact &contact : contacts)
        if (passesFilters(contact, filters))
            shown.push_back({&contact, byName ? displayName(contact).toLower() : QString()});
    if (byName) {
        std::stable_sort(shown.begin(), shown.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    } else if (order == QLatin1String("heard-recently")) {
        std::stable_sort(shown.begin(), shown.end(),
                         [](const Entry &a, const Entry &b) { return a.contact->lastMod > b.contact->lastMod; });
    } else if (order == QLatin1String("latest-messages")) {
        std::stable_sort(shown.begin(), shown.end(), [](const Entry &a, const Entry &b) {
            // A contact without messages counts as 0 and so sorts behind those that have a time.
            return a.contact->lastMessageSentOrReceivedAt.value_or(0) > b.contact->lastMessageSentOrReceivedAt.value_or(0);
        });
    }
    QList<Contact> found;
    found.reserve(qsizetype(shown.size()));
    for (const Entry &entry : shown)
        if (searchText.isEmpty()
            || ContactUtil::matchesSearch(displayName(*entry.contact), entry.contact->publicKey, searchText))
            found.append(*entry.contact);
    return found;
}

QString ContactsTabState::contactsNoun(qsizetype count)
{
    return count == 1 ? QStringLiteral("Contact") : QStringLiteral("Contacts");
}

// With exactly one known filter the noun comes from that filter and follows the shown count: 1
// under "chat" gives "Search 1 User...", 3 give "Search 3 Users...". In the other cases it stays
// the general noun chosen from the total number of contacts.
QString ContactsTabState::searchLabelFor(int shownCount, const QStringList &filters, int contactCount)
{
    const bool one = shownCount == 1;
    QString noun = contactsNoun(contactCount);
    if (filters.size() == 1) {
        const QString &filter = filters.first();
        if (filter == QLatin1String("chat"))
            noun = one ? QStringLiteral("User") : QStringLiteral("Users");
        else if (filter == QLatin1String("repeater"))
            noun = one ? QStringLiteral("Repeater") : QStringLiteral("Repeaters");
        else if (filter == QLatin1String("room"))
            noun = one ? QStringLiteral("Room Server") : QStringLiteral("Room Servers");
        else if (filter == QLatin1String("favourite"))
            noun = one ? QStringLiteral("Favourite") : QStringLiteral("Favourites");
    }
    return QStringLiteral("Search %1 %2...").arg(shownCount).arg(noun);
}

// The order of the tests decides the answer. Being disconnected counts only when there are no
// contacts at all, so stored contacts stay visible without a radio. A search text is blamed before
// the filters: with both set and no rows, the offered action is to clear the search.
ContactsTabState::EmptyState ContactsTabState::emptyStateFor(bool connected, bool loaded, int contactCount,
                                                             int shownCount, const QString &searchText,
                                                             const QStringList &filters)
{
    if (!connected && contactCount == 0)
        return EmptyState::NotConnected;
    if (shownCount > 0 || !loaded)
        return EmptyState::None;
    if (!searchText.isEmpty())
        return EmptyState::NoResultsForSearch;
    if (filters.contains(all))
        return EmptyState::NoContacts;
    return EmptyState::NoResultsForFilters;
}

bool ContactsTabState::showSearchBar() const { return m_main && !m_main->contacts().isEmpty(); }

QString ContactsTabState::searchLabel() const
{
    if (!m_main)
        return {};
    return searchLabelFor(shownCount(), m_main->contactFilters(), m_main->contactCount());
}

bool ContactsTabState::isFiltered() const { return m_main && !m_main->contactFilters().contains(all); }

ContactsTabState::EmptyState ContactsTabState::emptyState() const
{
    if (!m_main)
        return EmptyState::NotConnected;
    return emptyStateFor(m_main->isConnected(), m_model.loaded(), m_main->contactCount(), shownCount(),
                         m_main->contactsSearchText(), m_main->contactFilters());
}

// The fourth text is a key for the view, not a label. The first two states offer no action and
// leave both action texts empty, as does None, which falls out of the switch to the empty result.
ContactsTabState::EmptyTexts ContactsTabState::emptyTextsFor(EmptyState state)
{
    switch (state) {
    case EmptyState::NotConnected:
        return {QStringLiteral("Not Connected"), QStringLiteral("Connect a Quorvane device to continue."), {}, {}};
    case EmptyState::NoContacts:
        return {QStringLiteral("No Contacts"), QStringLiteral("If someone Adverts, they will show up here."), {}, {}};
    case EmptyState::NoResultsForSearch:
        return {QStringLiteral("No Results"), QStringLiteral("No contacts match your search."),
                QStringLiteral("Clear Search"), QStringLiteral("clearSearch")};
    case EmptyState::NoResultsForFilters:
        return {QStringLiteral("No Results"), QStringLiteral("No contacts match your filters."),
                QStringLiteral("Show All Contacts"), QStringLiteral("showAll")};
    case EmptyState::None: break;
    }
    return {};
}

QString ContactsTabState::emptyTitle() const { return emptyTextsFor(emptyState()).title; }

QString ContactsTabState::emptyMessage() const { return emptyTextsFor(emptyState()).message; }

QString ContactsTabState::emptyActionLabel() const { return emptyTextsFor(emptyState()).actionLabel; }

QString ContactsTabState::emptyAction() const { return emptyTextsFor(emptyState()).action; }

void ContactsTabState::setOrder(const QString &order)
{
    if (m_main)
        m_main->setContactsOrder(order);
}

void ContactsTabState::chooseFilter(const QString &filter)
{
    if (m_main)
        m_main->setContactFilters({filter});
}

void ContactsTabState::showAllContacts() { chooseFilter(all); }

// Returns a copy, so the tasks started with it are not affected when a sync replaces the list. An
// id found in neither list gives nullopt, and the callers then do nothing.
std::optional<Contact> ContactsTabState::contactById(double contactId) const
{
    if (!m_main)
        return std::nullopt;
    const qint64 id = qint64(contactId);
    for (const Contact &contact : m_main->contacts())
        if (contact.id == id)
            return contact;
    // A selected contact that a sync took off the list can still be unticked.
    for (const Contact &contact : m_main->selectedContacts())
        if (contact.id == id)
            return contact;
    return std::nullopt;
}

// In multi-select mode a tap ticks or unticks the row instead of opening it.
void ContactsTabState::tapContact(double contactId)
{
    if (m_main && m_main->isContactMultiSelectMode()) {
        toggleContactSelected(contactId);
        return;
    }
    if (const std::optional<Contact> contact = contactById(contactId))
        detachTask(NavigationUtil::navigateToContact(*contact), QStringLiteral("opening a contact"));
}

void ContactsTabState::longPressContact(double contactId)
{
    const std::optional<Contact> contact = contactById(contactId);
    if (contact && m_main)
        m_main->startContactMultiSelect(*contact);
}

void ContactsTabState::toggleContactSelected(double contactId)
{
    const std::optional<Contact> contact = contactById(contactId);
    if (contact && m_main)
        m_main->toggleContactSelected(*contact);
}

void ContactsTabState::openDetails(double contactId)
{
    if (const std::optional<Contact> contact = contactById(contactId))
        detachTask(ContactScreen::open(contact->publicKey), QStringLiteral("a contact's details"));
}

void ContactsTabState::shareContact(double contactId)
{
    if (const std::optional<Contact> contact = contactById(contactId))
        detachTask(ContactShareUtil::shareContact(*contact), QStringLiteral("sharing a contact"));
}

void ContactsTabState::setPath(double contactId)
{
    if (const std::optional<Contact> contact = contactById(contactId))
        detachTask(SetContactPathScreen::open(*contact), QStringLiteral("the path editor"));
}

void ContactsTabState::resetPath(double contactId)
{
    if (const std::optional<Contact> contact = contactById(contactId))
        detachTask(RequestManager::instance().resetContactPath(contact->publicKey), QStringLiteral("resetting a path"));
}

void ContactsTabState::pingContact(double contactId)
{
    if (const std::optional<Contact> contact = contactById(contactId))
        detachTask(RequestManager::instance().pingContact(*contact), QStringLiteral("pinging a contact"));
}

void ContactsTabState::removeContact(double contactId)
{
    if (const std::optional<Contact> contact = contactById(contactId))
        detachTask(RequestManager::instance().removeContact(contact->publicKey), QStringLiteral("removing a contact"));
}

void ContactsTabState::toggleFavourite(double contactId)
{
    if (const std::optional<Contact> contact = contactById(contactId)) {
        // The request carries the wanted state, not a toggle: flags 0 or 4 ask for true, flags 1
        // or 5 ask for false, because only the lowest bit is looked at.
        const bool favourite = (contact->flags & 1) == 0;
        detachTask(RequestManager::instance().updateContactIsFavourite(*contact, favourite),
                   QStringLiteral("changing a favourite"));
    }
}

void ContactsTabState::exportSelectedContacts()
{
    if (m_main)
        detachTask(RequestManager::instance().exportContacts(m_main->selectedContacts()),
                   QStringLiteral("exporting contacts"));
}

void ContactsTabState::deleteSelectedContacts() { detachTask(deleteSelection(), QStringLiteral("deleting contacts")); }

// Runs across a dialog and many radio answers, during which the tab or the main state may be
// destroyed. Both are therefore held as guarded pointers and checked again after the waits, before
// their members are used.
QCoro::Task<> ContactsTabState::deleteSelection()
{
    QPointer<ContactsTabState> self(this);
    QPointer<MainScreenState> main = m_main;
    if (!main || m_isDeletingContacts || main->selectedContacts().isEmpty())
        co_return;
    // Set before the question is asked, so a second press while the dialog is open returns at the
    // check above.
    m_isDeletingContacts = true;
    Q_EMIT changed();
    // A copy, because deselectContact shrinks the live selection inside the loop while the index
    // and the count must stay valid.
    const QList<Contact> selection = main->selectedContacts();
    const qsizetype count = selection.size();
    const QString noun = contactsNoun(count);
    const QString question = QStringLiteral("Are you sure you want to delete the selected contacts? This can not be undone!");
    const QString title = QStringLiteral("Delete %1 %2").arg(count).arg(noun);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(question, title);
    const bool confirmed = co_await std::move(asking);
    std::exception_ptr failure;
    bool anyWaits = false;
    if (confirmed && main) {
        try {
            for (qsizetype i = count - 1; i >= 0; --i) {
                const Contact contact = selection.at(i);
                const QByteArray publicKey = contact.publicKey;
                // The radio comes first. If it refuses, the exception leaves the loop before the
                // stored row is touched and before the contact is deselected.
                QCoro::Task<> removing = ConnectionManager::instance().connection().removeContact(publicKey);
                co_await std::move(removing);
                // Gone from the radio: a file that does not take the deletion now takes it later.
                QCoro::Task<bool> deleting = RequestManager::instance().deleteContactRow(publicKey);
                const bool deleted = co_await std::move(deleting);
                anyWaits = anyWaits || !deleted;
                if (!main)
                    break;
                // Deselected one at a time, so a failure leaves an exact remainder: with 5
                // selected and a failure at index 2, contacts 4 and 3 are gone while 2, 1 and 0
                // stay ticked.
                main->deselectContact(contact.id);
            }
        } catch (...) {
            // A catch block may not contain co_await, so the exception is kept here and shown
            // further down.
            failure = std::current_exception();
        }
    }
    if (self) {
        m_isDeletingContacts = false;
        Q_EMIT changed();
    }
    if (!confirmed || !main)
        co_return;
    if (failure) {
        // The mode stays on with the contacts not yet deleted still selected.
        const std::optional<QString> errorTitle = QStringLiteral("Error");
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, errorTitle);
        co_await std::move(shown);
        co_return;
    }
    // deselectContact leaves the mode on even when the selection has become empty, so it is ended
    // here.
    main->exitContactMultiSelectMode();
    const QString deleted = QStringLiteral("Deleted %1 %2").arg(count).arg(noun);
    const QString done = RequestManager::waitingText(deleted, anyWaits);
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(done);
    co_await std::move(shown);
}
