/*
 * Shows a repeater's neighbours as list rows and as a map, both derived from one neighbour list.
 * An opening is parked under a ticket, taken back when the view sets that ticket, and refreshed by
 * text or paged fetches that share one loading flag. Replacing the list rebuilds the rows at once,
 * while the map is rebuilt by an asynchronous pass that looks contacts up in the database and
 * drops out when a newer pass has started. Database watches keep names and the repeater's own
 * marker current. Coroutines check that the screen still lives before touching it after a wait.
 */
#include "ui/screens/remote/repeater_neighbours_map_screen_state.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/neighbour_lines.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_tile_layer.h"
#include "ui/screens/contacts/contact_screen_state.h"
#include "ui/screens/contacts/screen_arguments.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QColor>
#include <QHash>

#include <algorithm>
#include <chrono>

namespace {
constexpr std::chrono::milliseconds detailsDuration{5000};

QVariantMap point(const GeoPosition &position)
{
    return {{QStringLiteral("latitude"), position.latitude}, {QStringLiteral("longitude"), position.longitude}};
}

// The advert time is in seconds, while the time helper is given milliseconds, hence the factor of
// 1000.
QString heardTitle(const NeighbourInfo &neighbour)
{
    return QStringLiteral("Heard ") + TimeUtil::getTimeAgo(neighbour.getAdvertTimestampSeconds() * 1000);
}

// The stored contact a prefix begins; none when no database is open or the prefix is longer than a key.
QCoro::Task<std::optional<Contact>> contactByPrefix(std::shared_ptr<Database> database, QByteArray prefix)
{
    if (!database)
        co_return std::nullopt;
    try {
        QCoro::Task<std::optional<Contact>> reading = database->getContactByPubKeyPrefix(prefix);
        std::optional<Contact> found = co_await std::move(reading);
        co_return found;
    } catch (...) {
        // A failed read counts as no match, so one bad lookup costs the map a single neighbour and
        // not the whole rebuild.
        co_return std::nullopt;
    }
}
} // namespace

QString RepeaterNeighboursMapScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("RepeaterNeighboursMapScreen")); }

// Only the integer ticket travels through the view's properties; the opening itself waits in the
// parking place until setTicket takes it.
QCoro::Task<std::optional<QVariant>> RepeaterNeighboursMapScreen::open(NeighboursOpening opening)
{
    const int ticket = ScreenArguments<NeighboursOpening>::park(std::move(opening));
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("RepeaterNeighboursMapScreen")));
    return NavigationHost::instance()->push(view, {{QStringLiteral("ticket"), ticket}}, routeName());
}

// The list uses this synchronous match over the watched contacts, so rows can be rebuilt without
// waiting. When several repeaters share a prefix, the first in list order wins; contacts of other
// types are passed over.
std::optional<Contact> NeighbourRows::matchRepeater(const QList<Contact> &contacts, const QByteArray &prefix)
{
    for (const Contact &contact : contacts)
        if (contact.type == Constants::advTypes.repeater && contact.publicKey.startsWith(prefix))
            return contact;
    return std::nullopt;
}

void NeighbourRows::sortNewestFirst(QList<NeighbourInfo> &neighbours)
{
    std::stable_sort(neighbours.begin(), neighbours.end(), [](const NeighbourInfo &a, const NeighbourInfo &b) {
        return a.getAdvertTimestampSeconds() > b.getAdvertTimestampSeconds();
    });
}

// Fixed notation keeps trailing zeros: 7.5 becomes "7.50dB" and -3 becomes "-3.00dB".
QString NeighbourRows::snrText(double snr) { return QString::number(snr, 'f', 2) + QStringLiteral("dB"); }

// In paged mode, 8 entries shown out of 20 give "Showing 8 of 20 neighbours". In text mode neither
// number is used.
QString NeighbourRows::banner(bool paginated, qsizetype shown, int total)
{
    if (!paginated)
        return QStringLiteral("Only 8 recently heard neighbours can be shown.");
    if (total == 0 || shown == 0)
        return QString();
    return QStringLiteral("Showing %1 of %2 neighbours").arg(shown).arg(total);
}

