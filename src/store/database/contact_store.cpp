/*
 * Reads, watches, writes and deletes the radio's contacts and the discovered nodes. Both tables
 * are addressed by their public_key column, which serves as the lookup condition and as the
 * conflict target of the upserts. An upsert of a contact writes just the values the radio reports,
 * while names and passwords go through updates of a single column, so a new report from the radio
 * does not erase them. Most methods hand a condition or a companion to the general helpers of
 * Database, and the prefix search and the bulk upsert work on the connection directly.
 */
#include "store/database/database.h"
#include "store/database/store_operations.h"

#include "radio/exceptions/errors.h"

namespace {

// Shared by the single and the bulk upsert, so both write the same set of columns.
ContactsCompanion contactColumns(const ContactResponse &c)
{
    return ContactsCompanion::insert(c.publicKey, c.type, c.flags, c.outPathLen, c.outPath, c.advName, c.lastAdvert,
                                     c.advLat, c.advLon, c.lastMod);
}

// Serves both tables, since each calls its key column public_key.
Where byKey(const QByteArray &publicKey) { return Where::eq(QStringLiteral("public_key"), publicKey); }

// SQLite accepts a conflict target only where a unique constraint matches it, so public_key has to
// stay UNIQUE in both specs.
const QStringList publicKeyTarget{QStringLiteral("public_key")};

} // namespace

QCoro::Task<qint64> Database::upsertContact(ContactResponse contact)
{
    // The conflict update writes the same ten columns, so the local ones are never in the statement.
    return insertOnConflictUpdate(contacts(), contactColumns(contact), publicKeyTarget);
}

QCoro::Task<> Database::upsertContacts(QList<ContactResponse> contacts)
{
    // Built before the transaction and copied into its lambda, because this function is no
    // coroutine and its parameter is gone once the task has been returned.
    QList<ContactsCompanion> parts;
    parts.reserve(contacts.size());
    for (const ContactResponse &contact : contacts)
        parts.append(contactColumns(contact));
    // One transaction for the whole list, so a failure part way keeps none of it. The parameter
    // hides the method contacts(), hence this->.
    return transaction([table = this->contacts(), parts](SqliteConnection &c) {
        Sql::upsertChanged(c, table, parts, publicKeyTarget.first());
    });
}

QCoro::Task<std::optional<Contact>> Database::getContact(QByteArray publicKey)
{
    return selectSingleOrNull(contacts(), {.where = byKey(publicKey)});
}

QCoro::Task<QList<Contact>> Database::getContacts()
{
    return select(contacts());
}

Subscription Database::watchContacts(RowsHandler<Contact> onData, ErrorHandler onError)
{
    return watchSelect(contacts(), {}, std::move(onData), std::move(onError));
}

Subscription Database::watchContact(QByteArray publicKey, RowHandler<Contact> onData, ErrorHandler onError)
{
    return watchSingleOrNull(contacts(), {.where = byKey(publicKey)}, std::move(onData), std::move(onError));
}

QCoro::Task<std::optional<Contact>> Database::getContactByPubKeyPrefix(QByteArray prefix)
{
    // Every row is read and scanned in table order; the first match wins.
    return run([table = contacts(), prefix](SqliteConnection &c) -> std::optional<Contact> {
        for (const Contact &row : Sql::select(c, table)) {
            // Checked row by row, so a prefix of 33 bytes throws at the first 32-byte key it
            // meets, whereas an empty table gives nullopt. An empty prefix matches the first row.
            if (prefix.size() > row.publicKey.size())
                throw RangeError(QStringLiteral("Key prefix of %1 bytes is longer than a key of %2")
                                     .arg(prefix.size())
                                     .arg(row.publicKey.size()));
            if (row.publicKey.startsWith(prefix))
                return row;
        }
        return std::nullopt;
    });
}

QCoro::Task<QList<Contact>> Database::getContactsNotInList(QList<QByteArray> publicKeys)
{
    // With nothing to exclude, the answer is the whole table.
    if (publicKeys.isEmpty())
        return getContacts();
    // One placeholder per key, with the keys bound in the same order. Three keys give "public_key"
    // NOT IN (?, ?, ?).
    QStringList marks;
    QList<SqlValue> args;
    for (const QByteArray &key : publicKeys) {
        marks << QStringLiteral("?");
        args << key;
    }
    return select(contacts(), {.where = Where::raw(QStringLiteral("\"public_key\" NOT IN (") + marks.join(QStringLiteral(", "))
                                                        + QLatin1Char(')'),
                                                    args)});
}

QCoro::Task<> Database::deleteContactByPublicKey(QByteArray publicKey)
{
    return StoreOperations::removeRows(*this, contacts(), byKey(publicKey));
}

QCoro::Task<int> Database::renameContact(std::optional<QString> customName, QByteArray publicKey)
{
    ContactsCompanion part;
    // Assigning makes the member present even when it holds null, so a null name clears the stored
    // one. The other members stay absent and their columns untouched.
    part.customName = std::move(customName);
    return update(contacts(), part, byKey(publicKey));
}

QCoro::Task<int> Database::setRepeaterAdminPassword(QByteArray publicKey, std::optional<QString> password)
{
    ContactsCompanion part;
    // Handed on as received. Its column is marked sealed in ContactsSpec, as is that of the room
    // password.
    part.repeaterAdminPassword = std::move(password);
    return update(contacts(), part, byKey(publicKey));
}

QCoro::Task<int> Database::setRoomPassword(QByteArray publicKey, std::optional<QString> password)
{
    ContactsCompanion part;
    part.roomPassword = std::move(password);
    return update(contacts(), part, byKey(publicKey));
}

QCoro::Task<qint64> Database::upsertDiscoveredContact(std::optional<QByteArray> advertPath, ContactResponse contact)
{
    const ContactResponse &c = contact;
    // Several neighbouring arguments are of the same type, so two swapped ones would still
    // compile. The order has to follow the declaration of insert().
    auto part = DiscoveredContactsCompanion::insert(c.publicKey, c.type, c.flags, c.outPathLen, c.outPath, c.advName,
                                                    c.lastAdvert, c.advLat, c.advLon, c.lastMod);
    part.advertPath = std::move(advertPath);   // present even when null, so a stored path is cleared
    return insertOnConflictUpdate(discoveredContacts(), part, publicKeyTarget);
}

QCoro::Task<std::optional<DiscoveredContact>> Database::getDiscoveredContact(QByteArray publicKey)
{
    return selectSingleOrNull(discoveredContacts(), {.where = byKey(publicKey)});
}

Subscription Database::watchDiscoveredContacts(RowsHandler<DiscoveredContact> onData, ErrorHandler onError)
{
    return watchSelect(discoveredContacts(), {}, std::move(onData), std::move(onError));
}

Subscription Database::watchDiscoveredContact(QByteArray publicKey, RowHandler<DiscoveredContact> onData,
                                              ErrorHandler onError)
{
    return watchSingleOrNull(discoveredContacts(), {.where = byKey(publicKey)}, std::move(onData), std::move(onError));
}

QCoro::Task<> Database::deleteAllDiscoveredContacts()
{
    // No condition, so the whole table is emptied.
    return StoreOperations::removeRows(*this, discoveredContacts(), std::nullopt);
}

QCoro::Task<> Database::deleteDiscoveredContactById(qint64 id)
{
    // An upsert on a known key updates its row and keeps the id. A node found again after this
    // deletion gets a new id.
    return StoreOperations::removeRows(*this, discoveredContacts(), Where::eq(QStringLiteral("id"), id));
}
