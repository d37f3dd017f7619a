#pragma once

#include "store/database/contact_tables.h"
#include "store/database/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <functional>
#include <memory>

/** What the opener of the contact selector asks for. */
struct ContactSelectorRequest {
    QString title;
    bool multiSelect = false;
    QList<qint64> allowedTypes;
    QList<qint64> initiallyShownTypes;
    /** Single mode: the tapped contact, after the screen has closed. */
    std::function<void(const Contact &)> onContactSelected;
    /** Multi mode: the chosen contacts in the order ticked, possibly none, after the screen has closed. */
    std::function<void(const QList<Contact> &)> onContactsSelected;
    QString emptyIconName = QStringLiteral("sensors");
    QString emptyTitle;
    QString emptyMessage;
};

/** Opens the full-screen picker of stored contacts; the choice arrives through the request's callbacks. */
class ContactSelectorBottomSheet
{
public:
    ContactSelectorBottomSheet() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(ContactSelectorRequest request);
};

/**
 * The selector's rows: the stored contacts of the allowed types by lower-cased display name, passed
 * through the type filters (sensors never) and the search (name or key hex). Chosen contacts are
 * followed by key, so a row that changes while the screen is open stays chosen with its new values.
 */
class ContactSelectorState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(int requestTicket READ requestTicket WRITE setRequestTicket NOTIFY requestChanged)
    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    Q_PROPERTY(bool multiSelect READ multiSelect NOTIFY requestChanged)
    Q_PROPERTY(QString emptyIconName READ emptyIconName NOTIFY requestChanged)
    Q_PROPERTY(QVariantList filterEntries READ filterEntries NOTIFY listChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    /** The first read of the contacts has come (at once without a database): an empty list means none. */
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(QStringList chosenKeys READ chosenKeys NOTIFY chosenChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY listChanged)
    Q_PROPERTY(bool emptyIsSearch READ emptyIsSearch NOTIFY listChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY listChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)

public:
    explicit ContactSelectorState(QObject *parent = nullptr);

    int requestTicket() const { return m_ticket; }
    void setRequestTicket(int ticket);
    void setRequest(ContactSelectorRequest request);

    QString title() const { return m_request.title; }
    bool multiSelect() const { return m_request.multiSelect; }
    QString emptyIconName() const { return m_request.emptyIconName; }
    /** One entry per allowed type among 1 to 3: label, type and whether its filter is on. */
    QVariantList filterEntries() const;
    QVariantList rows() const;
    bool loaded() const { return m_loaded; }
    /** The chosen contacts' keys in hex; a tick changes only these, so the list keeps its place. */
    QStringList chosenKeys() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool emptyIsSearch() const { return !m_searchText.isEmpty(); }
    QString emptyTitle() const;
    QString emptyMessage() const;

    const QList<Contact> &contacts() const { return m_contacts; }
    const QList<Contact> &shown() const { return m_shown; }
    const QList<Contact> &chosen() const { return m_chosen; }
    bool isFilterOn(qint64 type) const;

    /** Keeps the allowed types, ordered by lower-cased display name in code-unit order. */
    static QList<Contact> allowedAndSorted(const QList<Contact> &rows, const QList<qint64> &allowedTypes);
    void setContacts(const QList<Contact> &rows);

    Q_INVOKABLE void toggleFilter(int type);
    /** Single mode: closes and hands over the contact; multi mode: ticks or unticks it. */
    Q_INVOKABLE void rowTapped(const QString &publicKeyHex);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void closePressed();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void requestChanged();
    void listChanged();
    void chosenChanged();

private:
    void rebuild();

    bool m_loaded = false;
    int m_ticket = 0;
    ContactSelectorRequest m_request;
    bool m_users = false;
    bool m_repeaters = false;
    bool m_rooms = false;
    QString m_searchText;
    QList<Contact> m_contacts;
    QList<Contact> m_shown;
    QList<Contact> m_chosen;
    Subscription m_subscription;
};
