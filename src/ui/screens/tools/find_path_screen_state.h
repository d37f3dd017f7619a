#pragma once

#include "radio/packets/records.h"
#include "store/database/contact_tables.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens path finding for a stored contact. */
class FindPathScreen
{
public:
    FindPathScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Contact contact);
};

/** One hop of a discovered path: its byte and the stored repeaters it may stand for, in store order. */
struct PathItem {
    quint8 hash = 0;
    QList<Contact> repeaters;
};

/**
 * Path finding: one discovery request to the contact, its outbound and return hops and the time
 * until the answer; then the outbound hops become the contact's path on the radio.
 */
class FindPathScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rowTicket READ rowTicket WRITE setRowTicket NOTIFY contactChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY contactChanged)
    Q_PROPERTY(int contactType READ contactType NOTIFY contactChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    /** The own radio's name, empty without self info. */
    Q_PROPERTY(QString ownName READ ownName NOTIFY changed)
    /** The own radio's name, or "<This Device>" without self info. */
    Q_PROPERTY(QString ownTitle READ ownTitle NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    Q_PROPERTY(QString thereText READ thereText NOTIFY changed)
    Q_PROPERTY(QString backText READ backText NOTIFY changed)
    /** Rows with hashText, rowTitle, hopText, knownText, ambiguous. */
    Q_PROPERTY(RowsModel *outbound READ outbound CONSTANT)
    Q_PROPERTY(RowsModel *inbound READ inbound CONSTANT)

public:
    explicit FindPathScreenState(QObject *parent = nullptr);

    int rowTicket() const { return m_ticket; }
    void setRowTicket(int ticket);
    void setContact(const Contact &contact);
    QString displayName() const;
    int contactType() const { return m_contact ? int(m_contact->type) : 1; }
    bool busy() const { return m_busy; }
    bool hasResult() const { return m_lastResponse.has_value(); }
    QString ownName() const;
    QString ownTitle() const;
    QString durationText() const { return QStringLiteral("Duration: %1ms").arg(m_duration); }
    QString thereText() const { return QStringLiteral("There: ") + getPathLabel(m_outbound.size()); }
    QString backText() const { return QStringLiteral("Back: ") + getPathLabel(m_inbound.size()); }
    RowsModel *outbound() { return &m_outboundRows; }
    RowsModel *inbound() { return &m_inboundRows; }
    const QList<PathItem> &outboundHops() const { return m_outbound; }
    const QList<PathItem> &returnHops() const { return m_inbound; }

    /** "Direct", "1 Hop", "2 Hops". */
    static QString getPathLabel(qsizetype hops);
    /** Each byte with the repeaters among the contacts (in their order) whose key begins with it. */
    static QList<PathItem> pathItemsOf(const QByteArray &hops, const QList<Contact> &contacts);
    /** The same with the stored contacts; none stored without an open database. */
    static QCoro::Task<QList<PathItem>> getPathList(QByteArray hops);

    /** One discovery; nothing while one runs. */
    QCoro::Task<> findPath();
    Q_INVOKABLE void findPressed();
    Q_INVOKABLE void openOutbound(int index);
    Q_INVOKABLE void openInbound(int index);

Q_SIGNALS:
    void contactChanged();
    void changed();

private:
    void setBusy(bool busy);
    void showHops();

    int m_ticket = 0;
    std::optional<Contact> m_contact;
    bool m_busy = false;
    qint64 m_duration = 0;
    std::optional<PathDiscoveryResponsePush> m_lastResponse;
    QList<PathItem> m_outbound;
    QList<PathItem> m_inbound;
    RowsModel m_outboundRows;
    RowsModel m_inboundRows;
    ScreenClosing m_closing;
};
