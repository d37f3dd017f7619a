#pragma once

#include "radio/utils/completer.h"
#include "ui/host/host_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>
#include <optional>

/**
 * What the window shows of messages and dialogs: the bottom-message queue, the confirm question and
 * the in-window information and text-input dialogs. C++ decides (texts, durations, one message at a
 * time, answers); the views lay them out and report taps.
 */
class DialogHost : public QObject, public HostSingleton<DialogHost>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool messageVisible READ messageVisible NOTIFY messageChanged)
    Q_PROPERTY(QString messageKind READ messageKind NOTIFY messageChanged)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
    Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
    Q_PROPERTY(qreal messageCover READ messageCover WRITE setMessageCover NOTIFY messageCoverChanged)
    Q_PROPERTY(bool confirmVisible READ confirmVisible NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmButtonText READ confirmButtonText NOTIFY confirmChanged)
    Q_PROPERTY(QString cancelButtonText READ cancelButtonText NOTIFY confirmChanged)
    Q_PROPERTY(QString dialogKind READ dialogKind NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogText READ dialogText NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogHint READ dialogHint NOTIFY dialogChanged)
    Q_PROPERTY(bool dialogNumberKeyboard READ dialogNumberKeyboard NOTIFY dialogChanged)

public:
    enum class Kind { Error, Success, Info };
    static constexpr std::chrono::milliseconds animationTime{250};

    explicit DialogHost(QObject *parent);


    /**
     * Closes the message that is fully shown, if any, and queues this one; messages show one at a
     * time in the order queued, each for its duration.
     */
    void showMessage(Kind kind, const QString &title, const QString &text, std::chrono::milliseconds duration);
    /** A tap, a swipe or the duration: the message slides out and the next queued one follows. */
    Q_INVOKABLE void closeMessage();

    /** Asks a question; true only when the confirm button was chosen. Questions are asked one at a time. */
    QCoro::Task<bool> confirm(QString text, QString title, QString confirmButtonText, QString cancelButtonText);
    /** The view's answer to the question on show: the confirm button, or any other way of closing it. */
    Q_INVOKABLE void answerConfirm(bool confirmed);

    /** Whether a window is there to show in-window dialogs; Main.qml registers itself. */
    Q_INVOKABLE void setWindowAvailable(bool available) { m_windowAvailable = available; }
    bool windowAvailable() const { return m_windowAvailable; }
    /** Completes when the information dialog closes; at once when no window is there. */
    QCoro::Task<> showInfoDialog(QString title, QString text);
    /** The entered text, or none for Cancel or a tap outside; none at once when no window is there. */
    QCoro::Task<std::optional<QString>> showTextInputDialog(QString value, QString title, QString hint,
                                                            bool numberKeyboard);
    /** The view closes the open dialog: with the text for OK (or the info dialog), none otherwise. */
    Q_INVOKABLE void closeDialog(bool accepted, const QString &text);

    bool messageVisible() const { return m_phase == Phase::SlidingIn || m_phase == Phase::Shown; }
    /** Whether the message has finished sliding in; a new one now replaces it instead of queueing. */
    bool messageFullyShown() const { return m_phase == Phase::Shown; }
    /** Whether no message is on screen, sliding or queued. */
    bool messageGone() const { return m_phase == Phase::Hidden; }
    QString messageKind() const;
    QString messageTitle() const { return m_current.title; }
    QString messageText() const { return m_current.text; }
    std::chrono::milliseconds messageDuration() const { return m_current.duration; }
    int animationDuration() const { return int(animationTime.count()); }
    /** How much of the window's bottom the bottom message covers now; the view reports it as it slides. */
    qreal messageCover() const { return m_messageCover; }
    void setMessageCover(qreal cover)
    {
        if (qFuzzyCompare(cover + 1, m_messageCover + 1))
            return;
        m_messageCover = cover;
        Q_EMIT messageCoverChanged();
    }
    bool confirmVisible() const { return !m_questions.isEmpty(); }
    QString confirmTitle() const { return current().title; }
    QString confirmText() const { return current().text; }
    QString confirmButtonText() const { return current().confirmButtonText; }
    QString cancelButtonText() const { return current().cancelButtonText; }
    QString dialogKind() const { return m_dialogs.isEmpty() ? QString() : m_dialogs.first().kind; }
    QString dialogTitle() const { return m_dialogs.isEmpty() ? QString() : m_dialogs.first().title; }
    QString dialogText() const { return m_dialogs.isEmpty() ? QString() : m_dialogs.first().text; }
    QString dialogHint() const { return m_dialogs.isEmpty() ? QString() : m_dialogs.first().hint; }
    bool dialogNumberKeyboard() const { return !m_dialogs.isEmpty() && m_dialogs.first().numberKeyboard; }

Q_SIGNALS:
    void messageChanged();
    void messageCoverChanged();
    void confirmChanged();
    void dialogChanged();

private:
    enum class Phase { Hidden, SlidingIn, Shown, SlidingOut };
    struct Message {
        Kind kind = Kind::Info;
        QString title, text;
        std::chrono::milliseconds duration{0};
    };
    struct Question {
        QString text, title, confirmButtonText, cancelButtonText;
        Completer<bool> answer;
    };
    struct Dialog {
        QString kind, title, text, hint;
        bool numberKeyboard = false;
        Completer<std::optional<QString>> result;
    };
    const Question &current() const;
    void showNext();

    Phase m_phase = Phase::Hidden;
    qreal m_messageCover = 0;
    Message m_current;
    QList<Message> m_queue;
    QTimer m_phaseTimer;
    QTimer m_durationTimer;
    QList<Question> m_questions;
    QList<Dialog> m_dialogs;
    bool m_windowAvailable = false;
};
