/*
 * Shows a path as one row per byte, each with the stored repeaters that byte may stand for. open()
 * hands the path over as hex, setPathHex() decodes it, and start() runs init(), which reads the
 * contacts, fills m_candidates and builds the rows. Entry i of m_candidates belongs to byte i of
 * m_path, and the rows, the subtitle and openHop() all rely on that pairing.
 */
#include "ui/screens/paths/view_path_screen_state.h"

#include "radio/utils/path_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/paths/known_repeaters.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"

#include <QPointer>

QString ViewPathScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ViewPathScreen")); }

QCoro::Task<std::optional<QVariant>> ViewPathScreen::open(Args args)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ViewPathScreen")));
    QVariantMap properties{{QStringLiteral("pathHex"), QString::fromLatin1(args.path.toHex())},
                           {QStringLiteral("originType"), args.originType},
                           {QStringLiteral("originName"), args.originName},
                           {QStringLiteral("originLabel"), args.originLabel},
                           {QStringLiteral("hopLabel"), args.hopLabel},
                           {QStringLiteral("receiverLabel"), args.receiverLabel}};
    // Optional texts are left out when absent instead of being passed as empty strings.
    if (args.title)
        properties.insert(QStringLiteral("screenTitle"), *args.title);
    if (args.bannerText)
        properties.insert(QStringLiteral("bannerText"), *args.bannerText);
    return NavigationHost::instance()->push(view, properties, routeName());
}

ViewPathScreenState::ViewPathScreenState(QObject *parent)
    : QObject(parent), m_hops(KnownRepeaters::hopRoles)
{
}

void ViewPathScreenState::setPathHex(const QString &hex)
{
    // Comparing decoded bytes makes "0A" and "0a" the same path. Setting a path builds no rows, so
    // it has to be set before start().
    const QByteArray path = QByteArray::fromHex(hex.toLatin1());
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT changed();
}

QString ViewPathScreenState::subtitle() const
{
    // Counts the rows made, so a failed read reads "Direct" like an empty path.
    return PathUtil::formatHops(m_candidates.size());
}

QString ViewPathScreenState::receiverName() const
{
    const auto &self = ConnectionManager::instance().currentSelfInfo();
    // Empty without self info, whereas receiverTitle() falls back to a placeholder.
    return self ? self->name : QString();
}

QString ViewPathScreenState::receiverTitle() const
{
    const auto &self = ConnectionManager::instance().currentSelfInfo();
    return self ? self->name : QStringLiteral("<This Device>");
}

void ViewPathScreenState::start() { detachTask(init(), QStringLiteral("the path view's repeaters")); }

QCoro::Task<> ViewPathScreenState::init()
{
    QPointer<ViewPathScreenState> self(this);
    QList<QList<Contact>> candidates;
    try {
        QList<Contact> contacts;
        // The shared pointer keeps the database alive during the read. Without a database the
        // contacts stay empty, yet each byte still gets an empty list and so a row titled
        // "<Unknown Repeater>".
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            QCoro::Task<QList<Contact>> reading = database->getContacts();
            contacts = co_await std::move(reading);
        }
        const QList<Contact> repeaters = KnownRepeaters::repeatersOf(contacts);
        // An empty list is appended too, since skipping it would shift later hops off their bytes.
        // The path 0a 0a gives two equal lists, which can be sorted separately.
        for (const char hash : std::as_const(m_path))
            candidates.append(KnownRepeaters::candidatesOf(repeaters, quint8(hash)));
    } catch (const std::exception &) {
        // Partial results are dropped, so a failure shows no rows instead of a shortened path.
        candidates.clear();
    }
    if (!self)
        co_return;
    m_candidates = std::move(candidates);
    showHops();
    Q_EMIT changed();
}

void ViewPathScreenState::showHops()
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        const QList<Contact> &candidates = m_candidates[i];
        // The row key counts from 0 and is the index openHop() expects, while the text counts from
        // 1: i = 0 reads "Hop 1".
        rows.append(KnownRepeaters::hopRow(int(i), quint8(m_path.at(i)), candidates,
                                           QStringLiteral("Hop %1 \u2022 %2").arg(i + 1).arg(m_hopLabel)));
    }
    m_hops.setRows(rows);
}

void ViewPathScreenState::copyPath()
{
    detachTask(ClipboardUtil::copy(PathUtil::formatPathBytes(m_path)), QStringLiteral("copying a path"));
}

void ViewPathScreenState::openHop(int index)
{
    // Before init() has filled the list it is empty, so every index is refused.
    if (index < 0 || index >= m_candidates.size())
        return;
    // The stored list itself is passed, not a copy. open() sorts it before returning its task, so
    // the rows can be rebuilt right away without waiting for the sheet to close. The number of
    // hops stays the same, so changed() is not needed for the subtitle.
    detachTask(KnownRepeatersBottomSheet::open(m_candidates[index]), QStringLiteral("the known repeaters"));
    // The sheet put this hop's list in name order; the row names its new first repeater.
    showHops();
}
