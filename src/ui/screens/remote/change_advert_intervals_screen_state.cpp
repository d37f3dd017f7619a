/*
 * Reads and writes two interval settings of a remote node, each with one get and one set command.
 * The zero-hop and flood variants share fetch and store and differ only in the Interval passed in,
 * which carries the setting's name, the typed text and the busy flags. The pressed methods start
 * these coroutines through detachTask. Text from the field and text from a node's reply both end
 * in setInput, so QML learns of either by the changed signal.
 */
#include "ui/screens/remote/change_advert_intervals_screen_state.h"

#include "radio/utils/task_util.h"
#include "ui/host/navigation_host.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString ChangeAdvertIntervalsScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("ChangeAdvertIntervalsScreen"));
}

QCoro::Task<std::optional<QVariant>> ChangeAdvertIntervalsScreen::open(QByteArray publicKey)
{
    return RemoteNodeScreenState::push(QStringLiteral("ChangeAdvertIntervalsScreen"), routeName(), publicKey);
}

ChangeAdvertIntervalsScreenState::ChangeAdvertIntervalsScreenState(QObject *parent) : RemoteNodeScreenState(parent) {}

void ChangeAdvertIntervalsScreenState::setInput(Interval &interval, const QString &text)
{
    // Equal text stops here, so a field that writes its own value back after the signal does not
    // raise it again.
    if (interval.input == text)
        return;
    interval.input = text;
    Q_EMIT changed();
}

void ChangeAdvertIntervalsScreenState::setZeroHopInput(const QString &text) { setInput(m_zeroHop, text); }
void ChangeAdvertIntervalsScreenState::setFloodInput(const QString &text) { setInput(m_flood, text); }

QCoro::Task<> ChangeAdvertIntervalsScreenState::fetch(Interval &interval)
{
    // The state can be destroyed while the node is being asked, so it is watched from before the
    // wait.
    QPointer<ChangeAdvertIntervalsScreenState> self(this);
    // For m_zeroHop this is "get advert.interval". One command is asked, so its reply is the first
    // in the list.
    const QStringList commands{QStringLiteral("get ") + interval.setting};
    QCoro::Task<std::optional<QStringList>> asking = ask(commands, interval.fetching, OnceTaken::StopEnds);
    const std::optional<QStringList> replies = co_await std::move(asking);
    // `interval` belongs to the state: only touched while it is there.
    if (replies && self)
        self->setInput(interval, replies->first());
}

QCoro::Task<> ChangeAdvertIntervalsScreenState::store(Interval &interval)
{
    Q_EMIT keyboardDismissRequested();
    if (interval.saving)
        co_return;
    // Only an empty text is refused here; "abc" or a single space goes to the node.
    if (interval.input.isEmpty()) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(QStringLiteral("Interval is required!"));
        co_await std::move(shown);
        co_return;
    }
    // With "12" typed for m_flood this is "set flood.advert.interval 12".
    const QStringList commands{QStringLiteral("set ") + interval.setting + QLatin1Char(' ') + interval.input};
    QCoro::Task<std::optional<QStringList>> asking = ask(commands, interval.saving, OnceTaken::AnswerKept);
    const std::optional<QStringList> replies = co_await std::move(asking);
    if (!replies)
        co_return;
    const QString reply = replies->first();
    // Only a reply that begins with "OK" in capitals is passed on as a success; the text is handed
    // over either way.
    QCoro::Task<> shown = showReply(reply, reply.startsWith(QLatin1String("OK")));
    co_await std::move(shown);
}

QCoro::Task<> ChangeAdvertIntervalsScreenState::getAdvertInterval() { return fetch(m_zeroHop); }
QCoro::Task<> ChangeAdvertIntervalsScreenState::setAdvertInterval() { return store(m_zeroHop); }
QCoro::Task<> ChangeAdvertIntervalsScreenState::getFloodAdvertInterval() { return fetch(m_flood); }
QCoro::Task<> ChangeAdvertIntervalsScreenState::setFloodAdvertInterval() { return store(m_flood); }

void ChangeAdvertIntervalsScreenState::getAdvertIntervalPressed()
{
    detachTask(getAdvertInterval(), QStringLiteral("fetching the advert interval"));
}
void ChangeAdvertIntervalsScreenState::setAdvertIntervalPressed()
{
    detachTask(setAdvertInterval(), QStringLiteral("saving the advert interval"));
}
void ChangeAdvertIntervalsScreenState::getFloodAdvertIntervalPressed()
{
    detachTask(getFloodAdvertInterval(), QStringLiteral("fetching the flood advert interval"));
}
void ChangeAdvertIntervalsScreenState::setFloodAdvertIntervalPressed()
{
    detachTask(setFloodAdvertInterval(), QStringLiteral("saving the flood advert interval"));
}
