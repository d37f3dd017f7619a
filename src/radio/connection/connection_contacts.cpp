/*
 * Manages the contacts stored in the radio: downloading, looking up, writing, removing, sharing,
 * exporting and importing them. getContacts gathers a stream of records within one exchange turn,
 * from a start message to an end message, while getContact waits for the one record with the right
 * key. The radio takes a contact as a whole, so the methods that change a position, flags or path
 * copy the other fields from the ContactResponse they are given and write everything through
 * addOrUpdateContact. The remaining methods send a key or an advert and wait for the outcome.
 */
#include "radio/connection/connection.h"

#include "radio/connection/command_replies.h"
#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/resettable_timeout.h"

#include <QLocale>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {
// Serves the commands whose body is one run of bytes: a public key, the advert of an import, or
// nothing for an export without a key.
QByteArray keyFrame(int code, const QByteArray &publicKey)
{
    return BufferWriter().writeByte(code).writeBytes(publicKey).toBytes();
}

QByteArray addUpdateContactFrame(const QByteArray &publicKey, int type, int flags, int outPathLen,
                                 const QByteArray &outPath, const QString &advName, qint64 lastAdvert, qint64 advLat,
                                 qint64 advLon, std::optional<qint64> lastMod)
{
    // The path field has a fixed width: a longer path is cut and a shorter one filled up with
    // zeros, since otherwise the name and the numbers after it would shift. A path of 3 bytes gets
    // outPathSize - 3 zeros, and outPathLen is sent separately to tell how much of the field
    // counts.
    QByteArray path = outPath.left(ContactResponse::outPathSize);
    path.append(QByteArray(ContactResponse::outPathSize - path.size(), '\0'));
    BufferWriter w;
    w.writeByte(Constants::commandCodes.addUpdateContact).writeBytes(publicKey);
    w.writeByte(type).writeByte(flags).writeByte(outPathLen).writeBytes(path).writeCString(advName);
    w.writeUInt32LE(lastAdvert).writeUInt32LE(advLat).writeUInt32LE(advLon);
    // A missing lastMod makes the frame shorter; writing 0 in its place would state a time.
    if (lastMod)
        w.writeUInt32LE(*lastMod);
    return w.toBytes();
}

QByteArray getAdvertPathFrame(const QByteArray &publicKey)
{
    return BufferWriter().writeByte(Constants::commandCodes.getAdvertPath).writeByte(0).writeBytes(publicKey).toBytes();
}
} // namespace

// Rounds down, also below zero: 1.5 millionths become 1 and -1.5 become -2. The limits are those
// of the 32-bit field, not of the globe, so 200 degrees pass, while 2147.5 degrees give
// 2147500000, more than 2147483647, and throw.
qint64 Connection::toMillionths(double degrees)
{
    // The radio takes a signed 32-bit value; a cast of anything else would send another position.
    const double millionths = std::floor(degrees * 1000000.0);
    // Tested while still a double, because converting one that does not fit the integer type is
    // undefined in C++. NaN would slip through both comparisons, hence the isfinite test.
    if (!std::isfinite(millionths) || millionths < double(std::numeric_limits<int32_t>::min())
        || millionths > double(std::numeric_limits<int32_t>::max()))
        throw RangeError(QStringLiteral("The position %1 is out of range").arg(QString::number(degrees, 'g', QLocale::FloatingPointShortest)));
    return qint64(millionths);
}

