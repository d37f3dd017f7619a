/*
 * Reads and changes the radio's own settings, and restarts or resets it. Each frame has one
 * builder, used both by the sendCommand method that merely writes it and by the method that waits
 * for the answer. Most setters are a single runOkCommand call. Those for contact adding, acks and
 * telemetry modes go through setOtherParams instead, because their values share one frame: it
 * reads the present values first and fills in what the caller left out. Custom variables arrive as
 * one text, which parseCustomVars splits into pairs.
 */
#include "radio/connection/connection.h"

#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"

#include <QPointer>

namespace {
QByteArray setRadioParamsFrame(qint64 frequencyKhz, qint64 bandwidthHz, int spreadingFactor, int codingRate)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setRadioParams).writeUInt32LE(frequencyKhz).writeUInt32LE(bandwidthHz);
    w.writeByte(spreadingFactor).writeByte(codingRate);
    return w.toBytes();
}

QByteArray setTxPowerFrame(int power) { return BufferWriter().writeByte(Constants::commandCodes.setTxPower).writeByte(power).toBytes(); }

QByteArray setAdvertNameFrame(const QString &name)
{
    return BufferWriter().writeByte(Constants::commandCodes.setAdvertName).writeString(name).toBytes();
}

// Takes whole numbers, latitude first; a caller that has degrees must scale them beforehand.
QByteArray setAdvertLatLonFrame(qint64 latitude, qint64 longitude)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setAdvertLatLon).writeUInt32LE(latitude).writeUInt32LE(longitude);
    return w.toBytes();
}

// The four values travel together, so changing one means supplying the other three as well.
QByteArray setOtherParamsFrame(int manualAddContacts, int telemetryModes, int advertLocationPolicy, int multiAcks)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setOtherParams).writeByte(manualAddContacts).writeByte(telemetryModes);
    w.writeByte(advertLocationPolicy).writeByte(multiAcks);
    return w.toBytes();
}

QByteArray setDevicePinFrame(qint64 pin) { return BufferWriter().writeByte(Constants::commandCodes.setDevicePin).writeUInt32LE(pin).toBytes(); }

QByteArray getCustomVarsFrame() { return BufferWriter().writeByte(Constants::commandCodes.getCustomVars).toBytes(); }

// The value is the first parameter but the text puts the name first: value "1" and name "gps" give
// "gps:1". Both are strings, so swapped arguments still compile.
QByteArray setCustomVarFrame(const QString &value, const QString &name)
{
    return BufferWriter().writeByte(Constants::commandCodes.setCustomVar).writeString(name + QLatin1Char(':') + value).toBytes();
}

QByteArray rebootFrame()
{
    return BufferWriter().writeByte(Constants::commandCodes.reboot).writeString(QStringLiteral("reboot")).toBytes();
}

QByteArray factoryResetFrame()
{
    return BufferWriter().writeByte(Constants::commandCodes.factoryReset).writeString(QStringLiteral("reset")).toBytes();
}
} // namespace

