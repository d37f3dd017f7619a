/*
 * Sends a discovery request tagged with a random number, then lists the nodes whose answers carry
 * that tag and lets the user add them as contacts. Answers arrive through a control-data listener
 * on the connection, and names and added marks come from two database watches. Each of these
 * sources changes a member and then calls redraw(), which rebuilds the row model and emits
 * changed(). The slow work runs in coroutines that can outlive the screen, so after a suspension
 * they reach the object only through a QPointer that they test first.
 */
#include "ui/screens/tools/discover_nodes_screen_state.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/packets/remote_records.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "radio/utils/random_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/firmware_version_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <algorithm>

using namespace std::chrono_literals;

QString DiscoverNodesScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("DiscoverNodesScreen")); }

QCoro::Task<std::optional<QVariant>> DiscoverNodesScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("DiscoverNodesScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

// The column names given to m_rows are the same ones redraw() fills in, so a new column has to be
// added in both places.
DiscoverNodesScreenState::DiscoverNodesScreenState(QObject *parent)
    : QObject(parent),
      m_rows({"key", "contactType", "rowTitle", "keyText", "requestSnr", "replySnr", "requestSnrText", "replySnrText",
              "added", "busy"})
{
    // One shot per request: the timeout ends only the busy state. The results and the tag stay, so
    // late answers are still listed.
    m_discoveryTimer.setSingleShot(true);
    connect(&m_discoveryTimer, &QTimer::timeout, this, [this] {
        m_discovering = false;
        redraw();
    });
    // Runs detached, so the screen opens without waiting for the answer; until then m_supported
    // keeps its initial true.
    detachTask(checkIfSupported(), QStringLiteral("checking node discovery support"));
    // Without a database both lists stay empty, so rows fall back to the generic labels and none
    // is marked as added.
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        // The watch callbacks capture this guard instead of the bare object, so a call arriving
        // after the screen has gone does nothing.
        QPointer<DiscoverNodesScreenState> self(this);
        m_contactsSubscription = database->watchContacts([self](const QList<Contact> &rows) {
            if (!self)
                return;
            self->m_contacts = rows;
            self->redraw();
        });
        m_heardSubscription = database->watchDiscoveredContacts([self](const QList<DiscoveredContact> &rows) {
            if (!self)
                return;
            self->m_heardNodes = rows;
            self->redraw();
        });
    }
    startListening();
}

DiscoverNodesScreenState::~DiscoverNodesScreenState() { stopListening(); }

QCoro::Task<> DiscoverNodesScreenState::checkIfSupported()
{
    QPointer<DiscoverNodesScreenState> self(this);
    bool supported = true;
    try {
        QCoro::Task<bool> checking = FirmwareVersionManager::isDiscoverRequestResponseSupported();
        supported = co_await std::move(checking);
    } catch (...) {
        // Without a radio or an answer the buttons stay offered; a press says what is wrong.
        co_return;
    }
    // m_supported starts as true, so in practice only a negative answer gets past this test and
    // redraws.
    if (!self || supported == self->m_supported)
        co_return;
    self->m_supported = supported;
    self->redraw();
}

// Binds to the connection that is current at this moment and remembers it, because stopListening()
// has to unregister from that same object. With no connection nothing is registered, and the
// constructor is the only caller, so a later connection is not picked up.
void DiscoverNodesScreenState::startListening()
{
    Connection *connection = ConnectionManager::instance().isConnected() ? ConnectionManager::instance().currentConnection()
                                                                        : nullptr;
    if (!connection)
        return;
    QPointer<DiscoverNodesScreenState> self(this);
    m_listenedConnection = connection;
    m_listener = connection->on<ControlDataPush>(Constants::pushCodes.controlData, [self](const ControlDataPush &push) {
        if (self)
            self->onControlData(push);
    });
}

void DiscoverNodesScreenState::stopListening()
{
    // The connection that took the listener, even when another has become current since.
    if (m_listenedConnection && m_listener)
        m_listenedConnection->off(Constants::pushCodes.controlData, m_listener);
    // Dropping both members makes a second call harmless, as the test above then fails.
    m_listener.reset();
    m_listenedConnection.clear();
}

