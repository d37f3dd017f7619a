#pragma once

#include "radio/connection/connection.h"
#include "radio/event_emitter.h"
#include "radio/packets/pushes.h"
#include "store/database/database.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"

#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

/** Opens the tool that asks the nodes in direct range to identify themselves. */
class DiscoverNodesScreen
{
public:
    DiscoverNodesScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** One answer to a discovery request. */
struct DiscoveredNode {
    int contactType = 0;
    /** The node's public key, or only a prefix of it. */
    QByteArray keyBytes;
    /** dB, as the node heard the request. */
    double requestSnr = 0;
    /** dB, as the own radio heard the answer. */
    double replySnr = 0;
    bool operator==(const DiscoveredNode &) const = default;
};

/**
 * The node discovery tool while its screen is open: one control-data listener on the connection of the
 * opening, each request's tag, its answers in order of arrival (a node answering twice is listed twice)
 * and the adds that run. A request shows itself busy for 30 s; answers carrying its tag are listed for
 * as long as the screen stays open, until the next request.
 */
class DiscoverNodesScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool supported READ isSupported NOTIFY changed)
    Q_PROPERTY(bool discovering READ isDiscovering NOTIFY changed)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY changed)
    /** "2 Repeaters Discovered". */
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    /**
     * Rows with contactType, rowTitle, keyText, requestSnr, replySnr, requestSnrText ("↑ 7.0dB"),
     * replySnrText ("↓ -2.25dB"), added, busy.
     */
    Q_PROPERTY(RowsModel *rows READ rows CONSTANT)

public:
    static constexpr std::chrono::seconds discoveryDuration{30};

    explicit DiscoverNodesScreenState(QObject *parent = nullptr);
    ~DiscoverNodesScreenState() override;

    bool isSupported() const { return m_supported; }
    bool isDiscovering() const { return m_discovering; }
    int resultCount() const { return int(m_results.size()); }
    int requestedType() const { return m_requestedType; }
    uint32_t tag() const { return m_tag; }
    const QList<DiscoveredNode> &results() const { return m_results; }
    RowsModel *rows() { return &m_rows; }
    QString bannerText() const;
    QString emptyTitle() const;
    QString emptyMessage() const;

    /** "Repeaters"/"Repeater", "Sensors"/"Sensor", else "Nodes"/"Node". */
    static QString getDiscoveringLabelForContactType(int type, bool plural);
    /** A stored contact's custom or advert name, else a heard node's advert name, for exactly these key bytes. */
    std::optional<QString> getContactName(const QByteArray &keyBytes) const;
    /** "Repeater 1a2b" and the like, from the key bytes there are. */
    static QString getUnknownContactLabel(const DiscoveredNode &node);
    bool hasAddedContact(const QByteArray &keyBytes) const;
    /** "<" four bytes "..." four bytes ">", or a key under four bytes whole. */
    static QString keyText(const QByteArray &keyBytes);

    QCoro::Task<> discoverNodes(int contactType);
    void onControlData(const ControlDataPush &push);
    QCoro::Task<> addDiscoveredNode(int row);
    QCoro::Task<> clear();
    QCoro::Task<> openRow(int row);

    Q_INVOKABLE void discoverPressed(int contactType);
    Q_INVOKABLE void refreshPressed();
    Q_INVOKABLE void addPressed(int row);
    Q_INVOKABLE void clearPressed();
    Q_INVOKABLE void rowTapped(int row);
    Q_INVOKABLE void addedTapped();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> checkIfSupported();
    void startListening();
    void stopListening();
    void redraw();

    bool m_supported = true;
    bool m_discovering = false;
    int m_requestedType = 2;
    uint32_t m_tag = 0;
    QList<DiscoveredNode> m_results;
    QByteArrayList m_keysBeingAdded;
    QList<Contact> m_contacts;
    QList<DiscoveredContact> m_heardNodes;
    Subscription m_contactsSubscription;
    Subscription m_heardSubscription;
    QPointer<Connection> m_listenedConnection;
    EventListenerPtr m_listener;
    /** The running request's 30 s; a new request restarts it, so an earlier one never ends it. */
    QTimer m_discoveryTimer;
    RowsModel m_rows;
    ScreenClosing m_closing;
};
