/*
 * Adds a contact to the radio from a typed form, a copied link or a scanned QR code. Contact links
 * from the clipboard and the scanner are parsed, written into the form by fillAndAdd and then sent
 * through add, so they meet the same checks and the same overwrite question as typed input. An
 * advert link skips the form and goes straight to the connection, followed by a contact sync.
 * While add runs, m_isAdding turns further adds away, and refusals and failures are collected
 * first and shown once the flag is down.
 */
#include "ui/screens/contacts/add_contact_screen_state.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/utils/quorvane_url_util.h"
#include "services/utils/validation_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/widgets/character_limit.h"

#include <QPointer>

namespace {

// Paired by position with typeLabels: index 1 is type 2, "Repeater". A new type needs an entry at
// the same place in both lists.
const QList<int> contactTypes{1, 2, 3, 4};
const QStringList typeLabels{QStringLiteral("Chat"), QStringLiteral("Repeater"), QStringLiteral("Room Server"),
                             QStringLiteral("Sensor")};

QString unsupportedTypeText(qint64 type) { return QStringLiteral("Unsupported contact type: ") + QString::number(type); }

// Text and title are taken by value so that they live in the coroutine's frame; references could
// dangle once the caller's strings are gone.
QCoro::Task<> showError(QString text, QString title)
{
    const std::optional<QString> shownTitle = title;
    QCoro::Task<> shown = DialogUtil::showErrorMessage(std::move(text), shownTitle);
    co_await std::move(shown);
}

} // namespace

QString AddContactScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("AddContactScreen")); }

QCoro::Task<std::optional<QVariant>> AddContactScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("AddContactScreen")));
    const QVariantMap properties;
    // The push itself is the task: no temporary lives inside a co_await.
    return NavigationHost::instance()->push(view, properties, routeName());
}

AddContactScreenState::AddContactScreenState(QObject *parent) : QObject(parent) {}

void AddContactScreenState::setType(int type)
{
    // A type outside contactTypes is ignored without a signal, and the earlier choice stays.
    if (type == m_type || !contactTypes.contains(type))
        return;
    m_type = type;
    Q_EMIT changed();
}

// Type 3 gives index 2; a type that is not in the list gives -1.
int AddContactScreenState::typeIndex() const { return int(contactTypes.indexOf(m_type)); }

void AddContactScreenState::setTypeIndex(int index)
{
    // A drop-down with nothing selected reports -1, which must not reach the list access.
    if (index >= 0 && index < contactTypes.size())
        setType(contactTypes[index]);
}

void AddContactScreenState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void AddContactScreenState::setPublicKey(const QString &publicKey)
{
    if (publicKey == m_publicKey)
        return;
    m_publicKey = publicKey;
    Q_EMIT changed();
}

QVariantList AddContactScreenState::typeChoices()
{
    QVariantList choices;
    for (qsizetype i = 0; i < contactTypes.size(); ++i)
        choices.append(QVariantMap{{QStringLiteral("type"), contactTypes[i]}, {QStringLiteral("label"), typeLabels[i]}});
    return choices;
}

QByteArray AddContactScreenState::publicKeyBytes(const QString &text)
{
    // The add command carries the key in a fixed 32-byte field: anything else would be cut or padded.
    const std::optional<QByteArray> key = QuorvaneUrlUtil::parsePublicKey(text);
    // Thrown inside add's try block, so a bad key is reported under the title for a failed add.
    if (!key)
        throw CustomException(QString::fromUtf8(invalidKeyText));
    return *key;
}

QCoro::Task<> AddContactScreenState::fillAndAdd(QuorvaneUrlUtil::ContactLinkResult parsed)
{
    QString name;
    if (parsed.link) {
        // The fields are written directly, not through the setters, so the form changes as a whole
        // with one signal below.
        m_type = parsed.link->type;
        name = parsed.link->name;
        m_publicKey = HexUtil::bytesToHex(parsed.link->publicKey);
    } else {
        // A refused key is shown as it was given, and the add refuses it like a typed one.
        m_type = int(parsed.type);
        name = parsed.name;
        m_publicKey = parsed.publicKeyText;
    }
    // An advert carries at most 31 bytes of name, so a contact's own link may hold one byte more than
    // can be added back: the link's name is cut to fit, a typed one is still refused.
    const bool shortened = ValidationUtil::checkNameBytes(name.trimmed()).has_value();
    // A name that fits is shown as the link gave it, outer spaces included; add trims it before
    // sending.
    m_name = shortened ? CharacterLimit::leftInBytes(name.trimmed(), ValidationUtil::maxNameBytes) : name;
    Q_EMIT changed();
    QCoro::Task<> adding = add();
    co_await std::move(adding);
    // From here on no member is used, since the add may have closed the screen.
    if (!shortened)
        co_return;
    // Queued behind what the add said, so that both are seen.
    QCoro::Task<> shown = DialogUtil::showInfoMessage(QString::fromUtf8(shortenedNameText));
    co_await std::move(shown);
}

