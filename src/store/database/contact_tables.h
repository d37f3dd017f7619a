/*
 * Maps the radio's contacts and the nodes discovered by their adverts to C++. The two tables share
 * ten reported values and the unique public key, but have separate ids and are not linked by a
 * foreign key. A contact also has values of the application's own, which are nullable and kept out
 * of insert(), so an upsert built from it leaves them as stored. Rows are what reads return and
 * companions are what writes take, with the specs translating between members and columns.
 */
#pragma once

#include "store/database/table.h"

/* Declared ahead because row and companion refer to the spec by name, while the spec needs both of
   them complete for its member pointers. */
struct ContactsSpec;
struct DiscoveredContactsSpec;

/** A node of the radio's contact list, with the values only the application keeps. */
struct Contact {
    using Spec = ContactsSpec;
    qint64 id = 0;
    /* UNIQUE, and the value by which the store finds, updates and deletes a contact. The id is
       only local to this table, and the same node has another one in discovered_contacts. */
    QByteArray publicKey;
    qint64 type = 0;
    qint64 flags = 0;
    /* Stored as reported, beside the path and not derived from it. Code that changes one of the
       two has to write the other as well. */
    qint64 outPathLen = 0;
    QByteArray outPath;
    /* The name the node gives itself, overwritten by each upsert of the contact. A name chosen by
       the user belongs in customName, which the upsert does not touch. */
    QString advName;
    qint64 lastAdvert = 0;
    /* Whole numbers, passed on from the radio's response without conversion, as is advLon. */
    qint64 advLat = 0;
    qint64 advLon = 0;
    qint64 lastMod = 0;
    /* From here on the members are the application's own. Null means no value is stored, which
       differs from an empty text. */
    std::optional<QString> repeaterAdminPassword;
    std::optional<QString> roomPassword;
    std::optional<qint64> lastMessageSentOrReceivedAt;
    std::optional<QString> customName;
    std::optional<QString> draftMessageText;
    STORE_ROW_MEMBERS(Contact)
};
STORE_ROW_HASH(Contact)

struct ContactsCompanion {
    using Spec = ContactsSpec;
    /* Stays absent in an upsert: SQLite assigns the id of a new row, and a row updated on conflict
       keeps the one it has. */
    Value<qint64> id;
    Value<QByteArray> publicKey;
    Value<qint64> type;
    Value<qint64> flags;
    Value<qint64> outPathLen;
    Value<QByteArray> outPath;
    Value<QString> advName;
    Value<qint64> lastAdvert;
    Value<qint64> advLat;
    Value<qint64> advLon;
    Value<qint64> lastMod;
    /* Absent leaves the stored password alone, while present with nullopt removes it. An update
       meant for another column must therefore leave this member unassigned. */
    Value<std::optional<QString>> repeaterAdminPassword;
    Value<std::optional<QString>> roomPassword;
    Value<std::optional<qint64>> lastMessageSentOrReceivedAt;
    Value<std::optional<QString>> customName;
    Value<std::optional<QString>> draftMessageText;

    /** The ten values the radio reports, in column order; the local members stay absent. */
    static ContactsCompanion insert(QByteArray publicKey, qint64 type, qint64 flags, qint64 outPathLen,
                                    QByteArray outPath, QString advName, qint64 lastAdvert, qint64 advLat,
                                    qint64 advLon, qint64 lastMod);
    STORE_COMPANION_MEMBERS(ContactsCompanion)
};

struct ContactsSpec {
    using Row = Contact;
    using Companion = ContactsCompanion;
    static constexpr const char *tableName = "contacts";
    static constexpr const char *rowName = "Contact";
    static constexpr const char *companionName = "ContactsCompanion";
    /* The SQL names given here are the ones that conditions use, such as public_key in the store's
       lookups. Renaming a column here also means changing those strings, which the compiler does
       not check. */
    static const auto &columns()
    {
        using R = Contact;
        using P = ContactsCompanion;
        /* The two password columns carry both Shown::Nowhere and sealed. Neither mark is set by
           default, so a further password column has to ask for both. */
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("public_key", "publicKey", &R::publicKey, &P::publicKey, {.constraint = "UNIQUE"}),
            column("type", "type", &R::type, &P::type),
            column("flags", "flags", &R::flags, &P::flags),
            column("out_path_len", "outPathLen", &R::outPathLen, &P::outPathLen),
            column("out_path", "outPath", &R::outPath, &P::outPath),
            column("adv_name", "advName", &R::advName, &P::advName),
            column("last_advert", "lastAdvert", &R::lastAdvert, &P::lastAdvert),
            column("adv_lat", "advLat", &R::advLat, &P::advLat),
            column("adv_lon", "advLon", &R::advLon, &P::advLon),
            column("last_mod", "lastMod", &R::lastMod, &P::lastMod),
            column("repeater_admin_password", "repeaterAdminPassword", &R::repeaterAdminPassword,
                   &P::repeaterAdminPassword, {.shown = Shown::Nowhere, .sealed = true}),
            column("room_password", "roomPassword", &R::roomPassword, &P::roomPassword,
                   {.shown = Shown::Nowhere, .sealed = true}),
            column("last_message_sent_or_received_at", "lastMessageSentOrReceivedAt", &R::lastMessageSentOrReceivedAt,
                   &P::lastMessageSentOrReceivedAt),
            column("custom_name", "customName", &R::customName, &P::customName),
            column("draft_message_text", "draftMessageText", &R::draftMessageText, &P::draftMessageText));
        return c;
    }
    static QList<QStringList> uniqueKeys() { return {}; }
};
using ContactsTable = Table<ContactsSpec>;

