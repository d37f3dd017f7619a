/*
 * Plays a radio in memory: command frames go in, answer frames come out, and later events leave as
 * pushes. handle records a command, answerOf picks its handler by the first byte, and the handler
 * reads the parameters, works on the state that tests can also set or inspect, and builds its
 * answer with the static frame builders. Late answers queue up so that their order is kept. The
 * install methods fill the handler table; those for remote nodes and acknowledgements wrap the
 * text handler they find there, so their order counts. Remote nodes are simulated too, with
 * logins, a command line, traces and discovery.
 */
#include "fake_radio.h"
#include "group_text_sealer.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/io/buffer_reader.h"
#include "radio/io/buffer_writer.h"
#include "radio/quorvane/packet.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

using C = Constants::CommandCodes;
using R = Constants::ResponseCodes;

// Lays text into a field of fixed size that ends in at least one NUL: the text is cut to size - 1
// bytes and the rest is filled. "01 Jan 2026" has 11 bytes, so a field of 12 holds it whole with
// one NUL behind it. The cut counts bytes, so it can fall inside a multi-byte character.
QByteArray cString(const QString &text, int size)
{
    QByteArray bytes = text.toUtf8().left(size - 1);
    bytes.resize(size, '\0');
    return bytes;
}

QList<QByteArray> ok() { return {FakeRadio::okFrame()}; }

// Runs the reads of one command; a command cut short is answered as a radio does: "Illegal Arg".
template <typename F>
QList<QByteArray> parsed(const QByteArray &command, F body)
{
    // The command code is read here, so body starts at the first parameter. This read stands
    // outside the try and relies on answerOf, which turns empty commands away. What body changed
    // before a read failed stays changed, so handlers with several fields read them first and
    // store them afterwards.
    BufferReader reader(command);
    reader.readUInt8();
    try {
        return body(reader);
    } catch (const RangeError &) {
        return {FakeRadio::errorFrame(Constants::errorCodes.illegalArg)};
    }
}

} // namespace

FakeRadio::FakeRadio(QObject *parent) : QObject(parent)
{
    self.type = Constants::advTypes.chat;
    self.txPower = 20;
    self.maxTxPower = 22;
    // The public key is the 32 bytes 0xA0 to 0xBF. It is not derived from the private key set
    // below; the two fit publicKeyOf only after adoptIdentityKey has run.
    for (int i = 0; i < 32; ++i)
        self.publicKey.append(char(0xA0 + i));
    self.advLat = 51500000;
    self.advLon = -120000;
    self.radioFreq = 869525;
    self.radioBw = 250000;
    self.radioSf = 11;
    self.radioCr = 5;
    self.name = QStringLiteral("Fake Radio");
    privateKey = QByteArray(64, '\x11');

    device.firmwareProtocolVersion = 3;
    device.maxContacts = 350;
    device.maxChannels = 8;
    device.blePin = 123456;
    device.firmwareBuildDate = QStringLiteral("01 Jan 2026");
    device.model = QStringLiteral("Fake Board");
    device.version = QStringLiteral("v1.0.0");

    // The order matters. installDefaultHandlers sets the plain handler for sendTxtMsg,
    // installRemoteHandlers wraps it, and installAcknowledgementHandlers wraps the result; both
    // wrappers take the handler that is in the table at that moment.
    installDefaultHandlers();
    installContactHandlers();
    installKeyHandlers();
    installRemoteHandlers();
    installAcknowledgementHandlers();
}

QList<QByteArray> FakeRadio::handle(const QByteArray &command)
{
    // The command is recorded and answered before any delay is looked at, so a late answer holds
    // back frames and not the change of state.
    commands.append(command);
    QList<QByteArray> answers = answerOf(command);
    // While answers are due, those to later commands join the queue behind them, so frames keep
    // the order of their commands. This return comes before the lookup in lateAnswers, so an entry
    // for such a command stays there for a later one with the same code.
    if (m_answersDue) {
        m_answersDue->append(answers);
        return {};
    }
    const auto late = command.isEmpty() ? lateAnswers.end() : lateAnswers.find(static_cast<unsigned char>(command.at(0)));
    if (late == lateAnswers.end())
        return answers;
    // Copied before erase, which invalidates the iterator. The entry serves one command; its
    // frames, when set, replace what the handler answered.
    const LateAnswer lateAnswer = *late;
    lateAnswers.erase(late);
    m_answersDue = lateAnswer.frames.value_or(answers);
    if (!lateAnswer.held)
        QTimer::singleShot(Clock::scaled(std::chrono::milliseconds(lateAnswer.delayMs)), this, [this] { releaseLateAnswers(); });
    return {};
}

void FakeRadio::releaseLateAnswers(int count)
{
    // The queue is settled before the first push, so that a command sent in reaction to a pushed
    // frame finds the right state: a remainder makes its answer wait, an empty queue does not. A
    // negative count releases everything. With five frames due and a count of 2, two are pushed
    // and three stay.
    QList<QByteArray> due = std::exchange(m_answersDue, std::nullopt).value_or(QList<QByteArray>());
    if (count >= 0 && count < due.size())
        m_answersDue = due.mid(count);
    for (const QByteArray &frame : due.first(std::min<qsizetype>(count < 0 ? due.size() : count, due.size())))
        push(frame);
}

QList<QByteArray> FakeRadio::answerOf(const QByteArray &command)
{
    // The checks run from the widest to the narrowest: a silent radio, a silent command, a
    // scripted error, then the handler. The first three return without calling the handler, so the
    // radio's state stays as it was.
    if (silent || command.isEmpty())
        return {};
    const int code = static_cast<unsigned char>(command.at(0));
    if (silentCommands.contains(code))
        return {};
    if (failingCommands.contains(code))
        return {errorFrame(failingCommands.value(code))};
    const auto handler = m_handlers.constFind(code);
    if (handler == m_handlers.constEnd())
        return {errorFrame(Constants::errorCodes.unsupportedCommand)};
    return (*handler)(*this, command);
}

// A chat contact heard ten minutes ago with no known path, which outPathLen -1 stands for. The key
// repeats keyByte 32 times, so contacts within one test need different bytes.
ContactResponse FakeRadio::chatContact(char keyByte, const QString &name)
{
    ContactResponse contact;
    contact.publicKey = QByteArray(32, keyByte);
    contact.type = Constants::advTypes.chat;
    contact.outPathLen = -1;
    contact.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    contact.advName = name;
    contact.lastAdvert = uint32_t(Clock::nowSeconds()) - 600;
    contact.lastMod = contact.lastAdvert;
    return contact;
}

// Builds the same contact for the same n, with types, flags and paths spread over the numbers. For
// n = 5 the type is the second in the list, the flag is 1 and the path has two hops, 0x15 and
// 0x16; an n divisible by three has no path. n must not be negative, as it indexes the type list.
ContactResponse FakeRadio::numberedContact(int n)
{
    ContactResponse contact;
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char((n * 131 + i * 29 + (n >> 8) * 7 + 3) & 0xFF));
    // The first two key bytes hold n itself, low byte first, so keys and their six-byte prefixes
    // differ for any n below 65536. n = 300 gives 0x2C 0x01.
    key[0] = char(n & 0xFF);
    key[1] = char((n >> 8) & 0xFF);
    contact.publicKey = key;
    const int types[] = {Constants::advTypes.chat, Constants::advTypes.repeater, Constants::advTypes.room,
                         Constants::advTypes.sensor};
    contact.type = types[n % 4];
    contact.flags = n % 2;
    contact.outPathLen = n % 3 == 0 ? -1 : n % 3;
    contact.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    for (int hop = 0; hop < std::max(0, contact.outPathLen); ++hop)
        contact.outPath[hop] = char(0x10 + hop + n);
    contact.advName = QStringLiteral("Node %1").arg(n);
    contact.lastAdvert = 1767225600 + uint32_t(n);
    contact.advLat = -36848461 + n * 1000;
    contact.advLon = 174763336 - n * 1000;
    contact.lastMod = 1767225700 + uint32_t(n);
    return contact;
}

ChannelInfoResponse FakeRadio::numberedChannel(int n)
{
    ChannelInfoResponse channel;
    channel.channelIdx = n;
    channel.name = QStringLiteral("#slot%1").arg(n);
    // 17 is odd, so the first secret byte, n * 17 + 1 cut to eight bits, differs between any two
    // slots below 256. The secret of slot 2 starts with 0x23, 0x28.
    for (int i = 0; i < 16; ++i)
        channel.secret.append(char((n * 17 + i * 5 + 1) & 0xFF));
    return channel;
}

