#pragma once

#include "radio/connection/exchange_queue.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariantMap>

#include <optional>

/**
 * What the small settings screens of a remote node share: the node by key, its watched row for the
 * subtitle and the fetch button's label, and its text commands. Nothing is stored locally.
 */
class RemoteNodeScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY contactChanged)
    /** The node's display name: its custom name when set, else its advert name. */
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contactChanged)

public:
    explicit RemoteNodeScreenState(QObject *parent = nullptr);

    /** Pushes one of these screens' views with the node's key and further view properties. */
    static QCoro::Task<std::optional<QVariant>> push(const QString &view, const QString &routeName, const QByteArray &publicKey,
                                                     QVariantMap properties = {});

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    const QByteArray &publicKey() const { return m_publicKey; }
    QString subtitle() const;
    const std::optional<Contact> &contact() const { return m_contact; }
    void onContact(const std::optional<Contact> &contact);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void contactChanged();
    void changed();
    void keyboardDismissRequested();

protected:
    /**
     * Unless the flag is set: sets it, sends the commands one after another over the connection of the
     * moment and clears it. Gives their replies; none while busy, or after a failure, which it shows
     * (the commands after the failed one are not sent). A fetch ends with the screen and then shows
     * nothing; a change keeps its answers (AnswerKept), so its outcome is told after the screen closed.
     */
    QCoro::Task<std::optional<QStringList>> ask(QStringList commands, bool &flag, OnceTaken onceTaken);
    /** Shows a reply as a success message, or as an error when `success` is false. */
    static QCoro::Task<> showReply(QString reply, bool success);
    /** Shows a failure's text as an error message. */
    static QCoro::Task<> showFailure(std::exception_ptr failure);
    /** Sets a busy flag and tells the view. */
    void setBusy(bool &flag, bool on);

private:
    QByteArray m_publicKey;
    std::optional<Contact> m_contact;
    Subscription m_subscription;
    ScreenClosing m_closing;
};
