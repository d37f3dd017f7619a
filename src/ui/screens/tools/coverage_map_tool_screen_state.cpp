/*
 * Runs the coverage map screen, where points on the map get a coverage tile layer generated by the
 * API and drawn as an overlay. A chosen position becomes a point with a free letter and the
 * default heights; loadTileLayer() starts the request and generate() stores the layer or the
 * failure. The points in m_layers are the shared state, and redraw() must follow a change to them
 * so that rows and overlays catch up. Dialogs and requests suspend, so code that resumes checks
 * that the screen exists and the point is still listed. Export and import carry points without
 * their layers.
 */
#include "ui/screens/tools/coverage_map_tool_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "services/api/api.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "services/ui/file_saver.h"
#include "store/objects/antenna_coverage_export.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/tools/map_tool_input.h"
#include "ui/screens/tools/map_tool_settings_screen_state.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <QColor>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {
// Searched from the front for a free letter, so at most 26 points can be placed by choosing
// positions. Imported points bring their own letters.
const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString logPrefix = QStringLiteral("[CoverageMapToolScreen] ");

// Guards the narrowing of imported heights to int: 2147483647 passes, 2147483648 does not.
bool fitsInt(qint64 value) { return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max(); }
} // namespace

QString CoverageMapToolScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("CoverageMapToolScreen")); }

// Completes when the pushed screen closes; whatever value the push yields is dropped.
QCoro::Task<> CoverageMapToolScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("CoverageMapToolScreen")));
    const QString route = routeName();
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, {}, route);
    co_await std::move(pushed);
}

// The names given to m_rows are the keys that redraw() fills in for each row, so a key added or
// renamed must change in both places.
CoverageMapToolScreenState::CoverageMapToolScreenState(QObject *parent)
    : MapToolScreenState(parent),
      m_rows({"key", "letter", "name", "subtitle", "failed", "loading", "hasLayer", "layerVisible", "badgeColour", "latitude",
              "longitude"})
{
}

// generate() holds its own share of this flag, so a request that ends after the screen is gone can
// still read it and stop before touching a member.
CoverageMapToolScreenState::~CoverageMapToolScreenState() { *m_alive = false; }

// What is shown ------------------------------------------------------------------------------------

std::optional<QString> CoverageMapToolScreenState::overlayRefusal(const CoverageLayer &layer)
{
    // Returns the reason for the first check that fails, or nothing when the tiles may be drawn.
    // The later checks rely on the address being present.
    if (!layer.tileServerUrl)
        return QStringLiteral("the answer names no tile address");
    const QString &address = *layer.tileServerUrl;
    const QUrl url(address);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return QStringLiteral("the tile address is no https address with a host");
    // Without all three placeholders different tiles could not be told apart in the address, so a
    // template with {z} and {x} but no {y} is refused.
    for (const char *placeholder : {"{z}", "{x}", "{y}"})
        if (!address.contains(QLatin1String(placeholder)))
            return QStringLiteral("the tile address lacks %1").arg(QLatin1String(placeholder));
    // A missing bound is replaced by its default before the check, and overlays() uses the same
    // defaults, so the range checked here is the range drawn. 0 to 22 passes; 5 to 3 is refused
    // because the range is reversed.
    const qint64 minZoom = layer.minZoomLevel.value_or(defaultMinZoom);
    const qint64 maxZoom = layer.maxZoomLevel.value_or(defaultMaxZoom);
    if (minZoom < 0 || maxZoom > 22 || minZoom > maxZoom)
        return QStringLiteral("the zoom range %1 to %2 is not within 0 to 22").arg(minZoom).arg(maxZoom);
    return std::nullopt;
}

namespace {
// A generated layer whose tiles may be drawn.
bool drawable(const CoveragePoint &point) { return point.generatedLayer && !CoverageMapToolScreenState::overlayRefusal(*point.generatedLayer); }
} // namespace

