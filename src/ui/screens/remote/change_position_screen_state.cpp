/*
 * Edits a remote node's latitude and longitude as two text fields and sends them as a pair of set
 * commands. The fields can be filled by typing, by pasting both values into the latitude, from the
 * node's replies or from the map picker. Whatever the source, only the two strings are kept; they
 * become numbers again when saved. Fetching and picking change the fields alone, and nothing is
 * set on the node until save runs.
 */
#include "ui/screens/remote/change_position_screen_state.h"

#include "radio/constants.h"
#include "radio/utils/json_util.h"
#include "radio/utils/task_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/map/position_selector_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/number_text.h"

#include <QPointer>

#include <cmath>

namespace {
// Both fields filter with this one set. The comma has to stay in it, as the mark that parts a
// pasted pair and as a decimal mark.
const QString allowedMarks = QStringLiteral(".,-");

// "set lat " / "set lon " and the value in its shortest form.
QString setCommand(const QString &setting, double value)
{
    // A latitude of 52.5 gives "set lat 52.5".
    return QStringLiteral("set ") + setting + QLatin1Char(' ') + JsonUtil::decimalText(value);
}
} // namespace

QString ChangePositionScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ChangePositionScreen")); }

QCoro::Task<std::optional<QVariant>> ChangePositionScreen::open(QByteArray publicKey, QString explanation)
{
    return RemoteNodeScreenState::push(QStringLiteral("ChangePositionScreen"), routeName(), publicKey,
                                       {{QStringLiteral("explanation"), explanation}});
}

ChangePositionScreenState::ChangePositionScreenState(QObject *parent) : RemoteNodeScreenState(parent) {}

std::optional<double> ChangePositionScreenState::replyValue(const QString &reply)
{
    const std::optional<double> value = NumberText::parseDecimal(reply);
    // The finite check also turns away "nan" or "inf", should the parser read them as numbers.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> ChangePositionScreenState::fieldValue(const QString &field, Axis axis)
{
    // A field of spaces counts as empty too and is saved as 0, not reported as invalid.
    if (field.trimmed().isEmpty())
        return 0.0;
    // The longitude never splits, so a comma there can only be the decimal mark.
    return replyValue(axis == Axis::Longitude ? NumberText::withDecimalPoint(field) : field);
}

void ChangePositionScreenState::setLatitudeInput(const QString &text)
{
    // The edit is worked out from the old and the new text together, so the old latitude must
    // still be in place when this is called.
    const SettingsScreenState::LatitudeEdit edit = SettingsScreenState::editLatitude(m_latitudeInput, text, allowedMarks);
    m_latitudeInput = edit.latitude;
    if (edit.longitude)
        m_longitudeInput = *edit.longitude;
    // Both fields are already written here, so QML never sees a new latitude beside the old
    // longitude of a pasted pair.
    if (edit.changed)
        Q_EMIT changed();
    // Ordinary typing ends here; only a text that filled both fields goes on to dismiss the
    // keyboard and announce the paste.
    if (!edit.longitude)
        return;
    Q_EMIT keyboardDismissRequested();
    SettingsScreenState::announcePastedPosition();
}

void ChangePositionScreenState::setLongitudeInput(const QString &text)
{
    const QString kept = SettingsScreenState::keepOnly(text, allowedMarks);
    // Comparing with the raw text matters when a character was dropped. With "13" stored and "13x"
    // typed, the kept text is "13" again, yet the signal must go out so that the field falls back
    // to "13".
    if (kept == m_longitudeInput && kept == text)
        return;
    m_longitudeInput = kept;
    Q_EMIT changed();
}

QString ChangePositionScreenState::getReloadButtonText() const
{
    // Without a contact the type is taken as -1 and the contact is not read.
    const int type = contact() ? contact()->type : -1;
    if (type == Constants::advTypes.repeater)
        return QStringLiteral("Get from Repeater");
    if (type == Constants::advTypes.room)
        return QStringLiteral("Get from Room Server");
    return QStringLiteral("Reload");
}

QCoro::Task<> ChangePositionScreenState::getPosition()
{
    QPointer<ChangePositionScreenState> self(this);
    // The replies are read by position below: index 0 is the latitude, index 1 the longitude.
    const QStringList commands{QStringLiteral("get lat"), QStringLiteral("get lon")};
    QCoro::Task<std::optional<QStringList>> asking = ask(commands, m_isFetching, OnceTaken::StopEnds);
    const std::optional<QStringList> replies = co_await std::move(asking);
    if (!replies || !self)
        co_return;
    const std::optional<double> latitude = replyValue(replies->at(0));
    const std::optional<double> longitude = replyValue(replies->at(1));
    // Both replies must be numbers before either field is touched, so a half-failed fetch leaves
    // the old pair whole.
    if (!latitude || !longitude) {
        // If the latitude was read, the longitude is the bad one; if both are bad, the latitude's
        // reply is quoted.
        const QString reply = latitude ? replies->at(1) : replies->at(0);
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("The node's reply is not a number: ") + reply);
        co_await std::move(shown);
        co_return;
    }
    // The parsed number is written back, not the reply's own text, so the field holds the same
    // form that saving sends.
    self->m_latitudeInput = JsonUtil::decimalText(*latitude);
    self->m_longitudeInput = JsonUtil::decimalText(*longitude);
    Q_EMIT self->changed();
}

