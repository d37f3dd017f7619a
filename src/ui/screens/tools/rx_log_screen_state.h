#pragma once

#include "store/database/database.h"
#include "ui/screens/tools/rx_log_rows.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

/** Opens the live receive log. */
class RxLogScreen
{
public:
    RxLogScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * The receive log while its screen is open: the logger's list as it grows, the connection state and
 * the stored channels (of the database open at opening) for decrypting channel messages; copy, save
 * and clear. The log itself belongs to RxMemoryLogger and outlives the screen.
 */
class RxLogScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RxLogModel *model READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)
    /** "Showing 3 Packets". */
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY entriesChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)

public:
    explicit RxLogScreenState(QObject *parent = nullptr);

    RxLogModel *model() { return &m_model; }
    int count() const { return m_model.rowCount(); }
    QString subtitle() const;
    bool isConnected() const { return m_connected; }

    /** The entries as a JSON array, oldest first, indented two spaces; "[]" when empty. */
    QString formatLogs() const;
    /** "quorvane_rxlog_" + the local time as yyyyMMdd_HHmmss + ".json". */
    static QString suggestedFileName(const QDateTime &localTime);

    QCoro::Task<> copyLogs();
    QCoro::Task<> saveLogs();
    QCoro::Task<> clearLogs();
    Q_INVOKABLE void copyPressed();
    Q_INVOKABLE void savePressed();
    Q_INVOKABLE void clearPressed();
    /** The row's raw packet as lower-case hex. */
    Q_INVOKABLE void copyHexPressed(int row);

Q_SIGNALS:
    /** Before a published list replaces the rows: the view notes whether it is at its end. */
    void entriesAboutToChange();
    /** After: the view follows the end when it was there. */
    void entriesChanged();
    void connectedChanged();

private:
    RxLogModel m_model;
    bool m_connected = false;
    Subscription m_channels;
};
