#pragma once

#include <QObject>
#include <QQmlEngine>

/** The composer's key rule for the views. */
class ConversationKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ConversationKeys(QObject *parent = nullptr) : QObject(parent) {}
    /** Enter (Return) without Shift sends; Shift+Enter and the keypad's Enter add a line. */
    Q_INVOKABLE static bool isSubmitKey(int key, int modifiers);
};
