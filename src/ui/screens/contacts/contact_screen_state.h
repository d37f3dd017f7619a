#pragma once

#include "services/utils/geo_position.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>

#include <functional>
#include <optional>

/** Which screens that the details screen leads to are part of this build. */
struct ContactScreenEntries {
    bool remoteLogin = false;
    bool telemetry = false;
    bool map = false;
};

/** Opens one stored contact's details, actions and tools. */
class ContactScreen
{
public:
    ContactScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey);

    /** Replaces MapScreen::open for "View on Map" while set (tests record the opening). */
    using MapOpener = std::function<void(GeoPosition centre, double zoom)>;
    static void setMapOpener(MapOpener opener);
    static const MapOpener &mapOpener();
    static ContactScreenEntries availableEntries();

    /** The action cards of a type, in order; without a row none. */
    static QStringList cardsFor(std::optional<qint64> type, const ContactScreenEntries &entries);
    /** The "Extra Tools" rows of a type, in order; without a row those that need none. */
    static QStringList toolRowsFor(std::optional<qint64> type, const ContactScreenEntries &entries);
    /** "lat, lon" in degrees, whole numbers with ".0". */
    static QString positionText(const Contact &contact);
};

/**
 * The details screen follows the stored row live; a deleted row leaves the last one shown. Every
 * action that talks to the radio reports its own result; the favourite card ignores taps while an
 * update runs, the favourite row does not.
 */
class ContactScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY contactChanged)
    Q_PROPERTY(bool hasContact READ hasContact NOTIFY contactChanged)
    Q_PROPERTY(int contactType READ contactType NOTIFY contactChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY contactChanged)
    Q_PROPERTY(QString shortKey READ shortKey NOTIFY contactChanged)
    Q_PROPERTY(QString publicKeyText READ publicKeyText NOTIFY contactChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY contactChanged)
    Q_PROPERTY(QString distanceText READ distanceText NOTIFY contactChanged)
    Q_PROPERTY(QString typeText READ typeText NOTIFY contactChanged)
    Q_PROPERTY(QString lastAdvertLabel READ lastAdvertLabel NOTIFY contactChanged)
    Q_PROPERTY(QString lastAdvertText READ lastAdvertText NOTIFY contactChanged)
    Q_PROPERTY(QString hopsText READ hopsText NOTIFY contactChanged)
    Q_PROPERTY(QString outPathText READ outPathText NOTIFY contactChanged)
    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY contactChanged)
    Q_PROPERTY(QStringList cards READ cards NOTIFY contactChanged)
    Q_PROPERTY(QStringList toolRows READ toolRows NOTIFY contactChanged)
    Q_PROPERTY(bool isPinging READ isPinging NOTIFY busyChanged)
    Q_PROPERTY(bool isUpdatingFavourite READ isUpdatingFavourite NOTIFY busyChanged)

public:
    explicit ContactScreenState(QObject *parent = nullptr);

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    const std::optional<Contact> &contact() const { return m_contact; }
    bool hasContact() const { return m_contact.has_value(); }
    int contactType() const { return m_contact ? int(m_contact->type) : 0; }
    QString displayName() const;
    QString shortKey() const;
    QString publicKeyText() const { return m_publicKeyText; }
    QString positionText() const { return m_positionText; }
    QString distanceText() const { return m_distanceText; }
    QString typeText() const;
    QString lastAdvertLabel() const;
    QString lastAdvertText() const { return m_lastAdvertText; }
    QString hopsText() const { return m_hopsText; }
    QString outPathText() const { return m_outPathText; }
    bool isFavourite() const { return m_contact && (m_contact->flags & 1); }
    QStringList cards() const;
    QStringList toolRows() const;
    bool isPinging() const { return m_isPinging; }
    bool isUpdatingFavourite() const { return m_favouriteUpdates > 0; }

    /** A delivery of the watched row; none (deleted) keeps the last. */
    void onContact(const std::optional<Contact> &contact);

    QCoro::Task<> toggleFavouriteFromCard();
    QCoro::Task<> toggleFavouriteFromRow();
    QCoro::Task<> ping();
    QCoro::Task<> remove();
    QCoro::Task<> forgetPosition();
    QCoro::Task<> viewOnMap();
    /** The login of a repeater, room server or sensor, by type. */
    void openManagement();
    /** The telemetry screen; a repeater's through its login first. */
    void openTelemetry();

    /** Runs the named card or row ("Message", "Favourite", "Ping (Zero Hop)", ...). */
    Q_INVOKABLE void cardPressed(const QString &card);
    Q_INVOKABLE void toolRowPressed(const QString &row);
    Q_INVOKABLE void avatarPressed();
    /** Path finding for the contact as stored. */
    Q_INVOKABLE void avatarLongPressed();
    Q_INVOKABLE void renamePressed();
    Q_INVOKABLE void copyKeyPressed();
    Q_INVOKABLE void copyPositionPressed();
    Q_INVOKABLE void forgetPositionPressed();
    Q_INVOKABLE void resetPathPressed();
    Q_INVOKABLE void editPathPressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void contactChanged();
    void busyChanged();

private:
    QCoro::Task<> updateFavourite();

    QByteArray m_publicKey;
    std::optional<Contact> m_contact;
    Subscription m_subscription;
    QString m_publicKeyText;
    QString m_positionText;
    QString m_distanceText;
    QString m_lastAdvertText;
    QString m_hopsText;
    QString m_outPathText;
    bool m_isPinging = false;
    int m_favouriteUpdates = 0;
};
