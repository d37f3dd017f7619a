/*
 * Checks the table definitions and row types without opening a database: generated SQL is compared
 * as text, and result rows are built by hand. Row structs such as Contact hold a value for each
 * column, while companions hold a partial row whose members may be absent, null or set.
 * validateIntegrity decides whether a partial row may be written, and map turns a result row into
 * a struct. The expected statements, the list of names and allTables() are matched by position, so
 * a new table must go to the same place in each.
 */
#include "store/database/tables.h"
#include "test_base.h"

#include <QJsonArray>
#include <QJsonObject>

// Hand-written from the schema rules: quoted names, " NULL"/" NOT NULL", defaults, constraints, UNIQUE clauses.
static const char *const expectedDdl[] = {
    R"(CREATE TABLE IF NOT EXISTS "contacts" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "public_key" BLOB NOT NULL UNIQUE, "type" INTEGER NOT NULL, "flags" INTEGER NOT NULL, "out_path_len" INTEGER NOT NULL, "out_path" BLOB NOT NULL, "adv_name" TEXT NOT NULL, "last_advert" INTEGER NOT NULL, "adv_lat" INTEGER NOT NULL, "adv_lon" INTEGER NOT NULL, "last_mod" INTEGER NOT NULL, "repeater_admin_password" TEXT NULL, "room_password" TEXT NULL, "last_message_sent_or_received_at" INTEGER NULL, "custom_name" TEXT NULL, "draft_message_text" TEXT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "discovered_contacts" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "public_key" BLOB NOT NULL UNIQUE, "type" INTEGER NOT NULL, "flags" INTEGER NOT NULL, "out_path_len" INTEGER NOT NULL, "out_path" BLOB NOT NULL, "adv_name" TEXT NOT NULL, "last_advert" INTEGER NOT NULL, "adv_lat" INTEGER NOT NULL, "adv_lon" INTEGER NOT NULL, "last_mod" INTEGER NOT NULL, "advert_path" BLOB NULL))",
    R"(CREATE TABLE IF NOT EXISTS "contact_messages" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "attempt" INTEGER NULL, "status" TEXT NOT NULL, "to" TEXT NOT NULL, "from" TEXT NOT NULL, "path_len" INTEGER NULL, "txt_type" INTEGER NOT NULL, "sender_timestamp" INTEGER NOT NULL, "text" TEXT NOT NULL, "expected_ack_crc" INTEGER NULL, "send_result" INTEGER NULL, "rtt" INTEGER NULL, "error" TEXT NULL, "timestamp" INTEGER NOT NULL, "room_post_author_pub_key_prefix" TEXT NULL, "snr" REAL NULL, "max_attempts" INTEGER NULL))",
    R"(CREATE TABLE IF NOT EXISTS "contact_messages_read_state" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "contact_public_key" TEXT NOT NULL UNIQUE, "last_read_timestamp" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "channels" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "channel_idx" INTEGER NOT NULL UNIQUE, "name" TEXT NOT NULL, "secret" BLOB NOT NULL, "last_message_sent_or_received_at" INTEGER NULL, "is_new_message_notification_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("is_new_message_notification_enabled" IN (0, 1)), "is_self_mention_notification_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("is_self_mention_notification_enabled" IN (0, 1)), "draft_message_text" TEXT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "channel_messages" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "channel_secret" BLOB NULL, "from" TEXT NULL, "path_len" INTEGER NULL, "txt_type" INTEGER NOT NULL, "sender_timestamp" INTEGER NOT NULL, "text" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "snr" REAL NULL, "repeats_heard_count" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS "channel_message_heard_repeats" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "channel_message_id" INTEGER NOT NULL, "path" BLOB NOT NULL, "snr" REAL NOT NULL, "heard_at" INTEGER NOT NULL, UNIQUE ("channel_message_id", "path")))",
    R"(CREATE TABLE IF NOT EXISTS "channel_messages_read_state" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "channel_secret" BLOB NOT NULL UNIQUE, "last_read_timestamp" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "blocked_channel_message_senders" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "channel_secret" BLOB NOT NULL, "sender_name" TEXT NOT NULL, "blocked_messages_count" INTEGER NOT NULL, "blocked_at" INTEGER NOT NULL, UNIQUE ("channel_secret", "sender_name")))",
};

