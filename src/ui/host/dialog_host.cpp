/*
 * Runs three independent queues: bottom messages, confirm questions and dialogs. A message passes
 * through Hidden, SlidingIn, Shown and SlidingOut, moved on by one timer, while a second timer
 * ends it after its duration. Questions and dialogs wait in lists whose first entry is on show;
 * the view's answer removes that entry and resumes the coroutine that added it.
 */
#include "ui/host/dialog_host.h"

#include "radio/utils/clock.h"

#include <QCoreApplication>

DialogHost::DialogHost(QObject *parent) : QObject(parent)
{
    m_phaseTimer.setSingleShot(true);
    m_durationTimer.setSingleShot(true);
    connect(&m_durationTimer, &QTimer::timeout, this, &DialogHost::closeMessage);
    // Marks the end of a slide. Neither step changes messageVisible(), so messageChanged is left
    // to showNext and closeMessage.
    connect(&m_phaseTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::SlidingIn) {
            m_phase = Phase::Shown;
        } else if (m_phase == Phase::SlidingOut) {
            m_phase = Phase::Hidden;
            showNext();
        }
    });
}

void DialogHost::showMessage(Kind kind, const QString &title, const QString &text, std::chrono::milliseconds duration)
{
    // One that is still on its way in stays: the new one queues behind it.
    if (m_phase == Phase::Shown)
        closeMessage();
    m_queue.append(Message{kind, title, text, duration});
    // Starts the message only when nothing is on screen; otherwise the phase timer fetches it
    // after the slide-out.
    showNext();
}

void DialogHost::showNext()
{
    if (m_phase != Phase::Hidden || m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    m_phase = Phase::SlidingIn;
    m_phaseTimer.start(Clock::scaled(animationTime));
    // The duration includes the slide-in: before scaling, 3000 ms leaves 2750 ms fully shown.
    m_durationTimer.start(Clock::scaled(m_current.duration));
    Q_EMIT messageChanged();
}

void DialogHost::closeMessage()
{
    if (!messageVisible())
        return;
    m_durationTimer.stop();
    m_phase = Phase::SlidingOut;
    // Restarting the timer also drops an unfinished slide-in. m_current stays, so the text remains
    // while it slides out.
    m_phaseTimer.start(Clock::scaled(animationTime));
    Q_EMIT messageChanged();
}

QString DialogHost::messageKind() const
{
    switch (m_current.kind) {
    case Kind::Error: return QStringLiteral("error");
    case Kind::Success: return QStringLiteral("success");
    case Kind::Info: break;
    }
    return QStringLiteral("info");
}

// Gives the getters an empty question when none is waiting, so they return empty strings.
const DialogHost::Question &DialogHost::current() const
{
    static const Question none;
    return m_questions.isEmpty() ? none : m_questions.first();
}

QCoro::Task<bool> DialogHost::confirm(QString text, QString title, QString confirmButtonText, QString cancelButtonText)
{
    Completer<bool> answer;
    m_questions.append(Question{text, title, confirmButtonText, cancelButtonText, answer});
    // A later question changes nothing on show; answerConfirm signals when its turn comes.
    if (m_questions.size() == 1)
        Q_EMIT confirmChanged();
    const std::optional<bool> answered = co_await answer.wait();
    co_return answered.value_or(false);
}

void DialogHost::answerConfirm(bool confirmed)
{
    if (m_questions.isEmpty())
        return;
    // Removed before completing, so the resumed caller already finds the next question on show.
    Question answered = m_questions.takeFirst();
    Q_EMIT confirmChanged();
    answered.answer.complete(confirmed);
}

QCoro::Task<> DialogHost::showInfoDialog(QString title, QString text)
{
    // Without a window nothing could close the dialog and the wait would not end.
    if (!m_windowAvailable)
        co_return;
    Completer<std::optional<QString>> result;
    m_dialogs.append(Dialog{QStringLiteral("info"), title, text, {}, false, result});
    if (m_dialogs.size() == 1)
        Q_EMIT dialogChanged();
    co_await result.wait();
}

QCoro::Task<std::optional<QString>> DialogHost::showTextInputDialog(QString value, QString title, QString hint,
                                                                    bool numberKeyboard)
{
    if (!m_windowAvailable)
        co_return std::nullopt;
    Completer<std::optional<QString>> result;
    m_dialogs.append(Dialog{QStringLiteral("text"), title, value, hint, numberKeyboard, result});
    if (m_dialogs.size() == 1)
        Q_EMIT dialogChanged();
    const auto answer = co_await result.wait();
    // The outer optional is empty when the wait ended without a result, the inner one on Cancel;
    // both give none.
    co_return answer ? *answer : std::nullopt;
}

void DialogHost::closeDialog(bool accepted, const QString &text)
{
    if (m_dialogs.isEmpty())
        return;
    Dialog closed = m_dialogs.takeFirst();
    Q_EMIT dialogChanged();
    // OK with an empty field gives an empty string, which differs from none.
    closed.result.complete(accepted ? std::optional<QString>(text) : std::nullopt);
}