void FakeRadio::fillContacts(int count)
{
    contacts.clear();
    for (int n = 0; n < count; ++n)
        contacts.append(numberedContact(n));
}

void FakeRadio::setChannelSlots(int count, const QList<int> &used)
{
    device.maxChannels = count;
    channels.clear();
    for (int n = 0; n < count; ++n) {
        if (used.contains(n)) {
            channels.append(numberedChannel(n));
        } else {
            // An unused slot gets an entry too, so getChannel answers it with a channel that has
            // no name. Not Found is left for an index outside 0 to count - 1.
            ChannelInfoResponse empty;
            empty.channelIdx = n;
            empty.secret = QByteArray(16, '\0');
            channels.append(empty);
        }
    }
}

void FakeRadio::queueContactMessage(const ContactMessageRecvResponse &message, bool withSnr)
{
    waitingMessages.append(contactMessageFrame(message, withSnr));
}

void FakeRadio::queueChannelMessage(const ChannelMessageRecvResponse &message, bool withSnr)
{
    waitingMessages.append(channelMessageFrame(message, withSnr));
}

FakeConnection::Responder FakeRadio::responder()
{
    QPointer<FakeRadio> radio(this);
    return [radio](FakeConnection &connection, const QByteArray &frame) {
        if (!radio)
            return;
        const QList<QByteArray> answers = radio->handle(frame);
        QPointer<FakeConnection> target(&connection);
        // The radio acts at once, but its answers wait for the event loop, so they arrive after
        // the write has returned and not in the middle of it. The connection is the timer's
        // context and is checked again before each frame, because handling one frame may delete
        // it.
        QTimer::singleShot(0, &connection, [target, answers] {
            for (const QByteArray &answer : answers)
                if (target)
                    target->inject(answer);
        });
    };
}

void FakeRadio::installDefaultHandlers()
{
    setHandler(C::appStart, [](FakeRadio &r, const QByteArray &) { return QList<QByteArray>{selfInfoFrame(r.self)}; });
    setHandler(C::deviceQuery, [](FakeRadio &r, const QByteArray &) { return QList<QByteArray>{deviceInfoFrame(r.device)}; });

    // Takes a direct text: type, attempt, time, six bytes of the receiver's key and the text up to
    // the end. The record is added once the reads have succeeded, and the sent answer uses up one
    // nextAckCode, so codes differ from text to text.
    setHandler(C::sendTxtMsg, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            SentText text;
            text.txtType = in.readUInt8();
            text.attempt = in.readUInt8();
            text.senderTimestamp = in.readUInt32LE();
            text.pubKeyPrefix = in.readBytes(6);
            text.text = in.readString();
            r.sentTexts.append(text);
            const SentResponse sent{.sendResult = 0, .expectedAckCrc = r.nextAckCode++,
                                    .suggestedTimeoutMillis = r.suggestedTimeoutMillis};
            return QList<QByteArray>{sentFrame(sent)};
        });
    });
    setHandler(C::sendChannelTxtMsg, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            SentText text;
            text.txtType = in.readUInt8();
            text.channelIdx = in.readUInt8();
            text.senderTimestamp = in.readUInt32LE();
            text.text = in.readString();
            r.sentTexts.append(text);
            r.repeatChannelText(text);
            return ok();
        });
    });
    setHandler(C::syncNextMessage, [](FakeRadio &r, const QByteArray &) {
        if (r.waitingMessages.isEmpty())
            return QList<QByteArray>{QByteArray(1, char(R::noMoreMessages))};
        return QList<QByteArray>{r.waitingMessages.takeFirst()};
    });

    setHandler(C::setRadioParams, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            // All four values are read before the first is stored, so a command cut short leaves
            // the old settings whole.
            const uint32_t freq = in.readUInt32LE();
            const uint32_t bw = in.readUInt32LE();
            const int sf = in.readUInt8();
            const int cr = in.readUInt8();
            r.self.radioFreq = freq;
            r.self.radioBw = bw;
            r.self.radioSf = sf;
            r.self.radioCr = cr;
            return ok();
        });
    });
    setHandler(C::setTxPower, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            r.self.txPower = in.readUInt8();
            return ok();
        });
    });
    setHandler(C::setAdvertName, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            r.self.name = in.readString();
            return ok();
        });
    });
    setHandler(C::setAdvertLatLon, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            const int32_t lat = in.readInt32LE();
            r.self.advLon = in.readInt32LE();
            r.self.advLat = lat;
            return ok();
        });
    });
    setHandler(C::setOtherParams, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            // Reading the four bytes as one block makes a shorter command fail before anything
            // changes. selfInfoFrame writes the same four settings in the reverse order.
            const QByteArray values = in.readBytes(4);
            r.self.manualAddContacts = static_cast<unsigned char>(values[0]);
            r.self.telemetryModes = static_cast<unsigned char>(values[1]);
            r.self.advertLocationPolicy = static_cast<unsigned char>(values[2]);
            r.self.multiAcks = static_cast<unsigned char>(values[3]);
            return ok();
        });
    });
    setHandler(C::setDevicePin, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            r.device.blePin = in.readUInt32LE();
            return ok();
        });
    });
    setHandler(C::getCustomVars, [](FakeRadio &r, const QByteArray &) {
        QStringList pieces;
        for (const auto &[name, value] : r.customVars)
            pieces.append(name + QLatin1Char(':') + value);
        BufferWriter w;
        w.writeByte(R::customVars).writeString(pieces.join(QLatin1Char(',')));
        return QList<QByteArray>{w.toBytes()};
    });
    setHandler(C::setCustomVar, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            const QString text = in.readString();
            const qsizetype colon = text.indexOf(QLatin1Char(':'));
            // Refuses text without a colon (-1) and text with an empty name (0). The first colon
            // splits, so "gps:1:2" sets gps to "1:2". A known name is changed in place, which
            // keeps the order that getCustomVars lists.
            if (colon <= 0)
                return QList<QByteArray>{errorFrame(Constants::errorCodes.illegalArg)};
            const QString name = text.left(colon);
            const QString value = text.mid(colon + 1);
            auto existing = std::find_if(r.customVars.begin(), r.customVars.end(), [&](const auto &p) { return p.first == name; });
            if (existing != r.customVars.end())
                existing->second = value;
            else
                r.customVars.append({name, value});
            return ok();
        });
    });
    // A restarting radio says nothing.
    setHandler(C::reboot, [](FakeRadio &r, const QByteArray &) {
        ++r.rebootCount;
        return QList<QByteArray>{};
    });
    setHandler(C::factoryReset, [](FakeRadio &r, const QByteArray &) {
        ++r.factoryResetCount;
        r.contacts.clear();
        r.channels.clear();
        r.waitingMessages.clear();
        r.customVars.clear();
        return QList<QByteArray>{};
    });

    // Lists the contacts as a start frame with the count, one frame per contact and an end frame
    // with the newest lastMod, 0 when there are none. The command's parameters are not read, so a
    // request cannot narrow the list.
    setHandler(C::getContacts, [](FakeRadio &r, const QByteArray &) {
        QList<QByteArray> answers;
        answers.append(BufferWriter().writeByte(R::contactsStart).writeUInt32LE(r.contacts.size()).toBytes());
        uint32_t newest = 0;
        for (const ContactResponse &contact : r.contacts) {
            // answers already holds the start frame, so a size above N means that N contacts have
            // gone out. With N = 2 and five contacts the list stops after three frames, with N = 0
            // after the start frame.
            if (r.contactRecordsBeforeSilence && answers.size() > *r.contactRecordsBeforeSilence)
                return answers;
            answers.append(contactFrame(contact));
            newest = std::max(newest, contact.lastMod);
        }
        // This second check covers N equal to the number of contacts: the records are complete but
        // the end frame is kept back. A larger N has no effect.
        if (r.contactRecordsBeforeSilence && answers.size() > *r.contactRecordsBeforeSilence)
            return answers;
        answers.append(BufferWriter().writeByte(R::endOfContacts).writeUInt32LE(newest).toBytes());
        return answers;
    });
    setHandler(C::getChannel, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            const int index = in.readUInt8();
            for (const ChannelInfoResponse &channel : r.channels)
                if (channel.channelIdx == index)
                    return QList<QByteArray>{channelInfoFrame(channel)};
            return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
        });
    });
    setHandler(C::setChannel, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            ChannelInfoResponse channel;
            channel.channelIdx = in.readUInt8();
            channel.name = in.readCString(32);
            channel.secret = in.readBytes(16);
            r.channels.removeIf([&](const ChannelInfoResponse &c) { return c.channelIdx == channel.channelIdx; });
            r.channels.append(channel);
            return ok();
        });
    });
    setHandler(C::getBatteryVoltage, [](FakeRadio &r, const QByteArray &) {
        BufferWriter w;
        w.writeByte(R::battAndStorage).writeUInt16LE(r.batteryMilliVolts);
        if (r.storageUsedKb && r.storageTotalKb)
            w.writeUInt32LE(*r.storageUsedKb).writeUInt32LE(*r.storageTotalKb);
        return QList<QByteArray>{w.toBytes()};
    });
    setHandler(C::setDeviceTime, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            r.deviceTime = in.readUInt32LE();
            return ok();
        });
    });
    setHandler(C::sendSelfAdvert, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            r.adverts.append(in.readUInt8());
            return ok();
        });
    });
}

