#include "ui/screens/map/internet_map_screen_state.h"

#include "radio/connection/connection.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/api/api.h"
#include "services/manager/connection_manager.h"
#include "services/manager/online_map_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/navigation_host.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/screens/map/map_rows.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int publicKeySize = 32;

/** The bytes of a text made only of pairs of hex digits; none for anything else. */
std::optional<QByteArray> strictHex(const QString &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

RadioAccess currentRadio()
{
    return RadioAccess{[] { return ConnectionManager::instance().currentConnection(); },
                       [] { return ConnectionManager::instance().currentSelfInfo(); }};
}

std::optional<QByteArray> ownPublicKey()
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    return self ? std::optional<QByteArray>(self->publicKey) : std::nullopt;
}

/** floor(value × 1000) when it fits an unsigned 32-bit field; tested as a double before any cast. */
std::optional<qint64> thousandths(double value)
{
    const double scaled = std::floor(value * 1000);
    if (!std::isfinite(scaled) || scaled < 0 || scaled > 4294967295.0)
        return std::nullopt;
    return qint64(scaled);
}

QString refusal(const QString &field, const QString &value)
{
    return QStringLiteral("This node's %1 (%2) cannot be set on a radio.").arg(field, value);
}

} // namespace

QString InternetMapScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("InternetMapScreen")); }

QCoro::Task<> InternetMapScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("InternetMapScreen")));
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, {}, routeName());
    co_await std::move(pushed);
}

std::optional<InternetMapNode> InternetMapNode::from(const MapNode &node)
{
    if (!node.publicKey || node.publicKey->size() != 2 * publicKeySize)
        return std::nullopt;
    const std::optional<QByteArray> key = strictHex(*node.publicKey);
    if (!key)
        return std::nullopt;
    InternetMapNode shown;
    shown.node = node;
    shown.publicKey = *key;
    shown.publicKeyHex = node.publicKey->toLower();
    shown.type = node.type.value_or(-1);
    shown.name = node.name.value_or(QString());
    if (node.latitude && node.longitude)
        shown.position = GeoPosition::checked(*node.latitude, *node.longitude);
    return shown;
}

InternetMapScreenState::InternetMapScreenState(QObject *parent)
    : QObject(parent),
      m_markers(new RowsModel({"key", "name", "contactType", "latitude", "longitude", "trailingText", "isSelf"}, this)),
      m_results(new RowsModel({"key", "name", "contactType", "shortKey", "hasPosition"}, this)),
      m_tileLayer(MapConstants::map().openStreetMap.toVariant())
{
    m_searchLabel = searchLabelFor(0, m_filter);
}

void InternetMapScreenState::setMap(MapView *map)
{
    if (m_map == map)
        return;
    m_map = map;
    Q_EMIT mapChanged();
}

void InternetMapScreenState::setFilter(const QString &filter)
{
    m_filter = filter;
    redraw();
}

void InternetMapScreenState::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    redraw();
}

void InternetMapScreenState::setTileLayer(const QVariant &layer)
{
    m_tileLayer = layer;
    Q_EMIT changed();
}

QList<InternetMapNode> InternetMapScreenState::filterNodes(const QList<InternetMapNode> &nodes, const QString &filter,
                                                           const std::optional<QByteArray> &ownPublicKey)
{
    if (filter == QLatin1String("my_uploads") && !ownPublicKey)
        return {};
    const QString ownHex = ownPublicKey ? QString::fromLatin1(ownPublicKey->toHex()) : QString();
    QList<InternetMapNode> passed;
    for (const InternetMapNode &node : nodes) {
        const bool passes = filter == QLatin1String("all")
            || (filter == QLatin1String("chat") && node.type == 1) || (filter == QLatin1String("repeater") && node.type == 2)
            || (filter == QLatin1String("room") && node.type == 3)
            || (filter == QLatin1String("my_uploads") && node.node.uploadedBy == ownHex);
        if (passes)
            passed.append(node);
    }
    return passed;
}

