/*
 * Lets the user pick repeaters on a map, traces the radio path along them and back, and draws the
 * SNR of each segment. Contacts arrive through a subscription and taps append to m_picks; redraw()
 * turns both, with the trace labels, into the two row models, and changed() has the view read the
 * polylines again. A trace takes a number from the shared generation counter, which
 * cancelPressed() and clear() also raise, and its result counts only while that number is current.
 * Coroutines that use the screen after a wait hold a QPointer, since it may be destroyed
 * meanwhile.
 */
#include "trace_path_map_screen_state.h"

#include "radio/connection/connection.h"
#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/map/map_position_sheet.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/map/map_widget_state.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QColor>
#include <QSet>

#include <chrono>

using namespace std::chrono_literals;

namespace {
const QString errorTitle = QStringLiteral("Error");

// Started detached: the caller goes on at once, so a trace does not stay busy until the user has
// dismissed the message.
void showError(const QString &text)
{
    detachTask(DialogUtil::showErrorMessage(text, errorTitle), QStringLiteral("a map trace's message"));
}

void showInfo(const QString &text, const std::optional<QString> &title = std::nullopt,
              std::optional<std::chrono::milliseconds> duration = std::nullopt)
{
    detachTask(DialogUtil::showInfoMessage(text, title, duration), QStringLiteral("a map trace's message"));
}

QString snrText(double snr) { return QString::number(snr, 'f', 2) + QStringLiteral("dB"); }

QVariantMap lineOf(const GeoPosition &a, const GeoPosition &b)
{
    const QVariantList points{QVariantMap{{QStringLiteral("latitude"), a.latitude}, {QStringLiteral("longitude"), a.longitude}},
                              QVariantMap{{QStringLiteral("latitude"), b.latitude}, {QStringLiteral("longitude"), b.longitude}}};
    return {{QStringLiteral("points"), points},
            {QStringLiteral("color"), QColor::fromRgba(TracePathMapScreenState::lineColour)},
            {QStringLiteral("width"), 5},
            {QStringLiteral("borderWidth"), 2},
            {QStringLiteral("dashed"), true}};
}

QString hopEnd(const QString &label, const Contact &contact)
{
    const QString hash = contact.publicKey.isEmpty() ? QStringLiteral("??") : KnownRepeaters::hashText(quint8(contact.publicKey.at(0)));
    return label + QStringLiteral(": <") + hash + QStringLiteral("> ") + KnownRepeaters::displayName(contact);
}
} // namespace

QString TracePathMapScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("TracePathMapScreen")); }