void FakeRadio::installContactHandlers()
{
    // Commands that name a contact by its full key; an unknown key is "Not Found".
    const auto withContact = [](auto body) {
        // Turns a body that works on one contact into a handler that reads the 32-byte key and
        // finds the contact. The body gets an index because removeContact needs the position, and
        // the loop ends with its return, so a removal cannot upset the search.
        return [body](FakeRadio &r, const QByteArray &command) {
            return parsed(command, [&](BufferReader &in) {
                const QByteArray key = in.readBytes(32);
                for (qsizetype i = 0; i < r.contacts.size(); ++i)
                    if (r.contacts[i].publicKey == key)
                        return body(r, i);
                return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
            });
        };
    };
    setHandler(C::getContactByKey, withContact([](FakeRadio &r, qsizetype i) { return QList<QByteArray>{contactFrame(r.contacts[i])}; }));
    setHandler(C::resetPath, withContact([](FakeRadio &r, qsizetype i) {
        r.contacts[i].outPathLen = -1;
        return ok();
    }));
    setHandler(C::removeContact, withContact([](FakeRadio &r, qsizetype i) {
        r.contacts.removeAt(i);
        return ok();
    }));
    setHandler(C::shareContact, withContact([](FakeRadio &r, qsizetype i) {
        r.sharedContacts.append(r.contacts[i].publicKey);
        return ok();
    }));
    setHandler(C::getAdvertPath, [withContact](FakeRadio &r, const QByteArray &command) {
        if (command.size() < 2)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.illegalArg)};
        // Behind the code a reserved byte, then the key.
        const QByteArray key = command.mid(2, 32);
        // A heard node comes before a stored contact. If it was heard without a path the answer is
        // Not Found, even when a contact with the same key has one.
        for (const HeardNode &heard : std::as_const(r.heardNodes)) {
            if (heard.contact.publicKey != key)
                continue;
            if (!heard.advertPath)
                return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
            BufferWriter w;
            w.writeByte(R::advertPath).writeUInt32LE(heard.contact.lastAdvert).writeByte(int(heard.advertPath->size()));
            w.writeBytes(*heard.advertPath);
            return QList<QByteArray>{w.toBytes()};
        }
        // A stored contact answers with its outPath, where a length of -1 becomes 0. withContact
        // expects the key right behind the code, so the reserved byte is cut out of the command
        // first.
        return withContact([](FakeRadio &radio, qsizetype i) {
            const ContactResponse &contact = radio.contacts[i];
            const int length = std::clamp(contact.outPathLen, 0, int(contact.outPath.size()));
            BufferWriter w;
            w.writeByte(R::advertPath).writeUInt32LE(contact.lastAdvert).writeByte(length).writeBytes(contact.outPath.left(length));
            return QList<QByteArray>{w.toBytes()};
        })(r, command.left(1) + command.mid(2));
    });
    setHandler(C::exportContact, [](FakeRadio &r, const QByteArray &command) {
        const QByteArray key = command.mid(1);
        if (!key.isEmpty() && std::none_of(r.contacts.cbegin(), r.contacts.cend(),
                                           [&](const ContactResponse &c) { return c.publicKey == key; }))
            return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
        return QList<QByteArray>{BufferWriter().writeByte(R::exportContact).writeBytes(r.advertOf(key)).toBytes()};
    });
    setHandler(C::importContact, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            ContactResponse contact;
            contact.publicKey = in.readBytes(32);
            contact.lastAdvert = in.readUInt32LE();
            in.readBytes(64);   // signature
            // The low four bits are the type and 0x80 says that a name follows: 0x82 is type 2
            // with a name. advertOf writes this layout, so an exported advert can be imported
            // again.
            const int flags = in.readUInt8();
            contact.type = flags & 0x0F;
            contact.outPathLen = -1;
            contact.outPath = QByteArray(ContactResponse::outPathSize, '\0');
            contact.advName = (flags & 0x80) ? in.readString() : QString();
            r.importedAdverts.append(command.mid(1));
            r.contacts.removeIf([&](const ContactResponse &c) { return c.publicKey == contact.publicKey; });
            r.contacts.append(contact);
            return ok();
        });
    });
    setHandler(C::addUpdateContact, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            ContactResponse contact;
            contact.publicKey = in.readBytes(32);
            contact.type = in.readUInt8();
            contact.flags = in.readUInt8();
            // The length travels as one byte, so 0xFF has to be read as signed to become -1, the
            // mark for no path.
            contact.outPathLen = static_cast<int8_t>(in.readUInt8());
            contact.outPath = in.readBytes(ContactResponse::outPathSize);
            contact.advName = in.readCString(ContactResponse::advNameSize);
            contact.lastAdvert = in.readUInt32LE();
            contact.advLat = in.readInt32LE();
            contact.advLon = in.readInt32LE();
            if (in.remaining() >= 4)
                contact.lastMod = in.readUInt32LE();
            auto existing = std::find_if(r.contacts.begin(), r.contacts.end(),
                                         [&](const ContactResponse &c) { return c.publicKey == contact.publicKey; });
            // A known key is overwritten even in a full table; Table Full is the answer to a new
            // key once maxContacts are stored.
            if (existing != r.contacts.end()) {
                *existing = contact;
            } else {
                if (r.contacts.size() >= r.device.maxContacts)
                    return QList<QByteArray>{errorFrame(Constants::errorCodes.tableFull)};
                r.contacts.append(contact);
            }
            return ok();
        });
    });
}

QByteArray FakeRadio::publicKeyOf(const QByteArray &privateKey)
{
    // SHA-256 gives the 32 bytes that a public key has, and the same private key leads to the same
    // public key, so a test can compute the expected one.
    return QCryptographicHash::hash(QByteArray("public:") + privateKey, QCryptographicHash::Sha256);
}

void FakeRadio::adoptIdentityKey(const QByteArray &privateKey)
{
    this->privateKey = privateKey;
    self.publicKey = publicKeyOf(privateKey);
}

void FakeRadio::installKeyHandlers()
{
    const auto disabled = [] { return QList<QByteArray>{QByteArray(1, char(R::disabled))}; };
    setHandler(C::exportPrivateKey, [disabled](FakeRadio &r, const QByteArray &) {
        if (r.keyExportDisabled)
            return disabled();
        return QList<QByteArray>{BufferWriter().writeByte(R::privateKey).writeBytes(r.privateKey).toBytes()};
    });
    setHandler(C::importPrivateKey, [disabled](FakeRadio &r, const QByteArray &command) {
        if (r.keyImportDisabled)
            return disabled();
        if (command.size() != 1 + 64)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.illegalArg)};
        r.adoptIdentityKey(command.mid(1));
        return ok();
    });
    setHandler(C::signStart, [](FakeRadio &r, const QByteArray &) {
        // An empty array, as opposed to an empty optional, marks a signing in progress, so data of
        // length zero can be signed. A second start drops what was collected.
        r.m_signing = QByteArray();
        return QList<QByteArray>{BufferWriter().writeByte(R::signStart).writeByte(0).writeUInt32LE(r.maxSignDataLength).toBytes()};
    });
    setHandler(C::signData, [](FakeRadio &r, const QByteArray &command) {
        if (!r.m_signing)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.badState)};
        r.m_signing->append(command.mid(1));
        // The limit is on the sum of the pieces. Going over it ends the signing, so the next
        // signData or signFinish gets badState until signStart comes again.
        if (quint64(r.m_signing->size()) > r.maxSignDataLength) {
            r.m_signing.reset();
            return QList<QByteArray>{errorFrame(Constants::errorCodes.illegalArg)};
        }
        return ok();
    });
    setHandler(C::signFinish, [](FakeRadio &r, const QByteArray &) {
        if (!r.m_signing)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.badState)};
        const QByteArray data = *std::exchange(r.m_signing, std::nullopt);
        r.signedData.append(data);
        return QList<QByteArray>{BufferWriter().writeByte(R::signature).writeBytes(signatureOf(r.privateKey, data)).toBytes()};
    });
}

