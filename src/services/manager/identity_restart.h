#pragma once

#include <QCoro/QCoroTask>

/**
 * What follows a new identity key on the connected radio: everything a new connection gets (its self
 * info, that identity's own database, the syncs). The home screen installs its per-connection
 * start-up; without one only the self info is read and its database made current.
 */
class IdentityRestart
{
public:
    virtual ~IdentityRestart() = default;
    /** Finishes when the new identity is in place; fails when it could not be. */
    virtual QCoro::Task<> restartForNewIdentity() = 0;

    /** The installed restart, or nullptr; not owned. */
    static IdentityRestart *instance();
    static void setInstance(IdentityRestart *restart);
    /** Clears the installed one only when it is this one. */
    static void clearInstance(IdentityRestart *restart);

    /** The call the screens make after a successful key import. */
    static QCoro::Task<> run();
};