/** Sets the loading flag and clears it however the fetch ends, while the screen lives. */
class RepeaterNeighboursMapScreenState::LoadingScope
{
public:
    explicit LoadingScope(RepeaterNeighboursMapScreenState *state) : m_state(state)
    {
        // The flag is raised before the fetch first suspends, so a second fetch started meanwhile
        // sees it and returns at once.
        state->m_loading = true;
        Q_EMIT state->loadingChanged();
    }
    ~LoadingScope()
    {
        // The coroutine holding this scope can outlive the screen; the guarded pointer is null by
        // then and there is no flag left to clear.
        if (!m_state)
            return;
        m_state->m_loading = false;
        Q_EMIT m_state->loadingChanged();
    }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    QPointer<RepeaterNeighboursMapScreenState> m_state;
};

// The role names given to the row model must match the keys that rebuildRows writes into each row.
RepeaterNeighboursMapScreenState::RepeaterNeighboursMapScreenState(QObject *parent)
    : QObject(parent),
      m_tileLayer(MapConstants::map().openStreetMap.toVariant()),
      m_rows({"key", "name", "matched", "prefixText", "heardText", "snr"}, this)
{
}

void RepeaterNeighboursMapScreenState::setTicket(int ticket)
{
    // The ticket is stored before opening because openingChanged, emitted by open, is also the
    // notification for the ticket property. If nothing is parked under the ticket, the state stays
    // as it was.
    m_ticket = ticket;
    if (const std::optional<NeighboursOpening> opening = ScreenArguments<NeighboursOpening>::take(ticket))
        open(*opening);
}

void RepeaterNeighboursMapScreenState::open(const NeighboursOpening &opening)
{
    m_publicKey = opening.publicKey;
    m_paginated = opening.paginated;
    // Text mode carries no total, so it falls back to 0; the banner and the load-more condition
    // read it in paged mode only.
    m_total = opening.total.value_or(0);
    m_neighbours = opening.neighbours;
    rebuildRows();
    Q_EMIT openingChanged();
    Q_EMIT neighboursChanged();
}

void RepeaterNeighboursMapScreenState::setMap(MapView *map)
{
    if (m_map == map)
        return;
    // The old map's size signals are dropped first, otherwise resizing a replaced map would still
    // trigger a fit on the new one.
    disconnect(m_mapWidth);
    disconnect(m_mapHeight);
    m_map = map;
    if (map) {
        const auto retry = [this] {
            // Resizes refit the camera only while a fit is owed. Once one has succeeded, later
            // size changes leave the user's view alone.
            if (m_fitPending)
                fitMapToContacts();
        };
        m_mapWidth = connect(map, &QQuickItem::widthChanged, this, retry);
        m_mapHeight = connect(map, &QQuickItem::heightChanged, this, retry);
    }
    Q_EMIT mapChanged();
}

// Empty until the contact watch has delivered the repeater's stored row, and empty again if that
// row goes away.
QString RepeaterNeighboursMapScreenState::subtitle() const
{
    return m_repeater ? KnownRepeaters::displayName(*m_repeater) : QString();
}

QVariantMap RepeaterNeighboursMapScreenState::ownMarker() const
{
    if (!m_repeater)
        return {};
    const std::optional<GeoPosition> position = ContactUtil::getPosition(*m_repeater);
    if (!position)
        return {};
    QVariantMap marker = point(*position);
    marker.insert(QStringLiteral("name"), KnownRepeaters::displayName(*m_repeater));
    return marker;
}

void RepeaterNeighboursMapScreenState::setShowSnrLabels(bool show)
{
    if (show == m_showSnrLabels)
        return;
    m_showSnrLabels = show;
    Q_EMIT optionsChanged();
}

void RepeaterNeighboursMapScreenState::setShowNameLabels(bool show)
{
    if (show == m_showNameLabels)
        return;
    m_showNameLabels = show;
    Q_EMIT optionsChanged();
}

void RepeaterNeighboursMapScreenState::setTileLayer(const QVariant &layer)
{
    m_tileLayer = layer;
    Q_EMIT optionsChanged();
}

void RepeaterNeighboursMapScreenState::setTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = std::clamp(tab, 0, 1);
    Q_EMIT optionsChanged();
}