QList<InternetMapNode> InternetMapScreenState::searchNodes(const QList<InternetMapNode> &filtered, const QString &searchText)
{
    QList<InternetMapNode> sorted = filtered;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const InternetMapNode &a, const InternetMapNode &b) { return a.name.toLower() < b.name.toLower(); });
    QList<InternetMapNode> found;
    for (const InternetMapNode &node : std::as_const(sorted))
        if (ContactUtil::matchesSearch(node.name, node.publicKey, searchText))
            found.append(node);
    return found;
}

QString InternetMapScreenState::searchLabelFor(qsizetype count, const QString &filter)
{
    if (filter == QLatin1String("chat"))
        return MapRows::searchLabel(count, QStringLiteral("User"), QStringLiteral("Users"));
    if (filter == QLatin1String("repeater"))
        return MapRows::searchLabel(count, QStringLiteral("Repeater"), QStringLiteral("Repeaters"));
    if (filter == QLatin1String("room"))
        return MapRows::searchLabel(count, QStringLiteral("Room Server"), QStringLiteral("Room Servers"));
    return MapRows::searchLabel(count, QStringLiteral("Node"), QStringLiteral("Nodes"));
}

std::optional<QString> InternetMapScreenState::radioSettingsText(const std::optional<MapNodeParams> &params)
{
    if (!params || !params->freq || !params->bw || !params->sf || !params->cr)
        return std::nullopt;
    return QStringLiteral("Frequency: ") + JsonUtil::decimalText(*params->freq) + QStringLiteral(" MHz\nBandwidth: ")
        + JsonUtil::decimalText(*params->bw) + QStringLiteral(" kHz\nSpreading Factor: ") + QString::number(*params->sf)
        + QStringLiteral("\nCoding Rate: ") + QString::number(*params->cr);
}

std::variant<NodeRadioSettings, QString> InternetMapScreenState::radioSettingsFor(const MapNodeParams &params)
{
    const std::optional<qint64> frequency = params.freq ? thousandths(*params.freq) : std::nullopt;
    if (!frequency)
        return refusal(QStringLiteral("frequency"), params.freq ? JsonUtil::decimalText(*params.freq) + QStringLiteral(" MHz")
                                                                : QStringLiteral("unknown"));
    const std::optional<qint64> bandwidth = params.bw ? thousandths(*params.bw) : std::nullopt;
    if (!bandwidth)
        return refusal(QStringLiteral("bandwidth"), params.bw ? JsonUtil::decimalText(*params.bw) + QStringLiteral(" kHz")
                                                              : QStringLiteral("unknown"));
    if (!params.sf || *params.sf < 0 || *params.sf > 255)
        return refusal(QStringLiteral("spreading factor"), params.sf ? QString::number(*params.sf) : QStringLiteral("unknown"));
    if (!params.cr || *params.cr < 0 || *params.cr > 255)
        return refusal(QStringLiteral("coding rate"), params.cr ? QString::number(*params.cr) : QStringLiteral("unknown"));
    return NodeRadioSettings{*frequency, *bandwidth, int(*params.sf), int(*params.cr)};
}

QCoro::Task<std::optional<QString>> InternetMapScreenState::getUploadedByName(QByteArray key)
{
    QPointer<InternetMapScreenState> self(this);
    const std::optional<SelfInfoResponse> own = ConnectionManager::instance().currentSelfInfo();
    if (own && own->publicKey == key)
        co_return own->name;
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        QCoro::Task<std::optional<Contact>> reading = database->getContact(key);
        const std::optional<Contact> contact = co_await std::move(reading);
        if (contact)
            co_return contact->customName.value_or(contact->advName);
    }
    if (!self)
        co_return std::nullopt;
    for (const InternetMapNode &node : std::as_const(self->m_nodes))
        if (node.publicKey == key)
            co_return node.name;
    co_return std::nullopt;
}

void InternetMapScreenState::componentComplete() { refresh(); }