// Lists the overlays in the order of m_layers, which is sorted by letter whenever a point is
// placed.
QVariantList CoverageMapToolScreenState::overlays() const
{
    QVariantList list;
    for (const auto &point : m_layers) {
        // Hidden points keep their layer and are merely left out here. drawable() also establishes
        // that the layer and its address are present, which the dereferences below depend on, and
        // that the zooms lie within 0 to 22, so narrowing them to int loses nothing.
        if (!point->visible || !drawable(*point))
            continue;
        const CoverageLayer &layer = *point->generatedLayer;
        list.append(QVariantMap{{"urlTemplate", *layer.tileServerUrl},
                                {"minZoom", int(layer.minZoomLevel.value_or(defaultMinZoom))},
                                {"maxZoom", int(layer.maxZoomLevel.value_or(defaultMaxZoom))}});
    }
    return list;
}

QString CoverageMapToolScreenState::panelTitle() const
{
    // Counts hidden, loading and failed points too: "0 Coverage Layers", "1 Coverage Layer", "2
    // Coverage Layers".
    const qsizetype count = m_layers.size();
    return QString::number(count) + QStringLiteral(" Coverage ") + (count == 1 ? QStringLiteral("Layer") : QStringLiteral("Layers"));
}

bool CoverageMapToolScreenState::anyLoading() const
{
    return std::any_of(m_layers.begin(), m_layers.end(), [](const auto &point) { return point->loading; });
}

void CoverageMapToolScreenState::setPanelExpanded(bool expanded)
{
    // The signal must mean a real change, so setting the present value again stays silent.
    if (expanded == m_panelExpanded)
        return;
    m_panelExpanded = expanded;
    Q_EMIT panelExpandedChanged();
}

// Rebuilds the rows from scratch instead of patching the one that changed, so callers need not say
// what they altered.
void CoverageMapToolScreenState::redraw()
{
    QList<QVariantMap> rows;
    for (const auto &point : std::as_const(m_layers)) {
        QString subtitle;
        // A failure takes the place of the coordinates and tells the user what a tap does;
        // rowTapped() retries on the same condition.
        if (point->lastFailure)
            subtitle = QStringLiteral("Failed. Tap to retry!");
        else if (point->loading)
            subtitle = QStringLiteral("Loading coverage...");
        else
            subtitle = QString::number(point->position.latitude, 'f', 6) + QStringLiteral(", ")
                       + QString::number(point->position.longitude, 'f', 6);
        // Blue needs a point that is both visible and finished loading. A failed point that is
        // visible therefore stays blue, and its failure shows in the subtitle and the "failed"
        // key.
        const QRgb badge = point->visible && !point->loading ? badgeBlue : badgeGrey;
        // The key is the address of the shared point, so it stays the same when the point is
        // renamed or moves to another index.
        rows.append({{"key", QString::number(quintptr(point.get()))},
                     {"letter", point->letter},
                     {"name", point->name},
                     {"subtitle", subtitle},
                     {"failed", point->lastFailure.has_value()},
                     {"loading", point->loading},
                     {"hasLayer", drawable(*point)},
                     {"layerVisible", point->visible},
                     {"badgeColour", QColor::fromRgba(badge).name()},
                     {"latitude", point->position.latitude},
                     {"longitude", point->position.longitude}});
    }
    m_rows.setRows(rows);
    Q_EMIT pointsChanged();
}

std::shared_ptr<CoveragePoint> CoverageMapToolScreenState::pointAt(int index) const
{
    // Callers pass row indexes that may be stale after a removal, so an index outside the list
    // yields null and they must test for it.
    if (index < 0 || index >= m_layers.size())
        return nullptr;
    return m_layers.at(index);
}

// Compares shared pointers, not positions: a removed point is not listed even if a new one was
// placed at the same coordinates.
bool CoverageMapToolScreenState::listed(const std::shared_ptr<CoveragePoint> &point) const { return m_layers.contains(point); }

// Placing and generating ---------------------------------------------------------------------------

void CoverageMapToolScreenState::pointChosen(const GeoPosition &position, const std::optional<QString> &name)
{
    detachTask(onPointSelectedTask(position, name), QStringLiteral("placing a coverage point"));
}