// QML calls this after the initial property values are set, so a ticket given there has already
// supplied the key that the watch and the first map build need.
void RepeaterNeighboursMapScreenState::componentComplete()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (database) {
        QPointer<RepeaterNeighboursMapScreenState> self(this);
        m_repeaterSubscription = database->watchContact(m_publicKey, [self](const std::optional<Contact> &contact) {
            // The callbacks capture a guarded pointer instead of this, so a delivery after the
            // screen's destruction is ignored.
            if (!self)
                return;
            self->m_repeater = contact;
            Q_EMIT self->contactsChanged();
        });
        m_contactsSubscription = database->watchContacts([self](const QList<Contact> &contacts) {
            if (!self)
                return;
            self->m_allContacts = contacts;
            // A contact change can alter names and matches, so the rows are rebuilt although the
            // neighbour list is the same. The map is not rebuilt here; it waits for the next init.
            self->rebuildRows();
        });
    }
    detachTask(init(), QStringLiteral("the neighbours map"));
}

// The one path for replacing the list after opening: rows are rebuilt before neighboursChanged, so
// listeners see count, banner and rows in step. It leaves the map alone, so callers follow up with
// init.
void RepeaterNeighboursMapScreenState::setNeighbours(QList<NeighbourInfo> neighbours)
{
    m_neighbours = std::move(neighbours);
    rebuildRows();
    Q_EMIT neighboursChanged();
}

void RepeaterNeighboursMapScreenState::rebuildRows()
{
    QList<QVariantMap> rows;
    QHash<QString, int> seen;
    for (const NeighbourInfo &neighbour : std::as_const(m_neighbours)) {
        const QString hex = HexUtil::bytesToHex(neighbour.pubKeyPrefix);
        const std::optional<Contact> match = NeighbourRows::matchRepeater(m_allContacts, neighbour.pubKeyPrefix);
        // A prefix listed twice still makes two rows.
        const int repeat = seen[hex]++;
        // The counter is read before it is raised: the first row for prefix "a1b2" has repeat 0
        // and key "a1b2", the second has repeat 1 and key "a1b2#1". Keys stay unique within the
        // list.
        rows << QVariantMap{{QStringLiteral("key"), repeat ? hex + QLatin1Char('#') + QString::number(repeat) : hex},
                            {QStringLiteral("name"), match ? KnownRepeaters::displayName(*match) : QStringLiteral("<Unknown Repeater>")},
                            {QStringLiteral("matched"), bool(match)},
                            {QStringLiteral("prefixText"), QLatin1Char('<') + hex + QStringLiteral("...>")},
                            {QStringLiteral("heardText"), heardTitle(neighbour)},
                            {QStringLiteral("snr"), neighbour.snr}};
    }
    m_rows.setRows(rows);
}

QCoro::Task<std::optional<QString>> RepeaterNeighboursMapScreenState::ask(QString command, OnceTaken onceTaken)
{
    // Key and stop token are copied before the wait, and no member is used after it. A removal can
    // therefore finish and report its outcome even when the screen has been destroyed.
    const QByteArray key = m_publicKey;
    const std::stop_token closing = m_closing.token();
    std::exception_ptr failure;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<QString> running = connection.runCliCommand(key, command, Connection::cliExtraMillis, closing, onceTaken);
        QString reply = co_await std::move(running);
        co_return reply;
    } catch (...) {
        // C++ does not allow co_await inside a catch block, so the exception is kept here and its
        // dialog is awaited after the block.
        failure = std::current_exception();
    }
    // A fetch whose screen is gone has nobody to tell; a removal's outcome is told.
    if (closing.stop_requested() && onceTaken == OnceTaken::StopEnds)
        co_return std::nullopt;
    QCoro::Task<> shown = DialogUtil::showErrorException(failure);
    co_await std::move(shown);
    co_return std::nullopt;
}

// The mode is fixed by the opening: a paged screen starts again from its first page, a text screen
// repeats its command.
QCoro::Task<> RepeaterNeighboursMapScreenState::reloadNeighbours()
{
    if (m_paginated)
        return getNeighboursPaginated(true);
    return getNeighbours();
}

