#pragma once

#include "store/database/contact_tables.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <optional>

/** Opens the screen that sets which of the own radio's telemetry a contact may receive. */
class ContactPermissionsScreen
{
public:
    ContactPermissionsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey);
};

/**
 * The three permission choices read from the radio's record of the contact and written back with the
 * stored contact's favourite bit; a failed read leaves them all "No".
 */
class ContactPermissionsScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY contactChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contactChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool base READ base WRITE setBase NOTIFY changed)
    Q_PROPERTY(bool location READ location WRITE setLocation NOTIFY changed)
    Q_PROPERTY(bool environment READ environment WRITE setEnvironment NOTIFY changed)

public:
    explicit ContactPermissionsScreenState(QObject *parent = nullptr);

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    QString subtitle() const;
    const std::optional<Contact> &contact() const { return m_contact; }
    void onContact(const std::optional<Contact> &contact);

    bool isLoading() const { return m_isLoading; }
    bool isSaving() const { return m_isSaving; }
    bool base() const { return m_base; }
    void setBase(bool on);
    bool location() const { return m_location; }
    void setLocation(bool on);
    bool environment() const { return m_environment; }
    void setEnvironment(bool on);
    /** Base 1, location 2, environment 4. */
    int permissionValue() const;

    /** Reads the three choices from the radio; at opening with the loading display. */
    QCoro::Task<> read(bool showLoading);
    /** Only once the row has arrived and the first read has ended; one at a time. */
    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void contactChanged();
    void changed();

private:
    void setFlag(bool &flag, bool on);

    QByteArray m_publicKey;
    std::optional<Contact> m_contact;
    Subscription m_subscription;
    bool m_isLoading = false;
    bool m_isSaving = false;
    bool m_base = false;
    bool m_location = false;
    bool m_environment = false;
};
