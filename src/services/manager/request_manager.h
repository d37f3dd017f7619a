#pragma once

#include "radio/connection/connection.h"
#include "radio/utils/async_mutex.h"
#include "services/utils/geo_position.h"
#include "store/database/channel_tables.h"
#include "store/database/contact_tables.h"
#include "store/objects/companion_config.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

/** The named values of RequestManager::addContact. */
struct AddContactOptions {
    int flags = 0;
    /** Degrees; 0 and 0: no position. */
    double latitude = 0;
    double longitude = 0;
    qint64 lastAdvert = 0;
    /** Sent only when given. */
    std::optional<qint64> lastModified;
    bool shouldSyncContactsAfterAdd = true;
};

/**
 * The user-level operations that combine radio commands, database writes, questions and messages to
 * the user, and a re-sync of what changed. Each takes the connection from ConnectionManager and the
 * database from DatabaseManager at the moment of use; a database step with no open database is
 * skipped. Operations that show their own result never fail toward the caller; addContact,
 * renameContact, getCompanionConfiguration and the channel add and rename let failures through.
 *
 * Process-wide: instance() makes one on first use; tests install fresh ones. The locks are shared with
 * every running operation, so an operation may outlive the manager that started it.
 */
class RequestManager
{
public:
    RequestManager();
    ~RequestManager();
    RequestManager(const RequestManager &) = delete;
    RequestManager &operator=(const RequestManager &) = delete;

    static RequestManager &instance();
    /** Installs a manager (nullptr: the next instance() uses the process-wide one); not owned. */
    static void setInstance(RequestManager *manager);

    // Shared with the manager's locks: a drain still holding one outlives a manager that goes first.
    /** Taken by the single-contact sync, the full contact sync and the full channel sync. */
    std::shared_ptr<AsyncMutex> contactsSyncMutex();
    /** Taken only by the single-channel sync. */
    std::shared_ptr<AsyncMutex> channelsSyncMutex();
    /** Serialises the message drains of the home screen. */
    std::shared_ptr<AsyncMutex> messagesSyncMutex();

    // Contacts
    /** Fetches one contact and stores it; every failure is swallowed. */
    QCoro::Task<> syncContact(QByteArray publicKey);
    /** Downloads, stores and prunes the contact list; logs its steps and never fails. */
    QCoro::Task<> syncContacts(ContactsProgress onProgressUpdated = {});
    /** Fails with "You can't add yourself as a contact 👻" for the own key, before anything is sent. */
    QCoro::Task<> addContact(int type, QByteArray publicKey, QString advName, AddContactOptions options = {});
    /**
     * Asks first; true once removed from the radio. A store failure after that is no failure: the row
     * goes once the file takes writes, and the message says so.
     */
    QCoro::Task<bool> removeContact(QByteArray publicKey);
    /**
     * The row of a contact the radio removed: deleted now, else once the file takes writes (in the order
     * taken, unless the radio reports the key again first). True when deleted now.
     */
    QCoro::Task<bool> deleteContactRow(QByteArray publicKey);
    /** Only the local name; the radio is not told. Null removes it. */
    QCoro::Task<> renameContact(QByteArray publicKey, std::optional<QString> customName);
    QCoro::Task<> updateContactIsFavourite(Contact contact, bool favourite);
    QCoro::Task<> resetContactPath(QByteArray publicKey, bool shouldShowResultDialog = true);
    QCoro::Task<> setDirectContactPath(Contact contact);
    QCoro::Task<> forgetContactPosition(Contact contact);
    /** The radio sends the contact's advert again, zero hop. */
    QCoro::Task<> shareContact(QByteArray publicKey);
    /** Copies "quorvane://" + the advert's hex; without a key the own advert. */
    QCoro::Task<> exportContact(std::optional<QByteArray> publicKey);
    QCoro::Task<> exportSelfContact();
    /** Saves the chosen rows as "quorvane_contacts.json"; a cancelled save shows nothing. */
    QCoro::Task<> exportContacts(QList<Contact> contacts);
    /** Times a one-hop trace to the contact's first key byte and shows the result. */
    QCoro::Task<> pingContact(Contact contact);
    /** The radio's whole configuration; the private key is absent when the radio refuses it. */
    QCoro::Task<CompanionConfig> getCompanionConfiguration();
    QCoro::Task<> setAdvertLatLong(GeoPosition position);

    // Channels
    /** Reads one slot and stores it; every failure is swallowed. */
    QCoro::Task<> syncChannel(int channelIdx);
    /** Reads, stores and prunes the channel slots; logs its steps and never fails. */
    QCoro::Task<> syncChannels(std::function<void(int read)> onProgressUpdated = {});
    /**
     * Writes the first empty slot and gives its stored row; when the file does not take it, the row as
     * the slot holds it, with id 0, stored once the file takes writes.
     */
    QCoro::Task<Channel> addChannel(QString name, QByteArray secret);
    /** Renames the first slot holding the secret; false when the file records the new name only later. */
    QCoro::Task<bool> renameChannel(QString newName, QByteArray secret);
    /** Asks first; clears the slot and its row, then re-reads the slot. */
    QCoro::Task<> removeChannel(int channelIdx);

    /** The texts the user is shown. */
    static constexpr const char *addSelfText = "You can't add yourself as a contact 👻";
    static constexpr const char *noRecentAdvertText = "You haven't received a recent advert from this contact.";
    static constexpr const char *channelLimitText =
        "You have reached the channel limit. Please remove an existing channel to add a new one.";
    /** The second line of a change the radio took while the file does not take writes. */
    static constexpr const char *waitsForFileText = "The list shows the change once the file takes writes.";
    /** The message of a change the radio took, with that second line while its store waits. */
    static QString waitingText(const QString &done, bool waits);

    struct Locks;

private:
    std::shared_ptr<Locks> m_locks;
};
