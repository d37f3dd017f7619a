/*
 * Lists how a channel message was heard, in one of two modes: the paths a received message came
 * by, or the repeaters that passed on the user's own message. start() subscribes to the stored
 * repeats of the message whose id was set before it. Each delivery launches a rebuild that reads
 * the contacts, matches them with the last hop of each path and replaces both the view's rows and
 * the items behind them. The two lists keep the same order, because openPath uses a row number to
 * find its path.
 */
#include "ui/screens/channels/heard_repeats_screen_state.h"

#include "radio/utils/path_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/paths/view_path_screen_state.h"
#include "ui/screens/screen_util.h"

#include <QPointer>

#include <algorithm>

namespace {
QCoro::Task<std::optional<QVariant>> push(const QString &screenClass, QVariantMap properties)
{
    const QUrl view(ScreenUtil::viewUrl(screenClass));
    return NavigationHost::instance()->push(view, std::move(properties), NavigationHost::routeFor(screenClass));
}
} // namespace

QString HeardViaScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("HeardViaScreen")); }

QCoro::Task<std::optional<QVariant>> HeardViaScreen::open(qint64 channelMessageId, QString senderName)
{
    // The id travels as a double and is cast back in setChannelMessageId. A double holds whole
    // numbers exactly up to 9007199254740992, so ids up to there survive the trip.
    return push(QStringLiteral("HeardViaScreen"), {{QStringLiteral("channelMessageId"), double(channelMessageId)},
                                                   {QStringLiteral("senderName"), senderName}});
}

QString HeardRepeatsScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("HeardRepeatsScreen")); }

QCoro::Task<std::optional<QVariant>> HeardRepeatsScreen::open(qint64 channelMessageId)
{
    return push(QStringLiteral("HeardRepeatsScreen"), {{QStringLiteral("channelMessageId"), double(channelMessageId)}});
}

HeardRepeatsScreenState::HeardRepeatsScreenState(QObject *parent)
    : QObject(parent), m_items({"key", "isDirect", "hashText", "rowTitle", "knownText", "ambiguous", "hopsText", "snr"})
{
}

void HeardRepeatsScreenState::setChannelMessageId(double id)
{
    if (qint64(id) == m_channelMessageId)
        return;
    m_channelMessageId = qint64(id);
    Q_EMIT changed();
}

QString HeardRepeatsScreenState::title() const
{
    // Counts the rows shown, not the repeats delivered, since a rebuild may leave some out. One
    // row gives "Heard 1 Time" or "Heard 1 Repeat", depending on the mode.
    const int count = m_items.count();
    if (m_heardVia)
        return QStringLiteral("Heard %1 %2").arg(count).arg(count == 1 ? QStringLiteral("Time") : QStringLiteral("Times"));
    return QStringLiteral("Heard %1 %2").arg(count).arg(count == 1 ? QStringLiteral("Repeat") : QStringLiteral("Repeats"));
}

QString HeardRepeatsScreenState::bannerText() const
{
    return m_heardVia ? QStringLiteral("Your companion radio heard this message via the following paths.")
                      : QStringLiteral("Your companion radio heard these repeaters repeating your message.");
}

void HeardRepeatsScreenState::start()
{
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database) {
        // Nothing will be delivered without a database, so the empty list is marked as loaded
        // here.
        m_loaded = true;
        Q_EMIT changed();
        return;
    }
    QPointer<HeardRepeatsScreenState> self(this);
    // The callback starts a rebuild without waiting for it, so a second list can arrive while the
    // first is still being worked on. The generation number in rebuild settles which one is shown.
    m_subscription = database->watchChannelMessageHeardRepeats(
        m_channelMessageId, [self](const QList<ChannelMessageHeardRepeat> &repeats) {
            if (self)
                detachTask(self->rebuild(repeats), QStringLiteral("the heard repeats"));
        });
}

