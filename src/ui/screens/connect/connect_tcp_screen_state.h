#pragma once

#include "store/objects/tcp_connection_history_entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <optional>

/** Opens the TCP connect screen. */
class ConnectTcpScreen
{
public:
    ConnectTcpScreen() = delete;
    static QString routeName();
    /** Completes with the screen's result: true once a connection was handed over. */
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * The TCP connect screen: host and port fields, the connection history, and one connect attempt at
 * a time. What must go on after the screen has closed (the hand-over, the history record on every
 * self-info answer) belongs to the connection's ConnectionHandover.
 */
class ConnectTcpScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
    /** Each entry a map of "name", "host", "port" and "address" (host:port). */
    Q_PROPERTY(QVariantList connectionHistory READ connectionHistoryList NOTIFY connectionHistoryChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString bannerText READ bannerText CONSTANT)

public:
    explicit ConnectTcpScreenState(QObject *parent = nullptr);

    bool isConnecting() const { return m_isConnecting; }
    QString host() const { return m_host; }
    void setHost(const QString &host);
    QString port() const { return m_port; }
    void setPort(const QString &port);
    const QList<TcpConnectionHistoryEntry> &connectionHistory() const { return m_connectionHistory; }
    QVariantList connectionHistoryList() const;
    static QString title() { return QStringLiteral("Connect via WiFi"); }
    static QString bannerText()
    {
        return QStringLiteral("TCP/WiFi connections are experimental. They will likely disconnect when the app is closed.");
    }

    /** The port field's default, then the last used host and port, then the history. */
    QCoro::Task<> initState();
    /** One attempt at a time; an empty host or a port that is not a number ends it silently. */
    QCoro::Task<> connectToRadio();
    /** A tap on a history card: its host and port into the fields, then connect (not while one runs). */
    QCoro::Task<> useHistoryEntry(int index);
    /** Asks first; on confirm the entry goes from the list and from the stored history. */
    QCoro::Task<> removeHistoryEntry(int index);

    Q_INVOKABLE void connectPressed();
    Q_INVOKABLE void historyEntryTapped(int index);
    Q_INVOKABLE void removePressed(int index);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void isConnectingChanged();
    void hostChanged();
    void portChanged();
    void connectionHistoryChanged();

private:
    void setIsConnecting(bool connecting);

    bool m_isConnecting = false;
    QString m_host;
    QString m_port;
    QList<TcpConnectionHistoryEntry> m_connectionHistory;
};