QCoro::Task<> InternetMapScreenState::loadNodes()
{
    if (m_busy)
        co_return;
    QPointer<InternetMapScreenState> self(this);
    m_busy = true;
    Q_EMIT changed();
    try {
        QCoro::Task<NodesResponse> fetching = API::instance().mapNodes();
        const NodesResponse response = co_await std::move(fetching);
        if (self) {
            self->m_nodes.clear();
            for (const MapNode &node : response.nodes.value_or(QList<MapNode>()))
                if (std::optional<InternetMapNode> shown = InternetMapNode::from(node)) {
                    shown->index = self->m_nodes.size();
                    self->m_nodes.append(std::move(*shown));
                }
            self->redraw();
        }
    } catch (...) {
        detachTask(DialogUtil::showErrorException(std::current_exception(), QStringLiteral("Error")),
                   QStringLiteral("the node list's failure"));
    }
    if (!self)
        co_return;
    self->m_busy = false;
    Q_EMIT self->changed();
    Q_EMIT self->loaded();
}

void InternetMapScreenState::redraw()
{
    const QList<InternetMapNode> filtered = filterNodes(m_nodes, m_filter, ownPublicKey());
    QList<QVariantMap> markerRows;
    for (const InternetMapNode &node : filtered)
        if (node.position)
            markerRows.append(MapRows::markerRow(QString::number(node.index), node.name, node.type, *node.position));
    QList<QVariantMap> resultRows;
    m_resultsFooter.clear();
    if (!m_searchText.isEmpty()) {
        const QList<InternetMapNode> found = searchNodes(filtered, m_searchText);
        for (const InternetMapNode &node : found.first(std::min<qsizetype>(found.size(), maxResults)))
            resultRows.append(MapRows::resultRow(QString::number(node.index), node.name, node.type,
                                                 node.publicKey, node.position.has_value()));
        if (found.size() > maxResults)
            m_resultsFooter = QStringLiteral("Only 100 results are shown");
    }
    m_markers->setRows(markerRows);
    m_results->setRows(resultRows);
    m_searchLabel = searchLabelFor(markerRows.size(), m_filter);
    Q_EMIT changed();
}

void InternetMapScreenState::refresh() { detachTask(loadNodes(), QStringLiteral("the internet map's nodes")); }

void InternetMapScreenState::toggleClustering()
{
    m_clustering = !m_clustering;
    redraw();
}

void InternetMapScreenState::toggleLabels()
{
    m_labels = !m_labels;
    redraw();
}

void InternetMapScreenState::markerTapped(int index)
{
    detachTask(openNodeSheet(index), QStringLiteral("a node's sheet"));
}

QCoro::Task<> InternetMapScreenState::openNodeSheet(int index)
{
    if (index < 0 || index >= m_nodes.size())
        co_return;
    QPointer<InternetMapScreenState> self(this);
    const InternetMapNode node = m_nodes.at(index);
    std::optional<QString> uploader;
    const std::optional<QByteArray> uploaderKey =
        node.node.uploadedBy ? strictHex(*node.node.uploadedBy) : std::nullopt;
    if (uploaderKey && !uploaderKey->isEmpty()) {
        QCoro::Task<std::optional<QString>> looking = getUploadedByName(*uploaderKey);
        uploader = co_await std::move(looking);
    }
    if (!self)
        co_return;
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("InternetMapNodeSheet")));
    QCoro::Task<> shown = BottomSheetHost::instance()->show(view, new InternetMapNodeSheetState(node, uploader, self));
    co_await std::move(shown);
}

void InternetMapScreenState::resultTapped(int index)
{
    if (index < 0 || index >= m_nodes.size())
        return;
    const std::optional<GeoPosition> &position = m_nodes.at(index).position;
    if (!position) {
        detachTask(DialogUtil::showInfoMessage(QStringLiteral("Node doesn't have a valid position."),
                                               QStringLiteral("Can't Navigate Map")),
                   QStringLiteral("a search result"));
        return;
    }
    if (m_map)
        m_map->moveTo(position->latitude, position->longitude, resultZoom);
}