QCoro::Task<> AddContactScreenState::add()
{
    if (m_isAdding)
        co_return;
    // Taken before the first suspension: the lookup, the question and the radio request can each
    // outlast the screen.
    QPointer<AddContactScreenState> self(this);
    m_isAdding = true;
    Q_EMIT changed();

    // The form is copied before anything is awaited, so edits made while the question is open do
    // not change what is sent.
    const QString name = m_name.trimmed();
    const QString keyText = m_publicKey;
    const int type = m_type;
    // The radio's name field would cut a longer name inside a character, for good.
    std::optional<QString> refusal = name.isEmpty() ? std::optional<QString>(QStringLiteral("Name is required"))
                                                    : ValidationUtil::validateNameLength(name);
    // Kept for later because co_await is not allowed in a catch block.
    std::exception_ptr failure;
    bool added = false;
    if (!refusal && keyText.isEmpty())
        refusal = QStringLiteral("Public Key is required");
    if (!refusal) {
        try {
            const QByteArray key = publicKeyBytes(keyText);
            // Starts as true, so without an open database, or without a stored contact under this
            // key, the add goes ahead unasked.
            bool confirmed = true;
            if (const std::shared_ptr<Database> db = DatabaseManager::database()) {
                // Looked up by key, not by name: two contacts may share a name, and it is the same
                // key that gets overwritten.
                QCoro::Task<std::optional<Contact>> lookup = db->getContact(key);
                const std::optional<Contact> existing = co_await std::move(lookup);
                if (existing) {
                    QCoro::Task<bool> asking = DialogUtil::showConfirmDialog(
                        QStringLiteral("Are you sure you want to add this contact? The existing contact will be overwritten!"),
                        QStringLiteral("Contact Already Exists"));
                    confirmed = co_await std::move(asking);
                }
            }
            if (confirmed) {
                QCoro::Task<> adding = RequestManager::instance().addContact(type, key, name);
                co_await std::move(adding);
                // Set after the request has completed. If the user declines the overwrite, it
                // stays false with no refusal or failure, so the add ends silently and the form
                // stays open.
                added = true;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The flag drops on every path, refusals included, and before a message is awaited, so the
    // form is usable again by then.
    if (self) {
        self->m_isAdding = false;
        Q_EMIT self->changed();
    }

    if (refusal) {
        QCoro::Task<> shown = DialogUtil::showErrorMessage(*refusal);
        co_await std::move(shown);
    } else if (failure) {
        const std::optional<QString> title = QStringLiteral("Failed to add contact!");
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, title);
        co_await std::move(shown);
    } else if (added) {
        // Closed before the message is awaited; nothing below needs the screen.
        ScreenUtil::closeIfOnTop(AddContactScreen::routeName());
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Contact has been added!"));
        co_await std::move(shown);
    }
}

QCoro::Task<> AddContactScreenState::importFromClipboard()
{
    const QString title = QStringLiteral("Failed to Import Contact");
    const std::optional<QString> text = ClipboardUtil::readText();
    const QString lower = text.value_or(QString()).toLower();
    if (!lower.startsWith(QStringLiteral("quorvane://"))) {
        QCoro::Task<> shown = showError(QString::fromUtf8(importHint), title);
        co_await std::move(shown);
        co_return;
    }

    if (lower.startsWith(QStringLiteral("quorvane://contact/add"))) {
        using Problem = QuorvaneUrlUtil::Problem;
        const QuorvaneUrlUtil::ContactLinkResult parsed = QuorvaneUrlUtil::parseContactLink(*text);
        std::optional<QString> complaint;
        // Sorts the parse result into links that go on to the form and links that end with a
        // message.
        switch (parsed.problem) {
        case Problem::none:
        // A link refused for its key alone still fills the form, so the user can see the key while
        // add rejects it.
        case Problem::invalidPublicKey:
            break;
        case Problem::missingValue:
            complaint = QStringLiteral("quorvane:// URL is missing type, name or public_key.");
            break;
        case Problem::unsupportedType:
            complaint = unsupportedTypeText(parsed.type);
            break;
        // Other problems, an invalid type among them, get the general hint.
        default:
            complaint = QString::fromUtf8(importHint);
            break;
        }
        if (complaint) {
            QCoro::Task<> shown = showError(*complaint, title);
            co_await std::move(shown);
            co_return;
        }
        QCoro::Task<> adding = fillAndAdd(parsed);
        co_await std::move(adding);
        co_return;
    }

    const std::optional<QByteArray> advert = QuorvaneUrlUtil::parseAdvertLink(*text);
    if (!advert) {
        QCoro::Task<> shown = showError(QString::fromUtf8(importHint), title);
        co_await std::move(shown);
        co_return;
    }
    std::exception_ptr failure;
    try {
        // The lookup of the connection sits inside the try as well, so an exception from it is
        // shown like a failed import.
        QCoro::Task<> importing = ConnectionManager::instance().connection().importContact(*advert);
        co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<QString> shownTitle = title;
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, shownTitle);
        co_await std::move(shown);
        co_return;
    }
    QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Contact has been imported"));
    co_await std::move(shown);
    // The import went directly to the connection, so the contacts are synced afterwards; a failed
    // import returns before this.
    QCoro::Task<> syncing = RequestManager::instance().syncContacts();
    co_await std::move(syncing);
}

QCoro::Task<> AddContactScreenState::scanQrCode()
{
    QPointer<AddContactScreenState> self(this);
    QCoro::Task<std::optional<QVariant>> scanning = QrCodeScannerScreen::open();
    std::optional<QVariant> result = co_await std::move(scanning);
    // The form may have gone while the scanner was open, and handleScanResult would then write to
    // a destroyed object.
    if (!self)
        co_return;
    QCoro::Task<> handling = handleScanResult(std::move(result));
    co_await std::move(handling);
}

QCoro::Task<> AddContactScreenState::handleScanResult(std::optional<QVariant> result)
{
    // The scanner was left without a result, so there is nothing to report.
    if (!result)
        co_return;
    const QString title = QStringLiteral("Invalid QR Code");
    const QrCodeScannerScreen::ScannedText scanned = QrCodeScannerScreen::textOf(*result);
    // Without usable text, the scanner's own refusal is shown as the reason.
    if (!scanned.text) {
        QCoro::Task<> shown = showError(scanned.refusal, title);
        co_await std::move(shown);
        co_return;
    }

    using Problem = QuorvaneUrlUtil::Problem;
    const QuorvaneUrlUtil::ContactLinkResult parsed = QuorvaneUrlUtil::parseContactLink(*scanned.text);
    // Differs from the clipboard switch: a missing value ends quietly here but is reported there,
    // and an unknown format gets the QR wording instead of the clipboard hint.
    switch (parsed.problem) {
    case Problem::none:
    case Problem::invalidPublicKey:
        break;
    case Problem::missingValue:
    case Problem::invalidType:
        // A link of the right kind that lacks a value: nothing to add and nothing to say.
        co_return;
    case Problem::unsupportedType: {
        QCoro::Task<> shown = showError(unsupportedTypeText(parsed.type), title);
        co_await std::move(shown);
        co_return;
    }
    default: {
        QCoro::Task<> shown = showError(QString::fromUtf8(invalidFormatText), title);
        co_await std::move(shown);
        co_return;
    }
    }
    QCoro::Task<> adding = fillAndAdd(parsed);
    co_await std::move(adding);
}

// The presses come from QML and do not wait for the work; the coroutines report their own outcome
// in dialogs.
void AddContactScreenState::addPressed() { detachTask(add(), QStringLiteral("the contact add")); }

void AddContactScreenState::importPressed()
{
    detachTask(importFromClipboard(), QStringLiteral("the clipboard import"));
}

void AddContactScreenState::scanPressed() { detachTask(scanQrCode(), QStringLiteral("the QR scan")); }