QCoro::Task<> Connection::sendCommandGetContacts()
{
    const QByteArray frame = BufferWriter().writeByte(Constants::commandCodes.getContacts).toBytes();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandGetContactByKey(QByteArray publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.getContactByKey, publicKey);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandAddUpdateContact(QByteArray publicKey, int type, int flags, int outPathLen,
                                                      QByteArray outPath, QString advName, qint64 lastAdvert,
                                                      qint64 advLat, qint64 advLon, std::optional<qint64> lastMod)
{
    const QByteArray frame =
        addUpdateContactFrame(publicKey, type, flags, outPathLen, outPath, advName, lastAdvert, advLat, advLon, lastMod);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandResetPath(QByteArray publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.resetPath, publicKey);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandRemoveContact(QByteArray publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.removeContact, publicKey);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandShareContact(QByteArray publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.shareContact, publicKey);
    co_await sendToRadioFrame(frame);
}

// Without a key the frame is the command byte alone.
QCoro::Task<> Connection::sendCommandExportContact(std::optional<QByteArray> publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.exportContact, publicKey.value_or(QByteArray()));
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandImportContact(QByteArray advert)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.importContact, advert);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandGetAdvertPath(QByteArray publicKey)
{
    const QByteArray frame = getAdvertPathFrame(publicKey);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<QList<ContactResponse>> Connection::getContacts(ContactsProgress onProgressUpdated)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    AppLogger::logDebug(QStringLiteral("[Connection] getContacts: start"));
    Reply<QList<ContactResponse>> reply(*this, &turn);
    // The list and the total are shared by reference with the callbacks below, which works because
    // this coroutine stays suspended, with its locals alive, until the reply settles.
    QList<ContactResponse> contacts;
    int total = 0;
    const auto progress = [&] {
        if (onProgressUpdated)
            onProgressUpdated(total, int(contacts.size()));
    };
    // Limits the silence between records, not the whole download: a long list may take minutes,
    // but a gap of 10 seconds gives it up. The isDone test leaves a reply alone that has already
    // settled.
    ResettableTimeout inactivity(10s, [&] {
        if (reply.isDone())
            return;
        AppLogger::logDebug(QStringLiteral("[Connection] getContacts: timeout length=%1").arg(contacts.size()));
        reply.abandon(std::make_exception_ptr(TextError(QStringLiteral("timeout"))));
    });
    // The announced count only feeds the progress callback; the end message finishes the download,
    // whatever number of records came. This listener does not restart the inactivity time, so the
    // first record is still due within 10 seconds of the start.
    reply.once<ContactsStartResponse>(Constants::responseCodes.contactsStart, [&](const ContactsStartResponse &r) {
        AppLogger::logDebug(QStringLiteral("[Connection] getContacts: contactsStart count=%1").arg(r.count));
        total = int(r.count);
        progress();
    });
    reply.on<ContactResponse>(Constants::responseCodes.contact, [&](const ContactResponse &r) {
        inactivity.reset();
        // A long download must not be cut by the exchange bound while records keep coming.
        turn.touch();
        contacts.append(r);
        AppLogger::logDebug(QStringLiteral("[Connection] getContacts: contacts.length=%1").arg(contacts.size()));
        progress();
    });
    // Stops the timer and hands over the records in order of arrival. With no records in between,
    // the result is an empty list.
    reply.once<EndOfContactsResponse>(Constants::responseCodes.endOfContacts, [&](const EndOfContactsResponse &) {
        inactivity.cancel();
        AppLogger::logDebug(QStringLiteral("[Connection] getContacts: endOfContacts length=%1").arg(contacts.size()));
        reply.resolve(contacts);
    });
    // Started before the send, so a radio that never answers is noticed even though no record has
    // come to restart the timer.
    inactivity.reset();
    co_await sendCommandGetContacts();
    co_return co_await reply.result();
}

QCoro::Task<ContactResponse> Connection::getContact(QByteArray publicKey)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<ContactResponse> reply(*this, &turn);
    // Uses on and not once, because a contact with another key may come first; it is skipped and
    // the wait goes on for the right one.
    reply.on<ContactResponse>(Constants::responseCodes.contact, [&reply, publicKey](const ContactResponse &r) {
        if (r.publicKey != publicKey) {
            AppLogger::logDebug(QStringLiteral(
                "[Connection] contactResponseListener contact is not for this get contact request, ignoring..."));
            return;
        }
        reply.resolve(r);
    });
    reply.failOnCompanionError(Constants::responseCodes.err);
    // Starts after the turn is won, so time spent in the queue does not use up the 5 seconds.
    reply.startTimeout(5s, QStringLiteral("[Connection] getContact timeout"));
    co_await sendCommandGetContactByKey(publicKey);
    co_return co_await reply.result();
}

QCoro::Task<> Connection::addOrUpdateContact(QByteArray publicKey, int type, int flags, int outPathLen,
                                             QByteArray outPath, QString advName, qint64 lastAdvert, qint64 advLat,
                                             qint64 advLon, std::optional<qint64> lastMod)
{
    // The radio's own refusal ("Table Full") tells the user more than a bare "error".
    QCoro::Task<> writing = runOkCommand(
        addUpdateContactFrame(publicKey, type, flags, outPathLen, outPath, advName, lastAdvert, advLat, advLon, lastMod),
        ErrorKind::Companion);
    co_await std::move(writing);
}

