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

// The answers a command gets besides "ok", "sent" and an error.
QList<int> dataAnswersOf(int command)
{
    using C = Constants::CommandCodes;
    using R = Constants::ResponseCodes;
    switch (command) {
    case C::appStart: return {R::selfInfo};
    case C::getContacts: return {R::contactsStart, R::contact, R::endOfContacts};
    case C::getContactByKey: return {R::contact};
    case C::deviceQuery: return {R::deviceInfo};
    case C::getBatteryVoltage: return {R::battAndStorage};
    case C::getChannel: return {R::channelInfo};
    case C::exportContact: return {R::exportContact};
    case C::exportPrivateKey: return {R::privateKey, R::disabled};
    case C::signStart: return {R::signStart};
    case C::signFinish: return {R::signature};
    case C::getCustomVars: return {R::customVars};
    case C::getAdvertPath: return {R::advertPath};
    default: return {};
    }
}
} // namespace

LateAnswers::Fence LateAnswers::expect(int answerCode, int commandCode, bool holding)
{
    Owed owed;
    owed.answerCode = answerCode;
    owed.holding = holding;
    owed.itsAnswers = dataAnswersOf(commandCode);
    owed.fetchDue = commandCode == Constants::commandCodes.syncNextMessage;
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

LateAnswers::Verdict LateAnswers::take(int code)
{
    if (m_owed.isEmpty() || code < 0 || code >= firstPushCode)
        return Verdict::live;
    if (isMessageFetchAnswer(code)) {
        // In order: the first fetch still owed an answer takes it; any other fetch's is live.
        for (qsizetype i = 0; i < m_owed.size(); ++i) {
            if (!m_owed.at(i).fetchDue)
                continue;
            m_owed[i].fetchDue = false;
            --m_owed[i].answersLeft;
            if (i == 0 && m_owed.first().answersLeft <= 0)
                settleFirst();
            return code == Constants::responseCodes.noMoreMessages ? Verdict::dropped : Verdict::lateMessage;
        }
        return Verdict::live;
    }
    Owed &first = m_owed.first();
    if (code == first.answerCode) {
        settleFirst();
        return Verdict::dropped;
    }
    // While the fence holds the turn no command listens, so the owed answer reaches only the other listeners.
    const Verdict owedAnswer = first.holding ? Verdict::live : Verdict::dropped;
    if (first.onTheWay.contains(code))
        return owedAnswer;
    if (!first.holding && code != Constants::responseCodes.err && !first.itsAnswers.contains(code))
        return Verdict::live;
    count();
    return owedAnswer;
}

void LateAnswers::count()
{
    Owed &first = m_owed.first();
    first.fetchDue = false;
    if (--first.answersLeft <= 0)
        settleFirst();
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
