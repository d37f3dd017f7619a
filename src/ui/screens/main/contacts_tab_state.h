#pragma once

#include "store/database/contact_tables.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/main/shown_contacts_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <optional>


/**
 * The home screen's Contacts tab: the shown list (filters, order, search) of the home screen's
 * contacts, the search label, the empty states, the row menu's actions, the multi-select mode's
 * taps and the deletion and export of the selection. ContactsTab.qml lays it out.
 */
class ContactsTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MainScreenState *mainState READ mainState WRITE setMainState NOTIFY changed)
    Q_PROPERTY(ShownContactsModel *shownContacts READ shownContacts CONSTANT)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(bool showNotConnected READ showNotConnected NOTIFY changed)
    Q_PROPERTY(bool showSearchBar READ showSearchBar NOTIFY changed)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY changed)
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QString emptyActionLabel READ emptyActionLabel NOTIFY changed)
    /** "clearSearch", "showAll" or empty: what the empty state's button does. */
    Q_PROPERTY(QString emptyAction READ emptyAction NOTIFY changed)
    Q_PROPERTY(bool isDeletingContacts READ isDeletingContacts NOTIFY changed)

public:
    /** The list's empty state, when the shown list is empty and its contacts have been read. */
    enum class EmptyState { None, NotConnected, NoResultsForSearch, NoContacts, NoResultsForFilters };
    Q_ENUM(EmptyState)

    explicit ContactsTabState(QObject *parent = nullptr);
    ~ContactsTabState() override;

    MainScreenState *mainState() const { return m_main; }
    void setMainState(MainScreenState *state);
    ShownContactsModel *shownContacts() { return &m_model; }
    const QList<Contact> &shown() const { return m_model.rows(); }
    int shownCount() const { return int(m_model.rows().size()); }
    bool showNotConnected() const { return emptyState() == EmptyState::NotConnected; }
    bool showSearchBar() const;
    QString searchLabel() const;
    bool isFiltered() const;
    EmptyState emptyState() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString emptyActionLabel() const;
    QString emptyAction() const;
    bool isDeletingContacts() const { return m_isDeletingContacts; }

    // The filter menu.
    Q_INVOKABLE void setOrder(const QString &order);
    /** Replaces the filters by this one value (choosing the checked one stores it again). */
    Q_INVOKABLE void chooseFilter(const QString &filter);
    Q_INVOKABLE void showAllContacts();
    /** Whether a check box of the filter menu is checked (the view passes the filters it binds to). */
    Q_INVOKABLE bool hasFilter(const QStringList &filters, const QString &value) const { return filters.contains(value); }

    // A row's taps and menu, by the contact's row id.
    Q_INVOKABLE void tapContact(double contactId);
    Q_INVOKABLE void longPressContact(double contactId);
    Q_INVOKABLE void toggleContactSelected(double contactId);
    Q_INVOKABLE void openDetails(double contactId);
    Q_INVOKABLE void shareContact(double contactId);
    Q_INVOKABLE void setPath(double contactId);
    Q_INVOKABLE void resetPath(double contactId);
    Q_INVOKABLE void pingContact(double contactId);
    Q_INVOKABLE void removeContact(double contactId);
    Q_INVOKABLE void toggleFavourite(double contactId);

    // The multi-select app bar.
    Q_INVOKABLE void deleteSelectedContacts();
    Q_INVOKABLE void exportSelectedContacts();
    /** Asks, then deletes the selection from its last to its first contact; stops at the first failure. */
    QCoro::Task<> deleteSelection();

    /** The shown list: filter, then order, then search, as the tab applies them. */
    static QList<Contact> search(const QList<Contact> &contacts, const QStringList &filters, const QString &order,
                                 const QString &searchText);
    static bool passesFilters(const Contact &contact, const QStringList &filters);
    /** "Search " + count + " " + noun + "...". */
    static QString searchLabelFor(int shownCount, const QStringList &filters, int contactCount);
    /** None while the contacts are still being read (`loaded` false), unless Not Connected. */
    static EmptyState emptyStateFor(bool connected, bool loaded, int contactCount, int shownCount,
                                    const QString &searchText, const QStringList &filters);
    struct EmptyTexts {
        QString title;
        QString message;
        QString actionLabel;
        /** "clearSearch", "showAll" or empty. */
        QString action;
    };
    static EmptyTexts emptyTextsFor(EmptyState state);
    /** "Contact" for one, else "Contacts", after the count. */
    static QString contactsNoun(qsizetype count);

Q_SIGNALS:
    void changed();

private:
    void rebuild();
    std::optional<Contact> contactById(double contactId) const;

    QPointer<MainScreenState> m_main;
    QMetaObject::Connection m_mainChanges;
    ShownContactsModel m_model;
    // The last search and what it was made from: the home screen's other changes (channels, selection,
    // connection) keep the shown list, so 5,000 rows are not sorted again for them. The held list keeps
    // its buffer alive, so an equal data pointer means the very same rows.
    struct Search {
        QList<Contact> contacts;
        QStringList filters;
        QString order;
        QString searchText;
        QList<Contact> result;
    };
    std::optional<Search> m_search;
    bool m_isDeletingContacts = false;
};
