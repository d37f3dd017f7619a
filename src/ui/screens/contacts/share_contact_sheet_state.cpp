/*
 * Shows a bottom sheet for a stored or a heard contact and carries out the row the user taps. Both
 * share functions build the state from a contact and wait on the host's show. A tap goes through
 * activate to run, which copies the fields it needs, closes the sheet and then does the work.
 * Whether m_contact is filled is what separates a stored contact from a heard one, in the title as
 * in the rows.
 */
#include "ui/screens/contacts/share_contact_sheet_state.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/api/api.h"
#include "services/manager/connection_manager.h"
#include "services/manager/online_map_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/contact_util.h"
#include "services/utils/quorvane_url_util.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/screens/contacts/share_contact_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"

namespace {

QUrl sheetView() { return QUrl(ScreenUtil::viewUrl(QStringLiteral("ShareContactSheet"))); }

QCoro::Task<> uploadToInternetMap(Contact contact)
{
    RadioAccess radio{[] { return ConnectionManager::instance().currentConnection(); },
                      [] { return ConnectionManager::instance().currentSelfInfo(); }};
    // Lives in this coroutine's frame, so the upload has to be awaited here: returning earlier
    // would destroy the manager under its own task.
    OnlineMapManager manager(API::instance(), std::move(radio));
    QCoro::Task<bool> adding = manager.addContactMarker(std::move(contact));
    co_await std::move(adding);
}

} // namespace

QCoro::Task<> ContactShareUtil::shareContact(Contact contact)
{
    QCoro::Task<> shown = BottomSheetHost::instance()->show(sheetView(), new ShareContactSheetState(std::move(contact)));
    co_await std::move(shown);
}

QCoro::Task<> ContactShareUtil::shareDiscoveredContact(DiscoveredContact contact)
{
    QCoro::Task<> shown = BottomSheetHost::instance()->show(sheetView(), new ShareContactSheetState(std::move(contact)));
    co_await std::move(shown);
}

ShareContactSheetState::ShareContactSheetState(Contact contact, QObject *parent)
    : QObject(parent), m_type(contact.type), m_name(contact.customName.value_or(contact.advName)),
      m_publicKey(contact.publicKey)
{
    // Moved in the body, not in the initialiser list: m_contact is declared first, so moving there
    // would empty the contact before its type, name and key were read.
    m_contact = std::move(contact);
}

ShareContactSheetState::ShareContactSheetState(DiscoveredContact contact, QObject *parent)
    : QObject(parent), m_type(contact.type), m_name(contact.advName), m_publicKey(contact.publicKey)
{
}

QString ShareContactSheetState::title() const
{
    return isDiscovered() ? QStringLiteral("Share Discovered Contact") : QStringLiteral("Share Contact");
}

QString ShareContactSheetState::shortKey() const { return ContactUtil::formatPublicKeyShort(m_publicKey); }

// The number is cast unchecked; one that matches no Entry still closes the sheet, then runs no
// action.
void ShareContactSheetState::activate(int entry) { detachTask(run(Entry(entry)), QStringLiteral("a share row")); }

QCoro::Task<> ShareContactSheetState::run(Entry entry)
{
    // Copies, because closing the sheet may end this object before the action does.
    const QByteArray key = m_publicKey;
    const qint64 type = m_type;
    const QString name = m_name;
    const std::optional<Contact> contact = m_contact;
    // From here on only the local copies may be used, no members.
    BottomSheetHost::instance()->close();

    switch (entry) {
    case Entry::copyPublicKey: {
        QCoro::Task<> copying = ClipboardUtil::copy(HexUtil::bytesToHex(key));
        co_await std::move(copying);
        break;
    }
    case Entry::copyLink: {
        if (!contact) {
            // The link works without the radio; the radio's exported advert replaces it when it has one.
            QCoro::Task<> copying = ClipboardUtil::copy(QuorvaneUrlUtil::addContact(name, HexUtil::bytesToHex(key), type));
            co_await std::move(copying);
        }
        // Runs for both kinds of contact: a heard one already has its link on the clipboard by
        // now, a stored one depends on this export alone.
        QCoro::Task<> exporting = RequestManager::instance().exportContact(key);
        co_await std::move(exporting);
        break;
    }
    case Entry::showQrCode: {
        QCoro::Task<std::optional<QVariant>> opening = ShareContactScreen::open(int(type), name, key);
        co_await std::move(opening);
        break;
    }
    case Entry::uploadToInternetMap:
        if (contact) {
            QCoro::Task<> uploading = uploadToInternetMap(*contact);
            co_await std::move(uploading);
        }
        break;
    case Entry::zeroHopAdvert:
        if (contact) {
            QCoro::Task<> sharing = RequestManager::instance().shareContact(key);
            co_await std::move(sharing);
        }
        break;
    }
}
