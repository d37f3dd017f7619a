#pragma once

#include "radio/connection/connection.h"

#include <QList>

#include <functional>

/**
 * An in-process link: records every written frame and lets the test inject frames as if the radio
 * sent them. A responder, when set, answers each written frame (the start of the fake radio).
 */
class FakeConnection : public Connection
{
    Q_OBJECT
public:
    using Responder = std::function<void(FakeConnection &, const QByteArray &frame)>;

    explicit FakeConnection(QObject *parent = nullptr) : Connection(parent) {}

    QList<QByteArray> written;
    bool connected = true;
    bool failWrites = false;
    Responder responder;

    /** Decodes a frame as the transport would: a decode failure is logged, the link stays up. */
    void inject(const QByteArray &frame);
    /** The link drops: waiting exchanges fail with DeviceNotConnectedException. */
    void dropLink();

    QCoro::Task<> disconnect() override;
    bool isConnected() const override { return connected; }
    bool exchangeBusy() const { return m_exchanges.isBusy(); }
    /** Remote requests the radio has taken that still wait for their answer. */
    int waitingOnLink() const { return m_exchanges.onLinkCount(); }

protected:
    QCoro::Task<> writeFrame(QByteArray frame) override;
};

/**
 * A link whose kept messages are fetched as soon as they are kept, as the home screen's drain does:
 * a test injects a node's answer as the message the radio hands over, with no fetch of its own.
 */
class DrainedConnection : public FakeConnection
{
    Q_OBJECT
public:
    explicit DrainedConnection(QObject *parent = nullptr);
};
