#pragma once

#include "radio/packets/remote_records.h"
#include "store/database/contact_tables.h"
#include "store/database/database.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantMap>

#include <optional>

/** One user of a node's access list, named after the own radio or a stored contact where one matches. */
struct AccessControlListItem {
    AccessListItem item;
    /** 1 chat, 2 repeater, 3 room server, 4 sensor; -1 when no stored contact matched. */
    qint64 contactType = -1;
    QString name;
    /** Absent when no stored contact matched. */
    std::optional<QByteArray> publicKey;
};

/** What the add-user screen hands back. */
struct AccessControlResult {
    qint64 contactType = 1;
    QString name;
    QByteArray publicKey;
    AclPermissions permissions;

    QVariantMap toVariant() const;
    static std::optional<AccessControlResult> fromVariant(const QVariant &value);
};

/** What the access list does with its rows. */
namespace AccessControlRows {
/** By display name in lower case, ascending; equal names keep their order. */
void sortByName(QList<AccessControlListItem> &rows);
/** Every row with the result's full key removed, then the result's row appended. */
QList<AccessControlListItem> merged(QList<AccessControlListItem> rows, const AccessControlResult &result);
/** "setperm " + the key or prefix as lower-case hex + " " + the value. */
QString setPermCommand(const QByteArray &keyOrPrefix, int value);
} // namespace AccessControlRows

class AccessControlScreen
{
public:
    AccessControlScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey);
};

/**
 * A node's access list: fetched once at opening (then on a pull, "Retry" or an edit's end), each
 * entry named, revoked after a question with a spinner of its own, and edited or added through the
 * add-user screen. AccessControlScreen.qml lays it out.
 */
class AccessControlScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY openingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY contactChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /** "loading", "failed", "empty" or "rows". */
    Q_PROPERTY(QString view READ view NOTIFY changed)
    /** "key", "name", "contactType", "detailText", "canEdit", "revoking". */
    Q_PROPERTY(RowsModel *rows READ rows CONSTANT)

public:
    explicit AccessControlScreenState(QObject *parent = nullptr);

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    QString subtitle() const;
    bool loading() const { return m_loading; }
    QString view() const;
    RowsModel *rows() { return &m_rowsModel; }
    /** Absent until the first fetch succeeds. */
    const std::optional<QList<AccessControlListItem>> &items() const { return m_items; }
    bool isRevoking(const QByteArray &prefix) const { return m_revoking.contains(prefix); }

    QCoro::Task<> getAccessList();
    /** Opens the add-user screen (once the node's row is known) and merges what it hands back. */
    QCoro::Task<> editContactPermissions(QString name, QByteArray publicKey, qint64 contactType,
                                         std::optional<AclPermissions> aclPermissions);
    QCoro::Task<> revokeAccess(AccessControlListItem row);
    /** The chat contacts' picker; the choice is added as a new user. */
    QCoro::Task<> addUser();

    Q_INVOKABLE void refreshPressed();
    Q_INVOKABLE void addPressed();
    /** A row's tap and its "Edit": only rows with a full key. */
    Q_INVOKABLE void editPressed(int row);
    Q_INVOKABLE void revokePressed(int row);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void openingChanged();
    void contactChanged();
    void changed();

private:
    void redraw();
    void setLoading(bool loading);

    QByteArray m_publicKey;
    std::optional<Contact> m_node;
    Subscription m_nodeSubscription;
    bool m_loading = false;
    std::optional<QList<AccessControlListItem>> m_items;
    QList<QByteArray> m_revoking;
    RowsModel m_rowsModel;
    ScreenClosing m_closing;
};

/** What the add-user screen opens with. */
struct AddUserOpening {
    Contact node;
    QByteArray publicKey;
    qint64 contactType = 1;
    QString name;
    std::optional<AclPermissions> permissions;
};

class AccessControlAddUserScreen
{
public:
    AccessControlAddUserScreen() = delete;
    static QString routeName();
    /** Completes with an AccessControlResult map once a reply came, or with none when the user left. */
    static QCoro::Task<std::optional<QVariant>> open(AddUserOpening opening);
};

/** One user's role and alerts on a node; the save closes the screen on any reply. */
class AccessControlAddUserScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int ticket READ ticket WRITE setTicket NOTIFY openingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY openingChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY openingChanged)
    Q_PROPERTY(int userType READ userType NOTIFY openingChanged)
    Q_PROPERTY(QString shortKey READ shortKey NOTIFY openingChanged)
    Q_PROPERTY(bool showAlerts READ showAlerts NOTIFY openingChanged)
    /** 1 read only, 2 read/write, 3 admin. */
    Q_PROPERTY(int role READ role WRITE setRole NOTIFY changed)
    Q_PROPERTY(bool alertsLo READ alertsLo WRITE setAlertsLo NOTIFY changed)
    Q_PROPERTY(bool alertsHi READ alertsHi WRITE setAlertsHi NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    explicit AccessControlAddUserScreenState(QObject *parent = nullptr);

    int ticket() const { return m_ticket; }
    void setTicket(int ticket);
    void open(const AddUserOpening &opening);
    QString subtitle() const;
    QString userName() const { return m_opening.name; }
    int userType() const { return int(m_opening.contactType); }
    QString shortKey() const;
    /** Only a sensor has alerts. */
    bool showAlerts() const;
    int role() const { return m_role; }
    void setRole(int role);
    bool alertsLo() const { return m_alertsLo; }
    void setAlertsLo(bool on);
    bool alertsHi() const { return m_alertsHi; }
    void setAlertsHi(bool on);
    bool saving() const { return m_saving; }
    AclPermissions permissions() const { return AclPermissions::fromValues(m_role, m_alertsHi, m_alertsLo); }

    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();

Q_SIGNALS:
    void openingChanged();
    void changed();

private:
    int m_ticket = -1;
    AddUserOpening m_opening;
    int m_role = 1;
    bool m_alertsLo = false;
    bool m_alertsHi = false;
    bool m_saving = false;
    ScreenClosing m_closing;
};
