#pragma once

#include "ui/screens/remote/remote_node_screen_state.h"

/** Opens the screen that reads and sets how often a node adverts by itself. */
class ChangeAdvertIntervalsScreen
{
public:
    ChangeAdvertIntervalsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey);
};

/**
 * The zero-hop ("advert.interval", minutes) and flood ("flood.advert.interval", hours) intervals, each
 * fetched and saved only when asked, each action with its own busy flag. A typed value is sent as it
 * is; the node's reply decides. ChangeAdvertIntervalsScreen.qml lays it out.
 */
class ChangeAdvertIntervalsScreenState : public RemoteNodeScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString zeroHopInput READ zeroHopInput WRITE setZeroHopInput NOTIFY changed)
    Q_PROPERTY(QString floodInput READ floodInput WRITE setFloodInput NOTIFY changed)
    Q_PROPERTY(bool isFetchingZeroHop READ isFetchingZeroHop NOTIFY changed)
    Q_PROPERTY(bool isSavingZeroHop READ isSavingZeroHop NOTIFY changed)
    Q_PROPERTY(bool isFetchingFlood READ isFetchingFlood NOTIFY changed)
    Q_PROPERTY(bool isSavingFlood READ isSavingFlood NOTIFY changed)

public:
    explicit ChangeAdvertIntervalsScreenState(QObject *parent = nullptr);

    QString zeroHopInput() const { return m_zeroHop.input; }
    void setZeroHopInput(const QString &text);
    QString floodInput() const { return m_flood.input; }
    void setFloodInput(const QString &text);
    bool isFetchingZeroHop() const { return m_zeroHop.fetching; }
    bool isSavingZeroHop() const { return m_zeroHop.saving; }
    bool isFetchingFlood() const { return m_flood.fetching; }
    bool isSavingFlood() const { return m_flood.saving; }

    QCoro::Task<> getAdvertInterval();
    QCoro::Task<> setAdvertInterval();
    QCoro::Task<> getFloodAdvertInterval();
    QCoro::Task<> setFloodAdvertInterval();
    Q_INVOKABLE void getAdvertIntervalPressed();
    Q_INVOKABLE void setAdvertIntervalPressed();
    Q_INVOKABLE void getFloodAdvertIntervalPressed();
    Q_INVOKABLE void setFloodAdvertIntervalPressed();

private:
    struct Interval {
        QString setting;
        QString input{};
        bool fetching = false;
        bool saving = false;
    };
    void setInput(Interval &interval, const QString &text);
    QCoro::Task<> fetch(Interval &interval);
    QCoro::Task<> store(Interval &interval);

    Interval m_zeroHop{.setting = QStringLiteral("advert.interval")};
    Interval m_flood{.setting = QStringLiteral("flood.advert.interval")};
};