QCoro::Task<> ChangePositionScreenState::save()
{
    Q_EMIT keyboardDismissRequested();
    if (m_isSaving)
        co_return;
    const std::optional<double> latitude = fieldValue(m_latitudeInput, Axis::Latitude);
    const std::optional<double> longitude = fieldValue(m_longitudeInput, Axis::Longitude);
    if (!latitude || !longitude) {
        // When both fields are invalid, the latitude is named.
        QCoro::Task<> shown = DialogUtil::showErrorMessage(latitude ? QStringLiteral("Longitude is invalid!")
                                                                    : QStringLiteral("Latitude is invalid!"));
        co_await std::move(shown);
        co_return;
    }
    // What the node says to the latitude is not looked at; its answer to the longitude is shown.
    const QStringList commands{setCommand(QStringLiteral("lat"), *latitude), setCommand(QStringLiteral("lon"), *longitude)};
    QCoro::Task<std::optional<QStringList>> asking = ask(commands, m_isSaving, OnceTaken::AnswerKept);
    const std::optional<QStringList> replies = co_await std::move(asking);
    if (!replies)
        co_return;
    // The longitude is sent second, so its answer is the last; it is shown as a success whatever
    // it says.
    QCoro::Task<> shown = showReply(replies->last(), true);
    co_await std::move(shown);
}

QCoro::Task<> ChangePositionScreenState::selectPosition()
{
    QPointer<ChangePositionScreenState> self(this);
    // Only the longitude has its comma turned into a point, since a comma in the latitude may part
    // two values.
    const std::optional<GeoPoint> initial = PositionSelectorScreen::initialPositionOf(m_latitudeInput, NumberText::withDecimalPoint(m_longitudeInput));
    QCoro::Task<std::optional<GeoPoint>> selecting = PositionSelectorScreen::open(initial);
    const std::optional<GeoPoint> chosen = co_await std::move(selecting);
    // Leaving the picker without a choice keeps both fields as they were.
    if (!self || !chosen)
        co_return;
    self->m_latitudeInput = PositionSelectorScreen::coordinateText(chosen->latitude);
    self->m_longitudeInput = PositionSelectorScreen::coordinateText(chosen->longitude);
    Q_EMIT self->changed();
}

void ChangePositionScreenState::getPositionPressed() { detachTask(getPosition(), QStringLiteral("fetching a node's position")); }
void ChangePositionScreenState::savePressed() { detachTask(save(), QStringLiteral("saving a node's position")); }
void ChangePositionScreenState::mapPressed() { detachTask(selectPosition(), QStringLiteral("picking a node's position")); }
