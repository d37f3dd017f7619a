#pragma once

#include "radio/exceptions/errors.h"

#include <QCoro/QCoroTask>

/**
 * A restart that failed on this computer's side (the new identity's file, the preferences) and told
 * the user so itself, with the way on: its caller stops, as after a cancellation, and adds no message
 * that would replace that one.
 */
class ToldRestartFailure : public CancelledException
{
};

/**
 * What follows a new identity key on the connected radio: everything a new connection gets (its self
 * info, that identity's own database, the syncs). The home screen installs its per-connection
 * start-up; without one only the self info is read and its database made current.
 */
class IdentityRestart
{
public:
    virtual ~IdentityRestart() = default;
    /** Finishes when the new identity is in place; fails when it could not be (ToldRestartFailure when told already). */
    virtual QCoro::Task<> restartForNewIdentity() = 0;

    /** The installed restart, or nullptr; not owned. */
    static IdentityRestart *instance();
    static void setInstance(IdentityRestart *restart);
    /** Clears the installed one only when it is this one. */
    static void clearInstance(IdentityRestart *restart);

    /** The call the screens make after a successful key import. */
    static QCoro::Task<> run();
};
