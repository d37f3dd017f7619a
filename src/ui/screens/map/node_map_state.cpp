/*
 * Holds the camera start, search text, last-heard flag and clustering flag that the node maps
 * share. A change to the search, a flag or the clock calls redraw(), which the concrete map
 * implements; setRows() then fills both models and emits changed(), so the view updates once per
 * rebuild. Stored choices are read in coroutines that check a QPointer after each wait, because
 * the map may be destroyed meanwhile. The initial centre has to be set before the first fit, or
 * that fit goes to the base class.
 */
#include "ui/screens/map/node_map_state.h"

#include "radio/utils/clock.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

NodeMapState::NodeMapState(QObject *parent)
    : FittedMapState(parent),
      m_markers(new RowsModel({"key", "name", "contactType", "latitude", "longitude", "trailingText", "isSelf"}, this)),
      m_results(new RowsModel({"key", "name", "contactType", "shortKey", "hasPosition"}, this))
{
    // Gives the search field a label before the first redraw; "all" has no branch of its own in
    // searchLabelFor() and takes the Node/Nodes words.
    m_searchLabel = searchLabelFor(0, QStringLiteral("all"));
}

QVariant NodeMapState::initialCentre() const
{
    if (!m_initialCentre)
        return {};
    return QVariantMap{{QStringLiteral("latitude"), m_initialCentre->latitude},
                       {QStringLiteral("longitude"), m_initialCentre->longitude}};
}

void NodeMapState::setInitialCentre(const QVariant &centre)
{
    const QVariantMap map = centre.toMap();
    // Both keys are needed. An undefined value converts to an empty map, so it clears the centre
    // just as a map with one key does.
    if (map.contains(QStringLiteral("latitude")) && map.contains(QStringLiteral("longitude")))
        m_initialCentre = GeoPosition{map.value(QStringLiteral("latitude")).toDouble(),
                                      map.value(QStringLiteral("longitude")).toDouble()};
    else
        m_initialCentre.reset();
    Q_EMIT initialChanged();
}

void NodeMapState::setInitialZoom(double zoom)
{
    // 0 is a valid zoom. A negative number becomes none, and so does NaN, because NaN >= 0 is
    // false; initialZoom() then reads -1.
    m_initialZoom = zoom >= 0 ? std::optional<double>(zoom) : std::nullopt;
    Q_EMIT initialChanged();
}

void NodeMapState::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    // No signal is sent from here: the property notifies through changed(), so redraw() has to
    // reach setRows() for the view to see the new text.
    m_searchText = text;
    redraw();
}

QString NodeMapState::searchLabelFor(qsizetype count, const QString &filterValue)
{
    if (filterValue == QLatin1String("chat"))
        return MapRows::searchLabel(count, QStringLiteral("User"), QStringLiteral("Users"));
    if (filterValue == QLatin1String("repeater"))
        return MapRows::searchLabel(count, QStringLiteral("Repeater"), QStringLiteral("Repeaters"));
    if (filterValue == QLatin1String("room"))
        return MapRows::searchLabel(count, QStringLiteral("Room Server"), QStringLiteral("Room Servers"));
    if (filterValue == QLatin1String("favourite"))
        return MapRows::searchLabel(count, QStringLiteral("Favourite"), QStringLiteral("Favourites"));
    // "all" and any value without a branch above end here.
    return MapRows::searchLabel(count, QStringLiteral("Node"), QStringLiteral("Nodes"));
}

bool NodeMapState::passesTypeFilter(qint64 type, const QString &filterValue)
{
    if (filterValue == QLatin1String("all"))
        return true;
    if (filterValue == QLatin1String("chat"))
        return type == 1;
    if (filterValue == QLatin1String("repeater"))
        return type == 2;
    if (filterValue == QLatin1String("room"))
        return type == 3;
    // An unknown value passes nothing. "favourite" has search words above but is no type, so a map
    // that offers it has to test it before calling this.
    return false;
}