QByteArray FakeRadio::signatureOf(const QByteArray &privateKey, const QByteArray &data)
{
    // SHA-512 gives 64 bytes, the length of the signature field in an advert, and depends on
    // nothing but the key and the data, so the result is the same on each run.
    return QCryptographicHash::hash(privateKey + data, QCryptographicHash::Sha512);
}

// Builds the advert of the contact with this key, or the radio's own when the key is empty or
// unknown; exportContact refuses unknown keys before it gets here. The signature covers key and
// name and is made with the radio's private key, for a contact's advert too.
QByteArray FakeRadio::advertOf(const QByteArray &publicKey) const
{
    // An advert's layout: key, advert time, signature, then the flags (type, 0x80: a name follows) and the name.
    QString name = self.name;
    int type = self.type;
    uint32_t lastAdvert = deviceTime.value_or(0);
    QByteArray key = self.publicKey;
    for (const ContactResponse &contact : contacts) {
        if (!publicKey.isEmpty() && contact.publicKey == publicKey) {
            name = contact.advName;
            type = contact.type;
            lastAdvert = contact.lastAdvert;
            key = contact.publicKey;
        }
    }
    BufferWriter w;
    w.writeBytes(key.leftJustified(32, '\0', true)).writeUInt32LE(lastAdvert);
    w.writeBytes(signatureOf(privateKey, key + name.toUtf8()));
    w.writeByte((type & 0x0F) | 0x80).writeString(name);
    return w.toBytes();
}

QByteArray FakeRadio::okFrame() { return QByteArray(1, char(R::ok)); }

QByteArray FakeRadio::errorFrame(int errorCode) { return BufferWriter().writeByte(R::err).writeByte(errorCode).toBytes(); }

QByteArray FakeRadio::selfInfoFrame(const SelfInfoResponse &self)
{
    BufferWriter w;
    w.writeByte(R::selfInfo).writeByte(self.type).writeByte(self.txPower).writeByte(self.maxTxPower);
    w.writeBytes(self.publicKey.leftJustified(32, '\0', true)).writeUInt32LE(self.advLat).writeUInt32LE(self.advLon);
    w.writeByte(self.multiAcks).writeByte(self.advertLocationPolicy).writeByte(self.telemetryModes);
    w.writeByte(self.manualAddContacts).writeUInt32LE(self.radioFreq).writeUInt32LE(self.radioBw);
    w.writeByte(self.radioSf).writeByte(self.radioCr).writeString(self.name);
    return w.toBytes();
}

QByteArray FakeRadio::deviceInfoFrame(const DeviceInfoResponse &device)
{
    BufferWriter w;
    // The contact limit is sent halved so that it fits a byte: 350 goes out as 175, and so would
    // 351.
    w.writeByte(R::deviceInfo).writeByte(device.firmwareProtocolVersion).writeByte(device.maxContacts / 2);
    w.writeByte(device.maxChannels).writeUInt32LE(device.blePin).writeBytes(cString(device.firmwareBuildDate, 12));
    // Above version 1 the model fills 40 bytes and the version 20. At version 1 and below the
    // model runs to the end of the frame and no version is sent.
    if (device.firmwareProtocolVersion > 1)
        w.writeBytes(cString(device.model, 40)).writeBytes(cString(device.version.value_or(QString()), 20));
    else
        w.writeString(device.model);
    return w.toBytes();
}

QByteArray FakeRadio::sendConfirmedFrame(uint32_t ackCode, uint32_t roundTripMs)
{
    BufferWriter w;
    w.writeByte(Constants::pushCodes.sendConfirmed).writeUInt32LE(ackCode).writeUInt32LE(roundTripMs);
    return w.toBytes();
}

QByteArray FakeRadio::sentFrame(const SentResponse &sent)
{
    BufferWriter w;
    // The acknowledgement code starts at byte 2, behind the response code and the result; the
    // handler in installAcknowledgementHandlers reads it from there.
    w.writeByte(R::sent).writeByte(sent.sendResult).writeUInt32LE(sent.expectedAckCrc).writeUInt32LE(sent.suggestedTimeoutMillis);
    return w.toBytes();
}

void FakeRadio::hearAdvert(const HeardNode &node)
{
    // The node is stored before the push, so a getAdvertPath sent in reaction finds it. Hearing a
    // key again replaces its older entry.
    heardNodes.removeIf([&](const HeardNode &h) { return h.contact.publicKey == node.contact.publicKey; });
    heardNodes.append(node);
    push(contactFrame(node.contact, Constants::pushCodes.newAdvert));
}

// Serves stored contacts and, with another code, heard adverts. leftJustified with truncation
// gives key and path their exact size whatever is passed in, so the fields behind them keep their
// offsets.
QByteArray FakeRadio::contactFrame(const ContactResponse &contact, int code)
{
    BufferWriter w;
    w.writeByte(code).writeBytes(contact.publicKey.leftJustified(32, '\0', true)).writeByte(contact.type);
    w.writeByte(contact.flags).writeByte(contact.outPathLen);
    w.writeBytes(contact.outPath.leftJustified(ContactResponse::outPathSize, '\0', true));
    w.writeCString(contact.advName).writeUInt32LE(contact.lastAdvert).writeUInt32LE(contact.advLat);
    w.writeUInt32LE(contact.advLon).writeUInt32LE(contact.lastMod);
    return w.toBytes();
}

QByteArray FakeRadio::channelInfoFrame(const ChannelInfoResponse &channel)
{
    BufferWriter w;
    w.writeByte(R::channelInfo).writeByte(channel.channelIdx).writeCString(channel.name);
    w.writeBytes(channel.secret.leftJustified(16, '\0', true));
    return w.toBytes();
}

QByteArray FakeRadio::contactMessageFrame(const ContactMessageRecvResponse &message, bool withSnr)
{
    BufferWriter w;
    w.writeByte(withSnr ? R::contactMsgRecvV3 : R::contactMsgRecv);
    // The V3 layout puts the SNR in quarters and two zero bytes ahead of the shared fields: 7.25
    // is sent as 29, a missing SNR as 0.
    if (withSnr)
        w.writeByte(qRound(message.snr.value_or(0) * 4)).writeUInt16LE(0);
    w.writeBytes(message.pubKeyPrefix.leftJustified(6, '\0', true)).writeByte(message.pathLen).writeByte(message.txtType);
    w.writeUInt32LE(message.senderTimestamp);
    // Signed texts carry four bytes of their author's key between time and text; a reader that
    // does not expect them would take them for text.
    if (message.txtType == Constants::txtTypes.signedPlain)
        w.writeBytes(message.roomPostAuthorPubKeyPrefix.value_or(QByteArray()).leftJustified(4, '\0', true));
    w.writeString(message.text);
    return w.toBytes();
}

QByteArray FakeRadio::channelMessageFrame(const ChannelMessageRecvResponse &message, bool withSnr)
{
    BufferWriter w;
    w.writeByte(withSnr ? R::channelMsgRecvV3 : R::channelMsgRecv);
    if (withSnr)
        w.writeByte(qRound(message.snr.value_or(0) * 4)).writeUInt16LE(0);
    w.writeByte(message.channelIdx).writeByte(message.pathLen).writeByte(message.txtType);
    w.writeUInt32LE(message.senderTimestamp).writeString(message.text);
    return w.toBytes();
}

// ---- Remote nodes ----

namespace {

using P = Constants::PushCodes;

// Gives 32 consecutive byte values from first on. Traces tell nodes apart by the first byte and
// remoteNode by six, so nodes in one test need different values here.
QByteArray nodeKey(char first)
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(first + i));
    return key;
}

