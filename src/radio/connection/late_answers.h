#pragma once

#include "radio/utils/completer.h"

#include <QList>

/**
 * Answers the radio still owes commands that ended unanswered (stopped, timed out). The radio
 * answers its commands in order, so such a command is followed by a read that it cannot answer
 * itself (the fence): every answer before the fence's own belongs to the unanswered command. While
 * the fence holds the turn those answers reach only the listeners that are not commands (the home
 * screen's self info); once it no longer holds it (its bound passed, or it never held it) only
 * codes the unanswered command or the fence can give are dropped, since the next command listens
 * (never an "ok" or a "sent": they would fail a live send).
 */
class LateAnswers
{
public:
    struct Fence {
        int id = 0;
        /** Completes when the fence's answer (or its stand-in) came. */
        Completer<bool> answered;
    };
    /**
     * A fence answered under `answerCode` is being sent behind the unanswered command
     * `commandCode`; `holding` while it keeps the turn until its answer.
     */
    Fence expect(int answerCode, int commandCode, bool holding);
    /** The fence gave the turn up unanswered: what comes before its answer is dropped from now on. */
    void giveUp(int fenceId);
    /** The fence never went out: its answer tells nothing. */
    void forget(int fenceId);
    /**
     * A fence that no longer holds the turn (it gave up, or went out behind one that had) still
     * waits for its answer: the radio has been silent to it for at least its bound.
     */
    bool aFenceWentUnanswered() const;
    enum class Verdict {
        /** For whoever listens. */
        live,
        /** An unanswered command's or a fence's answer that must reach nobody. */
        dropped,
        /** The message a fetch that gave up waiting was answered with: it belongs to the next fetch. */
        lateMessage,
    };
    /** Takes the code of a frame the radio sent. */
    Verdict take(int code);
    /** The link went down: nothing is owed any more. */
    void clear();

private:
    struct Owed {
        int answerCode = 0;
        // The unanswered command's one answer, and the fence's own if it comes under another code (a
        // refusal): after those the order holds again even when the fence's code never came.
        int answersLeft = 2;
        // Answers only the unanswered command gives on the way to its last (a download's records):
        // they count for nothing.
        QList<int> onTheWay;
        // What else the unanswered command can be answered with besides an error.
        QList<int> itsAnswers;
        // An unanswered fetch whose answer has not come yet.
        bool fetchDue = false;
        bool holding = true;
        Fence fence;
    };
    /** One of the first owed's answers came. */
    void count();
    void settleFirst();
    QList<Owed> m_owed;
    int m_lastId = 0;
};
