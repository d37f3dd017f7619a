#pragma once

#include "store/database/contact_tables.h"
#include "store/database/database.h"
#include "ui/screens/rows_model.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <memory>
#include <optional>

/** Opens the heard nodes screen. */
class DiscoverScreen
{
public:
    DiscoverScreen() = delete;
    static QString routeName();
    /** A push: a Discover screen already on top stays as it is. */
    static QCoro::Task<> open();
};

/**
 * The heard nodes of the database open when the screen opened, most recently modified first: ordered,
 * searched, added to the radio's contacts one key at a time, selected by value and removed. The system
 * back action in selection mode only leaves selection mode. Adds and removals that are running when
 * the screen closes still finish in the radio and the store.
 */
class DiscoverScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(bool isSelectionMode READ isSelectionMode NOTIFY changed)
    Q_PROPERTY(QString selectionTitle READ selectionTitle NOTIFY changed)
    Q_PROPERTY(bool showAutoAddBanner READ showAutoAddBanner NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString order READ order WRITE setOrder NOTIFY changed)
    Q_PROPERTY(bool isOrdered READ isOrdered NOTIFY changed)
    /** "" while rows show or the nodes are still being read, else "noResults" or "noAdverts". */
    Q_PROPERTY(QString emptyState READ emptyState NOTIFY changed)
    /** Rows with key, publicKeyHex, name, contactType, shortKey, heardText, trailing, isAdding, isSelected. */
    Q_PROPERTY(RowsModel *rows READ rows CONSTANT)

public:
    explicit DiscoverScreenState(QObject *parent = nullptr);
    ~DiscoverScreenState() override;

    int tabIndex() const { return m_tabIndex; }
    bool isSelectionMode() const { return m_selectionMode; }
    QString selectionTitle() const { return QStringLiteral("%1 Selected").arg(m_selection.size()); }
    bool showAutoAddBanner() const;
    QString searchLabel() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString order() const { return m_order; }
    void setOrder(const QString &order);
    bool isOrdered() const { return m_order != QLatin1String("heard-recently"); }
    QString emptyState() const;
    RowsModel *rows() const { return m_rows; }
    const QList<DiscoveredContact> &shown() const { return m_shown; }
    const QList<DiscoveredContact> &selection() const { return m_selection; }
    const QList<QByteArray> &keysBeingAdded() const { return m_adding; }

    /** "Direct", "1 Hop", else the count and " Hops". */
    static QString formatAdvertPathHopsAway(qsizetype length);
    /** The time of the last change, then " • " and the hops only when the advert path is known. */
    static QString heardText(const DiscoveredContact &node);
    /** A copy sorted by the order ("heard-recently", "least-hops", "most-hops"). */
    static QList<DiscoveredContact> sortedNodes(QList<DiscoveredContact> nodes, const QString &order);
    /** The nodes whose lower-cased name or "<" + key hex + ">" holds the lower-cased text (not trimmed). */
    static QList<DiscoveredContact> searchedNodes(const QList<DiscoveredContact> &nodes, const QString &searchText);

    void onNodes(QList<DiscoveredContact> nodes);
    void onContacts(const QList<Contact> &contacts);

    QCoro::Task<> addDiscoveredContact(DiscoveredContact node);
    void toggleDiscoveredContactSelected(const DiscoveredContact &node);
    Q_INVOKABLE void exitContactMultiSelectMode();
    QCoro::Task<> removeSelection();
    QCoro::Task<> clearAll();
    /** The system back action: true when it only left selection mode. */
    bool handleBack();

    /** Leaves selection mode, then shows the tab. */
    Q_INVOKABLE void selectTab(int index);
    Q_INVOKABLE void rowTapped(int row);
    Q_INVOKABLE void rowLongPressed(int row);
    Q_INVOKABLE void addPressed(int row);
    Q_INVOKABLE void addedPressed();
    Q_INVOKABLE void removePressed();
    Q_INVOKABLE void clearAllPressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    /** Apart from changed, since the tab bar both sets and follows it. */
    void tabIndexChanged();
    /** A heard-nodes list was delivered and drawn. */
    void nodesDelivered();

private:
    void redraw();
    const DiscoveredContact *shownAt(int row) const;

    int m_tabIndex = 0;
    bool m_selectionMode = false;
    QList<DiscoveredContact> m_selection;
    QList<Contact> m_contacts;
    QList<DiscoveredContact> m_nodes;
    QList<DiscoveredContact> m_shown;
    QList<QByteArray> m_adding;
    /** From the removal's question to its end. */
    bool m_removing = false;
    QString m_order = QStringLiteral("heard-recently");
    QString m_searchText;
    RowsModel *m_rows;
    std::weak_ptr<Database> m_database;
    Subscription m_contactsSubscription;
    Subscription m_nodesSubscription;
    QMetaObject::Connection m_selfInfoChanges;
};