void CoverageMapToolScreenState::onPointSelected(double latitude, double longitude, const QString &name)
{
    // An empty name turns into no name, so that the task falls back to "Point " and the letter
    // instead of showing a blank row.
    pointChosen({latitude, longitude}, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
}

QCoro::Task<> CoverageMapToolScreenState::onPointSelectedTask(GeoPosition position, std::optional<QString> name)
{
    // Becomes null when the screen is destroyed while a dialog is open. After a wait, members are
    // reached through it and not through this.
    QPointer<CoverageMapToolScreenState> self(this);
    // The match is exact on both coordinates, so it finds a point whose very position is chosen
    // again; a position differing in the last digit makes a new point.
    const auto same = std::find_if(m_layers.begin(), m_layers.end(), [&](const auto &point) {
        return point->position.latitude == position.latitude && point->position.longitude == position.longitude;
    });
    if (same != m_layers.end()) {
        // Keeps the point itself, because the iterator may be invalid once the dialog has let
        // other code change the list.
        const std::shared_ptr<CoveragePoint> existing = *same;
        QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
            QStringLiteral("Are you sure you want to clear the coverage layer for this point?"), QStringLiteral("Clear Point"));
        const bool yes = co_await std::move(asking);
        // The order matters: self must be known to be non-null before listed() is called on it.
        // The point may have been removed by another action while the question was open.
        if (!yes || !self || !self->listed(existing))
            co_return;
        self->m_layers.removeOne(existing);
        self->redraw();
        co_return;
    }
    QString letter;
    // Takes the lowest letter not in use: with A and C present the new point becomes B, so letters
    // of removed points are used again.
    for (const QChar candidate : letters)
        if (std::none_of(m_layers.begin(), m_layers.end(), [&](const auto &point) { return point->letter == candidate; })) {
            letter = candidate;
            break;
        }
    if (letter.isEmpty()) {
        QCoro::Task<> telling = DialogUtil::showErrorMessage(QStringLiteral("Layer limit reached. Remove an existing layer first."));
        co_await std::move(telling);
        co_return;
    }
    auto point = std::make_shared<CoveragePoint>();
    point->letter = letter;
    point->name = name.value_or(QStringLiteral("Point ") + letter);
    point->position = position;
    // The heights are copied into the point, so a later change of the defaults does not touch it.
    point->pointAntennaHeight = m_defaultPointHeight;
    point->receivingAntennaHeight = m_defaultReceivingHeight;
    m_layers.append(point);
    // A reused letter belongs before later ones: B appended after A and C moves between them.
    std::stable_sort(m_layers.begin(), m_layers.end(), [](const auto &a, const auto &b) { return a->letter < b->letter; });
    redraw();
    loadTileLayer(point);
}

// Starts a first generation, a retry or a regeneration after new settings. Clearing the old layer
// takes its overlay off the map, and clearing the failure lets the row show the loading text.
void CoverageMapToolScreenState::loadTileLayer(const std::shared_ptr<CoveragePoint> &point)
{
    point->loading = true;
    point->generatedLayer.reset();
    point->lastFailure.reset();
    // Must be raised before generate() starts, since that reads the number as the mark of its own
    // request.
    ++point->generation;
    redraw();
    detachTask(generate(point), QStringLiteral("a coverage layer"));
}