// Answers one page of the sorted list: the total, the number of entries on the page, then nine
// bytes per entry. For repeaterNode's three neighbours, order 0, offset 1 and count 2 give the
// header 3, 2 and the entries heard 60 and 3600 seconds ago. An offset past the end gives an empty
// page with the total still in place.
QByteArray neighboursPage(const QList<RepeaterNeighbourItem> &all, int count, int offset, int order)
{
    QList<RepeaterNeighbourItem> sorted = all;
    // Ties keep their stored order, so pages fetched one after another neither repeat nor skip an
    // entry.
    std::stable_sort(sorted.begin(), sorted.end(), [order](const RepeaterNeighbourItem &a, const RepeaterNeighbourItem &b) {
        switch (order) {
        case 1: return a.heardSecondsAgo > b.heardSecondsAgo;
        case 2: return a.snr > b.snr;
        case 3: return a.snr < b.snr;
        default: return a.heardSecondsAgo < b.heardSecondsAgo;
        }
    });
    const QList<RepeaterNeighbourItem> page = sorted.mid(offset, count);
    BufferWriter w;
    w.writeUInt16LE(all.size()).writeUInt16LE(page.size());
    // A negative SNR is sent as the low byte of its quarters: -2.5 becomes -10 and goes out as
    // 0xF6.
    for (const RepeaterNeighbourItem &item : page)
        w.writeBytes(item.pubKeyPrefix.leftJustified(4, '\0', true)).writeUInt32LE(item.heardSecondsAgo).writeByte(qRound(item.snr * 4) & 0xFF);
    return w.toBytes();
}

} // namespace

FakeRadio::RemoteNode FakeRadio::repeaterNode()
{
    RemoteNode node;
    node.publicKey = nodeKey(0x11);
    node.type = Constants::advTypes.repeater;
    node.name = QStringLiteral("Hilltop Repeater");
    node.guestPassword = QStringLiteral("guest");
    node.statusData = statusBlock(52);
    node.lppData = hexBytes("0174019a");   // channel 1: 4.1 V
    node.accessList = QByteArray::fromHex("a1a2a3a4a5a6c3" "00000000000000" "b1b2b3b4b5b601");
    // The first two prefixes are the starts of the keys from roomServerNode and sensorNode, so
    // those neighbours can be matched to nodes; the third fits none of the three nodes built here.
    node.neighbours = {{.pubKeyPrefix = QByteArray::fromHex("22232425"), .heardSecondsAgo = 60, .snr = -2.5},
                       {.pubKeyPrefix = QByteArray::fromHex("33343536"), .heardSecondsAgo = 5, .snr = 7.25},
                       {.pubKeyPrefix = QByteArray::fromHex("44454647"), .heardSecondsAgo = 3600, .snr = 1.0}};
    // Hops are given by the first byte of their key: 0x22 and 0x33 are the room server and the
    // sensor. The way back is the same in reverse.
    node.outPath = QByteArray::fromHex("2233");
    node.inPath = QByteArray::fromHex("3322");
    return node;
}

FakeRadio::RemoteNode FakeRadio::roomServerNode()
{
    RemoteNode node;
    node.publicKey = nodeKey(0x22);
    node.type = Constants::advTypes.room;
    node.name = QStringLiteral("Town Room");
    node.guestPassword = QStringLiteral("hello");
    node.statusData = statusBlock(52);
    node.lppData = hexBytes("0174018b");
    node.outPath = QByteArray::fromHex("11");
    node.inPath = QByteArray::fromHex("11");
    return node;
}

FakeRadio::RemoteNode FakeRadio::sensorNode()
{
    RemoteNode node;
    node.publicKey = nodeKey(0x33);
    node.type = Constants::advTypes.sensor;
    node.name = QStringLiteral("Weather Sensor");
    node.statusData = statusBlock(48);
    // Voltage, temperature and humidity on channel 1; a position on channel 2.
    node.lppData = hexBytes("0174019a 016700eb 016882 0288 06765e f2960a 002710");
    return node;
}

QByteArray FakeRadio::sensorTelemetry()
{
    return hexBytes("01740195 016700d7 018807dc02fffb02000dac 0274014a");
}

ContactResponse FakeRadio::contactOf(const RemoteNode &node, const QString &name, int32_t advLat, int32_t advLon)
{
    ContactResponse c;
    c.publicKey = node.publicKey;
    c.type = node.type;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    c.advLat = advLat;
    c.advLon = advLon;
    c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}

QByteArray FakeRadio::hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

QByteArray FakeRadio::statusBlock(int length)
{
    QByteArray block;
    // The values step by 7, so no two bytes in a block of up to 256 are equal, and a field read
    // from the wrong offset shows up as a wrong value.
    for (int i = 0; i < length; ++i)
        block.append(char(i * 7 + 1));
    return block;
}

FakeRadio::RemoteNode *FakeRadio::remoteNode(const QByteArray &key)
{
    // Six bytes decide, so a full key and a prefix both find their node; anything shorter finds
    // none. The pointer leads into remoteNodes and holds only until that list changes.
    const QByteArray prefix = key.left(6);
    for (RemoteNode &node : remoteNodes)
        if (prefix.size() == 6 && node.publicKey.startsWith(prefix))
            return &node;
    return nullptr;
}

QByteArray FakeRadio::sentFor()
{
    // Uses up a code on each call. A handler that needs the code as a tag has to read nextAckCode
    // first.
    return sentFrame({.sendResult = 0, .expectedAckCrc = nextAckCode++, .suggestedTimeoutMillis = suggestedTimeoutMillis});
}

QString FakeRadio::runRemoteCli(RemoteNode &node, const QString &command)
{
    return node.cli ? node.cli(node, command) : stockRemoteCli(node, command);
}

// Tries the commands in turn and takes the first reply. From the helpers an empty optional means
// that the command is not theirs, while a null string inside it means a known command without a
// reply, as for reboot. Because remoteSettingsReply comes before nodeSettingReply, "get radio" is
// answered from radioSettings even if settings has an entry of that name.
QString FakeRadio::stockRemoteCli(RemoteNode &node, const QString &command)
{
    if (command == QLatin1String("ver"))
        return QStringLiteral("v1.9.0 (Build: 01-Jan-2026)");
    if (command == QLatin1String("get name"))
        return node.name;
    if (command.startsWith(QLatin1String("set name "))) {
        node.name = command.mid(9);
        return QStringLiteral("OK");
    }
    if (command.startsWith(QLatin1String("password "))) {
        node.adminPassword = command.mid(9);
        return QStringLiteral("password now changed");
    }
    if (command == QLatin1String("clock sync"))
        return QStringLiteral("OK - clock set");
    if (command == QLatin1String("advert"))
        return QStringLiteral("OK - Advert sent");
    if (const std::optional<QString> reply = remoteSettingsReply(node, command))
        return *reply;
    if (const std::optional<QString> reply = nodeSettingReply(node, command))
        return *reply;
    if (const std::optional<QString> reply = neighbourAndAccessReply(node, command))
        return *reply;
    return QStringLiteral("Unknown command");
}

std::optional<QString> FakeRadio::nodeSettingReply(RemoteNode &node, const QString &command)
{
    if (command.startsWith(QLatin1String("get "))) {
        const auto found = node.settings.constFind(command.mid(4));
        // A node does not read its passwords out.
        if (found == node.settings.cend() || found.key().endsWith(QLatin1String("password")))
            return std::nullopt;
        return *found;
    }
    if (!command.startsWith(QLatin1String("set ")))
        return std::nullopt;
    // The name ends at the first space behind "set " and the rest is the value, spaces included:
    // "set flood.max 64" sets flood.max to 64. A name that is not yet in settings is not added,
    // and the command ends as "Unknown command".
    const qsizetype space = command.indexOf(QLatin1Char(' '), 4);
    const QString name = command.mid(4, space < 0 ? -1 : space - 4);
    if (!node.settings.contains(name))
        return std::nullopt;
    node.settings.insert(name, space < 0 ? QString() : command.mid(space + 1));
    return QStringLiteral("OK");
}

