#include "radio/connection/connection.h"

#include "radio/connection/reply.h"
#include "radio/constants.h"
#include "radio/io/buffer_writer.h"

#include <QPointer>

QCoro::Task<> Connection::setRadioParams(qint64 frequencyKhz, qint64 bandwidthHz, int spreadingFactor, int codingRate)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setRadioParams).writeUInt32LE(frequencyKhz).writeUInt32LE(bandwidthHz);
    w.writeByte(spreadingFactor).writeByte(codingRate);
    co_await runOkCommand(w.toBytes(), ErrorKind::Companion);
}

QCoro::Task<> Connection::setTxPower(int power)
{
    co_await runOkCommand(BufferWriter().writeByte(Constants::commandCodes.setTxPower).writeByte(power).toBytes(),
                          ErrorKind::Companion);
}

QCoro::Task<> Connection::setAdvertName(QString name)
{
    co_await runOkCommand(BufferWriter().writeByte(Constants::commandCodes.setAdvertName).writeString(name).toBytes(),
                          ErrorKind::Text);
}

QCoro::Task<> Connection::setAdvertLatLon(qint64 latitude, qint64 longitude)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setAdvertLatLon).writeUInt32LE(latitude).writeUInt32LE(longitude);
    co_await runOkCommand(w.toBytes(), ErrorKind::Companion);
}

QCoro::Task<> Connection::setOtherParams(OtherParams params)
{
    // The self info is an exchange of its own, finished before this one starts, so its answer
    // cannot be mistaken for ours and no exchange waits on the queue while holding it.
    QPointer<Connection> alive(this);
    const SelfInfoResponse self = co_await getSelfInfo();
    if (!alive)
        throw DeviceNotConnectedException();
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setOtherParams);
    w.writeByte(params.manualAddContacts.value_or(self.manualAddContacts));
    w.writeByte(params.telemetryModes.value_or(self.telemetryModes));
    w.writeByte(params.advertLocationPolicy.value_or(self.advertLocationPolicy));
    w.writeByte(params.multiAcks.value_or(self.multiAcks));
    co_await runOkCommand(w.toBytes(), ErrorKind::Companion);
}

QCoro::Task<> Connection::setManualAddContacts()
{
    OtherParams params;
    params.manualAddContacts = 1;
    co_await setOtherParams(params);
}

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
    const int value = (modes.base & 3) + (modes.location & 3) * 4 + (modes.environment & 3) * 16;
    OtherParams params;
    params.telemetryModes = value;
    co_await setOtherParams(params);
}

QCoro::Task<> Connection::setDevicePin(qint64 pin)
{
    co_await runOkCommand(BufferWriter().writeByte(Constants::commandCodes.setDevicePin).writeUInt32LE(pin).toBytes(),
                          ErrorKind::Companion);
}

CustomVars Connection::parseCustomVars(const QString &vars)
{
    CustomVars result;
    if (vars.isEmpty())
        return result;
    for (const QString &piece : vars.split(QLatin1Char(','))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() < 2)
            throw RangeError(QStringLiteral("custom variable without a value: %1").arg(piece));
        auto existing = std::find_if(result.begin(), result.end(), [&](const auto &p) { return p.first == parts[0]; });
        if (existing != result.end())
            existing->second = parts[1];
        else
            result.append({parts[0], parts[1]});
    }
    return result;
}

QCoro::Task<CustomVars> Connection::getCustomVars()
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<CustomVars> reply(*this, &turn);
    reply.once<CustomVarsResponse>(Constants::responseCodes.customVars, [&reply](const CustomVarsResponse &r) {
        try {
            reply.resolve(parseCustomVars(r.vars));
        } catch (...) {
            reply.fail(std::current_exception());
        }
    });
    reply.failOnCompanionError(Constants::responseCodes.err);
    co_await sendToRadioFrame(BufferWriter().writeByte(Constants::commandCodes.getCustomVars).toBytes());
    co_return co_await reply.result();
}

QCoro::Task<> Connection::setCustomVar(QString value, QString name)
{
    BufferWriter w;
    w.writeByte(Constants::commandCodes.setCustomVar).writeString(name + QLatin1Char(':') + value);
    co_await runOkCommand(w.toBytes(), ErrorKind::Companion);
}

QCoro::Task<> Connection::reboot()
{
    co_await runTimedCommand(BufferWriter().writeByte(Constants::commandCodes.reboot).writeString(QStringLiteral("reboot")).toBytes(),
                             ErrorKind::Text);
}

QCoro::Task<> Connection::factoryReset()
{
    co_await runTimedCommand(BufferWriter().writeByte(Constants::commandCodes.factoryReset).writeString(QStringLiteral("reset")).toBytes(),
                             ErrorKind::Companion);
}
