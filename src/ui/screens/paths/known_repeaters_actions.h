#pragma once

#include <QObject>
#include <QQmlEngine>

/** What a row of the known-repeaters sheet does when tapped. */
class KnownRepeatersActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit KnownRepeatersActions(QObject *parent = nullptr) : QObject(parent) {}
    /** Opens the contact's details above the sheet, which stays to come back to. */
    Q_INVOKABLE static void openContact(const QString &publicKeyHex);
};
