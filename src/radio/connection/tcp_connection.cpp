#include "radio/connection/tcp_connection.h"

#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/completer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int frameHeaderSize = 3;

bool isStartByte(char byte)
{
    const int value = static_cast<unsigned char>(byte);
    return value == Constants::serialFrameTypes.incoming || value == Constants::serialFrameTypes.outgoing;
}

SocketException closedBeforeFlush()
{
    return SocketException(QStringLiteral("The socket was closed before the frame was written"),
                           QAbstractSocket::RemoteHostClosedError);
}

// The socket's own failure when it has one: a close is often the reaction to a failed write.
SocketException failureOf(const QPointer<QTcpSocket> &socket)
{
    if (socket && socket->error() != QAbstractSocket::UnknownSocketError)
        return SocketException(socket->errorString(), socket->error());
    return closedBeforeFlush();
}

// Writes the bytes and waits until the socket has handed all of them to the system. Every way the
// socket can end (error, close, destruction) fails the wait, so no writer is left suspended.
QCoro::Task<> writeAndFlush(QPointer<QTcpSocket> socket, QByteArray bytes)
{
    Completer<bool> flushed;
    auto watch = std::make_unique<QObject>();
    QObject::connect(socket, &QTcpSocket::bytesWritten, watch.get(), [socket, flushed]() mutable {
        if (socket && socket->bytesToWrite() == 0)
            flushed.complete(true);
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, watch.get(),
                     [socket, flushed](QAbstractSocket::SocketError error) mutable {
                         flushed.fail(SocketException(socket ? socket->errorString() : QString(), error));
                     });
    QObject::connect(socket, &QIODevice::aboutToClose, watch.get(),
                     [socket, flushed]() mutable { flushed.fail(failureOf(socket)); });
    QObject::connect(socket, &QObject::destroyed, watch.get(), [flushed]() mutable { flushed.fail(closedBeforeFlush()); });

    if (socket->write(bytes) != bytes.size())
        throw SocketException(socket->errorString(), socket->error());
    if (socket->bytesToWrite() == 0)
        flushed.complete(true);
    co_await flushed.wait();
}

} // namespace

TCPConnection::TCPConnection(QString host, int port, QObject *parent)
    : Connection(parent), m_host(std::move(host)), m_port(port)
{
}

TCPConnection::~TCPConnection() { close(); }

