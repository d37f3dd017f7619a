#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the purge screen. */
class PurgeDataScreen
{
public:
    PurgeDataScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * Deletes the radio's contacts (all, or all but the favourites) from the radio and then from the
 * current identity's database, one after another. A purge whose screen closed runs on without it.
 */
class PurgeDataScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    /** Empty while there is none. */
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    explicit PurgeDataScreenState(QObject *parent = nullptr) : QObject(parent) {}

    bool isBusy() const { return m_busy; }
    QString statusText() const { return m_status.value_or(QString()); }

    QCoro::Task<> purgeContacts();
    Q_INVOKABLE void purgePressed();

Q_SIGNALS:
    void changed();
    /** Each status text as it is set. */
    void statusShown(const QString &status);

private:
    void setStatus(std::optional<QString> status);

    bool m_busy = false;
    std::optional<QString> m_status;
};
