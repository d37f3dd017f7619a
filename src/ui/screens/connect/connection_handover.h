#pragma once

#include <QObject>
#include <QPointer>

class BleConnection;
class Connection;
class TCPConnection;

/**
 * The connect screens' work on a connection that must go on after the screen has closed: handing
 * the connection to ConnectionManager on "connected", clearing it on "disconnected", and for TCP
 * recording each self-info answer in the history. It is a child of the connection, so it lives as
 * long as the link; a screen that is still open only listens to its signal.
 */
class ConnectionHandover : public QObject
{
    Q_OBJECT
public:
    /** Registers the TCP screen's listeners on the connection. */
    static ConnectionHandover *forTcp(TCPConnection *connection);
    /**
     * Registers the Bluetooth screen's listeners. A drop after which the link may come back keeps
     * only the "connected" and "disconnected" listeners (so a reconnection is announced again); any
     * other drop removes every listener. Either happens once this drop has reached every listener.
     */
    static ConnectionHandover *forBle(BleConnection *connection);

Q_SIGNALS:
    /** The connection was made current after its "connected" event. */
    void connected();

private:
    explicit ConnectionHandover(Connection *connection);

    QPointer<Connection> m_connection;
};