void InternetMapScreenState::goToOwnPosition()
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    if (!self) {
        detachTask(DialogUtil::showInfoMessage(QStringLiteral("Connect your companion device to navigate to your position.")),
                   QStringLiteral("the own position"));
        return;
    }
    const std::optional<GeoPosition> position =
        self->advLat == 0 && self->advLon == 0 ? std::nullopt : GeoPosition::checked(self->advLat / 1e6, self->advLon / 1e6);
    if (!position) {
        detachTask(DialogUtil::showInfoMessage(QStringLiteral("Your companion device doesn't have a valid position. Can't navigate map.")),
                   QStringLiteral("the own position"));
        return;
    }
    MapRows::fitTo(m_map, {*position});
}

QCoro::Task<> InternetMapScreenState::addSelfMarker()
{
    QPointer<InternetMapScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to add yourself to the internet map? The following information will be "
                       "shared publicly:\n- Name.\n- Public Key.\n- Position (Latitude/Longitude)\n- Radio Settings."),
        QStringLiteral("Add Map Marker"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    OnlineMapManager manager(API::instance(), currentRadio());
    QCoro::Task<bool> adding = manager.addSelfMarker();
    const bool added = co_await std::move(adding);
    if (!added || !self)
        co_return;
    QCoro::Task<> loading = self->loadNodes();
    co_await std::move(loading);
}

QCoro::Task<> InternetMapScreenState::removeSelfMarker()
{
    QPointer<InternetMapScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to delete your marker from the internet map?"), QStringLiteral("Remove Map Marker"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    OnlineMapManager manager(API::instance(), currentRadio());
    QCoro::Task<bool> removing = manager.removeSelfMarker();
    const bool removed = co_await std::move(removing);
    if (!removed || !self)
        co_return;
    QCoro::Task<> loading = self->loadNodes();
    co_await std::move(loading);
}

void InternetMapScreenState::addMeToMap() { detachTask(addSelfMarker(), QStringLiteral("adding the own marker")); }

void InternetMapScreenState::removeMeFromMap() { detachTask(removeSelfMarker(), QStringLiteral("removing the own marker")); }

// The node sheet -----------------------------------------------------------------------------------

InternetMapNodeSheetState::InternetMapNodeSheetState(InternetMapNode node, std::optional<QString> uploaderName,
                                                     QPointer<InternetMapScreenState> screen, QObject *parent)
    : QObject(parent), m_node(std::move(node)), m_uploaderName(std::move(uploaderName)), m_screen(std::move(screen))
{
    m_settingsText = InternetMapScreenState::radioSettingsText(m_node.node.params).value_or(QString());
}

QString InternetMapNodeSheetState::title() const { return ContactUtil::getLabelForContactType(m_node.type); }

QString InternetMapNodeSheetState::shortKey() const { return ContactUtil::formatPublicKeyShort(m_node.publicKey); }

QString InternetMapNodeSheetState::uploaderKey() const
{
    if (!m_uploaderName || !m_node.node.uploadedBy)
        return {};
    return ContactUtil::formatPublicKeyShort(strictHex(*m_node.node.uploadedBy).value_or(QByteArray()));
}

QString InternetMapNodeSheetState::updatedText() const
{
    return m_node.node.updatedAt ? QStringLiteral("Updated ") + TimeUtil::getTimeAgo(*m_node.node.updatedAt) : QString();
}

QString InternetMapNodeSheetState::updatedDateText() const
{
    return m_node.node.updatedAt ? TimeUtil::formatTimestampToDateTimeString(*m_node.node.updatedAt) : QString();
}

void InternetMapNodeSheetState::activate(int action)
{
    // Copies: closing the sheet ends this object.
    const InternetMapNode node = m_node;
    const QPointer<InternetMapScreenState> screen = m_screen;
    const bool settingsKnown = radioSettingsKnown();
    BottomSheetHost::instance()->close();
    switch (Action(action)) {
    case Action::addContact:
        detachTask(addContact(node), QStringLiteral("adding a node"));
        break;
    case Action::copyPublicKey:
        detachTask(ClipboardUtil::copy(node.node.publicKey.value_or(QString())), QStringLiteral("copying a node's key"));
        break;
    case Action::useRadioSettings:
        if (settingsKnown)
            detachTask(useRadioSettings(node), QStringLiteral("a node's radio settings"));
        break;
    case Action::deleteMarker:
        detachTask(deleteMarker(node, screen), QStringLiteral("deleting a marker"));
        break;
    }
}

