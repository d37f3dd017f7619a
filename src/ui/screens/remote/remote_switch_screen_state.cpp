/*
 * Serves two on/off settings of a remote node with one view and one state class. The two open()
 * functions push the same view with a different readOnly value, and that flag then picks the texts
 * and, through setting(), the name used in the commands. getSetting() and setSetting() send a
 * command with ask() and put the outcome in m_state, from which the status text and colour are
 * derived.
 */
#include "ui/screens/remote/remote_switch_screen_state.h"

#include "radio/utils/task_util.h"
#include "ui/host/navigation_host.h"

#include <QPointer>

namespace {
// Shared by both screens; their route names are what tells them apart in navigation.
const QString view = QStringLiteral("RemoteSwitchScreen");

const QStringList repeatLines{QStringLiteral("When enabled, this device will:"), QStringLiteral("- Repeat all flood packets"),
                              QStringLiteral("- Repeat direct packets where it is the next hop"),
                              QStringLiteral("- Respond to path tracing and zero hop pings")};

// The empty string becomes a blank line between the two halves once explanation() joins the list
// with line breaks.
const QStringList readOnlyLines{QStringLiteral("When enabled, this room server will:"),
                                QStringLiteral("- Allow blank password to read message history"),
                                QStringLiteral("- Allow guest password to read and post messages"),
                                QStringLiteral("- Allow admin password full access"),
                                QString(),
                                QStringLiteral("When disabled, this room server will:"),
                                QStringLiteral("- Allow guest password to read and post messages"),
                                QStringLiteral("- Allow admin password full access")};
} // namespace

QString RepeatSettingsScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("RepeatSettingsScreen")); }

QCoro::Task<std::optional<QVariant>> RepeatSettingsScreen::open(QByteArray publicKey)
{
    return RemoteNodeScreenState::push(view, routeName(), publicKey, {{QStringLiteral("readOnly"), false}});
}

QString RoomServerReadOnlySettingsScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("RoomServerReadOnlySettingsScreen"));
}

QCoro::Task<std::optional<QVariant>> RoomServerReadOnlySettingsScreen::open(QByteArray publicKey)
{
    return RemoteNodeScreenState::push(view, routeName(), publicKey, {{QStringLiteral("readOnly"), true}});
}

RemoteSwitchScreenState::RemoteSwitchScreenState(QObject *parent) : RemoteNodeScreenState(parent) {}

void RemoteSwitchScreenState::setReadOnly(bool readOnly)
{
    // Without this test, setting the same value again would make the bound texts refresh for
    // nothing.
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    Q_EMIT kindChanged();
}

QString RemoteSwitchScreenState::title() const
{
    return m_readOnly ? QStringLiteral("Read Only Settings") : QStringLiteral("Repeat Settings");
}

QString RemoteSwitchScreenState::header() const
{
    return m_readOnly ? QStringLiteral("Read Only Mode") : QStringLiteral("Repeat Mode");
}

QString RemoteSwitchScreenState::explanation() const { return (m_readOnly ? readOnlyLines : repeatLines).join(QLatin1Char('\n')); }

// Goes into the command text as it stands: "repeat" makes "get repeat" and "set repeat on", so the
// spelling must match what the node understands.
QString RemoteSwitchScreenState::setting() const
{
    return m_readOnly ? QStringLiteral("allow.read.only") : QStringLiteral("repeat");
}

QString RemoteSwitchScreenState::statusText() const
{
    // This tests whether a state is known at all, not whether it is on; the value may be read only
    // after it.
    if (!m_state)
        return QStringLiteral("Unknown");
    return *m_state ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

QString RemoteSwitchScreenState::statusColour() const
{
    if (!m_state)
        return QString();
    return *m_state ? QStringLiteral("#4caf50") : QStringLiteral("#f44336");
}

QCoro::Task<> RemoteSwitchScreenState::getSetting()
{
    QPointer<RemoteSwitchScreenState> self(this);
    const QStringList commands{QStringLiteral("get ") + setting()};
    QCoro::Task<std::optional<QStringList>> asking = ask(commands, m_isFetching, OnceTaken::StopEnds);
    const std::optional<QStringList> replies = co_await std::move(asking);
    // No replies or a closed screen leaves nothing to update. first() needs a list that is not
    // empty, so ask() must give at least one reply when it gives a list.
    if (!replies || !self)
        co_return;
    // Anything but exactly "on", an error text too, reads as off.
    self->m_state = replies->first() == QLatin1String("on");
    Q_EMIT self->changed();
}

// Builds for example "set allow.read.only off". The flag handed to ask() depends on the direction,
// so only the pressed button's flag is involved.
QCoro::Task<> RemoteSwitchScreenState::setSetting(bool on)
{
    QPointer<RemoteSwitchScreenState> self(this);
    const QStringList commands{QStringLiteral("set ") + setting() + (on ? QStringLiteral(" on") : QStringLiteral(" off"))};
    QCoro::Task<std::optional<QStringList>> asking = ask(commands, on ? m_isEnabling : m_isDisabling, OnceTaken::AnswerKept);
    const std::optional<QStringList> replies = co_await std::move(asking);
    if (!replies)
        co_return;
    const QString reply = replies->first();
    // A prefix test that minds case: "OK" with more text after it passes, "ok" does not.
    const bool accepted = reply.startsWith(QLatin1String("OK"));
    // The wanted value is taken over without asking the node again. After a refusal m_state keeps
    // what it had, unknown included.
    if (accepted && self) {
        self->m_state = on;
        Q_EMIT self->changed();
    }
    // The node's reply is shown whether it accepted the command or not.
    QCoro::Task<> shown = showReply(reply, accepted);
    co_await std::move(shown);
}

// These two are not coroutines themselves; they hand on the task that setSetting() returns.
QCoro::Task<> RemoteSwitchScreenState::enable() { return setSetting(true); }
QCoro::Task<> RemoteSwitchScreenState::disable() { return setSetting(false); }

void RemoteSwitchScreenState::getPressed() { detachTask(getSetting(), QStringLiteral("fetching a node's setting")); }
void RemoteSwitchScreenState::enablePressed() { detachTask(enable(), QStringLiteral("enabling a node's setting")); }
void RemoteSwitchScreenState::disablePressed() { detachTask(disable(), QStringLiteral("disabling a node's setting")); }