QCoro::Task<> HeardRepeatsScreenState::rebuild(QList<ChannelMessageHeardRepeat> repeats)
{
    QPointer<HeardRepeatsScreenState> self(this);
    // Taken before the first wait, so a later call always holds a higher number. If lists 1 and 2
    // overlap, list 1 finds the counter at 2 when it resumes and stops without touching the rows.
    const quint64 generation = ++m_generation;
    // Read before the first wait: the screen may be gone after it.
    const bool heardVia = m_heardVia;
    const QString senderName = m_senderName;
    QList<RepeatItem> built;
    try {
        std::stable_sort(repeats.begin(), repeats.end(),
                         [](const auto &a, const auto &b) { return a.heardAt < b.heardAt; });
        QList<Contact> contacts;
        // With no database the contacts stay empty; the rows are still built, only without known
        // repeaters.
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            QCoro::Task<QList<Contact>> reading = database->getContacts();
            contacts = co_await std::move(reading);
        }
        const QList<Contact> repeaters = KnownRepeaters::repeatersOf(contacts);
        for (const ChannelMessageHeardRepeat &repeat : std::as_const(repeats)) {
            // An own message heard with no hop was not repeated: no repeater to name.
            if (repeat.path.isEmpty() && !heardVia)
                continue;
            // A path ends with the repeater the message was heard from. One byte stands for that
            // hop, so several contacts can match it, and all of them are kept as candidates. The
            // cast to quint8 keeps bytes of 0x80 and above from turning negative where char is
            // signed.
            RepeatItem item{repeat.path, repeat.snr, {}};
            if (!repeat.path.isEmpty())
                item.repeaters = KnownRepeaters::candidatesOf(repeaters, quint8(repeat.path.back()));
            built.append(std::move(item));
        }
    } catch (const std::exception &) {
        // Drops a half-built list, so a failed read ends as an empty loaded list and not as a
        // partial one.
        built.clear();
    }
    // A later list overtook this one while the contacts were read.
    if (!self || generation != self->m_generation)
        co_return;
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < built.size(); ++i) {
        const RepeatItem &item = built[i];
        const bool direct = item.path.isEmpty();
        // A path with one hop is already described by its repeater, so the hop text is filled only
        // from two hops on. A direct row has no hops, takes the sender's name as its title and has
        // an empty key.
        const qsizetype hops = item.path.size();
        rows.append({{QStringLiteral("key"), QString::fromLatin1(item.path.toHex())},
                     {QStringLiteral("isDirect"), direct},
                     {QStringLiteral("hashText"), direct ? QString() : KnownRepeaters::hashText(quint8(item.path.back()))},
                     {QStringLiteral("rowTitle"), direct ? senderName : KnownRepeaters::hopTitle(item.repeaters)},
                     {QStringLiteral("knownText"), direct ? QStringLiteral("Heard Direct")
                                                          : KnownRepeaters::knownText(item.repeaters.size())},
                     {QStringLiteral("ambiguous"), !direct && KnownRepeaters::isAmbiguous(item.repeaters.size())},
                     {QStringLiteral("hopsText"), hops >= 2 ? PathUtil::formatHops(hops) : QString()},
                     {QStringLiteral("snr"), item.snr}});
    }
    // There is no wait between the check above and this point, so the object is still alive and no
    // other rebuild can slip in between. The items are moved only now, because the rows were read
    // from them.
    self->m_repeatItems = std::move(built);
    self->m_items.setRows(rows);
    self->m_loaded = true;
    Q_EMIT self->changed();
}

void HeardRepeatsScreenState::openPath(int row)
{
    // The number comes from the view, and a rebuild may have shortened the list since the row was
    // drawn.
    if (row < 0 || row >= m_repeatItems.size())
        return;
    ViewPathScreen::Args args;
    args.path = m_repeatItems[row].path;
    args.originType = 1;
    // The path starts at the message's sender in one mode and at the user in the other. The user's
    // name stays empty while no self info is known.
    if (m_heardVia) {
        args.originName = m_senderName;
        args.originLabel = QStringLiteral("Sent the message");
    } else {
        const auto &self = ConnectionManager::instance().currentSelfInfo();
        args.originName = self ? self->name : QString();
        args.originLabel = QStringLiteral("You sent the message");
    }
    args.hopLabel = QStringLiteral("Repeated the message");
    args.receiverLabel = QStringLiteral("You received the message");
    detachTask(ViewPathScreen::open(std::move(args)), QStringLiteral("the path view"));
}
