/*
 * Holds the state behind a list of heard nodes and turns user actions into dialogs, store
 * deletions and contact adds. Database subscriptions feed onNodes and onContacts, which store what
 * they get and call redraw; redraw derives the shown list and the model rows from the nodes,
 * contacts, order, search text, selection and keys being added. Code that changes one of those
 * inputs has to redraw afterwards, or the view goes stale. The press handlers detach coroutines,
 * which can outlive the object, so these check a QPointer after a wait before touching members.
 */
#include "ui/screens/discover/discover_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/discover/discovered_contact_add.h"
#include "ui/screens/discover/discovered_contact_screen_state.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <limits>

namespace {
QString nodesText(qsizetype count) { return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? "Node" : "Nodes"); }
} // namespace

QString DiscoverScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("DiscoverScreen")); }

QCoro::Task<> DiscoverScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("DiscoverScreen")));
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, {}, routeName());
    co_await std::move(pushed);
}

// These role names must match the keys that redraw puts into each row map.
DiscoverScreenState::DiscoverScreenState(QObject *parent)
    : QObject(parent),
      m_rows(new RowsModel({"key", "publicKeyHex", "name", "contactType", "shortKey", "heardText", "trailing", "isAdding",
                            "isSelected"},
                           this))
{
}

// The lambda uses this, so the connection ends here, before the members are destroyed.
DiscoverScreenState::~DiscoverScreenState() { disconnect(m_selfInfoChanges); }

void DiscoverScreenState::componentComplete()
{
    // The banner follows the radio's auto-add setting.
    m_selfInfoChanges = connect(&ConnectionManager::instance(), &ConnectionManager::selfInfoChangedStream, this,
                                [this](const SelfInfoResponse &) { Q_EMIT changed(); });
    NavigationHost::instance()->setBackHandler(DiscoverScreen::routeName(), this, [this] { return handleBack(); });
    // With no database there is nothing to subscribe to. Marking the model loaded lets emptyState
    // report "noAdverts" instead of staying "" as if a read were still running.
    const std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database) {
        m_rows->markLoaded();
        Q_EMIT changed();
        return;
    }
    // Kept as a weak pointer, so this screen does not prolong the database's life; users must lock
    // it and handle null.
    m_database = database;
    QPointer<DiscoverScreenState> self(this);
    m_contactsSubscription = database->watchContacts([self](const QList<Contact> &contacts) {
        if (self)
            self->onContacts(contacts);
    });
    m_nodesSubscription = database->watchDiscoveredContacts([self](const QList<DiscoveredContact> &nodes) {
        if (self)
            self->onNodes(nodes);
    });
}

// False while no self info is known, so the banner appears only once the radio has reported
// manualAddContacts as 0.
bool DiscoverScreenState::showAutoAddBanner() const
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    return self && self->manualAddContacts == 0;
}

// Counts every heard node, not the shown ones, so typing a search does not change the number.
QString DiscoverScreenState::searchLabel() const { return MapRows::searchLabel(m_nodes.size(), "Node", "Nodes"); }

void DiscoverScreenState::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    redraw();
}

void DiscoverScreenState::setOrder(const QString &order)
{
    if (m_order == order)
        return;
    m_order = order;
    redraw();
}

QString DiscoverScreenState::emptyState() const
{
    if (!m_rows->loaded() || !m_shown.isEmpty())
        return {};
    return m_searchText.isEmpty() ? QStringLiteral("noAdverts") : QStringLiteral("noResults");
}

QString DiscoverScreenState::formatAdvertPathHopsAway(qsizetype length)
{
    if (length == 0)
        return QStringLiteral("Direct");
    if (length == 1)
        return QStringLiteral("1 Hop");
    return QStringLiteral("%1 Hops").arg(length);
}

// A known path of size 0 adds " • Direct" and one of size 3 adds " • 3 Hops"; a missing path adds
// nothing, which keeps unknown apart from direct.
QString DiscoverScreenState::heardText(const DiscoveredContact &node)
{
    QString text = TimeUtil::formatTimestamp(node.lastMod * 1000);
    if (node.advertPath)
        text += QStringLiteral(" • ") + formatAdvertPathHopsAway(node.advertPath->size());
    return text;
}

// Sorts by recency first, then by hops with a second stable sort, so nodes with equal hops stay
// newest first. With lastMod 30, 20, 10 and hops 2, 1, 2, "least-hops" gives 20, 30, 10. Any other
// order value leaves plain recency.
QList<DiscoveredContact> DiscoverScreenState::sortedNodes(QList<DiscoveredContact> nodes, const QString &order)
{
    const auto recent = [](const DiscoveredContact &a, const DiscoveredContact &b) { return a.lastMod > b.lastMod; };
    std::stable_sort(nodes.begin(), nodes.end(), recent);
    if (order == QLatin1String("least-hops")) {
        // Unknown paths after every known one.
        const auto key = [](const DiscoveredContact &n) {
            return n.advertPath ? qint64(n.advertPath->size()) : std::numeric_limits<qint64>::max();
        };
        std::stable_sort(nodes.begin(), nodes.end(), [&](const auto &a, const auto &b) { return key(a) < key(b); });
    } else if (order == QLatin1String("most-hops")) {
        // An unknown path counts as 0 here, so it ties with direct nodes at the end and recency
        // decides between them.
        const auto key = [](const DiscoveredContact &n) { return n.advertPath ? qint64(n.advertPath->size()) : 0; };
        std::stable_sort(nodes.begin(), nodes.end(), [&](const auto &a, const auto &b) { return key(a) > key(b); });
    }
    return nodes;
}