QCoro::Task<> Connection::sendCommandSetRadioParams(qint64 frequencyKhz, qint64 bandwidthHz, int spreadingFactor,
                                                    int codingRate)
{
    const QByteArray frame = setRadioParamsFrame(frequencyKhz, bandwidthHz, spreadingFactor, codingRate);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSetTxPower(int power)
{
    const QByteArray frame = setTxPowerFrame(power);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSetAdvertName(QString name)
{
    const QByteArray frame = setAdvertNameFrame(name);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSetAdvertLatLon(qint64 latitude, qint64 longitude)
{
    const QByteArray frame = setAdvertLatLonFrame(latitude, longitude);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSetOtherParams(int manualAddContacts, int telemetryModes, int advertLocationPolicy,
                                                    int multiAcks)
{
    const QByteArray frame = setOtherParamsFrame(manualAddContacts, telemetryModes, advertLocationPolicy, multiAcks);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSetDevicePin(qint64 pin)
{
    const QByteArray frame = setDevicePinFrame(pin);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandGetCustomVars()
{
    const QByteArray frame = getCustomVarsFrame();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandSetCustomVar(QString value, QString name)
{
    const QByteArray frame = setCustomVarFrame(value, name);
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandReboot()
{
    const QByteArray frame = rebootFrame();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::sendCommandFactoryReset()
{
    const QByteArray frame = factoryResetFrame();
    co_await sendToRadioFrame(frame);
}

QCoro::Task<> Connection::setRadioParams(qint64 frequencyKhz, qint64 bandwidthHz, int spreadingFactor, int codingRate)
{
    // With ErrorKind::Companion the caller gets the radio's own refusal, where ErrorKind::Text
    // would leave only a plain error text.
    QCoro::Task<> setting =
        runOkCommand(setRadioParamsFrame(frequencyKhz, bandwidthHz, spreadingFactor, codingRate), ErrorKind::Companion);
    co_await std::move(setting);
}

QCoro::Task<> Connection::setTxPower(int power)
{
    QCoro::Task<> setting = runOkCommand(setTxPowerFrame(power), ErrorKind::Companion);
    co_await std::move(setting);
}

QCoro::Task<> Connection::setAdvertName(QString name)
{
    QCoro::Task<> setting = runOkCommand(setAdvertNameFrame(name), ErrorKind::Text);
    co_await std::move(setting);
}

QCoro::Task<> Connection::setAdvertLatLon(qint64 latitude, qint64 longitude)
{
    QCoro::Task<> setting = runOkCommand(setAdvertLatLonFrame(latitude, longitude), ErrorKind::Companion);
    co_await std::move(setting);
}

QCoro::Task<> Connection::setOtherParams(OtherParams params)
{
    // The self info is an exchange of its own, finished before this one starts, so its answer
    // cannot be mistaken for ours and no exchange waits on the queue while holding it.
    QPointer<Connection> alive(this);
    // This suspends for a whole exchange, during which the Connection may be destroyed, so alive
    // is tested before any member is used again.
    const SelfInfoResponse self = co_await getSelfInfo();
    if (!alive)
        throw DeviceNotConnectedException();
    // The frame overwrites all four settings, so each field left unset is sent back as the radio
    // just reported it. Setting only multiAcks to 2 on a radio whose telemetryModes is 25 sends
    // that 25 again.
    const QByteArray frame = setOtherParamsFrame(
        params.manualAddContacts.value_or(self.manualAddContacts), params.telemetryModes.value_or(self.telemetryModes),
        params.advertLocationPolicy.value_or(self.advertLocationPolicy), params.multiAcks.value_or(self.multiAcks));
    QCoro::Task<> setting = runOkCommand(frame, ErrorKind::Companion);
    co_await std::move(setting);
}

QCoro::Task<> Connection::setManualAddContacts()
{
    OtherParams params;
    params.manualAddContacts = 1;
    co_await setOtherParams(params);
}

// The 0 has to be set explicitly: an unset field would make setOtherParams send back the present
// value and change nothing.
QCoro::Task<> Connection::setAutoAddContacts()
{
    OtherParams params;
    params.manualAddContacts = 0;
    co_await setOtherParams(params);
}

QCoro::Task<> Connection::setMuliAcks(int count)
{
    OtherParams params;
    params.multiAcks = count;
    co_await setOtherParams(params);
}

QCoro::Task<> Connection::setTelemetryModes(TelemetryModeSettings modes)
{
    // Packs three modes of two bits each: base in bits 0 and 1, location in 2 and 3, environment
    // in 4 and 5. Base 1, location 2 and environment 1 give 1 + 8 + 16 = 25. The masks keep a
    // larger number out of its neighbour's bits, so a mode of 5 is stored as 1.
    const int value = (modes.base & 3) + (modes.location & 3) * 4 + (modes.environment & 3) * 16;
    OtherParams params;
    params.telemetryModes = value;
    co_await setOtherParams(params);
}

QCoro::Task<> Connection::setDevicePin(qint64 pin)
{
    QCoro::Task<> setting = runOkCommand(setDevicePinFrame(pin), ErrorKind::Companion);
    co_await std::move(setting);
}

// Splits text such as "a:1,b:2" into pairs, in the order in which the names first appear. A piece
// without a colon throws RangeError and discards the whole result, and that includes the empty
// piece after a trailing comma.
CustomVars Connection::parseCustomVars(const QString &vars)
{
    CustomVars result;
    // Splitting an empty string still gives one empty piece, which the size check below would
    // reject, so a radio without variables has to be handled first.
    if (vars.isEmpty())
        return result;
    for (const QString &piece : vars.split(QLatin1Char(','))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() < 2)
            throw RangeError(QStringLiteral("custom variable without a value: %1").arg(piece));
        // A repeated name replaces the earlier value in place, so each name occurs once:
        // "a:1,b:2,a:3" gives a = 3, then b = 2.
        auto existing = std::find_if(result.begin(), result.end(), [&](const auto &p) { return p.first == parts[0]; });
        if (existing != result.end())
            existing->second = parts[1];
        else
            result.append({parts[0], parts[1]});
    }
    return result;
}

QCoro::Task<CustomVars> Connection::getCustomVars(std::stop_token stop)
{
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<CustomVars> reply(*this, &turn);
    reply.once<CustomVarsResponse>(Constants::responseCodes.customVars, [&reply](const CustomVarsResponse &r) {
        // This runs inside the response callback, not in the coroutine, so an exception from
        // parsing would not reach the caller by itself. Passing it to reply.fail makes the await
        // below throw it.
        try {
            reply.resolve(parseCustomVars(r.vars));
        } catch (...) {
            reply.fail(std::current_exception());
        }
    });
    // Registered before the send, like the listener above, so that a refusal ends the wait as
    // well.
    reply.failOnCompanionError(Constants::responseCodes.err);
    co_await sendCommandGetCustomVars();
    co_return co_await reply.result();
}

QCoro::Task<> Connection::setCustomVar(QString value, QString name)
{
    QCoro::Task<> setting = runOkCommand(setCustomVarFrame(value, name), ErrorKind::Companion);
    co_await std::move(setting);
}

// Restarting and resetting go through runTimedCommand, unlike the setters with their runOkCommand.
// The two differ in the error kind: a refused reboot gives an error text, a refused factory reset
// the radio's own error.
QCoro::Task<> Connection::reboot()
{
    QCoro::Task<> restarting = runTimedCommand(rebootFrame(), ErrorKind::Text);
    co_await std::move(restarting);
}

QCoro::Task<> Connection::factoryReset()
{
    QCoro::Task<> resetting = runTimedCommand(factoryResetFrame(), ErrorKind::Companion);
    co_await std::move(resetting);
}
