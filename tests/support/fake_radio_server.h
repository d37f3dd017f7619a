#pragma once

#include "fake_radio.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

/**
 * A companion radio on loopback TCP: listens on 127.0.0.1 at a free port, takes "<" frames from one
 * client, hands them to its FakeRadio and sends the answers back as ">" frames. The stream can be cut
 * into small chunks and sprinkled with noise bytes between frames.
 */
class FakeRadioServer : public QObject
{
    Q_OBJECT
public:
    /** Listens on 127.0.0.1 at a free port; not being able to is fatal. */
    explicit FakeRadioServer(QObject *parent = nullptr);
    /** Listens where asked (port 0: any free one); see isListening() and errorString(). */
    FakeRadioServer(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    ~FakeRadioServer() override;

    FakeRadio radio;

    /** Every byte the client sent, as received. */
    QByteArray received;
    /** Outgoing bytes go out at most this many at a time, one piece per event-loop turn; 0: whole. */
    int chunkSize = 0;
    /** Written before every frame the server sends. */
    QByteArray noise;
    /** The radio's answers go out this many ms apart, the first one too (a slow radio); 0: at once. */
    int answerGapMs = 0;

    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }

    /** Sends one frame behind the ">" header (noise and chunking apply). */
    void sendFrame(const QByteArray &frame);
    /** Sends bytes as they are (chunking applies). */
    void sendRaw(const QByteArray &bytes);
    /** Closes the client's connection as a radio that goes away would. */
    void dropClient();
    /** True once everything queued has been handed to the socket. */
    bool idle() const { return m_outgoing.isEmpty(); }

Q_SIGNALS:
    void clientConnected();

private:
    void onNewConnection();
    void onReadyRead();
    void pump();
    QByteArray framed(const QByteArray &frame) const;
    void answer(const QList<QByteArray> &frames);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_inBuffer;
    QByteArray m_outgoing;
    QTimer m_pump;
    QList<QByteArray> m_delayed;
    QTimer m_gap;
};