QCoro::Task<std::optional<QVariant>> TracePathMapScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("TracePathMapScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

// Both models are children of this object, which deletes them. Their role names must match the
// keys that markerRow() and redraw() write into the rows.
TracePathMapScreenState::TracePathMapScreenState(QObject *parent)
    : FittedMapState(parent),
      m_markers(new RowsModel({"key", "name", "contactType", "latitude", "longitude", "backgroundColour",
                               "hasBackgroundColour", "contactIconText", "labelBackgroundColour"},
                              this)),
      m_labels(new RowsModel({"key", "text", "latitude", "longitude", "below"}, this))
{
}

// The delivery callback captures this, so the subscription is cancelled before any member is
// destroyed.
TracePathMapScreenState::~TracePathMapScreenState() { m_subscription.cancel(); }

bool TracePathMapScreenState::passesFilter(const Contact &contact, const QStringList &filter)
{
    // The own node passes even an empty filter. A contact that is no chat, repeater or room passes
    // only under "all".
    if (filter.contains(QStringLiteral("all")) || contact.id == -1)
        return true;
    switch (contact.type) {
    case Constants::advTypes.chat: return filter.contains(QStringLiteral("chat"));
    case Constants::advTypes.repeater: return filter.contains(QStringLiteral("repeater"));
    case Constants::advTypes.room: return filter.contains(QStringLiteral("room"));
    default: return false;
    }
}

QList<int> TracePathMapScreenState::getSelectedContactIndexes(const Contact &contact) const
{
    QList<int> indexes;
    for (qsizetype i = 0; i < m_picks.size(); ++i)
        if (m_picks.at(i) == contact)
            indexes.append(int(i));
    return indexes;
}

// With the picks A, B, A the label of A is "1|3" and that of B "2". markerRow() takes an empty
// label to mean that the contact is not picked.
QString TracePathMapScreenState::getSelectedContactLabel(const Contact &contact) const
{
    QStringList places;
    for (int index : getSelectedContactIndexes(contact))
        places.append(QString::number(index + 1));
    return places.join(QLatin1Char('|'));
}

// The positions the map is fitted to. Only the filter decides here: hiding the nodes with
// m_showNodes does not change the result.
QList<GeoPosition> TracePathMapScreenState::getAllContactPositions() const
{
    QList<Contact> shown = m_contacts;
    shown.removeIf([this](const Contact &contact) { return !passesFilter(contact, m_filter); });
    return MapRows::positionsOf(shown);
}

std::optional<Contact> TracePathMapScreenState::getSelfContact() const
{
    for (const Contact &contact : m_contacts)
        if (contact.id == -1)
            return contact;
    return std::nullopt;
}

// The pointer leads into m_contacts or m_picks and holds only until that list changes. Current
// contacts are searched first, so a pick's older copy is used only when no current contact has the
// key.
const Contact *TracePathMapScreenState::contactOf(const QString &key) const
{
    for (const Contact &contact : m_contacts)
        if (MapWidgetState::keyOf(contact) == key)
            return &contact;
    // A pick whose row has changed since stays on the map as it was picked.
    for (const Contact &contact : m_picks)
        if (MapWidgetState::keyOf(contact) == key)
            return &contact;
    return nullptr;
}

void TracePathMapScreenState::componentComplete() { detachTask(open(), QStringLiteral("the map trace")); }

QCoro::Task<> TracePathMapScreenState::open()
{
    QPointer<TracePathMapScreenState> self(this);
    QCoro::Task<> loading = loadPreferences();
    // The stored filter is loaded before the subscription starts, so the first contacts delivered
    // are already drawn by it and not by the initial "repeater".
    co_await std::move(loading);
    if (self)
        self->initContactsSubscription();
}

QCoro::Task<> TracePathMapScreenState::loadPreferences()
{
    QPointer<TracePathMapScreenState> self(this);
    QCoro::Task<QStringList> reading = readOrDefault(Preferences::filterTracePathMapContactsBy());
    const QStringList filter = co_await std::move(reading);
    // The screen may have closed during the read. From here on members are reached through self,
    // as this could dangle.
    if (!self)
        co_return;
    self->m_filter = filter;
    self->redraw();
}

void TracePathMapScreenState::initContactsSubscription()
{
    // Also called by refresh() and setAsMyPosition(), which replaces the held subscription. Each
    // delivery swaps the whole contact list but leaves m_picks alone, so picks survive an update.
    m_subscription = MapWidgetState::watchContactsWithOwnNode(this, [this](QList<Contact> rows) {
        m_contacts = std::move(rows);
        onDelivered();
    });
}

QVariantMap TracePathMapScreenState::markerRow(const Contact &contact, const GeoPosition &position) const
{
    const bool own = contact.id == -1;
    const QString picked = own ? QString() : getSelectedContactLabel(contact);
    // backgroundColour is filled in for every row, so this flag tells the view whether to use it:
    // an unpicked node carries pickedColour with the flag false. The own node is coloured but
    // never numbered.
    const bool coloured = own || !picked.isEmpty();
    return {{QStringLiteral("key"), MapWidgetState::keyOf(contact)},
            {QStringLiteral("name"), KnownRepeaters::displayName(contact)},
            {QStringLiteral("contactType"), contact.type},
            {QStringLiteral("latitude"), position.latitude},
            {QStringLiteral("longitude"), position.longitude},
            {QStringLiteral("backgroundColour"), QColor::fromRgba(own ? ownColour : pickedColour)},
            {QStringLiteral("hasBackgroundColour"), coloured},
            {QStringLiteral("contactIconText"), picked},
            {QStringLiteral("labelBackgroundColour"), QColor::fromRgba(own ? ownColour : ContactUtil::nonChatColour)}};
}

void TracePathMapScreenState::redraw()
{
    // One marker per node, in the layers' order (later on top): the pickable nodes, the picks, the own node.
    const std::optional<Contact> own = getSelfContact();
    // Keys of the picks, so that the loop over the contacts can leave them out; they are added
    // after it and would otherwise get two markers.
    QSet<QString> onTop;
    for (const Contact &contact : std::as_const(m_picks))
        onTop.insert(MapWidgetState::keyOf(contact));
    QList<Contact> drawn;
    // Hiding the nodes affects only those not picked: the picks and the own node are drawn
    // regardless, and neither is subject to the filter.
    if (m_showNodes)
        for (const Contact &contact : std::as_const(m_contacts))
            if (contact.id != -1 && !onTop.contains(MapWidgetState::keyOf(contact)) && passesFilter(contact, m_filter))
                drawn.append(contact);
    // A repeater picked twice gets one marker, at its first place in the order; its label already
    // names both places.
    QSet<QString> picked;
    for (const Contact &contact : std::as_const(m_picks))
        if (!picked.contains(MapWidgetState::keyOf(contact))) {
            picked.insert(MapWidgetState::keyOf(contact));
            drawn.append(contact);
        }
    if (own)
        drawn.append(*own);
    QList<QVariantMap> markerRows;
    for (const auto &[contact, position] : MapRows::placed(drawn))
        markerRows.append(markerRow(contact, position));
    m_markers->setRows(markerRows);

    QList<QVariantMap> labelRows;
    for (qsizetype k = 0; k < m_traceLabels.size(); ++k) {
        const TraceLabel &label = m_traceLabels.at(k);
        // The key is the segment's index, the number labelTapped() and hopMessage() expect.
        labelRows.append({{QStringLiteral("key"), int(k)},
                          {QStringLiteral("text"), label.text},
                          {QStringLiteral("latitude"), label.position.latitude},
                          {QStringLiteral("longitude"), label.position.longitude},
                          {QStringLiteral("below"), label.below}});
    }
    m_labels->setRows(labelRows);
    // The polylines have no model of their own: the view reads them again on this signal, so
    // changes to the lines must end in it.
    Q_EMIT changed();
}

QVariantList TracePathMapScreenState::polylines() const
{
    QVariantList lines;
    for (const auto &[a, b] : m_plannedLines)
        lines.append(lineOf(a, b));
    // A segment with an end that has no position is left out of the lines, though it keeps its
    // entry in m_segments and its label.
    for (const PathTraceItem &segment : m_segments) {
        const std::optional<GeoPosition> from = ContactUtil::getPosition(segment.from);
        const std::optional<GeoPosition> to = ContactUtil::getPosition(segment.to);
        if (from && to)
            lines.append(lineOf(*from, *to));
    }
    return lines;
}

// Joins neighbours only. A node without a position leaves a gap on both sides and is not bridged:
// for A, B, C with B unplaced, no line is added. A path of fewer than two nodes adds none.
void TracePathMapScreenState::drawPathBetweenContacts(const QList<Contact> &path)
{
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        const std::optional<GeoPosition> a = ContactUtil::getPosition(path.at(i));
        const std::optional<GeoPosition> b = ContactUtil::getPosition(path.at(i + 1));
        if (a && b)
            m_plannedLines.append({*a, *b});
    }
}

