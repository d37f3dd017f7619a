/*
 * Sends a path discovery request to one contact, shows the hops of the answer and writes the
 * outbound hops back to the radio as that contact's path. The contact arrives through a ticket:
 * open() parks it, setRowTicket() takes it, and findPath() does nothing until there is one.
 * pathItemsOf() turns path bytes into PathItems, which stay in m_outbound and m_inbound and are
 * copied from there into the two row models by showHops(). findPath() can outlast the screen, so
 * after its first wait it reaches the object only through a QPointer.
 */
#include "find_path_screen_state.h"

#include "radio/connection/connection.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "store/utils/contact_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/screen_arguments.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString FindPathScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("FindPathScreen")); }

// The contact is not among the pushed properties: it is parked, and only its ticket travels, under
// the name of the state's rowTicket property.
QCoro::Task<std::optional<QVariant>> FindPathScreen::open(Contact contact)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("FindPathScreen")));
    const int ticket = ScreenArguments<Contact>::park(std::move(contact));
    return NavigationHost::instance()->push(view, {{QStringLiteral("rowTicket"), ticket}}, routeName());
}

FindPathScreenState::FindPathScreenState(QObject *parent)
    : QObject(parent),
      m_outboundRows(KnownRepeaters::hopRoles),
      m_inboundRows(KnownRepeaters::hopRoles)
{
}

// A ticket that yields no contact is still remembered, but leaves the current contact alone and
// emits no signal. m_ticket is set first, so whoever reacts to contactChanged already reads the
// new ticket.
void FindPathScreenState::setRowTicket(int ticket)
{
    m_ticket = ticket;
    if (std::optional<Contact> contact = ScreenArguments<Contact>::take(ticket))
        setContact(*contact);
}

void FindPathScreenState::setContact(const Contact &contact)
{
    m_contact = contact;
    Q_EMIT contactChanged();
}

QString FindPathScreenState::displayName() const
{
    return m_contact ? KnownRepeaters::displayName(*m_contact) : QString();
}

QString FindPathScreenState::ownName() const
{
    const auto &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QString();
}

QString FindPathScreenState::ownTitle() const
{
    const auto &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QStringLiteral("<This Device>");
}

QString FindPathScreenState::getPathLabel(qsizetype hops)
{
    if (hops == 0)
        return QStringLiteral("Direct");
    return QStringLiteral("%1 %2").arg(hops).arg(hops == 1 ? QStringLiteral("Hop") : QStringLiteral("Hops"));
}

QList<PathItem> FindPathScreenState::pathItemsOf(const QByteArray &hops, const QList<Contact> &contacts)
{
    const QList<Contact> repeaters = KnownRepeaters::repeatersOf(contacts);
    QList<PathItem> items;
    // One item per byte, in path order and with repeats, even if no stored repeater matches, so
    // the list's size is the hop count given to getPathLabel(). The cast keeps high bytes
    // positive: 0xF0 is 240, not -16 where char is signed.
    for (const char hop : hops)
        items.append({quint8(hop), KnownRepeaters::candidatesOf(repeaters, quint8(hop))});
    return items;
}

// The bytes are taken by value because the coroutine is suspended while contacts are read and a
// caller's reference could end meanwhile.
QCoro::Task<QList<PathItem>> FindPathScreenState::getPathList(QByteArray hops)
{
    QList<Contact> contacts;
    if (std::shared_ptr<Database> database = DatabaseManager::database()) {
        QCoro::Task<QList<Contact>> reading = database->getContacts();
        contacts = co_await std::move(reading);
    }
    co_return pathItemsOf(hops, contacts);
}

void FindPathScreenState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<> FindPathScreenState::findPath()
{
    // Busy is tested and set before the first wait, so a second press during a running request
    // ends here.
    if (m_busy || !m_contact)
        co_return;
    setBusy(true);
    QPointer<FindPathScreenState> self(this);
    const Contact opened = *m_contact;
    std::exception_ptr failure;
    try {
        const qint64 start = TimeUtil::getCurrentTimestampMilliseconds();
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<PathDiscoveryResponsePush> discovering = connection.sendDiscoveryRequest(opened.publicKey, m_closing.token());
        const PathDiscoveryResponsePush response = co_await std::move(discovering);
        // Taken before the repeaters are looked up, so the duration covers the request alone.
        const qint64 end = TimeUtil::getCurrentTimestampMilliseconds();
        QCoro::Task<QList<PathItem>> listingOut = getPathList(response.getOutPath());
        QList<PathItem> outbound = co_await std::move(listingOut);
        QCoro::Task<QList<PathItem>> listingIn = getPathList(response.getInPath());
        QList<PathItem> inbound = co_await std::move(listingIn);
        // A closed screen skips only the display; the path is still written to the radio below.
        // Because showing comes first, the hops stay visible if that write fails.
        if (self) {
            self->m_duration = end - start;
            self->m_lastResponse = response;
            self->m_outbound = std::move(outbound);
            self->m_inbound = std::move(inbound);
            self->showHops();
        }
        // The radio's record is rewritten whole: build it from the contact as stored now, so a
        // favourite or advert change made while the request waited is not reverted.
        std::optional<Contact> stored;
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            QCoro::Task<std::optional<Contact>> reading = database->getContact(opened.publicKey);
            stored = co_await std::move(reading);
        }
        // Without an open database or a stored contact, the copy taken at the start is used.
        const ContactResponse record = ContactRows::toContactResponse(stored.value_or(opened));
        QList<int> hops;
        for (const char hop : response.getOutPath())
            hops.append(quint8(hop));
        Connection &writingTo = ConnectionManager::instance().connection();
        QCoro::Task<> writing = writingTo.setContactPath(record, hops);
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Shown detached, so busy ends without waiting for the dialog.
    if (failure)
        detachTask(DialogUtil::showErrorException(failure, QStringLiteral("Error")), QStringLiteral("a path finding's failure"));
    if (self)
        self->setBusy(false);
}

void FindPathScreenState::findPressed() { detachTask(findPath(), QStringLiteral("path finding")); }

namespace {
QList<QVariantMap> hopRows(const QList<PathItem> &items, qsizetype firstNumber)
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < items.size(); ++i) {
        rows.append(KnownRepeaters::hopRow(int(i), items.at(i).hash, items.at(i).repeaters,
                                           QStringLiteral("Hop %1 \u2022 Repeated the packet").arg(firstNumber + i)));
    }
    return rows;
}
} // namespace

// Hop numbers run on from the way out to the way back: with 2 outbound and 3 inbound hops, the
// inbound rows read Hop 3 to Hop 5. The closing signal also refreshes the duration and labels, so
// findPath() assigns those members before calling this.
void FindPathScreenState::showHops()
{
    m_outboundRows.setRows(hopRows(m_outbound, 1));
    m_inboundRows.setRows(hopRows(m_inbound, m_outbound.size() + 1));
    Q_EMIT changed();
}

void FindPathScreenState::openOutbound(int index)
{
    if (index < 0 || index >= m_outbound.size())
        return;
    detachTask(KnownRepeatersBottomSheet::open(m_outbound[index].repeaters), QStringLiteral("the known repeaters"));
    showHops();
}

// The index counts within the return list, not by the number shown: after 2 outbound hops, the row
// "Hop 3" has index 0.
void FindPathScreenState::openInbound(int index)
{
    if (index < 0 || index >= m_inbound.size())
        return;
    detachTask(KnownRepeatersBottomSheet::open(m_inbound[index].repeaters), QStringLiteral("the known repeaters"));
    showHops();
}