QCoro::Task<> TCPConnection::connect()
{
    // A second connect replaces the first link, which goes down as any other would.
    linkDown(std::make_exception_ptr(DeviceNotConnectedException()));
    close();
    QPointer<TCPConnection> self(this);
    QPointer<QTcpSocket> socket = new QTcpSocket(this);

    Completer<bool> opened;
    auto attempt = std::make_unique<QObject>();
    QObject::connect(socket, &QTcpSocket::connected, attempt.get(), [opened]() mutable { opened.complete(true); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, attempt.get(),
                     [socket, opened](QAbstractSocket::SocketError error) mutable {
                         opened.fail(SocketException(socket ? socket->errorString() : QString(), error));
                     });
    QObject::connect(socket, &QObject::destroyed, attempt.get(), [opened]() mutable {
        opened.fail(SocketException(QStringLiteral("The connection was closed while connecting"),
                                    QAbstractSocket::OperationError));
    });
    QTimer::singleShot(Clock::scaled(connectTimeout), attempt.get(), [opened]() mutable {
        opened.fail(SocketException(QStringLiteral("Connection timed out"), QAbstractSocket::SocketTimeoutError));
    });
    socket->connectToHost(m_host, quint16(m_port));

    std::exception_ptr failure;
    try {
        co_await opened.wait();
    } catch (...) {
        failure = std::current_exception();
    }
    attempt.reset();
    if (failure) {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
        std::rethrow_exception(failure);
    }
    if (!self || !socket)
        throw DeviceNotConnectedException();

    m_socket = socket;
    m_isConnected = true;
    QObject::connect(socket, &QIODevice::readyRead, this, [this] {
        if (m_socket)
            onDataReceived(m_socket->readAll());
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, this,
                     [this] { linkDown(std::make_exception_ptr(socketFailure())); });
    QObject::connect(socket, &QAbstractSocket::disconnected, this,
                     [this] { linkDown(std::make_exception_ptr(socketFailure())); });
    // Bytes or an end that came before the subscription raise no signal of their own.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        const SocketException lost = socketFailure();
        close();
        throw lost;
    }
    if (socket->bytesAvailable() > 0)
        onDataReceived(socket->readAll());

    Completer<bool> nextTurn;
    QTimer::singleShot(0, [nextTurn]() mutable { nextTurn.complete(true); });
    co_await nextTurn.wait();
    if (!self || self->m_socket != socket || !self->m_isConnected)
        throw DeviceNotConnectedException();
    onConnected();
}

QCoro::Task<> TCPConnection::disconnect()
{
    linkDown(std::make_exception_ptr(DeviceNotConnectedException()));
    co_return;
}

void TCPConnection::linkDown(std::exception_ptr reason)
{
    if (!m_isConnected)
        return;
    close();
    failExchanges(std::move(reason));
    onDisconnected();
}

void TCPConnection::close()
{
    m_isConnected = false;
    // A partial frame of this link would be read as the start of the next link's stream.
    m_receiveBuffer.clear();
    m_readOffset = 0;
    QPointer<QTcpSocket> socket = std::exchange(m_socket, nullptr);
    if (!socket)
        return;
    try {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        // Later: close() may run inside one of the socket's own signals.
        socket->deleteLater();
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[TCPConnection] failed to destroy socket: ") + errorText(e));
    }
}

void TCPConnection::onConnected()
{
    AppLogger::logDebug(QStringLiteral("[TCPConnection] onConnected()"));
    emit("connected");
}

void TCPConnection::onDisconnected() { emit("disconnected", false); }

SocketException TCPConnection::socketFailure() const { return failureOf(m_socket); }

void TCPConnection::onDataReceived(const QByteArray &chunk)
{
    m_receiveBuffer.append(chunk);
    QPointer<TCPConnection> self(this);
    // Frames are read at an offset and the consumed bytes dropped once per chunk: removing each frame
    // from the front would move the rest of the chunk once per frame.
    while (m_receiveBuffer.size() - m_readOffset >= frameHeaderSize) {
        const char *at = m_receiveBuffer.constData() + m_readOffset;
        if (!isStartByte(at[0])) {
            ++m_readOffset;
            continue;
        }
        const int length = static_cast<unsigned char>(at[1]) | (static_cast<unsigned char>(at[2]) << 8);
        if (length == 0) {
            ++m_readOffset;
            continue;
        }
        if (m_receiveBuffer.size() - m_readOffset < frameHeaderSize + length)
            break;
        const QByteArray frame = m_receiveBuffer.mid(m_readOffset + frameHeaderSize, length);
        m_readOffset += frameHeaderSize + length;
        // A frame that fails to decode is already behind the offset; the complete frames after it
        // are decoded now rather than left waiting for data that may never come.
        try {
            onFrameReceived(frame);
        } catch (const std::exception &e) {
            AppLogger::logDebug(QStringLiteral("[TCPConnection] Failed to process frame: ") + errorText(e));
        }
        // Whatever runs inside may close the link (emptying the buffer) or destroy it.
        if (!self)
            return;
    }
    m_receiveBuffer.remove(0, std::min(m_readOffset, m_receiveBuffer.size()));
    m_readOffset = 0;
}

QCoro::Task<> TCPConnection::writeFrame(QByteArray frame)
{
    if (frame.size() > maxFrameLength)
        throw RangeError(QStringLiteral("a frame of %1 bytes does not fit the 16-bit length").arg(frame.size()));
    if (!m_isConnected || !m_socket)
        throw DeviceNotConnectedException();
    QPointer<TCPConnection> self(this);
    BufferWriter w;
    w.writeByte(Constants::serialFrameTypes.outgoing).writeUInt16LE(frame.size()).writeBytes(frame);
    const QByteArray framed = w.toBytes();
    try {
        co_await writeAndFlush(m_socket, framed);
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[TCPConnection] failed to write to tcp socket"));
        AppLogger::printToConsole(errorText(e));
        if (self)
            self->linkDown(std::current_exception());
        throw;
    }
}
