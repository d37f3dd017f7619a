#pragma once

#include "radio/connection/connection.h"
#include "radio/exceptions/errors.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QPointer>
#include <QString>

#include <chrono>

class QTcpSocket;

/** The TCP socket failed: it could not connect, the peer closed it, or a write did not go out. */
class SocketException : public QuorvaneError
{
public:
    SocketException(QString text, QAbstractSocket::SocketError error)
        : QuorvaneError(std::move(text)), m_error(error) {}
    QAbstractSocket::SocketError socketError() const noexcept { return m_error; }

private:
    QAbstractSocket::SocketError m_error;
};

/**
 * The link to a radio that offers the companion protocol on a network port. On the stream each frame
 * travels behind a start byte ("<" out, ">" or "<" in) and its 16-bit little-endian length.
 */
class TCPConnection : public Connection
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds connectTimeout{5000};
    /** The most a 16-bit length field can announce. */
    static constexpr int maxFrameLength = 0xFFFF;

    TCPConnection(QString host, int port, QObject *parent = nullptr);
    ~TCPConnection() override;

    const QString &host() const { return m_host; }
    int port() const { return m_port; }

    /**
     * Opens the link and completes after "connected" has been emitted. Throws SocketException when
     * the socket cannot be opened within 5 s; nothing is emitted then.
     */
    QCoro::Task<> connect();
    /** When connected: closes the link, fails the waiting exchanges and emits "disconnected" (false). */
    QCoro::Task<> disconnect() override;
    /** Marks the link down and drops the socket; emits nothing. */
    void close();
    bool isConnected() const override { return m_isConnected; }

    void onConnected();
    void onDisconnected();

protected:
    /** Header and frame in one write, completed when the socket has flushed it. */
    QCoro::Task<> writeFrame(QByteArray frame) override;
    /** One chunk of the incoming stream: every complete frame in the buffer is decoded, in order. */
    void onDataReceived(const QByteArray &chunk);

private:
    void linkDown(std::exception_ptr reason);
    SocketException socketFailure() const;

    QString m_host;
    int m_port;
    QPointer<QTcpSocket> m_socket;
    bool m_isConnected = false;
    QByteArray m_receiveBuffer;
    // Where the next frame starts in the buffer; the bytes before it are decoded already.
    qsizetype m_readOffset = 0;
};
