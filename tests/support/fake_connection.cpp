/*
 * Lets a test play the far end of a Connection: frames go in through inject, written frames are
 * recorded and may be answered by the responder, and a dropped link fails whatever still waits.
 */
#include "fake_connection.h"

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"

void FakeConnection::inject(const QByteArray &frame)
{
    try {
        onFrameReceived(frame);
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[FakeConnection] decode failed: %1").arg(errorText(e)));
    }
}

void FakeConnection::dropLink()
{
    // Cleared first, so that code resumed by the failing exchanges already sees the link as down.
    connected = false;
    failExchanges(std::make_exception_ptr(DeviceNotConnectedException()));
    emit("disconnected", false);
}

QCoro::Task<> FakeConnection::disconnect()
{
    dropLink();
    co_return;
}

QCoro::Task<> FakeConnection::writeFrame(QByteArray frame)
{
    if (failWrites || !connected)
        throw DeviceNotConnectedException();
    written.append(frame);
    if (responder)
        responder(*this, frame);
    co_return;
}

DrainedConnection::DrainedConnection(QObject *parent) : FakeConnection(parent)
{
    on(lateMessageEvent, [this](const std::any &) { detachTask(syncNextMessage(), QStringLiteral("the test's drain")); });
}