QString DiscoverNodesScreenState::getDiscoveringLabelForContactType(int type, bool plural)
{
    if (type == Constants::advTypes.repeater)
        return plural ? QStringLiteral("Repeaters") : QStringLiteral("Repeater");
    if (type == Constants::advTypes.sensor)
        return plural ? QStringLiteral("Sensors") : QStringLiteral("Sensor");
    return plural ? QStringLiteral("Nodes") : QStringLiteral("Node");
}

// Only a count of exactly one takes the singular: "0 Repeaters Discovered", "1 Repeater
// Discovered", "2 Repeaters Discovered". The noun follows the type last requested, not the types
// of the nodes listed.
QString DiscoverNodesScreenState::bannerText() const
{
    const int n = resultCount();
    return QString::number(n) + QLatin1Char(' ') + getDiscoveringLabelForContactType(m_requestedType, n != 1) +
           QStringLiteral(" Discovered");
}

// The order of the tests matters: missing support outranks a running request, and emptyMessage()
// tests in the same order so that title and message agree.
QString DiscoverNodesScreenState::emptyTitle() const
{
    if (!m_supported)
        return QStringLiteral("Firmware Update Required");
    if (m_discovering)
        return QStringLiteral("Discovering ") + getDiscoveringLabelForContactType(m_requestedType, true);
    return QStringLiteral("No Nodes Discovered");
}

QString DiscoverNodesScreenState::emptyMessage() const
{
    if (!m_supported)
        return QStringLiteral("Please update to v1.10.0+ companion firmware to access this feature.");
    if (m_discovering)
        return getDiscoveringLabelForContactType(m_requestedType, true) +
               QStringLiteral(" will appear as they're discovered.\nThis may take a while...");
    return QStringLiteral("Press a button to send a discovery request to the mesh. Only zero hop nodes on v1.10.0+ "
                          "firmware can be discovered.");
}

// Stored contacts are searched before heard nodes, so a name the user has set wins over an
// advertised one. The comparison covers the whole array, so a key prefix does not match a full key
// that begins with it.
std::optional<QString> DiscoverNodesScreenState::getContactName(const QByteArray &keyBytes) const
{
    for (const Contact &contact : m_contacts)
        if (contact.publicKey == keyBytes)
            return contact.customName.value_or(contact.advName);
    for (const DiscoveredContact &heard : m_heardNodes)
        if (heard.publicKey == keyBytes)
            return heard.advName;
    return std::nullopt;
}

// Two key bytes give four hex digits, so a key starting 0x1a 0x2b of type 2 reads "Repeater 1a2b".
// A shorter key gives fewer digits, since left() returns whatever bytes there are.
QString DiscoverNodesScreenState::getUnknownContactLabel(const DiscoveredNode &node)
{
    const QString h = HexUtil::bytesToHex(node.keyBytes.left(2));
    switch (node.contactType) {
    case 1: return QStringLiteral("Unknown Contact");
    case 2: return QStringLiteral("Repeater ") + h;
    case 3: return QStringLiteral("Room Server ") + h;
    case 4: return QStringLiteral("Sensor ") + h;
    default: return QStringLiteral("Unknown Node");
    }
}

// Looks at stored contacts only; a node that was merely heard counts as not added.
bool DiscoverNodesScreenState::hasAddedContact(const QByteArray &keyBytes) const
{
    return std::any_of(m_contacts.cbegin(), m_contacts.cend(),
                       [&keyBytes](const Contact &contact) { return contact.publicKey == keyBytes; });
}

QString DiscoverNodesScreenState::keyText(const QByteArray &keyBytes)
{
    // The short form takes four bytes from each end; fewer would repeat bytes or show none.
    if (keyBytes.size() < 4)
        return QLatin1Char('<') + HexUtil::bytesToHex(keyBytes) + QLatin1Char('>');
    return ContactUtil::formatPublicKeyShort(keyBytes);
}