// The parameters are taken by value because the coroutine frame must own them while it waits. It
// completes when the push's task does, and the result is dropped.
QCoro::Task<> NodeMapState::openCentredOn(QString screen, GeoPosition position, double zoom)
{
    const QUrl view(ScreenUtil::viewUrl(screen));
    const QVariantMap properties{
        {QStringLiteral("initialCentre"),
         QVariantMap{{QStringLiteral("latitude"), position.latitude}, {QStringLiteral("longitude"), position.longitude}}},
        {QStringLiteral("initialZoom"), zoom}};
    const QString route = NavigationHost::routeFor(screen);
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, properties, route);
    co_await std::move(pushed);
}

void NodeMapState::startRedrawTimer()
{
    // Last-heard ages advance without a new list.
    m_redrawTimer.setInterval(Clock::scaledMs(redrawMs));
    // Call this once per map: a second call would add a second connection, and each tick would
    // then redraw twice.
    connect(&m_redrawTimer, &QTimer::timeout, this, [this] { redraw(); });
    m_redrawTimer.start();
}

QCoro::Task<> NodeMapState::loadShowLastHeard()
{
    QPointer<NodeMapState> self(this);
    QCoro::Task<bool> reading = readOrDefault(Preferences::isMapLastHeardEnabled());
    const bool lastHeard = co_await std::move(reading);
    // The map may have been destroyed during the read, so no member is touched before this check.
    if (!self)
        co_return;
    // The flag is set before redraw() because lastHeardText() reads it while the rows are built.
    self->m_showLastHeard = lastHeard;
    self->redraw();
}

void NodeMapState::setRows(const QList<QVariantMap> &markers, const QList<QVariantMap> &results, const QString &label)
{
    // Rows and label are all in place before changed() is emitted, so a handler never reads a new
    // label beside old rows.
    m_markers->setRows(markers);
    m_results->setRows(results);
    m_searchLabel = label;
    Q_EMIT changed();
}

QString NodeMapState::lastHeardText(qint64 lastMod) const
{
    // A time that yields no age text gives an empty label, the same as when labels are off.
    return m_showLastHeard ? TimeUtil::getTimeAgoShort(lastMod).value_or(QString()) : QString();
}

bool NodeMapState::fitMapToContacts()
{
    // Without a centre or an attached map the base class decides the result. With both, a missing
    // zoom becomes 14, while a given zoom of 0 is kept.
    if (!m_initialCentre || !map())
        return FittedMapState::fitMapToContacts();
    map()->moveTo(m_initialCentre->latitude, m_initialCentre->longitude, m_initialZoom.value_or(centreZoom));
    return true;
}

QCoro::Task<> NodeMapState::toggleShowLastHeard()
{
    QPointer<NodeMapState> self(this);
    // Only the stored value is flipped here; m_showLastHeard keeps its old value until the
    // preferences are read again. Shown false stores true.
    QCoro::Task<> storing = Preferences::isMapLastHeardEnabled().set(!m_showLastHeard);
    co_await std::move(storing);
    if (!self)
        co_return;
    QCoro::Task<> loading = self->loadPreferences();
    co_await std::move(loading);
}

void NodeMapState::chooseShowLastHeard() { detachTask(toggleShowLastHeard(), QStringLiteral("the map's last-heard labels")); }

void NodeMapState::toggleClustering()
{
    // This choice is not stored, so a new map starts clustered again.
    m_clustering = !m_clustering;
    redraw();
}

void NodeMapState::resultTapped(const QString &key)
{
    // Two levels of optional: an empty outer one means the key matches no node and the tap is
    // ignored, an empty inner one means the node exists without a position and the user gets a
    // message.
    const std::optional<std::optional<GeoPosition>> node = resultPosition(key);
    if (!node)
        return;
    if (!*node) {
        detachTask(DialogUtil::showInfoMessage(noPositionText(), QStringLiteral("Can't Navigate Map")),
                   QStringLiteral("a search result"));
        return;
    }
    if (map())
        map()->moveTo((*node)->latitude, (*node)->longitude, resultZoom);
}

// Long presses do nothing unless a map overrides this.
void NodeMapState::longPressed(double, double) {}