void TracePathMapScreenState::pick(const Contact &contact)
{
    if (contact.id == -1) {
        showInfo(QStringLiteral("This is your companion radio position."), KnownRepeaters::displayName(contact));
        return;
    }
    if (contact.type != Constants::advTypes.repeater && contact.type != Constants::advTypes.room) {
        showInfo(QStringLiteral("This contact is not a repeater. Only repeaters can be traced. Some room servers may also allow repeating."));
        return;
    }
    // Checked before the repeat rule below, so after the picks A, B, A another tap on A gives the
    // message about two times, not the one about twice in a row.
    if (getSelectedContactIndexes(contact).size() >= 2) {
        showInfo(QStringLiteral("Repeater can only be selected up to 2 times. This is only a UI limitation. It may be improved later."));
        return;
    }
    if (!m_picks.isEmpty() && m_picks.last() == contact) {
        showInfo(QStringLiteral("You can't select the same repeater twice in a row."));
        return;
    }
    m_picks.append(contact);
    // The planned lines are rebuilt from scratch, because the last one leads back to the own node
    // and moves with each pick. An earlier trace's segments and labels are kept.
    m_plannedLines.clear();
    QList<Contact> path;
    // With the own node known, the picks A and B give three lines: own to A, A to B and B to own.
    // Without it only A to B is drawn.
    const std::optional<Contact> own = getSelfContact();
    if (own)
        path.append(*own);
    path.append(m_picks);
    if (own)
        path.append(*own);
    drawPathBetweenContacts(path);
    redraw();
}