// Rebuilds every row from the current members, so it must be called after any change to the
// results, contacts, heard nodes, running adds or busy state. The "key" column is the position in
// m_results, the same index that addDiscoveredNode() and openRow() take. Busy and added are looked
// up by key bytes, so a node listed twice shows the same state in both rows.
void DiscoverNodesScreenState::redraw()
{
    QList<QVariantMap> rows;
    rows.reserve(m_results.size());
    for (qsizetype i = 0; i < m_results.size(); ++i) {
        const DiscoveredNode &node = m_results.at(i);
        rows << QVariantMap{
            {QStringLiteral("key"), int(i)},
            {QStringLiteral("contactType"), node.contactType},
            {QStringLiteral("rowTitle"), getContactName(node.keyBytes).value_or(getUnknownContactLabel(node))},
            {QStringLiteral("keyText"), keyText(node.keyBytes)},
            {QStringLiteral("requestSnr"), node.requestSnr},
            {QStringLiteral("replySnr"), node.replySnr},
            {QStringLiteral("requestSnrText"), QStringLiteral("↑ ") + JsonUtil::decimalText(node.requestSnr) + QStringLiteral("dB")},
            {QStringLiteral("replySnrText"), QStringLiteral("↓ ") + JsonUtil::decimalText(node.replySnr) + QStringLiteral("dB")},
            {QStringLiteral("added"), hasAddedContact(node.keyBytes)},
            {QStringLiteral("busy"), m_keysBeingAdded.contains(node.keyBytes)},
        };
    }
    m_rows.setRows(rows);
    // Emitted after the rows are set, so a handler that reads the model sees the new content.
    Q_EMIT changed();
}

// Everything up to the sending runs without suspending, so the busy flag, the emptied list and the
// new tag are in place before an answer can be handled. A second call while busy returns without
// touching the running request.
QCoro::Task<> DiscoverNodesScreenState::discoverNodes(int contactType)
{
    if (m_discovering)
        co_return;
    m_discovering = true;
    m_requestedType = contactType;
    m_results.clear();
    redraw();
    m_discoveryTimer.start(Clock::scaled(discoveryDuration));
    // A new tag for each request is what separates its answers from those of an earlier one, which
    // onControlData() then drops.
    m_tag = uint32_t(RandomUtil::randomNumber(0xFFFFFFFFLL));
    const uint32_t tag = m_tag;
    QPointer<DiscoverNodesScreenState> self(this);
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and shown
    // after the block.
    std::exception_ptr failure;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        const QList<int> types{contactType};
        QCoro::Task<> sending = connection.sendNodeDiscoverRequest(types, tag, m_closing.token());
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // A successful sending leaves the busy state on, because the answers are still to come; the
    // timer ends it.
    if (!failure)
        co_return;
    // A later request may have started meanwhile; its busy state is its own.
    if (self && self->m_tag == tag) {
        self->m_discovering = false;
        self->redraw();
    }
    QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Error"));
    co_await std::move(shown);
}

// Takes every control-data push and keeps only discovery answers to the latest request. It does
// not look at m_discovering, so an answer 40 s after the request is listed as well.
void DiscoverNodesScreenState::onControlData(const ControlDataPush &push)
{
    if (push.payload.isEmpty())
        return;
    std::optional<NodeDiscoverResponse> reply;
    try {
        reply = NodeDiscoverResponse::read(push.payload);
    } catch (const RangeError &) {
        // A payload too short to be read is dropped silently, like one that is no discovery
        // answer.
        return;
    }
    if (!reply || reply->tag != m_tag)
        return;
    // The two readings come from different places: reply->snr was sent inside the answer, while
    // push.snr belongs to the receipt of the answer itself.
    m_results << DiscoveredNode{reply->advType, reply->publicKey, reply->snr, push.snr};
    redraw();
}