QList<DiscoveredContact> DiscoverScreenState::searchedNodes(const QList<DiscoveredContact> &nodes, const QString &searchText)
{
    if (searchText.isEmpty())
        return nodes;
    QList<DiscoveredContact> found;
    for (const DiscoveredContact &node : nodes)
        if (ContactUtil::matchesSearch(node.advName, node.publicKey, searchText))
            found.append(node);
    return found;
}

void DiscoverScreenState::onNodes(QList<DiscoveredContact> nodes)
{
    m_nodes = sortedNodes(std::move(nodes), QStringLiteral("heard-recently"));
    // Must come before redraw, which hands rows to the model only once it is loaded.
    m_rows->markLoaded();
    redraw();
    Q_EMIT nodesDelivered();
}

// Contacts affect only the trailing value of a row, "added" or "add"; they may arrive before the
// nodes do.
void DiscoverScreenState::onContacts(const QList<Contact> &contacts)
{
    m_contacts = contacts;
    redraw();
}

void DiscoverScreenState::redraw()
{
    // Replaces the whole list, so pointers and references into the old m_shown must not be used
    // after a redraw. Searching keeps the sorted order.
    m_shown = searchedNodes(sortedNodes(m_nodes, m_order), m_searchText);
    QList<QVariantMap> rows;
    rows.reserve(m_shown.size());
    for (const DiscoveredContact &node : std::as_const(m_shown)) {
        // Selection mode wins over the contact state: an already added node also shows a checkbox.
        const QString trailing = m_selectionMode ? QStringLiteral("checkbox")
            : DiscoveredContactAdd::hasAddedContact(m_contacts, node.publicKey) ? QStringLiteral("added")
                                                                               : QStringLiteral("add");
        rows.append({{QStringLiteral("key"), QString::number(node.id)},
                     {QStringLiteral("publicKeyHex"), HexUtil::bytesToHex(node.publicKey)},
                     {QStringLiteral("name"), node.advName},
                     {QStringLiteral("contactType"), node.type},
                     {QStringLiteral("shortKey"), ContactUtil::formatPublicKeyShort(node.publicKey)},
                     {QStringLiteral("heardText"), heardText(node)},
                     {QStringLiteral("trailing"), trailing},
                     {QStringLiteral("isAdding"), m_adding.contains(node.publicKey)},
                     {QStringLiteral("isSelected"), m_selection.contains(node)}});
    }
    // Only the nodes' read draws the first list: contacts or a search before it would read as no nodes.
    if (m_rows->loaded())
        m_rows->setRows(rows);
    // Sent even when the rows were held back, since the search text, order and selection
    // properties notify through it too.
    Q_EMIT changed();
}

// Null for a row outside the shown list, for example a press on row 5 after the list shrank to 3.
// The pointer is good only until the next redraw.
const DiscoveredContact *DiscoverScreenState::shownAt(int row) const
{
    return row >= 0 && row < m_shown.size() ? &m_shown[row] : nullptr;
}

// Takes the node by value because the coroutine frame must own it across the waits, while redraws
// replace m_shown.
QCoro::Task<> DiscoverScreenState::addDiscoveredContact(DiscoveredContact node)
{
    // Checked before asking, so a key already being added raises no second question.
    if (m_adding.contains(node.publicKey))
        co_return;
    QPointer<DiscoverScreenState> self(this);
    QCoro::Task<bool> asking = DiscoveredContactAdd::confirmOverwrite(node.publicKey);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    // A second press while the question was open may have started the same add; a closed screen
    // no longer counts keys, and the add goes on without it.
    if (self) {
        if (self->m_adding.contains(node.publicKey))
            co_return;
        self->m_adding.append(node.publicKey);
        self->redraw();
    }
    QCoro::Task<> adding = DiscoveredContactAdd::add(node);
    co_await std::move(adding);
    if (!self)
        co_return;
    self->m_adding.removeOne(node.publicKey);
    self->redraw();
}

// The node may live in m_shown, so it must not be read after redraw. Deselecting the last node
// also ends selection mode.
void DiscoverScreenState::toggleDiscoveredContactSelected(const DiscoveredContact &node)
{
    if (!m_selection.removeOne(node))
        m_selection.append(node);
    redraw();
    if (m_selection.isEmpty())
        exitContactMultiSelectMode();
}