std::optional<QList<PathTraceItem>> TracePathMapScreenState::segmentsOf(const Contact &own, const QList<Contact> &picks,
                                                                       const TraceDataPush &reply)
{
    // More values than picks are accepted and the surplus is ignored; with fewer, some segment
    // would have no SNR.
    if (picks.isEmpty() || reply.pathSnrs.size() < picks.size())
        return std::nullopt;
    QList<PathTraceItem> segments;
    // The reply counts SNR in quarters of a dB. With picks A and B, pathSnrs 20 and -6 and lastSnr
    // 29, the segments are own to A at 5 dB, A to B at -1.5 dB and B to own at 7.25 dB. The way
    // home takes lastSnr, not an entry of pathSnrs.
    segments.append({own, picks.first(), reply.pathSnrs.at(0) / 4.0});
    for (qsizetype i = 1; i < picks.size(); ++i)
        segments.append({picks.at(i - 1), picks.at(i), reply.pathSnrs.at(i) / 4.0});
    segments.append({picks.last(), own, reply.lastSnr / 4.0});
    return segments;
}

QList<TraceLabel> TracePathMapScreenState::labelsOf(const QList<PathTraceItem> &segments)
{
    QList<TraceLabel> labels;
    for (qsizetype k = 0; k < segments.size(); ++k) {
        const PathTraceItem &segment = segments.at(k);
        // A missing position falls back to a default one instead of skipping the segment, so
        // labels and segments keep the same indexes, on which hopMessage() relies.
        const GeoPosition from = ContactUtil::getPosition(segment.from).value_or(GeoPosition{});
        const GeoPosition to = ContactUtil::getPosition(segment.to).value_or(GeoPosition{});
        // Two segments between the same nodes share a midpoint, so the one coming back goes below
        // to keep both chips readable. For the picks A, B, A the segments are own-A, A-B, B-A and
        // A-own, and the last two lie below.
        bool below = false;
        for (qsizetype j = 0; j < k && !below; ++j)
            below = segments.at(j).from == segment.to && segments.at(j).to == segment.from;
        labels.append({snrText(segment.snr),
                       GeoPosition{(from.latitude + to.latitude) / 2, (from.longitude + to.longitude) / 2}, below,
                       ContactUtil::getDistanceBetween(from, to)});
    }
    return labels;
}

std::optional<std::pair<QString, QString>> TracePathMapScreenState::hopMessage(int segment) const
{
    // The text needs the segment and its label, so the index must fit both lists. This also covers
    // a tap that arrives after clear() has emptied them.
    if (segment < 0 || segment >= m_segments.size() || segment >= m_traceLabels.size())
        return std::nullopt;
    const PathTraceItem &item = m_segments.at(segment);
    // Hops are numbered from 0: "Hop 0" is the one leaving the own node.
    const QString title = QStringLiteral("Hop %1 \u2022 SNR %2").arg(segment).arg(snrText(item.snr));
    const QString text = QStringList{hopEnd(QStringLiteral("From"), item.from), hopEnd(QStringLiteral("To"), item.to),
                                     QStringLiteral("Distance: ") + m_traceLabels.at(segment).distance}
                             .join(QLatin1Char('\n'));
    return std::pair{title, text};
}

