#include "radio/connection/late_answers.h"

#include "radio/constants.h"

#include <algorithm>

namespace {
// Only a message fetch is answered with these: a message is never dropped, whoever it reaches.
bool isMessageFetchAnswer(int code)
{
    using R = Constants::ResponseCodes;
    return code == R::contactMsgRecv || code == R::channelMsgRecv || code == R::contactMsgRecvV3
           || code == R::channelMsgRecvV3 || code == R::noMoreMessages;
}

// Pushes come when the radio has them, outside the order of answers.
constexpr int firstPushCode = 0x80;
} // namespace

LateAnswers::Fence LateAnswers::expect(int answerCode, int commandCode, bool holding)
{
    Owed owed;
    owed.answerCode = answerCode;
    owed.holding = holding;
    // A fetch is answered with a message, which is never counted: only the fence's refusal is.
    if (commandCode == Constants::commandCodes.syncNextMessage)
        owed.answersLeft = 1;
    // A download owes its start and the records it has not sent yet before its end.
    if (commandCode == Constants::commandCodes.getContacts)
        owed.onTheWay = {Constants::responseCodes.contactsStart, Constants::responseCodes.contact};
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

bool LateAnswers::aFenceWentUnanswered() const
{
    return std::any_of(m_owed.cbegin(), m_owed.cend(), [](const Owed &owed) { return !owed.holding; });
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
    if (first.onTheWay.contains(code))
        return othersListen;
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
