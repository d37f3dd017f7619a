#pragma once

#include "radio/utils/completer.h"

#include <QList>

/**
 * Answers the radio still owes commands whose askers stopped waiting. The radio answers its commands
 * in order, so a stopped command is followed by a read that it cannot answer itself (the fence):
 * every answer before the fence's own belongs to the stopped command. While the fence holds the turn
 * those answers reach only the listeners that are not commands (the home screen's self info); once
 * it has given the turn up (its bound passed) they are dropped, since the next command listens.
 */
class LateAnswers
{
public:
    struct Fence {
        int id = 0;
        /** Completes when the fence's answer (or its stand-in) came. */
        Completer<bool> answered;
    };
    /** A fence answered under `answerCode` is being sent. */
    Fence expect(int answerCode);
    /** The fence gave the turn up unanswered: what comes before its answer is dropped from now on. */
    void giveUp(int fenceId);
    /** The fence never went out: its answer tells nothing. */
    void forget(int fenceId);
    /**
     * Takes the code of a frame the radio sent: true when the frame is a stopped command's or a
     * fence's answer that must reach nobody.
     */
    bool drops(int code);
    /** The link went down: nothing is owed any more. */
    void clear();

private:
    struct Owed {
        int answerCode = 0;
        // The stopped command's one answer, and the fence's own if it comes under another code (a
        // refusal): after those the order holds again even when the fence's code never came.
        int answersLeft = 2;
        bool holding = true;
        Fence fence;
    };
    void settleFirst();
    QList<Owed> m_owed;
    int m_lastId = 0;
};
