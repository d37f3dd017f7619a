/*
 * Holds two map points and fetches a line-of-sight profile image for them over HTTPS. A chosen
 * point fills A, then B; once both exist, the line is drawn and updateLosImage() builds its query
 * from the points, names, heights and frequency. Changed heights or settings fetch again only if
 * an image was taken before and both points remain. The tasks suspend at dialogs and requests, so
 * they check that the object still exists before touching it again. m_loading admits one request
 * at a time, and m_imageRun tells a request whether the screen was cleared while it ran.
 */
#include "ui/screens/tools/los_map_tool_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "services/api/api.h"
#include "services/manager/connection_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/map/bytes_image.h"
#include "ui/map/window_size.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/tools/map_tool_input.h"
#include "ui/screens/tools/map_tool_settings_screen_state.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/navigation_util.h"

#include <QColor>

#include <cmath>
#include <limits>

namespace {
QVariantMap positionMap(const GeoPosition &point) { return {{"latitude", point.latitude}, {"longitude", point.longitude}}; }

/** An answer with status 200 that holds no image (an error page) is no image. */
class NotAnImageError : public QuorvaneError
{
public:
    NotAnImageError() : QuorvaneError(QStringLiteral("The server's answer is not an image.")) {}
};
} // namespace

QString LosMapToolScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("LosMapToolScreen")); }

QCoro::Task<> LosMapToolScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("LosMapToolScreen")));
    const QString route = routeName();
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, {}, route);
    co_await std::move(pushed);
}

LosMapToolScreenState::LosMapToolScreenState(QObject *parent) : MapToolScreenState(parent)
{
    // Without self info the default of 915.0 stays. Dividing by 1000.0 rather than 1000 keeps the
    // decimals: 869525 becomes 869.525.
    if (const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo())
        m_frequency = self->radioFreq / 1000.0;
}

// Image tasks hold their own copy of the shared pointer, so they can read the flag after the
// object is gone. It turns false before the members are destroyed, whereas a QPointer is cleared
// only later, in QObject's destructor.
LosMapToolScreenState::~LosMapToolScreenState() { *m_alive = false; }

void LosMapToolScreenState::setSizeItem(QQuickItem *item)
{
    if (item == m_sizeItem)
        return;
    // Held in a QPointer, so an item destroyed by QML reads as null instead of dangling.
    m_sizeItem = item;
    Q_EMIT sizeItemChanged();
}

void LosMapToolScreenState::setLoading(bool loading)
{
    m_loading = loading;
    Q_EMIT loadingChanged();
}

// Points --------------------------------------------------------------------------------------------

void LosMapToolScreenState::pointChosen(const GeoPosition &position, const std::optional<QString> &)
{
    // The name that comes with the position is dropped; the names sent to the API change only
    // through the settings.
    onPointSelected(position.latitude, position.longitude);
}

void LosMapToolScreenState::onPointSelected(double latitude, double longitude)
{
    const GeoPosition position{latitude, longitude};
    // With A and B both set, a third position replaces B and leaves A alone. Repeating either
    // position returns before any signal or request.
    if (!m_pointA)
        m_pointA = position;
    else if (position == *m_pointA || (m_pointB && position == *m_pointB))
        return;
    else
        m_pointB = position;
    // The line is built before pointsChanged because pathLines has no signal of its own and is
    // read again on that one.
    if (m_pointA && m_pointB)
        drawPathLineBetweenPoints(*m_pointA, *m_pointB);
    Q_EMIT pointsChanged();
    if (m_pointA && m_pointB)
        updateLosImage();
}

void LosMapToolScreenState::drawPathLineBetweenPoints(const GeoPosition &a, const GeoPosition &b)
{
    // Assigning a whole new list replaces the former line, so moving B never leaves two lines on
    // the map.
    m_pathLines = {QVariantMap{{"points", QVariantList{positionMap(a), positionMap(b)}},
                               {"color", QColor::fromRgba(0xFF757575)},
                               {"width", 5},
                               {"borderWidth", 2},
                               {"dashed", true}}};
}

QStringList LosMapToolScreenState::markerMenuEntries() const
{
    return {QStringLiteral("Copy Coordinates"), QStringLiteral("Set Antenna Height"), QStringLiteral("Remove Point")};
}

std::optional<int> LosMapToolScreenState::heightFrom(const QString &text)
{
    const std::optional<double> number = MapToolInput::finiteNumber(text);
    if (!number)
        return std::nullopt;
    // Cuts toward zero, so "5.9" gives 5 and "-5.9" gives -5. The range is tested while the value
    // is still a double, since converting one beyond int is undefined behaviour.
    const double whole = std::trunc(*number);
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(whole);
}