std::optional<QString> FakeRadio::remoteSettingsReply(RemoteNode &node, const QString &command)
{
    if (command == QLatin1String("get radio"))
        return node.radioSettings;
    if (command.startsWith(QLatin1String("set radio "))) {
        node.radioSettings = command.mid(10);
        return QStringLiteral("OK - reboot to apply");
    }
    if (command == QLatin1String("reboot"))
        return QString();   // it restarts without a word
    if (command == QLatin1String("neighbors")) {
        // As the firmware does: only the most recently heard, at most eight, in its own order.
        QList<RepeaterNeighbourItem> recent = node.neighbours;
        std::stable_sort(recent.begin(), recent.end(), [](const RepeaterNeighbourItem &a, const RepeaterNeighbourItem &b) {
            return a.heardSecondsAgo < b.heardSecondsAgo;
        });
        recent = recent.mid(0, textNeighboursLimit);
        QStringList lines;
        // Walks the stored list and not the sorted copy, so that the lines keep the node's order.
        // repeaterNode gives 22232425:60:-10, 33343536:5:29 and 44454647:3600:4, the last number
        // being the SNR in quarters.
        for (const RepeaterNeighbourItem &item : std::as_const(node.neighbours))
            if (recent.contains(item))
                lines << QStringLiteral("%1:%2:%3")
                         .arg(HexUtil::bytesToHex(item.pubKeyPrefix))
                         .arg(item.heardSecondsAgo)
                         .arg(qRound(item.snr * 4));
        return lines.isEmpty() ? QStringLiteral("-none-") : lines.join(QLatin1Char('\n'));
    }
    return std::nullopt;
}

std::optional<QString> FakeRadio::neighbourAndAccessReply(RemoteNode &node, const QString &command)
{
    if (command.startsWith(QLatin1String("neighbor.remove "))) {
        const QByteArray prefix = QByteArray::fromHex(command.mid(16).toLatin1());
        // The prefix may be of any length, and every neighbour that starts with it goes. An empty
        // prefix would match them all, so it is ruled out and ends as not found.
        const qsizetype removed = node.neighbours.removeIf([&prefix](const RepeaterNeighbourItem &item) {
            return !prefix.isEmpty() && item.pubKeyPrefix.startsWith(prefix);
        });
        return removed ? QStringLiteral("OK") : QStringLiteral("Err - not found");
    }
    if (command.startsWith(QLatin1String("setperm "))) {
        const QStringList parts = command.split(QLatin1Char(' '));
        bool ok = false;
        const int value = parts.size() == 3 ? parts.at(2).toInt(&ok) : 0;
        const QByteArray prefix = QByteArray::fromHex(parts.value(1).toLatin1()).left(6);
        if (!ok || prefix.size() != 6 || value < 0 || value > 255)
            return QStringLiteral("Err - bad params");
        // Rebuilds the list without the entry for this key, in steps of seven bytes: six of key
        // prefix, one of permissions. A value other than 0 then adds the entry at the end; 0
        // leaves it out, so "setperm b1b2b3b4b5b6 0" shortens repeaterNode's list from 21 bytes to
        // 14.
        QByteArray kept;
        for (qsizetype at = 0; at + 7 <= node.accessList.size(); at += 7)
            if (!node.accessList.mid(at, 6).startsWith(prefix))
                kept += node.accessList.mid(at, 7);
        if (value != 0)
            kept += prefix + char(value);
        node.accessList = kept;
        return QStringLiteral("OK");
    }
    return std::nullopt;
}

QList<RepeaterNeighbourItem> FakeRadio::manyNeighbours(int count)
{
    QList<RepeaterNeighbourItem> neighbours;
    // The prefix is the hex of 0x50 + i written four times, so i = 1 gives 51515151; this works up
    // to i = 175, the last with two digits. Ages grow by 97 seconds a step, while the SNR climbs
    // from -6 and falls back at i = 7, so from eight neighbours on the two give different orders.
    for (int i = 0; i < count; ++i)
        neighbours.append({.pubKeyPrefix = QByteArray::fromHex(QByteArray::number(0x50 + i, 16).repeated(4)),
                           .heardSecondsAgo = uint32_t(30 + 97 * i),
                           .snr = ((i * 7) % 48 - 24) / 4.0});
    return neighbours;
}

