#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

/** What ContactAvatar.qml draws: the background colour and either the initials or the type's icon. */
class ContactAvatarUtil : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    /** Grey 600, behind a contact without a name. */
    static constexpr quint32 unnamedColour = 0xFF757575;

    explicit ContactAvatarUtil(QObject *parent = nullptr) : QObject(parent) {}

    /** The name colour of the type; grey 600 for an empty name. */
    Q_INVOKABLE static QColor backgroundColour(int type, const QString &name);
    /** The initials to show, or empty when the type's icon shows instead. */
    Q_INVOKABLE static QString initials(int type, const QString &name, bool showContactInitials);
    /** Whether those initials are an emoji, which is drawn larger than letters to read as large. */
    Q_INVOKABLE static bool isEmoji(const QString &initials);
    /** The icon of the type, by its AppIcon name. */
    Q_INVOKABLE static QString iconName(int type);
};