// The passwords contain a marker text that must not turn up in printed output. The draft and the
// time of the last message stay unset, to show how null is printed.
static Contact sampleContact()
{
    Contact c;
    c.id = 3;
    // The second byte is above 127, so it shows that bytes are printed unsigned: 255 and not -1.
    c.publicKey = QByteArray("\x01\xff", 2);
    c.type = 2;
    c.flags = 1;
    c.outPathLen = -1;
    // Two zero bytes with an explicit count; they must appear as [0, 0] and not end the value
    // early.
    c.outPath = QByteArray(2, '\0');
    // The comma is deliberate: toString puts text in as it is, without quotes or escapes.
    c.advName = QStringLiteral("Hill, top");
    c.lastAdvert = 1700000000;
    c.advLat = -36848461;
    c.advLon = 174763336;
    c.lastMod = 1700000001;
    c.repeaterAdminPassword = QStringLiteral("s3cret-admin");
    c.roomPassword = QStringLiteral("s3cret-room");
    c.customName = QStringLiteral("Ridge");
    return c;
}

class TablesTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void tableDefinitionsInDeclarationOrder_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        const QStringList names{"contacts", "discovered_contacts", "contact_messages", "contact_messages_read_state",
                                "channels", "channel_messages", "channel_message_heard_repeats",
                                "channel_messages_read_state", "blocked_channel_message_senders"};
        // addRow takes a printf format, so the name goes in as an argument and not as the format
        // itself.
        for (int i = 0; i < names.size(); ++i)
            QTest::addRow("%s", qPrintable(names[i])) << i << names[i];
    }
    void tableDefinitionsInDeclarationOrder()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        // A wrong table count ends the test here, before the index is used.
        QCOMPARE(allTables().size(), 9);
        QCOMPARE(allTables()[index]->name, name);
        QCOMPARE(allTables()[index]->createSql(), QString::fromLatin1(expectedDdl[index]));
    }

    // An added column carries its full definition. SQLite accepts a new NOT NULL column only with
    // a default that is not null, so DEFAULT 1 has to be part of the statement; the nullable snr
    // needs none.
    void addAndDropStatements()
    {
        QCOMPARE(ChannelsTable::definition().addColumnSql("is_new_message_notification_enabled"),
                 R"(ALTER TABLE "channels" ADD COLUMN "is_new_message_notification_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("is_new_message_notification_enabled" IN (0, 1)))");
        QCOMPARE(ContactMessagesTable::definition().addColumnSql("snr"),
                 R"(ALTER TABLE "contact_messages" ADD COLUMN "snr" REAL NULL)");
        QCOMPARE(BlockedChannelMessageSendersTable::definition().dropSql(),
                 R"(DROP TABLE IF EXISTS "blocked_channel_message_senders")");
    }

    // Lists C++ member names, not column names (text_ for "text", txtType for "txt_type"), in the
    // order the columns are declared. The id, nullable columns and columns with a default are not
    // required. That is why channels needs only three, and why "from" is listed for
    // contact_messages but not for channel_messages, where it may be null.
    void insertRefusesEachMissingRequiredColumn_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("required");
        QTest::newRow("contacts") << "contacts"
                                  << QStringList{"publicKey", "type", "flags", "outPathLen", "outPath", "advName",
                                                 "lastAdvert", "advLat", "advLon", "lastMod"};
        QTest::newRow("discovered_contacts") << "discovered_contacts"
                                             << QStringList{"publicKey", "type", "flags", "outPathLen", "outPath",
                                                            "advName", "lastAdvert", "advLat", "advLon", "lastMod"};
        QTest::newRow("contact_messages") << "contact_messages"
                                          << QStringList{"status", "to", "from", "txtType", "senderTimestamp", "text_",
                                                         "timestamp"};
        QTest::newRow("contact_messages_read_state") << "contact_messages_read_state"
                                                     << QStringList{"contactPublicKey", "lastReadTimestamp"};
        QTest::newRow("channels") << "channels" << QStringList{"channelIdx", "name", "secret"};
        QTest::newRow("channel_messages") << "channel_messages"
                                          << QStringList{"txtType", "senderTimestamp", "text_", "timestamp"};
        QTest::newRow("channel_message_heard_repeats") << "channel_message_heard_repeats"
                                                       << QStringList{"channelMessageId", "path", "snr", "heardAt"};
        QTest::newRow("channel_messages_read_state") << "channel_messages_read_state"
                                                     << QStringList{"channelSecret", "lastReadTimestamp"};
        QTest::newRow("blocked_channel_message_senders")
            << "blocked_channel_message_senders"
            << QStringList{"channelSecret", "senderName", "blockedMessagesCount", "blockedAt"};
    }
    // The order of the reported fields counts as well, since the lists are compared as a whole.
    void insertRefusesEachMissingRequiredColumn()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, required);
        const TableDef *def = nullptr;
        for (const TableDef *t : allTables())
            if (t->name == table)
                def = t;
        // Stops on a table name that matched nothing, before the pointer is used.
        QVERIFY(def);
        // An empty partial row fails with every required field, as required but absent.
        try {
            // The second argument is true for an insert, where required columns must be there, and
            // false for an update.
            def->validateIntegrity({}, true);
            // QFAIL records the failure and returns; it is reached only when the check did not
            // throw.
            QFAIL("an empty insert passed the check");
        } catch (const InvalidDataError &e) {
            QCOMPARE(e.fields(), required);
            for (const QString &failure : e.failures())
                QVERIFY(failure.endsWith(QLatin1String("is required but absent")));
        }
        def->validateIntegrity({}, false);   // an update requires nothing
    }

    // Goes from a complete insert to one that lacks a single field, then applies the same partial
    // row as an update.
    void partialRowChecks()
    {
        // Gives the ten required members and no id, which the check accepts on insert.
        auto part = ContactsCompanion::insert(QByteArray(32, 'k'), 1, 0, -1, QByteArray(64, '\0'), "A", 1, 0, 0, 2);
        ContactsTable().validateIntegrity(part, true);
        // Makes the member absent again; it does not set an empty key.
        part.publicKey = {};
        try {
            ContactsTable().validateIntegrity(part, true);
            QFAIL("insert without publicKey passed");
        } catch (const InvalidDataError &e) {
            QCOMPARE(e.fields(), QStringList{"publicKey"});
            QVERIFY(e.text().contains("publicKey: is required but absent"));
        }
        ContactsTable().validateIntegrity(part, false);

        // A null in a non-nullable column fails on update too; in a nullable one it is allowed.
        ColumnMap nullName{{"adv_name", SqlValue{}}, {"custom_name", SqlValue{}}};
        // The map is keyed by column name while the error reports member names: adv_name comes
        // back as advName. custom_name is null as well but is not reported, because that column
        // may be null.
        try {
            ContactsTable::definition().validateIntegrity(nullName, false);
            QFAIL("null adv_name passed");
        } catch (const InvalidDataError &e) {
            QCOMPARE(e.fields(), QStringList{"advName"});
        }
    }

    // A member holding null is a column to be written as NULL, while an absent member is not
    // written at all. Equality, toColumns and toString must keep the two apart, or an update could
    // not clear a field without touching the others.
    void presentNullDiffersFromAbsent()
    {
        ContactsCompanion cleared;
        cleared.customName = std::nullopt;
        ContactsCompanion untouched;
        QVERIFY(!(cleared == untouched));
        QCOMPARE(cleared.toColumns().size(), 1);
        QCOMPARE(cleared.toColumns().first().first, QStringLiteral("custom_name"));
        QVERIFY(isNull(cleared.toColumns().first().second));
        QVERIFY(untouched.toColumns().isEmpty());
        QVERIFY(cleared.toString().contains("customName: Value(null)"));
        QVERIFY(untouched.toString().contains("customName: Value.absent()"));
    }

    // toString leaves out passwords and channel secrets together with their names, so the full
    // text is compared. JSON differs by type: that of a contact drops both passwords, that of a
    // channel keeps its secret.
    void rowTextLeavesOutSecrets()
    {
        const Contact c = sampleContact();
        QCOMPARE(c.toString(),
                 QStringLiteral("Contact(id: 3, publicKey: [1, 255], type: 2, flags: 1, outPathLen: -1, outPath: [0, 0], "
                                "advName: Hill, top, lastAdvert: 1700000000, advLat: -36848461, advLon: 174763336, "
                                "lastMod: 1700000001, lastMessageSentOrReceivedAt: null, customName: Ridge, "
                                "draftMessageText: null)"));
        // Bytes become arrays of numbers in JSON, and a nullable member without a value is present
        // as null.
        const QJsonObject json = c.toJson();
        QVERIFY(!json.contains("repeaterAdminPassword") && !json.contains("roomPassword"));
        QCOMPARE(json.value("publicKey").toArray(), (QJsonArray{1, 255}));
        QVERIFY(json.value("draftMessageText").isNull());
        QCOMPARE(json.value("outPathLen").toInteger(), -1);

        // A partial row must hide the password too, even when it is the only member set.
        ContactsCompanion part;
        part.roomPassword = std::optional<QString>(QStringLiteral("s3cret-room"));
        QVERIFY(!part.toString().contains("s3cret"));

        Channel channel;
        channel.channelIdx = 1;
        channel.name = QStringLiteral("Ops");
        channel.secret = QByteArray(16, '\x2a');
        QCOMPARE(channel.toString(),
                 QStringLiteral("Channel(id: 0, channelIdx: 1, name: Ops, lastMessageSentOrReceivedAt: null, "
                                "isNewMessageNotificationEnabled: true, isSelfMentionNotificationEnabled: true, "
                                "draftMessageText: null)"));
        QCOMPARE(channel.toJson().value("secret").toArray().size(), 16);   // JSON keeps the secret
        // The byte 0x2a is 42, so a printed secret would show up as "42". The other values, 0, 5
        // and 9, cannot produce that text themselves.
        BlockedChannelMessageSender blocked{0, QByteArray(16, '\x2a'), QStringLiteral("Bob"), 0, 5};
        QVERIFY(!blocked.toString().contains("42"));
        QVERIFY(!ChannelMessagesReadStateCompanion::insert(QByteArray(16, '\x2a'), 9).toString().contains("42"));
    }

    // A whole number keeps one decimal place, so 7 is printed as 7.0 and still reads as a real.
    void realsInText_data()
    {
        QTest::addColumn<double>("snr");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 7.0 << "7.0";
        QTest::newRow("quarter") << 7.25 << "7.25";
        QTest::newRow("negative") << -11.5 << "-11.5";
    }
    void realsInText()
    {
        QFETCH(double, snr);
        QFETCH(QString, text);
        ContactMessage m;
        m.snr = snr;
        // The separators on both sides make the match cover the whole number: an expected 7.2
        // would not be found in 7.25.
        QVERIFY2(m.toString().contains(QStringLiteral(", snr: ") + text + QStringLiteral(", ")), qPrintable(m.toString()));
        // Text that is empty prints as nothing between the colon and the comma.
        QVERIFY(m.toString().contains(QStringLiteral("text_: ,")));
    }

    // Byte arrays are compared by content and optional numbers by value, and objects that are
    // equal must hash alike.
    void equalityAndHashOverAllFields()
    {
        Contact a = sampleContact();
        Contact b = sampleContact();
        b.outPath.detach();   // distinct byte-array objects, same content
        QCOMPARE(a, b);
        // Only equal objects have their hashes compared; unequal ones may collide, so no test
        // demands different hashes.
        QCOMPARE(qHash(a), qHash(b));
        // Changes the last of the two bytes, from [0, 0] to [0, 1], which is enough to make the
        // contacts differ.
        b.outPath[1] = 1;
        QVERIFY(!(a == b));

        ContactMessage m1, m2;
        m1.snr = 7.25;
        m2.snr = 7.5;
        QVERIFY(!(m1 == m2));
        m2.snr = 7.25;
        QCOMPARE(qHash(m1), qHash(m2));
        m2.snr = std::nullopt;   // null differs from any number
        QVERIFY(!(m1 == m2));
    }

    // Columns are found by name with the prefix "c.", the form a query with a table alias gives.
    // The nullable columns are left out of the names on purpose.
    void rowReaderTakesPrefixedColumnsAndRefusesNulls()
    {
        auto names = std::make_shared<const QStringList>(QStringList{"c.id", "c.channel_idx", "c.name", "c.secret",
                                                                     "c.is_new_message_notification_enabled",
                                                                     "c.is_self_mention_notification_enabled"});
        // Values belong to names by position. The first flag is 0 because a new Channel starts
        // with true, so false proves that the column was read.
        SqlRow row(names, {qint64(4), qint64(2), QStringLiteral("Ops"), QByteArray(16, 'x'), qint64(0), qint64(1)});
        const Channel channel = ChannelsTable().map(row, "c");
        QCOMPARE(channel.id, 4);
        QCOMPARE(channel.isNewMessageNotificationEnabled, false);
        QVERIFY(!channel.lastMessageSentOrReceivedAt);   // missing nullable column reads null

        // The same row with null as the name, which is declared NOT NULL; mapping must throw and
        // not put in an empty text.
        SqlRow nullName(names, {qint64(4), qint64(2), SqlValue{}, QByteArray(16, 'x'), qint64(0), qint64(1)});
        QVERIFY_THROWS_EXCEPTION(StoreError, ChannelsTable().map(nullName, "c"));
        // Without a prefix the reader looks for "id" and finds only "c.id". A missing required
        // column is an error, unlike the missing nullable one above.
        QVERIFY_THROWS_EXCEPTION(StoreError, ChannelsTable().map(row));   // unprefixed names are not there
    }

    // The insert form takes only the required members. Both notification flags of a channel stay
    // out of the columns, so the DEFAULT 1 of the schema can apply to them.
    void insertFormsLeaveOptionalMembersAbsent()
    {
        const auto channel = ChannelsCompanion::insert(3, "Ops", QByteArray(16, '\0'));
        QCOMPARE(channel.toColumns().size(), 3);
        auto message = ContactMessagesCompanion::insert("received", "aa", "bb", 0, 10, "hi", 20);
        message.snr = std::nullopt;   // present, holding null
        QStringList columns;
        for (const auto &entry : message.toColumns())
            columns << entry.first;
        // Columns come in the order of the table with gaps where members are absent: path_len is
        // missing between from and txt_type, and snr follows timestamp although it was set
        // afterwards.
        QCOMPARE(columns, (QStringList{"status", "to", "from", "txt_type", "sender_timestamp", "text", "timestamp", "snr"}));
        // The text is carried as an SqlExpression and not as a string value, so the database works
        // out the new count from the stored one.
        const auto bump = ChannelMessagesCompanion::custom({"repeats_heard_count + 1"});
        QCOMPARE(bump.toColumns().size(), 1);
        QCOMPARE(std::get<SqlExpression>(bump.toColumns().first().second).sql, QStringLiteral("repeats_heard_count + 1"));
    }
};

QTEST_GUILESS_MAIN(TablesTest)
#include "tst_tables.moc"