QCoro::Task<> TracePathMapScreenState::tracePath()
{
    if (m_busy)
        co_return;
    // This copy of the pointer lives in the coroutine, so the counter can still be compared after
    // the screen is gone.
    const std::shared_ptr<int> generation = m_generation;
    // From 0, a first trace is run 1, a cancel raises the counter to 2 and the next trace is run
    // 3. When the reply to run 1 then arrives, 3 is not 1 and it is dropped.
    const int run = ++*generation;
    m_busy = true;
    // Stays off after the trace too, leaving the picks and the own node in view, until clear() or
    // toggleShowNodes() turns it on.
    m_showNodes = false;
    redraw();
    QPointer<TracePathMapScreenState> self(this);
    std::exception_ptr failure;
    try {
        // One byte per pick, in travel order. The way back is not listed; segmentsOf() adds it
        // from the reply.
        QByteArray path;
        for (const Contact &pick : std::as_const(m_picks))
            path.append(pick.publicKey.left(1));
        const std::optional<Contact> own = getSelfContact();
        if (m_picks.isEmpty()) {
            showError(QStringLiteral("Please select repeaters to trace."));
        } else if (!own || own->advLat == 0 || own->advLon == 0) {
            showError(QStringLiteral("Your companion device must have a valid position to use this path trace tool."));
        } else {
            const qint64 start = TimeUtil::getCurrentTimestampMilliseconds();
            Connection &connection = ConnectionManager::instance().connection();
            QCoro::Task<TraceDataPush> tracing = connection.tracePath(path, m_closing.token());
            const TraceDataPush reply = co_await std::move(tracing);
            const qint64 end = TimeUtil::getCurrentTimestampMilliseconds();
            // Both tests are needed: the counter shows whether the run was cancelled, cleared or
            // overtaken, and self whether there is still a screen to write to.
            if (*generation == run && self) {
                // Picks added while the trace ran are not in the reply: it cannot fill their segments.
                const std::optional<QList<PathTraceItem>> segments = segmentsOf(*own, self->m_picks, reply);
                // Caught just below, so it is shown like a failure of the trace itself and the
                // segments and labels of an earlier trace stay as they were.
                if (!segments)
                    throw QuorvaneError(QStringLiteral("The trace reply does not match the selected repeaters. Run the trace again."));
                self->m_segments = *segments;
                self->m_traceLabels = labelsOf(*segments);
                self->redraw();
                showInfo(QStringLiteral("Duration: %1ms").arg(end - start));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After the screen closed nothing can raise the generation, so its failure still shows.
    if (failure && *generation == run)
        detachTask(DialogUtil::showErrorException(failure, errorTitle), QStringLiteral("a map trace's failure"));
    // A stale run must leave m_busy alone, as a later run may have set it.
    if (self && *generation == run) {
        self->m_busy = false;
        Q_EMIT self->changed();
    }
}

void TracePathMapScreenState::tracePressed() { detachTask(tracePath(), QStringLiteral("a map trace")); }

// The request itself is not stopped; its run just becomes stale, and a new trace may start at
// once. Unlike clear(), this keeps the picks, the lines and an earlier trace.
void TracePathMapScreenState::cancelPressed()
{
    ++*m_generation;
    m_busy = false;
    Q_EMIT changed();
}

// Raising the counter keeps a running trace from writing its segments back into the emptied lists.
// The filter and the contacts stay, and redraw() emits changed().
void TracePathMapScreenState::clear()
{
    ++*m_generation;
    m_busy = false;
    m_showNodes = true;
    m_picks.clear();
    m_plannedLines.clear();
    m_traceLabels.clear();
    m_segments.clear();
    redraw();
}

QCoro::Task<> TracePathMapScreenState::toggleMapContactsFilter(QString value)
{
    if (m_filter.contains(value))
        m_filter.removeAll(value);
    else
        m_filter.append(value);
    // Redrawn before the filter is stored, so the map does not wait for the write. No member is
    // used after that wait, so no QPointer is needed. Once the last value is removed, only the own
    // node and the picks remain.
    redraw();
    QCoro::Task<> storing = Preferences::filterTracePathMapContactsBy().set(m_filter);
    co_await std::move(storing);
}

void TracePathMapScreenState::chooseFilter(const QString &value)
{
    detachTask(toggleMapContactsFilter(value), QStringLiteral("the map trace's filter"));
}

void TracePathMapScreenState::toggleShowNodes()
{
    m_showNodes = !m_showNodes;
    redraw();
}

void TracePathMapScreenState::refresh()
{
    // Comes before the new subscription, so that its deliveries find the fit already cleared.
    clearFitted();
    redraw();
    initContactsSubscription();
}

void TracePathMapScreenState::markerTapped(const QString &key)
{
    if (const Contact *contact = contactOf(key))
        pick(Contact(*contact));
}

void TracePathMapScreenState::markerLongPressed(const QString &key)
{
    if (const Contact *contact = contactOf(key))
        showInfo(ContactUtil::formatPublicKeyShort(contact->publicKey), KnownRepeaters::displayName(*contact));
}

void TracePathMapScreenState::labelTapped(int segment)
{
    if (const auto message = hopMessage(segment))
        showInfo(message->second, message->first, 5s);
}

QCoro::Task<> TracePathMapScreenState::setAsMyPosition(GeoPosition position)
{
    QPointer<TracePathMapScreenState> self(this);
    // The planned lines and the trace start at the old position, so they go first, and a running
    // trace becomes stale. If saving fails, they stay cleared and the contacts are not subscribed
    // anew.
    clear();
    QCoro::Task<> saving = RequestManager::instance().setAdvertLatLong(position);
    co_await std::move(saving);
    if (self)
        self->initContactsSubscription();
}

void TracePathMapScreenState::longPressed(double latitude, double longitude)
{
    QPointer<TracePathMapScreenState> self(this);
    // The sheet may call this after the screen has closed, so it holds a QPointer and then does
    // nothing.
    const auto setPosition = [self](GeoPosition point) {
        if (self)
            detachTask(self->setAsMyPosition(point), QStringLiteral("setting the own position"));
    };
    detachTask(MapPositionSheetState::open(GeoPosition{latitude, longitude}, MapPositionSheetState::positionActions(setPosition)),
               QStringLiteral("the position sheet"));
}
