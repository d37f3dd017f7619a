/*
 * Deletes contacts from the radio and then from the stored rows, after two questions: whether to
 * keep favourites, and whether to go ahead. The contact list is fetched anew and filtered, then
 * worked through one contact at a time, each from the radio first. Single failures are counted or
 * logged and do not stop the run, and one message at the end sums it up. The screen serves only
 * for the busy flag and the status text, so the loop asks whether it still exists before touching
 * it.
 */
#include "ui/screens/settings/purge_data_screen_state.h"

#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

QString PurgeDataScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("PurgeDataScreen")); }

QCoro::Task<std::optional<QVariant>> PurgeDataScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("PurgeDataScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

// The text is stored before either signal goes out, so a handler that reads statusText() sees the
// new one. Clearing the status sends changed() alone.
void PurgeDataScreenState::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    if (m_status)
        Q_EMIT statusShown(*m_status);
    Q_EMIT changed();
}

QCoro::Task<> PurgeDataScreenState::purgeContacts()
{
    if (m_busy)
        co_return;
    QPointer<PurgeDataScreenState> alive(this);
    QCoro::Task<bool> askingFavourites = DialogUtil::showConfirmDialog(
        QStringLiteral("Would you like to keep favourites, or purge them as well?"), QStringLiteral("Keep Favourites?"),
        QStringLiteral("Keep Favourites"), QStringLiteral("Purge All"));
    // A false answer selects all contacts, so the second question names what will go.
    const bool keepFavourites = co_await std::move(askingFavourites);
    const QString what = keepFavourites ? QStringLiteral("non-favourite contacts") : QStringLiteral("all contacts");
    QCoro::Task<bool> askingSure = DialogUtil::showConfirmDialog(
        QStringLiteral("Are you sure you want to permanently delete %1 from the app and your Quorvane device? This action "
                       "can not be undone!")
            .arg(what),
        keepFavourites ? QStringLiteral("Purge Non-Favourite Contacts?") : QStringLiteral("Purge All Contacts?"));
    const bool confirmed = co_await std::move(askingSure);
    // The busy flag is asked again because it is set only after both dialogs: a second press could
    // have passed the first check while they were open.
    if (!confirmed || !alive || m_busy)
        co_return;
    m_busy = true;
    setStatus(QStringLiteral("Fetching contacts"));

    std::exception_ptr failure;
    // Filled before the first deletion, so the total in the status text stays fixed and a failed
    // fetch deletes nothing.
    QList<ContactResponse> doomed;
    try {
        QCoro::Task<QList<ContactResponse>> fetching = ConnectionManager::instance().connection().getContacts();
        const QList<ContactResponse> contacts = co_await std::move(fetching);
        // Bit 0 of the flags marks a favourite: when favourites are kept, flags 3 stays and flags
        // 2 goes.
        for (const ContactResponse &contact : contacts)
            if (!keepFavourites || (contact.flags & 1) == 0)
                doomed.append(contact);
    } catch (...) {
        failure = std::current_exception();
    }

    int notDeleted = 0;
    bool anyWaits = false;
    if (!failure) {
        const qsizetype n = doomed.size();
        for (qsizetype i = 0; i < n; ++i) {
            // With three contacts the text runs from (1/3) to (3/3); a closed screen skips the
            // text, not the deletion.
            if (alive)
                alive->setStatus(QStringLiteral("Deleting contact: (%1/%2)").arg(i + 1).arg(n));
            const QByteArray key = doomed[i].publicKey;
            std::exception_ptr refused;
            try {
                QCoro::Task<> removing = ConnectionManager::instance().connection().removeContact(key);
                co_await std::move(removing);
            } catch (...) {
                refused = std::current_exception();
            }
            if (refused) {
                // The rest go on; a contact the radio kept keeps its stored row too.
                ++notDeleted;
                AppLogger::logDebug(QStringLiteral("[PurgeData] contact %1 not deleted: %2")
                                        .arg(HexUtil::bytesToHex(key.left(6)), errorText(refused)));
                // Skips the stored row, so the app does not lose a contact that the radio still
                // has.
                continue;
            }
            // Gone from the radio: a file that does not take the deletion now takes it later.
            try {
                QCoro::Task<bool> deleting = RequestManager::instance().deleteContactRow(key);
                const bool deleted = co_await std::move(deleting);
                // Once true it stays true: a single row still waiting is enough to change the
                // final text.
                anyWaits = anyWaits || !deleted;
            } catch (...) {
                AppLogger::logDebug(QStringLiteral("[PurgeData] contact %1 stays in the file: %2")
                                        .arg(HexUtil::bytesToHex(key.left(6)), errorText(std::current_exception())));
            }
        }
        // An empty list ends here too, as nothing was refused. With 2 refusals out of 5 the other
        // branch says "2 of the 5 contacts".
        if (notDeleted == 0) {
            const QString purged = RequestManager::waitingText(QStringLiteral("Contacts Purged!"), anyWaits);
            QCoro::Task<> shown = DialogUtil::showSuccessMessage(purged);
            co_await std::move(shown);
        } else {
            const QString refusedText = RequestManager::waitingText(
                QStringLiteral("%1 of the %2 contacts could not be deleted.").arg(notDeleted).arg(n), anyWaits);
            QCoro::Task<> shown = DialogUtil::showErrorMessage(refusedText);
            co_await std::move(shown);
        }
    } else {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure);
        co_await std::move(shown);
    }
    if (!alive)
        co_return;
    // Lowered after the result message call has ended, so a new purge cannot start before that.
    m_busy = false;
    setStatus(std::nullopt);
}

void PurgeDataScreenState::purgePressed() { detachTask(purgeContacts(), QStringLiteral("the purge")); }