QCoro::Task<> RepeaterNeighboursMapScreenState::getNeighbours()
{
    if (m_loading)
        co_return;
    QPointer<RepeaterNeighboursMapScreenState> self(this);
    const LoadingScope loading(this);
    const QString command = QStringLiteral("neighbors");
    QCoro::Task<std::optional<QString>> asking = ask(command, OnceTaken::StopEnds);
    const std::optional<QString> answer = co_await std::move(asking);
    // A missing answer needs no message here, because ask has already dealt with the failure.
    if (!self || !answer)
        co_return;
    const QString reply = *answer;
    // Only the comparisons use the lowered copy; the parser gets the reply in its original case.
    const QString lowered = reply.toLower();
    if (lowered.startsWith(QLatin1String("unknown"))) {
        QCoro::Task<> shown =
            DialogUtil::showErrorMessage(QStringLiteral("The neighbours feature is not supported by the firmware on this repeater."));
        co_await std::move(shown);
        co_return;
    }
    // A reply starting with "-none-" is a valid empty result and clears the list; other replies
    // are parsed as neighbour lines.
    setNeighbours(lowered.startsWith(QLatin1String("-none-")) ? QList<NeighbourInfo>() : NeighbourLines::parse(reply));
    // The map is rebuilt while the loading scope is still alive, so a new fetch is refused until
    // both the list and the map are done.
    QCoro::Task<> rebuilt = init();
    co_await std::move(rebuilt);
}

// startOver requests from offset 0 and replaces the list when the page arrives; without it the
// page is appended. reset also empties the list before the request, so entries in the old order
// are not shown meanwhile, and a failed request then leaves the list empty.
QCoro::Task<> RepeaterNeighboursMapScreenState::getNeighboursPaginated(bool startOver, bool reset)
{
    if (m_loading)
        co_return;
    QPointer<RepeaterNeighboursMapScreenState> self(this);
    const LoadingScope loading(this);
    if (reset)
        setNeighbours({});
    const QByteArray key = m_publicKey;
    // The next page begins after the entries already held: with 8 in the list, the request uses
    // offset 8.
    const int offset = startOver ? 0 : int(m_neighbours.size());
    const int order = m_order;
    std::exception_ptr failure;
    RepeaterNeighboursResponse page;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<RepeaterNeighboursResponse> asking = connection.getNeighbours(key, offset, order, m_closing.token());
        page = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
        co_return;
    }
    // The list is read again after the wait, so a removal that completed during the request is not
    // undone by the append.
    QList<NeighbourInfo> next = startOver ? QList<NeighbourInfo>() : m_neighbours;
    for (const RepeaterNeighbourItem &item : std::as_const(page.neighbours))
        next.append(NeighbourInfo::fromItem(item));
    // The total is set before setNeighbours, whose neighboursChanged signal also announces total,
    // banner and load-more state. The other way round, listeners would read the old total.
    m_total = page.totalNeighboursCount;
    setNeighbours(next);
    QCoro::Task<> rebuilt = init();
    co_await std::move(rebuilt);
}

QCoro::Task<> RepeaterNeighboursMapScreenState::loadMore() { return getNeighboursPaginated(false); }

void RepeaterNeighboursMapScreenState::chooseOrder(int order)
{
    // The order is clamped to 0 to 3, so a choice of 7 is recorded as 3.
    m_order = std::clamp(order, 0, 3);
    Q_EMIT orderChanged();
    detachTask(getNeighboursPaginated(true, true), QStringLiteral("the neighbours in a new order"));
}

// The neighbour is taken by value because the list it came from can be replaced while the command
// runs. This does not look at the loading flag, so it can overlap a fetch.
QCoro::Task<> RepeaterNeighboursMapScreenState::removeNeighbour(NeighbourInfo neighbour)
{
    QPointer<RepeaterNeighboursMapScreenState> self(this);
    const QString command = QStringLiteral("neighbor.remove ") + HexUtil::bytesToHex(neighbour.pubKeyPrefix);
    QCoro::Task<std::optional<QString>> asking = ask(command, OnceTaken::AnswerKept);
    const std::optional<QString> reply = co_await std::move(asking);
    if (!reply)
        co_return;
    // Any reply not beginning with "OK" is shown to the user as the error text, and the list is
    // left unchanged.
    if (!reply->startsWith(QLatin1String("OK"))) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*reply);
        co_await std::move(shown);
        co_return;
    }
    // The task starts running when it is created, so the message appears without waiting for the
    // list update; it is awaited last. It is shown even if the screen has gone.
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Neighbour has been removed"));
    if (self) {
        // The total drops together with the entry, so 8 of 20 becomes 7 of 19, and it never goes
        // below 0. It is lowered before setNeighbours announces the change.
        if (m_paginated)
            m_total = std::max(0, m_total - 1);
        QList<NeighbourInfo> next = m_neighbours;
        // The entry itself: the list may have changed while the command ran.
        const qsizetype at = next.indexOf(neighbour);
        // If a fetch has already replaced the list and the entry is no longer in it, there is
        // nothing to take out.
        if (at >= 0)
            next.removeAt(at);
        setNeighbours(next);
        detachTask(init(), QStringLiteral("the neighbours map"));
    }
    co_await std::move(shown);
}