void LosMapToolScreenState::runMarkerMenuEntry(const QString &point, const QString &entry)
{
    detachTask(runMarkerMenuEntryTask(point, entry), QStringLiteral("a line-of-sight point's menu"));
}

QCoro::Task<> LosMapToolScreenState::runMarkerMenuEntryTask(QString point, QString entry)
{
    QPointer<LosMapToolScreenState> self(this);
    // Any text other than "A" means B. The choice is kept in a local, so it can be used after the
    // dialogs without reading the object.
    const bool isA = point == QLatin1String("A");
    const std::optional<GeoPosition> position = isA ? m_pointA : m_pointB;
    if (!position)
        co_return;
    if (entry == QLatin1String("Copy Coordinates")) {
        QCoro::Task<> copying = ClipboardUtil::copy(MapToolInput::coordinatesText(*position));
        co_await std::move(copying);
    } else if (entry == QLatin1String("Set Antenna Height")) {
        QCoro::Task<std::optional<QString>> asking =
            DialogUtil::showTextInputDialog(QString::number(isA ? m_heightA : m_heightB), QStringLiteral("Antenna Height (meters)"),
                                            QStringLiteral("e.g: 5"), DialogUtil::KeyboardType::Number);
        const std::optional<QString> answer = co_await std::move(asking);
        if (!answer || !self)
            co_return;
        // An answer that is no usable number keeps the old height; the image is still asked for
        // again if there is one.
        if (const std::optional<int> height = heightFrom(*answer))
            (isA ? self->m_heightA : self->m_heightB) = *height;
        if (self->refreshable())
            self->updateLosImage();
    } else if (entry == QLatin1String("Remove Point")) {
        QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(QStringLiteral("Are you sure you want to remove this point?"),
                                                                 QStringLiteral("Remove Point ") + point);
        const bool yes = co_await std::move(asking);
        if (!yes || !self)
            co_return;
        (isA ? self->m_pointA : self->m_pointB).reset();
        // The line needs both points, so it goes with either of them. The image and its address
        // stay until a new image replaces them or everything is cleared.
        self->m_pathLines.clear();
        Q_EMIT self->pointsChanged();
    }
}

// The image -----------------------------------------------------------------------------------------

QString LosMapToolScreenState::encodeQueryPart(const QString &text)
{
    QString encoded;
    // Works on UTF-8 bytes, not characters, so one character can give several escapes: "é" is the
    // bytes C3 A9 and becomes "%C3%A9". In the pattern "%%1" the first percent sign stays as text
    // and "%1" takes the two hex digits.
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~')
            encoded.append(QLatin1Char(char(c)));
        else if (c == ' ')
            encoded.append(QLatin1Char('+'));
        else
            encoded.append(QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper());
    }
    return encoded;
}

// A missing point is sent as a default GeoPosition. The image is as wide as the window and a third
// as high, with fractions cut: a window of 400 by 800 asks for w=400 and h=266.
QString LosMapToolScreenState::getLosProfileImageUrl(const QString &apiHost, QSizeF windowSize) const
{
    const GeoPosition a = m_pointA.value_or(GeoPosition{});
    const GeoPosition b = m_pointB.value_or(GeoPosition{});
    const QList<QPair<QString, QString>> parameters{
        {QStringLiteral("f"), JsonUtil::decimalText(m_frequency)},
        {QStringLiteral("lat_a"), JsonUtil::decimalText(a.latitude)},
        {QStringLiteral("lon_a"), JsonUtil::decimalText(a.longitude)},
        {QStringLiteral("ant_a"), QString::number(m_heightA)},
        {QStringLiteral("name_a"), m_nameA},
        {QStringLiteral("lat_b"), JsonUtil::decimalText(b.latitude)},
        {QStringLiteral("lon_b"), JsonUtil::decimalText(b.longitude)},
        {QStringLiteral("ant_b"), QString::number(m_heightB)},
        {QStringLiteral("name_b"), m_nameB},
        {QStringLiteral("wood"), QStringLiteral("0")},
        {QStringLiteral("font"), QStringLiteral("6")},
        {QStringLiteral("w"), QString::number(qint64(windowSize.width()))},
        {QStringLiteral("h"), QString::number(qint64(windowSize.height() / 3))},
        {QStringLiteral("print"), QStringLiteral("0")},
    };
    QStringList query;
    // An empty value, such as a cleared point name, leaves the bare key without an equals sign.
    for (const auto &[key, value] : parameters)
        query.append(value.isEmpty() ? encodeQueryPart(key) : encodeQueryPart(key) + QLatin1Char('=') + encodeQueryPart(value));
    return QStringLiteral("https://") + apiHost + QStringLiteral("/api/v1/tools/generate-los-image?") + query.join(QLatin1Char('&'));
}