// Takes the point by value, so that it outlives the request even if it is removed from the list
// meanwhile.
QCoro::Task<> CoverageMapToolScreenState::generate(std::shared_ptr<CoveragePoint> point)
{
    // Copied before the wait, because m_alive itself is a member and cannot be read once the
    // screen is gone.
    const std::shared_ptr<bool> alive = m_alive;
    // If loadTileLayer() runs again during the wait, the point's number moves from, say, 1 to 2,
    // and the answer to request 1 no longer matches and is dropped.
    const quint64 generation = point->generation;
    const QString letter = point->letter;
    std::optional<GenerateCoverageLayerResponse> response;
    std::optional<QString> failure;
    try {
        QCoro::Task<GenerateCoverageLayerResponse> asking = API::instance().generateCoverageLayer(
            QString::number(point->pointAntennaHeight), QString::number(point->receivingAntennaHeight),
            JsonUtil::decimalText(point->position.latitude), JsonUtil::decimalText(point->position.longitude));
        response = co_await std::move(asking);
    } catch (...) {
        // Either the response or the failure is set after this block, which is why the failure may
        // be dereferenced below when there is no response.
        failure = errorText(std::current_exception());
    }
    // A closed screen, a removed point or a newer generation: the answer is for nobody.
    if (!*alive)
        co_return;
    if (listed(point) && point->generation == generation) {
        point->loading = false;
        if (response) {
            // If the answer carries no layer, the point ends with neither a layer nor a failure:
            // the row shows its coordinates and "hasLayer" is false.
            point->generatedLayer = response->coverageLayer;
            // A refused layer is still kept on the point, so its id remains available for
            // deletion; only the drawing is withheld, and the reason goes to the log.
            if (point->generatedLayer)
                if (const std::optional<QString> refusal = overlayRefusal(*point->generatedLayer))
                    AppLogger::logDebug(logPrefix + QStringLiteral("Point %1 gets no overlay: %2").arg(letter, *refusal));
        } else {
            AppLogger::logDebug(logPrefix + QStringLiteral("Failed to load coverage layer: ") + *failure);
            point->lastFailure = failure;
        }
        redraw();
    }
    // Also sent when the answer was dropped, as the request has ended either way. It carries the
    // letter noted at the start.
    Q_EMIT generationEnded(letter);
}

// Removing ------------------------------------------------------------------------------------------

QCoro::Task<> CoverageMapToolScreenState::deleteOnServer(QStringList ids)
{
    // The ids are deleted one after another, each with its own catch, so one failure does not keep
    // the rest from being tried.
    for (const QString &id : std::as_const(ids)) {
        try {
            QCoro::Task<ApiResponse> deleting = API::instance().deleteCoverageLayer(id);
            co_await std::move(deleting);
        } catch (...) {
            // The server lets an unused layer expire; a failed delete costs nothing more.
            AppLogger::logDebug(logPrefix + QStringLiteral("Deleting a coverage layer failed: ") + errorText(std::current_exception()));
        }
    }
}

// The caller must hold its own share of the point: a reference to the element inside m_layers
// would dangle after the removal, and the point is still read below.
void CoverageMapToolScreenState::removeLayer(const std::shared_ptr<CoveragePoint> &point)
{
    m_layers.removeOne(point);
    redraw();
    // The row disappears first and the server is told in the background. A point that never got a
    // layer has no id to delete.
    if (point->generatedLayer && point->generatedLayer->id)
        detachTask(deleteOnServer({*point->generatedLayer->id}), QStringLiteral("deleting a coverage layer"));
}

QCoro::Task<> CoverageMapToolScreenState::askAndRemove(std::shared_ptr<CoveragePoint> point, QString title)
{
    QPointer<CoverageMapToolScreenState> self(this);
    // The title is the chosen menu entry, "Remove Layer" from the row or "Remove Point" from the
    // marker, and it selects the matching question.
    const QString text = title == QLatin1String("Remove Layer")
                             ? QStringLiteral("Are you sure you want to remove this coverage layer?")
                             : QStringLiteral("Are you sure you want to clear the coverage layer for this point?");
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(text, title);
    const bool yes = co_await std::move(asking);
    if (yes && self && self->listed(point))
        self->removeLayer(point);
}

void CoverageMapToolScreenState::clear() { detachTask(clearTask(), QStringLiteral("clearing the coverage points")); }