QCoro::Task<> InternetMapNodeSheetState::addContact(InternetMapNode node)
{
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Contacts added from the internet may be unreachable via radio. To be able to send them messages, "
                       "their device must also add you as a contact."),
        QStringLiteral("Add Contact from Internet"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    if (const std::shared_ptr<Database> database = DatabaseManager::database()) {
        QCoro::Task<std::optional<Contact>> reading = database->getContact(node.publicKey);
        const std::optional<Contact> existing = co_await std::move(reading);
        if (existing) {
            QCoro::Task<bool> overwriting = DialogUtil::showConfirmDialog(
                QStringLiteral("Are you sure you want to add this contact? The existing contact will be overwritten!"),
                QStringLiteral("Contact already exists"));
            const bool overwrite = co_await std::move(overwriting);
            if (!overwrite)
                co_return;
        }
    }
    AddContactOptions options;
    if (node.position) {
        options.latitude = node.position->latitude;
        options.longitude = node.position->longitude;
    }
    try {
        QCoro::Task<> adding = RequestManager::instance().addContact(int(node.type), node.publicKey, node.name, options);
        co_await std::move(adding);
    } catch (...) {
        detachTask(DialogUtil::showErrorException(std::current_exception(), QStringLiteral("Failed to add contact!")),
                   QStringLiteral("a failed add"));
        co_return;
    }
    QCoro::Task<> telling = DialogUtil::showSuccessMessage(QStringLiteral("Contact has been added!"));
    co_await std::move(telling);
}

QCoro::Task<> InternetMapNodeSheetState::useRadioSettings(InternetMapNode node)
{
    const MapNodeParams params = node.node.params.value_or(MapNodeParams());
    const std::variant<NodeRadioSettings, QString> checked = InternetMapScreenState::radioSettingsFor(params);
    if (const QString *refused = std::get_if<QString>(&checked)) {
        QCoro::Task<> telling = DialogUtil::showErrorMessage(*refused, QStringLiteral("Failed to save Radio Settings"));
        co_await std::move(telling);
        co_return;
    }
    const NodeRadioSettings settings = std::get<NodeRadioSettings>(checked);
    const QString lines = QStringLiteral("Are you sure you want to change your radio settings to these?\n")
        + InternetMapScreenState::radioSettingsText(params).value_or(QString());
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(lines, QStringLiteral("Use Radio Settings"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    try {
        Connection &connection = ConnectionManager::instance().connection();
        QCoro::Task<> setting = connection.setRadioParams(settings.frequencyKhz, settings.bandwidthHz,
                                                          settings.spreadingFactor, settings.codingRate);
        co_await std::move(setting);
    } catch (...) {
        detachTask(DialogUtil::showErrorException(std::current_exception(), QStringLiteral("Failed to save Radio Settings")),
                   QStringLiteral("failed radio settings"));
        co_return;
    }
    QCoro::Task<> telling = DialogUtil::showSuccessMessage(QStringLiteral("Radio Settings Saved!"));
    co_await std::move(telling);
}

QCoro::Task<> InternetMapNodeSheetState::deleteMarker(InternetMapNode node, QPointer<InternetMapScreenState> screen)
{
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to delete this marker from the internet map?"), QStringLiteral("Delete Marker"));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed)
        co_return;
    OnlineMapManager manager(API::instance(), currentRadio());
    QCoro::Task<bool> removing = manager.removeMarker(node.publicKey);
    const bool removed = co_await std::move(removing);
    if (!removed || !screen)
        co_return;
    QCoro::Task<> loading = screen->loadNodes();
    co_await std::move(loading);
}
