/*
 * Sends a typed or picked path out as a trace and turns the reply into rows for the view. A press
 * starts tracePath, which decodes the text, awaits the connection, reads the stored contacts
 * through getTraceList and hands the hops to showHops. A shared generation counter ties these
 * steps together: a run writes its outcome only while the counter still holds the number it took
 * at its start. The result fields must be set before showHops, which builds its rows from them and
 * signals the view.
 */
#include "trace_path_screen_state.h"

#include "radio/connection/connection.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/set_contact_path_screen_state.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString TracePathScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("TracePathScreen")); }

QCoro::Task<std::optional<QVariant>> TracePathScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("TracePathScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

// The role names must match the keys that showHops inserts; hopRow supplies the others.
TracePathScreenState::TracePathScreenState(QObject *parent)
    : QObject(parent), m_hops(KnownRepeaters::hopRoles + QByteArrayList{"snr", "snrText"})
{
}

void TracePathScreenState::setPathText(const QString &text)
{
    // A two-way binding that writes the same text back ends here instead of signalling again.
    if (text == m_pathText)
        return;
    m_pathText = text;
    Q_EMIT pathTextChanged();
}

QString TracePathScreenState::ownTitle() const
{
    const auto &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QStringLiteral("<This Device>");
}

// The SNR the first hop heard belongs to the own radio's link, so it stands here and not in that
// hop's row; 0 without a result.
double TracePathScreenState::ownSnr() const { return m_traceItems.isEmpty() ? 0 : m_traceItems.first().snr; }

QString TracePathScreenState::durationText() const { return QStringLiteral("Duration: %1ms").arg(m_duration); }

QString TracePathScreenState::snrText(double snr) { return QStringLiteral("SNR: %1dB").arg(snr, 0, 'f', 2); }

QList<TraceItem> TracePathScreenState::traceItemsOf(const TraceDataPush &reply, const QList<Contact> &contacts)
{
    const QList<Contact> repeaters = KnownRepeaters::repeatersOf(contacts);
    QList<TraceItem> items;
    // The shortest of the three lengths wins: a pathLen of 3 with three hashes but two SNRs gives
    // two items.
    for (int i = 0; i < reply.pathLen && i < reply.pathHashes.size() && i < reply.pathSnrs.size(); ++i) {
        const auto hash = quint8(reply.pathHashes.at(i));
        // The reply counts SNR in quarter dB, so a raw 22 becomes 5.5.
        items.append({i, hash, reply.pathSnrs.at(i) / 4.0, KnownRepeaters::candidatesOf(repeaters, hash)});
    }
    return items;
}

// The reply is taken by value because the coroutine may suspend on the store read, and a reference
// could dangle by then.
QCoro::Task<QList<TraceItem>> TracePathScreenState::getTraceList(TraceDataPush reply)
{
    QList<Contact> contacts;
    // Holding the shared pointer across the await keeps the database object alive until the read
    // is done.
    if (std::shared_ptr<Database> database = DatabaseManager::database()) {
        QCoro::Task<QList<Contact>> reading = database->getContacts();
        contacts = co_await std::move(reading);
    }
    co_return traceItemsOf(reply, contacts);
}

void TracePathScreenState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<> TracePathScreenState::tracePath()
{
    Q_EMIT keyboardDismissRequested();
    if (m_busy)
        co_return;
    // The run keeps its own share of the counter, since the state may be destroyed during an
    // await.
    const std::shared_ptr<int> generation = m_generation;
    // A first run takes 1; a cancel makes it 2 and the next run 3, so the first reply finds 3
    // instead of 1 and is dropped.
    const int run = ++*generation;
    setBusy(true);
    QPointer<TracePathScreenState> self(this);
    std::exception_ptr failure;
    try {
        const QByteArray path = SetContactPathScreen::decodePath(m_pathText);
        // With no hops there is nothing to send: the old result goes, and the run ends through the
        // common path below, which clears busy.
        if (path.isEmpty()) {
            m_traceItems.clear();
            m_lastTraceReply.reset();
            showHops();
        } else {
            const qint64 start = TimeUtil::getCurrentTimestampMilliseconds();
            Connection &connection = ConnectionManager::instance().connection();
            QCoro::Task<TraceDataPush> tracing = connection.tracePath(path, m_closing.token());
            const TraceDataPush reply = co_await std::move(tracing);
            // Taken before the store read, so the duration covers the trace alone: 1000 to 1850
            // gives 850 ms.
            const qint64 end = TimeUtil::getCurrentTimestampMilliseconds();
            if (*generation == run) {
                QCoro::Task<QList<TraceItem>> listing = getTraceList(reply);
                QList<TraceItem> items = co_await std::move(listing);
                // A cancel while the store was read leaves the screen as it was too.
                if (self && *generation == run) {
                    self->m_duration = end - start;
                    self->m_lastTraceReply = reply;
                    self->m_traceItems = std::move(items);
                    self->showHops();
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After the screen closed nothing can raise the generation, so its failure still shows.
    if (failure && *generation == run)
        detachTask(DialogUtil::showErrorException(failure, QStringLiteral("Error")), QStringLiteral("a trace's failure"));
    // An outdated run must not clear the flag, which may by now belong to a later run.
    if (self && *generation == run)
        self->setBusy(false);
}

void TracePathScreenState::tracePressed() { detachTask(tracePath(), QStringLiteral("a path trace")); }

void TracePathScreenState::cancelPressed()
{
    if (!m_busy)
        return;
    // The request itself is not stopped; raising the counter makes its reply or failure count as
    // outdated, and a new trace can start at once.
    ++*m_generation;
    m_busy = false;
    Q_EMIT changed();
}

void TracePathScreenState::clearPressed()
{
    m_traceItems.clear();
    m_lastTraceReply.reset();
    showHops();
    setPathText(QString());
}

void TracePathScreenState::addPressed()
{
    // The picker may answer after this state is gone; the guarded pointer then is null.
    QPointer<TracePathScreenState> self(this);
    SetContactPathScreen::pickRepeaters([self](const QList<Contact> &chosen) {
        if (self)
            self->appendRepeaters(chosen);
    });
}

void TracePathScreenState::appendRepeaters(const QList<Contact> &contacts)
{
    setPathText(SetContactPathScreen::withRepeaters(m_pathText, contacts));
    Q_EMIT selectionClearRequested();
}

// Rebuilds all rows from the stored items. With item SNRs 5, 3 and -2 and a raw lastSnr of 10, the
// rows show 3, -2 and 2.5, while ownSnr gives the 5.
void TracePathScreenState::showHops()
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < m_traceItems.size(); ++i) {
        const TraceItem &item = m_traceItems.at(i);
        // A row's SNR is its link to the next node: the next hop's, the last the final byte's.
        const double snr = i + 1 < m_traceItems.size() ? m_traceItems.at(i + 1).snr
                                                       : (m_lastTraceReply ? m_lastTraceReply->lastSnr / 4.0 : 0);
        QVariantMap row = KnownRepeaters::hopRow(int(i), item.hash, item.candidates,
                                                 QStringLiteral("Hop %1 \u2022 Repeated the packet").arg(i + 1));
        row.insert(QStringLiteral("snr"), snr);
        row.insert(QStringLiteral("snrText"), snrText(snr));
        rows.append(row);
    }
    m_hops.setRows(rows);
    Q_EMIT changed();
}

void TracePathScreenState::openHop(int index)
{
    if (index < 0 || index >= m_traceItems.size())
        return;
    detachTask(KnownRepeatersBottomSheet::open(m_traceItems[index].candidates), QStringLiteral("the known repeaters"));
    // Rows hold values made from the candidates earlier, so a new candidate order shows only after
    // a rebuild.
    showHops();
}
