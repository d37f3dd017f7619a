#include "radio/connection/connection.h"

#include "radio/connection/command_replies.h"
#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"

#include <QPointer>

Connection::Connection(QObject *parent) : EventEmitter(parent)
{
    m_exchanges.onEndedUnanswered([this](ExchangeTurn turn, int commandCode) {
        detachTask(fenceUnanswered(std::move(turn), commandCode), QStringLiteral("the read behind an unanswered command"));
    });
}

Connection::~Connection() = default;

QCoro::Task<> Connection::sendToRadioFrame(QByteArray frame)
{
    emit("tx", frame);
    if (!frame.isEmpty())
        m_exchanges.sent(static_cast<unsigned char>(frame.at(0)));
    co_await writeFrame(std::move(frame));
}

void Connection::failExchanges(std::exception_ptr error)
{
    m_lateAnswers.clear();
    m_exchanges.failAll(error);
}

QCoro::Task<> Connection::fenceUnanswered(ExchangeTurn turn, int unansweredCode)
{
    // A read the unanswered command cannot answer itself: the battery, or the device query after a battery read.
    const bool afterBattery = unansweredCode == Constants::commandCodes.getBatteryVoltage;
    // Behind a read the radio left unanswered for its whole bound, waiting again would only cost every
    // later command that bound once more: this read just marks where the owed answers end.
    const bool holding = !m_lateAnswers.aFenceWentUnanswered();
    const LateAnswers::Fence fence = m_lateAnswers.expect(
        afterBattery ? Constants::responseCodes.deviceInfo : Constants::responseCodes.battAndStorage, unansweredCode, holding);
    LateAnswers *owed = &m_lateAnswers;
    const int fenceId = fence.id;
    Completer<bool> answered = fence.answered;
    // Its bound passed (a radio silent to everything) or the link went down: the next command goes.
    turn.setAbortHandler([owed, fenceId, answered](std::exception_ptr error) mutable {
        owed->giveUp(fenceId);
        answered.fail(error);
    });
    AppLogger::logDebug(QStringLiteral("[Connection] an unanswered command's answer is still due: reading the %1 behind it%2")
                            .arg(afterBattery ? QStringLiteral("device info") : QStringLiteral("battery"),
                                 holding ? QString() : QStringLiteral(", not waiting for it")));
    QPointer<Connection> self(this);
    try {
        QCoro::Task<> asking = afterBattery ? sendCommandDeviceQuery() : sendCommandGetBatteryVoltage();
        co_await std::move(asking);
    } catch (...) {
        // Nothing went out behind it: nothing tells its answer apart any more.
        if (self)
            self->m_lateAnswers.forget(fenceId);
        co_return;
    }
    if (!holding)
        co_return;
    try {
        co_await answered.wait();
    } catch (...) {
    }
}

void Connection::onFrameReceived(const QByteArray &received)
{
    emit("rx", received);
    const QByteArray frame = received;   // the reader works on its own copy
    BufferReader reader(frame);
    const int code = reader.remaining() > 0 ? reader.readUInt8() : -1;
    AppLogger::logDebug(QStringLiteral("[Connection] onFrameReceived: responseCode=%1, length=%2")
                            .arg(code < 0 ? QStringLiteral("none") : QString::number(code))
                            .arg(frame.size()));
    if (code < 0)
        throw RangeError(QStringLiteral("empty frame"));
    switch (m_lateAnswers.take(code)) {
    case LateAnswers::Verdict::dropped:
        AppLogger::logDebug(QStringLiteral("[Connection] an answer nobody waits for any more, dropped: responseCode=%1").arg(code));
        return;
    case LateAnswers::Verdict::lateMessage:
        keepLateMessage(code, reader, QStringLiteral("after its fetch gave up"));
        return;
    case LateAnswers::Verdict::live:
        break;
    }
    using R = Constants::ResponseCodes;
    const bool message = code == R::contactMsgRecv || code == R::contactMsgRecvV3 || code == R::channelMsgRecv
                         || code == R::channelMsgRecvV3;
    if (message || code == R::noMoreMessages) {
        // Counted as the frame comes, not when its listener runs: two frames of one read arrive before either.
        const bool answersAFetch = m_fetchWaiting != 0;
        m_fetchWaiting = 0;
        // The radio has let go of it whether or not anybody listens: a link that repeats an answer
        // late hands the fetch the copy, and the real one then comes with no fetch waiting.
        if (message && !answersAFetch) {
            keepLateMessage(code, reader, QStringLiteral("with no fetch waiting"));
            return;
        }
    }
    decode(code, reader, frame);
}

void Connection::keepLateMessage(int code, BufferReader &reader, const QString &why)
{
    // The next fetch hands it over before asking for another; the intake drops a repeated copy.
    m_lateMessages.append(readMessage(code, reader));
    AppLogger::logDebug(QStringLiteral("[Connection] a message handed over %1, kept for the next fetch").arg(why));
    emit(lateMessageEvent);
}

