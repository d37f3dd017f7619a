/*
 * Carries a FakeRadio over a TCP socket, turning the client's byte stream into command frames and
 * the radio's answers and pushes back into bytes. Incoming bytes collect until a frame is
 * complete, which the radio then handles synchronously. Its answers are written as one burst or
 * spaced out by a timer, while pushes skip that spacing and can overtake delayed answers. Both end
 * in one outgoing queue, which is emptied whole or in chunks and discarded when there is no
 * client.
 */
#include "fake_radio_server.h"

#include "radio/constants.h"
#include "radio/io/buffer_writer.h"

#include <QTimer>

FakeRadioServer::FakeRadioServer(QObject *parent) : FakeRadioServer(QHostAddress::LocalHost, 0, parent)
{
    if (!isListening())
        qFatal("FakeRadioServer: cannot listen on 127.0.0.1: %s", qPrintable(errorString()));
}

FakeRadioServer::FakeRadioServer(const QHostAddress &address, quint16 port, QObject *parent) : QObject(parent)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, &FakeRadioServer::onNewConnection);
    QObject::connect(&radio, &FakeRadio::pushed, this, &FakeRadioServer::sendFrame);
    m_pump.setInterval(0);
    QObject::connect(&m_pump, &QTimer::timeout, this, &FakeRadioServer::pump);
    QObject::connect(&m_gap, &QTimer::timeout, this, [this] {
        // With a gap of 50 ms, three frames queued together leave after about 50, 100 and 150 ms.
        if (!m_delayed.isEmpty())
            sendFrame(m_delayed.takeFirst());
        if (m_delayed.isEmpty())
            m_gap.stop();
    });
    m_server.listen(address, port);
}

FakeRadioServer::~FakeRadioServer()
{
    if (m_client)
        m_client->abort();
}

void FakeRadioServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // One radio talks to one client: a newer client replaces the older.
        if (m_client) {
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        // A radio answers at once: no waiting for the client's acknowledgement of the previous answer.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Leftovers of the previous connection must go, or half a frame from the old client would
        // be joined to the new client's first bytes.
        m_inBuffer.clear();
        m_outgoing.clear();
        m_delayed.clear();
        QObject::connect(socket, &QIODevice::readyRead, this, &FakeRadioServer::onReadyRead);
        Q_EMIT clientConnected();
    }
}

void FakeRadioServer::onReadyRead()
{
    if (!m_client)
        return;
    const QByteArray chunk = m_client->readAll();
    received.append(chunk);
    m_inBuffer.append(chunk);
    while (m_inBuffer.size() >= 3) {
        if (static_cast<unsigned char>(m_inBuffer.at(0)) != Constants::serialFrameTypes.outgoing) {
            // Drops one byte at a time until a frame marker leads the buffer, so stray bytes
            // before a frame are skipped.
            m_inBuffer.remove(0, 1);
            continue;
        }
        // The length is little-endian: bytes 2C 01 give 44 + 256 = 300, so the frame is complete
        // at 303 buffered bytes. Until then the buffer is kept for the next read.
        const int length = static_cast<unsigned char>(m_inBuffer.at(1)) | (static_cast<unsigned char>(m_inBuffer.at(2)) << 8);
        if (length == 0) {
            m_inBuffer.remove(0, 1);
            continue;
        }
        if (m_inBuffer.size() < length + 3)
            return;
        const QByteArray frame = m_inBuffer.mid(3, length);
        m_inBuffer.remove(0, length + 3);
        answer(radio.handle(frame));
    }
}

void FakeRadioServer::answer(const QList<QByteArray> &frames)
{
    if (answerGapMs <= 0) {
        // The frames of one answer leave in one write, as one burst.
        QByteArray burst;
        for (const QByteArray &frame : frames)
            burst.append(framed(frame));
        if (!burst.isEmpty())
            sendRaw(burst);
        return;
    }
    m_delayed.append(frames);
    // A running timer is left alone, since restarting it would postpone frames already waiting.
    if (!m_gap.isActive() && !m_delayed.isEmpty())
        m_gap.start(answerGapMs);
}

QByteArray FakeRadioServer::framed(const QByteArray &frame) const
{
    BufferWriter w;
    // The length counts the frame alone, not the noise ahead of the marker.
    w.writeBytes(noise).writeByte(Constants::serialFrameTypes.incoming).writeUInt16LE(frame.size()).writeBytes(frame);
    return w.toBytes();
}

void FakeRadioServer::sendFrame(const QByteArray &frame) { sendRaw(framed(frame)); }

void FakeRadioServer::sendRaw(const QByteArray &bytes)
{
    m_outgoing.append(bytes);
    if (chunkSize <= 0)
        pump();
    else if (!m_pump.isActive())
        m_pump.start();
}

void FakeRadioServer::pump()
{
    if (!m_client) {
        m_outgoing.clear();
        m_pump.stop();
        return;
    }
    // With a chunk size of 4, ten queued bytes leave as 4, 4 and 2.
    const qsizetype size = chunkSize > 0 ? std::min<qsizetype>(chunkSize, m_outgoing.size()) : m_outgoing.size();
    m_client->write(m_outgoing.left(size));
    m_client->flush();
    m_outgoing.remove(0, size);
    if (m_outgoing.isEmpty())
        m_pump.stop();
}

void FakeRadioServer::dropClient()
{
    if (!m_client)
        return;
    m_outgoing.clear();
    m_delayed.clear();
    m_pump.stop();
    m_gap.stop();
    // Unlike abort, this lets the socket finish writing what it already holds; only the queues
    // here are dropped.
    m_client->disconnectFromHost();
}
