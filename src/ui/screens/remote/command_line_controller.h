#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>

/**
 * Lets a management screen put a text into its command line's input. Its action does nothing until
 * a command line takes it over; a later command line given the same controller takes it over.
 */
class CommandLineController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the management screen")

public:
    using Action = std::function<void(const QString &)>;

    explicit CommandLineController(QObject *parent = nullptr) : QObject(parent) {}

    void setAction(Action action) { m_action = std::move(action); }
    Q_INVOKABLE void setCommandText(const QString &text)
    {
        if (m_action)
            m_action(text);
    }

private:
    Action m_action;
};