QCoro::Task<> CoverageMapToolScreenState::clearTask()
{
    QPointer<CoverageMapToolScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(QStringLiteral("Are you sure you want to clear all coverage layers?"),
                                                             QStringLiteral("Clear All"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // The ids are collected after the answer, so layers that finished while the dialog was open
    // are included, and before the list is cleared, which would lose them.
    QStringList ids;
    for (const auto &point : std::as_const(self->m_layers))
        if (point->generatedLayer && point->generatedLayer->id)
            ids.append(*point->generatedLayer->id);
    self->m_layers.clear();
    // Empties the map at once, before waiting for the server to work through the ids.
    self->redraw();
    QCoro::Task<> deleting = deleteOnServer(ids);
    co_await std::move(deleting);
}

// Menus ---------------------------------------------------------------------------------------------

void CoverageMapToolScreenState::rowTapped(int index)
{
    // A tap means different things by state: it is ignored while loading, retries after a failure
    // and otherwise shows or hides the layer.
    const std::shared_ptr<CoveragePoint> point = pointAt(index);
    if (!point || point->loading)
        return;
    if (point->lastFailure)
        loadTileLayer(point);
    else
        toggleVisible(index);
}

void CoverageMapToolScreenState::toggleVisible(int index)
{
    if (const std::shared_ptr<CoveragePoint> point = pointAt(index)) {
        // Only the flag changes; the layer is kept, so showing it again needs no new request.
        point->visible = !point->visible;
        redraw();
    }
}

QStringList CoverageMapToolScreenState::rowMenuEntries(int index) const
{
    const std::shared_ptr<CoveragePoint> point = pointAt(index);
    if (!point)
        return {};
    // Settings and removal are held back while a request runs. Renaming stays, because the name is
    // not part of the request.
    if (point->loading)
        return {QStringLiteral("Go to Point"), QStringLiteral("Copy Coordinates"), QStringLiteral("Rename Layer")};
    return {QStringLiteral("Go to Point"), QStringLiteral("Copy Coordinates"), QStringLiteral("Layer Settings"),
            QStringLiteral("Rename Layer"), QStringLiteral("Remove Layer")};
}

QStringList CoverageMapToolScreenState::markerMenuEntries(int index) const
{
    const std::shared_ptr<CoveragePoint> point = pointAt(index);
    if (!point)
        return {};
    // Names the action, so it is the opposite of the present state. These texts are also what
    // runMenuEntryTask() compares against, so their wording must change in both places.
    const QString toggle = point->visible ? QStringLiteral("Hide") : QStringLiteral("Show");
    if (point->loading)
        return {toggle, QStringLiteral("Copy Coordinates"), QStringLiteral("Rename Layer")};
    return {toggle, QStringLiteral("Copy Coordinates"), QStringLiteral("Layer Settings"), QStringLiteral("Rename Layer"),
            QStringLiteral("Remove Point")};
}

void CoverageMapToolScreenState::runMenuEntry(int index, const QString &entry)
{
    detachTask(runMenuEntryTask(index, entry), QStringLiteral("a coverage point's menu"));
}

QCoro::Task<> CoverageMapToolScreenState::runMenuEntryTask(int index, QString entry)
{
    // The index is resolved once, before any wait; from here on the shared point is used, as rows
    // may shift while a dialog is open.
    const std::shared_ptr<CoveragePoint> point = pointAt(index);
    if (!point)
        co_return;
    // Entries left out while loading may still be chosen from a menu opened before.
    const bool offered = rowMenuEntries(index).contains(entry) || markerMenuEntries(index).contains(entry);
    // This also stops an outdated toggle: if a menu offered "Hide" and the point has been hidden
    // since, only "Show" is offered now, and "Hide" does not make it visible again.
    if (!offered)
        co_return;
    if (entry == QLatin1String("Hide") || entry == QLatin1String("Show")) {
        toggleVisible(index);
    } else if (entry == QLatin1String("Go to Point")) {
        Q_EMIT moveRequested(point->position.latitude, point->position.longitude);
    } else if (entry == QLatin1String("Copy Coordinates")) {
        QCoro::Task<> copying = ClipboardUtil::copy(MapToolInput::coordinatesText(point->position));
        co_await std::move(copying);
    } else if (entry == QLatin1String("Layer Settings")) {
        QCoro::Task<> editing = layerSettings(point);
        co_await std::move(editing);
    } else if (entry == QLatin1String("Rename Layer")) {
        QCoro::Task<> renaming = rename(point);
        co_await std::move(renaming);
    } else if (entry == QLatin1String("Remove Layer") || entry == QLatin1String("Remove Point")) {
        // The entry doubles as the dialog's title.
        QCoro::Task<> removing = askAndRemove(point, entry);
        co_await std::move(removing);
    }
}

QCoro::Task<> CoverageMapToolScreenState::layerSettings(std::shared_ptr<CoveragePoint> point)
{
    QPointer<CoverageMapToolScreenState> self(this);
    QCoro::Task<std::optional<CoverageMapToolSettings>> editing =
        CoverageMapToolSettingsScreen::open(point->pointAntennaHeight, point->receivingAntennaHeight);
    const std::optional<CoverageMapToolSettings> result = co_await std::move(editing);
    // Loading is checked again because a request may have started while the settings were open,
    // and it was sent with the old heights.
    if (!result || !self || !self->listed(point) || point->loading)
        co_return;
    // A height left out keeps the point's present value, unlike in openSettingsTask(), where it
    // falls back to a fixed number.
    if (result->pointAntennaHeight)
        point->pointAntennaHeight = *result->pointAntennaHeight;
    if (result->receivingAntennaHeight)
        point->receivingAntennaHeight = *result->receivingAntennaHeight;
    // Generates anew even when both heights are unchanged.
    self->loadTileLayer(point);
}

QCoro::Task<> CoverageMapToolScreenState::rename(std::shared_ptr<CoveragePoint> point)
{
    QPointer<CoverageMapToolScreenState> self(this);
    QCoro::Task<std::optional<QString>> asking = DialogUtil::showTextInputDialog(point->name, QStringLiteral("Rename Layer"));
    const std::optional<QString> answer = co_await std::move(asking);
    // An empty name counts as a cancelled dialog, so a row is never left blank by renaming.
    if (!answer || answer->isEmpty() || !self || !self->listed(point))
        co_return;
    point->name = *answer;
    self->redraw();
}

void CoverageMapToolScreenState::openSettings() { detachTask(openSettingsTask(), QStringLiteral("the coverage settings")); }

QCoro::Task<> CoverageMapToolScreenState::openSettingsTask()
{
    QPointer<CoverageMapToolScreenState> self(this);
    QCoro::Task<std::optional<CoverageMapToolSettings>> editing =
        CoverageMapToolSettingsScreen::open(m_defaultPointHeight, m_defaultReceivingHeight);
    const std::optional<CoverageMapToolSettings> result = co_await std::move(editing);
    if (!result || !self)
        co_return;
    // These defaults apply to points placed from now on; a height left out goes back to 5 for the
    // point and 1 for the receiver, not to the previous default.
    self->m_defaultPointHeight = result->pointAntennaHeight.value_or(5);
    self->m_defaultReceivingHeight = result->receivingAntennaHeight.value_or(1);
    Q_EMIT self->defaultsChanged();
}

// Files ---------------------------------------------------------------------------------------------

QString CoverageMapToolScreenState::exportFileName(const QDateTime &localTime)
{
    // The time is written without colons, which Windows does not allow in file names.
    return QStringLiteral("coverage_layers_") + localTime.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".json");
}

void CoverageMapToolScreenState::exportLayers() { detachTask(exportTask(), QStringLiteral("exporting coverage points")); }

QCoro::Task<> CoverageMapToolScreenState::exportTask()
{
    AntennaCoverageExport file;
    // Creates the list before the loop appends to it; with no points the file then holds an empty
    // list and not a missing one.
    file.layers.emplace();
    // Visibility and the generated layer are not written, so importTask() requests the layers
    // afresh. The loop ends before the first wait, so the list cannot change under it.
    for (const auto &point : std::as_const(m_layers)) {
        ExportedLayer layer;
        layer.letter = point->letter;
        layer.name = point->name;
        layer.latitude = point->position.latitude;
        layer.longitude = point->position.longitude;
        layer.antennaHeightA = point->pointAntennaHeight;
        layer.antennaHeightB = point->receivingAntennaHeight;
        file.layers->append(layer);
    }
    std::optional<QString> path;
    // C++ does not allow co_await inside a catch block, so the exception is kept here and shown
    // after it. No member is used once the save has been awaited.
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> saving = FileSaver::save(exportFileName(Clock::nowLocal()), file.toFileText());
        path = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QCoro::Task<> telling = DialogUtil::showErrorException(failure, QStringLiteral("Export Failed"));
        co_await std::move(telling);
        co_return;
    }
    // A cancelled dialog wrote nothing, so nothing was exported.
    if (!path)
        co_return;
    QCoro::Task<> telling = DialogUtil::showSuccessMessage(QStringLiteral("Layers Exported!"));
    co_await std::move(telling);
}

