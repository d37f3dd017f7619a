/*
 * Lets QML open a link through a singleton whose invokable needs no instance in C++.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

/** NavigationUtil::openUrl for the views. */
class LinkOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit LinkOpener(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static void openUrl(const QUrl &url);
};
