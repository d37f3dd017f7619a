#pragma once

#include "radio/packets/remote_records.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <optional>

/** The rows of a node's status block as the status tabs show them. */
namespace RemoteStatusRows {
struct Row {
    QString label;
    QString value;
    /** The row ends in a help button (the login clock). */
    bool hasHelp = false;
    bool operator==(const Row &) const = default;
};
/** Percentage, "% / ", volts with two decimals and "v". */
QString battery(int milliVolts);
/** Quarter dB as dB with one decimal, a half rounded away from zero. */
QString snr(int quarterDb);
QString noiseFloor(int noiseFloor);
/** With the clock row when the clock at login is known. */
QList<Row> repeater(const RepeaterStats &stats, std::optional<qint64> clockAtLogin);
QList<Row> room(const RoomStats &stats);
} // namespace RemoteStatusRows

/**
 * The status tab of a repeater or room server: requests the node's status only when asked (the
 * repeater also at opening with auto fetch on), three attempts each, and keeps the last answer.
 * RemoteStatusTab.qml lays it out.
 */
class RemoteStatusTabState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool isRoom READ isRoom WRITE setIsRoom NOTIFY changed)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY changed)
    /** Unix seconds, or -1 when unknown. */
    Q_PROPERTY(double remoteClock READ remoteClockValue WRITE setRemoteClockValue NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasStats READ hasStats NOTIFY changed)
    /** "loading", "unavailable", "request" or "stats". */
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString emptyButton READ emptyButton NOTIFY changed)
    /** Maps of "label", "value" and "hasHelp". */
    Q_PROPERTY(QVariantList rows READ rowMaps NOTIFY changed)

public:
    explicit RemoteStatusTabState(QObject *parent = nullptr);

    bool isRoom() const { return m_isRoom; }
    void setIsRoom(bool room);
    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    double remoteClockValue() const { return m_clock ? double(*m_clock) : -1.0; }
    void setRemoteClockValue(double clock);
    bool busy() const { return m_busy; }
    bool hasStats() const { return m_repeaterStats || m_roomStats; }
    bool autoFetch() const { return m_autoFetch; }
    /** Whether the repeater's opening read of the auto-fetch setting (and any request it started) has ended. */
    bool openingDone() const { return m_openingDone; }
    QString view() const;
    QString emptyTitle() const;
    QString emptyText() const;
    QString emptyButton() const;
    QList<RemoteStatusRows::Row> rows() const;
    QVariantList rowMaps() const;

    /** Nothing while a request runs. */
    QCoro::Task<> request();
    Q_INVOKABLE void requestPressed();
    Q_INVOKABLE void clockHelpPressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    /** A request has ended, however it ended. */
    void requestEnded();

private:
    QCoro::Task<> openingFetch();

    bool m_isRoom = false;
    QByteArray m_publicKey;
    std::optional<qint64> m_clock;
    bool m_busy = false;
    bool m_requested = false;
    bool m_autoFetch = false;
    bool m_openingDone = false;
    std::optional<RepeaterStats> m_repeaterStats;
    std::optional<RoomStats> m_roomStats;
    ScreenClosing m_closing;
};
