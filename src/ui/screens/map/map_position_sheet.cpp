/*
 * Backs the sheet that a long press on a map opens. A caller supplies the list of actions, and
 * open hands it with the point to a new state object that BottomSheetHost shows. The view gets
 * titles and icons in list order, and activate takes an index into that same list to find the
 * function to run.
 */
#include "ui/screens/map/map_position_sheet.h"

#include "radio/utils/task_util.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

namespace {
// The text is taken by value because the message needs it again after the copy is awaited, when
// the caller's temporary is gone.
QCoro::Task<> copyPosition(QString text)
{
    QCoro::Task<> copying = ClipboardUtil::copy(text, false);
    co_await std::move(copying);
    QCoro::Task<> telling = DialogUtil::showInfoMessage(text, QStringLiteral("Copied to Clipboard"));
    co_await std::move(telling);
}
} // namespace

MapPositionSheetState::MapPositionSheetState(GeoPosition point, QList<Action> actions, QObject *parent)
    : QObject(parent), m_point(point), m_actions(std::move(actions))
{
}

QCoro::Task<> MapPositionSheetState::open(GeoPosition point, QList<Action> actions)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("MapPositionSheet")));
    QCoro::Task<> shown = BottomSheetHost::instance()->show(view, new MapPositionSheetState(point, std::move(actions)));
    co_await std::move(shown);
}

QList<MapPositionSheetState::Action> MapPositionSheetState::positionActions(std::function<void(GeoPosition)> setAsMyPosition)
{
    const auto copy = [](GeoPosition point) {
        detachTask(copyPosition(positionText(point)), QStringLiteral("copying a position"));
    };
    return {{QStringLiteral("Copy to Clipboard"), QStringLiteral("copy"), copy},
            {QStringLiteral("Set as My Position"), QStringLiteral("location_pin"), std::move(setAsMyPosition)}};
}

QString MapPositionSheetState::positionText(const GeoPosition &point)
{
    // Latitude 52.5 and longitude -0.25 give "52.500000,-0.250000".
    return QString::number(point.latitude, 'f', 6) + QLatin1Char(',') + QString::number(point.longitude, 'f', 6);
}

QVariantList MapPositionSheetState::actions() const
{
    QVariantList list;
    for (const Action &action : m_actions)
        list.append(QVariantMap{{QStringLiteral("title"), action.title}, {QStringLiteral("iconName"), action.iconName}});
    return list;
}

void MapPositionSheetState::activate(int index)
{
    // An index outside the list is ignored and leaves the sheet open.
    if (index < 0 || index >= m_actions.size())
        return;
    // Copied: closing the sheet may end this object.
    const std::function<void(GeoPosition)> run = m_actions.at(index).run;
    const GeoPosition point = m_point;
    BottomSheetHost::instance()->close();
    // An action without a function only closes the sheet.
    if (run)
        run(point);
}