NextMessage Connection::readMessage(int code, BufferReader &reader)
{
    using R = Constants::ResponseCodes;
    if (code == R::contactMsgRecv || code == R::contactMsgRecvV3)
        return ContactMessageRecvResponse::read(reader, code == R::contactMsgRecvV3);
    return ChannelMessageRecvResponse::read(reader, code == R::channelMsgRecvV3);
}

void Connection::decode(int code, BufferReader &reader, const QByteArray &frame)
{
    using R = Constants::ResponseCodes;
    using P = Constants::PushCodes;
    switch (code) {
    case R::ok:
    case R::noMoreMessages:
    case R::disabled:
    case P::msgWaiting:
        emit(code);
        return;
    case R::err:
        emit(code, CompanionErrorException(reader.remaining() > 0 ? std::optional<int>(reader.readUInt8()) : std::nullopt));
        return;
    case R::contactsStart: emit(code, ContactsStartResponse::read(reader)); return;
    case R::contact: emit(code, ContactResponse::read(reader)); return;
    case R::endOfContacts: emit(code, EndOfContactsResponse::read(reader)); return;
    case R::selfInfo: emit(code, SelfInfoResponse::read(reader)); return;
    case R::sent: emit(code, SentResponse::read(reader)); return;
    case R::contactMsgRecv:
    case R::contactMsgRecvV3: emit(R::contactMsgRecv, std::get<ContactMessageRecvResponse>(readMessage(code, reader))); return;
    case R::channelMsgRecv:
    case R::channelMsgRecvV3: emit(R::channelMsgRecv, std::get<ChannelMessageRecvResponse>(readMessage(code, reader))); return;
    case R::currTime: emit(code, CurrentTimeResponse::read(reader)); return;
    case R::exportContact: emit(code, ExportContactResponse::read(reader)); return;
    case R::battAndStorage: emit(code, BatteryAndStorageResponse::read(reader)); return;
    case R::deviceInfo: emit(code, DeviceInfoResponse::read(reader)); return;
    case R::privateKey: emit(code, PrivateKeyResponse::read(reader)); return;
    case R::channelInfo:
        if (auto info = ChannelInfoResponse::read(reader))
            emit(code, *info);
        return;
    case R::signStart: emit(code, SignStartResponse::read(reader)); return;
    case R::signature: emit(code, SignatureResponse::read(reader)); return;
    case R::customVars: emit(code, CustomVarsResponse::read(reader)); return;
    case R::advertPath: emit(code, AdvertPath::read(reader)); return;
    case R::tuningParams: emit(code, TuningParams::read(reader)); return;
    case P::advert: emit(code, AdvertPush::read(reader)); return;
    case P::pathUpdated: emit(code, PathUpdatedPush::read(reader)); return;
    case P::sendConfirmed: emit(code, SendConfirmedPush::read(reader)); return;
    case P::loginSuccess: emit(code, LoginSuccessPush::read(reader)); return;
    case P::statusResponse: emit(code, StatusResponsePush::read(reader)); return;
    case P::logRxData: emit(code, LogRxDataPush::read(reader)); return;
    case P::traceData: emit(code, TraceDataPush::read(reader)); return;
    case P::newAdvert: emit(code, ContactResponse::read(reader)); return;
    case P::telemetryResponse: emit(code, TelemetryResponsePush::read(reader)); return;
    case P::binaryResponse: emit(code, BinaryResponsePush::read(reader)); return;
    case P::pathDiscoveryResponse:
        if (auto push = PathDiscoveryResponsePush::read(reader))
            emit(code, *push);
        return;
    case P::controlData: emit(code, ControlDataPush::read(reader)); return;
    default: {
        AppLogger::logDebug(QStringLiteral("[Connection] unhandled frame: %1").arg(code));
        // A broken or hostile peer sends long garbage: the log keeps the head, not the disk's worth.
        constexpr qsizetype shownBytes = 64;
        QString bytes = QString::fromLatin1(frame.left(shownBytes).toHex(' '));
        if (frame.size() > shownBytes)
            bytes += QStringLiteral(" \u2026 %1").arg(frame.size() - shownBytes);
        AppLogger::printToConsole(bytes);
        return;
    }
    }
}

QCoro::Task<> Connection::runOkCommand(QByteArray frame, ErrorKind errorKind, std::stop_token stop)
{
    ExchangeTurn turn = co_await m_exchanges.acquire(std::move(stop));
    Reply<> reply(*this, &turn);
    reply.onceEmpty(Constants::responseCodes.ok, [&reply] { reply.resolve(); });
    failOnError(reply, errorKind);
    co_await sendToRadioFrame(std::move(frame));
    co_await reply.result();
}

QCoro::Task<> Connection::runTimedCommand(QByteArray frame, ErrorKind errorKind)
{
    ExchangeTurn turn = co_await m_exchanges.acquire();
    Reply<> reply(*this, &turn);
    failOnError(reply, errorKind);
    reply.after(std::chrono::seconds(1), [&reply] { reply.resolve(); });
    reply.resolveOnLinkDown();
    // The radio restarts without answering: a failed write does not fail the operation.
    detachTask(sendToRadioFrame(std::move(frame)), QStringLiteral("a restart command"));
    co_await reply.result();
}
