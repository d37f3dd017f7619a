#pragma once

#include "store/database/channel_tables.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** How a caller sets up the create-channel form; every flag absent counts as off. */
struct CreateChannelOptions {
    std::optional<QString> name;
    std::optional<QByteArray> channelSecret;
    std::optional<bool> showNameInput;
    std::optional<bool> showSecretInput;
    std::optional<bool> generateSecretKey;
    std::optional<bool> isHashtagChannel;
    std::optional<bool> autoCreateChannel;
    std::optional<bool> readOnlyName;
    /** An AppIcon name. */
    QString icon;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> helpText;
    std::optional<QString> buttonText;
};

/** Opens the one form that puts a channel on the radio. */
class CreateChannelScreen
{
public:
    CreateChannelScreen() = delete;
    static QString routeName();
    /** Completes with the added channel, or none when the form was closed another way. */
    static QCoro::Task<std::optional<Channel>> open(CreateChannelOptions options);
};

/**
 * The form's name and secret and its create action: the checks in order, a secret already stored
 * refused, then RequestManager::addChannel; on success the screen closes with the new row. In hashtag
 * mode the secret follows the name on every change. The view passes the options as it opens and calls
 * setUp once they are all set.
 */
class CreateChannelScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString secretText READ secretText WRITE setSecretText NOTIFY changed)
    /** The caller's secret as hex, given before setUp. */
    Q_PROPERTY(QString channelSecretHex MEMBER m_channelSecretHex NOTIFY changed)
    Q_PROPERTY(bool generateSecretKey MEMBER m_generateSecretKey NOTIFY changed)
    Q_PROPERTY(bool isHashtagChannel MEMBER m_isHashtagChannel NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    explicit CreateChannelScreenState(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString secretText() const { return m_secretText; }
    void setSecretText(const QString &text);
    bool isLoading() const { return m_isLoading; }
    static int maxNameLength();

    void setChannelSecret(const QByteArray &secret) { m_channelSecretHex = QString::fromLatin1(secret.toHex()); }
    void setGenerateSecretKey(bool on) { m_generateSecretKey = on; }
    void setHashtagChannel(bool on) { m_isHashtagChannel = on; }

    /** The opening steps: given secret, a fresh one, then in hashtag mode "#" or the given name's key. */
    Q_INVOKABLE void setUp();

    /** Checks, refuses a stored secret, adds; one at a time, a second call while one runs does nothing. */
    QCoro::Task<> create();
    Q_INVOKABLE void createPressed();

    /** What hashtag mode lets into the field: the parts of the text that match "#[a-z0-9-]*", joined. */
    Q_INVOKABLE static QString filterHashtagInput(const QString &text);

    struct Refusal {
        QString text;
        QString title;
    };
    /** The first check the name and secret text fail, in the form's order, or none. */
    static std::optional<Refusal> check(const QString &trimmedName, const QString &secretText, bool hashtag);

Q_SIGNALS:
    void changed();

private:
    QString m_name;
    QString m_secretText;
    QString m_channelSecretHex;
    bool m_generateSecretKey = false;
    bool m_isHashtagChannel = false;
    bool m_isLoading = false;
    bool m_watching = false;
};
