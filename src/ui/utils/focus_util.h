#pragma once

#include "ui/host/host_singleton.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>



/** Closes the on-screen keyboard by taking the focus from whatever field of the screen holds it. */
class FocusUtil : public QObject, public HostSingleton<FocusUtil>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit FocusUtil(QObject *parent) : QObject(parent) {}
    Q_INVOKABLE void dismissKeyboard(QQuickItem *context);
};
