/*
 * Edits a contact's path as text and writes it to the radio. The opener parks the contact under a
 * ticket, the state redeems it and fills the text, and a text change starts a rebuild that pairs
 * each hop byte with the stored repeaters whose key begins with it. Removing a hop or adding
 * repeaters goes back through setPathText, so the text is the source and the rows follow it. save
 * decodes the text afresh instead of relying on the rows, which may still be waiting for the
 * database.
 */
#include "ui/screens/contacts/set_contact_path_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/utils/contact_rows.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/contact_selector_state.h"
#include "ui/screens/contacts/screen_arguments.h"
#include "ui/screens/paths/known_repeaters_bottom_sheet.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

namespace {
QString displayNameOf(const Contact &contact) { return contact.customName.value_or(contact.advName); }

// A function-local static is built on first call, whatever the initialisation order of other
// statics. It starts empty, which selects the sheet, and the returned reference lets the setter
// replace it in place.
SetContactPathScreen::KnownRepeatersOpener &installedOpener()
{
    static SetContactPathScreen::KnownRepeatersOpener opener;
    return opener;
}
} // namespace

QString SetContactPathScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("SetContactPathScreen")); }

QCoro::Task<std::optional<QVariant>> SetContactPathScreen::open(Contact contact)
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("SetContactPathScreen")));
    // The store behind ScreenArguments is separate for each type, so the parking here and the take
    // in setRowTicket must both name Contact.
    const int ticket = ScreenArguments<Contact>::park(std::move(contact));
    const QVariantMap properties{{QStringLiteral("rowTicket"), ticket}};
    return NavigationHost::instance()->push(view, properties, routeName());
}

void SetContactPathScreen::setKnownRepeatersOpener(KnownRepeatersOpener opener)
{
    installedOpener() = std::move(opener);
}

void SetContactPathScreen::openKnownRepeaters(const QList<Contact> &candidates)
{
    if (installedOpener()) {
        installedOpener()(candidates);
        return;
    }
    QList<Contact> sorted = candidates;
    detachTask(KnownRepeatersBottomSheet::open(sorted), QStringLiteral("the known repeaters"));
}

QByteArray SetContactPathScreen::decodePath(const QString &text)
{
    QString digits = text;
    // Commas carry no meaning once removed: "a1,b2" and "a1b2" both give the two bytes a1 and b2.
    digits.remove(QLatin1Char(','));
    return HexUtil::hexToBytes(digits);
}

QString SetContactPathScreen::pathText(const QByteArray &hops)
{
    QStringList parts;
    for (char hop : hops)
        parts << HexUtil::byteToHex(quint8(hop));
    return parts.join(QLatin1Char(','));
}

QString SetContactPathScreen::knownRepeatersText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" known repeater") : QStringLiteral(" known repeaters"));
}

SetContactPathScreenState::SetContactPathScreenState(QObject *parent) : QObject(parent) {}

void SetContactPathScreenState::setRowTicket(int ticket)
{
    m_ticket = ticket;
    // Taking erases the parked row, so setting the same ticket again finds nothing and leaves the
    // contact as it is. Tickets start at 1, so the default 0 matches none.
    if (std::optional<Contact> contact = ScreenArguments<Contact>::take(ticket))
        setContact(*contact);
}

void SetContactPathScreenState::setContact(const Contact &contact)
{
    m_contact = contact;
    Q_EMIT contactChanged();
    // The stored length may disagree with the bytes: -1 gives 0 hops, and 5 with only 3 bytes
    // present gives 3.
    const int length = int(qBound<qint64>(0, contact.outPathLen, contact.outPath.size()));
    setPathText(SetContactPathScreen::pathText(contact.outPath.left(length)));
    // An empty path still rebuilds once, so the rows start empty rather than unset.
    if (length == 0)
        detachTask(rebuild(m_pathText, ++m_generation), QStringLiteral("the path rows"));
}

QString SetContactPathScreenState::displayName() const { return m_contact ? displayNameOf(*m_contact) : QString(); }

void SetContactPathScreenState::setPathText(const QString &text)
{
    if (text == m_pathText)
        return;
    m_pathText = text;
    Q_EMIT pathTextChanged();
    // Each rebuild carries its own number. If "a1" starts number 1 and "a1,b2" starts number 2
    // while the first still reads, number 1 no longer equals m_generation when it resumes and is
    // dropped.
    detachTask(rebuild(m_pathText, ++m_generation), QStringLiteral("the path rows"));
}

// Takes the text by value, because the coroutine outlives the call that started it. Text that does
// not decode skips the database read and publishes empty rows; without a database the hops remain
// but have no candidates.
QCoro::Task<> SetContactPathScreenState::rebuild(QString text, quint64 generation)
{
    QPointer<SetContactPathScreenState> self(this);
    QByteArray hops;
    bool decoded = true;
    try {
        hops = SetContactPathScreen::decodePath(text);
    } catch (const FormatError &) {
        decoded = false;
    }
    QList<Contact> stored;
    if (decoded) {
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            QCoro::Task<QList<Contact>> reading = database->getContacts();
            stored = co_await std::move(reading);
        }
    }
    // A rebuild that a newer text overtook while it read is dropped.
    if (!self || generation != self->m_generation)
        co_return;
    QList<QList<Contact>> candidates;
    for (char hop : std::as_const(hops)) {
        // One list is appended per hop even when nothing matches, which keeps the indexes aligned:
        // for hops a1,b2 with two repeaters whose keys start with a1, the lists hold 2 and 0
        // contacts.
        QList<Contact> matching;
        for (const Contact &contact : std::as_const(stored))
            if (contact.type == 2 && !contact.publicKey.isEmpty() && contact.publicKey.at(0) == hop)
                matching.append(contact);
        candidates.append(matching);
    }
    // Both members change together, with no suspension between them and before the signal, so
    // hops() and hopPressed see lists that belong to the same text.
    self->m_hopBytes = hops;
    self->m_candidates = candidates;
    Q_EMIT self->hopsChanged();
}

