#pragma once

#include "radio/utils/completer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>

/**
 * What the window shows of dialogs: the bottom message and the confirm question. C++ decides (texts,
 * durations, one message at a time, answers); Main.qml only lays the two hosts out and reports taps.
 */
class DialogHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool messageVisible READ messageVisible NOTIFY messageChanged)
    Q_PROPERTY(QString messageKind READ messageKind NOTIFY messageChanged)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY messageChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageChanged)
    Q_PROPERTY(bool confirmVisible READ confirmVisible NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY confirmChanged)
    Q_PROPERTY(QString confirmButtonText READ confirmButtonText NOTIFY confirmChanged)
    Q_PROPERTY(QString cancelButtonText READ cancelButtonText NOTIFY confirmChanged)

public:
    enum class Kind { Error, Success, Info };

    // Not default-constructible on purpose: QML would then make its own instance instead of calling create().
    explicit DialogHost(QObject *parent);

    static DialogHost *instance();
    static void setInstance(DialogHost *host);
    static DialogHost *create(QQmlEngine *, QJSEngine *);

    /** Closes the message that is showing, if any, and shows this one for the duration. */
    void showMessage(Kind kind, const QString &title, const QString &text, std::chrono::milliseconds duration);
    Q_INVOKABLE void closeMessage();

    /** Asks a question; true only when the confirm button was chosen. Questions are asked one at a time. */
    QCoro::Task<bool> confirm(QString text, QString title, QString confirmButtonText, QString cancelButtonText);
    /** The view's answer to the question on show: the confirm button, or any other way of closing it. */
    Q_INVOKABLE void answerConfirm(bool confirmed);

    bool messageVisible() const { return m_messageVisible; }
    QString messageKind() const;
    QString messageTitle() const { return m_messageTitle; }
    QString messageText() const { return m_messageText; }
    bool confirmVisible() const { return !m_questions.isEmpty(); }
    QString confirmTitle() const { return current().title; }
    QString confirmText() const { return current().text; }
    QString confirmButtonText() const { return current().confirmButtonText; }
    QString cancelButtonText() const { return current().cancelButtonText; }

Q_SIGNALS:
    void messageChanged();
    void confirmChanged();

private:
    struct Question {
        QString text, title, confirmButtonText, cancelButtonText;
        Completer<bool> answer;
    };
    const Question &current() const;

    bool m_messageVisible = false;
    Kind m_messageKind = Kind::Info;
    QString m_messageTitle;
    QString m_messageText;
    QTimer m_messageTimer;
    QList<Question> m_questions;
};