void FakeRadio::installRemoteHandlers()
{
    // A command-line text to a known node is answered later with a direct message of the same digits.
    const Handler plainText = m_handlers.value(C::sendTxtMsg);
    setHandler(C::sendTxtMsg, [plainText](FakeRadio &r, const QByteArray &command) {
        QList<QByteArray> answers = plainText(r, command);
        // Goes on only for a text that was taken. After a refused command sentTexts.last() would
        // be an older text, and its command would run a second time.
        if (r.sentTexts.isEmpty() || answers.isEmpty() || uint8_t(answers.first().at(0)) != R::sent)
            return answers;
        const SentText text = r.sentTexts.last();
        RemoteNode *node = r.remoteNode(text.pubKeyPrefix);
        if (!node || text.txtType != Constants::txtTypes.cliData)
            return answers;
        node->cliCommands.append(text.text);
        if (node->silent)
            return answers;
        // The digits up to the bar come back in front of the answer, so the asker can pair them:
        // "12|ver" is answered with "12|> " and the version. Without a bar indexOf gives -1,
        // digits stays empty and the whole text is the command.
        const qsizetype bar = text.text.indexOf(QLatin1Char('|'));
        const QString digits = text.text.left(bar + 1);
        ContactMessageRecvResponse reply;
        reply.pubKeyPrefix = node->answerPrefix();
        reply.txtType = Constants::txtTypes.cliData;
        reply.senderTimestamp = node->clock;
        const QString answer = r.runRemoteCli(*node, text.text.mid(bar + 1));
        if (answer.isNull())
            return answers;
        reply.text = digits + QStringLiteral("> ") + answer;
        r.queueContactMessage(reply);
        answers.append(QByteArray(1, char(P::msgWaiting)));
        return answers;
    });

    setHandler(C::sendLogin, [](FakeRadio &r, const QByteArray &command) {
        const QByteArray key = command.mid(1, 32);
        RemoteNode *node = r.remoteNode(key);
        if (!node)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
        QList<QByteArray> answers{r.sentFor()};
        const QString password = QString::fromUtf8(command.mid(33));
        // Admin is decided on its own and wins when both passwords are equal. An empty guest
        // password means that there is no guest login, so a blank entry cannot match it.
        const bool admin = password == node->adminPassword;
        const bool guest = !node->guestPassword.isEmpty() && password == node->guestPassword;
        if (node->silent || !(admin || guest))
            return answers;   // a wrong password gets no answer at all
        LoginSuccessPush login{.isAdmin = admin ? 1 : 0, .pubKeyPrefix = node->answerPrefix()};
        // The trailing fields build on each other: 1 adds the time, 2 also the permissions, 3 also
        // the firmware level. loginSuccessFrame writes them without markers, so a reader knows
        // them by position alone.
        if (node->loginTrailingFields >= 1)
            login.remoteTimestamp = node->clock;
        if (node->loginTrailingFields >= 2)
            login.permissions = admin ? Constants::aclPermissions.admin : node->guestPermissions;
        if (node->loginTrailingFields >= 3)
            login.firmwareVerLevel = node->firmwareVerLevel;
        answers.append(loginSuccessFrame(login));
        return answers;
    });

    setHandler(C::sendStatusReq, [](FakeRadio &r, const QByteArray &command) {
        RemoteNode *node = r.remoteNode(command.mid(1));
        if (!node)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
        QList<QByteArray> answers{r.sentFor()};
        if (!node->silent && !node->silentStatus)
            answers.append(statusResponseFrame(node->answerPrefix(), node->statusData));
        return answers;
    });

    setHandler(C::sendTelemetryReq, [](FakeRadio &r, const QByteArray &command) {
        if (command.size() <= 4)   // the own radio's telemetry, answered at once
            return QList<QByteArray>{telemetryResponseFrame(r.self.publicKey.left(6), r.selfTelemetry)};
        RemoteNode *node = r.remoteNode(command.mid(4));
        if (!node)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
        QList<QByteArray> answers{r.sentFor()};
        if (!node->silent)
            answers.append(telemetryResponseFrame(node->answerPrefix(), node->lppData));
        return answers;
    });

    setHandler(C::sendBinaryReq, [](FakeRadio &r, const QByteArray &command) {
        RemoteNode *node = r.remoteNode(command.mid(1, 32));
        // 34 bytes are the code, the key and the request kind, the least that request.at(0) below
        // needs.
        if (!node || command.size() < 34)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
        // Read before sentFor raises the counter, so the tag in the response equals the code in
        // the sent answer and a client can pair the two.
        const uint32_t tag = r.nextAckCode;
        QList<QByteArray> answers{r.sentFor()};
        if (node->silent)
            return answers;
        const QByteArray request = command.mid(33);
        const int kind = uint8_t(request.at(0));
        if (kind == Constants::binaryRequestTypes.getAccessList) {
            answers.append(binaryResponseFrame(tag, node->accessList));
        } else if (kind == Constants::binaryRequestTypes.getNeighbours && request.size() >= 7) {
            const int count = uint8_t(request.at(2));
            const int offset = uint8_t(request.at(3)) | (uint8_t(request.at(4)) << 8);
            answers.append(binaryResponseFrame(tag, neighboursPage(node->neighbours, count, offset, uint8_t(request.at(5)))));
        }
        return answers;
    });

    // The trace returns when every hop is a node that answers (else only the sent response comes), with
    // the scripted per-hop bytes.
    setHandler(C::sendTracePath, [](FakeRadio &r, const QByteArray &command) {
        return parsed(command, [&](BufferReader &in) {
            TraceDataPush trace;
            trace.tag = in.readUInt32LE();
            in.readUInt32LE();
            in.readUInt8();
            trace.pathHashes = in.readRemainingBytes();
            trace.pathLen = int(trace.pathHashes.size());
            QList<QByteArray> answers{r.sentFor()};
            for (int i = 0; i < trace.pathLen; ++i) {
                // A hop is named by the first byte of a node's key; when several nodes share it,
                // the first in the list that is not silent answers.
                const auto hop = std::find_if(r.remoteNodes.cbegin(), r.remoteNodes.cend(), [&](const RemoteNode &n) {
                    return n.publicKey.at(0) == trace.pathHashes.at(i) && !n.silent;
                });
                if (hop == r.remoteNodes.cend())
                    return answers;
                trace.pathSnrs.append(i < r.traceHopSnrQuarters.size() ? r.traceHopSnrQuarters.at(i) : (i + 1) * 4);
            }
            trace.lastSnr = r.traceLastSnrQuarters;
            // A shorter reply cuts length, hashes and SNRs together, because traceDataFrame writes
            // the length apart from the two lists and a reader splits them by it.
            if (r.traceReplyHops && *r.traceReplyHops < trace.pathLen) {
                trace.pathLen = *r.traceReplyHops;
                trace.pathHashes.truncate(trace.pathLen);
                trace.pathSnrs.resize(trace.pathLen);
            }
            // The foreign trace comes first, with another tag and a last SNR that is 40 quarters,
            // or 10, higher, so a client that takes whatever arrives first ends up with a visibly
            // different value.
            if (r.traceForeignTagFirst) {
                TraceDataPush foreign = trace;
                foreign.tag = trace.tag ^ 0x5A5A5A5A;
                foreign.lastSnr = trace.lastSnr + 40;
                answers.append(traceDataFrame(foreign));
            }
            answers.append(traceDataFrame(trace));
            return r.holdingAnswers(answers);
        });
    });

    setHandler(C::sendPathDiscoveryReq, [](FakeRadio &r, const QByteArray &command) {
        RemoteNode *node = r.remoteNode(command.mid(2));
        if (!node)
            return QList<QByteArray>{errorFrame(Constants::errorCodes.notFound)};
        QList<QByteArray> answers{r.sentFor()};
        if (node->silent)
            return answers;
        // Sends another node's answer ahead of the right one. Flipping all bits of the first byte
        // gives a prefix that cannot equal the node's own.
        if (r.discoveryForeignPrefixFirst) {
            QByteArray other = node->answerPrefix();
            other[0] = char(other.at(0) ^ 0xFF);
            answers.append(pathDiscoveryFrame({.pubKeyPrefix = other, .outPathLen = 2, .outPath = hexBytes("eeee"),
                                               .inPathLen = 0, .inPath = {}}));
        }
        answers.append(pathDiscoveryFrame({.pubKeyPrefix = node->answerPrefix(), .outPathLen = int(node->outPath.size()),
                                           .outPath = node->outPath, .inPathLen = int(node->inPath.size()),
                                           .inPath = node->inPath}));
        return r.holdingAnswers(answers);
    });

    // Node discovery: every node of a wanted type answers with its key and the request's tag.
    setHandler(C::sendControlData, [](FakeRadio &r, const QByteArray &command) {
        QList<QByteArray> answers{okFrame()};
        const QByteArray payload = command.mid(1);
        // OK is sent even for data that is no discovery request. A request has the byte 0x80, a
        // type filter and four tag bytes, which makes the minimum of six.
        if (payload.size() < 6 || uint8_t(payload.at(0)) != 0x80)
            return answers;
        const int filter = uint8_t(payload.at(1));
        for (const RemoteNode &node : std::as_const(r.remoteNodes)) {
            // Bit n of the filter asks for nodes of type n: a node of type 2 answers when 0x04 is
            // set.
            if (node.silent || !(filter & (1 << node.type)))
                continue;
            BufferWriter answer;
            answer.writeByte(Constants::controlTypes.nodeDiscoverResp | node.type).writeByte(node.snrQuarters & 0xFF);
            if (node.discoverTag)
                answer.writeUInt32LE(*node.discoverTag);
            else
                answer.writeBytes(payload.mid(2, 4));
            answer.writeBytes(node.answerAs.value_or(node.publicKey));
            const QByteArray frame = controlDataFrame(node.discoverHeardSnrQuarters.value_or(node.snrQuarters), answer.toBytes());
            // Without a delay the frames travel with the OK. With one they are pushed later, from
            // a timer bound to the radio, so they are dropped when it is destroyed.
            // discoverAnswers repeats the same frame, for a node heard more than once.
            if (node.discoverDelayMs <= 0) {
                for (int i = 0; i < node.discoverAnswers; ++i)
                    answers.append(frame);
                continue;
            }
            QTimer::singleShot(Clock::scaled(std::chrono::milliseconds(node.discoverDelayMs)), &r,
                               [radio = &r, frame, count = node.discoverAnswers] {
                                   for (int i = 0; i < count; ++i)
                                       radio->push(frame);
                               });
        }
        return answers;
    });
}

QByteArray FakeRadio::loginSuccessFrame(const LoginSuccessPush &login)
{
    BufferWriter w;
    w.writeByte(P::loginSuccess).writeByte(login.isAdmin).writeBytes(login.pubKeyPrefix.leftJustified(6, '\0', true));
    if (login.remoteTimestamp)
        w.writeUInt32LE(*login.remoteTimestamp);
    if (login.permissions)
        w.writeByte(*login.permissions);
    if (login.firmwareVerLevel)
        w.writeByte(*login.firmwareVerLevel);
    return w.toBytes();
}

QByteArray FakeRadio::statusResponseFrame(const QByteArray &prefix, const QByteArray &statusData)
{
    return BufferWriter().writeByte(P::statusResponse).writeByte(0).writeBytes(prefix.leftJustified(6, '\0', true)).writeBytes(statusData).toBytes();
}

QByteArray FakeRadio::telemetryResponseFrame(const QByteArray &prefix, const QByteArray &lppData)
{
    return BufferWriter().writeByte(P::telemetryResponse).writeByte(0).writeBytes(prefix.leftJustified(6, '\0', true)).writeBytes(lppData).toBytes();
}

QByteArray FakeRadio::binaryResponseFrame(uint32_t tag, const QByteArray &data)
{
    return BufferWriter().writeByte(P::binaryResponse).writeByte(0).writeUInt32LE(tag).writeBytes(data).toBytes();
}

QList<QByteArray> FakeRadio::holdingAnswers(QList<QByteArray> answers)
{
    // Holds back everything behind the sent answer until releaseHeldAnswers. A lone frame is
    // returned as it is, so a request that got no reply holds nothing.
    if (!holdRemoteAnswers || answers.size() < 2)
        return answers;
    heldAnswers.append(answers.mid(1));
    return {answers.first()};
}

void FakeRadio::releaseHeldAnswers()
{
    const QList<QByteArray> frames = std::exchange(heldAnswers, {});
    for (const QByteArray &frame : frames)
        push(frame);
}

QByteArray FakeRadio::traceDataFrame(const TraceDataPush &trace)
{
    BufferWriter w;
    // The length is written from pathLen and not from the lists, so callers have to keep
    // pathHashes and pathSnrs at that many entries. The last SNR follows the hops' values without
    // a marker.
    w.writeByte(P::traceData).writeByte(0).writeByte(trace.pathLen).writeByte(0).writeUInt32LE(trace.tag).writeUInt32LE(0);
    w.writeBytes(trace.pathHashes);
    for (int snr : trace.pathSnrs)
        w.writeByte(snr & 0xFF);
    w.writeByte(trace.lastSnr & 0xFF);
    return w.toBytes();
}

