/*
 * Builds, signs and sends the requests that put nodes on the public map or take them off. An
 * operation reads the own identity, has the radio sign the request, and hands the API the request
 * text together with the own public key and the signature, both in hex. The file-local coroutines
 * simply throw on failure; the public methods run them through one guard that turns the exception
 * into a dialog and false. Adding oneself or a contact first has the radio export an advert, turns
 * it into a link and then joins the path used for ready-made links.
 */
#include "services/manager/online_map_manager.h"

#include "services/manager/firmware_version_manager.h"
#include "services/utils/quorvane_url_util.h"

#include "radio/connection/connection.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/ordered_json.h"
#include "services/api/api.h"
#include "services/ui/dialogs.h"

#include <QCryptographicHash>

namespace {

// The operations keep copies of what they use: the manager may be gone by the time the radio answers.

QCoro::Task<bool> sendAdd(API &api, RadioAccess radio, QStringList links)
{
    // Throws when no identity is known, before anything is signed or sent.
    const SelfInfoResponse self = radio.selfInfo();
    const QByteArray data = OnlineMapManager::addRequestData(links, self);
    // The radio signs the 32-byte digest, so what it has to sign stays the same size however many
    // links there are.
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    const QByteArray signature = co_await radio.connected().sign(digest);
    // The API gets the very bytes that were hashed, as text. Building the JSON a second time could
    // change a byte, and the signature would no longer match.
    const QString dataText = QString::fromUtf8(data);
    const QString ownKey = HexUtil::bytesToHex(self.publicKey);
    const QString signatureHex = HexUtil::bytesToHex(signature);
    const ApiResponse response = co_await api.mapAdd(dataText, ownKey, signatureHex);
    if (response.message)
        co_await Dialogs::infoMessage(*response.message);
    co_return true;
}

QCoro::Task<bool> sendRemove(API &api, RadioAccess radio, std::optional<QByteArray> publicKeyToRemove)
{
    const SelfInfoResponse self = radio.selfInfo();
    // Without a key the own one is used, so the data and the signer's key are then the same hex
    // text.
    const QString data = HexUtil::bytesToHex(publicKeyToRemove.value_or(self.publicKey));
    // The key text itself is signed, not a digest of it.
    const QByteArray signedBytes = data.toUtf8();
    const QByteArray signature = co_await radio.connected().sign(signedBytes);
    const QString ownKey = HexUtil::bytesToHex(self.publicKey);
    const QString signatureHex = HexUtil::bytesToHex(signature);
    const ApiResponse response = co_await api.mapRemove(data, ownKey, signatureHex);
    if (response.message)
        co_await Dialogs::infoMessage(*response.message);
    co_return true;
}

QCoro::Task<bool> addSelf(API &api, RadioAccess radio)
{
    const DeviceInfoResponse device = co_await radio.connected().getDeviceInfo();
    // Firmware below this protocol version skips the policy check and goes straight to the export.
    const bool policyApplies = device.firmwareProtocolVersion >= FirmwareVersionManager::sharePositionInAdvertVersion;
    // Asked of the radio now rather than taken from the identity announced last, so a policy
    // changed since then counts.
    const SelfInfoResponse self = co_await radio.connected().getSelfInfo();
    if (policyApplies && self.advertLocationPolicy != 1) {
        const QString text = QStringLiteral("'Share Position in Advert' must be enabled in the settings screen "
                                            "to be able to add yourself to the internet map.");
        co_await Dialogs::errorMessage(text);
        // The user has already been told; throwing here would bring up a second dialog through
        // shownOnFailure.
        co_return false;
    }
    const ExportContactResponse advert = co_await radio.connected().exportContact();
    const QStringList links{QuorvaneUrlUtil::advert(advert.advert)};
    co_return co_await sendAdd(api, radio, links);
}

QCoro::Task<bool> addContact(API &api, RadioAccess radio, QByteArray publicKey)
{
    const ExportContactResponse advert = co_await radio.connected().exportContact(publicKey);
    const QStringList links{QuorvaneUrlUtil::advert(advert.advert)};
    co_return co_await sendAdd(api, radio, links);
}

/** Runs one operation; a failure is shown and gives false. */
QCoro::Task<bool> shownOnFailure(QCoro::Task<bool> operation)
{
    // co_await is not allowed inside a catch handler, so the exception is kept and the dialog
    // awaited after it.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    AppLogger::logDebug(QStringLiteral("[OnlineMapManager] failed: %1").arg(errorText(failure)));
    co_await Dialogs::errorException(failure);
    co_return false;
}

} // namespace

OnlineMapManager::OnlineMapManager(API &api, RadioAccess radio) : m_api(api), m_radio(std::move(radio)) {}

QByteArray OnlineMapManager::addRequestData(const QStringList &links, const SelfInfoResponse &self)
{
    OrderedJson linkList = OrderedJson::array();
    for (const QString &link : links)
        linkList.append(link);
    OrderedJson params = OrderedJson::object();
    // Dividing by 1000.0 keeps the fraction: a radioFreq of 869525 becomes 869.525, where an
    // integer division would give 869.
    params.insert(QStringLiteral("freq"), OrderedJson::real(self.radioFreq / 1000.0));
    params.insert(QStringLiteral("bw"), OrderedJson::real(self.radioBw / 1000.0));
    params.insert(QStringLiteral("cr"), self.radioCr);
    params.insert(QStringLiteral("sf"), self.radioSf);
    OrderedJson data = OrderedJson::object();
    data.insert(QStringLiteral("links"), linkList);
    data.insert(QStringLiteral("params"), params);
    return data.toJson();
}

QCoro::Task<bool> OnlineMapManager::addContactMarker(Contact contact)
{
    // The lambda captures nothing and takes its values as parameters: a coroutine's frame keeps
    // its parameters, while captures live in the lambda object, which is gone after this
    // statement. The API is still a reference and must outlive the operation.
    return [](API &api, RadioAccess radio, Contact contact) -> QCoro::Task<bool> {
        const QString question =
            QStringLiteral("Are you sure you want to add this node to the internet map? The following information "
                           "will be shared publicly:\n- Name.\n- Public Key.\n- Position (Latitude/Longitude)\n"
                           "- Radio Settings.");
        const QString title = QStringLiteral("Add Map Marker");
        const bool confirmed = co_await Dialogs::confirm(question, title);
        if (!confirmed)
            co_return false;
        // Created only after the user has agreed, so the radio is not asked for the advert before
        // that.
        QCoro::Task<bool> adding = addContact(api, radio, contact.publicKey);
        co_return co_await shownOnFailure(std::move(adding));
    }(m_api, m_radio, std::move(contact));
}

QCoro::Task<bool> OnlineMapManager::addSelfMarker() { return shownOnFailure(addSelf(m_api, m_radio)); }

QCoro::Task<bool> OnlineMapManager::addMarkers(QStringList links)
{
    return shownOnFailure(sendAdd(m_api, m_radio, std::move(links)));
}

QCoro::Task<bool> OnlineMapManager::removeMarker(std::optional<QByteArray> publicKeyToRemove)
{
    return shownOnFailure(sendRemove(m_api, m_radio, std::move(publicKeyToRemove)));
}