// Checks the row, asks before overwriting a stored contact, then sends the add and reports how it
// ended. The key is held in m_keysBeingAdded while the add runs, which shows the row as busy and
// blocks a second add of the same node.
QCoro::Task<> DiscoverNodesScreenState::addDiscoveredNode(int row)
{
    if (row < 0 || row >= m_results.size())
        co_return;
    // A copy, not a reference: a new request or clear() can empty m_results while this coroutine
    // is suspended.
    const DiscoveredNode node = m_results.at(row);
    if (m_keysBeingAdded.contains(node.keyBytes))
        co_return;
    // A public key is 32 bytes; a node that answered with only a prefix cannot be stored as a
    // contact.
    if (node.keyBytes.size() != 32) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("This node didn't provide it's full public key"),
                                                           QStringLiteral("Can't add contact"));
        co_await std::move(shown);
        co_return;
    }
    QPointer<DiscoverNodesScreenState> self(this);
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        QCoro::Task<std::optional<Contact>> reading = database->getContact(node.keyBytes);
        const std::optional<Contact> existing = co_await std::move(reading);
        if (existing) {
            QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
                QStringLiteral("Are you sure you want to add this contact? The existing contact will be overwritten!"),
                QStringLiteral("Contact Already Exists"));
            const bool confirmed = co_await std::move(asking);
            if (!confirmed)
                co_return;
        }
    }
    // Tested again because the lookup and the question suspend. If two adds of one node both wait
    // at the question, the first confirmed marks the key, and the second stops here while that add
    // runs.
    if (!self || self->m_keysBeingAdded.contains(node.keyBytes))
        co_return;
    const QString name = self->getContactName(node.keyBytes).value_or(getUnknownContactLabel(node));
    self->m_keysBeingAdded << node.keyBytes;
    self->redraw();
    std::exception_ptr failure;
    try {
        QCoro::Task<> adding = RequestManager::instance().addContact(node.contactType, node.keyBytes, name);
        co_await std::move(adding);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, otherwise the row would stay busy and refuse further
    // adds. The added mark is not set here: it follows m_contacts, which only the contacts watch
    // replaces.
    if (self) {
        self->m_keysBeingAdded.removeAll(node.keyBytes);
        self->redraw();
    }
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to add contact!"));
        co_await std::move(shown);
    } else {
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Contact has been added!"));
        co_await std::move(shown);
    }
}

// Empties whatever is listed when the question is confirmed, including answers that came in
// meanwhile. The tag and the timer are left alone, so further answers to the same request fill the
// list again.
QCoro::Task<> DiscoverNodesScreenState::clear()
{
    QPointer<DiscoverNodesScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to clear the discovered nodes list?"), QStringLiteral("Clear Results"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    self->m_results.clear();
    self->redraw();
}

QCoro::Task<> DiscoverNodesScreenState::openRow(int row)
{
    if (row < 0 || row >= m_results.size())
        co_return;
    // The key is copied before the first suspension and no member is used after it, so this
    // coroutine needs no guard for the screen.
    const QByteArray key = m_results.at(row).keyBytes;
    std::optional<Contact> contact;
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        QCoro::Task<std::optional<Contact>> reading = database->getContact(key);
        contact = co_await std::move(reading);
    }
    if (!contact) {
        QCoro::Task<> shown = DialogUtil::showInfoMessage(QStringLiteral("You haven't added this node as a contact yet"));
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<std::optional<QVariant>> opening = ContactScreen::open(contact->publicKey);
    co_await std::move(opening);
}

// QCoro tasks start running when called, so the busy test in discoverNodes() has been made before
// this returns, and a quick second press finds the flag set.
void DiscoverNodesScreenState::discoverPressed(int contactType)
{
    detachTask(discoverNodes(contactType), QStringLiteral("discovering nodes"));
}
// Repeats the last requested type, which is 2 before any request has been made.
void DiscoverNodesScreenState::refreshPressed() { discoverPressed(m_requestedType); }
void DiscoverNodesScreenState::addPressed(int row) { detachTask(addDiscoveredNode(row), QStringLiteral("adding a discovered node")); }
void DiscoverNodesScreenState::clearPressed() { detachTask(clear(), QStringLiteral("clearing discovered nodes")); }
void DiscoverNodesScreenState::rowTapped(int row) { detachTask(openRow(row), QStringLiteral("opening a discovered node")); }
void DiscoverNodesScreenState::addedTapped()
{
    detachTask(DialogUtil::showInfoMessage(QStringLiteral("This node is already in your contacts")),
               QStringLiteral("showing a discovered node"));
}