QByteArray FakeRadio::pathDiscoveryFrame(const PathDiscoveryResponsePush &discovery)
{
    BufferWriter w;
    w.writeByte(P::pathDiscoveryResponse).writeByte(0).writeBytes(discovery.pubKeyPrefix.leftJustified(6, '\0', true));
    w.writeByte(discovery.outPathLen).writeBytes(discovery.outPath).writeByte(discovery.inPathLen).writeBytes(discovery.inPath);
    return w.toBytes();
}

QByteArray FakeRadio::logRxDataFrame(int snrQuarters, const QByteArray &packet)
{
    return BufferWriter().writeByte(P::logRxData).writeByte(snrQuarters & 0xFF).writeByte(0).writeBytes(packet).toBytes();
}

QByteArray FakeRadio::heardGroupTextFrame(const QByteArray &secret, const QString &senderName, uint32_t senderTimestamp,
                                          int flags, const QString &text, const QByteArray &path, int snrQuarters)
{
    // The sender has no field of its own; the name is part of the sealed text, as in "Bob: hi",
    // and a receiver has to split it off there.
    const QByteArray plaintext = GroupTextSealer::plaintextOf(senderTimestamp, quint8(flags),
                                                             (senderName + QStringLiteral(": ") + text).toUtf8());
    return logRxDataFrame(snrQuarters, GroupTextSealer::packetOf(secret, plaintext, '\x11', path));
}

QList<FakeRadio::HeardPacket> FakeRadio::rxLogScript(const QByteArray &channelSecret)
{
    // The route takes the low two bits and the type starts at bit 2: route 1 with type 4 is 0x11.
    const auto header = [](int route, int type) { return char(route | (type << 2)); };
    QByteArray advertKey;
    for (int i = 0; i < 32; ++i)
        advertKey.append(char(0xA0 + i));
    // The part that the three adverts share: key, four bytes of time and 64 of signature. The
    // flags byte and what it announces are added to each copy below.
    const QByteArray advertFront = advertKey + QByteArray::fromHex("00005c69") + QByteArray(64, '\x5a');
    QByteArray named = advertFront;
    named.append(char(Advert::flagHasPosition | Advert::flagHasName | 2));
    named.append(BufferWriter().writeUInt32LE(uint32_t(51507400)).writeUInt32LE(uint32_t(int32_t(-127800))).toBytes());
    named.append(QByteArrayLiteral("<b>x</b>"));
    QByteArray unnamed = advertFront;
    unnamed.append(char(4));
    QByteArray longNamed = advertFront;
    longNamed.append(char(Advert::flagHasName | 3));
    longNamed.append(QStringLiteral("Old Mill Room Server \U0001F3D4\uFE0F by the pond and the long road").toUtf8());
    const QByteArray sealed = GroupTextSealer::packetOf(
        channelSecret, GroupTextSealer::plaintextOf(1767225600, 0, QByteArrayLiteral("Bob: anyone on the hill?")), '\x11',
        QByteArray::fromHex("42"));
    // Each entry pairs a packet with a description of it. Behind the header come the path length
    // and the path; routes 0 and 3 put four more bytes between header and path length. The request
    // has a single byte of payload and the last entry is one lone byte, so a reader has to cope
    // with packets that end early.
    return {
        {28, QByteArray(1, header(1, Packet::typeAdvert)) + char(0) + named, QStringLiteral("flood advert named <b>x</b>")},
        {-9, QByteArray(1, header(2, Packet::typeTextMessage)) + char(1) + QByteArray::fromHex("a1") +
                 QByteArray::fromHex("21a1c0ffee00112233"),
         QStringLiteral("direct text over one hop")},
        {12, QByteArray(1, header(2, Packet::typeTrace)) + char(4) + QByteArray::fromHex("11223344") +
                 QByteArray::fromHex("78563412000000000000"),
         QStringLiteral("trace over four hops")},
        {-30, QByteArray(1, header(0, Packet::typeAck)) + QByteArray::fromHex("3412cdab") + char(0) +
                  QByteArray::fromHex("efbeadde"),
         QStringLiteral("transport flood acknowledgement")},
        {5, QByteArray(1, header(3, Packet::typePath)) + QByteArray::fromHex("0100ff00") + char(2) +
                QByteArray::fromHex("4277") + QByteArray::fromHex("21427788"),
         QStringLiteral("transport direct path")},
        {22, sealed, QStringLiteral("sealed channel text")},
        {-2, QByteArray(1, header(1, Packet::typeAdvert)) + char(0) + unnamed, QStringLiteral("advert without a name")},
        {0, QByteArray(1, header(1, Packet::typeRequest)) + char(0) + char(0x21), QStringLiteral("request cut short")},
        {3, QByteArray(1, header(1, Packet::typeAnonRequest)) + char(0) + char(0x42) + advertKey + QByteArray(8, '\x01'),
         QStringLiteral("anonymous request")},
        {14, QByteArray(1, header(1, Packet::typeAdvert)) + char(0) + longNamed, QStringLiteral("advert with a long emoji name")},
        {0, QByteArray::fromHex("05"), QStringLiteral("no packet")},
    };
}

void FakeRadio::pushRxLogScript(const QByteArray &channelSecret, int intervalMs)
{
    const QList<HeardPacket> script = rxLogScript(channelSecret);
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QByteArray frame = logRxDataFrame(script[i].snrQuarters, script[i].packet);
        // Delays are counted from the call, so the packets arrive one by one: an interval of 100
        // pushes the first after 100 ms and the eleventh after 1100, before scaling.
        QTimer::singleShot(Clock::scaled(std::chrono::milliseconds(intervalMs * (i + 1))), this, [this, frame] { push(frame); });
    }
}

void FakeRadio::repeatChannelText(const SentText &text)
{
    const auto slot = std::find_if(channels.cbegin(), channels.cend(),
                                   [&text](const ChannelInfoResponse &c) { return c.channelIdx == text.channelIdx; });
    // Nothing is repeated when no paths are scripted or the text names a channel that the radio
    // does not hold, since the secret comes from that channel.
    if (channelRepeatPaths.isEmpty() || slot == channels.cend())
        return;
    // The frames are sealed now and not when the timer fires, so a later change of name or channel
    // does not touch them. Each path gives one frame, as if the text came back over several ways.
    QList<QByteArray> frames;
    for (const QByteArray &path : std::as_const(channelRepeatPaths))
        frames.append(heardGroupTextFrame(slot->secret, self.name, text.senderTimestamp, text.txtType, text.text, path,
                                          channelRepeatSnrQuarters));
    QTimer::singleShot(Clock::scaled(std::chrono::milliseconds(channelRepeatDelayMs)), this, [this, frames] {
        for (const QByteArray &frame : frames)
            push(frame);
    });
}

QByteArray FakeRadio::controlDataFrame(int snrQuarters, const QByteArray &payload)
{
    return BufferWriter().writeByte(P::controlData).writeByte(snrQuarters & 0xFF).writeByte(0).writeByte(0).writeBytes(payload).toBytes();
}

void FakeRadio::installAcknowledgementHandlers()
{
    // Each direct text the radio took learns its code; the acknowledgement follows as a push, or not.
    const Handler sending = m_handlers.value(C::sendTxtMsg);
    setHandler(C::sendTxtMsg, [sending](FakeRadio &r, const QByteArray &command) {
        QList<QByteArray> answers = sending(r, command);
        if (r.sentTexts.isEmpty() || answers.isEmpty() || uint8_t(answers.first().at(0)) != R::sent)
            return answers;
        const QByteArray sentBody = answers.first().mid(2);
        BufferReader reader(sentBody);
        SentText &text = r.sentTexts.last();
        text.expectedAckCrc = reader.readUInt32LE();
        // The confirmation follows the sent answer in the same list, so a client may learn of the
        // delivery before it has dealt with the sent response.
        if (r.acknowledgedWithSentResponse.contains(text.attempt))
            answers.append(sendConfirmedFrame(text.expectedAckCrc, 0));
        const std::optional<int> delay = r.acknowledgementDelay ? r.acknowledgementDelay(text) : std::nullopt;
        if (delay) {
            QPointer<FakeRadio> radio(&r);
            // The code is copied because text refers into sentTexts, which may have grown and
            // moved by the time the timer fires.
            const uint32_t code = text.expectedAckCrc;
            QTimer::singleShot(Clock::scaledMs(*delay), &r, [radio, code] {
                if (radio)
                    radio->acknowledge(code);
            });
        }
        return answers;
    });
}