QCoro::Task<> RepeaterNeighboursMapScreenState::init()
{
    QPointer<RepeaterNeighboursMapScreenState> self(this);
    // Each pass takes a new number and compares it after every wait. If pass 2 starts while pass 1
    // is reading, pass 1 finds 2 instead of 1 and returns without publishing or emitting initDone.
    const int run = ++m_initRun;
    // Only text mode is sorted here. Paged mode must keep the repeater's order, since the list
    // size serves as the offset of the next page.
    if (!m_paginated) {
        QList<NeighbourInfo> sorted = m_neighbours;
        NeighbourRows::sortNewestFirst(sorted);
        // An already sorted list is not set again, which spares a row rebuild and a signal.
        if (sorted != m_neighbours)
            setNeighbours(sorted);
    }
    // The old lines are removed before the first wait, so they do not linger while contacts are
    // being looked up.
    m_lines.clear();
    Q_EMIT mapContentsChanged();

    std::shared_ptr<Database> database = DatabaseManager::database();
    std::optional<Contact> repeater;
    if (database) {
        try {
            QCoro::Task<std::optional<Contact>> reading = database->getContact(m_publicKey);
            repeater = co_await std::move(reading);
        } catch (...) {
            repeater.reset();
        }
    }
    // The guarded pointer is tested first because m_initRun is itself a member and may only be
    // read while the screen exists.
    if (!self || run != m_initRun)
        co_return;
    const std::optional<GeoPosition> repeaterPosition = repeater ? ContactUtil::getPosition(*repeater) : std::nullopt;
    // Every line ends at the repeater, so without its position there is nothing to draw to; the
    // pass ends here without moving the camera.
    if (!repeaterPosition) {
        Q_EMIT initDone();
        co_return;
    }

    QList<Contact> mapContacts;
    QList<Matched> matched;
    QVariantList markers, labels, lines;
    // A copy is walked because the loop suspends on each lookup, and a removal or fetch may
    // replace the member list in between.
    const QList<NeighbourInfo> neighbours = m_neighbours;
    for (const NeighbourInfo &neighbour : neighbours) {
        QCoro::Task<std::optional<Contact>> looking = contactByPrefix(database, neighbour.pubKeyPrefix);
        const std::optional<Contact> contact = co_await std::move(looking);
        if (!self || run != m_initRun)
            co_return;
        // The prefix lookup is not limited to repeaters, so the type is checked on its result.
        if (!contact || contact->type != Constants::advTypes.repeater)
            continue;
        const std::optional<GeoPosition> position = ContactUtil::getPosition(*contact);
        if (!position)
            continue;
        // The index is the place in the matched list, not the row in the neighbour list. If the
        // first neighbour has no position and the second has one, the second gets index 0. Taps on
        // markers and labels pass this number back.
        const int index = int(matched.size());
        mapContacts.append(*contact);
        matched.append({*contact, neighbour});
        lines << QVariantMap{{QStringLiteral("points"), QVariantList{point(*position), point(*repeaterPosition)}},
                             {QStringLiteral("color"), QColor::fromRgba(lineColour)},
                             {QStringLiteral("width"), 5},
                             {QStringLiteral("borderWidth"), 2},
                             {QStringLiteral("dashed"), true}};
        QVariantMap marker = point(*position);
        marker.insert(QStringLiteral("key"), HexUtil::bytesToHex(contact->publicKey));
        marker.insert(QStringLiteral("name"), KnownRepeaters::displayName(*contact));
        marker.insert(QStringLiteral("index"), index);
        markers << marker;
        // The label sits halfway along the line, as the plain average of both ends: latitudes 10
        // and 14 put it at 12.
        QVariantMap label = point(GeoPosition{(position->latitude + repeaterPosition->latitude) / 2,
                                              (position->longitude + repeaterPosition->longitude) / 2});
        label.insert(QStringLiteral("text"), NeighbourRows::snrText(neighbour.snr));
        label.insert(QStringLiteral("index"), index);
        labels << label;
    }
    // The repeater joins the contacts used for fitting the camera, but not the matched list, so it
    // has no index.
    mapContacts.append(*repeater);
    // Results are gathered in locals and published together with no wait in between, so markers,
    // labels and the matched list they index always come from the same pass.
    m_mapContacts = mapContacts;
    m_matched = matched;
    m_markers = markers;
    m_snrLabels = labels;
    m_lines = lines;
    Q_EMIT mapContentsChanged();
    fitMapToContacts();
    Q_EMIT initDone();
}