// toMillionths throws while the arguments are being built, so a position out of range sends
// nothing to the radio.
QCoro::Task<> Connection::setContactPosition(ContactResponse contact, double latitude, double longitude)
{
    co_await addOrUpdateContact(contact.publicKey, contact.type, contact.flags, contact.outPathLen, contact.outPath,
                                contact.advName, contact.lastAdvert, toMillionths(latitude), toMillionths(longitude),
                                contact.lastMod);
}

// The contact is a snapshot: every field but the flags is written back from it, so an outdated one
// puts old values back into the radio.
QCoro::Task<> Connection::setContactFlags(ContactResponse contact, int flags)
{
    co_await addOrUpdateContact(contact.publicKey, contact.type, flags, contact.outPathLen, contact.outPath,
                                contact.advName, contact.lastAdvert, contact.advLat, contact.advLon, contact.lastMod);
}

QCoro::Task<> Connection::updateContactIsFavourite(ContactResponse contact, bool favourite)
{
    // Bit 0 marks a favourite and the other bits stay as they are: flags 6 become 7 when set and 6
    // again when cleared.
    const int flags = favourite ? (contact.flags | 1) : (contact.flags & ~1);
    co_await setContactFlags(std::move(contact), flags);
}

QCoro::Task<> Connection::updateContactPermissions(ContactResponse contact, int permissions)
{
    // Keeps the favourite mark in bit 0, puts the three permission bits into bits 1 to 3 and
    // clears the rest. Flags 1 with permissions 5 give 1 | (5 << 1) = 11.
    const int flags = (contact.flags & 1) | ((permissions & 7) << 1);
    // The flags were worked out beforehand, since contact must not be read once it is moved away.
    co_await setContactFlags(std::move(contact), flags);
}

QCoro::Task<> Connection::setContactPath(ContactResponse contact, QList<int> path)
{
    // The radio keeps at most 64 hops; a cut path would lead somewhere else, so refuse it.
    if (path.size() > maxPathHops)
        throw PlainException(QStringLiteral("Path too long. %1/%2").arg(path.size()).arg(maxPathHops));
    // Each hop takes one byte, so its number should lie within 0 to 255. The hop count becomes
    // outPathLen and addUpdateContactFrame pads the field; an empty path is thus written with
    // length 0.
    QByteArray hops;
    for (int hop : path)
        hops.append(char(hop & 0xFF));
    co_await addOrUpdateContact(contact.publicKey, contact.type, contact.flags, int(path.size()), hops,
                                contact.advName, contact.lastAdvert, contact.advLat, contact.advLon, contact.lastMod);
}

QCoro::Task<> Connection::resetPath(QByteArray publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.resetPath, publicKey);
    co_await runOkCommand(frame, ErrorKind::Text);
}

QCoro::Task<> Connection::removeContact(QByteArray publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.removeContact, publicKey);
    co_await runOkCommand(frame, ErrorKind::Text);
}

QCoro::Task<> Connection::shareContact(QByteArray publicKey)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.shareContact, publicKey);
    co_await runOkCommand(frame, ErrorKind::Companion);
}

QCoro::Task<ExportContactResponse> Connection::exportContact(std::optional<QByteArray> publicKey)
{
    QCoro::Task<ExportContactResponse> exporting = runRecordCommand<ExportContactResponse>(
        keyFrame(Constants::commandCodes.exportContact, publicKey.value_or(QByteArray())),
        Constants::responseCodes.exportContact, ErrorKind::Companion);
    co_return co_await std::move(exporting);
}

// The advert is forwarded unparsed; accepting or refusing it is left to the radio, and a refusal
// comes back as an error text.
QCoro::Task<> Connection::importContact(QByteArray advert)
{
    const QByteArray frame = keyFrame(Constants::commandCodes.importContact, advert);
    co_await runOkCommand(frame, ErrorKind::Text);
}

QCoro::Task<AdvertPath> Connection::getAdvertPath(QByteArray publicKey)
{
    // Only a response code is given to wait for, so unlike in getContact the answer is not
    // compared with publicKey here.
    QCoro::Task<AdvertPath> asking = runRecordCommand<AdvertPath>(getAdvertPathFrame(publicKey),
                                                                  Constants::responseCodes.advertPath, ErrorKind::Companion);
    co_return co_await std::move(asking);
}
