#pragma once

#include "store/database/channel_tables.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

/**
 * Opening the screens a tapped notification leads to. The UI installs its implementation at
 * start-up; each operation completes when the opened screen is closed.
 */
class Navigator
{
public:
    virtual ~Navigator() = default;
    /** The conversation with one contact or room server (32-byte public key). */
    virtual QCoro::Task<> openContactConversation(QByteArray publicKey) = 0;
    /** The conversation of one channel row. */
    virtual QCoro::Task<> openChannelConversation(Channel channel) = 0;
    /** A new screen of recently heard nodes, also when one is open already. */
    virtual QCoro::Task<> openDiscoverScreen() = 0;

    /** The installed navigator, or nullptr; not owned. */
    static Navigator *instance();
    static void setInstance(Navigator *navigator);
};