void RepeaterNeighboursMapScreenState::fitMapToContacts()
{
    const QList<GeoPosition> positions = MapRows::positionsOf(m_mapContacts);
    if (positions.isEmpty()) {
        // With no positions to show, an owed fit is cancelled as well, so a later resize does not
        // retry it.
        m_fitPending = false;
        return;
    }
    // A map not laid out yet is fitted once it has a size.
    m_fitPending = !MapRows::fitTo(m_map, positions);
}

// Gives "Unknown" when the repeater's row is missing or either side has no position. The
// repeater's side comes from the watched contact, so it follows later position changes.
QString RepeaterNeighboursMapScreenState::distanceToNeighbour(const Contact &contact) const
{
    if (!m_repeater)
        return QStringLiteral("Unknown");
    const std::optional<GeoPosition> from = ContactUtil::getPosition(contact);
    const std::optional<GeoPosition> to = ContactUtil::getPosition(*m_repeater);
    if (!from || !to)
        return QStringLiteral("Unknown");
    return ContactUtil::getDistanceBetween(*from, *to);
}

void RepeaterNeighboursMapScreenState::reloadPressed() { detachTask(reloadNeighbours(), QStringLiteral("reloading the neighbours")); }

void RepeaterNeighboursMapScreenState::loadMorePressed() { detachTask(loadMore(), QStringLiteral("more neighbours")); }

void RepeaterNeighboursMapScreenState::removePressed(int row)
{
    // Rows are built one for one from the neighbour list, so a row number indexes it directly. The
    // check covers a number that no longer fits because the list has shrunk.
    if (row < 0 || row >= m_neighbours.size())
        return;
    detachTask(removeNeighbour(m_neighbours.at(row)), QStringLiteral("removing a neighbour"));
}

void RepeaterNeighboursMapScreenState::rowTapped(int row)
{
    if (row < 0 || row >= m_neighbours.size())
        return;
    // The match is made again at the tap, against the current contacts. A row without a matching
    // repeater opens nothing.
    if (const std::optional<Contact> match = NeighbourRows::matchRepeater(m_allContacts, m_neighbours.at(row).pubKeyPrefix))
        detachTask(ContactScreen::open(match->publicKey), QStringLiteral("a neighbour's contact"));
}

void RepeaterNeighboursMapScreenState::detailsPressed(int matchedIndex)
{
    // The index comes from a marker or label and refers to the matched list, which only a
    // completed init replaces.
    if (matchedIndex < 0 || matchedIndex >= m_matched.size())
        return;
    const Matched &m = m_matched.at(matchedIndex);
    const qint64 heardMs = m.neighbour.getAdvertTimestampSeconds() * 1000;
    const QString text = QStringList{QStringLiteral("SNR: ") + NeighbourRows::snrText(m.neighbour.snr),
                                     QStringLiteral("From: ") + KnownRepeaters::displayName(m.contact),
                                     QStringLiteral("Distance: ") + distanceToNeighbour(m.contact),
                                     TimeUtil::formatTimestampToDateTimeString(heardMs)}
                             .join(QLatin1Char('\n'));
    detachTask(DialogUtil::showInfoMessage(text, heardTitle(m.neighbour), detailsDuration), QStringLiteral("a neighbour's details"));
}

void RepeaterNeighboursMapScreenState::markerLongPressed(int matchedIndex)
{
    if (matchedIndex < 0 || matchedIndex >= m_matched.size())
        return;
    const Contact &contact = m_matched.at(matchedIndex).contact;
    detachTask(DialogUtil::showInfoMessage(ContactUtil::formatPublicKeyShort(contact.publicKey), KnownRepeaters::displayName(contact)),
               QStringLiteral("a neighbour's key"));
}

void RepeaterNeighboursMapScreenState::ownMarkerPressed()
{
    // The marker can be pressed only usefully while the repeater's row is known; without it there
    // is no key or name to show.
    if (!m_repeater)
        return;
    detachTask(DialogUtil::showInfoMessage(ContactUtil::formatPublicKeyShort(m_repeater->publicKey),
                                           KnownRepeaters::displayName(*m_repeater)),
               QStringLiteral("the repeater's key"));
}