void CoverageMapToolScreenState::importLayers() { detachTask(importTask(), QStringLiteral("importing coverage points")); }

QCoro::Task<> CoverageMapToolScreenState::importTask()
{
    // Import fills an empty screen only, and this is checked before the user is asked to pick a
    // file.
    if (!m_layers.isEmpty()) {
        QCoro::Task<> telling =
            DialogUtil::showErrorMessage(QStringLiteral("Please remove all existing layers first."), QStringLiteral("Import Error"));
        co_await std::move(telling);
        co_return;
    }
    QPointer<CoverageMapToolScreenState> self(this);
    const std::shared_ptr<FilePickerService> picker = ServiceLocator::get<FilePickerService>();
    if (!picker)
        co_return;
    QCoro::Task<std::optional<PickedFile>> picking = picker->pickFile();
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!picked || !self)
        co_return;
    std::exception_ptr failure;
    QList<std::shared_ptr<CoveragePoint>> imported;
    try {
        const AntennaCoverageExport file = AntennaCoverageExport::fromFileText(picked->contents);
        // A file without a list of layers is treated like an empty one and imports nothing.
        for (const ExportedLayer &layer : file.layers.value_or(QList<ExportedLayer>())) {
            // An entry lacking any one of the six values is skipped by itself; the other entries
            // still count.
            if (!layer.letter || !layer.name || !layer.latitude || !layer.longitude || !layer.antennaHeightA || !layer.antennaHeightB)
                continue;
            // A point off the earth or a height no request can carry cannot be generated.
            const std::optional<GeoPosition> position = GeoPosition::checked(*layer.latitude, *layer.longitude);
            // The fitsInt() checks must come before the conversions to int below.
            if (!position || !fitsInt(*layer.antennaHeightA) || !fitsInt(*layer.antennaHeightB)) {
                AppLogger::logDebug(logPrefix + QStringLiteral("Skipped imported point %1: no place on the map or height out of range").arg(*layer.letter));
                continue;
            }
            auto point = std::make_shared<CoveragePoint>();
            point->letter = *layer.letter;
            point->name = *layer.name;
            point->position = *position;
            point->pointAntennaHeight = int(*layer.antennaHeightA);
            point->receivingAntennaHeight = int(*layer.antennaHeightB);
            imported.append(point);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Points are gathered in a separate list, so a failure partway leaves the screen as it was,
    // without a partial import.
    if (failure) {
        QCoro::Task<> telling = DialogUtil::showErrorException(failure, QStringLiteral("Import Failed"));
        co_await std::move(telling);
        co_return;
    }
    // A list filled while the dialog was open is not joined by the file's points.
    if (!self->m_layers.isEmpty())
        co_return;
    self->m_layers = imported;
    self->redraw();
    // Starts one request per point without waiting for the previous one. The loop runs over the
    // local list, so a change to m_layers during a redraw does not disturb it.
    for (const auto &point : std::as_const(imported))
        self->loadTileLayer(point);
}