void DiscoverScreenState::exitContactMultiSelectMode()
{
    m_selectionMode = false;
    m_selection.clear();
    redraw();
}

QCoro::Task<> DiscoverScreenState::removeSelection()
{
    // A second press while one removal asks or runs would ask again and report rows it never removed.
    if (m_removing || m_selection.isEmpty())
        co_return;
    m_removing = true;
    QPointer<DiscoverScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to remove the selected nodes from discover? This can not be undone!"),
        QStringLiteral("Remove ") + nodesText(m_selection.size()));
    const bool confirmed = co_await std::move(asking);
    if (!self)
        co_return;
    if (!confirmed) {
        self->m_removing = false;
        co_return;
    }
    // The rows as they stand now, last selected first; the deletions go on if the screen closes.
    QList<DiscoveredContact> pending = self->m_selection;
    std::reverse(pending.begin(), pending.end());
    const qsizetype count = pending.size();
    // Held in the coroutine frame so that the loop can reach the database without the screen.
    const std::weak_ptr<Database> opened = self->m_database;
    for (const DiscoveredContact &node : std::as_const(pending)) {
        // C++ does not allow co_await inside a catch handler, so the exception is stored and shown
        // after the block.
        std::exception_ptr failure;
        try {
            const std::shared_ptr<Database> database = opened.lock();
            // A database closed midway takes the same path as a failed deletion.
            if (!database)
                throw TextError(QStringLiteral("No database is open"));
            QCoro::Task<> deleting = database->deleteDiscoveredContactById(node.id);
            co_await std::move(deleting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Stops at the first failure. If C, B, A are pending and B fails, C is gone while B
            // and A remain selected, and clearing the flag lets the user try again.
            if (self)
                self->m_removing = false;
            QCoro::Task<> telling = DialogUtil::showErrorException(failure, QStringLiteral("Error"));
            co_await std::move(telling);
            co_return;
        }
        if (self) {
            // Unselected one by one as each deletion succeeds, so the selection holds what is
            // still to be removed. It does nothing if the user has already left selection mode.
            self->m_selection.removeOne(node);
            self->redraw();
        }
    }
    if (self) {
        self->m_removing = false;
        self->exitContactMultiSelectMode();
    }
    QCoro::Task<> telling = DialogUtil::showSuccessMessage(QStringLiteral("Removed ") + nodesText(count));
    co_await std::move(telling);
}

QCoro::Task<> DiscoverScreenState::clearAll()
{
    QPointer<DiscoverScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to clear the discovered list? This can not be undone!"),
        QStringLiteral("Clear Discover List"));
    const bool confirmed = co_await std::move(asking);
    // Unlike a running removal, a screen closed during the question cancels the clearing, even if
    // the answer was yes.
    if (!confirmed || !self)
        co_return;
    // A failure leaves the table as it was, which the list keeps showing.
    if (const std::shared_ptr<Database> database = self->m_database.lock())
        detachTask(database->deleteAllDiscoveredContacts(), QStringLiteral("clearing the heard nodes"));
}

bool DiscoverScreenState::handleBack()
{
    if (!m_selectionMode)
        return false;
    exitContactMultiSelectMode();
    return true;
}

void DiscoverScreenState::selectTab(int index)
{
    // Runs before the index check, so choosing the current tab again still leaves selection mode.
    exitContactMultiSelectMode();
    if (m_tabIndex == index)
        return;
    m_tabIndex = index;
    Q_EMIT tabIndexChanged();
}

void DiscoverScreenState::rowTapped(int row)
{
    const DiscoveredContact *node = shownAt(row);
    if (!node)
        return;
    // The same tap toggles the node in selection mode and opens its details otherwise.
    if (m_selectionMode)
        toggleDiscoveredContactSelected(*node);
    else
        detachTask(DiscoveredContactScreen::open(node->publicKey), QStringLiteral("a heard node's details"));
}

void DiscoverScreenState::rowLongPressed(int row)
{
    const DiscoveredContact *node = shownAt(row);
    // A long press during selection mode is ignored, as it would replace the whole selection with
    // one node.
    if (!node || m_selectionMode)
        return;
    m_selectionMode = true;
    m_selection = {*node};
    redraw();
}

void DiscoverScreenState::addPressed(int row)
{
    if (const DiscoveredContact *node = shownAt(row))
        detachTask(addDiscoveredContact(*node), QStringLiteral("adding a heard node"));
}

void DiscoverScreenState::addedPressed()
{
    detachTask(DialogUtil::showInfoMessage(QStringLiteral("This node is already in your contacts")),
               QStringLiteral("an added node"));
}

// Returns without waiting for the answer; m_removing inside removeSelection drops repeated
// presses.
void DiscoverScreenState::removePressed() { detachTask(removeSelection(), QStringLiteral("removing heard nodes")); }

void DiscoverScreenState::clearAllPressed() { detachTask(clearAll(), QStringLiteral("clearing the heard nodes")); }
