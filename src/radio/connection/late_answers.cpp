#include "radio/connection/late_answers.h"

#include "radio/constants.h"

namespace {
// Only a message fetch is answered with these, and it never stops early: a message is never dropped.
bool isMessageFetchAnswer(int code)
{
    using R = Constants::ResponseCodes;
    return code == R::contactMsgRecv || code == R::channelMsgRecv || code == R::contactMsgRecvV3
           || code == R::channelMsgRecvV3 || code == R::noMoreMessages;
}

// Pushes come when the radio has them, outside the order of answers.
constexpr int firstPushCode = 0x80;
} // namespace

LateAnswers::Fence LateAnswers::expect(int answerCode)
{
    Owed owed;
    owed.answerCode = answerCode;
    owed.fence.id = ++m_lastId;
    m_owed.append(owed);
    return owed.fence;
}

void LateAnswers::giveUp(int fenceId)
{
    for (Owed &owed : m_owed)
        if (owed.fence.id == fenceId)
            owed.holding = false;
}

void LateAnswers::forget(int fenceId)
{
    for (qsizetype i = 0; i < m_owed.size(); ++i) {
        if (m_owed.at(i).fence.id == fenceId) {
            Owed owed = m_owed.takeAt(i);
            owed.fence.answered.complete(false);
            return;
        }
    }
}

bool LateAnswers::drops(int code)
{
    if (m_owed.isEmpty() || code < 0 || code >= firstPushCode || isMessageFetchAnswer(code))
        return false;
    Owed &first = m_owed.first();
    if (code == first.answerCode) {
        settleFirst();
        return true;
    }
    const bool othersListen = !first.holding;
    if (--first.answersLeft == 0)
        settleFirst();
    return othersListen;
}

void LateAnswers::clear()
{
    for (Owed &owed : m_owed)
        owed.fence.answered.complete(false);
    m_owed.clear();
}

void LateAnswers::settleFirst()
{
    Owed owed = m_owed.takeFirst();
    owed.fence.answered.complete(true);
}