/** A node whose advert the radio reported, with the path its last advert came by. */
struct DiscoveredContact {
    using Spec = DiscoveredContactsSpec;
    qint64 id = 0;
    QByteArray publicKey;
    qint64 type = 0;
    qint64 flags = 0;
    qint64 outPathLen = 0;
    QByteArray outPath;
    QString advName;
    qint64 lastAdvert = 0;
    qint64 advLat = 0;
    qint64 advLon = 0;
    qint64 lastMod = 0;
    /* Null when no path is known. It is separate from outPath, which comes with the ten reported
       values. */
    std::optional<QByteArray> advertPath;
    STORE_ROW_MEMBERS(DiscoveredContact)
};
STORE_ROW_HASH(DiscoveredContact)

struct DiscoveredContactsCompanion {
    using Spec = DiscoveredContactsSpec;
    Value<qint64> id;
    Value<QByteArray> publicKey;
    Value<qint64> type;
    Value<qint64> flags;
    Value<qint64> outPathLen;
    Value<QByteArray> outPath;
    Value<QString> advName;
    Value<qint64> lastAdvert;
    Value<qint64> advLat;
    Value<qint64> advLon;
    Value<qint64> lastMod;
    /* On a conflict, leaving this absent would keep the path of an earlier advert beside the
       values of the new one. The store therefore sets it even when it is null. */
    Value<std::optional<QByteArray>> advertPath;

    /** The ten advert values in column order; `advertPath` is set afterwards when known. */
    static DiscoveredContactsCompanion insert(QByteArray publicKey, qint64 type, qint64 flags, qint64 outPathLen,
                                              QByteArray outPath, QString advName, qint64 lastAdvert, qint64 advLat,
                                              qint64 advLon, qint64 lastMod);
    STORE_COMPANION_MEMBERS(DiscoveredContactsCompanion)
};

/* Repeats the ten reported columns of ContactsSpec under the same names, which lets one condition
   on public_key serve both tables. */
struct DiscoveredContactsSpec {
    using Row = DiscoveredContact;
    using Companion = DiscoveredContactsCompanion;
    static constexpr const char *tableName = "discovered_contacts";
    static constexpr const char *rowName = "DiscoveredContact";
    static constexpr const char *companionName = "DiscoveredContactsCompanion";
    static const auto &columns()
    {
        using R = DiscoveredContact;
        using P = DiscoveredContactsCompanion;
        /* advert_path is the only nullable column. The others have no SQL default, so a new row
           needs all ten reported values. */
        static const auto c = std::make_tuple(
            column("id", "id", &R::id, &P::id, {.constraint = "PRIMARY KEY AUTOINCREMENT"}),
            column("public_key", "publicKey", &R::publicKey, &P::publicKey, {.constraint = "UNIQUE"}),
            column("type", "type", &R::type, &P::type),
            column("flags", "flags", &R::flags, &P::flags),
            column("out_path_len", "outPathLen", &R::outPathLen, &P::outPathLen),
            column("out_path", "outPath", &R::outPath, &P::outPath),
            column("adv_name", "advName", &R::advName, &P::advName),
            column("last_advert", "lastAdvert", &R::lastAdvert, &P::lastAdvert),
            column("adv_lat", "advLat", &R::advLat, &P::advLat),
            column("adv_lon", "advLon", &R::advLon, &P::advLon),
            column("last_mod", "lastMod", &R::lastMod, &P::lastMod),
            column("advert_path", "advertPath", &R::advertPath, &P::advertPath));
        return c;
    }
    /* The key's uniqueness is declared on its column, so there is no further key to list. */
    static QList<QStringList> uniqueKeys() { return {}; }
};
using DiscoveredContactsTable = Table<DiscoveredContactsSpec>;
