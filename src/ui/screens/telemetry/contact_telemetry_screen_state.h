#pragma once

#include "radio/telemetry/cayenne_lpp.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

/** Opens the telemetry of a remote node, or of the own radio ("My Telemetry"). */
class ContactTelemetryScreen
{
public:
    ContactTelemetryScreen() = delete;
    static QString routeName();
    /**
     * Pushes the screen; completes when it closes. `isSelf` asks the own radio, whose public key
     * (from the current self info) is `publicKey`; otherwise `publicKey` is the remote node's.
     */
    static QCoro::Task<std::optional<QVariant>> open(bool isSelf, QByteArray publicKey);
};

/** How one channel's values read on the telemetry screen. */
namespace TelemetryLines {
struct Line {
    QString label;
    QString value;
    QString icon;
    /** The battery icon's bars (0 to 7) on a voltage line, else -1. */
    int batteryBars = -1;
    /** What the line's copy button copies; empty when it has none. */
    QString copyText{};
    bool operator==(const Line &) const = default;
};

/** Volts as the battery's millivolts, rounded so that 4.02 V is 4020 mV as the home screen reads it. */
int milliVoltsOf(double volts);
/** The lines of one channel, in the screen's fixed order of types. */
QList<Line> linesFor(const CayenneLppTelemetry &telemetry, int channel);
/** The channel menu: 1 always first, then the telemetry's other channels ascending. */
QList<int> menuChannels(const CayenneLppTelemetry &telemetry);
/** The GPS value of a channel when both of its coordinates are non-zero. */
std::optional<LatLonAlt> placedPosition(const CayenneLppTelemetry &telemetry, int channel);
} // namespace TelemetryLines

/**
 * One node's telemetry: one request at a time (ticks and presses during a request are dropped),
 * the counted failures, the selected channel's lines and map, the own auto-update timer and the
 * stored contact moved to the position a remote node reports. ContactTelemetryScreen.qml lays it out.
 */
class ContactTelemetryScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool isSelf READ isSelf WRITE setIsSelf NOTIFY changed)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasTelemetry READ hasTelemetry NOTIFY changed)
    /** "loading", "empty" or "telemetry". */
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString emptyIconColour READ emptyIconColour NOTIFY changed)
    Q_PROPERTY(bool showsChannelMenu READ showsChannelMenu NOTIFY changed)
    Q_PROPERTY(QStringList channelLabels READ channelLabels NOTIFY changed)
    Q_PROPERTY(int selectedChannel READ selectedChannel NOTIFY changed)
    Q_PROPERTY(int selectedChannelIndex READ selectedChannelIndex NOTIFY changed)
    /** Maps of "label", "value", "icon", "batteryBars" and "copyText". */
    Q_PROPERTY(QVariantList lines READ lineMaps NOTIFY changed)
    Q_PROPERTY(bool hasMap READ hasMap NOTIFY changed)
    Q_PROPERTY(double mapLatitude READ mapLatitude NOTIFY changed)
    Q_PROPERTY(double mapLongitude READ mapLongitude NOTIFY changed)
    /** The MapTileLayer fields as a map; this screen's own choice, never stored. */
    Q_PROPERTY(QVariant tileLayer READ tileLayerValue WRITE setTileLayerValue NOTIFY tileLayerChanged)
    Q_PROPERTY(bool autoUpdate READ autoUpdate NOTIFY changed)
    Q_PROPERTY(int consecutiveFailures READ consecutiveFailures NOTIFY changed)
    Q_PROPERTY(QString autoUpdateTitle READ autoUpdateTitle CONSTANT)

public:
    static constexpr int updateIntervalSeconds = 10;
    static constexpr int attemptsShown = 10;

    explicit ContactTelemetryScreenState(QObject *parent = nullptr);
    ~ContactTelemetryScreenState() override;

    bool isSelf() const { return m_isSelf; }
    void setIsSelf(bool self);
    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    const std::optional<Contact> &contact() const { return m_contact; }
    QString title() const;
    QString subtitle() const;
    bool loading() const { return m_loading; }
    bool hasTelemetry() const { return m_telemetry.has_value(); }
    const std::optional<CayenneLppTelemetry> &telemetry() const { return m_telemetry; }
    QString view() const;
    QString emptyTitle() const;
    QString emptyText() const;
    QString emptyIcon() const;
    QString emptyIconColour() const;
    bool showsChannelMenu() const { return m_telemetry && !m_telemetry->getChannels().isEmpty(); }
    QStringList channelLabels() const;
    int selectedChannel() const { return m_selectedChannel; }
    int selectedChannelIndex() const;
    QList<TelemetryLines::Line> lines() const;
    QVariantList lineMaps() const;
    bool hasMap() const { return mapPosition().has_value(); }
    double mapLatitude() const { return mapPosition() ? mapPosition()->latitude : 0; }
    double mapLongitude() const { return mapPosition() ? mapPosition()->longitude : 0; }
    QVariant tileLayerValue() const { return m_tileLayer; }
    void setTileLayerValue(const QVariant &layer);
    bool autoUpdate() const { return m_autoUpdateTimer != nullptr; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    static QString autoUpdateTitle();
    /** "Updated: " and the age of the last success (or of the opening), with the attempt while failing. */
    Q_INVOKABLE QString autoUpdateStatus() const;
    const QDateTime &lastUpdated() const { return m_lastUpdated; }

    /** One request, unless one is running; completes when it and its messages have ended. */
    QCoro::Task<> load();
    /** Creates the timer, forgets the failures and loads at once; nothing while running. */
    Q_INVOKABLE void startAutoUpdate();
    Q_INVOKABLE void stopAutoUpdate();

    Q_INVOKABLE void refreshPressed();
    Q_INVOKABLE void toggleAutoUpdatePressed();
    Q_INVOKABLE void selectChannelAt(int index);
    Q_INVOKABLE void copyPositionPressed(const QString &text);
    /** The window was minimised or hidden: auto update stops and stays off. */
    Q_INVOKABLE void applicationPaused();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void tileLayerChanged();
    /** A request has ended, its failure message (if any) handed to the dialogs. */
    void loadEnded();

private:
    std::optional<LatLonAlt> mapPosition() const;
    void onContact(const std::optional<Contact> &contact);
    /** Only a stored contact is moved; the own radio never comes here. */
    static QCoro::Task<> moveContact(QByteArray publicKey, LatLonAlt position);
    QCoro::Task<> reportFailure(std::exception_ptr failure, bool autoUpdateStopped);

    bool m_isSelf = false;
    QByteArray m_publicKey;
    std::optional<Contact> m_contact;
    Subscription m_subscription;
    bool m_loading = false;
    QVariant m_tileLayer;
    int m_selectedChannel = 1;
    std::optional<CayenneLppTelemetry> m_telemetry;
    QDateTime m_lastUpdated;
    std::unique_ptr<QTimer> m_autoUpdateTimer;
    int m_consecutiveFailures = 0;
    ScreenClosing m_closing;
};