void LosMapToolScreenState::updateLosImage() { detachTask(updateLosImageTask(), QStringLiteral("the line-of-sight image")); }

QCoro::Task<> LosMapToolScreenState::updateLosImageTask()
{
    if (m_loading)
        co_return;
    const QSizeF size = WindowSize::of(m_sizeItem);
    setLoading(true);
    // Remembers the run this request belongs to. If clearTask() raises m_imageRun from 0 to 1
    // during the wait, the answer for run 0 is dropped, while a request started afterwards carries
    // 1 and is kept.
    const int run = m_imageRun;
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<LosMapToolScreenState> self(this);
    std::optional<QString> url;
    std::optional<QByteArray> body;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<QString>> readingHost = readOrDefault(Preferences::apiHost());
        const std::optional<QString> host = co_await std::move(readingHost);
        // The flag must be tested first: m_imageRun is a member and may not be read once the
        // object is destroyed.
        if (!*alive || run != m_imageRun)
            co_return;
        url = getLosProfileImageUrl(host.value_or(QString()), size);
        QCoro::Task<HttpResponse> fetching = API::instance().get(*url);
        const HttpResponse response = co_await std::move(fetching);
        // Decoding serves only as a test here; the undecoded bytes are what is kept.
        if (!BytesImage::decode(response.body))
            throw NotAnImageError();
        body = response.body;
    } catch (...) {
        // The exception is carried out of the handler because co_await is not allowed inside one,
        // and the dialog below is awaited.
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    // Cleared meanwhile: the points it was drawn for are gone, and loading is no longer its own.
    if (run != self->m_imageRun) {
        Q_EMIT self->requestEnded();
        co_return;
    }
    // The body is set only after every step succeeded, while the address is already set before the
    // fetch. Testing the body therefore keeps the former image and its address together after a
    // failure.
    if (body) {
        self->m_imageUrl = url;
        self->m_image = body;
        Q_EMIT self->imageChanged();
    }
    // Loading ends before the error dialog is awaited, so a new request can start while the
    // message is open. Nothing touches the object after that wait.
    self->setLoading(false);
    Q_EMIT self->requestEnded();
    if (failure) {
        QCoro::Task<> telling = DialogUtil::showErrorException(failure);
        co_await std::move(telling);
    }
}

void LosMapToolScreenState::saveImage()
{
    // Writes no file: it opens the address of the image last taken, and does nothing before there
    // is one.
    if (m_imageUrl)
        detachTask(NavigationUtil::openUrl(QUrl(*m_imageUrl)), QStringLiteral("opening the line-of-sight image"));
}

void LosMapToolScreenState::openSettings() { detachTask(openSettingsTask(), QStringLiteral("the line-of-sight settings")); }

QCoro::Task<> LosMapToolScreenState::openSettingsTask()
{
    QPointer<LosMapToolScreenState> self(this);
    QCoro::Task<std::optional<LosMapToolSettings>> editing =
        LosMapToolSettingsScreen::open(m_frequency, m_nameA, m_heightA, m_nameB, m_heightB);
    const std::optional<LosMapToolSettings> result = co_await std::move(editing);
    if (!result || !self)
        co_return;
    // A number left out in the settings falls back to the default, not to the value held before. A
    // dismissed screen gives no result and changes nothing.
    self->m_frequency = result->frequency.value_or(defaultFrequency);
    self->m_nameA = result->pointAName;
    self->m_heightA = result->pointAAntennaHeight.value_or(defaultAntennaHeight);
    self->m_nameB = result->pointBName;
    self->m_heightB = result->pointBAntennaHeight.value_or(defaultAntennaHeight);
    if (self->refreshable())
        self->updateLosImage();
}

void LosMapToolScreenState::clear() { detachTask(clearTask(), QStringLiteral("clearing the line of sight")); }

QCoro::Task<> LosMapToolScreenState::clearTask()
{
    QPointer<LosMapToolScreenState> self(this);
    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(QStringLiteral("Are you sure you want to clear everything?"),
                                                             QStringLiteral("Clear Everything"));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    self->m_pointA.reset();
    self->m_pointB.reset();
    self->m_pathLines.clear();
    self->m_imageUrl.reset();
    self->m_image.reset();
    // Makes a request still under way stale. Such a request no longer ends the loading state
    // itself, so that is done here; otherwise m_loading would stay true and block later requests.
    ++self->m_imageRun;
    if (self->m_loading)
        self->setLoading(false);
    // Signals come after all members are reset, so handlers see no half-cleared state. Names,
    // heights and frequency are kept.
    Q_EMIT self->pointsChanged();
    Q_EMIT self->imageChanged();
}