QVariantList SetContactPathScreenState::hops() const
{
    QVariantList rows;
    for (qsizetype i = 0; i < m_hopBytes.size() && i < m_candidates.size(); ++i) {
        const QList<Contact> &known = m_candidates.at(i);
        rows.append(QVariantMap{
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("hopHex"), HexUtil::byteToHex(quint8(m_hopBytes.at(i)))},
            {QStringLiteral("title"), known.isEmpty() ? QStringLiteral("<Unknown Repeater>") : displayNameOf(known.first())},
            {QStringLiteral("subtitle"), SetContactPathScreen::knownRepeatersText(known.size())}});
    }
    return rows;
}

void SetContactPathScreenState::removeHop(int index)
{
    QByteArray hops;
    try {
        // Works from the current text because m_hopBytes may lag behind it. Removing index 1 from
        // "a1,b2,c3" leaves "a1,c3"; the rest is rewritten in the pathText form, and undecodable
        // text stays untouched.
        hops = SetContactPathScreen::decodePath(m_pathText);
    } catch (const FormatError &) {
        return;
    }
    if (index < 0 || index >= hops.size())
        return;
    hops.remove(index, 1);
    setPathText(SetContactPathScreen::pathText(hops));
}

QString SetContactPathScreen::withRepeaters(QString text, const QList<Contact> &contacts)
{
    for (const Contact &contact : contacts) {
        if (contact.publicKey.isEmpty())
            continue;
        // The separator goes in only before a byte that is really added: "a1" plus a key starting
        // with 3f gives "a1,3f", and a contact without a key adds no stray comma.
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += HexUtil::byteToHex(quint8(contact.publicKey.at(0)));
    }
    return text;
}

void SetContactPathScreen::pickRepeaters(std::function<void(const QList<Contact> &)> chosen)
{
    ContactSelectorRequest request;
    request.title = QStringLiteral("Select Repeaters");
    request.multiSelect = true;
    request.allowedTypes = {2, 3};
    request.initiallyShownTypes = {2};
    request.onContactsSelected = std::move(chosen);
    request.emptyIconName = QStringLiteral("sensors");
    request.emptyTitle = QStringLiteral("No Repeaters");
    request.emptyMessage = QStringLiteral("You haven't received any Repeater adverts.");
    detachTask(ContactSelectorBottomSheet::open(std::move(request)), QStringLiteral("the repeater selector"));
}

void SetContactPathScreenState::appendRepeaters(const QList<Contact> &contacts)
{
    setPathText(SetContactPathScreen::withRepeaters(m_pathText, contacts));
}

void SetContactPathScreenState::addPressed()
{
    // The choice arrives after the selector has closed, when this state may already be gone, so
    // the callback holds a guarded pointer instead of this.
    QPointer<SetContactPathScreenState> self(this);
    SetContactPathScreen::pickRepeaters([self](const QList<Contact> &chosen) {
        if (self)
            self->appendRepeaters(chosen);
    });
}

void SetContactPathScreenState::hopPressed(int index)
{
    if (index >= 0 && index < m_candidates.size())
        SetContactPathScreen::openKnownRepeaters(m_candidates.at(index));
}

void SetContactPathScreenState::setIsSaving(bool saving)
{
    if (saving == m_isSaving)
        return;
    m_isSaving = saving;
    Q_EMIT isSavingChanged();
}

QCoro::Task<> SetContactPathScreenState::save()
{
    if (m_isSaving || !m_contact)
        co_return;
    QPointer<SetContactPathScreenState> self(this);
    setIsSaving(true);
    // Contact and text are copied before the first wait, so edits made during the save do not
    // change what is written.
    const Contact opened = *m_contact;
    const QString text = m_pathText;
    std::exception_ptr failure;
    try {
        const QByteArray hopBytes = SetContactPathScreen::decodePath(text);
        QList<int> hops;
        // char may be signed, so the cast keeps hops in 0 to 255: b2 becomes 178, not -78.
        for (char hop : hopBytes)
            hops.append(quint8(hop));
        // The record is the contact as stored now: an advert or favourite change that came while the
        // editor was open must not be undone on the radio.
        std::optional<Contact> stored;
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            QCoro::Task<std::optional<Contact>> reading = database->getContact(opened.publicKey);
            stored = co_await std::move(reading);
        }
        const ContactResponse record = ContactRows::toContactResponse(stored.value_or(opened));
        Connection *connection = ConnectionManager::instance().currentConnection();
        // Thrown inside the try so that a missing connection reaches the same error dialog as a
        // failed decode, read or write.
        if (!connection)
            throw DeviceNotConnectedException();
        QCoro::Task<> writing = connection->setContactPath(record, hops);
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self)
            ScreenUtil::closeIfOnTop(SetContactPathScreen::routeName());
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Path has been set!"));
        co_await std::move(shown);
    } else {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Error"));
        co_await std::move(shown);
    }
    // Success and failure both lead here. isSaving stays set through the dialog and this sync, so
    // another save is refused meanwhile.
    QCoro::Task<> syncing = RequestManager::instance().syncContact(opened.publicKey);
    co_await std::move(syncing);
    if (self)
        self->setIsSaving(false);
}

void SetContactPathScreenState::savePressed() { detachTask(save(), QStringLiteral("setting a path")); }
